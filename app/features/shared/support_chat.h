#pragma once
// The conversation of one support ticket, refreshing itself: the user's
// ticket screen and the staff console's ticket screen show it. It loads the
// thread at once and every 15 s while it exists, keeps the reader's scroll
// position unless a new message arrived, and sends text and a picture
// through the action it is given.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/textview.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.h"
#include "api/support_thread.h"
#include "kit/data/load_view.h"
#include "kit/data/page_tasks.h"
#include "runtime/task.h"

namespace quorvel {

struct PageContext;
class SupportStatusChip;
namespace support {
class ImagePreview;
}  // namespace support

class SupportChat : public Gtk::Box {
 public:
  // Yields the thread to show.
  using Load = std::function<Task<SupportThread>()>;
  // Sends a message: the trimmed text (empty when only a picture goes) and
  // the picture's bytes.
  using Send = std::function<Task<void>(std::string text, std::optional<Bytes> picture)>;
  // Optional additions; each runs after every successful load.
  struct Hooks {
    // A block shown above the messages, built for the first thread and
    // again whenever a load brings a changed one.
    std::function<std::unique_ptr<Gtk::Widget>(const SupportThread&)> header;
    // Runs after `thread`.
    std::function<void()> loaded;
    // Runs first, with the thread.
    std::function<void(const SupportThread&)> thread;
  };

  // `staff`: the viewer is staff, so staff messages are "mine".
  // `refreshMs`: the period of the refresh.
  SupportChat(PageContext& context, Load load, Send send, bool staff, Hooks hooks = {},
              unsigned refreshMs = kRefreshMs);
  ~SupportChat() override;

  // Loads the thread again; shows it and runs the hooks. A failure is shown
  // only while no thread has been shown yet.
  Task<void> reload();

  // The thread shown, null until the first successful load.
  const SupportThread* thread() const { return view.current() ? &*view.current() : nullptr; }
  bool sending() const { return isSending; }

  static constexpr unsigned kRefreshMs = 15000;
  // Messages shown when a thread opens; scrolling to the top shows as many
  // earlier ones again.
  static constexpr std::size_t kShownAtOnce = 60;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Task<void> sendNow();
  Task<void> pickPicture();
  void show(const SupportThread& thread);
  void showThread(bool messagesChanged);
  void rebuildMessages();
  Gtk::Widget& makeBubble(const SupportMessage& message);
  void showEarlier();
  void keepDistanceFromEnd();
  void setPending(std::optional<Bytes> bytes);
  void refreshComposer();
  void updateHint();
  void jumpToEndSoon();
  void scrollToEnd();
  std::string composerText() const;

  PageContext& ctx;
  Load load;
  Send send;
  bool staff;
  Hooks hooks;

  long shownCount = -1;  // messages in the thread shown last
  std::optional<Bytes> pending;
  bool isSending = false;
  bool stickToEnd = false;
  bool jumping = false;
  int lastWidth = -1;

  Gtk::Box threadView{Gtk::ORIENTATION_VERTICAL};
  Gtk::ScrolledWindow scroller;
  Gtk::Box list{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box headerSlot{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Widget> headerBlock;
  std::unique_ptr<SupportStatusChip> chip;
  Gtk::Box messages{Gtk::ORIENTATION_VERTICAL, 10};
  std::vector<std::unique_ptr<Gtk::Widget>> bubbles;  // of messages shownFrom… in order
  std::vector<std::string> shownKeys;                   // what each bubble shows
  std::size_t shownFrom = 0;
  std::optional<double> fromEnd;  // distance from the end to keep after earlier messages came in
  std::unique_ptr<Gtk::Label> note;
  std::string shownSignature;
  std::string shownHeaderKey;
  Gtk::Box pendingSlot{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<support::ImagePreview> preview;
  Gtk::Box composer{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button pictureButton;
  Gtk::Overlay fieldOverlay;
  Gtk::ScrolledWindow fieldScroller;
  Gtk::TextView field;
  Gtk::Label hint;
  Gtk::Button sendButton;
  Gtk::Stack sendFace;
  LoadView<SupportThread> view;
  PageTasks tasks;
};

}  // namespace quorvel
