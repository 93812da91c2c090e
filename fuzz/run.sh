#!/bin/bash
# make fuzz: builds the fuzz targets with clang and libFuzzer into their own folder and runs each for
# FUZZ_TIME seconds. Inputs that crash, leak, run out of memory or time are written into the
# target's regression folder, which make test replays; the corpus grown meanwhile stays in the build
# folder. Exits non-zero when any target found something. See fuzz/README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_TIME=${FUZZ_TIME:-60}
FUZZ_BUILD=${FUZZ_BUILD:-build-fuzz}
FUZZ_TARGETS=${FUZZ_TARGETS:-BmpDecode IcoDecode IcoEntries EmfDecode WmfDecode BmpThumbnail IcoThumbnail FormReader FormRoundTrip ScriptParser SettingsStore BmpFacts IcoFacts}
FUZZ_CXX=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}
JOBS=${JOBS:-$(nproc)}
if [ -z "$FUZZ_CXX" ]; then
  echo "make fuzz needs clang with libFuzzer: apt-get install clang-14 (or set FUZZ_CXX)" >&2
  exit 1
fi

cmake -S . -B "$FUZZ_BUILD" -DCMAKE_CXX_COMPILER="$FUZZ_CXX" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVANE_FUZZ=ON >/dev/null
executables=()
for target in $FUZZ_TARGETS; do executables+=("${target}Fuzz"); done
cmake --build "$FUZZ_BUILD" -j"$JOBS" --target "${executables[@]}"

# The longest input per target: bitmap thumbnails read files in blocks past their first 4 kB.
max_len() {
  case $1 in
    BmpThumbnail) echo 20000 ;;
    BmpDecode|FormRoundTrip) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

# Flags of one target. Qt keeps every font face and size that a metafile's text asks for in its font
# cache, which libFuzzer's leak check after each input takes for a leak of every input that draws
# text (and slows to a few inputs a second): the metafile targets check for leaks at exit only.
target_flags() {
  case $1 in
    EmfDecode|WmfDecode) echo -detect_leaks=0 ;;
    *) echo ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
mkdir -p "$FUZZ_BUILD/fuzz-logs"
summary=()
found=0
for target in $FUZZ_TARGETS; do
  corpus="$FUZZ_BUILD/fuzz-corpus/$target"
  regressions="fuzz/regressions/$target"
  log="$FUZZ_BUILD/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$regressions"
  before=$(find "$regressions" -type f ! -name '.*' | wc -l)
  echo "== $target: $FUZZ_TIME s (log: $log)"
  status=0
  "$FUZZ_BUILD/bin/${target}Fuzz" "$corpus" "fuzz/corpus/$target" -max_total_time="$FUZZ_TIME" \
    -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 $(target_flags "$target") \
    -artifact_prefix="$regressions/" >"$log" 2>&1 || status=$?
  after=$(find "$regressions" -type f ! -name '.*' | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  line="$target: ${runs:-?} executions, cov ${cov:-?}, ft ${ft:-?}, corpus $(find "$corpus" -type f | wc -l) files"
  if [ "$status" -ne 0 ] || [ "$after" -ne "$before" ]; then
    found=1
    line="$line; FOUND $((after - before)) new input(s) in $regressions (exit $status)"
  fi
  summary+=("$line")
done
echo
echo "Fuzzing, $FUZZ_TIME s per target:"
printf '  %s\n' "${summary[@]}"
exit $found
