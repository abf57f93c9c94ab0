// Tray icons: a StatusNotifierItem on the session bus with its menu exported
// through libdbusmenu-glib. The item registers with org.kde.StatusNotifierWatcher,
// and again whenever a watcher appears (a restarted panel gets the icon back);
// with no watcher on the bus the icon simply waits for one.
//
// Tray icons are created and changed on the main thread; their handlers run there.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_context.hpp"

namespace korvane::framework {

class App;

// One entry of a tray menu: an item with an id and a text, or a separator.
struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  bool separator = false;

  static MenuItem item(std::string id, std::string text) { return {std::move(id), std::move(text), true, false}; }
  static MenuItem make_separator() { return {"", "", true, true}; }
  bool operator==(const MenuItem&) const = default;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

// What the desktop reports about the icon. A click comes as a press then a release.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  Kind kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
  int x = 0;
  int y = 0;
};

struct TrayOptions {
  std::string id;
  Icon icon;
  std::vector<MenuItem> menu;
  // False: a left click goes to the icon handler (Activate) instead of opening the menu.
  bool menu_on_left_click = true;
  std::optional<std::string> tooltip;
  std::optional<std::string> title;
  std::function<void(App&, const std::string& item_id)> on_menu_event;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
 public:
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  const std::string& id() const;
  // The bus name and object path of the item, as given to the watcher.
  const std::string& bus_name() const;
  const std::string& object_path() const;

  // Main thread only. Nothing, or an empty text, removes the title or the tooltip.
  void set_title(std::optional<std::string> title);
  void set_tooltip(std::optional<std::string> tooltip);
  const std::optional<std::string>& title() const;
  const std::optional<std::string>& tooltip() const;

 private:
  friend class App;
  struct Impl;
  TrayIcon();
  static std::expected<std::unique_ptr<TrayIcon>, std::string> create(App& app, TrayOptions options, int serial);
  std::unique_ptr<Impl> impl_;
};

// The pixels of an RGBA icon as a StatusNotifierItem pixmap: ARGB32 in network byte order.
std::vector<std::uint8_t> argb_pixmap(const Icon& icon);

}  // namespace korvane::framework
