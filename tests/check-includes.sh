#!/bin/sh
# Fails when a source in the given folders uses what its layer may not:
#   check-includes.sh no-qt DIR...               a Qt header or a Qt type (the package's folders)
#   check-includes.sh public-only INTERNAL DIR...  one of the platform's internal headers (the folder
#                                                  INTERNAL), by name or by a path into an internal folder
mode=$1
shift
case $mode in
no-qt)
  pattern='#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/)|\bQ(Widget|Image|String|Object|Application|Pixmap|Settings)\b'
  reason="Qt used: the package may use only the platform's API"
  ;;
public-only)
  names=$(cd "$1" && ls *.hpp | sed 's/\./\\./g' | paste -sd'|' -)
  shift
  pattern="#[[:space:]]*include[[:space:]]*[<\"]([^\">]*/)?(${names})[\">]|#[[:space:]]*include[[:space:]]*[<\"][^\">]*internal/"
  reason="internal platform header included: use the public units (Hosting.hpp for the Qt side)"
  ;;
*)
  echo "usage: $0 no-qt DIR... | public-only INTERNAL DIR..." >&2
  exit 2
  ;;
esac
status=0
for dir in "$@"; do
  if grep -rnE "$pattern" "$dir"; then
    echo "$reason (in $dir)" >&2
    status=1
  fi
done
exit $status
