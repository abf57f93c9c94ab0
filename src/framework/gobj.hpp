// Small RAII helpers for GLib-family objects, so that business code never
// calls g_object_unref or g_free by hand.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>

namespace korvane::framework {

// Owning pointer to a GObject (or any type whose lifetime is g_object_ref/unref).
template <class T>
class gobj_ptr {
 public:
  gobj_ptr() = default;
  // Takes over a reference the caller already owns.
  static gobj_ptr adopt(T* p) { return gobj_ptr(p); }
  // Takes a new reference.
  static gobj_ptr ref(T* p) {
    if (p) g_object_ref(p);
    return gobj_ptr(p);
  }
  gobj_ptr(const gobj_ptr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  gobj_ptr(gobj_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  gobj_ptr& operator=(gobj_ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~gobj_ptr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  explicit gobj_ptr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

template <class T>
gobj_ptr<T> adopt(T* p) {
  return gobj_ptr<T>::adopt(p);
}

// Owning pointer to a GLib handle released by Free (g_uri_unref, g_bytes_unref...).
template <auto Free>
struct GFree {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
template <class T, auto Free>
using glib_ptr = std::unique_ptr<T, GFree<Free>>;

using gerror_ptr = glib_ptr<GError, g_error_free>;
using gchar_ptr = glib_ptr<char, g_free>;
using gbytes_ptr = glib_ptr<GBytes, g_bytes_unref>;
using guri_ptr = glib_ptr<GUri, g_uri_unref>;
using gvariant_ptr = glib_ptr<GVariant, g_variant_unref>;
using gstrv_ptr = glib_ptr<gchar*, g_strfreev>;
using gdatetime_ptr = glib_ptr<GDateTime, g_date_time_unref>;
using gdir_ptr = glib_ptr<GDir, g_dir_close>;
using gdbus_node_info_ptr = glib_ptr<GDBusNodeInfo, g_dbus_node_info_unref>;

// Collects a GError out-parameter and keeps its message.
class GErrorSlot {
 public:
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const { return error_ ? error_->message : std::string(); }
  const GError* get() const { return error_; }
  ~GErrorSlot() {
    if (error_) g_error_free(error_);
  }

 private:
  GError* error_ = nullptr;
};

}  // namespace korvane::framework
