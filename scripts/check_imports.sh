#!/usr/bin/env bash
# Reads the import table of every program the pack ships and fails on what a player's
# Windows would refuse or what the pack promises never to do:
#   - a DLL that Windows itself does not ship (Wine ships many more, so no test under Wine
#     would notice one missing);
#   - a function that sends input, reaches into another process's memory or hooks the system;
#   - WinHTTP in any program but the pack itself.
# Before that it proves itself on small programs cross-compiled on the spot, each of which
# must be refused for the reason it was built with, and one clean program that must pass.
#   scripts/check_imports.sh [BUILD_DIR]     the programs in BUILD_DIR/pack (default: the Windows tree)
#   scripts/check_imports.sh --check EXE...  only these files, no self-test
# One line per executable, then "imports: N passed, M failed"; non-zero exit on any failure.
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

OBJDUMP=${VESSIK_OBJDUMP:-x86_64-w64-mingw32-objdump}
CC=${VESSIK_MINGW_CC:-x86_64-w64-mingw32-gcc-posix}

PROGRAMS=("Vessik Vazurodo.exe" "Vessik Buff Tracker.exe" "Vessik Party Buffs.exe" "Vessik Map.exe"
          "Vessik Hotkey Bar.exe")
# The only program that talks to the network.
WINHTTP_USER="Vessik Vazurodo.exe"

# DLLs every Windows 10/11 has, lower case without ".dll"; api-ms-win-* are the API sets.
SYSTEM_DLLS=" kernel32 user32 gdi32 shell32 ole32 oleaut32 advapi32 comdlg32 comctl32 msvcrt ucrtbase
  winhttp bcrypt dwmapi shlwapi uxtheme shcore version msimg32 gdiplus windowscodecs ws2_32 crypt32
  secur32 ntdll imm32 psapi dbghelp "

# Functions no program of the pack may import, with why (PostMessage and SendMessage are
# allowed: the programs use them on their own windows).
forbidden_reason() {
  case "$1" in
    SendInput|keybd_event|mouse_event|BlockInput|NtUserSendInput) echo "sends input" ;;
    ReadProcessMemory|WriteProcessMemory|VirtualAllocEx|VirtualAllocExNuma|VirtualProtectEx|VirtualFreeEx|\
    CreateRemoteThread|CreateRemoteThreadEx|NtReadVirtualMemory|NtWriteVirtualMemory|RtlCreateUserThread)
      echo "reaches into another process" ;;
    SetWindowsHookEx*|SetWindowsHook|SetWinEventHook) echo "hooks the system" ;;
    *) return 1 ;;
  esac
}

# Prints "dll<TAB>" once per DLL and "dll<TAB>function" for each function imported from it;
# fails when the file is not an image objdump can read.
list_imports() {
  local dump
  dump=$("$OBJDUMP" -p "$1" 2>/dev/null) || return 1
  awk -F'\t' '
    /^\tDLL Name: / { dll = $2; sub(/^DLL Name: /, "", dll); print dll "\t"; next }
    dll != "" && /^\t[0-9a-f]+\t/ {
      n = split($3, parts, " "); if (n >= 2) print dll "\t" parts[2]
    }
    /^[^\t ]/ { dll = "" }
  ' <<<"$dump"
}

# check_exe FILE [NAME]: prints "NAME: ok" or "NAME: <each problem>; ..." and fails on a problem.
check_exe() {
  local file=$1 name=${2:-$(basename "$1")} imports problems=() dll fn lower reason
  local -A seen_dll=()
  if [ ! -f "$file" ]; then
    echo "imports: $name: missing ($file)"
    return 1
  fi
  if ! imports=$(list_imports "$file"); then
    echo "imports: $name: $OBJDUMP cannot read its import table"
    return 1
  fi
  while IFS=$'\t' read -r dll fn; do
    [ -n "$dll" ] || continue
    lower=$(tr '[:upper:]' '[:lower:]' <<<"${dll%.[dD][lL][lL]}")
    if [ -z "${seen_dll[$lower]:-}" ]; then
      seen_dll[$lower]=1
      if [[ $lower != api-ms-win-* && " $SYSTEM_DLLS " != *" $lower "* ]]; then
        problems+=("imports $dll, which Windows does not ship")
      fi
      if [ "$lower" = winhttp ] && [ "$name" != "$WINHTTP_USER" ]; then
        problems+=("imports $dll (only $WINHTTP_USER uses the network)")
      fi
    fi
    if [ -n "$fn" ] && reason=$(forbidden_reason "$fn"); then
      problems+=("imports $fn from $dll ($reason)")
    fi
  done <<<"$imports"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "imports: $name: ok"
    return 0
  fi
  local joined
  joined=$(printf '%s; ' "${problems[@]}")
  echo "imports: $name: ${joined%; }"
  return 1
}

