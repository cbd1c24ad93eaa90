#pragma once
typedef struct _GtkWidget GtkWidget;

namespace quorvel {
// The module's start routine: prepares the window, opens the settings and
// installs the root view inside `view`.
void startModule(GtkWidget* view);
// Ends what startModule began, newest first: the application state, the
// desktop lifecycle, the backend client, the settings.
void stopModule();
}  // namespace quorvel
