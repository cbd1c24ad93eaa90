// Every console view that loads: a reload that fails keeps what the view
// shows and says why in the message bar of the page in view.
#include "features/admin/installs_tab.h"
#include "features/admin/overview_tab.h"
#include "features/admin/payments_tab.h"
#include "features/admin/support_tab.h"
#include "features/admin/users_tab.h"
#include "kit/overlay/message_bar.h"
#include "shell/page_stack.h"
#include "console_fixture.h"

namespace quorvel::admin {
namespace {

class ConsoleReloadTest : public test::ConsoleTest {
 protected:
  void failEverywhere(const char* fault) {
    for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, fault);
  }
};

TEST_F(ConsoleReloadTest, AFailedReloadKeepsTheContentAndShowsTheMessageBar) {
  // context(false) builds the page context that AdminSupportTab needs. The other tabs take the
  // client and page stack directly.
  PageContext& ctx = context(false);
  struct Case {
    const char* what;
    std::function<std::unique_ptr<Gtk::Widget>()> make;
    std::function<LoadViewBase&(Gtk::Widget&)> view;
  };
  // Each case pairs a factory with an accessor for the LoadViewBase to drive. The chart case
  // reaches the chart card's own view inside an OverviewTab.
  const Case cases[] = {
      {"users", [&] { return std::make_unique<UsersTab>(*api, pages()); },
       [](Gtk::Widget& w) -> LoadViewBase& { return static_cast<UsersTab&>(w).list(); }},
      {"payments", [&] { return std::make_unique<PaymentsTab>(*api, pages()); },
       [](Gtk::Widget& w) -> LoadViewBase& { return static_cast<PaymentsTab&>(w).list(); }},
      {"support desk", [&] { return std::make_unique<AdminSupportTab>(ctx); },
       [](Gtk::Widget& w) -> LoadViewBase& { return static_cast<AdminSupportTab&>(w).list(); }},
      {"overview", [&] { return std::make_unique<OverviewTab>(*api, pages()); },
       [](Gtk::Widget& w) -> LoadViewBase& { return static_cast<OverviewTab&>(w).view(); }},
      {"chart", [&] { return std::make_unique<OverviewTab>(*api, pages()); },
       [](Gtk::Widget& w) -> LoadViewBase& { return static_cast<OverviewTab&>(w).chartCard().view(); }},
      {"installs", [&] { return std::make_unique<AdminInstallsTab>(*api, pages()); },
       [](Gtk::Widget& w) -> LoadViewBase& { return static_cast<AdminInstallsTab&>(w).view(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Faults from the last case are cleared and its message dismissed, so each case's first load
    // succeeds. The message check then sees only this case's bar.
    backend().resetFaults();
    pages().messages().dismiss();
    auto widget = c.make();
    test::Shown shown(*widget, 480, 1000);
    LoadViewBase& view = c.view(*widget);
    ASSERT_TRUE(test::spinUntil([&] { return !view.isLoading(); }));
    // The first load must end in content, because the point is what a failed reload does to a view
    // that already shows data.
    ASSERT_EQ(view.phase(), LoadViewBase::Phase::content);
    failEverywhere("json403");
    view.load();
    // Checked right after load() returns: a reload over shown content keeps the content phase
    // instead of switching to a spinner.
    EXPECT_EQ(view.phase(), LoadViewBase::Phase::content) << "no spinner over what is shown";
    // 30000 ms allows for the failing requests to all three hosts.
    ASSERT_TRUE(test::spinUntil([&] { return !view.isLoading(); }, 30000));
    // settle lets the message bar be shown before it is read.
    test::settle();
    EXPECT_EQ(view.phase(), LoadViewBase::Phase::content);
    ASSERT_TRUE(pages().messages().shown());
    // The json403 fault makes every view report "Доступ запрещён" in the page stack's message bar.
    EXPECT_EQ(pages().messages().text(), "Доступ запрещён");
  }
}

}  // namespace
}  // namespace quorvel::admin
