// The ticket chat: loading, the 15-second refresh, the scroll rule, the
// shared picture downloads and their retry, sending and its failure.
#include "features/shared/support_chat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <gtkmm/textview.h>

#include "api/support_thread.h"
#include "runtime/one_shot.h"
#include "features/shared/support_image.h"
#include "support/pictures.h"
#include "features/support/ticket_screen.h"
#include "kit/overlay/picture_viewer.h"
#include "support_fixture.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

namespace {

using test::allNamed;
using test::named;
using test::settle;
using test::spinUntil;

class SupportChatTest : public test::SupportPagesTest {
 protected:
  void TearDown() override {
    // Destroys the window before the base fixture's teardown runs.
    shown.reset();
    SupportPagesTest::TearDown();
  }
  // A ticket of `email` with the given texts written by its owner.
  long long ticketOf(const std::string& email, const std::vector<std::string>& texts, bool picture = false) {
    std::string token = tokenOf(email);
    nlohmann::json create = {{"subject", "Чат"}, {"text", texts.at(0)}};
    if (picture) create["image"] = samplePictureBase64();
    long long id = backend().api("POST", "/support/tickets", token, &create).json().at("id");
    for (size_t i = 1; i < texts.size(); ++i) {
      nlohmann::json m = {{"text", texts[i]}};
      EXPECT_EQ(backend().api("POST", "/support/tickets/" + std::to_string(id) + "/messages", token, &m).status, 200);
    }
    return id;
  }
  void staffReply(long long id, nlohmann::json extra = nlohmann::json::object()) {
    extra["ticket"] = id;
    // A caller may pass an empty "text" explicitly. It is kept, because only a missing key gets
    // the default reply.
    if (!extra.contains("text")) extra["text"] = "Ответ поддержки";
    ASSERT_EQ(backend().api("POST", "/__dev/support/reply", "", &extra).status, 200);
  }
  std::string pictureOf(long long id, const std::string& email, size_t message = 0) {
    auto t = backend().api("GET", "/support/tickets/" + std::to_string(id), tokenOf(email)).json();
    return t.at("messages").at(message).at("image");
  }
  static std::string samplePictureBase64() {
    // A 4 × 3 PNG in Accent.
    return "iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEElEQVR4nGOI7vkPRww4OQC0whbJ6h7czwAAAABJRU5ErkJggg==";
  }
  // The user's chat page for ticket `id` on the stack, in a window.
  TicketScreen& openChat(long long id, int height = 640, unsigned refreshMs = SupportChat::kRefreshMs) {
    auto page = std::make_unique<TicketScreen>(context(), id, "Чат", refreshMs);
    TicketScreen& screen = *page;
    pages().push(std::move(page));
    if (!shown) shown = std::make_unique<test::Shown>(pages(), 480, height);
    settle();
    return screen;
  }
  static std::vector<SupportImage*> images(Gtk::Widget& root) {
    // The cast yields null for any widget named "support-image" that is not a SupportImage.
    std::vector<SupportImage*> out;
    for (auto* w : allNamed(root, "support-image")) out.push_back(dynamic_cast<SupportImage*>(w));
    return out;
  }
  // The picture above as a file.
  std::string realPicture(const std::string& name) {
    gsize n = 0;
    // Decodes the base64 picture above into raw bytes for the file, then frees the buffer GLib
    // allocated.
    guchar* raw = g_base64_decode(samplePictureBase64().c_str(), &n);
    std::string path = dir.file(name);
    test::writeFile(path, std::string(reinterpret_cast<char*>(raw), n));
    g_free(raw);
    return path;
  }
  std::unique_ptr<test::Shown> shown;
};

TEST_F(SupportChatTest, RefreshesEveryPeriodWhileItExistsAndNotAfter) {
  signedIn("chat-timer@quorvel.test");
  long long id = ticketOf("chat-timer@quorvel.test", {"Раз"});
  const std::string path = "/support/tickets/" + std::to_string(id);
  // With a 250 ms period, three or more requests mean the load at opening plus at least two ticks.
  openChat(id, 640, 250);
  // At once, then on every tick.
  ASSERT_TRUE(spinUntil([&] { return requestsFor(path) >= 3; }));
  pages().pop();
  settle();
  int after = requestsFor(path);
  // At 250 ms, one second covers four periods. A page that was popped must make no further
  // requests in that time.
  test::spinFor(1000);  // four periods
  EXPECT_EQ(requestsFor(path), after);
}

// A server slower than the refresh period still gets to answer: a tick
// leaves the load that waits alone instead of starting it over.
TEST_F(SupportChatTest, ATickLeavesTheLoadThatWaitsAlone) {
  signedIn("chat-slow@quorvel.test");
  long long id = ticketOf("chat-slow@quorvel.test", {"Раз"});
  int calls = 0;
  // The first load waits on this until the test sets it, simulating a server slower than the
  // period.
  OneShot<bool> answerFirst;
  SupportChat chat(
      context(),
      [&]() -> Task<SupportThread> {
        // The first answer comes only when the test lets it.
        if (++calls == 1) co_await answerFirst;
        co_return co_await state->api.supportThread(id);
      },
      [](std::string, std::optional<Bytes>) -> Task<void> { co_return; }, false, {}, 100);
  test::Shown window(chat, 480, 640);
  test::spinFor(800);  // eight periods
  // Eight ticks passed while the first load was pending, yet none of them called the loader again.
  EXPECT_EQ(calls, 1);
  answerFirst.set(true);
  ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }));
  // After the slow answer arrives, ticking resumes with new loads.
  ASSERT_TRUE(spinUntil([&] { return calls >= 3; })) << "the ticks go on once it answered";
}

