// The new ticket form: what it sends, when it may send, the picture's size
// bound and leaving while it sends.
#include "features/support/new_ticket_screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtkmm/textview.h>
#include <gtkmm/togglebutton.h>

#include "features/support/ticket_screen.h"
#include "kit/widgets/gradient_button.h"
#include "support_fixture.h"

namespace quorvel {
namespace {

using test::allNamed;
using test::named;
using test::settle;
using test::spinUntil;

class NewTicketTest : public test::SupportPagesTest {
 protected:
  // The form on the stack (real router: sending replaces it by the chat).
  NewTicketScreen& open() {
    context(false);
    auto page = std::make_unique<NewTicketScreen>(context(false));
    NewTicketScreen& form = *page;
    pages().push(std::move(page));
    if (!shown) shown = std::make_unique<test::Shown>(pages(), 480, 900);
    settle();
    return form;
  }
  void type(NewTicketScreen& form, const std::string& text) {
    // Replaces the whole buffer rather than appending, so each call starts from the given text
    // alone.
    named<Gtk::TextView>(form, "ticket-text")->get_buffer()->set_text(text);
    settle();
  }
  GradientButton& sendButton(NewTicketScreen& form) { return *named<GradientButton>(form, "send-button"); }
  void pickTopic(NewTicketScreen& form, const std::string& topic) {
    // Clicks every chip whose label matches the topic, skipping any named widget that is not a
    // toggle button. Clicking an active chip turns it off again.
    for (auto* w : allNamed(form, "topic-chip")) {
      auto* chip = dynamic_cast<Gtk::ToggleButton*>(w);
      if (chip && chip->get_label() == topic) chip->clicked();
    }
    settle();
  }
  std::unique_ptr<test::Shown> shown;
};

TEST_F(NewTicketTest, SendsTrimmedTextTheSubjectRuleAndTheRecord) {
  signedIn("new-ticket@quorvel.test");
  struct Case {
    std::vector<std::string> taps;  // chips tapped, in order
    const char* subject;
    bool diagnostics;
  } cases[] = {
      {{}, "", true},
      {{"Другое"}, "", true},
      {{"Оплата и подписка"}, "Оплата и подписка", false},
      {{"Не подключается", "Медленно работает"}, "Медленно работает", true},  // one chip at most
      {{"Медленно работает", "Медленно работает"}, "", true},                // tapped twice: none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    auto& form = open();
    for (const auto& t : c.taps) pickTopic(form, t);
    int chosen = 0;
    for (auto* w : allNamed(form, "topic-chip")) chosen += dynamic_cast<Gtk::ToggleButton*>(w)->get_active();
    // Counts the active chips. A non-empty subject means one chip is on. An empty subject still
    // leaves one chip on when it was tapped once ("Другое" is active but sends no subject).
    // Otherwise none is on, as when the same chip is tapped twice.
    EXPECT_EQ(chosen, c.subject[0] ? 1 : (c.taps.size() == 1 ? 1 : 0));
    if (!c.diagnostics) named<Gtk::Switch>(form, "diagnostics-switch")->set_active(false);
    // Leading and trailing spaces and newlines must be cut before sending, as the expected "text"
    // below shows.
    type(form, "  \n Не грузится страница банка  \n");
    ASSERT_TRUE(sendButton(form).enabled());
    sendButton(form).clicked();
    // The form gives its place to the new ticket's chat.
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<TicketScreen*>(pages().top()) != nullptr; }));
    // Depth 1 means the chat replaced the form instead of being pushed over it.
    EXPECT_EQ(pages().depth(), 1);
    auto body = lastBody("/support/tickets");
    EXPECT_EQ(body.at("subject"), c.subject);
    EXPECT_EQ(body.at("text"), "Не грузится страница банка");
    // No picture was attached, so the body must carry no "image" key at all.
    EXPECT_FALSE(body.contains("image"));
    EXPECT_EQ(body.contains("diagnostics"), c.diagnostics);
    if (c.diagnostics) {
      EXPECT_EQ(body.at("diagnostics").at("platform"), "linux");
    }
    // Pops the chat so the next case starts again from an empty stack.
    pages().pop();
    settle();
  }
}

TEST_F(NewTicketTest, BlankTextKeepsSendDisabled) {
  signedIn("blank@quorvel.test");
  auto& form = open();
  EXPECT_FALSE(sendButton(form).enabled());
  // A fresh form has diagnostics switched on and the cursor in the text field.
  EXPECT_TRUE(named<Gtk::Switch>(form, "diagnostics-switch")->get_active());
  EXPECT_TRUE(named<Gtk::TextView>(form, "ticket-text")->is_focus());
  // Text made only of spaces, tabs or newlines never enables sending.
  for (const char* text : {"   ", "\n\t \n", " "}) {
    type(form, text);
    EXPECT_FALSE(sendButton(form).enabled()) << "[" << text << "]";
  }
  type(form, " а ");
  EXPECT_TRUE(sendButton(form).enabled());
  type(form, "");
  EXPECT_FALSE(sendButton(form).enabled());
}

