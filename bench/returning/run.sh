#!/usr/bin/env bash
# A returning user's start over a network with latency: first render -> the dashboard painted with its data, against
# the page alone answered with the same latency.
#
#   bench/returning/run.sh [--runs N] [--delay-ms MS] --app PATH --bare PATH --probe PATH
#
# In one X server and one session bus, with a private keyring: the local platform serves over HTTPS (a throw-away CA
# that SSL_CERT_FILE names), every request waits MS (40 by default) and every new connection MS once more, for its
# handshakes. The program starts in a home whose settings name that platform, with the demo pupil's session in the
# keyring. The yardstick is the bare window with the stand-in bridge (../lib/page_bridge.js), each answer held back by
# MS for every request the program makes to the platform for it, over a connection already open: the restore one (the
# profile), the theme two, the dashboard four. Runs alternate (program, page, then page, program, ...) after one
# discarded warm-up of each; bench-first-render times each one from exec.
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

{
  echo "window.__benchLatency = {restore_session: $delay, get_ent_theme: $((2 * delay)), get_dashboard: $((4 * delay))};"
  cat "$here/../lib/page_bridge.js"
} >"$root/page_bridge.js"

results="$root/results"
: >"$results"
measure() {  # measure NAME HOME keep|- PROGRAM [ARGS...]
  local line name="$1" home="$2" keep="$3"
  shift 3
  bench_use_home "$home"
  if ! line="$("$probe" --log "$root/$name.log" -- "$@")"; then
    echo "run of $name failed; its output:" >&2
    tail -n 20 "$root/$name.log" >&2 || true
    exit 1
  fi
  [ "$keep" = keep ] && echo "$name $line" >>"$results"
  printf '  %-9s %s\n' "$name" "$line"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; latency $delay ms over HTTPS"
echo "warm-up"
measure returning "$root/returning" - "$app"
measure page "$root/page" - "$bare" --script "$root/page_bridge.js"
echo "$runs rounds, alternating"
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    measure returning "$root/returning" keep "$app"
    measure page "$root/page" keep "$bare" --script "$root/page_bridge.js"
  else
    measure page "$root/page" keep "$bare" --script "$root/page_bridge.js"
    measure returning "$root/returning" keep "$app"
  fi
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/../lib/summary.py" returning "$delay" <"$results"
