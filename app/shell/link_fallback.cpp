/*
 * Asks in a dialog whether to copy the address the browser did not open, and copies it when the
 * person agrees.
 */
#include "shell/link_fallback.h"

#include "kit/overlay/dialog.h"
#include "kit/widgets/clipboard.h"
#include "shell/page_stack.h"

namespace quorvel {

Task<void> offerAddress(PageStack& pages, std::string url) {
  auto dialog = std::make_unique<Dialog>("Браузер не открылся", "Откройте страницу сами: " + url, "Скопировать адрес",
                                        false);
  OneShot<bool> answer = dialog->answer();
  pages.present(std::move(dialog));
  // A false answer copies nothing and shows no message.
  if (!co_await answer) co_return;
  copyText(url);
  pages.showMessage("Адрес скопирован");
}

}  // namespace quorvel