TEST_F(SupportChatTest, ScrollsToTheEndOnlyWhenMessagesArrive) {
  signedIn("chat-scroll@quorvel.test");
  std::vector<std::string> texts;
  for (int i = 0; i < 14; ++i) texts.push_back("Сообщение номер " + std::to_string(i + 1) + ", довольно длинное, в две строки");
  long long id = ticketOf("chat-scroll@quorvel.test", texts);
  auto& chat = openChat(id, 560).chat();
  ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }));
  auto* scroller = named<Gtk::ScrolledWindow>(chat, "chat-messages");
  auto adj = scroller->get_vadjustment();
  // Allows one pixel of slack when checking that the view is at the bottom.
  auto atEnd = [&] { return adj->get_value() >= adj->get_upper() - adj->get_page_size() - 1; };
  // The thread must be more than one and a half views long, or scrolling up could not be told
  // apart from staying at the end.
  ASSERT_GT(adj->get_upper(), adj->get_page_size() * 1.5) << "the thread must be longer than the view";
  ASSERT_TRUE(spinUntil(atEnd)) << "the first thread opens at its end";

  // The reader scrolls up; a refresh with the same messages leaves them there.
  adj->set_value(0);
  settle();
  // A reload that brings the same messages must not move the view back to the end.
  test::runTask(chat.reload());
  settle();
  EXPECT_EQ(adj->get_value(), 0);

  // A new message moves the view to the end.
  staffReply(id);
  test::runTask(chat.reload());
  // Only the staff reply counts as theirs here, so there is exactly one such bubble.
  EXPECT_EQ(allNamed(chat, "bubble-theirs").size(), 1u);
  ASSERT_TRUE(spinUntil(atEnd));
}

