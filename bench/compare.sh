#!/usr/bin/env bash
# Times Trovik against the peer tools (mutool, qpdf, pdfunite, pdfseparate, pdftotext, img2pdf) on
# workloads it makes itself and prints one table: for each work and tool the median wall time,
# peak resident memory and output bytes over RUNS rounds, and Trovik's ratios to each peer. The
# tools take turns within a round, and a ratio is the median of the ratios of the rounds, so a
# slow spell of the machine hits both sides of a ratio alike.
#   bench/compare.sh                       full sizes (several minutes)
#   SMALL=1 bench/compare.sh               every size small, for a quick look
# Sizes, each settable (0 leaves its row out); SMALL=1 changes only those not set:
#   RUNS=3 TEXT_PAGES=2000 SPLIT_PAGES=2000 SPLIT_BIG=10000 TAGGED_PAGES=500 MERGE_ONE=500
#   REAL_FILES=29 MANY_FILES=50 MANY_PAGES=40 IMAGE_PAGES=5000 REORDER_PAGES=10000 TEXT_MB=20
#   PHOTOS=100 PHOTO_SIZE=4000x3000 PNGS=100 PNG_SIZE=2000x1500
# The runners of BUILD=build (built when missing), or those beside BENCH=path/to/trovik-bench:
# trovik-bench-pages for merge, split and reorder (it loads only the libraries these use, as the
# window has every library loaded before its first merge), trovik-bench for the rest.
# BEFORE=path/to/older/trovik-bench adds the runners beside it to every row as the tool
# "before", in the same rounds, so that a change is measured against the build it started from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [ -n "${SMALL:-}" ]; then
  : "${RUNS:=3}" "${TEXT_PAGES:=200}" "${SPLIT_PAGES:=200}" "${SPLIT_BIG:=1000}" "${TAGGED_PAGES:=50}"
  : "${MERGE_ONE:=50}" "${REAL_FILES:=10}" "${MANY_FILES:=10}" "${MANY_PAGES:=10}" "${IMAGE_PAGES:=300}"
  : "${REORDER_PAGES:=1000}" "${TEXT_MB:=2}" "${PHOTOS:=5}" "${PHOTO_SIZE:=2000x1500}" "${PNGS:=5}"
  : "${PNG_SIZE:=1000x750}"
fi
runs=${RUNS:-3}
text_pages=${TEXT_PAGES:-2000}
split_pages=${SPLIT_PAGES:-2000}
split_big=${SPLIT_BIG:-10000}
tagged_pages=${TAGGED_PAGES:-500}
merge_one=${MERGE_ONE:-500}
real_files=${REAL_FILES:-29}
many_files=${MANY_FILES:-50}
many_pages=${MANY_PAGES:-40}
image_pages=${IMAGE_PAGES:-5000}
reorder_pages=${REORDER_PAGES:-10000}
text_mb=${TEXT_MB:-20}
photos=${PHOTOS:-100}
photo_size=${PHOTO_SIZE:-4000x3000}
pngs=${PNGS:-100}
png_size=${PNG_SIZE:-2000x1500}

# shellcheck source=bench/lib.sh
. bench/lib.sh
require compare.sh qpdf pdfunite pdfseparate pdftotext pdftocairo mutool img2pdf gs cc pkg-config /usr/bin/time
bench=$(bench_binary)
page_bench=$(bench_binary trovik-bench-pages)
before_bench="" before_page_bench=""
if [ -n "${BEFORE:-}" ]; then
  before_bench=$(realpath "$BEFORE")
  before_page_bench=$(realpath "$(dirname "$BEFORE")/trovik-bench-pages")
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trovik-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
mkdir "$work/t" "$work/in"
# shellcheck disable=SC2046
cc -O2 -o "$work/make_workload" bench/make_workload.c $(pkg-config --cflags --libs cairo libjpeg) -lm
make_workload() { "$work/make_workload" "$@"; }

# mutool has no command that writes one file per page or range; its script runner does it the
# way its merge command copies pages: one graft map per output.
cat >"$work/split.js" <<'EOF'
var source = new PDFDocument(scriptArgs[0]);
for (var r = 2; r < scriptArgs.length; r++) {
  var bounds = scriptArgs[r].split("-");
  var part = new PDFDocument();
  var map = part.newGraftMap();
  for (var p = parseInt(bounds[0]); p <= parseInt(bounds[1]); p++) map.graftPage(-1, source, p - 1);
  part.save(scriptArgs[1] + "/part" + (r - 1) + ".pdf");
}
EOF

