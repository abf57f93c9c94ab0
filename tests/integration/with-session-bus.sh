#!/usr/bin/env bash
# Runs CMD... on a private D-Bus session bus with an unlocked Secret Service of its own
# (gnome-keyring-daemon), so that tests never see the desktop's bus or the user's keyring.
# HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR point into a throw-away folder for the keyring's
# files; KORVANE_PRIVATE_SESSION_BUS=1 tells the tests that writing the keyring is safe.
#
#   tests/integration/with-session-bus.sh ctest --test-dir build -L integration
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 CMD [ARG...]" >&2
  exit 2
fi

if [[ "${KORVANE_WITH_SESSION_BUS_INSIDE:-}" != 1 ]]; then
  root=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bus.XXXXXX")
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root/home" "$root/data" "$root/runtime"
  chmod 700 "$root/home" "$root/runtime"
  status=0
  HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime" \
    KORVANE_WITH_SESSION_BUS_INSIDE=1 dbus-run-session -- "$0" "$@" || status=$?
  exit "$status"
fi

# Inside the private bus: start the keyring, unlocked with a throw-away password, and export
# what it prints (GNOME_KEYRING_CONTROL=...).
unset KORVANE_WITH_SESSION_BUS_INSIDE
while IFS= read -r line; do
  [[ "$line" == *=* ]] && export "${line?}"
done < <(printf pw | gnome-keyring-daemon --unlock --components=secrets)
export KORVANE_PRIVATE_SESSION_BUS=1
exec "$@"
