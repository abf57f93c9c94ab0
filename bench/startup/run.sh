#!/usr/bin/env bash
# Start-up time and memory of the desktop program against a bare GTK + WebKitGTK window showing the same page, for a
# first start (fresh home) and for a returning user (a platform configured and a session saved in the keyring).
#
#   bench/startup/run.sh [--runs N] [--settle-ms MS] --app PATH --bare PATH --probe PATH
#
# All four (fresh, bare, returning, and the page alone) run in one X server and one session bus, one at a time; one
# discarded warm-up run of each comes first. The order changes from one round to the next along a balanced Latin
# square: over four rounds each program runs once in each place and follows each of the others once, so that neither
# a drift of the machine nor what the previous run leaves behind falls on one program more than on another. Each run
# goes through bench-first-render, which times exec -> first render, first screen and the last change of the picture,
# then weighs the process tree.
set -euo pipefail

runs=12 settle=2000 app="" bare="" probe="" inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --settle-ms) settle="$2"; shift 2 ;;
    --app) app="$2"; shift 2 ;;
    --bare) bare="$2"; shift 2 ;;
    --probe) probe="$2"; shift 2 ;;
    --inner) inner=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for f in "$app" "$bare" "$probe"; do
  [ -x "$f" ] || { echo "usage: $0 [--runs N] [--settle-ms MS] --app PATH --bare PATH --probe PATH" >&2; exit 2; }
done
app="$(realpath "$app")" bare="$(realpath "$bare")" probe="$(realpath "$probe")"
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$inner" = 0 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    "$here/run.sh" --inner --runs "$runs" --settle-ms "$settle" --app "$app" --bare "$bare" --probe "$probe"
fi

# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
bench_begin
bench_use_home "$root/keyring-home"
mkdir -p "$HOME"
bench_keyring
bench_platform "$root"
bench_home "$root/fresh"
bench_home "$root/returning" "$PLATFORM_URL"
bench_saved_session

results="$root/results"
: >"$results"
measure() {  # measure NAME HOME keep|- PROGRAM [ARGS...]
  bench_measure "$1" "$2" "$3" --settle-ms "$settle" -- "${@:4}"
  printf '  %-9s %s\n' "$1" "$bench_line"
}
# The page alone: the bare window with a stand-in bridge that answers at once as the program does for a returning
# user. It shows the dashboard with the same data, so its times are what the page and the web view cost by themselves.
page=("$bare" --script "$here/../lib/page_bridge.js")
# The yardstick itself gets a bridge that never answers: without any, the page would report the missing bridge below
# its loading view, which is more than the least window shows.
yardstick=("$bare" --script "$here/../lib/silent_bridge.js")

# Timings are only comparable within one run; say how busy the machine was.
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo "warm-up"
measure fresh "$root/fresh" - "$app"
measure bare "$root/fresh" - "${yardstick[@]}"
measure returning "$root/returning" - "$app"
measure page "$root/fresh" - "${page[@]}"
run_one() {  # run_one NAME
  case "$1" in
    fresh) measure fresh "$root/fresh" keep "$app" ;;
    bare) measure bare "$root/fresh" keep "${yardstick[@]}" ;;
    returning) measure returning "$root/returning" keep "$app" ;;
    page) measure page "$root/fresh" keep "${page[@]}" ;;
  esac
}
# A balanced Latin square of the four: a run count that is a multiple of four keeps the balance whole.
orders=("fresh bare page returning" "bare returning fresh page" "returning page bare fresh" "page fresh returning bare")
echo "$runs rounds, in the orders of a balanced Latin square"
for i in $(seq "$runs"); do
  for name in ${orders[$(((i - 1) % 4))]}; do run_one "$name"; done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/../lib/summary.py" startup "$settle" <"$results"