passed=0
failed=0
count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }

# The probes of the self-test: NAME, what the checker must say of it ("ok", or a text its
# refusal must contain), the C source, and the compiler's extra arguments.
PROBE_HEAD='#include <windows.h>'
PROBE_NET="$PROBE_HEAD
#include <winhttp.h>
int main(void) { HINTERNET s = WinHttpOpen(L\"x\", 0, NULL, NULL, 0); PostMessageW(NULL, 0, 0, 0); return s != NULL; }"
PROBE_NAMES=("Vessik Map.exe" "Vessik Hotkey Bar.exe" "Vessik Party Buffs.exe" "Vessik Buff Tracker.exe"
             "Vessik Buff Tracker.exe" "$WINHTTP_USER")
PROBE_EXPECT=("zlib1.dll, which Windows does not ship" "SendInput from USER32.dll (sends input)"
              "ReadProcessMemory from KERNEL32.dll (reaches into another process)"
              "SetWindowsHookExW from USER32.dll (hooks the system)"
              "(only $WINHTTP_USER uses the network)" ok)
PROBE_SOURCE=("#include <zlib.h>
int main(void) { return zlibVersion()[0] == 0; }"
  "$PROBE_HEAD
int main(void) { INPUT in = {0}; return (int)SendInput(1, &in, sizeof in); }"
  "$PROBE_HEAD
int main(void) { char b[4]; SIZE_T n = 0; return ReadProcessMemory(GetCurrentProcess(), b, b, 1, &n); }"
  "$PROBE_HEAD
int main(void) { return SetWindowsHookExW(WH_KEYBOARD_LL, NULL, NULL, 0) != NULL; }"
  "$PROBE_NET" "$PROBE_NET")
PROBE_ARGS=("-lz" "" "" "" "-lwinhttp" "-lwinhttp -static")

run_self_tests() {
  local dir i rc line
  dir=$(mktemp -d)
  # Built side by side: each compiler start costs seconds.
  for i in "${!PROBE_NAMES[@]}"; do
    mkdir -p "$dir/$i"
    printf '%s\n' "${PROBE_SOURCE[$i]}" >"$dir/$i/probe.c"
    # shellcheck disable=SC2086  # the extra arguments are words
    "$CC" -O1 "$dir/$i/probe.c" -o "$dir/$i/${PROBE_NAMES[$i]}" ${PROBE_ARGS[$i]} 2>"$dir/$i/cc.log" &
  done
  wait
  for i in "${!PROBE_NAMES[@]}"; do
    local name=${PROBE_NAMES[$i]} expect=${PROBE_EXPECT[$i]} exe="$dir/$i/${PROBE_NAMES[$i]}"
    if [ ! -f "$exe" ]; then
      echo "imports: self-test $name: could not build the probe: $(head -c 300 "$dir/$i/cc.log")"
      count 1; continue
    fi
    line=$(check_exe "$exe" "$name"); rc=$?
    if [ "$expect" = ok ]; then
      if [ $rc -eq 0 ]; then echo "imports: self-test $name: a clean program passes"; count 0
      else echo "imports: self-test $name: refused a clean program: ${line#imports: $name: }"; count 1; fi
    elif [ $rc -ne 0 ] && [[ $line == *"$expect"* ]]; then
      echo "imports: self-test $name: refused as it should: ${line#imports: $name: }"; count 0
    else
      echo "imports: self-test $name: expected a refusal naming '$expect', got: ${line#imports: }"; count 1
    fi
  done
  rm -rf "$dir"
}

if [ "${1:-}" = "--check" ]; then
  shift
  for exe in "$@"; do check_exe "$exe"; count $?; done
else
  build=${1:-$WINDOWS_BUILD}
  run_self_tests
  for program in "${PROGRAMS[@]}"; do
    check_exe "$build/pack/$program"
    count $?
  done
fi

echo "imports: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
