#include "platform/file_dialogs_gtk.hpp"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include "platform/file_dialogs.hpp"

namespace trovik::platform {

std::string case_insensitive_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte) != 0 && byte < 0x80) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(byte));
            pattern += static_cast<char>(std::toupper(byte));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Taken literally, not as a wildcard.
            pattern += '[';
            pattern += c;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

bool start_gtk() {
    static const bool started = [] {
        // Left alone, GTK would switch to the environment's locale, and a decimal comma would
        // then creep into every number the program prints.
        gtk_disable_setlocale();
        bool ok = gtk_init_check(nullptr, nullptr) == TRUE;
        if (!ok) std::fputs("File dialogs are unavailable: GTK could not be started\n", stderr);
        return ok;
    }();
    return started;
}

namespace {

std::atomic<std::uintptr_t> parent_window{0};
std::atomic<std::uint64_t> closed_count{0};

// The main window is not GTK's own: its X11 window stands in as the parent.
void make_transient(GtkWidget* widget, gpointer) {
    const std::uintptr_t parent = parent_window.load();
    GdkDisplay* display = gtk_widget_get_display(widget);
    if (parent == 0 || !GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(parent));
    if (foreign == nullptr) return;
    gdk_window_set_transient_for(gtk_widget_get_window(widget), foreign);
    // The dialog holds what it needs; the wrapper itself can go.
    g_object_unref(foreign);
}

// The chooser brings up its location entry on the press of the "/" that starts a typed path
// and moves the focus into it; the release arrives before the entry is on the screen, and GTK
// would hand it over only to refuse it with a critical message. Such a key is dropped here
// instead, as GTK drops it.
gboolean drop_key_for_hidden_focus(GtkWidget* window, GdkEventKey*, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    return focus != nullptr && !gtk_widget_get_realized(focus) ? TRUE : FALSE;
}

}  // namespace

void set_dialog_parent(std::uintptr_t native_window) { parent_window.store(native_window); }

std::uint64_t dialogs_closed() { return closed_count.load(); }

int run_owned_dialog(GtkDialog* dialog) {
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
    g_signal_connect(dialog, "realize", G_CALLBACK(make_transient), nullptr);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(drop_key_for_hidden_focus), nullptr);
    g_signal_connect(dialog, "key-release-event", G_CALLBACK(drop_key_for_hidden_focus), nullptr);
    const int response = gtk_dialog_run(dialog);
    gtk_widget_hide(GTK_WIDGET(dialog));
    // Let GTK take the dialog off the screen before the caller goes on working.
    while (gtk_events_pending()) gtk_main_iteration();
    closed_count.fetch_add(1);
    return response;
}

namespace {

std::filesystem::path take_filename(gchar* name) {
    std::filesystem::path path(name);  // GLib's file name encoding: the bytes as stored
    g_free(name);
    return path;
}

class GtkFileDialogs final : public FileDialogs {
public:
    std::optional<std::filesystem::path> pick_file(const FileFilter& filter) override {
        std::optional<std::filesystem::path> result;
        run(GTK_FILE_CHOOSER_ACTION_OPEN, &filter, false, [&](GtkFileChooser* chooser) {
            if (gchar* name = gtk_file_chooser_get_filename(chooser)) result = take_filename(name);
        });
        return result;
    }

    std::optional<std::vector<std::filesystem::path>> pick_files(
        const std::optional<FileFilter>& filter) override {
        std::optional<std::vector<std::filesystem::path>> result;
        run(GTK_FILE_CHOOSER_ACTION_OPEN, filter ? &*filter : nullptr, true, [&](GtkFileChooser* chooser) {
            std::vector<std::filesystem::path> paths;
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = names; item != nullptr; item = item->next) {
                paths.emplace_back(static_cast<const char*>(item->data));
            }
            g_slist_free_full(names, g_free);
            if (!paths.empty()) result = std::move(paths);
        });
        return result;
    }

