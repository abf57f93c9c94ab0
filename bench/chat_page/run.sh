#!/usr/bin/env bash
# The chat screen under live messages: one message appended to a short and to a 10,000-message thread, and a burst of
# frames with the room open, in the real program driven by WebKitWebDriver against the local platform.
#
#   bench/chat_page/run.sh [--rounds N] [--appends N] [--burst N] [--bursts N] --app PATH
#
# Runs in its own X server and session bus, with a private keyring and home; see page.mjs for what is measured.
set -euo pipefail

rounds=3 appends=20 burst=50000 bursts=2 app="" inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --appends) appends="$2"; shift 2 ;;
    --burst) burst="$2"; shift 2 ;;
    --bursts) bursts="$2"; shift 2 ;;
    --app) app="$2"; shift 2 ;;
    --inner) inner=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -x "$app" ] || { echo "usage: $0 [--rounds N] [--appends N] [--burst N] [--bursts N] --app PATH" >&2; exit 2; }
app="$(realpath "$app")"
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$inner" = 0 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    "$here/run.sh" --inner --rounds "$rounds" --appends "$appends" --burst "$burst" --bursts "$bursts" --app "$app"
fi

# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
bench_begin
bench_home "$root/home"
bench_use_home "$root/home"
bench_keyring
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
node "$here/page.mjs" --app "$app" --rounds "$rounds" --appends "$appends" --burst "$burst" --burst-rounds "$bursts"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
