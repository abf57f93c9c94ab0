#!/usr/bin/python3
"""Sends a window manager's close request (WM_DELETE_WINDOW) to the windows
with a given title, as a desktop would when the user clicks the close button."""
import sys

from Xlib import X, display, protocol

title = sys.argv[1]
d = display.Display()
root = d.screen().root
wm_protocols = d.intern_atom("WM_PROTOCOLS")
wm_delete = d.intern_atom("WM_DELETE_WINDOW")
sent = 0


def walk(window):
    global sent
    try:
        name = window.get_wm_name()
        children = window.query_tree().children
    except Exception:
        return
    if name == title:
        event = protocol.event.ClientMessage(window=window, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        sent += 1
    for child in children:
        walk(child)


walk(root)
d.sync()
print(sent)
sys.exit(0 if sent else 1)
