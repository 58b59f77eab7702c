#!/usr/bin/env bash
# Times Trovik's merge and split against qpdf and poppler's tools on one workload, in one run:
# median wall time and peak resident memory over RUNS runs, and Trovik's ratios to each.
#   bench/compare.sh            (BUILD=build RUNS=5 FILES=50 PAGES=40 BIG=2000 BENCH=path/to/trovik-bench)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BUILD:-build}
runs=${RUNS:-5}
files=${FILES:-50}
pages=${PAGES:-40}
big=${BIG:-2000}

for tool in qpdf pdfunite pdfseparate cc pkg-config /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing" >&2; exit 1; }
done
if [ -z "${BENCH:-}" ]; then
  if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --target trovik-bench -j3 >/dev/null
  BENCH="$build/trovik-bench"
fi
bench=$(realpath "$BENCH")

work=$(mktemp -d "${TMPDIR:-/tmp}/trovik-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
cc -O2 -o "$work/make_workload" bench/make_workload.c $(pkg-config --cflags --libs cairo)

echo "workload: $files PDFs of $pages pages, one PDF of $big pages ($runs runs each)"
echo "merge: all $files files; split: every page alone; ranges: ten ranges"
inputs=()
for i in $(seq 1 "$files"); do
  "$work/make_workload" "$work/in$i.pdf" "$pages" "File $i"
  inputs+=("$work/in$i.pdf")
done
"$work/make_workload" "$work/big.pdf" "$big" "Big"
# Every page alone (what qpdf --split-pages and pdfseparate do), and ten ranges of equal length
# (what a user marks in the Split panel; pdfseparate has no ranges).
ranges=()
for p in $(seq 1 "$big"); do ranges+=("$p-$p"); done
chunk=$(( (big + 9) / 10 ))
chunks=()
for first in $(seq 1 "$chunk" "$big"); do
  last=$(( first + chunk - 1 )); [ "$last" -gt "$big" ] && last=$big
  chunks+=("$first-$last")
done

# measure NAME CMD...: appends "seconds kilobytes" of one run to $work/NAME.
measure() {
  local name=$1; shift
  rm -rf "$work/out" && mkdir "$work/out"
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/mem")" >>"$work/$name"
}

# The tools take turns within each run, so a slow spell of the machine hits all of them.
for _ in $(seq 1 "$runs"); do
  measure merge-trovik "$bench" merge "$work/out/m.pdf" "${inputs[@]}"
  measure merge-qpdf qpdf --empty --pages "${inputs[@]}" -- "$work/out/m.pdf"
  measure merge-pdfunite pdfunite "${inputs[@]}" "$work/out/m.pdf"
  measure split-trovik "$bench" split "$work/big.pdf" "$work/out" "${ranges[@]}"
  measure split-qpdf qpdf --split-pages "$work/big.pdf" "$work/out/p.pdf"
  measure split-pdfseparate pdfseparate "$work/big.pdf" "$work/out/p-%d.pdf"
  measure ranges-trovik "$bench" split "$work/big.pdf" "$work/out" "${chunks[@]}"
  measure ranges-qpdf qpdf --split-pages="$chunk" "$work/big.pdf" "$work/out/p.pdf"
done

median() {  # column of $work/$1 -> median
  sort -n -k"$2","$2" "$work/$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Trovik's own output of the merge, for the memory bound: target plus one appended document.
"$bench" merge "$work/merged.pdf" "${inputs[@]}"
merged_bytes=$(stat -c %s "$work/merged.pdf")
largest_input=$(stat -c %s "${inputs[@]}" | sort -n | tail -1)
big_bytes=$(stat -c %s "$work/big.pdf")
# A usage error loads no document: the memory of the bare process.
/usr/bin/time -f %M -o "$work/mem" "$bench" >/dev/null 2>&1 || true
baseline_kb=$(tail -1 "$work/mem")

printf '\n%-8s %-12s %12s %12s %14s %14s\n' operation tool "median s" "peak MiB" "time ratio" "memory ratio"
for op in merge split ranges; do
  t_trovik=$(median "$op-trovik" 1)
  m_trovik=$(median "$op-trovik" 2)
  for tool in trovik qpdf pdfunite pdfseparate; do
    [ -f "$work/$op-$tool" ] || continue
    t=$(median "$op-$tool" 1)
    m=$(median "$op-$tool" 2)
    awk -v op="$op" -v tool="$tool" -v t="$t" -v m="$m" -v tt="$t_trovik" -v mt="$m_trovik" 'BEGIN {
      printf "%-8s %-12s %12.3f %12.1f %14s %14s\n", op, tool, t / 1e6, m / 1024,
        (tool == "trovik") ? "-" : sprintf("%.2f", tt / t), (tool == "trovik") ? "-" : sprintf("%.2f", mt / m) }'
  done
done

awk -v merged="$merged_bytes" -v largest="$largest_input" -v big="$big_bytes" -v base="$baseline_kb" \
    -v mm="$(median merge-trovik 2)" -v ms="$(median split-trovik 2)" 'BEGIN {
  printf "\ntime ratio = Trovik / tool (goal <= 1.00); memory ratio likewise\n"
  printf "process baseline (no document): %.1f MiB\n", base / 1024
  printf "merge: documents held at once <= output %.1f MiB + largest input %.1f MiB; peak above baseline %.1f MiB = %.2f x their bytes (goal <= 2)\n",
    merged / 1048576, largest / 1048576, (mm - base) / 1024, (mm - base) * 1024 / (merged + largest)
  printf "split: source + one copy = 2 x %.1f MiB; peak above baseline %.1f MiB = %.2f x their bytes (goal <= 2)\n",
    big / 1048576, (ms - base) / 1024, (ms - base) * 1024 / (2 * big)
}'