TEST_F(NewTicketTest, TextStopsAtFiveThousandCharacters) {
  signedIn("long@quorvel.test");
  auto& form = open();
  auto buffer = named<Gtk::TextView>(form, "ticket-text")->get_buffer();
  Glib::ustring chunk;
  // 4990 characters plus the 15 inserted next make 5005. Only the first 10 of the second insert
  // fit under the limit, which the substring check below confirms: "абвгдеёжзи".
  for (int i = 0; i < 4990; ++i) chunk += "ж";
  buffer->insert_at_cursor(chunk);
  buffer->insert_at_cursor("абвгдеёжзийклмн");
  EXPECT_EQ(buffer->get_char_count(), NewTicketScreen::kMaxChars);
  // Once the limit is reached, even one more character is refused outright.
  buffer->insert_at_cursor("x");
  EXPECT_EQ(buffer->get_char_count(), NewTicketScreen::kMaxChars);
  EXPECT_EQ(Glib::ustring(buffer->get_text()).substr(4990), "абвгдеёжзи");
}

TEST_F(NewTicketTest, LeavingWhileSendingDoesNotOpenTheChat) {
  signedIn("leaving@quorvel.test");
  auto& form = open();
  type(form, "Уйду, не дождавшись");
  // Makes each of the three hosts hang, so the ticket POST stays pending while the page is popped.
  for (const char* d : {"m1.localhost", "m2.localhost", "m3.localhost"}) backend().setFault(d, "hang");
  sendButton(form).clicked();
  ASSERT_TRUE(spinUntil([&] { return requestsFor("/support/tickets", "POST") == 1; }));
  EXPECT_TRUE(sendButton(form).busy());
  pages().pop();
  // Releases the hung request after the form is gone. The test then checks that its late answer
  // pushes neither a chat page nor a layer.
  backend().resetFaults();
  settle();
  EXPECT_EQ(pages().depth(), 0);
  EXPECT_EQ(pages().layers(), 0);
}

TEST_F(NewTicketTest, PictureSizeBoundAndBytesSentUnchanged) {
  signedIn("picture-size@quorvel.test");
  auto& form = open();
  // 4194304 bytes is exactly 4 MiB and is accepted. One byte more must be rejected.
  std::string exact = pictureFile("exact.png", 4194304);
  std::string over = pictureFile("over.png", 4194305);

  named<Gtk::Button>(form, "attach-button")->clicked();
  ASSERT_TRUE(chooseFile(over));
  settle();
  // An oversized pick attaches nothing and only shows the message.
  EXPECT_EQ(test::findNamed(form, "image-preview"), nullptr);
  EXPECT_TRUE(pages().messages().shown());
  EXPECT_EQ(pages().messages().text(), "Картинка больше 4 МБ — выберите поменьше");

  named<Gtk::Button>(form, "attach-button")->clicked();
  ASSERT_TRUE(chooseFile(exact));
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(form, "image-preview") != nullptr; }));
  // While a picture is attached, the attach button stays hidden.
  EXPECT_FALSE(named<Gtk::Button>(form, "attach-button")->get_visible());

  // The close mark takes it off again; a second choice attaches it anew.
  named<Gtk::Button>(form, "image-preview-remove")->clicked();
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(form, "image-preview") == nullptr; }));
  EXPECT_TRUE(named<Gtk::Button>(form, "attach-button")->get_visible());
  named<Gtk::Button>(form, "attach-button")->clicked();
  ASSERT_TRUE(chooseFile(exact));
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(form, "image-preview") != nullptr; }));

  type(form, "Скриншот ровно на 4 МБ");
  sendButton(form).clicked();
  // A longer timeout than usual leaves time to upload the 4 MiB picture.
  ASSERT_TRUE(spinUntil([&] { return dynamic_cast<TicketScreen*>(pages().top()) != nullptr; }, 30000));
  // What the server keeps is the file, byte for byte.
  std::string token = tokenOf("picture-size@quorvel.test");
  // Reads back the only ticket, takes the image id of its first message and downloads that file
  // with the user's token. The bytes must equal the chosen file exactly.
  auto list = backend().api("GET", "/support/tickets", token).json();
  ASSERT_EQ(list.size(), 1u);
  auto thread = backend().api("GET", "/support/tickets/" + std::to_string(list[0].at("id").get<long long>()), token).json();
  std::string picture = thread.at("messages")[0].at("image");
  auto file = backend().request("GET", "api.m1.localhost", "/support/files/" + picture, "",
                                {{"Authorization", "Bearer " + token}});
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(file.body, test::readFile(exact));
}

