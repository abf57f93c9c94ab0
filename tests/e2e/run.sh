#!/usr/bin/env bash
# End-to-end tests: the real binary under Xvfb, inside a private session bus
# with a real keyring and a fake notification daemon, driven by WebKitWebDriver.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The program of build/ (or $KORVANE_BUILD_DIR), unless KORVANE_BINARY names another.
dir="${KORVANE_BUILD_DIR:-build}"
[[ $dir == /* ]] || dir="$PWD/$dir"
export KORVANE_BINARY="${KORVANE_BINARY:-$dir/korvane-desktop}"
exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- tests/e2e/inner.sh "$@"
