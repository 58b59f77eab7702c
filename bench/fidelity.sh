#!/usr/bin/env bash
# How much of a PDF's text the Word and Excel conversions keep, file by file, over a fixture set
# the script builds itself (one file per producer habit), measured against poppler's pdftotext:
# the share of its words each output holds and the share of `pdftotext -raw` lines in order.
#   bench/fidelity.sh       (BUILD=build BENCH=path/to/trovik-bench)
# Goal: 0.95 and over on every figure of every single-column file; no conversion failing where
# pdftotext reads the file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# shellcheck source=bench/lib.sh
. bench/lib.sh
require fidelity.sh pdftotext pdfinfo gs mutool qpdf cc pkg-config
/usr/bin/python3 -c 'import docx, openpyxl' 2>/dev/null ||
  { echo "fidelity.sh: python3-docx and python3-openpyxl are missing" >&2; exit 1; }
bench=$(bench_binary)

work=$(mktemp -d "${TMPDIR:-/tmp}/trovik-fidelity-XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
cc -O2 -o "$work/make_workload" bench/make_workload.c $(pkg-config --cflags --libs cairo)
/usr/bin/python3 bench/fidelity.py "$bench" "$work" "$work/make_workload"
