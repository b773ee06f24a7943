#!/bin/sh
# kill -9 of the indexing at random moments of a full scan, by hand (not part of the test run).
# Needs a Release build with marovi-index and VeltoraExtractor, and sqlite3.
#
#   bench/indexing-kill-check.sh BUILD_DIR [ROUNDS] [SEED]
#
# Builds a tree of a few thousand files: a copy of /usr/share/doc with its compressed files
# unpacked, and 2000 generated text files. Indexes it once into a fresh data folder for the
# reference. Then ROUNDS times (20 by default) starts marovi-index on one continuing data
# folder, kills it with SIGKILL after a random delay of 0.1 to 2.5 s, and checks a copy of
# the database files as the kill left them (the next launch recovers the originals itself):
#   - PRAGMA integrity_check and the full-text index's own check say ok;
#   - every document indexed when the previous kill was checked is still indexed;
#   - no extraction worker outlives the killed process.
# Last, marovi-index runs to its end on the same folder, and every document of the reference
# must be indexed again, except the files that the attempt journal holds as interrupted:
# a kill leaves open the attempts whose extraction had not returned, one for each file being
# prepared (up to the preparation window, half the processors, with the head starts of the
# largest files counted in it), and the records of attempts that ended less than 50 ms
# before the kill while others ran (the journal writes an ended attempt out with the next
# attempt that begins), which count as interrupted the same way: up to about twice the
# window in all. The next run gives each such file one more attempt; only a file that two
# kills caught in the middle of the same revision is recorded as failed with "A previous
# extraction was interrupted or is still running. ..." until it is retried (the journal
# cannot tell a kill from a crash the file caused).
# SEED fixes the delays; each round prints its delay, and whether the root's full scan had
# finished before the kill.
set -eu
export LC_ALL=C

build=$(cd "$1" && pwd)
rounds=${2:-20}
seed=${3:-$$}
tool=$build/src/App/marovi-index
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
data=$scratch/data
interrupted='A previous extraction was interrupted or is still running. Use Retry in Failed Files to try this file again.'

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

make_tree() {
    cp -R /usr/share/doc "$tree"
    find "$tree" -type f -name '*.gz' -exec gunzip -fq {} + 2>/dev/null || true
    mkdir "$tree/generated"
    find "$tree" -type f \( -name '*.txt' -o -name '*.md' \) -size -64k | head -200 | xargs cat 2>/dev/null |
        awk -v folder="$tree/generated" '
            { for (i = 1; i <= NF; ++i) if ($i ~ /^[A-Za-z]+$/) words[count++] = $i }
            END {
                srand(1)
                for (file = 0; file < 2000; ++file) {
                    path = sprintf("%s/note%04d.txt", folder, file)
                    for (line = 0; line < 20; ++line) {
                        text = "note" file
                        for (word = 0; word < 12; ++word) text = text " " words[int(rand() * count)]
                        print text > path
                    }
                    close(path)
                }
            }'
}

# The sorted paths of the documents in a state, from a database file.
documents() {
    sqlite3 "$1" "SELECT path FROM documents WHERE extraction_status = '$2' ORDER BY path"
}

# Checks the database files of a data folder through a copy, leaving the originals as they are.
check_copy() {
    rm -rf "$scratch/copy"
    mkdir "$scratch/copy"
    for file in "$1"/veltora.sqlite3 "$1"/veltora.sqlite3-wal; do
        if [ -e "$file" ]; then
            cp "$file" "$scratch/copy/"
        fi
    done
    copy=$scratch/copy/veltora.sqlite3
    [ "$(sqlite3 "$copy" 'PRAGMA integrity_check')" = ok ] || fail "integrity_check: $(sqlite3 "$copy" 'PRAGMA integrity_check' | head -5)"
    sqlite3 "$copy" "INSERT INTO document_content_fts(document_content_fts) VALUES('integrity-check')" ||
        fail "the full-text index's check"
}

# Fails when a path of the first sorted list is missing from the second.
require_kept() {
    lost=$(comm -23 "$1" "$2" | wc -l)
    [ "$lost" -eq 0 ] || fail "$lost documents indexed before were lost, first: $(comm -23 "$1" "$2" | head -1)"
}

make_tree
echo "tree: $(find "$tree" -type f | wc -l) files; seed $seed"

start=$(date +%s.%N)
"$tool" --data "$scratch/reference" --quiet "$tree" > /dev/null
echo "reference run: $(awk -v start="$start" -v end="$(date +%s.%N)" 'BEGIN { printf "%.1f", end - start }') s"
documents "$scratch/reference/veltora.sqlite3" indexed > "$scratch/reference.txt"
reference=$(wc -l < "$scratch/reference.txt")
echo "reference: $reference indexed"

: > "$scratch/before.txt"
round=1
while [ "$round" -le "$rounds" ]; do
    delay=$(awk -v seed="$seed" -v round="$round" 'BEGIN { srand(seed * 1000 + round); printf "%.2f", 0.1 + rand() * 2.4 }')
    "$tool" --data "$data" --quiet "$tree" > /dev/null &
    pid=$!
    sleep "$delay"
    workers=$(ps -o pid= --ppid "$pid" || true)
    if kill -KILL "$pid" 2>/dev/null; then
        outcome=killed
    else
        outcome="had already ended"
    fi
    { wait "$pid"; } 2>/dev/null || true
    sleep 1
    for worker in $workers; do
        if ps -o args= -p "$worker" | grep -q -- --veltora-extraction-worker; then
            kill -KILL "$worker"
            fail "extraction worker $worker outlived the killed process"
        fi
    done

    check_copy "$data"
    documents "$copy" indexed > "$scratch/after.txt"
    require_kept "$scratch/before.txt" "$scratch/after.txt"
    finished=$(sqlite3 "$copy" "SELECT count(*) FROM index_roots WHERE last_event_id IS NOT NULL")
    journal=$data/veltora.sqlite3.extraction-attempts.json
    open=0
    if [ -e "$journal" ]; then
        open=$(sqlite3 :memory: "SELECT count(*) FROM json_each(readfile('$journal'))")
    fi
    printf 'round %2d: %s after %s s, %5d indexed, %2d attempts open, full scan %s\n' "$round" "$outcome" "$delay" \
        "$(wc -l < "$scratch/after.txt")" "$open" "$([ "$finished" -eq 1 ] && echo finished || echo under way)"
    mv "$scratch/after.txt" "$scratch/before.txt"
    round=$((round + 1))
done

"$tool" --data "$data" --quiet "$tree" > /dev/null
check_copy "$data"
documents "$copy" indexed > "$scratch/final.txt"
require_kept "$scratch/before.txt" "$scratch/final.txt"
sqlite3 "$copy" "SELECT path FROM documents WHERE extraction_status = 'failed' AND error_message = '$interrupted'
                 ORDER BY path" > "$scratch/quarantined.txt"
sort -m "$scratch/final.txt" "$scratch/quarantined.txt" > "$scratch/accounted.txt"
indexed=$(wc -l < "$scratch/final.txt")
quarantined=$(wc -l < "$scratch/quarantined.txt")
echo "final run: $indexed indexed, $quarantined held as interrupted, reference $reference"
[ "$(sqlite3 "$copy" "SELECT count(*) FROM index_roots WHERE last_event_id IS NULL")" -eq 0 ] ||
    fail "the final run did not finish the full scan"
cmp -s "$scratch/accounted.txt" "$scratch/reference.txt" ||
    fail "the final index differs from the reference: $(diff "$scratch/accounted.txt" "$scratch/reference.txt" | head -5)"
echo "ok"
