#!/usr/bin/env bash
# The application's launch and quit figures under Xvfb:
#   bench/shell-launch-figures.sh BUILD_DIR DATA_DIR [RUNS]
# BUILD_DIR is a release build with Veltora and VeltoraExtractor built. DATA_DIR becomes
# VELTORA_DATA_DIR, so it must be a copy made for this: the application writes into it.
#
# Launch, RUNS times (10 by default): MAROVI_STARTUP_PROBE=1 makes the application print
# when its window first drew (the loading screen, unless the index opened sooner) and when
# it drew its content, in milliseconds since the process started, and quit.
# Quit, twice: over DATA_DIR 5 seconds after the start (the start-up rescan under way),
# and over an empty data folder (idle); each time SIGTERM, the time until the process has
# ended, and what is left of the process groups of the processes it started.
set -euo pipefail
build=$1
data=$2
runs=${3:-10}
app="$build/src/App/Veltora"
[[ -x "$app" ]] || { echo "no $app" >&2; exit 2; }

inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat > "$inside" <<'INNER'
set -euo pipefail
app=$1 data=$2 runs=$3
export XDG_CONFIG_HOME=$(mktemp -d)
echo "launch over $data ($runs runs)"
for run in $(seq "$runs"); do
  VELTORA_DATA_DIR="$data" MAROVI_STARTUP_PROBE=1 "$app" 2>/dev/null | grep '^startup-probe' || echo "run $run: no figures"
done

quit() {
  local label=$1 folder=$2
  VELTORA_DATA_DIR="$folder" "$app" >/dev/null 2>&1 &
  local pid=$!
  sleep 5
  # The groups of every process the application started (workers and tools lead their own).
  local groups
  groups=$(ps -e -o pgid=,ppid=,pid= | awk -v p="$pid" '$2 == p || $1 == p {print $1}' | sort -u)
  local start end
  start=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  end=$(date +%s%N)
  local left=0
  for group in $groups; do
    if pgrep -g "$group" >/dev/null; then
      left=$((left + $(pgrep -g "$group" | wc -l)))
    fi
  done
  echo "quit $label: $(( (end - start) / 1000000 )) ms, groups $(echo $groups | wc -w), processes left $left"
}
quit "during the start-up rescan" "$data"
empty=$(mktemp -d)
quit "idle" "$empty"
rm -rf "$empty"
INNER
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session bash "$inside" "$app" "$data" "$runs"
