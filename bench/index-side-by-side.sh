#!/bin/sh
# Marovi's indexing beside Recoll's on the same tree, by hand (not part of the test run).
#
#   bench/index-side-by-side.sh BUILD_DIR TREE [ROUNDS]
#
# BUILD_DIR is a Release build with marovi-index and VeltoraExtractor; TREE a folder of
# documents, e.g. one that bench/make-real-tree.sh made. Installs Recoll from Debian when
# recollindex is missing (with poppler-utils, its reader of PDFs). Then ROUNDS times (2 by
# default), interleaved, Marovi then Recoll index TREE from empty: marovi-index into a new
# data folder, recollindex with a new configuration folder that holds Recoll's defaults but
# for the indexed folder and `usesystemfilecommand = 0`. Last, each indexes the unchanged
# tree again into its last folder: the rescan. Every run goes through
# bench/measure-process-tree.py at the same nice level (MAROVI_BENCH_NICE, 10 by default:
# where Marovi puts its extraction workers itself) and gives wall time, CPU seconds of the
# whole process tree (user + system), CPU per indexed document, the peak of the summed
# resident sets of the process tree, the mean of its threads running and the documents
# indexed; Marovi's runs also give the lateness of a 16 ms timer on its main thread. One
# table at the end.
#
# The folders are kept in MAROVI_BENCH_WORK (a new temporary folder by default, printed at
# the start), so the last data folder can be searched afterwards, e.g. with
# marovi-search-bench real --data WORK/marovi-ROUNDS.
set -eu
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
. "$here/index-arguments.sh"
index_arguments "bench/index-side-by-side.sh BUILD_DIR TREE [ROUNDS]" "the marovi-index target in Release" "$@"
rounds=${3:-2}
level=${MAROVI_BENCH_NICE:-10}
if ! command -v recollindex >/dev/null; then
    # Only here, for comparing: Marovi itself never needs Recoll.
    DEBIAN_FRONTEND=noninteractive apt-get install -y recoll poppler-utils >&2
fi
work=${MAROVI_BENCH_WORK:-$(mktemp -d)}
mkdir -p "$work"
echo "Folders and logs in $work; Recoll $(dpkg-query -W -f '${Version}' recollcmd)"

measure() {
    figures=$1
    shift
    nice -n "$level" /usr/bin/python3 "$here/measure-process-tree.py" "$figures" "$@"
}

# marovi NAME DATA_FOLDER and recoll NAME CONFIGURATION_FOLDER: one run each, its figures in
# WORK/NAME.figures, its output in WORK/NAME.out or .log, Recoll's status in WORK/NAME.status.
marovi() {
    name=$1
    echo "$(date +%T) $name: marovi-index"
    measure "$work/$name.figures" "$tool" --data "$2" --quiet --lateness "$tree" >"$work/$name.out" ||
        echo "  marovi-index ended with a failure; see $work/$name.out"
    tail -n 1 "$work/$name.out"
}

recoll() {
    name=$1
    echo "$(date +%T) $name: recollindex"
    measure "$work/$name.figures" recollindex -c "$2" >"$work/$name.log" 2>&1 ||
        echo "  recollindex ended with a failure; see $work/$name.log"
    cp "$2/idxstatus.txt" "$work/$name.status"
    grep -E '^(docsdone|fileerrors|dbtotdocs)' "$work/$name.status" | tr '\n' ' '
    echo
}

for round in $(seq 1 "$rounds"); do
    rm -rf "$work/marovi-$round" "$work/recoll-$round"
    marovi "marovi-$round" "$work/marovi-$round"
    mkdir -p "$work/recoll-$round"
    printf 'topdirs = %s\nusesystemfilecommand = 0\n' "$tree" >"$work/recoll-$round/recoll.conf"
    recoll "recoll-$round" "$work/recoll-$round"
done
marovi marovi-rescan "$work/marovi-$rounds"
recoll recoll-rescan "$work/recoll-$rounds"

if [ -s "$work/recoll-$rounds/missing" ]; then
    echo "Recoll's missing helpers:"
    sed 's/^/  /' "$work/recoll-$rounds/missing"
fi

/usr/bin/python3 - "$work" "$rounds" <<'EOF'
import json
import os
import sys

work, rounds = sys.argv[1], int(sys.argv[2])


def figures(name):
    with open(os.path.join(work, name + '.figures')) as file:
        return json.loads(file.readline())


def documents(name):
    """The documents in the index after the run, and the run's own figures."""
    if name.startswith('marovi'):
        with open(os.path.join(work, name + '.out')) as file:
            lines = [line for line in file if line.startswith('{')]
        line = json.loads(lines[-1]) if lines else {}
        return line.get('indexed', 0), line
    status = {}
    with open(os.path.join(work, name + '.status')) as file:
        for line in file:
            key, _, value = line.partition('=')
            status[key.strip()] = value.strip()
    return int(status.get('dbtotdocs', 0)), status


names = [f'{tool}-{round}' for round in range(1, rounds + 1) for tool in ('marovi', 'recoll')]
names += ['marovi-rescan', 'recoll-rescan']
print()
print('| run | wall s | CPU s (user + system) | CPU ms / document | threads running, mean | peak memory, process tree | documents | notes |')
print('|---|---|---|---|---|---|---|---|')
for name in names:
    run = figures(name)
    count, details = documents(name)
    cpu = run['userSeconds'] + run['systemSeconds']
    notes = []
    if run['exitStatus'] != 0:
        notes.append(f"exit status {run['exitStatus']}")
    if name.startswith('marovi'):
        notes.append(f"failed {details.get('failed', '?')}, skipped {details.get('skipped', '?')}")
        if 'latenessP50Ms' in details:
            notes.append('main thread late p50 {:.1f} ms, p99 {:.1f} ms, max {:.0f} ms'.format(
                details['latenessP50Ms'], details['latenessP99Ms'], details['latenessMaxMs']))
    else:
        notes.append(f"file errors {details.get('fileerrors', '?')}")
    print('| {} | {:.1f} | {:.1f} ({:.1f} + {:.1f}) | {} | {} | {:.0f} MB | {} | {} |'.format(
        name, run['seconds'], cpu, run['userSeconds'], run['systemSeconds'],
        f'{1000 * cpu / count:.1f}' if count else '-', run.get('meanRunning', '-'), run['peakTreeKB'] / 1024,
        count, '; '.join(notes)))
EOF
