#pragma once
// The staff console: the header with the back arrow and "Админ-панель", and
// nine tabs. A tab's content is built when it is shown and destroyed when it
// is left, so coming back loads it again and a left tab stops its work.
#include <memory>

#include "kit/controls/tab_shell.h"
#include "kit/layout/page_scaffold.h"

namespace quorvel {

struct PageContext;

class AdminScreen : public PageScaffold {
 public:
  explicit AdminScreen(PageContext& context);
  TabShell& tabs() { return shell; }

  // The tab titles, in order.
  static const char* const kTabs[9];

 private:
  PageContext& ctx;
  TabShell shell;
};

}  // namespace quorvel
