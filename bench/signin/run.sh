#!/usr/bin/env bash
# Sign-in to a painted dashboard over a network with latency, against the page alone with the sign-in's least network.
#
#   bench/signin/run.sh [--runs N] [--delay-ms MS] --app PATH --probe PATH --bare PATH
#
# In one X server and one session bus, with a private keyring: the local platform serves over HTTPS (a throw-away CA
# that SSL_CERT_FILE names), every request waits MS (40 by default; 0 for none) and every new connection MS once
# more, for its handshakes. The program starts on its sign-in screen (a platform configured, no saved session);
# bench-first-render types the demo pupil's identifier and password and times Return -> the last change of the
# picture, the dashboard painted with its data; the requests the platform received in that time are listed once,
# and each run says over how many connections they went. Two yardsticks, both the bare window with the stand-in
# bridge (../lib/page_bridge.js, signed out: the "login" command answers the session), signed in the same way: the
# page alone, every answer at once; and the page alone with the sign-in's answer held back by the least network a
# sign-in needs, one new connection (held back MS before its TLS handshake) and six requests one after the other (the
# sign-in, the profile, the dashboard's four), 7 x MS: the goal's floor, measured with the page's own frames during
# the wait. Without latency the two are one run. The order of the runs follows a balanced design of the three over
# six rounds (each runs twice in each place and twice right after each of the others: give a run count that is a
# multiple of six), after one discarded warm-up of each.
set -euo pipefail

runs=12 delay=40 app="" probe="" bare="" inner=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --delay-ms) delay="$2"; shift 2 ;;
    --app) app="$2"; shift 2 ;;
    --probe) probe="$2"; shift 2 ;;
    --bare) bare="$2"; shift 2 ;;
    --inner) inner=1; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for f in "$app" "$probe" "$bare"; do
  [ -x "$f" ] || { echo "usage: $0 [--runs N] [--delay-ms MS] --app PATH --probe PATH --bare PATH" >&2; exit 2; }
done
app="$(realpath "$app")" probe="$(realpath "$probe")" bare="$(realpath "$bare")"
here="$(cd "$(dirname "$0")" && pwd)"

if [ "$inner" = 0 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    "$here/run.sh" --inner --runs "$runs" --delay-ms "$delay" --app "$app" --probe "$probe" --bare "$bare"
fi

# shellcheck source=../lib/session.sh
. "$here/../lib/session.sh"
bench_begin
bench_home "$root/home"
bench_use_home "$root/home"
bench_keyring
bench_platform "$root" https
bench_home "$root/home" "$PLATFORM_URL"
bench_latency "$delay"

# The page alone: signed out, so the bridge answers no restore and the sign-in gets the demo pupil's session.
sed 's/^    "restore_session": {/    "login": {/' "$here/../lib/page_bridge.js" >"$root/signed_out_bridge.js"
bench_bridge "$root/signed_out_bridge.js" "$root/page_bridge.js"
bench_bridge "$root/signed_out_bridge.js" "$root/held_bridge.js" login $((7 * delay))

results="$root/results"
: >"$results"
requests="$root/requests.tsv"
sign_in() {  # sign_in keep|-
  bench_clear_session
  curl -s -X DELETE "$CONTROL_URL/requests" >/dev/null
  bench_measure app "$root/home" "$1" --sign-in demo.eleve:demo -- "$app"
  # The requests of the sign-in: what the platform received from Return to the painted dashboard.
  curl -s "$CONTROL_URL/requests" | python3 -c '
import datetime, json, sys
fields = dict(p.split("=", 1) for p in sys.argv[1].split())
start = float(fields["at_ms"]) / 1000
end = start + float(fields["signin_ms"]) / 1000
connections = set()
with open(sys.argv[2], "w") as out:
    for r in json.load(sys.stdin):
        at = datetime.datetime.fromisoformat(r["at"].replace("Z", "+00:00")).timestamp()
        if r.get("websocket") or not start <= at <= end:
            continue
        connections.add(r["connection"])
        out.write(r["method"] + "\t" + r["url"] + "\n")
with open(sys.argv[3], "w") as out:
    out.write(str(len(connections)))
' "$bench_line" "$requests" "$root/connections"
  printf '  %-4s %s (%s requests over %s connections)\n' app "$bench_line" "$(wc -l <"$requests")" \
    "$(cat "$root/connections")"
}
run_one() {  # run_one NAME keep|-
  case "$1" in
    app) sign_in "$2"; return ;;
    page) bench_measure page "$root/home" "$2" --sign-in demo.eleve:demo -- "$bare" --script "$root/page_bridge.js" ;;
    held)
      [ "$delay" != 0 ] || return 0
      bench_measure held "$root/home" "$2" --sign-in demo.eleve:demo -- "$bare" --script "$root/held_bridge.js"
      ;;
  esac
  printf '  %-4s %s\n' "$1" "$bench_line"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors; latency $delay ms over HTTPS"
echo "warm-up"
for name in app page held; do run_one "$name" -; done
echo "requests of a sign-in:"
sed 's/^/  /' "$requests"
echo "$runs rounds (app: the program; page: the page alone; held: the page alone, the sign-in held back)"
bench_rounds "$runs" run_one app page held
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$here/../lib/summary.py" signin "$delay" <"$results"
