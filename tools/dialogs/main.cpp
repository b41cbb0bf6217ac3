// velnor-dialogs: shows the open, save or folder dialog that the host's
// script asks for, as a GTK dialog. Contract with the host: exit 0 and the
// chosen path plus a line break on standard output when confirmed; exit 0 and
// nothing when cancelled; exit 1 and a message on standard error otherwise.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/dialogs/script.hpp"

namespace {

using velnor::dialogs::DialogKind;
using velnor::dialogs::DialogRequest;

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

// A script's filter patterns match without regard to case, and "*.*" matches
// every name; GTK globs are case-sensitive and "*.*" needs a dot.
std::string gtk_pattern(const std::string& pattern) {
  if (pattern == "*.*") return "*";
  std::string out;
  for (char c : pattern) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) {
      out += '[';
      out += static_cast<char>(g_ascii_tolower(c));
      out += static_cast<char>(g_ascii_toupper(c));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// The overwrite question, asked in the same language as the rest of the
// dialog whatever the locale.
GtkFileChooserConfirmation confirm_overwrite(GtkFileChooser* chooser, gpointer) {
  gchar* file = gtk_file_chooser_get_filename(chooser);
  gchar* base = file ? g_path_get_basename(file) : g_strdup("");
  GtkWidget* question =
      gtk_message_dialog_new(GTK_WINDOW(chooser), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                             "%s は既に存在します。\n上書きしますか?", base);
  gtk_window_set_title(GTK_WINDOW(question), "名前を付けて保存の確認");
  gtk_dialog_add_buttons(GTK_DIALOG(question), "いいえ", GTK_RESPONSE_NO, "はい", GTK_RESPONSE_YES, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_YES);
  const gint answer = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  g_free(base);
  g_free(file);
  return answer == GTK_RESPONSE_YES ? GTK_FILE_CHOOSER_CONFIRMATION_ACCEPT_FILENAME
                                    : GTK_FILE_CHOOSER_CONFIRMATION_SELECT_AGAIN;
}

// The chooser for the request's kind, with its title and buttons.
GtkWidget* new_chooser(const DialogRequest& req) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  const char* accept = "開く";
  switch (req.kind) {
    case DialogKind::open_file:
      title = req.title.value_or("開く");
      break;
    case DialogKind::save_file:
      action = GTK_FILE_CHOOSER_ACTION_SAVE;
      title = req.title.value_or("名前を付けて保存");
      accept = "保存";
      break;
    case DialogKind::folder:
      action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      title = req.description.value_or("フォルダーの選択");
      accept = "選択";
      break;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), nullptr, action, "キャンセル",
                                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  return dialog;
}

// The save dialog's overwrite question and proposed name.
void set_up_save(GtkFileChooser* chooser, const DialogRequest& req) {
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, req.overwrite_prompt);
  g_signal_connect(chooser, "confirm-overwrite", G_CALLBACK(confirm_overwrite), nullptr);
  if (!req.file_name) return;
  const auto& name = *req.file_name;
  const auto slash = name.rfind('/');
  if (slash != std::string::npos && !name.empty() && name[0] == '/') {
    // A full path names the folder as well.
    gtk_file_chooser_set_current_folder(chooser, slash == 0 ? "/" : name.substr(0, slash).c_str());
    gtk_file_chooser_set_current_name(chooser, name.substr(slash + 1).c_str());
  } else {
    gtk_file_chooser_set_current_name(chooser, name.c_str());
  }
}

int show(const DialogRequest& req) {
  GtkWidget* dialog = new_chooser(req);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (req.filter) {
    for (const auto& entry : *req.filter) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, entry.label.c_str());
      for (const auto& pat : entry.patterns) gtk_file_filter_add_pattern(f, gtk_pattern(pat).c_str());
      gtk_file_chooser_add_filter(chooser, f);  // the chooser takes the filter
    }
  }
  if (req.initial_directory && !req.initial_directory->empty()) {
    gtk_file_chooser_set_current_folder(chooser, req.initial_directory->c_str());
  }
  if (req.kind == DialogKind::save_file) set_up_save(chooser, req);
  if (req.kind == DialogKind::folder) {
    gtk_file_chooser_set_create_folders(chooser, req.show_new_folder_button);
    // The description also stands inside the dialog, where it shows without
    // a window manager's title bar.
    if (req.description) {
      GtkWidget* label = gtk_label_new(req.description->c_str());
      gtk_widget_show(label);
      gtk_file_chooser_set_extra_widget(chooser, label);
    }
  }

  gtk_window_present(GTK_WINDOW(dialog));
  const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  std::string chosen;
  bool confirmed = false;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(chooser);
    if (file == nullptr) {
      gtk_widget_destroy(dialog);
      return fail("velnor-dialogs: the chosen item is not a local file");
    }
    chosen = file;
    g_free(file);
    confirmed = true;
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();

  if (confirmed) {
    chosen += '\n';
    if (std::fwrite(chosen.data(), 1, chosen.size(), stdout) != chosen.size() || std::fflush(stdout) != 0) {
      return fail(std::string("velnor-dialogs: cannot write the path: ") + std::strerror(errno));
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto parsed = velnor::dialogs::parse_arguments(arguments);
  if (auto* refusal = std::get_if<std::string>(&parsed)) return fail(*refusal);
  const auto& req = std::get<DialogRequest>(parsed);

  // The chooser stores its view settings on every change; without a session
  // bus that ends in a warning per change on standard error. Nothing here
  // needs them to persist.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  // GTK's own option parsing must not see the six arguments.
  if (!gtk_init_check(nullptr, nullptr)) return fail("velnor-dialogs: cannot open the display");
  return show(req);
}
