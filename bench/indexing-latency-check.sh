#!/bin/sh
# How long a file changed on disk takes to become searchable, by hand (not part of the test run).
# Needs a Release build with marovi-index, VeltoraExtractor and marovi-search-bench.
#
#   bench/indexing-latency-check.sh BUILD_DIR ROOT DATA [COUNT]
#
# Runs marovi-index --watch over ROOT into the data folder DATA (indexing ROOT first when DATA
# does not hold it yet), then COUNT times (20 by default): appends a line with a word found
# nowhere else to a different .txt file under ROOT and searches for the word on the read-only
# connection (marovi-search-bench query) every 100 ms until it is found. Prints each wait and
# then p50 and p95 of the COUNT waits, in seconds. The watcher gathers events for 1 s and the
# coordinator waits 3 s more for quiet, so about 4 s of each wait is by design.
# The appended lines stay in the files; run it on a copy of a corpus you may change.
set -eu

build=$(cd "$1" && pwd)
root=$(cd "$2" && pwd)
data=$3
count=${4:-20}
index=$build/src/App/marovi-index
search=$build/bench/marovi-search-bench
scratch=$(mktemp -d)
watcher=
cleanup() {
    if [ -n "$watcher" ]; then
        kill "$watcher" 2>/dev/null || true
        wait "$watcher" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }

"$index" --data "$data" --watch --quiet "$root" >"$scratch/watch.log" 2>&1 &
watcher=$!
# The figures line says the first pass is over and the watch has begun.
until grep -q '"documentsPerSecond"' "$scratch/watch.log"; do
    kill -0 "$watcher" 2>/dev/null || { cat "$scratch/watch.log" >&2; exit 1; }
    sleep 0.2
done
grep '"documentsPerSecond"' "$scratch/watch.log"

find "$root" -name '*.txt' -type f | sort | awk -v count="$count" 'NR % 997 == 1 && n < count { print; n++ }' \
    >"$scratch/files"
[ "$(wc -l <"$scratch/files")" -eq "$count" ] || { echo "fewer than $count .txt files under $root" >&2; exit 1; }

run=0
while read -r file; do
    run=$((run + 1))
    word=mrvlat$(tr -dc 'a-z' </dev/urandom | head -c 12)
    written=$(now)
    printf '\n%s\n' "$word" >>"$file"
    until "$search" query --data "$data" "$word" | grep -q '"total":[1-9]'; do
        elapsed=$(echo "$(now) $written" | awk '{ print int($1 - $2) }')
        [ "$elapsed" -lt 60 ] || { echo "$word not found in $file after 60 s" >&2; exit 1; }
        sleep 0.1
    done
    found=$(now)
    wait=$(echo "$found $written" | awk '{ printf "%.3f", $1 - $2 }')
    echo "$wait" >>"$scratch/waits"
    echo "$run $wait s $file"
    # Lets the pass that indexed this file end before the next change.
    sleep 1
done <"$scratch/files"

sort -n "$scratch/waits" | awk '{ waits[NR] = $1 }
    END {
        p50 = NR % 2 ? waits[(NR + 1) / 2] : (waits[NR / 2] + waits[NR / 2 + 1]) / 2
        rank = int(0.95 * NR); if (rank < 0.95 * NR) rank++
        printf "p50 %.3f s, p95 %.3f s over %d changes\n", p50, waits[rank], NR
    }'
