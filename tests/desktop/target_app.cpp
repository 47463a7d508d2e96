// The program the desktop tests type into: one window with one text field (first argument: its
// text; second: the window title, "Wendra test target" by default). Every change of the field's
// text is printed as one line "text: <text>".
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

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 2 ? argv[2] : "Wendra test target");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
  GtkWidget* field = gtk_entry_new();
  if (argc > 1) gtk_entry_set_text(GTK_ENTRY(field), argv[1]);
  g_signal_connect(field, "changed", G_CALLBACK(print_text), nullptr);
  gtk_container_add(GTK_CONTAINER(window), field);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