// What the chooser may hand over: only a regular file is read, never more
// than the limit and a byte, and only a picture that whoever opens the
// ticket can decode is attached.
TEST_F(NewTicketTest, PictureInputsAtAttach) {
  signedIn("picture-inputs@quorvel.test");
  const std::string good = pictureFile("good.png", 0);
  // Each helper creates its entry in the test directory and returns its path. The link and pipe
  // helpers also check that creating it succeeded.
  auto file = [&](const char* name, const std::string& bytes) {
    test::writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  auto link = [&](const char* name, const std::string& target) {
    EXPECT_EQ(symlink(target.c_str(), dir.file(name).c_str()), 0);
    return dir.file(name);
  };
  auto fifo = [&](const char* name) {
    EXPECT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
    return dir.file(name);
  };
  struct Case {
    const char* what;
    std::string path;
    bool attached;
    const char* message;  // null: none
  } cases[] = {
      {"a picture", good, true, nullptr},
      {"a link to a picture", link("linked.png", good), true, nullptr},
      {"a bomb", file("bomb.png", test::pngBomb(20000)), false, "Картинка больше 40 мегапикселей — выберите поменьше"},
      {"huge", pictureFile("huge.png", 4194305), false, "Картинка больше 4 МБ — выберите поменьше"},
      {"endless: a pipe", fifo("endless.png"), false, nullptr},
      {"a link to a device", link("zero.png", "/dev/zero"), false, nullptr},
      {"zero bytes", file("empty.png", ""), false, nullptr},
      {"not a picture", file("text.png", "Это просто текст"), false,
       "Это не картинка — выберите PNG, JPEG, GIF, BMP или WebP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& form = open();
    // Dismisses any message left by an earlier case so that each check sees only this case's
    // message.
    pages().messages().dismiss();
    settle();
    named<Gtk::Button>(form, "attach-button")->clicked();
    ASSERT_TRUE(chooseFile(c.path));
    // Each case ends one of three ways: attached with no message, rejected with a specific
    // message, or rejected silently. Pipes, device links and empty files fall in the silent group.
    if (c.attached) {
      ASSERT_TRUE(spinUntil([&] { return test::findNamed(form, "image-preview") != nullptr; }));
      EXPECT_FALSE(pages().messages().shown());
    } else if (c.message) {
      ASSERT_TRUE(spinUntil([&] { return pages().messages().shown(); }));
      EXPECT_EQ(pages().messages().text(), c.message);
    } else {
      // With no event to wait for, the test gives a silent rejection 300 ms to show a message it
      // must not show.
      test::spinFor(300);
      EXPECT_FALSE(pages().messages().shown());
    }
    EXPECT_EQ(test::findNamed(form, "image-preview") != nullptr, c.attached);
    // The form is usable again at once: nothing is left reading.
    EXPECT_EQ(named<Gtk::Button>(form, "attach-button")->get_visible(), !c.attached);
    pages().pop();
    settle();
  }
}

TEST_F(NewTicketTest, FailedCreationKeepsEverything) {
  signedIn("create-fails@quorvel.test");
  auto& form = open();
  pickTopic(form, "Не открываются сайты");
  type(form, "Не открывается");
  named<Gtk::Switch>(form, "diagnostics-switch")->set_active(false);
  // The test backend fails only the next ticket POST with status 400. The detail text is what the
  // user must see.
  nlohmann::json fail = {{"path", "/support/tickets"}, {"times", 1}, {"status", 400}, {"detail", "Слишком часто"}};
  ASSERT_EQ(backend().api("POST", "/__dev/fail-next", "", &fail).status, 200);
  sendButton(form).clicked();
  ASSERT_TRUE(spinUntil([&] { return pages().messages().shown(); }));
  EXPECT_EQ(pages().messages().text(), "Слишком часто");
  EXPECT_FALSE(sendButton(form).busy());
  EXPECT_TRUE(sendButton(form).enabled());
  // After the failure, the text, the diagnostics choice and the page itself are all left as they
  // were.
  EXPECT_EQ(named<Gtk::TextView>(form, "ticket-text")->get_buffer()->get_text(), "Не открывается");
  EXPECT_FALSE(named<Gtk::Switch>(form, "diagnostics-switch")->get_active());
  EXPECT_EQ(pages().top(), &form);
  // Sent again, it goes through with the same topic.
  sendButton(form).clicked();
  ASSERT_TRUE(spinUntil([&] { return dynamic_cast<TicketScreen*>(pages().top()) != nullptr; }));
  EXPECT_EQ(lastBody("/support/tickets").at("subject"), "Не открываются сайты");
}

}  // namespace
}  // namespace quorvel
