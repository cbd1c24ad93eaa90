// Copying puts the text on the display's clipboard, where any program (here
// GTK's own reader) finds it. The Wayland side is in tests/wayland/seat.
#include <gtkmm/clipboard.h>

#include "kit/widgets/clipboard.h"
#include "support/ui_harness.h"

namespace quorvel::test {
namespace {

TEST_F(UiTest, CopiedTextIsOnTheClipboardAndReplacesTheLastCopy) {
  for (const std::string text : {"https://quorvel.net/r/ab12cd", "ссылка с пробелами и «кавычками»"}) {
    copyText(text);
    EXPECT_EQ(Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(), text);
  }
}

}  // namespace
}  // namespace quorvel::test
