/*
 * Shows file and message dialogs from the GTK main loop without blocking it, and answers each
 * request through its callback. A request is posted to the loop, where the widget is built, its
 * handlers are connected and it is shown; the answer comes later, as a "response" or "destroy"
 * signal. The state of an open dialog is attached to its widget as object data, so it lives as
 * long as the widget does. Whichever signal comes first gives the answer, and a finished flag
 * drops the later one. A save takes an extra step: the extension is added, then replacing an
 * existing file is confirmed.
 */
#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "ports/dialogs.h"
#include "backends/linux/gtk/gtk_adapters.h"
#include "backends/linux/gtk/gtk_window.h"
#include "backends/linux/gtk/gtk_main_loop.h"

namespace velumo::platform {
namespace {

// Captions of our own where the request gives none (the user-visible texts are Czech).
constexpr const char* kSaveCaption = "Uložit jako";
constexpr const char* kOpenCaption = "Otevřít";
constexpr const char* kReplaceCaption = "Potvrdit uložení jako";

// GTK's own translation of a stock label, so standard buttons read as the system's.
const char* gtk_label(const char* text) { return g_dgettext("gtk30", text); }

GtkWindow* owner() { return main_gtk_window(); }

// One open file dialog. Owned by the dialog widget (freed with it); answers once.
struct FileDialogRun {
  FileDialogRequest request;
  // Gets an empty list when the user cancels or the dialog is destroyed unanswered.
  std::function<void(std::vector<std::string>)> done;
  // Null once an answer is given or destruction has begun, so finish() never destroys the widget
  // twice.
  GtkWidget* dialog = nullptr;
  bool finished = false;

  void finish(std::vector<std::string> paths) {
    if (finished) return;
    // Set before the callback and the destroy below: the "destroy" handler calls finish() again
    // and must find it already answered.
    finished = true;
    GtkWidget* widget = std::exchange(dialog, nullptr);
    // Moved to a local, so the callable does not depend on this object while it runs.
    auto callback = std::move(done);
    callback(std::move(paths));
    // Last: destroying the widget may free this object.
    if (widget) gtk_widget_destroy(widget);
  }
};

// The chooser hands over both the list and its strings: each name is copied, then freed, and the
// list nodes go last. No selection gives a null list and so an empty vector.
std::vector<std::string> take_filenames(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(names);
  return paths;
}

// Asks before an existing file is replaced, without blocking the loop; the file dialog
// stays open when the user declines.
void confirm_replace(FileDialogRun* run, std::string path) {
  gchar* base = g_path_get_basename(path.c_str());
  GtkWidget* question = gtk_message_dialog_new(GTK_WINDOW(run->dialog),
                                               static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                               "Soubor %s již existuje.\nChcete jej nahradit?", base);
  g_free(base);
  gtk_window_set_title(GTK_WINDOW(question), kReplaceCaption);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Nahradit", GTK_RESPONSE_ACCEPT);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Zrušit", GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  // Holds `run` as a bare pointer. That works because the question is destroyed with its parent,
  // the file dialog, whose widget owns `run`.
  struct Ask {
    FileDialogRun* run;
    std::string path;
  };
  g_signal_connect_data(question, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                          auto* ask = static_cast<Ask*>(data);
                          // Both values are copied out first, because nothing may read `ask` after
                          // the destroy below.
                          FileDialogRun* run = ask->run;
                          std::string path = ask->path;
                          gtk_widget_destroy(GTK_WIDGET(self));  // frees `ask`
                          // Accepting ends the file dialog too. With any other response `run`
                          // stays unfinished, so the user can pick another name and get here
                          // again.
                          if (response == GTK_RESPONSE_ACCEPT) run->finish({std::move(path)});
                        }),
                        new Ask{run, std::move(path)},
                        [](gpointer data, GClosure*) { delete static_cast<Ask*>(data); }, G_CONNECT_DEFAULT);
  gtk_widget_show(question);
  if (GtkWidget* replace = gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT))
    gtk_widget_grab_focus(replace);
}

