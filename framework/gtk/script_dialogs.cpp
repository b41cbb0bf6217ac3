/*
 * Shows the page's alert, confirm and parsed-question prompt dialogs as GTK message boxes over the
 * view's toplevel window. on_script_dialog builds the box, keeps a referenced WebKit dialog and
 * the parsed question in a heap Pending, and returns at once. on_response later writes the answer
 * into the dialog, closes it and frees everything. A prompt whose default text yields no answers,
 * and any other dialog kind, gets FALSE so WebKit handles it.
 */
#include "framework/gtk/script_dialogs.hpp"

#include "framework/gtk/rules.hpp"

#include <gtk/gtk.h>

namespace velnor::fw::gtk {
namespace {

constexpr const char* kOkLabel = "OK";
constexpr const char* kCancelLabel = "キャンセル";

// Owned by the box's response handler; the question's answers and cancel index turn button ids
// back into answer text.
struct Pending {
  WebKitScriptDialog* dialog;
  Question question;
};

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  WebKitScriptDialog* dialog = pending->dialog;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      // Escape and the window's close button answer like キャンセル
      webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      // responses are answer indexes; Escape and closing give the cancel one
      const auto& answers = pending->question.answers;
      // Any id outside the answers, such as the negative ids GTK gives for Escape or closing,
      // picks the cancel index: with three answers and cancel 2, closing the window sets the text
      // to answers[2].
      const std::size_t chosen = response >= 0 && static_cast<std::size_t>(response) < answers.size()
                                     ? static_cast<std::size_t>(response)
                                     : pending->question.cancel;
      webkit_script_dialog_prompt_set_text(dialog, answers[chosen].c_str());
      break;
    }
    default:
      break;
  }
  // Closing lets the page's waiting call return; the unref balances the ref taken in
  // on_script_dialog, and the Pending and the box are freed with it.
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
  delete pending;
  gtk_widget_destroy(GTK_WIDGET(box));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  Question question;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    question = parse_question(webkit_script_dialog_prompt_get_default_text(dialog));
    if (question.answers.empty()) return FALSE;
  } else if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    return FALSE;
  }

  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // With no toplevel window the box gets no parent, and its title falls back to empty below.
  GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  // the window's title (the product name), not the page's address
  const gchar* title = parent ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(GTK_WINDOW(box), title ? title : "");

  GtkWidget* chosen = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    // Each button's response id is its answer's index, which on_response uses to look the answer
    // up.
    for (std::size_t i = 0; i < question.answers.size(); ++i) {
      GtkWidget* button =
          gtk_dialog_add_button(GTK_DIALOG(box), question.answers[i].c_str(), static_cast<gint>(i));
      if (i == question.cancel) chosen = button;
    }
    // a reflexive Enter gives the safe answer
    gtk_dialog_set_default_response(GTK_DIALOG(box), static_cast<gint>(question.cancel));
  } else if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    chosen = gtk_dialog_add_button(GTK_DIALOG(box), kCancelLabel, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), kOkLabel, GTK_RESPONSE_OK);
    // a reflexive Enter must not say yes to a question
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  } else {
    chosen = gtk_dialog_add_button(GTK_DIALOG(box), kOkLabel, GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
  gtk_widget_grab_focus(chosen);

  // Answered later, from the box's response: the page waits until then.
  webkit_script_dialog_ref(dialog);
  auto* pending = new Pending{dialog, std::move(question)};
  g_signal_connect(box, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show(box);
  // TRUE tells WebKit the dialog is handled here, so it shows none of its own.
  return TRUE;
}

}  // namespace

void install_script_dialogs(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace velnor::fw::gtk
