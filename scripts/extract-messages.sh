#!/usr/bin/env bash
# The program's texts as a gettext template (xgettext, from the _ and N_ markers) into $1;
# none is a printf format, whatever a "%" in it looks like.
set -euo pipefail
cd "$(dirname "$0")/.."
find src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort |
  xgettext --files-from=- --from-code=UTF-8 --language=C++ --keyword= --keyword=_ --keyword=N_ --flag=_:1:no-c-format --flag=N_:1:no-c-format \
           --no-wrap --sort-by-file --package-name=kirvan -o "$1"
