#!/usr/bin/env bash
# A returning user's start over a network with latency: exec -> the dashboard painted with its data, against the page
# alone, and against the page alone plus the dashboard's round trips.
#
#   bench/returning/run.sh [--runs N] [--delay-ms MS] --app PATH --bare PATH --probe PATH
#
# In one X server and one session bus, with a private keyring: the local platform serves over HTTPS (a throw-away CA
# that SSL_CERT_FILE names), every request waits MS (40 by default) and every new connection MS once more, for its
# handshakes. The program starts in a home whose settings name that platform, with the demo pupil's session in the
# keyring. Two yardsticks, both the bare window with the stand-in bridge (../lib/page_bridge.js): the page alone, every
# answer at once; and the page alone with the dashboard's answer held back by its four requests, one after the other
# over a connection already open (4 x MS), the network that no program can hide before the page asks for it (the
# restore's and the theme's requests can leave at launch, long before the page renders). Without latency the two are
# one run. The order of the runs follows a balanced design of the three over six rounds (each runs twice in each place
# and twice right after each of the others: give a run count that is a multiple of six), after one discarded warm-up
# of each; bench-first-render times each one from exec.
set -euo pipefail

runs=12 delay=40 app="" bare="" probe="" inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --delay-ms) delay="$2"; shift 2 ;;
    --app) app="$2"; shift 2 ;;
    --bare) bare="$2"; shift 2 ;;
    --probe) probe="$2"; shift 2 ;;
    --inner) inner=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for f in "$app" "$bare" "$probe"; do
  [ -x "$f" ] || { echo "usage: $0 [--runs N] [--delay-ms MS] --app PATH --bare PATH --probe PATH" >&2; exit 2; }
done
app="$(realpath "$app")" bare="$(realpath "$bare")" probe="$(realpath "$probe")"
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$inner" = 0 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    "$here/run.sh" --inner --runs "$runs" --delay-ms "$delay" --app "$app" --bare "$bare" --probe "$probe"
fi

# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
bench_begin
bench_use_home "$root/keyring-home"
mkdir -p "$HOME"
bench_keyring
bench_platform "$root" https
bench_home "$root/returning" "$PLATFORM_URL"
bench_home "$root/page"
bench_saved_session
bench_latency "$delay"

bench_bridge "$here/../lib/page_bridge.js" "$root/page_bridge.js"
bench_bridge "$here/../lib/page_bridge.js" "$root/held_bridge.js" get_dashboard $((4 * delay))

results="$root/results"
: >"$results"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; latency $delay ms over HTTPS"
run_one() {  # run_one NAME keep|-
  case "$1" in
    returning) bench_measure returning "$root/returning" "$2" -- "$app" ;;
    page) bench_measure page "$root/page" "$2" -- "$bare" --script "$root/page_bridge.js" ;;
    held)
      [ "$delay" != 0 ] || return 0
      bench_measure held "$root/page" "$2" -- "$bare" --script "$root/held_bridge.js"
      ;;
  esac
  printf '  %-9s %s\n' "$1" "$bench_line"
}
echo "warm-up"
for name in returning page held; do run_one "$name" -; done
echo "$runs rounds (returning: the program; page: the page alone; held: the page alone, the dashboard held back)"
bench_rounds "$runs" run_one returning page held
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/../lib/summary.py" returning "$delay" <"$results"
