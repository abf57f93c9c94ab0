#!/usr/bin/env bash
# Runs inside xvfb-run and dbus-run-session (see run.sh).
set -euo pipefail
root="$(mktemp -d /tmp/korvane-e2e.XXXXXX)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$root"' EXIT
export HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config"
export XDG_RUNTIME_DIR="$root/run" XDG_CACHE_HOME="$root/home/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1
eval "$(printf 'e2e-keyring' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
# A notification daemon that records every Notify call.
/usr/bin/python3 -m dbusmock --session -t notification_daemon >"$root/notifications.log" 2>&1 &
for _ in $(seq 50); do
  gdbus introspect --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications \
    >/dev/null 2>&1 && break
  sleep 0.1
done
# A StatusNotifierWatcher stand-in that records every registration, as a panel's would.
/usr/bin/python3 -m dbusmock --session org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
  org.kde.StatusNotifierWatcher >"$root/watcher.log" 2>&1 &
for _ in $(seq 50); do
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Mock.AddMethod org.kde.StatusNotifierWatcher RegisterStatusNotifierItem s '' '' \
    >/dev/null 2>&1 && break
  sleep 0.1
done
export KORVANE_E2E_ROOT="$root"
if [ $# -gt 0 ]; then node --test --test-concurrency=1 "$@"; else node --test --test-concurrency=1 tests/e2e/*.test.mjs; fi
