#!/bin/sh
# Searches on the read-only connection while the deep-OCR queue drains a scanned document,
# beside the same searches at rest, by hand (not part of the test run). Needs pdftoppm and
# img2pdf.
#
#   bench/drain-search-figures.sh [BUILD_DIR [TEXT.pdf [DOCUMENTS]]]
#
# BUILD_DIR (build/release by default) is configured and marovi-drain-search built there in
# Release when it is missing. Twenty pages of TEXT.pdf (by default the libtasn1 manual, as
# bench/deep-ocr-figures.sh uses) are "scanned" the way that script scans them: rendered at
# 300 dpi, stored as JPEG and put back together as a PDF with no text layer. marovi-drain-search
# then times the benchmark's searches over an archive of DOCUMENTS (10,000 by default), at
# rest and while the real queue and worker recognise the scan, and prints p50/p95 of both with
# the machine's load.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
source=${2:-/usr/share/doc/libtasn1-doc/libtasn1.pdf}
documents=${3:-10000}

tool=$build/src/App/marovi-drain-search
if [ ! -x "$tool" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAROVI_BUILD_TESTS=OFF > /dev/null
    cmake --build "$build" -j2 --target marovi-drain-search > /dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/scan"
pdftoppm -r 300 -jpeg -f 2 -l 21 "$source" "$scratch/scan/page"
img2pdf --pagesize Letter -o "$scratch/scanned.pdf" "$scratch"/scan/page-*.jpg

"$tool" --scan "$scratch/scanned.pdf" --docs "$documents"