# ---- measuring -----------------------------------------------------------------------------

rows=()
declare -A titles=() tools=() with_bytes=()

# row KEY TITLE BYTES: starts a row of the table; BYTES=1 when its output size is compared.
row() { rows+=("$1"); titles[$1]=$2; with_bytes[$1]=$3; tools[$1]=""; }

# measure KEY TOOL CMD...: one run of CMD with a fresh, empty $out to write into; appends
# "microseconds KiB bytes-in-\$out" to the tool's list of the row. A failed run is reported
# and left out of the figures.
measure() {
  local key=$1 tool=$2; shift 2
  case " ${tools[$key]} " in *" $tool "*) ;; *) tools[$key]="${tools[$key]} $tool" ;; esac
  rm -rf "$out" && mkdir "$out"
  local start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f %M -o "$work/mem" "$@" >/dev/null 2>"$work/err"; then
    echo "compare.sh: $tool failed on ${titles[$key]}: $(grep -v '^Command exited' "$work/err" | tail -2)" >&2
    echo "failed failed failed" >>"$work/t/$key.$tool"
    return 0
  fi
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(tail -1 "$work/mem") $(du -s --apparent-size -B1 "$out" | cut -f1)" \
    >>"$work/t/$key.$tool"
}

# rounds KEY 'TOOL CMD...' ...: RUNS rounds, each running every tool once in the given order;
# with BEFORE, Trovik's older build runs right after it.
rounds() {
  local key=$1; shift
  local _ command
  for _ in $(seq 1 "$runs"); do
    for command in "$@"; do
      eval "measure $key $command"
      if [ -n "$before_bench" ]; then
        case $command in
          "trovik $page_bench "*) eval "measure $key before $before_page_bench ${command#"trovik $page_bench "}" ;;
          "trovik $bench "*) eval "measure $key before $before_bench ${command#"trovik $bench "}" ;;
        esac
      fi
    done
  done
}

# ---- workloads and rows --------------------------------------------------------------------

echo "making the workloads in $work ..." >&2
seq_ranges() { local p; for p in $(seq 1 "$1"); do printf '%s-%s ' "$p" "$p"; done; }

# merge_row KEY TITLE 'FILES': the row of a merge of FILES by every tool that merges.
merge_row() {
  local key=$1 files=$3
  row "$key" "$2" 1
  rounds "$key" "trovik $page_bench merge \$out/m.pdf $files" \
                "mutool mutool merge -o \$out/m.pdf $files" \
                "qpdf qpdf --empty --pages $files -- \$out/m.pdf" \
                "pdfunite pdfunite $files \$out/m.pdf"
}

# split_row KEY SOURCE PAGES ['TOOL CMD...']: the row of a split of SOURCE into one file a page,
# by Trovik, mutool, qpdf and the tool given.
split_row() {
  local key=$1 source=$2 pages=$3 ranges
  ranges=$(seq_ranges "$pages")
  row "$key" "split one page per file, $pages pages" 1
  rounds "$key" "trovik $page_bench split $source \$out $ranges" \
                "mutool mutool run $work/split.js $source \$out $ranges" \
                "qpdf qpdf --split-pages $source \$out/p.pdf" \
                ${4:+"$4"}
}

if [ "$text_pages" -gt 0 ]; then
  make_workload --letters "$work/in/letters.pdf" "$text_pages"
  L=$work/in/letters.pdf
  row text "plain text, $text_pages text pages" 0
  rounds text "trovik $bench convert-text $L \$out/t.txt" \
              "mutool mutool draw -q -F txt -o \$out/t.txt $L" \
              "pdftotext-raw pdftotext -raw $L \$out/t.txt" \
              "pdftotext pdftotext $L \$out/t.txt"
fi

if [ "$split_pages" -gt 0 ]; then
  make_workload "$work/in/split.pdf" "$split_pages" "Split"
  S=$work/in/split.pdf
  split_row split "$S" "$split_pages" "pdfseparate pdfseparate $S \$out/p-%d.pdf"
fi

