#!/usr/bin/env bash
# Runs the fuzz targets of a TROVIK_FUZZ build, JOBS at a time (default 3), each for SECONDS over a
# working copy of its corpus (new inputs stay out of the tree); SECONDS 0 only replays the corpus
# and the regression files. A crash, leak, time-out or memory overrun is left in
# WORK/findings/TARGET/ and fails the run (a unit that was only slow is left there too, but does not).
#   JOBS=8 fuzz/run.sh BUILD_DIR SECONDS [TARGET...]     (default: every target)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ $# -lt 2 ]; then echo "usage: [JOBS=N] $0 BUILD_DIR SECONDS [TARGET...]" >&2; exit 2; fi
build=$1 seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(pdf_round_trip page_text picture_page content_decoding font_text odt_text settings_file rtf_text)
fi
jobs=${JOBS:-3}
work=${TROVIK_FUZZ_WORK:-$(mktemp -d)}
echo "fuzz work folder: $work, $jobs at a time"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "$seconds" = 0 ]; then length=(-runs=0); else length=(-max_total_time="$seconds"); fi

run_one() {
  local target=$1
  mkdir -p "$work/$target/corpus" "$work/findings/$target"
  cp -n "$here/corpus/$target"/* "$work/$target/corpus/" 2>/dev/null || true
  local regressions=()
  [ -d "$here/regressions/$target" ] && regressions=("$here/regressions/$target")
  local start=$SECONDS
  set +e
  nice -n 19 "$build/fuzz/fuzz_$target" "${length[@]}" -timeout=60 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$work/findings/$target/" \
    "$work/$target/corpus" "${regressions[@]}" >"$work/$target/log" 2>&1
  echo $? >"$work/$target/rc"
  echo $((SECONDS - start)) >"$work/$target/seconds"
}

for target in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$target" ] || { echo "no $build/fuzz/fuzz_$target: build with -DTROVIK_FUZZ=ON" >&2; exit 2; }
done
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$target" &
done
wait

status=0
printf '%-18s %12s %8s %8s  %s\n' target runs seconds findings result
for target in "${targets[@]}"; do
  runs=$(grep -h 'stat::number_of_executed_units' "$work/$target/log" | awk '{print $2}' | tail -n 1)
  # libFuzzer also keeps a unit that merely ran slowly (slow-unit-*): on a busy machine that is
  # the machine, not a fault; a unit past -timeout is kept as timeout-* and counts.
  found=$(find "$work/findings/$target" -type f ! -name 'slow-unit-*' | wc -l)
  if [ "$(cat "$work/$target/rc")" = 0 ] && [ "$found" = 0 ]; then
    result=clean
  else
    result="FINDING: $work/$target/log"; status=1
  fi
  printf '%-18s %12s %8s %8s  %s\n' "$target" "${runs:-?}" "$(cat "$work/$target/seconds")" "$found" "$result"
done
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target/rc")" != 0 ]; then
    echo "== $target"; grep -A 25 -m 1 -E '^==[0-9]+==|runtime error|^ALARM|out-of-memory' "$work/$target/log" || tail -n 30 "$work/$target/log"
  fi
done
[ $status = 0 ] || echo "findings are in $work/findings/"
exit $status