// Handles every response of the file dialog. Each path through it either finishes the run or hands
// it to confirm_replace, which may leave it open for another response.
void on_file_response(GtkDialog*, int response, gpointer data) {
  auto* run = static_cast<FileDialogRun*>(data);
  if (run->finished) return;
  // Cancel, Escape and the close box all end here, as an empty list.
  if (response != GTK_RESPONSE_ACCEPT) return run->finish({});
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(run->dialog);
  std::vector<std::string> paths = take_filenames(chooser);
  if (paths.empty()) return run->finish({});
  if (run->request.mode == FileDialogRequest::Mode::Open) return run->finish(std::move(paths));
  // GTK leaves the name as typed: the default extension is added here, before the
  // question about replacing, so the question is about the file that will be written.
  std::string path = with_default_extension(paths.front(), run->request.default_extension.value_or(""));
  if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return confirm_replace(run, std::move(path));
  run->finish({std::move(path)});
}

// Turns one file type into a chooser filter, splitting its pattern list at semicolons.
void add_file_type(GtkFileChooser* chooser, const FileType& type) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, type.name.c_str());
  std::size_t start = 0;
  // Runs one step past the end so that the last pattern is also cut off. With "*.png;*.jpg" the
  // semicolon at i = 5 yields "*.png" and sets start to 6; i = 11, the size, yields "*.jpg".
  for (std::size_t i = 0; i <= type.pattern.size(); ++i) {
    if (i < type.pattern.size() && type.pattern[i] != ';') continue;
    std::string pattern = type.pattern.substr(start, i - start);
    start = i + 1;
    // Doubled or trailing semicolons leave empty pieces, which add no pattern.
    if (pattern.empty()) continue;
    // "*.*" means every file, also those without a dot in their name.
    gtk_file_filter_add_pattern(filter, pattern == "*.*" ? "*" : pattern.c_str());
  }
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
}

// Builds and shows the dialog, then returns at once; `done` is called later from a signal handler,
// or right here if no widget could be made. Must run on the main thread.
void open_file_dialog(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) {
  const bool save = request.mode == FileDialogRequest::Mode::Save;
  // Save wins over `directory`, which is looked at only when opening.
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = request.title.value_or(save ? kSaveCaption : kOpenCaption);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), owner(), action, gtk_label("_Cancel"),
                                                  GTK_RESPONSE_CANCEL, gtk_label(save ? "_Save" : "_Open"),
                                                  GTK_RESPONSE_ACCEPT, nullptr);
  if (!dialog) return done({});
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Replacing is asked about by on_file_response, after the extension is added.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // A save stays single-selection, which is why on_file_response takes just the first path.
  if (!save) gtk_file_chooser_set_select_multiple(chooser, request.multiple);
  // Left unset, the option keeps GTK's own default instead of being read as false.
  if (request.can_create_directories) gtk_file_chooser_set_create_folders(chooser, *request.can_create_directories);
  for (const FileType& type : request.file_types) add_file_type(chooser, type);
  // A start folder GTK cannot use is skipped.
  if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
  // A save only prefills the name field, so the file need not exist. Opening selects a file by
  // full path: folder "/home/u" and name "a.txt" give "/home/u/a.txt", and a name without a start
  // folder is ignored.
  if (request.file_name) {
    if (save) {
      gtk_file_chooser_set_current_name(chooser, request.file_name->c_str());
    } else if (request.start_folder) {
      gchar* file = g_build_filename(request.start_folder->c_str(), request.file_name->c_str(), nullptr);
      gtk_file_chooser_select_filename(chooser, file);
      g_free(file);
    }
  }

  // `request` and `done` are moved from here on, so everything that reads them must stay above.
  auto* run = new FileDialogRun{std::move(request), std::move(done), dialog, false};
  // The widget now owns `run`. The signal handlers borrow the same pointer and must not delete it.
  g_object_set_data_full(G_OBJECT(dialog), "velumo-file-dialog", run,
                         [](gpointer p) { delete static_cast<FileDialogRun*>(p); });
  g_signal_connect(dialog, "response", G_CALLBACK(&on_file_response), run);
  // Closed with its owner (or otherwise destroyed) before an answer: nothing chosen.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* r = static_cast<FileDialogRun*>(data);
                     // The widget is already being destroyed, so finish() must not destroy it
                     // again.
                     r->dialog = nullptr;
                     r->finish({});
                   }),
                   run);
  gtk_widget_show(dialog);
}