// A long thread opens with its latest messages; scrolling to the top shows
// earlier ones; an arriving message adds its bubble and keeps the others.
TEST_F(SupportChatTest, LongThreadShowsItsEndAndANewMessageAddsOneBubble) {
  signedIn("chat-long@quorvel.test");
  // Every count except the chat is zero, so the dev seed makes a single ticket of 2000 messages
  // and returns its id as "chat_ticket".
  nlohmann::json seed = {{"email", "chat-long@quorvel.test"}, {"servers", 0},   {"users", 0},
                         {"payments", 0},                     {"tickets", 0},   {"leads", 0},
                         {"consents", 0},                     {"installs", 0},  {"own_tickets", 0},
                         {"chat", 2000}};
  auto seeded = backend().api("POST", "/__dev/large-data", "", &seed);
  ASSERT_EQ(seeded.status, 200) << seeded.body;
  long long id = seeded.json().at("chat_ticket");
  auto& chat = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }, 20000));
  settle();
  auto bubbles = [&] {
    auto mine = allNamed(chat, "bubble-mine"), theirs = allNamed(chat, "bubble-theirs");
    mine.insert(mine.end(), theirs.begin(), theirs.end());
    return mine;
  };
  EXPECT_EQ(chat.thread()->messages.size(), 2000u);
  // Of the 2000 messages loaded, only the latest kShownAtOnce are turned into bubbles.
  EXPECT_EQ(bubbles().size(), SupportChat::kShownAtOnce);
  auto* last = named<Gtk::Label>(*bubbles().back(), "bubble-text");
  ASSERT_NE(last, nullptr);

  // A new message: the bubbles shown stay the same widgets, one is added.
  auto before = bubbles();
  staffReply(id, {{"text", "Новый ответ"}});
  test::runTask(chat.reload());
  settle();
  auto after = bubbles();
  ASSERT_EQ(after.size(), before.size() + 1);
  // Every bubble from before is still the same widget, so the new message was appended without
  // rebuilding the list.
  for (auto* b : before) EXPECT_NE(std::find(after.begin(), after.end(), b), after.end());

  // The top of the list brings the earlier messages in.
  auto* scroller = named<Gtk::ScrolledWindow>(chat, "chat-messages");
  scroller->get_vadjustment()->set_value(0);
  settle();
  // Scrolling to the top brings in another batch. The +1 is the reply added above.
  ASSERT_TRUE(spinUntil([&] { return bubbles().size() >= 2 * SupportChat::kShownAtOnce + 1; }, 5000));
  // A scroll offset above zero after the batch is added keeps the reader at the message he was
  // reading instead of leaving him at the top.
  EXPECT_GT(scroller->get_vadjustment()->get_value(), 0) << "the reader stays at the message he was reading";
}

TEST_F(SupportChatTest, BubblesOfOnePictureShareOneDownload) {
  signedIn("chat-shared@quorvel.test");
  long long id = ticketOf("chat-shared@quorvel.test", {"Вот скриншот"}, true);
  std::string picture = pictureOf(id, "chat-shared@quorvel.test");
  // The staff reply reuses the user's image id with an empty text. That gives two bubbles for one
  // picture, which must cost a single download.
  staffReply(id, {{"text", ""}, {"image_id", picture}});
  auto& chat = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] {
    auto all = images(chat);
    return all.size() == 2 && all[0]->shown() == SupportImage::Shown::picture &&
           all[1]->shown() == SupportImage::Shown::picture;
  }));
  EXPECT_EQ(requestsFor("/support/files/" + picture), 1);
  // Mine on the right, theirs on the left.
  EXPECT_EQ(named<Gtk::Widget>(chat, "bubble-mine")->get_halign(), Gtk::ALIGN_END);
  EXPECT_EQ(named<Gtk::Widget>(chat, "bubble-theirs")->get_halign(), Gtk::ALIGN_START);

  // A tap on the picture opens the viewer over everything; Escape closes it.
  auto* thumb = images(chat)[0]->get_children().at(0);
  test::clickCentre(*thumb);
  // Its pixels are made off the main loop first.
  ASSERT_TRUE(spinUntil([&] { return pages().layers() == 1; }));
  EXPECT_NE(dynamic_cast<PictureViewer*>(pages().topLayer()), nullptr);
  test::sendKey(shown->window, GDK_KEY_Escape);
  ASSERT_TRUE(spinUntil([&] { return pages().layers() == 0; }));
}

