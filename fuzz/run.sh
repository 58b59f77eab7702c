#!/usr/bin/env bash
# Runs the fuzz targets of a TROVIK_FUZZ build, three at a time, each for SECONDS over a working
# copy of its corpus (new inputs stay out of the tree); SECONDS 0 only replays the corpus and the
# regression files. A finding is written to the work folder and fails the run.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]     (default: every target)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1 seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(pdf_round_trip page_text picture_page content_decoding font_text odt_text settings_file rtf_text)
fi
work=${TROVIK_FUZZ_WORK:-$(mktemp -d)}
echo "fuzz work folder: $work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$seconds" = 0 ]; then length=(-runs=0); else length=(-max_total_time="$seconds"); fi

run_one() {
  local target=$1
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  cp -n "$here/corpus/$target"/* "$work/$target/corpus/" 2>/dev/null || true
  local regressions=()
  [ -d "$here/regressions/$target" ] && regressions=("$here/regressions/$target")
  set +e
  nice -n 19 "$build/fuzz/fuzz_$target" "${length[@]}" -timeout=60 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$work/$target/findings/" \
    "$work/$target/corpus" "${regressions[@]}" >"$work/$target/log" 2>&1
  echo $? >"$work/$target/rc"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n || true; done
  run_one "$target" &
done
wait
status=0
for target in "${targets[@]}"; do
  runs=$(grep -h 'stat::number_of_executed_units' "$work/$target/log" | awk '{print $2}')
  if [ "$(cat "$work/$target/rc")" = 0 ]; then
    echo "fuzz $target: clean, $runs runs"
  else
    echo "fuzz $target: FINDING, see $work/$target/log"; tail -n 30 "$work/$target/log"; status=1
  fi
done
exit $status