// Labels for buttons that come without a caption; an id outside the four standard ones shows as
// "?".
const char* standard_label(int id) {
  switch (id) {
    case kButtonOk: return gtk_label("_OK");
    case kButtonCancel: return gtk_label("_Cancel");
    case kButtonYes: return gtk_label("_Yes");
    case kButtonNo: return gtk_label("_No");
    default: return "?";
  }
}

void open_message_dialog(MessageDialogRequest request, std::function<void(int)> done) {
  // Checked first because the first button is read below, which needs a non-empty list.
  if (request.buttons.empty()) return done(kDialogFailed);
  GtkMessageType type = request.icon == MessageIcon::Error     ? GTK_MESSAGE_ERROR
                        : request.icon == MessageIcon::Warning ? GTK_MESSAGE_WARNING
                                                               : GTK_MESSAGE_INFO;
  const char* icon_name = request.icon == MessageIcon::Error     ? "dialog-error"
                          : request.icon == MessageIcon::Warning ? "dialog-warning"
                                                                 : "dialog-information";
  // The message is passed as an argument to "%s", not as the format, so a text like "100 % done"
  // appears unchanged.
  GtkWidget* dialog = gtk_message_dialog_new(owner(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!dialog) return done(kDialogFailed);
  gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
  // GTK 3 message dialogs show no icon of their own; the image is set explicitly.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* image = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
  gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(dialog), image);
  gtk_widget_show(image);
  G_GNUC_END_IGNORE_DEPRECATIONS
  for (const MessageButton& button : request.buttons) {
    GtkWidget* widget = gtk_dialog_add_button(GTK_DIALOG(dialog),
                                              button.label ? button.label->c_str() : standard_label(button.id), button.id);
    // A caller's label is shown as written: an underscore is not a mnemonic marker.
    if (button.label) gtk_button_set_use_underline(GTK_BUTTON(widget), FALSE);
  }
  // The first button in the request is the one Enter activates, and it gets the focus once the
  // dialog is shown.
  const int first = request.buttons.front().id;
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), first);

  // Answers once, like FileDialogRun, but leaves destroying the widget to the response handler.
  struct Run {
    std::function<void(int)> done;
    bool finished = false;
    void finish(int outcome) {
      if (finished) return;
      finished = true;
      auto callback = std::move(done);
      callback(outcome);
    }
  };
  auto* run = new Run{std::move(done)};
  g_object_set_data_full(G_OBJECT(dialog), "velumo-message-dialog", run, [](gpointer p) { delete static_cast<Run*>(p); });
  // Answers before destroying: the destroy emits "destroy", whose handler would otherwise report
  // Cancel first. Pressing Yes thus gives finish(kButtonYes), and the finish(kButtonCancel) that
  // follows is dropped.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer data) {
                     auto* r = static_cast<Run*>(data);
                     // Escape and the close box answer GTK_RESPONSE_DELETE_EVENT: Cancel.
                     r->finish(response > 0 ? response : kButtonCancel);
                     gtk_widget_destroy(GTK_WIDGET(self));
                   }),
                   run);
  // Covers a dialog that goes away unanswered, for example together with its owner window; the
  // caller then gets Cancel.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Run*>(data)->finish(kButtonCancel);
                   }),
                   run);
  gtk_widget_show(dialog);
  if (GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), first)) gtk_widget_grab_focus(button);
}

// Keeps no state and touches no widget itself: both methods only post, so they can be called from
// any thread and return before the dialog exists.
class GtkDialogs final : public Dialogs {
 public:
  void show_file_dialog(FileDialogRequest request, std::function<void(std::vector<std::string>)> done) override {
    // `mutable` lets the task move its captures on, which is fine because a posted task runs once.
    post_to_main([request = std::move(request), done = std::move(done)]() mutable {
      open_file_dialog(std::move(request), std::move(done));
    });
  }
  void show_message_dialog(MessageDialogRequest request, std::function<void(int)> done) override {
    post_to_main([request = std::move(request), done = std::move(done)]() mutable {
      open_message_dialog(std::move(request), std::move(done));
    });
  }
};

}  // namespace

// Open dialogs hold no pointer to the returned object, so destroying it does not disturb them.
std::unique_ptr<Dialogs> make_gtk_dialogs() { return std::make_unique<GtkDialogs>(); }

}  // namespace velumo::platform
