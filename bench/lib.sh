# Shared by the bench scripts; sourced from the top of the worktree.

# bench_binary NAME: prints the path of the trovik-bench to run: $BENCH when set, otherwise the
# one of BUILD=build, configured when missing and built. NAME prefixes the messages.
bench_binary() {
  local bench=${BENCH:-}
  if [ -z "$bench" ]; then
    local build=${BUILD:-build}
    if [ ! -d "$build" ]; then
      cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target trovik-bench -j3 >/dev/null
    bench="$build/trovik-bench"
  fi
  realpath "$bench"
}

# require NAME TOOL...: stops with a message naming the first tool that is not on PATH.
require() {
  local name=$1 tool; shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
}
