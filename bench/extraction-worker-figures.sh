#!/bin/sh
# Figures of the extraction worker beside poppler-utils, by hand (not part of the test run).
# Needs a Release build with VeltoraExtractor and marovi-pdf-check, hyperfine, pdftotext.
#
#   bench/extraction-worker-figures.sh BUILD_DIR words [FILE.pdf...]
#       words through the worker against pdftotext, file by file
#   bench/extraction-worker-figures.sh BUILD_DIR time [FILE.pdf...]
#       whole-process time of the worker on each file beside pdftotext on it, side by side
#       in one hyperfine run per file; the worker lowers its own priority to nice 10, so
#       the whole run is at nice 10 (a "nice" command in front of pdftotext alone would add
#       one more program start to pdftotext's time, about 5 ms)
#   Without files, both take twenty Debian manuals of 1 to 113 pages (r-doc-pdf and
#   texlive-latex-base-doc).
#   bench/extraction-worker-figures.sh BUILD_DIR fixed-cost ONE-PAGE.pdf
#       the worker on a 1 KB text file beside pdftotext on a one-page PDF
#   bench/extraction-worker-figures.sh BUILD_DIR memory FILE.pdf
#       the worker's peak resident memory on one file
#   bench/extraction-worker-figures.sh BUILD_DIR ocr
#       OCR word accuracy on pages of known text rendered at 300 dpi, through the worker
set -eu

build=$(cd "$1" && pwd)
command=$2
shift 2
worker=$build/src/App/VeltoraExtractor
check=$build/bench/marovi-pdf-check
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

standard_pdfs() {
    latex=/usr/share/doc/texlive-doc/latex
    r=/usr/share/doc/r-doc-pdf/manual
    for file in base/ltnews18 base/ltnews27 amsmath/subeqn base/ltnews26 base/alltt base/ifthen \
        base/lamport-manual base/lppl base/cfgguide base/cmfonts base/usrguide base/letter base/clsguide \
        base/fntguide amsmath/amsmath; do
        echo "$latex/$file.pdf"
    done
    for file in R-data R-FAQ R-ints R-admin R-intro; do
        echo "$r/$file.pdf"
    done
}

# The one request the worker reads, for a path without characters that need escaping in
# JSON or percent-encoding in a URL.
request() {
    printf '{"source":"file://%s","deep":false,"checkpointRoot":"file://%s/OCRCheckpoints"}' "$1" "$scratch" > "$2"
}

# The two commands of a hyperfine CSV export, worker then pdftotext: mean wall time and
# mean processor time (user and system), each with the worker's ratio. Processor time
# says more than wall time on a busy machine.
header() {
    printf '%10s %10s %6s  %10s %10s %6s  %s\n' "worker" "pdftotext" "ratio" "cpu worker" "pdftotext" "ratio" "$1"
}
ratio_line() {
    awk -F, -v name="$2" 'NR == 2 { wall = $2; cpu = $5 + $6 } NR == 3 { referenceWall = $2; referenceCpu = $5 + $6 }
        END { printf "%7.1f ms %7.1f ms %5.2fx  %7.1f ms %7.1f ms %5.2fx  %s\n", wall * 1000, referenceWall * 1000,
                     wall / referenceWall, cpu * 1000, referenceCpu * 1000, cpu / referenceCpu, name }' "$1"
}

case $command in
words | time)
    [ $# -gt 0 ] || set -- $(standard_pdfs)
    ;;
esac

case $command in
words)
    "$check" compare --worker "$worker" "$@"
    ;;
time)
    header file
    for file in "$@"; do
        request "$file" "$scratch/request.json"
        nice -n 10 hyperfine --style none --warmup 2 --min-runs 10 --export-csv "$scratch/times.csv" \
            "$worker --veltora-extraction-worker < $scratch/request.json > /dev/null" \
            "pdftotext -enc UTF-8 '$file' /dev/null" > /dev/null
        ratio_line "$scratch/times.csv" "$file"
    done
    ;;
fixed-cost)
    head -c 1024 /usr/share/common-licenses/GPL-3 > "$scratch/note.txt"
    request "$scratch/note.txt" "$scratch/request.json"
    header ""
    nice -n 10 hyperfine --style none --warmup 5 --min-runs 40 --export-csv "$scratch/times.csv" \
        "$worker --veltora-extraction-worker < $scratch/request.json > /dev/null" \
        "pdftotext -enc UTF-8 '$1' /dev/null" > /dev/null
    ratio_line "$scratch/times.csv" "1 KB text file beside $1"
    ;;
memory)
    "$check" worker-memory "$worker" "$1"
    ;;
ocr)
    "$check" ocr-accuracy --worker "$worker"
    ;;
*)
    echo "usage: $0 BUILD_DIR words|time [FILE.pdf...] | fixed-cost ONE-PAGE.pdf | memory FILE.pdf | ocr" >&2
    exit 2
    ;;
esac
