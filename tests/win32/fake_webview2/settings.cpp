// The view's settings: every one stored as put, reported by get and in the control's "views".
#include "objects.hpp"

namespace fake_webview2 {
namespace {

// Each use defines get_Name and put_Name for one BOOL setting, stored in view_->settings under the
// name as text, such as "IsScriptEnabled". Both return view_usable's failure unchanged before
// touching the value, and put stores any nonzero BOOL as true.
#define FAKE_WEBVIEW2_SETTING(Name)                                            \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {                \
    if (!value) return E_POINTER;                                             \
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;  \
    *value = view_->settings[#Name];                                          \
    return S_OK;                                                              \
  }                                                                           \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                 \
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;  \
    view_->settings[#Name] = value != FALSE;                                  \
    return S_OK;                                                              \
  }

// Holds the view record rather than copies of the values, so the settings live on the view and are
// shared by every Settings object made for it.
class Settings final : public ComObject<Settings, ICoreWebView2Settings> {
 public:
  explicit Settings(std::shared_ptr<ViewRecord> view) : ComObject("settings"), view_(std::move(view)) {}
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2Settings; }

  // One macro use per BOOL property; the order does not matter, since each expands to overrides
  // matched by name.
  FAKE_WEBVIEW2_SETTING(IsScriptEnabled)
  FAKE_WEBVIEW2_SETTING(IsWebMessageEnabled)
  FAKE_WEBVIEW2_SETTING(AreDefaultScriptDialogsEnabled)
  FAKE_WEBVIEW2_SETTING(IsStatusBarEnabled)
  FAKE_WEBVIEW2_SETTING(AreDevToolsEnabled)
  FAKE_WEBVIEW2_SETTING(AreDefaultContextMenusEnabled)
  FAKE_WEBVIEW2_SETTING(AreHostObjectsAllowed)
  FAKE_WEBVIEW2_SETTING(IsZoomControlEnabled)
  FAKE_WEBVIEW2_SETTING(IsBuiltInErrorPageEnabled)

 private:
  std::shared_ptr<ViewRecord> view_;
};

}  // namespace

ComRef<ICoreWebView2Settings> make_settings(std::shared_ptr<ViewRecord> view) {
  return ComRef<ICoreWebView2Settings>::adopt(new Settings(std::move(view)));
}

}  // namespace fake_webview2
