#!/bin/sh
# Fails when a source in the given folders uses what its layer may not:
#   check-includes.sh no-qt DIR...               a Qt header or a Qt type (the package's folders)
#   check-includes.sh public-only INTERNAL DIR...  one of the platform's internal headers (the folders
#                                                  INTERNAL, several apart by ':'), by name or by a path
#                                                  into an internal or imaging folder
#   check-includes.sh room-face ROOM FACE DIR...   a header of the folder ROOM other than FACE, its face
#                                                  (the folder ROOM itself is not searched)
mode=$1
shift
case $mode in
no-qt)
  pattern='#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/)|\bQ(Widget|Image|String|Object|Application|Pixmap|Settings)\b'
  reason="Qt used: the package may use only the platform's API"
  ;;
public-only)
  names=$(echo "$1" | tr ':' '\n' | while read -r folder; do (cd "$folder" && ls *.hpp); done |
    sed 's/\./\\./g' | paste -sd'|' -)
  shift
  pattern="#[[:space:]]*include[[:space:]]*[<\"]([^\">]*/)?(${names})[\">]|#[[:space:]]*include[[:space:]]*[<\"][^\">]*(internal|imaging)/"
  reason="internal platform header included: use the public units (Hosting.hpp for the Qt side)"
  ;;
room-face)
  room=$1
  names=$(cd "$room" && ls *.hpp | grep -vxF "$2" | sed 's/\./\\./g' | paste -sd'|' -)
  shift 2
  pattern="#[[:space:]]*include[[:space:]]*[<\"]([^\">]*/)?(${names})[\">]"
  reason="a header of the image room included: outside imaging/ the platform uses its face, Imaging.hpp"
  exclude="--exclude-dir=$(basename "$room")"
  ;;
*)
  echo "usage: $0 no-qt DIR... | public-only INTERNAL[:INTERNAL...] DIR... | room-face ROOM FACE DIR..." >&2
  exit 2
  ;;
esac
status=0
for dir in "$@"; do
  if grep -rnE ${exclude:+"$exclude"} "$pattern" "$dir"; then
    echo "$reason (in $dir)" >&2
    status=1
  fi
done
exit $status
