#pragma once
// The picture of a chat message. Pictures are downloaded once per run: one
// cache for the whole process maps a picture identifier to its pending or
// finished download, so bubbles that show the same picture share it. A
// failed download leaves the cache, and the next display tries again.
// Pixels are made off the main loop and only as large as shown: the bubble
// keeps a copy 180 px high, the viewer one that fits 4096 × 4096.
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "api/client.h"
#include "kit/data/page_tasks.h"

namespace quorvel {

class SupportImage : public Gtk::Box {
 public:
  // `open` shows the whole picture (the viewer); called on a tap.
  using Open = std::function<void(Glib::RefPtr<Gdk::Pixbuf>)>;
  SupportImage(ApiClient& api, std::string pictureId, Open open);
  ~SupportImage() override;

  enum class Shown { loading, picture, failed, tooLarge };
  Shown shown() const { return state; }

  static constexpr int kHeight = 180;
  static constexpr int kViewerSide = 4096;

 private:
  Task<void> showBytes(std::shared_ptr<const Bytes> bytes);
  Task<void> openViewer();
  void showFailure(const char* text, Shown why);

  std::string id;
  Open open;
  std::shared_ptr<const Bytes> bytes;
  bool opening = false;
  Shown state = Shown::loading;
  std::unique_ptr<Gtk::Widget> content;
  PageTasks tasks;
};

}  // namespace quorvel
