#!/bin/sh
# The program sees the machine only through display/pc.h: its sources include the C++
# standard library, each other, and nothing else.
cd "$1" || exit 2
bad=$(grep -Hn '#include' torvex.cpp torvex.h heat/*.cpp heat/*.h render/*.cpp render/*.h |
      grep -Ev '#include <(c[a-z]+|array|algorithm|bit|cstdint|cstring|cstdlib|cmath|type_traits|utility)>' |
      grep -Ev '#include "(display/pc\.h|heat/heat\.h|render/render\.h|torvex\.h)"')
if [ -n "$bad" ]; then
  echo "the program includes more than the PC's operations:"
  echo "$bad"
  exit 1
fi
echo "the program includes only the standard library and display/pc.h"
