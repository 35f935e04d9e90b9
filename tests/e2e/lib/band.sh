# shellcheck shell=bash
# Sourced by the tests that look at the fire on an X server, after common.sh: band_pixels
# counts what a screenshot shows; wait_fire, shows and wait_shows take and check
# screenshots, and fail when they find no fire or the wrong picture.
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

# wait_fire IMAGE [WINDOW]: a screenshot of the window (default $wid) with fire in it,
# within 10 s, else fails. The first frames light only a few rings while the heat
# reaches the front: fire is a quarter of the window lit.
wait_fire() {
  wait_for 10 shot_fire "$1" "${2:-$wid}" ||
    fail "no fire in window ${2:-$wid} within 10 s: $(cat "$work/err" 2>/dev/null)"
}
shot_fire() {
  local lit wrong w h
  import -window "$2" "$1" 2>/dev/null || return 1
  read -r lit wrong < <(band_pixels "$1")
  read -r w h < <(identify -format '%w %h\n' "$1")
  ((lit * 4 >= w * h))
}

# picture_fault IMAGE SIZE PICTURE BAR...: prints what is wrong with the image, if
# anything: it must be SIZE, all of it band colours, the fire reaching every edge of the
# rectangle PICTURE (WxH+X+Y), nothing lit in the bars.
picture_fault() {
  local image=$1 size=$2 picture=$3 lit wrong
  shift 3
  local got
  got=$(identify -format %wx%h "$image")
  [[ $got == "$size" ]] || { echo "the window is $got, expected $size"; return; }
  read -r lit wrong < <(band_pixels "$image")
  ((wrong == 0)) || { echo "window $size: $wrong pixels are not band yellow"; return; }
  local w h x y edge bar
  IFS='x+' read -r w h x y <<<"$picture"
  for edge in "${w}x4+$x+$y" "${w}x4+$x+$((y + h - 4))" "4x$h+$x+$y" "4x$h+$((x + w - 4))+$y"; do
    read -r lit wrong < <(band_pixels "$image" "$edge")
    ((lit > 0)) || { echo "window $size: no fire at the picture's edge $edge"; return; }
  done
  for bar in "$@"; do
    read -r lit wrong < <(band_pixels "$image" "$bar")
    ((lit == 0)) || { echo "window $size: $lit lit pixels in the bar $bar"; return; }
  done
}

# shows IMAGE SIZE PICTURE BAR...: the image is as picture_fault wants it; else fails.
shows() {
  local fault
  fault=$(picture_fault "$@")
  [[ -z $fault ]] || fail "$fault"
}

# wait_shows WINDOW IMAGE SIZE PICTURE BAR...: a screenshot of WINDOW in IMAGE as shows
# wants it within 5 s (the window just resized, say); else fails with what was wrong.
wait_shows() {
  local window=$1 fault
  shift
  fault="no screenshot of window $window"
  wait_for 5 shot_shows "$window" "$@" || fail "$fault"
}
shot_shows() {
  local window=$1
  shift
  import -window "$window" "$1" 2>/dev/null || return 1
  fault=$(picture_fault "$@")
  [[ -z $fault ]]
}
