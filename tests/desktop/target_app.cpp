// The program the desktop tests type into: one window with one text field (first argument: its
// text; second: the window title, "Wendra test target" by default; third: a delay in ms by which
// its copy puts the selection on the clipboard late, as a busy program would). Every change of
// the field's text is printed as one line "text: <text>".
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

// One line per change: line breaks in the text are printed as the two characters \n.
void print_text(GtkEditable* field, gpointer) {
  std::string text = gtk_entry_get_text(GTK_ENTRY(field));
  std::string line = "text: ";
  for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

unsigned copy_delay_ms = 0;

gboolean put_on_clipboard(gpointer data) {
  auto* text = static_cast<std::string*>(data);
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text->data(), static_cast<gint>(text->size()));
  std::printf("copied late\n");
  std::fflush(stdout);
  delete text;
  return G_SOURCE_REMOVE;
}

// Copies the selection only after the delay, instead of the entry's own copy.
void copy_late(GtkEntry* field, gpointer) {
  int start = 0, end = 0;
  if (gtk_editable_get_selection_bounds(GTK_EDITABLE(field), &start, &end)) {
    gchar* selected = gtk_editable_get_chars(GTK_EDITABLE(field), start, end);
    g_timeout_add(copy_delay_ms, put_on_clipboard, new std::string(selected));
    g_free(selected);
  }
  g_signal_stop_emission_by_name(field, "copy-clipboard");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 2 ? argv[2] : "Wendra test target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  GtkWidget* field = gtk_entry_new();
  if (argc > 1) gtk_entry_set_text(GTK_ENTRY(field), argv[1]);
  g_signal_connect(field, "changed", G_CALLBACK(print_text), nullptr);
  if (argc > 3 && (copy_delay_ms = static_cast<unsigned>(std::stoul(argv[3]))) > 0) {
    g_signal_connect(field, "copy-clipboard", G_CALLBACK(copy_late), nullptr);
  }
  gtk_container_add(GTK_CONTAINER(window), field);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
