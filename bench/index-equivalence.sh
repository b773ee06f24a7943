#!/bin/sh
# Indexes one tree with the designed pipeline and with the concurrent one and compares what
# they stored, row by row (not part of the test run).
#
#   bench/index-equivalence.sh BUILD_DIR TREE [WORK]
#
# BUILD_DIR is a build with marovi-index and VeltoraExtractor (Release for figures worth
# reading). Each run starts from an empty data folder in WORK (a new temporary folder by
# default) and goes through bench/measure-process-tree.py, whose figures (wall time, CPU
# seconds of the whole process tree, peak memory) are printed beside marovi-index's own.
# bench/compare-index-rows.py then compares the two databases; the script exits with its
# status.
set -eu
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
. "$here/index-arguments.sh"
index_arguments "bench/index-equivalence.sh BUILD_DIR TREE [WORK]" "the marovi-index target" "$@"
work=${3:-$(mktemp -d)}
mkdir -p "$work"
echo "Folders and logs in $work"

for pipeline in designed concurrent; do
    rm -rf "$work/$pipeline"
    option=
    [ "$pipeline" = designed ] && option=--designed-pipeline
    echo "$(date +%T) $pipeline"
    /usr/bin/python3 "$here/measure-process-tree.py" "$work/$pipeline.figures" \
        "$tool" --data "$work/$pipeline" --quiet $option "$tree" >"$work/$pipeline.out"
    echo "  marovi-index: $(tail -n 1 "$work/$pipeline.out")"
    echo "  process tree: $(cat "$work/$pipeline.figures")"
done
/usr/bin/python3 "$here/compare-index-rows.py" "$work/designed/veltora.sqlite3" "$work/concurrent/veltora.sqlite3"
