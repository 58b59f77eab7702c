#pragma once
// Pieces of the GTK file dialogs that are worth checking on their own.

#include <string>
#include <string_view>

typedef struct _GtkDialog GtkDialog;

namespace trovik::platform {

// GTK matches filter patterns with exact letter case; "pdf" gives "*.[pP][dD][fF]" so that
// "A.PDF" is offered as well.
std::string case_insensitive_pattern(std::string_view extension);

// Starts GTK once (later calls give the first answer). GTK keeps the process's locale as the
// program set it. False when GTK cannot start (no display).
bool start_gtk();

// Runs `dialog` (gtk_dialog_run) as the main window's own: transient for the window given to
// set_dialog_parent and modal; counted in dialogs_closed once it has closed. Every GTK dialog of
// the program goes through it.
int run_owned_dialog(GtkDialog* dialog);

}  // namespace trovik::platform
