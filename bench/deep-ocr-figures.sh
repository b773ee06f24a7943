#!/bin/sh
# Deep OCR of scanned PDF pages through the extraction worker beside the tesseract command-line
# tool on the same page images, by hand (not part of the test run). Needs hyperfine, pdftoppm,
# img2pdf, tesseract (tesseract-ocr, with the English model) and python3.
#
#   bench/deep-ocr-figures.sh [BUILD_DIR [TEXT.pdf]]
#
# BUILD_DIR (build/release by default) is configured and VeltoraExtractor built there in Release
# when the worker is missing. Twenty pages of TEXT.pdf (by default the libtasn1 manual of
# libtasn1-doc, a Letter-size book) are "scanned": rendered at 300 dpi, stored as JPEG
# and put back together as a PDF with no text layer. The worker reads that PDF in deep mode,
# rendering every page itself; tesseract reads the same pages rendered by pdftoppm at the
# resolution the PDF extractor renders a Letter page for OCR (three pixels per point, 216 dpi),
# as the grey bitmaps the extractor hands to Tesseract (PGM: pdftoppm's PNG stays in colour),
# with the extractor's engine and page layout (LSTM only, automatic page segmentation).
#
# Both run single-threaded, side by side in one hyperfine run at nice 10 (the worker lowers
# its own priority to that), three runs each, with fresh OCR checkpoints before every run so
# the worker recognises every page. pdftoppm's rendering of the twenty pages is timed beside
# them, since the worker's time includes its own rendering and tesseract's does not. Then the
# words: the share of tesseract's words, counted with repeats, that the worker also gives.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
source=${2:-/usr/share/doc/libtasn1-doc/libtasn1.pdf}
firstPage=2
lastPage=21
dotsPerInch=216
runs=${RUNS:-3}

worker=$build/src/App/VeltoraExtractor
if [ ! -x "$worker" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAROVI_BUILD_TESTS=OFF > /dev/null
    cmake --build "$build" -j2 --target VeltoraExtractor > /dev/null
fi
worker=$(cd "$(dirname "$worker")" && pwd)/VeltoraExtractor

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/scan" "$scratch/pages" "$scratch/text"

pdftoppm -r 300 -jpeg -f $firstPage -l $lastPage "$source" "$scratch/scan/page"
img2pdf --pagesize Letter -o "$scratch/scanned.pdf" "$scratch"/scan/page-*.jpg
pdftoppm -r $dotsPerInch -gray "$scratch/scanned.pdf" "$scratch/pages/page"
pages=$(ls "$scratch"/pages/*.pgm | wc -l)

printf '{"source":"file://%s","deep":true,"checkpointRoot":"file://%s/OCRCheckpoints"}' \
    "$scratch/scanned.pdf" "$scratch" > "$scratch/request.json"
cat > "$scratch/tesseract.sh" << EOF
for page in "$scratch"/pages/*.pgm; do
    tesseract "\$page" - -l eng --oem 1 --psm 3 --dpi $dotsPerInch 2> /dev/null
done
EOF

export OMP_THREAD_LIMIT=1
nice -n 10 hyperfine --style none --runs "$runs" --export-json "$scratch/times.json" \
    --prepare "rm -rf '$scratch/OCRCheckpoints'" \
    -n worker "'$worker' --veltora-extraction-worker < '$scratch/request.json' > '$scratch/worker.out'" \
    -n tesseract "sh '$scratch/tesseract.sh' > '$scratch/tesseract.out'" \
    -n pdftoppm "pdftoppm -r $dotsPerInch -gray '$scratch/scanned.pdf' '$scratch/text/render'" > /dev/null

python3 - "$scratch" "$pages" << 'EOF'
import collections, json, statistics, sys

scratch, pages = sys.argv[1], int(sys.argv[2])
times = {result["command"]: result for result in json.load(open(f"{scratch}/times.json"))["results"]}
print(f"{pages} scanned pages, {len(times['worker']['times'])} runs each, medians:")
for name in ("worker", "tesseract", "pdftoppm"):
    result = times[name]
    wall = statistics.median(result["times"])
    cpu = result["user"] + result["system"]
    print(f"  {name:9}  {wall:7.2f} s wall  {pages / wall:5.2f} pages/s  {1000 * wall / pages:6.0f} ms/page"
          f"  (mean processor {1000 * cpu / pages:4.0f} ms/page; runs {' '.join(f'{t:.2f}' for t in result['times'])} s)")
ratio = statistics.median(times["worker"]["times"]) / statistics.median(times["tesseract"]["times"])
print(f"  worker per page / tesseract per page: {ratio:.3f}x")

text = ""
for line in open(f"{scratch}/worker.out"):
    event = json.loads(line)
    if "error" in event:
        sys.exit(f"worker error: {event['error']}")
    if "result" in event:
        text = event["result"]["text"]
worker = collections.Counter(text.split())
reference = collections.Counter(open(f"{scratch}/tesseract.out", encoding="utf-8").read().split())
shared = sum((worker & reference).values())
total = sum(reference.values())
print(f"  words: {shared} of tesseract's {total} also from the worker ({100 * shared / total:.2f}%),"
      f" worker gives {sum(worker.values())}")
EOF