if [ "$split_big" -gt 0 ]; then
  make_workload "$work/in/big.pdf" "$split_big" "Big"
  B=$work/in/big.pdf
  split_row split_big "$B" "$split_big"
fi

# pictures: a few distinct ones, copied to the number asked for
make_pictures() {  # KIND COUNT WxH
  local kind=$1 count=$2 w=${3%x*} h=${3#*x} k
  for k in $(seq 1 "$count"); do
    if [ "$k" -le 4 ]; then
      make_workload "--$kind" "$work/in/$kind-$k.$kind" "$w" "$h" "$k"
    else
      cp "$work/in/$kind-$(( (k - 1) % 4 + 1 )).$kind" "$work/in/$kind-$k.$kind"
    fi
  done
}

if [ "$photos" -gt 0 ]; then
  make_pictures jpeg "$photos" "$photo_size"
  row jpeg "create from $photos JPEG photos ($photo_size)" 1
  rounds jpeg "trovik $bench create \$out/p.pdf $work/in/jpeg-*.jpeg" \
              "img2pdf img2pdf -o \$out/p.pdf $work/in/jpeg-*.jpeg"
fi

if [ "$merge_one" -gt 0 ]; then
  mkdir "$work/in/one"
  make_workload "$work/in/one/1.pdf" 1 "One 1"
  for i in $(seq 2 "$merge_one"); do make_workload "$work/in/one/$i.pdf" 1 "One $i"; done
  ones=$(for i in $(seq 1 "$merge_one"); do printf '%s ' "$work/in/one/$i.pdf"; done)
  merge_row merge_one "merge $merge_one one-page files" "$ones"
fi

# A mix as people have them: files of other producers and of qpdf's rewritings.
if [ "$real_files" -gt 0 ]; then
  mkdir "$work/in/real"
  make_workload --png "$work/in/real/scan.png" 600 800 9
  for i in $(seq 1 "$real_files"); do
    f=$work/in/real/$i.pdf pages=$(( i % 12 + 1 ))
    case $(( i % 10 )) in
      0) make_workload "$f" "$pages" "Real $i" ;;
      1) make_workload --letters "$f" "$pages" ;;
      2) make_workload --tagged "$f" "$pages" ;;
      3) { printf '%%!PS\n/Helvetica findfont 11 scalefont setfont\n'
           for p in $(seq 1 "$pages"); do
             for l in $(seq 1 40); do printf '56 %d moveto (Report %d page %d line %d of the quarter) show\n' $(( 780 - l * 18 )) "$i" "$p" "$l"; done
             printf 'showpage\n'
           done; } >"$work/in/real/$i.ps"
         gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "$f" "$work/in/real/$i.ps" ;;
      4) img2pdf -o "$f" "$work/in/real/scan.png" ;;
      5) make_workload "$work/in/real/$i.src" "$pages" "Cairo $i" && pdftocairo -pdf "$work/in/real/$i.src" "$f" ;;
      6) make_workload "$work/in/real/$i.src" "$pages" "Lin $i" && qpdf --linearize "$work/in/real/$i.src" "$f" ;;
      7) make_workload "$work/in/real/$i.src" "$pages" "Qdf $i" && qpdf --qdf "$work/in/real/$i.src" "$f" ;;
      8) make_workload --letters "$work/in/real/$i.src" "$pages" && qpdf --object-streams=generate "$work/in/real/$i.src" "$f" ;;
      9) make_workload "$work/in/real/$i.src" "$pages" "Enc $i" && qpdf --encrypt "" owner 256 -- "$work/in/real/$i.src" "$f" ;;
    esac
  done
  reals=$(for i in $(seq 1 "$real_files"); do printf '%s ' "$work/in/real/$i.pdf"; done)
  merge_row real "merge $real_files files of other producers" "$reals"
fi

if [ "$text_pages" -gt 0 ]; then
  row word "Word, $text_pages text pages" 0
  rounds word "trovik $bench convert-word $L \$out/t.docx" "pdftotext pdftotext $L \$out/t.txt"
  row excel "Excel, $text_pages text pages" 0
  rounds excel "trovik $bench convert-excel $L \$out/t.xlsx" "pdftotext pdftotext $L \$out/t.txt"
fi