// What a backend may serve as a message's picture, also a hostile or faulty
// one: nothing is decoded beyond the pixel limit, nothing downloaded beyond
// the size limit of uploads, and each gets its note in place.
TEST_F(SupportChatTest, PictureInputsAtShow) {
  signedIn("chat-inputs@quorvel.test");
  long long id = ticketOf("chat-inputs@quorvel.test", {"Скриншоты"});
  struct Case {
    const char* what;
    std::string bytes;
    SupportImage::Shown shown;
    const char* note;  // null: the picture itself
  } cases[] = {
      {"a picture", test::pngPicture(400, 300), SupportImage::Shown::picture, nullptr},
      {"a picture of exactly 4 MB", test::pngPicture(40, 30, 4194304), SupportImage::Shown::picture, nullptr},
      {"a bomb", test::pngBomb(20000), SupportImage::Shown::tooLarge, "Картинка слишком большая, чтобы её показать"},
      {"huge: over the download limit", test::pngPicture(40, 30, 4194305), SupportImage::Shown::failed,
       "Картинка не загрузилась"},
      {"zero bytes", "", SupportImage::Shown::failed, "Картинка не загрузилась"},
      {"not a picture", std::string("\x89PNG\r\n\x1a\n") + "не картинка", SupportImage::Shown::failed,
       "Картинка не загрузилась"},
  };
  // Each case becomes one staff reply carrying its raw bytes. The images are then expected in the
  // same order as the cases.
  for (const auto& c : cases) staffReply(id, {{"text", c.what}, {"raw_image", test::base64(c.bytes)}});
  auto& chat = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] {
    auto all = images(chat);
    return all.size() == std::size(cases) &&
           std::none_of(all.begin(), all.end(), [](auto* i) { return i->shown() == SupportImage::Shown::loading; });
  }, 30000));
  auto all = images(chat);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(all[i]->shown(), cases[i].shown);
    std::string note;
    // The note is the text of the image's label child, or empty when there is none.
    for (auto* w : all[i]->get_children())
      if (auto* l = dynamic_cast<Gtk::Label*>(w)) note = l->get_text();
    EXPECT_EQ(note, cases[i].note ? cases[i].note : "");
  }
}

TEST_F(SupportChatTest, FailedDownloadShowsTheNoteAndTheNextDisplayRetries) {
  signedIn("chat-retry@quorvel.test");
  long long id = ticketOf("chat-retry@quorvel.test", {"Скриншот"}, true);
  std::string path = "/support/files/" + pictureOf(id, "chat-retry@quorvel.test");
  // The file download fails exactly once, so the first chat shows the note and the second gets the
  // picture.
  nlohmann::json fail = {{"path", path}, {"times", 1}};
  ASSERT_EQ(backend().api("POST", "/__dev/fail-next", "", &fail).status, 200);

  auto& first = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] { return images(first).size() == 1 && images(first)[0]->shown() == SupportImage::Shown::failed; }));
  bool noted = false;
  for (auto* w : images(first)[0]->get_children())
    if (auto* l = dynamic_cast<Gtk::Label*>(w)) noted = l->get_text() == "Картинка не загрузилась";
  EXPECT_TRUE(noted);
  pages().pop();
  settle();

  auto& second = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] { return images(second).size() == 1 && images(second)[0]->shown() == SupportImage::Shown::picture; }));
  // Two requests in all show that the failure was not remembered: opening the chat again
  // downloaded anew.
  EXPECT_EQ(requestsFor(path), 2);
}

TEST_F(SupportChatTest, SendFailureKeepsTextAndPictureThenSendsBoth) {
  signedIn("chat-send@quorvel.test");
  long long id = ticketOf("chat-send@quorvel.test", {"Начало"});
  auto& chat = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }));
  auto buffer = named<Gtk::TextView>(chat, "chat-field")->get_buffer();
  const std::string path = "/support/tickets/" + std::to_string(id) + "/messages";

  // Spaces only and no picture: nothing is sent.
  buffer->set_text("   ");
  named<Gtk::Button>(chat, "chat-send-button")->clicked();
  settle();
  EXPECT_EQ(requestsFor(path, "POST"), 0);

  buffer->set_text("  Вот ещё  ");
  named<Gtk::Button>(chat, "chat-picture-button")->clicked();
  ASSERT_TRUE(chooseFile(realPicture("shot.png")));
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(chat, "image-preview") != nullptr; }));

  nlohmann::json fail = {{"path", path}, {"times", 1}, {"status", 400}, {"detail", "Сообщение не принято"}};
  ASSERT_EQ(backend().api("POST", "/__dev/fail-next", "", &fail).status, 200);
  named<Gtk::Button>(chat, "chat-send-button")->clicked();
  ASSERT_TRUE(spinUntil([&] { return pages().messages().shown(); }));
  EXPECT_EQ(pages().messages().text(), "Сообщение не принято");
  ASSERT_TRUE(spinUntil([&] { return !chat.sending(); }));
  // The failed send leaves the field exactly as typed, spaces included, and the picture still
  // attached.
  EXPECT_EQ(buffer->get_text(), "  Вот ещё  ");
  EXPECT_NE(test::findNamed(chat, "image-preview"), nullptr);

  named<Gtk::Button>(chat, "chat-send-button")->clicked();
  // The retry sends both. Afterwards the field and the preview are cleared, and the stored text is
  // trimmed.
  ASSERT_TRUE(spinUntil([&] { return !chat.sending() && chat.thread() && chat.thread()->messages.size() == 2; }));
  EXPECT_EQ(buffer->get_text(), "");
  EXPECT_EQ(test::findNamed(chat, "image-preview"), nullptr);
  const auto& sent = chat.thread()->messages.back();
  EXPECT_EQ(sent.text, "Вот ещё");
  EXPECT_TRUE(sent.image.has_value());
}

