// The controller of one view: its place in the parent window, visibility and background, focus,
// and closing. Its last release closes the view, as with the runtime.
#include "objects.hpp"

namespace fake_webview2 {
namespace {

// Names a focus reason for the log; a value outside the three listed cases logs as "unknown".
const char* focus_reason_name(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  switch (reason) {
    case COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC: return "programmatic";
    case COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT: return "next";
    case COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS: return "previous";
  }
  return "unknown";
}

// Wraps one ViewRecord: each getter and setter reads or writes the record's fields, after
// view_usable has checked the calling thread and that the view is not closed. The web view made
// from the same record in the constructor is what get_CoreWebView2 hands out.
class Controller final : public ComObject<Controller, ICoreWebView2Controller2> {
 public:
  Controller(ComRef<ICoreWebView2Environment> environment, std::shared_ptr<ViewRecord> view)
      : ComObject("controller"),
        environment_(std::move(environment)),
        view_(std::move(view)),
        web_view_(make_web_view(view_)) {}
  // Destruction closes the view with the reason "released"; close_view returns early when Close
  // already ran, so a view gets one close entry in the log.
  ~Controller() {
    close_view(*view_, "released");
    web_view_.reset();
  }
  static bool answers(REFIID iid) { return iid == IID_ICoreWebView2Controller || iid == IID_ICoreWebView2Controller2; }

  // The out pointer is checked before usability, so a null pointer gives E_POINTER even on the
  // wrong thread or a closed view.
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
    if (!visible) return E_POINTER;
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    *visible = view_->visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    view_->visible = visible;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    if (!bounds) return E_POINTER;
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    *bounds = view_->bounds;
    return S_OK;
  }
  // Any RECT is stored as given, without checks on its size or order.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    view_->bounds = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* color) override {
    if (!color) return E_POINTER;
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    *color = view_->background;
    return S_OK;
  }
  // The runtime takes opaque or fully transparent backgrounds only.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR color) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // For example alpha 128 is refused with E_INVALIDARG and the stored colour stays as it was,
    // while alpha 0 or 255 is stored.
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;
    view_->background = color;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // Focus does not move; the request is only logged against the view's index with the reason's
    // name.
    log_action(view_->index, "move_focus", focus_reason_name(reason));
    return S_OK;
  }
  // Has nothing to reposition, so it only reports whether the view may be used from this thread.
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return view_usable(*view_); }
  HRESULT STDMETHODCALLTYPE Close() override {
    // Only the thread is checked, not whether the view is closed, so a second Close also returns
    // S_OK and close_view logs nothing more.
    if (GetCurrentThreadId() != view_->thread) return RPC_E_WRONG_THREAD;
    close_view(*view_, "close");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
    if (!web_view) return E_POINTER;
    if (HRESULT usable = view_usable(*view_); FAILED(usable)) return usable;
    // Hands out the web view made in the constructor, the same object on every call.
    return web_view_.copy_to(web_view);
  }

  // The zoom, focus-event, accelerator-key and parent-window members all return E_NOTIMPL, so a
  // caller using them sees a failure and no state changes.
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler*,
                                                      EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }

 private:
  // Holds the environment that created this controller for as long as the controller lives.
  ComRef<ICoreWebView2Environment> environment_;
  // The same record is kept in the registry's list of views, so it can still be found by index
  // after the controller is gone.
  std::shared_ptr<ViewRecord> view_;
  ComRef<ICoreWebView2> web_view_;
};

}  // namespace

ComRef<ICoreWebView2Controller2> make_controller(ComRef<ICoreWebView2Environment> environment,
                                                 std::shared_ptr<ViewRecord> view) {
  return ComRef<ICoreWebView2Controller2>::adopt(new Controller(std::move(environment), std::move(view)));
}

}  // namespace fake_webview2
