#!/usr/bin/env bash
# The program idle and hidden against the bare window hidden the same way: context switches over one minute.
#
#   bench/idle/run.sh [--rounds N] [--seconds S] [--list] --app PATH --bare PATH
#
# In one X server and one session bus, with the local platform and a private keyring, each round starts the program
# as a returning user (a platform configured, the demo pupil's session saved: it restores it, shows the dashboard,
# opens the chat connection and starts its poller) and the bare window showing the same dashboard through the
# stand-in bridge (../lib/page_bridge.js), side by side, so that whatever the machine does falls on both alike; which
# one starts first alternates. Five seconds later both get the window manager's close request, which hides either
# window. idle.py then waits until neither process's thread count has changed for 20 s and counts every thread's
# voluntary and involuntary context switches over S seconds (60 by default), and those of the web view's processes.
# With --list, the program then runs once more alone, hidden the same way and traced (strace) for S seconds once its
# threads are stable: every wake-up of each of its threads, and what the program's own threads did when they woke.
# The trace is not counted: tracing a thread adds context switches of its own.
set -euo pipefail

rounds=6 seconds=60 app="" bare="" inner=0 list=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --app) app="$2"; shift 2 ;;
    --bare) bare="$2"; shift 2 ;;
    --list) list=1; shift ;;
    --inner) inner=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for f in "$app" "$bare"; do
  [ -x "$f" ] || { echo "usage: $0 [--rounds N] [--seconds S] --app PATH --bare PATH" >&2; exit 2; }
done
app="$(realpath "$app")" bare="$(realpath "$bare")"
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$inner" = 0 ]; then
  extra=()
  [ "$list" = 0 ] || extra=(--list)
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    "$here/run.sh" --inner --rounds "$rounds" --seconds "$seconds" --app "$app" --bare "$bare" "${extra[@]}"
fi

# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
bench_begin
bench_use_home "$root/keyring-home"
mkdir -p "$HOME"
bench_keyring
bench_platform "$root"
bench_home "$root/bare"
bench_home "$root/returning" "$PLATFORM_URL"
bench_saved_session
x11="$here/../../tests/e2e/lib/x11.py"

start() {  # start app|bare: starts it in the background, its pid in PID_app / PID_bare
  if [ "$1" = app ]; then
    (bench_use_home "$root/returning" && exec "$app") >"$root/app.log" 2>&1 &
    PID_app=$!
  else
    (bench_use_home "$root/bare" && exec "$bare" --hide-on-close --script "$here/../lib/page_bridge.js") \
      >"$root/bare.log" 2>&1 &
    PID_bare=$!
  fi
}
window() {  # window TITLE: waits until a window of that title exists
  local i
  for i in $(seq 200); do "$x11" icon "$1" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "no window \"$1\"" >&2
  return 1
}

results="$root/results"
: >"$results"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
for i in $(seq "$rounds"); do
  if [ $((i % 2)) = 1 ]; then start app; start bare; else start bare; start app; fi
  window "Korvane Desktop"
  window "bare window"
  sleep 5
  "$x11" close "Korvane Desktop" >/dev/null
  "$x11" close "bare window" >/dev/null
  line="$("$here/idle.py" --seconds "$seconds" app="$PID_app" bare="$PID_bare")"
  echo "$line" >>"$results"
  python3 "$here/summary.py" --round "$i" <<<"$line"
  kill "$PID_app" "$PID_bare" 2>/dev/null || true
  wait "$PID_app" "$PID_bare" 2>/dev/null || true
  # The web view's processes end with their parent; the next program must not find the single-instance name taken.
  sleep 2
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/summary.py" --seconds "$seconds" <"$results"

if [ "$list" = 1 ]; then
  echo
  echo "wake-ups of the program, hidden, traced for $seconds s:"
  start app
  window "Korvane Desktop"
  sleep 5
  "$x11" close "Korvane Desktop" >/dev/null
  "$here/idle.py" --seconds 0 app="$PID_app" >/dev/null
  for t in /proc/"$PID_app"/task/*; do echo "$(basename "$t") $(cat "$t/comm")"; done >"$root/tids"
  timeout "$seconds" strace -f -tt -p "$PID_app" -o "$root/strace" 2>/dev/null || true
  python3 "$here/wakeups.py" "$root/strace" "$root/tids"
  echo "what the program's own threads did:"
  own="$(awk '$2 ~ /^(korvane-desktop|korvane-runtime|pool-)/ {print $1}' "$root/tids" | paste -sd'|')"
  grep -E "^($own) " "$root/strace" | grep -v -e '+++ exited' -e 'detached' | cut -c1-160 | sed 's/^/    /' | head -60
  kill "$PID_app" 2>/dev/null || true
  wait "$PID_app" 2>/dev/null || true
fi
