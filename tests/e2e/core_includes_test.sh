#!/bin/sh
# The program sees the machine only through machine/pc.h: it includes no host library
# (window, terminal, files, operating system) and no other part of machine/.
cd "$1" || exit 2
bad=$(grep -Hn '#include' torvex.cpp torvex.h simd.h heat/* render/* |
      grep -E '#include <(SDL|png|spng|gif_lib|X11/|unistd|termios|fcntl|poll|signal|sys/|pthread|thread|fstream|iostream|cstdio|filesystem)|#include "(machine|hosts|platform)/' |
      grep -v '#include "machine/pc.h"')
if [ -n "$bad" ]; then
  echo "the program includes more of the machine than its operations:"
  echo "$bad"
  exit 1
fi
echo "the program includes no host library"
