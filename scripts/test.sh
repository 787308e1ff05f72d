#!/usr/bin/env bash
# Runs every test: builds both trees, runs the native suite, then each Windows suite under
# Wine inside its own Xvfb display and Wine prefix. One ctest summary per suite.
# Exit status is non-zero when any suite fails.
#   ./scripts/test.sh                 every suite
#   ./scripts/test.sh win32 e2e       only the suites named (hygiene, native, fuzz, imports, win32,
#                                     e2e, packaging)
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

ALL_SUITES=(hygiene native fuzz imports win32 e2e packaging)
SUITES=("$@")
[ ${#SUITES[@]} -gt 0 ] || SUITES=("${ALL_SUITES[@]}")
for s in "${SUITES[@]}"; do
  [[ " ${ALL_SUITES[*]} " == *" $s "* ]] || { say "unknown suite '$s' (suites: ${ALL_SUITES[*]})"; exit 2; }
done
wanted() { [[ " ${SUITES[*]} " == *" $1 "* ]]; }

ensure_setup
start=$(date +%s)
failed=()

# Faults only a real Windows shows, found in the source: narrow-text paths, handles released
# by hand, COM with no apartment. The planted cases prove each rule still refuses.
if wanted hygiene; then
  echo
  echo "== suite: hygiene"
  { python3 "$ROOT/scripts/check_hygiene.py" --self-test && python3 "$ROOT/scripts/check_hygiene.py" "$ROOT"; } \
    || failed+=(hygiene)
fi

say "== building the native tree ($NATIVE_BUILD)"
build_native || { say "native build failed"; exit 1; }
say "== building the Windows tree ($WINDOWS_BUILD)"
build_windows || { say "Windows build failed"; exit 1; }

run_suite() {  # run_suite NAME CTEST-ARGS...
  local name=$1; shift
  echo
  echo "== suite: $name"
  if ! ctest "$@" --output-on-failure --no-tests=error; then
    failed+=("$name")
  fi
}

wanted native && run_suite native --test-dir "$NATIVE_BUILD" -j "$JOBS" --timeout 300

if wanted fuzz && [ -x "$ROOT/scripts/fuzz.sh" ]; then
  echo
  echo "== suite: fuzz"
  "$ROOT/scripts/fuzz.sh" "${VESSIK_FUZZ_SECONDS:-10}" || failed+=(fuzz)
fi

# What the shipped programs import: only DLLs a plain Windows has, and nothing that sends
# input, reads another process or hooks the system.
if wanted imports; then
  echo
  echo "== suite: imports"
  "$ROOT/scripts/check_imports.sh" "$WINDOWS_BUILD" || failed+=(imports)
fi

for suite in win32 e2e; do
  wanted "$suite" || continue
  if ! ctest --test-dir "$WINDOWS_BUILD" -L "^$suite\$" -N 2>/dev/null | grep -q 'Total Tests: [1-9]'; then
    echo; echo "== suite: $suite (no tests yet)"; continue
  fi
  wine_suite_start "$suite" private || { failed+=("$suite"); continue; }
  trap wine_suite_stop EXIT
  # One test binary at a time: they share the suite's display and wineserver.
  run_suite "$suite" --test-dir "$WINDOWS_BUILD" -L "^$suite\$" -j 1
  wine_suite_stop
  trap - EXIT
done

# What players download: the zip and the installer, each tried in a fresh Wine prefix.
if wanted packaging; then
  echo
  echo "== suite: packaging"
  "$ROOT/tests/packaging/packaging_test.sh" || failed+=(packaging)
fi

echo
elapsed=$(( $(date +%s) - start ))
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]} (${elapsed}s)"
  exit 1
fi
echo "all suites passed (${elapsed}s)"
