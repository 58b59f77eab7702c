#!/usr/bin/env bash
# Times Trovik's three conversions against pdftotext on one text PDF of many pages: median wall
# time and peak resident memory over RUNS runs, and Trovik's ratios to pdftotext.
#   bench/compare_convert.sh       (BUILD=build RUNS=5 PAGES=2000 BENCH=path/to/trovik-bench)
# Goals: convert-text no slower than pdftotext; convert-word and convert-excel within twice.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${BUILD:-build}
runs=${RUNS:-5}
pages=${PAGES:-2000}

for tool in pdftotext cc pkg-config /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare_convert.sh: $tool is missing" >&2; exit 1; }
done
if [ -z "${BENCH:-}" ]; then
  if [ ! -d "$build" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --target trovik-bench -j3 >/dev/null
  BENCH="$build/trovik-bench"
fi
bench=$(realpath "$BENCH")

work=$(mktemp -d "${TMPDIR:-/tmp}/trovik-convert-XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
cc -O2 -o "$work/make_workload" bench/make_workload.c $(pkg-config --cflags --libs cairo)
"$work/make_workload" --letters "$work/big.pdf" "$pages"
echo "workload: one text PDF of $pages pages, $(du -k "$work/big.pdf" | cut -f1) KiB ($runs runs each)"

# measure NAME CMD...: appends "microseconds kilobytes" of one run to $work/NAME.
measure() {
  local name=$1; shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat "$work/mem")" >>"$work/$name"
}

# The tools take turns within each run, so a slow spell of the machine hits all of them.
for _ in $(seq 1 "$runs"); do
  measure pdftotext pdftotext "$work/big.pdf" "$work/out.txt"
  measure text "$bench" convert-text "$work/big.pdf" "$work/out-trovik.txt"
  measure word "$bench" convert-word "$work/big.pdf" "$work/out.docx"
  measure excel "$bench" convert-excel "$work/big.pdf" "$work/out.xlsx"
done

median() {  # NAME COLUMN -> median of that column
  sort -n -k"$2","$2" "$work/$1" | awk -v c="$2" '{ v[NR] = $c } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

base=$(median pdftotext 1)
printf '%-14s %10s %10s %8s\n' tool seconds peak-MiB ratio
for name in pdftotext text word excel; do
  t=$(median "$name" 1)
  m=$(median "$name" 2)
  awk -v n="$name" -v t="$t" -v m="$m" -v b="$base" \
    'BEGIN { printf "%-14s %10.3f %10.1f %8.2f\n", n, t / 1e6, m / 1024, t / b }'
done
