#!/usr/bin/env bash
# The application's launch and quit figures under Xvfb:
#   bench/shell-launch-figures.sh BUILD_DIR DATA_DIR [RUNS [TOUCH_DIR]]
# BUILD_DIR is a release build with Veltora and VeltoraExtractor built. DATA_DIR becomes
# VELTORA_DATA_DIR, so it must be a copy made for this: the application writes into it.
#
# Launch, RUNS times (10 by default): MAROVI_STARTUP_PROBE=1 makes the application print
# when its window first drew (the loading screen, unless the index opened sooner) and when
# it drew its content, in milliseconds since the process started, and quit.
# Quit, twice: over DATA_DIR 5 seconds after the start (the start-up rescan under way;
# with TOUCH_DIR, an indexed folder whose files are touched first, extracting them afresh
# in workers), and over an empty data folder (idle); each time SIGTERM, the time until
# the process has ended, and what is left of the process groups of the processes it started.
set -euo pipefail
build=$1
data=$2
runs=${3:-10}
touchDir=${4:-}
app="$build/src/App/Veltora"
[[ -x "$app" ]] || { echo "no $app" >&2; exit 2; }

inside=$(mktemp)
trap 'rm -f "$inside"' EXIT
cat > "$inside" <<'INNER'
set -euo pipefail
app=$1 data=$2 runs=$3 touchDir=${4:-}
export XDG_CONFIG_HOME=$(mktemp -d)
echo "launch over $data ($runs runs)"
for run in $(seq "$runs"); do
  VELTORA_DATA_DIR="$data" MAROVI_STARTUP_PROBE=1 "$app" 2>/dev/null | grep '^startup-probe' || echo "run $run: no figures"
done

# Settings of their own for a data folder, with every file-type group enabled, so the
# touched folder's files are all extracted again.
allTypes() {
  local folder=$1 config
  config=$(mktemp -d)
  local id
  id=$(printf %s "$folder" | sha256sum | cut -c1-24)
  mkdir -p "$config/Veltora Development"
  local groups
  groups=$(printf %s '["documents","plainText","sourceCode","spreadsheet","presentation","rtfHtml","email","images"]' | base64 -w0)
  printf '{"veltora.enabledFileTypeGroups": {"$data": "%s"}}' "$groups" > "$config/Veltora Development/settings-$id.json"
  echo "$config"
}

quit() {
  local label=$1 folder=$2 config=${3:-$XDG_CONFIG_HOME}
  XDG_CONFIG_HOME="$config" VELTORA_DATA_DIR="$folder" "$app" >/dev/null 2>&1 &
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
  # A killed process that its new parent has yet to reap is dead already (state Z).
  local left=0 dead=0 names=""
  for group in $groups; do
    for leftover in $(pgrep -g "$group" || true); do
      if [[ "$(ps -o stat= -p "$leftover" || true)" == Z* ]]; then
        dead=$((dead + 1))
      else
        left=$((left + 1))
        names="$names $(ps -o comm= -p "$leftover" || true)"
      fi
    done
  done
  echo "quit $label: $(( (end - start) / 1000000 )) ms, groups $(echo $groups | wc -w), processes left alive $left$names (unreaped dead $dead)"
}
if [[ -n "$touchDir" ]]; then
  find "$touchDir" -type f -exec touch {} +
  quit "during the start-up rescan, extracting $touchDir again" "$data" "$(allTypes "$data")"
else
  quit "during the start-up rescan" "$data"
fi
empty=$(mktemp -d)
quit "idle" "$empty"
rm -rf "$empty"
INNER
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session bash "$inside" "$app" "$data" "$runs" "$touchDir"