    std::optional<std::filesystem::path> pick_folder(const std::optional<std::filesystem::path>& start_folder) override {
        std::optional<std::filesystem::path> result;
        run(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, false,
            [&](GtkFileChooser* chooser) {
                if (gchar* name = gtk_file_chooser_get_filename(chooser)) result = take_filename(name);
            },
            [&](GtkFileChooser* chooser) {
                // Without a folder GTK opens on its recent files, where nothing can be selected.
                if (start_folder) gtk_file_chooser_set_current_folder(chooser, start_folder->c_str());
            });
        return result;
    }

    std::optional<std::filesystem::path> save_file(
        const FileFilter& filter, const std::string& proposed_name,
        const std::optional<std::filesystem::path>& start_folder) override {
        std::optional<std::filesystem::path> result;
        run(GTK_FILE_CHOOSER_ACTION_SAVE, &filter, false,
            [&](GtkFileChooser* chooser) {
                if (gchar* name = gtk_file_chooser_get_filename(chooser)) result = take_filename(name);
            },
            [&](GtkFileChooser* chooser) {
                gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
                if (start_folder) gtk_file_chooser_set_current_folder(chooser, start_folder->c_str());
                if (!proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());
            });
        return result;
    }

private:

    using ChooserStep = std::function<void(GtkFileChooser*)>;

    void run(GtkFileChooserAction action, const FileFilter* filter, bool multiple, const ChooserStep& accept,
             const ChooserStep& prepare = {}) {
        if (!start_gtk()) return;  // on first use: most runs never open a dialog
        // A chooser dialog of GTK's own rather than GtkFileChooserNative, which cannot be given a
        // parent window that GTK did not make.
        const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
        GtkWidget* widget = gtk_file_chooser_dialog_new(
            nullptr, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
            saving ? "_Save" : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select" : "_Open",
            GTK_RESPONSE_ACCEPT, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_ACCEPT);
        auto* chooser = GTK_FILE_CHOOSER(widget);
        gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        if (filter != nullptr) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();
            gtk_file_filter_set_name(gtk_filter, filter->name.c_str());
            for (const std::string& extension : filter->extensions) {
                gtk_file_filter_add_pattern(gtk_filter, case_insensitive_pattern(extension).c_str());
            }
            gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the reference
        }
        if (prepare) prepare(chooser);
        // Runs a nested main loop until the user answers.
        const int response = run_owned_dialog(GTK_DIALOG(widget));
        if (response == GTK_RESPONSE_ACCEPT) accept(chooser);
        gtk_widget_destroy(widget);
        while (gtk_events_pending()) gtk_main_iteration();
    }
};

}  // namespace

FileDialogs& native_file_dialogs() {
    static GtkFileDialogs dialogs;
    return dialogs;
}

}  // namespace trovik::platform

namespace trovik::platform {

namespace {

class GtkConfirmDialog final : public ConfirmDialog {
public:
    bool ask(const ConfirmQuestion& question) override {
        // Without GTK nobody can agree, and nothing is replaced.
        if (!start_gtk()) return false;
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                                   "%s", question.question.c_str());
        if (!question.details.empty()) {
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.details.c_str());
        }
        // The labels are the program's texts, not mnemonics.
        GtkWidget* no = gtk_dialog_add_button(GTK_DIALOG(dialog), question.no.c_str(), GTK_RESPONSE_NO);
        GtkWidget* yes = gtk_dialog_add_button(GTK_DIALOG(dialog), question.yes.c_str(), GTK_RESPONSE_YES);
        gtk_button_set_use_underline(GTK_BUTTON(no), FALSE);
        gtk_button_set_use_underline(GTK_BUTTON(yes), FALSE);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
        const int response = run_owned_dialog(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        while (gtk_events_pending()) gtk_main_iteration();
        return response == GTK_RESPONSE_YES;
    }
};

}  // namespace

ConfirmDialog& native_confirm_dialog() {
    static GtkConfirmDialog dialog;
    return dialog;
}

}  // namespace trovik::platform
