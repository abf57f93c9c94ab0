#!/usr/bin/env bash
# End-to-end tests: the real binary under Xvfb, inside a private session bus
# with a real keyring and a fake notification daemon, driven by WebKitWebDriver.
#
# Everything runs in a network namespace of its own, with a loopback of its own: the main road
# picks the demo platform from the page's list, at its fixed loopback addresses, which the demo
# of scripts/run may hold meanwhile; and several checkouts may run these suites at once.
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/../.."
if [ -z "${KORVANE_E2E_NETNS:-}" ]; then
  # Root makes the namespace itself; anyone else (or root in a container that may not) through a user
  # namespace where they are root. Where neither is allowed, the suites share the machine's loopback.
  ways=("--map-root-user --net")
  [ "$(id -u)" -ne 0 ] || ways=("--net" "${ways[@]}")
  for way in "${ways[@]}"; do
    # shellcheck disable=SC2086
    if unshare $way true 2>/dev/null; then KORVANE_E2E_NETNS=1 exec unshare $way -- "$self" "$@"; fi
  done
  echo "e2e: no network namespace allowed here: the demo's ports (scripts/run) must be free" >&2
  export KORVANE_E2E_NETNS=shared
elif [ "$KORVANE_E2E_NETNS" = 1 ]; then
  ip link set lo up
fi
# The program of build/ (or $KORVANE_BUILD_DIR), unless KORVANE_BINARY names another.
dir="${KORVANE_BUILD_DIR:-build}"
[[ $dir == /* ]] || dir="$PWD/$dir"
export KORVANE_BINARY="${KORVANE_BINARY:-$dir/korvane-desktop}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- tests/e2e/inner.sh "$@"
