# Shared by the benchmarks that run the programs, sourced inside xvfb-run + dbus-run-session: a private home per case,
# the WebKit settings of the end-to-end tests, an unlocked private keyring and the local platform with its demo data;
# and, for the benches timed through bench-first-render, one run and the balanced order of three runs a round.

# bench_begin: a private folder for the run, $root, with the session's runtime folder in it; both go, the script's
# background jobs end and the local platform stops when the script ends.
bench_begin() {
  root="$(mktemp -d /tmp/korvane-bench.XXXXXX)"
  export XDG_RUNTIME_DIR="$root/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  trap 'kill $(jobs -p) 2>/dev/null || true; bench_platform_stop; rm -rf "$root"' EXIT
}

# bench_keyring: starts gnome-keyring-daemon on this bus, unlocked with a throw-away password.
bench_keyring() {
  local line
  while IFS= read -r line; do
    [[ "$line" == *=* ]] && export "${line?}"
  done < <(printf pw | gnome-keyring-daemon --unlock --components=secrets)
}

# bench_platform ROOT [https]: starts the local platform with its demo data on free ports; sets PLATFORM_URL and
# CONTROL_URL. With "https" it serves over HTTPS with a throw-away CA that SSL_CERT_FILE then names (and SSL_CERT_DIR
# is unset: the programs trust that CA alone, as a user's machine trusts its system's). It stops when this shell ends
# (its standard input is a pipe from a process of ours).
bench_platform() {
  local root="$1" scheme="${2:-http}" here tls=()
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  if [ "$scheme" = https ]; then
    "$here/tests/fake_platform/make-ca.sh" "$root/ca" >/dev/null 2>&1
    tls=(--cert "$root/ca/server.pem" --key "$root/ca/server-key.pem")
    export SSL_CERT_FILE="$root/ca/ca.pem"
    unset SSL_CERT_DIR
  fi
  mkfifo "$root/platform.in"
  (sleep infinity >"$root/platform.in") &
  BENCH_PLATFORM_HOLD=$!
  node "$here/tests/fake_platform/server.mjs" --demo "--$scheme" 127.0.0.1:0 "${tls[@]}" --control 127.0.0.1:0 \
    --exit-with-stdin <"$root/platform.in" >"$root/platform.json" 2>"$root/platform.log" &
  local i
  for i in $(seq 100); do [ -s "$root/platform.json" ] && break; sleep 0.1; done
  PLATFORM_URL="$scheme://127.0.0.1:$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
    "$root/platform.json" "$scheme")"
  CONTROL_URL="http://127.0.0.1:$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["control"])' "$root/platform.json")"
  export PLATFORM_URL CONTROL_URL
}

# bench_latency MS: every request to the platform waits MS, and every new connection MS once more (its handshakes).
bench_latency() {
  curl -s -X PATCH -d "{\"latency\":{\"requestMs\":$1,\"connectionMs\":$1}}" "$CONTROL_URL/settings" >/dev/null
}

bench_platform_stop() {
  [ -n "${BENCH_PLATFORM_HOLD:-}" ] && kill "$BENCH_PLATFORM_HOLD" 2>/dev/null || true
}

# bench_home DIR [SERVER]: a private home; with SERVER, its settings name that platform.
bench_home() {
  mkdir -p "$1/.config/korvane-desktop" "$1/.local/share" "$1/.cache"
  if [ -n "${2:-}" ]; then printf 'server:\n  url: "%s"\n' "$2" >"$1/.config/korvane-desktop/korvane-desktop.yaml"; fi
}

# bench_use_home DIR: the environment of a program run in that home.
bench_use_home() {
  export HOME="$1" XDG_DATA_HOME="$1/.local/share" XDG_CONFIG_HOME="$1/.config" XDG_CACHE_HOME="$1/.cache"
}

# bench_saved_session: signs the demo pupil in with curl and keeps the session in the keyring, as the program would.
bench_saved_session() {
  local cookies
  cookies="$(curl -s ${SSL_CERT_FILE:+--cacert "$SSL_CERT_FILE"} -o /dev/null -D - -d 'email=demo.eleve&password=demo' \
    "$PLATFORM_URL/auth/login" |
    sed -n 's/^[Ss]et-[Cc]ookie: \([^;]*\).*/\1/p' | tr -d '\r' | paste -sd';' | sed 's/;/; /g')"
  printf '{"server_url":"%s","cookie":"%s"}' "$PLATFORM_URL" "$cookies" |
    secret-tool store --label="Korvane Desktop session" service korvane-desktop username session
}

bench_clear_session() {
  secret-tool clear service korvane-desktop username session 2>/dev/null || true
}

# bench_bridge IN OUT [COMMAND MS]: the stand-in bridge IN written to OUT; with COMMAND, that command's answer is held
# back MS (the platform's round trips behind it), every other answer at once.
bench_bridge() {
  {
    [ -z "${3:-}" ] || echo "window.__benchLatency = {$3: $4};"
    cat "$1"
  } >"$2"
}

# bench_measure NAME HOME keep|- ARGS...: one run in that home through bench-first-render ($probe), given ARGS (its
# options, "--", the program and the program's arguments), its output in $root/NAME.log. Sets bench_line to the
# figures it printed and, with "keep", adds them to $results as "NAME key=value ...". A failed run shows the end of
# its output and ends the script.
bench_measure() {
  local name="$1" keep="$3"
  bench_use_home "$2"
  shift 3
  if ! bench_line="$("$probe" --log "$root/$name.log" "$@")"; then
    echo "run of $name failed; its output:" >&2
    tail -n 20 "$root/$name.log" >&2 || true
    exit 1
  fi
  if [ "$keep" = keep ]; then echo "$name $bench_line" >>"$results"; fi
}

# bench_rounds N RUN A B C: N rounds of the three runs A, B and C, each one "RUN NAME keep", in every order of the
# three once in six rounds: each runs twice in each place and twice right after each of the others (a program started
# right after another one runs measurably slower), so a run count that is a multiple of six keeps the balance whole.
bench_rounds() {
  local n="$1" run="$2" names=("$3" "$4" "$5") i k
  local orders=("0 1 2" "1 2 0" "2 0 1" "2 1 0" "0 2 1" "1 0 2")
  if [ $((n % 6)) != 0 ]; then
    echo "note: $n rounds, not a multiple of six: the order of the runs is not balanced" >&2
  fi
  for i in $(seq "$n"); do
    for k in ${orders[$(((i - 1) % 6))]}; do "$run" "${names[k]}" keep; done
  done
}

# The WebKit settings of the end-to-end tests, and no automation.
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
unset KORVANE_WEBDRIVER
