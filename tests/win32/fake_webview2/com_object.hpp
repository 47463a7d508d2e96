#pragma once
// The fake's COM plumbing: a reference-counted base for its objects (real counts, so a test sees
// what the shell keeps), a count of the objects alive by kind, and an owning holder for the
// references the fake keeps of other objects.
#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <utility>

namespace fake_webview2 {

// Objects of the fake alive now, by kind ("controller", "web_view", ...).
void count_object(const char* kind, int change);
std::map<std::string, long> live_objects();

// Self answers the interfaces it implements through `static bool answers(REFIID)`; IUnknown is
// always answered. An object starts with one reference, which its creator owns.
template <typename Self, typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const char* kind) : kind_(kind) { count_object(kind_, 1); }
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || Self::answers(iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) {
      const char* kind = kind_;
      delete static_cast<Self*>(this);
      count_object(kind, -1);
    }
    return left;
  }

 protected:
  ~ComObject() = default;

 private:
  const char* kind_;
  std::atomic<ULONG> references_{1};
};

// One owned reference (or none).
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller owns.
  static ComRef adopt(T* pointer) {
    ComRef ref;
    ref.pointer_ = pointer;
    return ref;
  }
  // Takes a reference of its own.
  static ComRef retain(T* pointer) {
    if (pointer) pointer->AddRef();
    return adopt(pointer);
  }
  ComRef(const ComRef& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComRef() {
    if (pointer_) pointer_->Release();
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // Hands a new reference to an out-parameter.
  HRESULT copy_to(T** out) const {
    if (!out) return E_POINTER;
    *out = pointer_;
    if (pointer_) pointer_->AddRef();
    return S_OK;
  }
  void reset() { *this = ComRef(); }

 private:
  T* pointer_ = nullptr;
};

}  // namespace fake_webview2
