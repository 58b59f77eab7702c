#!/usr/bin/env bash
# Installs what is missing, builds Trovik and runs every test: once in a normal build,
# once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
./scripts/install-deps.sh

jobs=$(nproc)
werror=OFF
[ "${CI:-}" = true ] && werror=ON

# Tests run headless: a private X server for the window tests, private XDG folders and an
# in-memory GSettings backend so GTK neither touches the user's desktop nor floods stderr.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export GSETTINGS_BACKEND=memory
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export LIBGL_ALWAYS_SOFTWARE=1

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DTROVIK_WERROR="$werror" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== tests"
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTROVIK_SANITIZE=ON
echo "== fuzz targets (clang and libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer) over their corpus"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTROVIK_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
cmake --build build-fuzz -j "$jobs"
TROVIK_FUZZ_WORK="$scratch/fuzz" fuzz/run.sh build-fuzz 0
