#pragma once
// Owned COM references: a ComPtr holds one reference and releases it when it goes; objects of
// our own that COM calls back (completion and event handlers, option records) count their
// references as COM asks.
#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "platform/win32/text_encoding.hpp"

namespace wendra::platform::win32 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes a reference the caller already owns (a new object, an out parameter).
  static ComPtr adopt(T* pointer) {
    ComPtr owned;
    owned.pointer_ = pointer;
    return owned;
  }
  // Takes a reference of its own to a borrowed pointer (an argument of a callback).
  static ComPtr ref(T* pointer) {
    if (pointer) pointer->AddRef();
    return adopt(pointer);
  }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void reset() {
    if (auto* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // The out parameter of a call that hands over a reference; what was held is released first.
  T** put() {
    reset();
    return &pointer_;
  }
  // Another interface of the same object, or null.
  template <class U>
  ComPtr<U> query(const IID& iid) const {
    ComPtr<U> other;
    if (pointer_) pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

// The reference count and IUnknown of an object of ours that implements `Interfaces`, each named
// with its IID by `iid_of`.
template <class Self, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<IUnknown*>(static_cast<first_interface*>(this));
    } else {
      (void)((IsEqualIID(iid, Self::template iid_of<Interfaces>()) ? (*object = static_cast<Interfaces*>(this), true)
                                                                   : false) ||
             ...);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  template <class First, class...>
  struct first_of {
    using type = First;
  };
  using first_interface = typename first_of<Interfaces...>::type;
  std::atomic<ULONG> references_{1};
};

// A handler interface (one Invoke method) carried out by a function of ours.
template <class Interface, const IID& iid, class Signature = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, const IID& iid, class... Args>
class Handler<Interface, iid, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)>
    : public ComObject<Handler<Interface, iid, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)>, Interface> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
  template <class I>
  static const IID& iid_of() {
    return iid;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_ ? body_(args...) : S_OK; }

 private:
  std::function<HRESULT(Args...)> body_;
};

// A new handler with one reference, which the returned ComPtr owns.
template <class Interface, const IID& iid, class Body>
ComPtr<Interface> make_handler(Body body) {
  return ComPtr<Interface>::adopt(new Handler<Interface, iid>(std::move(body)));
}

// A text COM handed out (CoTaskMemAlloc'd), as UTF-8; the text is freed. Null is the empty text.
inline std::string take_text(LPWSTR text) {
  std::string utf8 = text ? to_utf8(text) : std::string();
  CoTaskMemFree(text);
  return utf8;
}

// "0x80070002": an HRESULT as the system's documentation writes it.
inline std::string hresult_text(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace wendra::platform::win32
