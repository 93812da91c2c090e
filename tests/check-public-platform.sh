#!/bin/sh
# Fails when a source in the folders after the first includes one of the platform's internal headers
# (the first folder), by name or by a path into an internal folder: they use the public units only.
internal=$1
shift
names=$(cd "$internal" && ls *.hpp | sed 's/\./\\./g' | paste -sd'|' -)
status=0
for dir in "$@"; do
  if grep -rnE "#[[:space:]]*include[[:space:]]*[<\"]([^\">]*/)?(${names})[\">]|#[[:space:]]*include[[:space:]]*[<\"][^\">]*internal/" "$dir"; then
    echo "internal platform header included in $dir: use the public units (Hosting.hpp for the Qt side)" >&2
    status=1
  fi
done
exit $status
