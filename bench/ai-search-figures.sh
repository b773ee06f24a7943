#!/bin/sh
# AI search answered by the rules alone beside the Boolean search it runs, by hand (not part
# of the test run):
#
#   bench/ai-search-figures.sh DATA_DIR [ROUNDS [BUILD_DIR]]
#
# DATA_DIR holds an archive that `marovi-search-bench generate` wrote. BUILD_DIR
# (build/release by default) is configured and marovi-search-bench built there in Release
# when it is missing. Each request below is typed ROUNDS times (5 by default) into the real
# search model in AI mode, then in Boolean mode as many times the primary query of its plan,
# and that query joined with the request's required clauses, as the AI search runs it; the
# first round of each only warms the caches. Times run from the end of the debounce (0.25 s
# in AI mode, 0.12 s in Boolean mode) to the commit. Prints the medians, the ratios of the AI
# time to both Boolean times, and the machine's load.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
data=$1
rounds=${2:-5}
build=${3:-$root/build/release}

tool=$build/bench/marovi-search-bench
if [ ! -x "$tool" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMAROVI_BUILD_TESTS=OFF > /dev/null
    cmake --build "$build" -j2 --target marovi-search-bench > /dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Requests the rules read without help: a topic, a name, a status, a citation, a phrase,
# and narrowing by type, date and exclusion.
cat > "$scratch/requests" <<'REQUESTS'
documents about settlement agreement
show me the lease with Anderson
unpaid invoice from the landlord
motion to dismiss under rule 3212(a)
files mentioning "statute of limitations"
pdfs from last year about deposition
payment demand excluding drafts
contracts near the station
REQUESTS

repeat() {
    i=0
    while [ "$i" -lt "$rounds" ]; do
        cat "$1"
        i=$((i + 1))
    done
}

uptime > "$scratch/load-before"
repeat "$scratch/requests" | tr '\n' '\0' | xargs -0 "$tool" query --model --ai --data "$data" \
    > "$scratch/ai.jsonl" 2> /dev/null || true
python3 - "$scratch/ai.jsonl" > "$scratch/boolean" <<'PYTHON'
import json, sys
seen = []
for line in open(sys.argv[1]):
    record = json.loads(line)
    if record["query"] not in seen:
        seen.append(record["query"])
        print(record["plan"]["primaryQuery"])
        print(record["plan"]["constrainedPrimaryQuery"])
PYTHON
repeat "$scratch/boolean" | tr '\n' '\0' | xargs -0 "$tool" query --model --data "$data" \
    > "$scratch/boolean.jsonl" 2> /dev/null || true
uptime > "$scratch/load-after"

python3 - "$scratch" "$rounds" <<'PYTHON'
import json, statistics, sys
scratch, rounds = sys.argv[1], int(sys.argv[2])

def timings(name):
    records = [json.loads(line) for line in open(f"{scratch}/{name}.jsonl")]
    per_round = len(records) // rounds
    by_text = {}
    for record in records[per_round:]:
        if record.get("milliseconds") is not None:
            by_text.setdefault(record["query"], []).append(record["milliseconds"])
    return records[:per_round], {text: statistics.median(times) for text, times in by_text.items()}

ai_first, ai = timings("ai")
_, boolean = timings("boolean")
print(f"{'request':44} {'rows':>5} {'AI ms':>7} {'primary':>8} {'ratio':>6} {'as run':>8} {'ratio':>6}")
primary_ratios, run_ratios = [], []
for record in ai_first:
    plan = record["plan"]
    ai_ms = ai[record["query"]]
    primary_ms = boolean[plan["primaryQuery"]]
    run_ms = boolean[plan["constrainedPrimaryQuery"]]
    primary_ratios.append(ai_ms / primary_ms)
    run_ratios.append(ai_ms / run_ms)
    print(f"{record['query'][:44]:44} {record['total']:>5} {ai_ms:7.1f} {primary_ms:8.1f} "
          f"{ai_ms / primary_ms:6.2f} {run_ms:8.1f} {ai_ms / run_ms:6.2f}")
    print(f"    primary: {plan['primaryQuery']}")
    if plan["constrainedPrimaryQuery"] != plan["primaryQuery"]:
        print(f"    as run:  {plan['constrainedPrimaryQuery']}")
    print(f"    {record['aiPlanSummary']}")
print(f"AI time / Boolean time of the primary query: median {statistics.median(primary_ratios):.2f}, "
      f"worst {max(primary_ratios):.2f}")
print(f"AI time / Boolean time of the query as run:   median {statistics.median(run_ratios):.2f}, "
      f"worst {max(run_ratios):.2f}")
print(f"(medians of {rounds - 1} rounds after one warming round)")
print("load before:", open(f"{scratch}/load-before").read().strip())
print("load after: ", open(f"{scratch}/load-after").read().strip())
PYTHON