if [ "$pngs" -gt 0 ]; then
  make_pictures png "$pngs" "$png_size"
  row png "create from $pngs PNGs ($png_size)" 1
  rounds png "trovik $bench create \$out/p.pdf $work/in/png-*.png" \
             "img2pdf img2pdf -o \$out/p.pdf $work/in/png-*.png"
fi

if [ "$many_files" -gt 0 ]; then
  mkdir "$work/in/many"
  for i in $(seq 1 "$many_files"); do make_workload "$work/in/many/$i.pdf" "$many_pages" "File $i"; done
  many=$(for i in $(seq 1 "$many_files"); do printf '%s ' "$work/in/many/$i.pdf"; done)
  merge_row many "merge $many_files x $many_pages pages" "$many"
fi

if [ "$image_pages" -gt 0 ]; then
  make_workload --images "$work/in/images-1.pdf" "$image_pages"
  cp "$work/in/images-1.pdf" "$work/in/images-2.pdf"
  I="$work/in/images-1.pdf $work/in/images-2.pdf"
  merge_row images "merge 2 x $image_pages pages with images" "$I"
fi

if [ "$split_pages" -gt 0 ]; then
  chunk=$(( (split_pages + 9) / 10 ))
  tens=$(for first in $(seq 1 "$chunk" "$split_pages"); do
           last=$(( first + chunk - 1 )); [ "$last" -gt "$split_pages" ] && last=$split_pages
           printf '%s-%s ' "$first" "$last"
         done)
  row ranges "split into ten ranges, $split_pages pages" 1
  rounds ranges "trovik $page_bench split $S \$out $tens" \
                "mutool mutool run $work/split.js $S \$out $tens" \
                "qpdf qpdf --split-pages=$chunk $S \$out/p.pdf"
fi

if [ "$reorder_pages" -gt 0 ]; then
  if [ "$reorder_pages" -eq "$split_big" ]; then R=$B; else
    make_workload "$work/in/reorder.pdf" "$reorder_pages" "Order"; R=$work/in/reorder.pdf
  fi
  reversed=$(seq "$reorder_pages" -1 1 | paste -sd,)
  row reorder "reorder $reorder_pages pages (reversed)" 1
  rounds reorder "trovik $page_bench reorder $R \$out/r.pdf $reversed" \
                 "qpdf qpdf --empty --pages $R z-1 -- \$out/r.pdf" \
                 "mutool mutool merge -o \$out/r.pdf $R $reorder_pages-1"
fi

if [ "$text_mb" -gt 0 ]; then
  awk -v bytes=$(( text_mb * 1048576 )) 'BEGIN {
    split("invoice order delivery page number total amount letter report quarter", w, " ")
    srand(7); n = 0
    while (n < bytes) { line = ""; for (k = 0; k < 12; ++k) line = line w[int(rand() * 10) + 1] " "; print line; n += length(line) + 1 }
  }' >"$work/in/long.txt"
  row textfile "create from a text file of $text_mb MB (no peer)" 1
  rounds textfile "trovik $bench create \$out/t.pdf $work/in/long.txt"
fi

# ---- the table -----------------------------------------------------------------------------

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { { grep -v failed "$work/t/$1.$2" 2>/dev/null || true; } | cut -d' ' -f"$3" | median; }
# Median over the rounds of (Trovik's figure / the tool's figure) in column C.
ratio_of() {
  local key=$1 tool=$2 c=$3
  { paste -d' ' "$work/t/$key.trovik" "$work/t/$key.$tool" 2>/dev/null || true; } |
    awk -v c="$c" '$1 != "failed" && $4 != "failed" && $(c + 3) > 0 { print $c / $(c + 3) }' | median
}

