#pragma once
// The Linux desktop services under the GTK backend: X11 hot key, XTest key injection, the
// foreground window, the CLIPBOARD selection, the tray icon and the single-instance lock.
// All functions are called on the GTK main thread unless they say otherwise.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/app_context.hpp"
#include "platform/deep_links.hpp"
#include "platform/result.hpp"
#include "platform/types.hpp"

namespace wendra::platform::gtk {

// Grabs the combination on the root window (all Lock/NumLock variants). Each press is reported
// once per hold (auto-repeat filtered), then its release. A grab held by another client fails
// quietly (no X error printed, no crash).
Result<Unit> grab_hotkey(const Shortcut& shortcut, std::function<void(ShortcutState)> on_event);
// Waits until the keys of the grabbed combination are up, at most `bound`: on the keys' release
// events (XInput 2.1), or asking the key state every 10 ms where those are missing. Any thread.
void wait_for_hotkey_release(std::chrono::milliseconds bound = std::chrono::seconds(2));

// XTest key injection. Any thread (uses its own display connection).
Result<Unit> open_key_injection();
bool inject_key(const Key& key, KeyDirection direction);

// The top-level window in front, 0 for none. Any thread.
WindowHandle foreground_window();
// Un-minimise / un-maximise; raise and activate. Any thread.
bool restore_window(WindowHandle window);
bool activate_window(WindowHandle window);

// CLIPBOARD as UTF-8 text. Reading runs on the main thread; writing may come from any thread
// (marshalled to the main thread, waits for it). Wendra keeps serving what it wrote. A write the
// main loop has not taken within `main_thread_wait` is dropped (it never happens later) and
// reported as false.
inline constexpr std::chrono::milliseconds clipboard_main_thread_wait{5000};
std::optional<std::string> read_clipboard_text();
bool write_clipboard_text(const std::string& text,
                          std::chrono::milliseconds main_thread_wait = clipboard_main_thread_wait);
// Changes of CLIPBOARD's owner by any client, counted; and a bounded wait for the count to move
// past `since` (true once it has). Any thread.
std::uint64_t clipboard_change_count();
bool wait_for_clipboard_change(std::uint64_t since, std::chrono::milliseconds timeout);

// The tray icon with its menu (StatusNotifierItem, or GtkStatusIcon without a watcher).
Result<Unit> install_tray_icon(TrayIconSettings settings, AppHandle app);

// Single instance for deep links, by the context's identifier. Called once at start, before any
// window. When another instance runs, hands it `link` (or a request to show `main` when there is
// none): `handed_over` once it has answered, and this process should then exit 0; `unanswered`
// when it did not answer in time (a line says so), and this process should exit non-zero.
// Otherwise `first`, and from then on `on_handed` is called (on the main thread) with each link of
// the program's own scheme that another start hands over, or nullopt for "show main".
InstanceClaim claim_single_instance(const AppContext& context, const std::optional<std::string>& link,
                                    std::function<void(std::optional<std::string>)> on_handed);

}  // namespace wendra::platform::gtk
