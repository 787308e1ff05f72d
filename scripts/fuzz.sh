#!/usr/bin/env bash
# Fuzzes the readers of outside input (the game's files, settings documents, pictures): builds the libFuzzer targets of fuzz/ in their own
# clang tree (address and undefined-behaviour sanitizers) and runs each for SECONDS (default
# 15) over a copy of its seed corpus, so the corpus in the repository does not grow.
# Prints one line per target, then "fuzz: N passed, M failed". Exit status is non-zero when
# any target crashed; the line of that target says where the crashing input was saved.
#   usage: scripts/fuzz.sh [SECONDS]      (VESSIK_FUZZ_BUILD overrides the tree, build/fuzz)
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

SECONDS_EACH=${1:-15}
if ! [[ "$SECONDS_EACH" =~ ^[1-9][0-9]*$ ]]; then
  say "usage: scripts/fuzz.sh [SECONDS]   (a whole number of seconds per target)"
  exit 2
fi
FUZZ_BUILD=${VESSIK_FUZZ_BUILD:-$ROOT/build/fuzz}
mkdir -p "$FUZZ_BUILD" && FUZZ_BUILD=$(cd "$FUZZ_BUILD" && pwd)

# clang, and libFuzzer with the sanitizer runtimes (libclang-rt-14-dev).
have_fuzzer() {
  command -v clang++ >/dev/null 2>&1 && command -v cmake >/dev/null 2>&1 && command -v ninja >/dev/null 2>&1 &&
    [ -e "$(clang -print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-x86_64.a" ]
}
if ! have_fuzzer; then
  say "fuzz: clang or libFuzzer is missing; running scripts/setup.sh"
  "$ROOT/scripts/setup.sh" >&2
  have_fuzzer || { say "fuzz: still no clang with libFuzzer"; exit 1; }
fi

build_log="$FUZZ_BUILD/fuzz-build.log"
if ! { cmake -S "$ROOT" -B "$FUZZ_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESSIK_FUZZ=ON &&
       cmake --build "$FUZZ_BUILD" --target fuzz_targets -j "$JOBS"; } >"$build_log" 2>&1; then
  tail -n 40 "$build_log" >&2
  say "fuzz: the build failed (whole log: $build_log)"
  exit 1
fi

SCRIPTED="fuzz_day_log_tail fuzz_sextant_reader"
# Fed binary files: no text seed is made for them.
BINARY="fuzz_png_decoder"
passed=0
failed=0
for src in "$ROOT"/fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  bin="$FUZZ_BUILD/fuzz/$name"
  run="$FUZZ_BUILD/fuzz_runs/$name"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/crashes"
  if [ -d "$ROOT/fuzz/corpus/$name" ]; then
    cp "$ROOT/fuzz/corpus/$name"/* "$run/corpus/" 2>/dev/null || true
  fi
  # One seed more for the targets fed file text, made here so that the repository's corpus
  # stays small: the seeds without their line ends, repeated to 64 KiB, one huge line. (The
  # follower and reader targets are fed scripts of operations instead.)
  if [ -n "$(ls -A "$run/corpus")" ] && [[ " $SCRIPTED $BINARY " != *" $name "* ]]; then
    for _ in $(seq 1 400); do cat "$run/corpus"/*; done 2>/dev/null | tr -d '\r\n' | head -c 65536 >"$run/huge_line"
    mv "$run/huge_line" "$run/corpus/huge_line"
  fi
  seeds=$(find "$run/corpus" -type f | wc -l)
  # The picture decoder runs with a small pixel cap, so no input may make it allocate much:
  # one allocation over -malloc_limit_mb, or the process over -rss_limit_mb, is a failure.
  # (The sanitizer's quarantine of freed blocks is kept small so the limit measures the
  # decoder, not the sanitizer.)
  limits=(-rss_limit_mb=2048)
  sanitizer_options=${ASAN_OPTIONS:-}
  if [ "$name" = fuzz_png_decoder ]; then
    limits=(-rss_limit_mb=256 -malloc_limit_mb=64)
    sanitizer_options="${sanitizer_options:+$sanitizer_options:}quarantine_size_mb=16"
  fi
  # An input that takes longer than -timeout seconds counts as a hang, which is a failure.
  ASAN_OPTIONS="$sanitizer_options" \
    "$bin" -max_total_time="$SECONDS_EACH" "${limits[@]}" -max_len=65536 -timeout=30 \
           -artifact_prefix="$run/crashes/" -print_final_stats=1 "$run/corpus" >"$run/log" 2>&1
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run/log" | grep -o '[0-9]*$' | tail -n 1)
  corpus=$(find "$run/corpus" -type f | wc -l)
  crash=$(find "$run/crashes" -type f | head -n 1)
  if [ "$rc" -eq 0 ] && [ -z "$crash" ]; then
    passed=$((passed + 1))
    echo "$name: ok (${SECONDS_EACH}s, ${runs:-?} runs, corpus $seeds -> $corpus)"
  else
    failed=$((failed + 1))
    if [ -n "$crash" ]; then
      echo "$name: CRASH (exit $rc) - input saved as $crash, log $run/log; replay: $bin '$crash'"
    else
      echo "$name: FAILED (exit $rc, no input saved) - log $run/log"
    fi
  fi
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