TEST_F(SupportChatTest, PictureAloneGoesWithAnEmptyText) {
  signedIn("chat-picture@quorvel.test");
  long long id = ticketOf("chat-picture@quorvel.test", {"Начало"});
  auto& chat = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }));
  named<Gtk::Button>(chat, "chat-picture-button")->clicked();
  ASSERT_TRUE(chooseFile(realPicture("alone.png")));
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(chat, "image-preview") != nullptr; }));
  named<Gtk::Button>(chat, "chat-send-button")->clicked();
  ASSERT_TRUE(spinUntil([&] { return chat.thread()->messages.size() == 2 && !chat.sending(); }));
  // A picture with no typed text goes out with an empty text rather than being refused.
  EXPECT_EQ(chat.thread()->messages.back().text, "");
  EXPECT_TRUE(chat.thread()->messages.back().image.has_value());
}

TEST_F(SupportChatTest, NotesAndHintsByViewerAndStatus) {
  signedIn("user@quorvel.test");
  std::string token = tokenOf("user@quorvel.test");
  long long resolved = 0;
  // Finds a resolved ticket among the user's seeded tickets, taking the last one listed. The test
  // needs at least one to exist.
  for (const auto& t : backend().api("GET", "/support/tickets", token).json())
    if (t.at("status") == "resolved") resolved = t.at("id");
  ASSERT_NE(resolved, 0);
  long long fresh = ticketOf("user@quorvel.test", {"Только что написал"});
  struct Case {
    long long id;
    bool staff;
    bool note;
    const char* hint;
  } cases[] = {
      {fresh, false, true, "Сообщение"},
      {fresh, true, false, "Сообщение"},
      {resolved, false, false, "Написать — обращение откроется снова"},
      {resolved, true, false, "Сообщение"},
  };
  context();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + (c.staff ? " staff" : " user"));
    int threads = 0;
    SupportChat chat(
        context(), [this, id = c.id] { return state->api.supportThread(id); },
        [](std::string, std::optional<Bytes>) -> Task<void> { co_return; }, c.staff,
        SupportChat::Hooks{.loaded = [&] { ++threads; }});
    test::Shown window(chat, 480, 640);
    ASSERT_TRUE(spinUntil([&] { return threads == 1; }));
    auto* note = named<Gtk::Label>(chat, "chat-note");
    EXPECT_EQ(note != nullptr, c.note);
    if (note) {
      EXPECT_EQ(note->get_text(), "Мы получили обращение и ответим здесь. Обычно в течение нескольких часов.");
    }
    EXPECT_EQ(named<Gtk::Label>(chat, "chat-hint")->get_text(), c.hint);
    EXPECT_NE(test::findNamed(chat, "support-status-chip"), nullptr);
  }
}

