#!/usr/bin/python3
"""Acts on the X windows with a given title, as a desktop would.
  x11.py close TITLE   sends the window manager's close request (WM_DELETE_WINDOW)
  x11.py icon TITLE    prints the sizes of the window's icons (_NET_WM_ICON)
  x11.py exists TITLE  exits with 0 when such a window exists
  x11.py viewable TITLE  exits with 0 when such a window is shown (mapped), 2 when none is
  x11.py pixels TITLE RRGGBB  prints how many pixels of the shown window have that colour, as a user sees it
Each exits with 1 when no window has that title."""
import array
import sys

from Xlib import X, display, protocol

action, title = sys.argv[1], sys.argv[2]
d = display.Display()
root = d.screen().root
found = []
net_wm_name = d.intern_atom("_NET_WM_NAME")


def title_of(window):
    # The UTF-8 title first: WM_NAME cannot carry every character.
    prop = window.get_full_property(net_wm_name, X.AnyPropertyType)
    if prop:
        value = prop.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
    return window.get_wm_name()


def walk(window):
    try:
        name = title_of(window)
        children = window.query_tree().children
    except Exception:
        return
    if name == title:
        found.append(window)
    for child in children:
        walk(child)


walk(root)
if not found:
    sys.exit(1)
if action == "close":
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    wm_delete = d.intern_atom("WM_DELETE_WINDOW")
    for window in found:
        event = protocol.event.ClientMessage(
            window=window, client_type=wm_protocols, data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
    d.sync()
    print(len(found))
elif action == "icon":
    net_wm_icon = d.intern_atom("_NET_WM_ICON")
    sizes = []
    for window in found:
        prop = window.get_full_property(net_wm_icon, X.AnyPropertyType)
        data = list(prop.value) if prop else []
        while len(data) >= 2:
            w, h = data[0], data[1]
            sizes.append(f"{w}x{h}")
            data = data[2 + w * h:]
    print(" ".join(sizes))
elif action == "viewable":
    shown = [w for w in found if w.get_attributes().map_state == X.IsViewable]
    sys.exit(0 if shown else 2)
elif action == "pixels":
    want = bytes.fromhex(sys.argv[3])
    count = 0
    for window in found:
        if window.get_attributes().map_state != X.IsViewable:
            continue
        geometry = window.get_geometry()
        image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        # 32 bits a pixel: blue, green, red, then a byte that carries nothing
        pixels = array.array("I", image.data)
        rgb = (want[0] << 16) | (want[1] << 8) | want[2]
        count += pixels.count(rgb) + pixels.count(0xFF000000 | rgb)
    print(count)
