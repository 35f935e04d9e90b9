# Sourced by the tests that look at the fire on an X server: band_pixels counts what a
# screenshot shows.
#
# The band palette is pure yellow: red equals green, no blue, and each component one of
# the 64 levels a 6-bit DAC value gives as (v << 2) | (v >> 4). A pixel that is a blend
# of two (filtered scaling) or any other colour is counted as wrong.
levels=""
for v in $(seq 0 63); do levels="$levels $(((v << 2) | (v >> 4)))"; done

# Prints "LIT WRONG": the number of lit pixels and of pixels that are no band colour.
band_pixels() {  # image [crop]
  convert "$1" ${2:+-crop "$2" +repage} -format %c histogram:info:- |
    awk -v levels="$levels" '
      BEGIN { n = split(levels, l, " "); for (i = 1; i <= n; i++) level[l[i]] = 1 }
      {
        count = $1 + 0
        if (!match($0, /\([0-9]+,[0-9]+,[0-9]+\)/)) { wrong += count; next }
        split(substr($0, RSTART + 1, RLENGTH - 2), c, ",")
        if (c[3] != 0 || c[1] != c[2] || !(c[1] in level)) wrong += count
        if (c[1] + c[2] + c[3] > 0) lit += count
      }
      END { print lit + 0, wrong + 0 }'
}
