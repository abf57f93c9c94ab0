#!/usr/bin/env bash
# Start-up time and memory of the desktop program against a bare GTK + WebKitGTK window showing the same page.
#
#   bench/startup/run.sh [--runs N] [--settle-ms MS] --app PATH --bare PATH --probe PATH
#
# Both programs run in one X server and one session bus, one at a time, alternating (app, bare, bare, app, ...)
# so that drift of the machine falls on both alike; one discarded warm-up run of each comes first. Each run goes
# through bench-first-render, which times exec -> first render of the page and then weighs the process tree.
set -euo pipefail

runs=10 settle=2000 app="" bare="" probe="" inner=0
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

if [ "$inner" = 0 ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
    "$(realpath "$0")" --inner --runs "$runs" --settle-ms "$settle" --app "$app" --bare "$bare" --probe "$probe"
fi

# Inside the X server and the bus: a private home, as the end-to-end tests have it.
root="$(mktemp -d /tmp/korvane-bench.XXXXXX)"
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
export XDG_RUNTIME_DIR="$root/run" XDG_CACHE_HOME="$root/home/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
unset KORVANE_WEBDRIVER

results="$root/results"
: >"$results"
measure() {  # measure NAME PROGRAM [keep]
  local line
  if ! line="$("$probe" --settle-ms "$settle" --log "$root/$1.log" -- "$2")"; then
    echo "run of $1 failed; its output:" >&2
    tail -n 20 "$root/$1.log" >&2 || true
    exit 1
  fi
  [ "${3:-}" = keep ] && echo "$1 $line" >>"$results"
  printf '  %-4s %s\n' "$1" "$line"
}

# Timings are only comparable within one run; say how busy the machine was.
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
echo "warm-up"
measure app "$app"
measure bare "$bare"
echo "$runs runs of each, alternating"
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    measure app "$app" keep
    measure bare "$bare" keep
  else
    measure bare "$bare" keep
    measure app "$app" keep
  fi
done

# Medians per program of every figure, then the two ratios against the goals.
awk -v runs="$runs" -v settle="$settle" '
  function sorted(name, key, v,   n, i, j, t) {
    n = count[name]
    for (i = 1; i <= n; i++) v[i] = val[name, key, i] + 0
    for (i = 2; i <= n; i++) { t = v[i]; for (j = i - 1; j >= 1 && v[j] > t; j--) v[j + 1] = v[j]; v[j + 1] = t }
    return n
  }
  function median(name, key,   n, v) {
    n = sorted(name, key, v)
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function spread(name, key,   n, v) {
    n = sorted(name, key, v)
    return sprintf("%.0f..%.0f", v[1], v[n])
  }
  {
    name = $1; k = ++count[name]
    for (f = 2; f <= NF; f++) { split($f, kv, "="); val[name, kv[1], k] = kv[2] }
  }
  END {
    printf "\nstart-up: exec -> first render of the page, median of %d runs\n", runs
    for (p = 0; p < 2; p++) {
      name = p ? "bare" : "app"
      printf "  %-5s %8.1f ms   (runs %s ms; window mapped at %.1f ms)\n", name, median(name, "render_ms"),
             spread(name, "render_ms"), median(name, "map_ms")
    }
    rs = median("app", "render_ms") / median("bare", "render_ms")
    printf "  ratio app/bare %.3f   goal: startup within 1.15x ... %s\n", rs, rs <= 1.15 ? "met" : "NOT met"
    # The same figure from each round on its own (one app run next to one bare run): less sensitive to a machine
    # whose load changes during the run.
    for (i = 1; i <= count["app"]; i++) val["pair", "ratio", i] = val["app", "render_ms", i] / val["bare", "render_ms", i]
    count["pair"] = count["app"]
    printf "  median of the per-round ratios %.3f\n", median("pair", "ratio")
    printf "\nmemory: PSS of the process and its WebKit processes, %d ms after the first render, median of %d runs\n",
           settle, runs
    for (p = 0; p < 2; p++) {
      name = p ? "bare" : "app"
      printf "  %-5s %8d kB   (process %d, WebKitWebProcess %d, WebKitNetworkProcess %d, others %d)\n", name,
             median(name, "pss_kb"), median(name, "ui_kb"), median(name, "web_kb"), median(name, "net_kb"),
             median(name, "other_kb")
    }
    rm = median("app", "pss_kb") / median("bare", "pss_kb")
    printf "  ratio app/bare %.3f   goal: memory within 1.10x ... %s\n", rm, rm <= 1.10 ? "met" : "NOT met"
    # Pss shares a library page among every process on the machine that maps it, so other WebKit programs running
    # meanwhile lower both figures; the private pages alone do not move with them.
    printf "  private pages only: app %d kB, bare %d kB, ratio %.3f\n", median("app", "uss_kb"),
           median("bare", "uss_kb"), median("app", "uss_kb") / median("bare", "uss_kb")
  }' "$results"
