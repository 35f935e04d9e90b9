#!/bin/sh
# The boundaries of the tree, as includes show them:
# - the program sees the machine only through machine/pc.h: it includes no host library
#   (window, terminal, files, operating system) and no other part of machine/;
# - a host includes the machine and hosts/shared/, never another host's folder, and
#   hosts/shared/ includes no host at all.
cd "$1" || exit 2
bad=$(grep -rHn '#include' program |
      grep -E '#include <(SDL|png|spng|gif_lib|X11/|unistd|termios|fcntl|poll|signal|sys/|pthread|thread|fstream|iostream|cstdio|filesystem)|#include "(machine|hosts|reference|tests|app)/' |
      grep -v '#include "machine/pc.h"')
if [ -n "$bad" ]; then
  echo "the program includes more of the machine than its operations:"
  echo "$bad"
  exit 1
fi
echo "the program includes no host library"
status=0
for dir in hosts/*/; do
  host=$(basename "$dir")
  bad=$(grep -rHn '#include "hosts/' "$dir" | grep -v "#include \"hosts/\($host\|shared\)/")
  if [ -n "$bad" ]; then
    echo "hosts/$host includes another host:"
    echo "$bad"
    status=1
  fi
done
[ "$status" = 0 ] && echo "no host includes another"
exit $status
