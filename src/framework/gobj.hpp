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

// Owning pointer to a reference-counted handle; Refs::ref and Refs::unref take and drop
// one reference. Copies take a reference of their own.
template <class T, class Refs>
class ref_ptr {
 public:
  ref_ptr() = default;
  // Takes over a reference the caller already owns.
  static ref_ptr adopt(T* p) { return ref_ptr(p); }
  // Takes a new reference.
  static ref_ptr ref(T* p) {
    if (p) Refs::ref(p);
    return ref_ptr(p);
  }
  ref_ptr(const ref_ptr& o) : p_(o.p_) {
    if (p_) Refs::ref(p_);
  }
  ref_ptr(ref_ptr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ref_ptr& operator=(ref_ptr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ref_ptr() {
    if (p_) Refs::unref(p_);
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* release() { return std::exchange(p_, nullptr); }

 private:
  explicit ref_ptr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

struct GObjectRefs {
  static void ref(gpointer p) { g_object_ref(p); }
  static void unref(gpointer p) { g_object_unref(p); }
};

struct MainContextRefs {
  static void ref(GMainContext* c) { g_main_context_ref(c); }
  static void unref(GMainContext* c) { g_main_context_unref(c); }
};

// Owning pointer to a GObject (or any type whose lifetime is g_object_ref/unref).
template <class T>
using gobj_ptr = ref_ptr<T, GObjectRefs>;

// A hold on a main context, for callbacks that must come back to it from another thread.
using context_ref = ref_ptr<GMainContext, MainContextRefs>;

// The calling thread's default main context, held.
inline context_ref thread_default_context() { return context_ref::adopt(g_main_context_ref_thread_default()); }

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
using gsource_ptr = glib_ptr<GSource, g_source_unref>;

// A list that owns its elements' references (g_tls_certificate_list_new_from_file, ...).
struct GObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using gobject_list_ptr = std::unique_ptr<GList, GObjectListFree>;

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
