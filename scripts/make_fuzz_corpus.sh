#!/usr/bin/env bash
# Regenerates the fuzz targets' seed corpus in tests/fuzz/corpus/ with the
# built programs: small image files from shapepaint, sinoview and tomobuild,
# small projection files from rayscan, phantom files that shapepaint and
# rayscan accept, and the plot command strings that the trace plots send.
# Usage: make_fuzz_corpus.sh [BIN_DIR]   (default: build/bin)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/bin}
corpus=$top/tests/fuzz/corpus
for p in rayscan shapepaint sinoview tomobuild; do
  if [ ! -x "$bin/$p" ]; then
    echo "make_fuzz_corpus.sh: $bin/$p is not built" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$corpus"
mkdir -p "$corpus"/{imagefile,projfile,phantomfile,ezplot}

# Phantom files: every element kind, comments of layout (several elements on
# a line, one element over several lines), extreme but valid numbers.
ph=$corpus/phantomfile
printf 'ellipse 0 0 0.69 0.92 0 1\nellipse 0 -0.0184 0.6624 0.874 0 -0.98\nrectangle 0.3 0.2 0.1 0.2 30 0.5\n' >"$ph/ellipses.phm"
printf 'triangle 0 0 1 1 0 0.5\nsector 0.2 0.1 0.5 0.5 45 1\nsegment -0.2 0.1 0.4 0.4 -30 2\n' >"$ph/shapes.phm"
printf 'Rectangle\t0.5 -0.25\n1e-1 2E-1\n30 -0.5 ellipse 0 0 1 1 90 0.25\n' >"$ph/layout.phm"
printf 'rectangle 1e6 -1e6 1e-6 1e6 359.999 1e10\n' >"$ph/extreme.phm"
printf 'ellipse 0 0 1 1 0 1\n' >"$ph/single.phm"
for f in "$ph"/*.phm; do
  "$bin/shapepaint" "$work/check.if" 4 4 --phmfile "$f" >/dev/null
  "$bin/rayscan" "$work/check.pj" 4 2 --phmfile "$f" >/dev/null
done

# Projection files: each geometry, several rays, a remark, many views.
pj=$corpus/projfile
"$bin/rayscan" "$pj/parallel.pj" 8 4 --phantom shepp-logan >/dev/null
"$bin/rayscan" "$pj/equiangular.pj" 7 3 --phantom herman --geometry equiangular --focal-length 2 >/dev/null
"$bin/rayscan" "$pj/equilinear.pj" 6 5 --phantom shepp-logan-b --geometry equilinear --focal-length 3 \
  --nray 2 --rotangle 2 --desc "a small fan" >/dev/null
"$bin/rayscan" "$pj/unitpulse.pj" 3 2 --phantom unitpulse >/dev/null
"$bin/rayscan" "$pj/phmfile.pj" 5 2 --phmfile "$ph/shapes.phm" >/dev/null
# Files of 2000 views, up to 64 kB: large files are fuzzed only from seeds of
# their size (libFuzzer makes inputs of at most 4096 bytes, or of the largest
# seed's size).
"$bin/rayscan" "$pj/many-parallel.pj" 5 2000 --phantom shepp-logan >/dev/null
"$bin/rayscan" "$pj/many-equiangular.pj" 4 2000 --phantom herman --geometry equiangular \
  --focal-length 2 --rotangle 2 >/dev/null
"$bin/rayscan" "$pj/many-equilinear.pj" 3 2000 --phantom shepp-logan --geometry equilinear \
  --focal-length 3 --nray 2 >/dev/null

# Image files: a rasterised phantom, a filter response, a sinogram and a
# reconstruction (with the labels each program adds).
im=$corpus/imagefile
"$bin/shapepaint" "$im/shepp.if" 8 8 --phantom shepp-logan >/dev/null
"$bin/shapepaint" "$im/filter.if" 5 5 --filter hamming --filter-param 0.54 >/dev/null
"$bin/shapepaint" "$im/pulse.if" 3 2 --phantom unitpulse --desc "one pixel" >/dev/null
"$bin/sinoview" "$pj/parallel.pj" "$im/sinogram.if" >/dev/null
"$bin/tomobuild" "$pj/parallel.pj" "$im/recon.if" 6 6 >/dev/null

# Plot commands, one RIRED command string a line: those the trace plots send,
# and the other commands with their arguments.
ez=$corpus/ezplot
printf '%s\n' "clear" "title Raw Projection" "xticks major 5" "xlabel " "ylabel " "yporigin .5" \
  "ylength .5" "box." "grid." >"$ez/raw.txt"
printf '%s\n' "title Filter Response: Natural Order" "ylength 0.25" "yporigin 0.25" >"$ez/filter.txt"
printf '%s\n' "xlog" "ylog" "xmin 0.1" "xmax 1000" "ymin 1e-3" "ymax 1e3" "xcross 1" "ycross 1" \
  "xticks above label major 3 minor 2" "yticks right nolabel" "lxfrac 2" "lyfrac 0" >"$ez/axes.txt"
printf '%s\n' "curve 0" "red" "dash 3" "symbol 2" "every 3" "legend First curve" "curve 1" "color 5" \
  "noline" "symbol 4" "legend Second" "xlegend 0.2" "ylegend 0.8" "legendbox inside" "textsize 14" \
  >"$ez/curves.txt"
printf '%s\n' "xporigin 0.1" "xlength 0.8" "noxaxis" "noyaxis" "nobox" "nogrid" "xautoscale" \
  "yautoscale" "xlin" "ylin" "xtitle Detector" "ytitle Value" "replot" >"$ez/layout.txt"
printf '%s\n' "!dump" "!eoc ," "title a, b" "!nl_neoc" "title one" "xlabel & two" "!nl_eoc" "pen 3; box" \
  >"$ez/reader.txt"

du -b "$corpus"/*/* | sort -n | tail -3
