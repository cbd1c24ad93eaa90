#pragma once
// Confines a style sheet to the program's own windows, so that windows GTK
// opens for us (the file chooser) keep the desktop's look.
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace quorvel {

// The class that marks the program's own windows for the theme.
constexpr const char* kThemedWindowClass = "qv-window";
void markThemedWindow(GtkWindow* window);

// Each selector of `css` gets "window.<windowClass> " in front; a selector of
// the window itself gets the class, and "*" covers the window and everything
// in it. Tooltips and menus are left as they are: GTK shows them in windows
// of their own. At-rules, comments, blocks and line breaks stay unchanged.
std::string scopeCss(const std::string& css, const std::string& windowClass);

}  // namespace quorvel
