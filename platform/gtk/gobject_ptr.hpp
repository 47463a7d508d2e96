#pragma once
// Owners for what the shell holds of GLib: one GObject reference, and one signal connection.
// Main thread only, like the objects they hold.
#include <glib-object.h>

#include <utility>

namespace wendra::platform::gtk {

// One reference to a GObject, dropped on destruction. Move-only.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller already owns (what *_new functions return).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Takes a reference of its own.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (auto* object = std::exchange(object_, nullptr)) g_object_unref(object);
  }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// One handler connected to an instance, disconnected on destruction while the instance still
// lives (a weak reference sees it go). Move-only.
class SignalConnection {
 public:
  SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
  static SignalConnection connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    return SignalConnection(instance, g_signal_connect(instance, signal, callback, data));
  }

  SignalConnection(SignalConnection&& other) noexcept : SignalConnection() { take(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      take(other);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() {
    disconnect();
    g_weak_ref_clear(&instance_);
  }

  bool connected() const {
    GObject* instance = static_cast<GObject*>(g_weak_ref_get(const_cast<GWeakRef*>(&instance_)));
    bool connected = instance && handler_ && g_signal_handler_is_connected(instance, handler_);
    if (instance) g_object_unref(instance);
    return connected;
  }

  void disconnect() {
    GObject* instance = static_cast<GObject*>(g_weak_ref_get(&instance_));
    if (instance && handler_ && g_signal_handler_is_connected(instance, handler_)) {
      g_signal_handler_disconnect(instance, handler_);
    }
    if (instance) g_object_unref(instance);
    g_weak_ref_set(&instance_, nullptr);
    handler_ = 0;
  }

 private:
  SignalConnection(gpointer instance, gulong handler) : handler_(handler) { g_weak_ref_init(&instance_, instance); }

  // A weak reference is registered at its address: it is moved by taking its object anew.
  void take(SignalConnection& other) {
    gpointer instance = g_weak_ref_get(&other.instance_);
    g_weak_ref_set(&instance_, instance);
    if (instance) g_object_unref(instance);
    handler_ = std::exchange(other.handler_, 0);
    g_weak_ref_set(&other.instance_, nullptr);
  }

  GWeakRef instance_;
  gulong handler_ = 0;
};

}  // namespace wendra::platform::gtk
