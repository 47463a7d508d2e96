/*
 * Turns one JSON request text into one JSON reply text by running it through run_request on the UI
 * thread recorded in the registry. A shared PendingReply keeps the first reply given and signals
 * its event, and drops every later one, so a handler's reply, a timeout and an error can race to
 * answer without harm. On the UI thread itself, or before any UI thread is recorded, the request
 * runs inline and the thread's messages are pumped until a deferred reply arrives. From any other
 * thread the request is posted as a task and the caller blocks on the event.
 */
#include "control_protocol.hpp"

#include <windows.h>

#include <memory>
#include <mutex>

#include "control_ops.hpp"
#include "fake_state.hpp"
#include "ui_thread.hpp"

namespace fake_webview2 {
namespace {

using nlohmann::json;

// Long enough for any handler of a test; a reply that never comes is a hung shell.
constexpr DWORD kReplyWaitMs = 60000;

// Shared through shared_ptr by the caller and the posted task, so it stays alive until both let
// go; the event is manual-reset, so once set it stays signalled for any later wait.
struct PendingReply {
  std::mutex mutex;
  bool done = false;
  std::string text;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~PendingReply() { CloseHandle(ready); }

  // First reply wins: the done flag checked under the mutex makes every later call a no-op, such
  // as a timeout reply after a late handler reply.
  void give(const json& reply) {
    std::lock_guard lock(mutex);
    if (done) return;
    text = reply.dump();
    done = true;
    SetEvent(ready);
  }
  bool is_done() {
    std::lock_guard lock(mutex);
    return done;
  }
};

// A text that does not parse, or parses to something other than an object such as "[1]", gets an
// error reply at once; an exception from run_request becomes an error reply, or is dropped if a
// reply was already given.
void run_guarded(const std::string& request_text, const std::shared_ptr<PendingReply>& pending) {
  json request = json::parse(request_text, nullptr, false);
  if (request.is_discarded() || !request.is_object()) {
    pending->give({{"error", "the request is no JSON object"}});
    return;
  }
  try {
    run_request(request, [pending](json reply) { pending->give(reply); });
  } catch (const std::exception& failure) {
    pending->give({{"error", std::string("bad request: ") + failure.what()}});
  }
}

// Runs the thread's messages until the reply is there (or the wait ran out, or the loop quits).
void pump_until_done(const std::shared_ptr<PendingReply>& pending) {
  // Pumping rather than blocking lets the posted tasks and deferral completions that the request
  // waits on run on this same thread.
  ULONGLONG deadline = GetTickCount64() + kReplyWaitMs;
  while (!pending->is_done()) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return pending->give({{"error", "no reply within 60 s"}});
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (!pending->is_done() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // The quit message is posted again so the thread's own outer loop still sees it after this
        // nested pump returns.
        PostQuitMessage(static_cast<int>(message.wParam));
        return pending->give({{"error", "the UI thread's message loop quit"}});
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

}  // namespace

std::string perform_request(const std::string& request_text) {
  auto pending = std::make_shared<PendingReply>();
  DWORD ui_thread = 0;
  HWND ui_window = nullptr;
  {
    Registry& state = registry();
    std::lock_guard lock(state.mutex);
    ui_thread = state.ui_thread;
    ui_window = state.ui_window;
  }
  // A zero ui_thread means no environment has been created yet, so the request runs on the calling
  // thread.
  if (!ui_thread || ui_thread == GetCurrentThreadId()) {
    run_guarded(request_text, pending);
    pump_until_done(pending);
  } else if (!post_task(ui_window, [request_text, pending] { run_guarded(request_text, pending); })) {
    pending->give({{"error", "the UI thread is gone"}});
  } else if (WaitForSingleObject(pending->ready, kReplyWaitMs) != WAIT_OBJECT_0) {
    pending->give({{"error", "no reply from the UI thread within 60 s"}});
  }
  // Reading text under the lock orders it after the give that wrote it, whichever thread gave it.
  std::lock_guard lock(pending->mutex);
  return pending->text;
}

}  // namespace fake_webview2
