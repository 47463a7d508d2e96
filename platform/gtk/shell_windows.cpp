// The configured windows: one GTK window with one web view each, created in list order.
#include "platform/gtk/shell_state.hpp"
#include "platform/page/page_scripts.hpp"

namespace wendra::platform::gtk {

namespace {

GObjectPtr<GdkPixbuf> default_icon(const AppContext& context) {
  unsigned width = context.default_window_icon_width, height = context.default_window_icon_height;
  if (context.default_window_icon.empty() || context.default_window_icon.size() != width * height * 4) return {};
  GBytes* pixels = g_bytes_new(context.default_window_icon.data(), context.default_window_icon.size());
  auto icon = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                                     static_cast<int>(width), static_cast<int>(height),
                                                                     static_cast<int>(width * 4)));
  g_bytes_unref(pixels);
  return icon;
}

void apply_size(GtkWindow* window, const WindowConfig& config) {
  int width = static_cast<int>(config.width), height = static_cast<int>(config.height);
  gtk_window_set_default_size(window, width, height);
  GdkGeometry hints{};
  int mask = 0;
  if (!config.resizable) {
    // A non-resizable GTK window lets the view's natural size win; min = max keeps it exact.
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else {
    if (config.min_width || config.min_height) {
      hints.min_width = static_cast<int>(config.min_width.value_or(0));
      hints.min_height = static_cast<int>(config.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      hints.max_width = config.max_width ? static_cast<int>(*config.max_width) : G_MAXINT;
      hints.max_height = config.max_height ? static_cast<int>(*config.max_height) : G_MAXINT;
      mask |= GDK_HINT_MAX_SIZE;
    }
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

// A transparent window shows what lies behind it only where a compositor blends it in. Without
// one nothing clears its pixels between frames, so a page that draws less than before leaves the
// earlier picture behind: there the window gets an opaque background that every frame repaints.
bool see_through(const WindowConfig& config) {
  return config.transparent && gdk_screen_is_composited(gdk_screen_get_default());
}

// The popups' own panel colour, for the corners around their rounded panels where nothing blends.
constexpr GdkRGBA opaque_popup_background{15 / 255.0, 23 / 255.0, 42 / 255.0, 1};

void apply_settings(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  apply_size(window, config);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.visible_on_all_workspaces) gtk_window_stick(window);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
  if (see_through(config)) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

// Scripts go into the top frame only; `world` null is the page's own world.
void add_script(WebKitUserContentManager* content, const std::string& source, const char* world = nullptr) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

WebKitWebView* make_view(ShellState& state, PageWindow& page, WebKitWebView* related) {
  page.content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* content = page.content.get();
  // The message handler lives in the bridge's world alone, where only the channel script runs:
  // no script of a page or of any frame can post to it.
  add_script(content, page_channel_script(), bridge_world);
  add_script(content, page_bridge_script(page.label));
  if (wants_link_click_script(state.builder)) add_script(content, link_click_script());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "wendra", bridge_world);

  bool automated = false;
#ifdef WENDRA_TEST_AUTOMATION
  automated = state.options.automation;
#endif
  GObject* view;
  if (related && state.options.related_views) {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content,
                                 "is-controlled-by-automation", automated, nullptr));
  } else {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context.get(), "user-content-manager",
                                 content, "is-controlled-by-automation", automated, nullptr));
  }
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  // Without acceleration each web process needs about 70 MiB less and the page renders the same.
  if (!state.options.hardware_acceleration) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // The page plays no media and uses neither Web Audio nor WebGL: their engines stay unloaded.
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  if (see_through(page.config)) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  } else if (page.config.transparent) {
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &opaque_popup_background);
  }
  return WEBKIT_WEB_VIEW(view);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  auto* state = page->shell;
  if (event == WEBKIT_LOAD_COMMITTED) forget_subscriptions(state->subscriptions, page->label);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (page->view && state->options.on_page_loaded) state->options.on_page_loaded(page->label);
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* page = static_cast<PageWindow*>(data);
  auto* state = page->shell;
  page->window = nullptr;
  page->view = nullptr;
  // A closed window is gone for good: nothing creates it again.
  {
    std::lock_guard guard(state->mutex);
    state->live_labels.erase(page->label);
  }
  forget_subscriptions(state->subscriptions, page->label);
  std::erase(state->window_order, page->label);
  // The record goes now: its handlers (this one too, which GLib allows while it runs) are
  // disconnected, so nothing of the view that outlives this call reaches it.
  std::unique_ptr<PageWindow> closed;
  auto found = state->windows.find(page->label);
  if (found != state->windows.end() && found->second.get() == page) {
    closed = std::move(found->second);
    state->windows.erase(found);
  }
}

void create_window(ShellState& state, const WindowConfig& config, GdkPixbuf* icon) {
  auto page = std::make_unique<PageWindow>();
  page->shell = &state;
  page->label = config.label;
  page->config = config;
  page->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(page->window);
  apply_settings(window, config);
  if (icon) gtk_window_set_icon(window, icon);

  WebKitWebView* related = nullptr;
  if (!state.window_order.empty()) {
    if (auto* first = find_page_window(state, state.window_order.front())) related = first->view;
  }
  page->view = make_view(state, *page, related);
  connect_page_calls(state, *page);
  watch_web_process(state, *page);
  page->connections.push_back(
      SignalConnection::connect(page->view, "load-changed", G_CALLBACK(on_load_changed), page.get()));
  page->connections.push_back(
      SignalConnection::connect(page->window, "destroy", G_CALLBACK(on_window_destroyed), page.get()));
  // A hidden window still exists on the display, unmapped, as on other desktops. Realized before
  // the view is added: a view realized inside a hidden window crashes its web process.
  if (!config.visible) gtk_widget_realize(page->window);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page->view));
  gtk_widget_show(GTK_WIDGET(page->view));
  webkit_web_view_load_uri(page->view, page_address(config.url).c_str());

  {
    std::lock_guard guard(state.mutex);
    state.live_labels.insert(config.label);
  }
  state.window_order.push_back(config.label);
  PageWindow* created = page.get();
  state.windows[config.label] = std::move(page);
  if (config.visible) {
    gtk_widget_show(created->window);
    if (config.focus) gtk_window_present(window);
  }
}

}  // namespace

void create_windows(ShellState& state) {
  GObjectPtr<GdkPixbuf> icon = default_icon(*state.context);
  if (icon) gtk_window_set_default_icon(icon.get());
  for (const auto& config : state.context->windows) {
    if (config.create) create_window(state, config, icon.get());
  }
}

PageWindow* find_page_window(ShellState& state, const std::string& label) {
  auto found = state.windows.find(label);
  return found == state.windows.end() ? nullptr : found->second.get();
}

bool show_page_window(ShellState& state, const std::string& label) {
  auto* page = find_page_window(state, label);
  if (!page || !page->window) return false;
  gtk_widget_show(page->window);
  return true;
}

bool hide_page_window(ShellState& state, const std::string& label) {
  auto* page = find_page_window(state, label);
  if (!page || !page->window) return false;
  gtk_widget_hide(page->window);
  return true;
}

bool focus_page_window(ShellState& state, const std::string& label) {
  auto* page = find_page_window(state, label);
  if (!page || !page->window) return false;
  gtk_window_present(GTK_WINDOW(page->window));
  return true;
}

}  // namespace wendra::platform::gtk
