#pragma once
typedef struct _GtkWidget GtkWidget;

namespace quorvel {
// The module's start routine: prepares the window, opens the settings and
// installs the root view inside `view`.
void startModule(GtkWidget* view);
}  // namespace quorvel