TEST_F(SupportChatTest, StaffHooksRunInOrderAndTheHeaderFollowsChanges) {
  signedIn("chat-hooks@quorvel.test");
  long long id = ticketOf("chat-hooks@quorvel.test", {"Вопрос"});
  std::vector<std::string> calls;
  int headers = 0;
  context();
  SupportChat chat(
      context(), [this, id] { return state->api.supportThread(id); },
      [](std::string, std::optional<Bytes>) -> Task<void> { co_return; }, true,
      SupportChat::Hooks{.header =
                             [&](const SupportThread& t) {
                               ++headers;
                               auto label = std::make_unique<Gtk::Label>("#" + std::to_string(t.ticket.id));
                               label->set_name("staff-header");
                               return std::unique_ptr<Gtk::Widget>(std::move(label));
                             },
                         .loaded = [&] { calls.push_back("loaded"); },
                         .thread = [&](const SupportThread& t) { calls.push_back("thread " + std::to_string(t.messages.size())); }});
  test::Shown window(chat, 480, 640);
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 2; }));
  // For each load, the thread hook runs before the loaded hook.
  EXPECT_EQ(calls, (std::vector<std::string>{"thread 1", "loaded"}));
  ASSERT_NE(named<Gtk::Label>(chat, "staff-header"), nullptr);
  EXPECT_EQ(named<Gtk::Label>(chat, "staff-header")->get_text(), "#" + std::to_string(id));
  // Staff: staff messages are the viewer's own, and no note for the user.
  EXPECT_EQ(test::findNamed(chat, "chat-note"), nullptr);
  test::runTask(chat.reload());
  // A reload with unchanged messages keeps the existing header. A new message builds a new one.
  EXPECT_EQ(headers, 1) << "the same thread keeps its header";
  staffReply(id);
  test::runTask(chat.reload());
  EXPECT_EQ(headers, 2);
  // In staff view, the staff reply is one of the viewer's own bubbles and the user's first message
  // is the other side's.
  EXPECT_EQ(allNamed(chat, "bubble-mine").size(), 1u);
  EXPECT_EQ(allNamed(chat, "bubble-theirs").size(), 1u);
  EXPECT_EQ(calls.back(), "loaded");
  EXPECT_EQ(calls[calls.size() - 2], "thread 2");
}

TEST_F(SupportChatTest, FirstLoadFailureOffersRetryThenTheThread) {
  signedIn("chat-first@quorvel.test");
  long long id = ticketOf("chat-first@quorvel.test", {"Раз"});
  // The first thread load fails once with this detail, which must appear in the info panel next to
  // a retry button.
  nlohmann::json fail = {{"path", "/support/tickets/" + std::to_string(id)}, {"times", 1}, {"status", 400},
                         {"detail", "Обращение недоступно"}};
  ASSERT_EQ(backend().api("POST", "/__dev/fail-next", "", &fail).status, 200);
  auto& chat = openChat(id).chat();
  ASSERT_TRUE(spinUntil([&] { return test::findNamed(chat, "support-info") != nullptr &&
                                     test::findNamed(chat, "support-info")->get_mapped(); }));
  EXPECT_EQ(named<Gtk::Label>(chat, "info-text")->get_text(), "Обращение недоступно");
  named<Gtk::Button>(chat, "retry-button")->clicked();
  ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }));
  // After the retry succeeds, the message list is mapped in place of the info panel.
  ASSERT_TRUE(spinUntil([&] { return named<Gtk::Widget>(chat, "chat-messages")->get_mapped(); }));
}

TEST_F(SupportChatTest, BubblesTakeSeventyEightPercentUpToFiveHundredTwenty) {
  signedIn("chat-width@quorvel.test");
  std::string longText;
  // Forty words are long enough that the bubble grows to its widest allowed width.
  for (int i = 0; i < 40; ++i) longText += "слово ";
  long long id = ticketOf("chat-width@quorvel.test", {longText});
  struct Case {
    int window;
    int expected;
  } cases[] = {{480, int(480 * 0.78)}, {900, 520}};
  for (const auto& c : cases) {
    auto page = std::make_unique<TicketScreen>(context(), id, "Чат");
    auto& chat = page->chat();
    test::Shown window(*page, c.window, 640);
    ASSERT_TRUE(spinUntil([&] { return chat.thread() != nullptr; }));
    settle();
    auto* bubble = named<Gtk::Widget>(chat, "bubble-mine");
    ASSERT_NE(bubble, nullptr);
    EXPECT_NEAR(bubble->get_allocated_width(), c.expected, 2) << c.window;
  }
}

}  // namespace
}  // namespace quorvel
