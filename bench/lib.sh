# Shared by the bench scripts; sourced from the top of the worktree.

# bench_binary [TARGET]: prints the path of the runner TARGET (trovik-bench when not given): the
# one beside $BENCH when set, otherwise the one of BUILD=build, configured when missing and built.
bench_binary() {
  local target=${1:-trovik-bench} bench=${BENCH:-}
  if [ -n "$bench" ]; then
    bench="$(dirname "$bench")/$target"
  else
    local build=${BUILD:-build}
    if [ ! -d "$build" ]; then
      cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build "$build" --target "$target" -j3 >/dev/null
    bench="$build/$target"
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
