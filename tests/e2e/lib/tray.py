#!/usr/bin/python3
"""The desktop panel's side of the tray, on the test's session bus.
  tray.py registered          prints the services registered with the watcher stand-in, one a line
  tray.py props SERVICE       prints the item's properties as JSON
  tray.py menu SERVICE        prints the menu's entries as JSON (label, or "---" for a separator)
  tray.py click SERVICE LABEL chooses the menu item with that label
  tray.py activate SERVICE    a left click on the icon"""
import json
import sys

import dbus

bus = dbus.SessionBus()
action = sys.argv[1]


def item(service):
    return bus.get_object(service, "/StatusNotifierItem")


def layout(service):
    menu = bus.get_object(service, "/MenuBar")
    _, (_, _, children) = menu.GetLayout(0, -1, [], dbus_interface="com.canonical.dbusmenu")
    entries = []
    for child in children:
        child_id, props, _ = child
        if props.get("type") == "separator":
            entries.append(("---", int(child_id)))
        else:
            entries.append((str(props.get("label", "")), int(child_id)))
    return entries


if action == "registered":
    watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
    for _, method, args in watcher.GetCalls(dbus_interface="org.freedesktop.DBus.Mock"):
        if method == "RegisterStatusNotifierItem":
            print(str(args[0]))
elif action == "props":
    props = item(sys.argv[2]).GetAll("org.kde.StatusNotifierItem", dbus_interface="org.freedesktop.DBus.Properties")
    tooltip = props["ToolTip"]
    print(json.dumps({
        "Id": str(props["Id"]),
        "Title": str(props["Title"]),
        "ToolTip": str(tooltip[2]),
        "ItemIsMenu": bool(props["ItemIsMenu"]),
        "IconSizes": ["%dx%d" % (int(w), int(h)) for w, h, _ in props["IconPixmap"]],
    }))
elif action == "menu":
    print(json.dumps([label for label, _ in layout(sys.argv[2])]))
elif action == "click":
    menu = bus.get_object(sys.argv[2], "/MenuBar")
    for label, child_id in layout(sys.argv[2]):
        if label == sys.argv[3]:
            menu.Event(child_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                       dbus_interface="com.canonical.dbusmenu")
            break
    else:
        sys.exit("no item " + sys.argv[3])
elif action == "activate":
    item(sys.argv[2]).Activate(0, 0, dbus_interface="org.kde.StatusNotifierItem")