echo
echo "Trovik against the peers, $runs rounds, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
echo "ratios = Trovik / tool, medians of the ratios of the rounds (goal <= 1.00)"
echo
printf '| %-44s | %-13s | %9s | %8s | %9s | %10s | %10s | %10s |\n' work tool "median s" "peak MiB" "out MiB" "time ratio" "peak ratio" "size ratio"
printf '|%s|%s|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..15})" "-----------" "----------" "-----------" "------------" "------------" "------------"
for key in "${rows[@]}"; do
  title=${titles[$key]}
  for tool in ${tools[$key]}; do
    t=$(column_of "$key" "$tool" 1); m=$(column_of "$key" "$tool" 2); b=$(column_of "$key" "$tool" 3)
    if [ -z "$t" ]; then
      printf '| %-44s | %-13s | %9s | %8s | %9s | %10s | %10s | %10s |\n' "$title" "$tool" failed - - - - -
    else
      tr=-; mr=-; br=-
      if [ "$tool" != trovik ]; then
        tr=$(ratio_of "$key" "$tool" 1); mr=$(ratio_of "$key" "$tool" 2)
        [ "${with_bytes[$key]}" = 1 ] && br=$(ratio_of "$key" "$tool" 3)
        two() { if [ -n "$1" ]; then printf '%.2f' "$1"; else printf -- -; fi; }
        tr=$(two "$tr"); mr=$(two "$mr")
        [ "$br" != - ] && br=$(two "$br")
      fi
      ob=-; [ "${with_bytes[$key]}" = 1 ] && ob=$(awk -v b="$b" 'BEGIN { printf "%.1f", b / 1048576 }')
      awk -v w="$title" -v tool="$tool" -v t="$t" -v m="$m" -v ob="$ob" -v tr="$tr" -v mr="$mr" -v br="$br" 'BEGIN {
        printf "| %-44s | %-13s | %9.3f | %8.1f | %9s | %10s | %10s | %10s |\n", w, tool, t / 1e6, m / 1024, ob, tr, mr, br }'
    fi
    title=""
  done
done

# ---- output size of a split, and memory against the documents held ----------------------------

echo
if [ "$tagged_pages" -gt 0 ]; then
  make_workload --tagged "$work/in/tagged.pdf" "$tagged_pages"
  rm -rf "$out" && mkdir "$out"
  "$page_bench" split "$work/in/tagged.pdf" "$out" $(seq_ranges "$tagged_pages") >/dev/null
  ours=$(du -s --apparent-size -B1 "$out" | cut -f1)
  rm -rf "$out" && mkdir "$out"
  for p in $(seq 1 "$tagged_pages"); do qpdf --empty --pages "$work/in/tagged.pdf" "$p" -- "$out/$p.pdf"; done
  theirs=$(du -s --apparent-size -B1 "$out" | cut -f1)
  awk -v n="$tagged_pages" -v a="$ours" -v b="$theirs" 'BEGIN {
    printf "split output size, tagged document of %d pages with a bookmark a page, one page per file:\n", n
    printf "  Trovik %.2f MiB / qpdf --pages %.2f MiB = %.2f (goal <= 1.20)\n", a / 1048576, b / 1048576, a / b }'
fi

# A usage error loads no document: the memory of the bare process.
/usr/bin/time -f %M -o "$work/mem" "$page_bench" >/dev/null 2>&1 || true
base=$(tail -1 "$work/mem")
awk -v base="$base" 'BEGIN { printf "process baseline (trovik-bench-pages, no document): %.1f MiB\n", base / 1024 }'
if [ "$many_files" -gt 0 ]; then
  rm -rf "$out" && mkdir "$out"
  # shellcheck disable=SC2086
  "$page_bench" merge "$out/m.pdf" $many
  merged=$(stat -c %s "$out/m.pdf")
  # shellcheck disable=SC2086
  largest=$(stat -c %s $many | sort -n | tail -1)
  awk -v what="$many_files x $many_pages" -v merged="$merged" -v largest="$largest" -v base="$base" \
      -v peak="$(column_of many trovik 2)" 'BEGIN {
    printf "merge %s: documents held at once <= output %.1f MiB + largest input %.1f MiB; peak above baseline %.1f MiB = %.2f x their bytes (goal <= 2)\n",
      what, merged / 1048576, largest / 1048576, (peak - base) / 1024, (peak - base) * 1024 / (merged + largest) }'
fi
if [ "$split_pages" -gt 0 ]; then
  awk -v pages="$split_pages" -v src="$(stat -c %s "$S")" -v base="$base" -v peak="$(column_of split trovik 2)" 'BEGIN {
    printf "split %d pages: source + one copy = 2 x %.1f MiB; peak above baseline %.1f MiB = %.2f x their bytes (goal <= 2)\n",
      pages, src / 1048576, (peak - base) / 1024, (peak - base) * 1024 / (2 * src) }'
fi
