// The CLIPBOARD selection as UTF-8 text. GTK's clipboard lives on the main thread; calls from
// other threads are handed to it and waited for. What we write stays served by our main loop
// until another program takes the selection.
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/gtk/desktop_services.hpp"

namespace wendra::platform::gtk {

namespace {

// Long enough for a capture holding the main loop (300 ms and the copy), short enough that a
// stuck loop does not hang a worker for good.
constexpr auto main_thread_wait = std::chrono::seconds(5);

template <class T>
struct Handoff {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  T value{};
  std::function<T()> work;
};

template <class T>
gboolean run_handoff(gpointer data) {
  auto* handoff = static_cast<std::shared_ptr<Handoff<T>>*>(data);
  T value = (*handoff)->work();
  {
    std::lock_guard guard((*handoff)->mutex);
    (*handoff)->value = std::move(value);
    (*handoff)->finished = true;
  }
  (*handoff)->done.notify_all();
  return G_SOURCE_REMOVE;
}

template <class T>
void free_handoff(gpointer data) {
  delete static_cast<std::shared_ptr<Handoff<T>>*>(data);
}

// Runs `work` on the main thread and returns its value, or `fallback` when it did not run in time.
template <class T>
T on_main_thread(std::function<T()> work, T fallback) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) return work();
  auto handoff = std::make_shared<Handoff<T>>();
  handoff->work = std::move(work);
  g_main_context_invoke_full(context, G_PRIORITY_DEFAULT, run_handoff<T>, new std::shared_ptr<Handoff<T>>(handoff),
                             free_handoff<T>);
  std::unique_lock lock(handoff->mutex);
  if (!handoff->done.wait_for(lock, main_thread_wait, [&] { return handoff->finished; })) return fallback;
  return std::move(handoff->value);
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

std::optional<std::string> read_clipboard_text() {
  return on_main_thread<std::optional<std::string>>(
      []() -> std::optional<std::string> {
        gchar* text = gtk_clipboard_wait_for_text(clipboard());
        if (!text) return std::nullopt;
        std::string value(text);
        g_free(text);
        return value;
      },
      std::nullopt);
}

bool write_clipboard_text(const std::string& text) {
  return on_main_thread<bool>(
      [text] {
        gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
        return true;
      },
      false);
}

}  // namespace wendra::platform::gtk
