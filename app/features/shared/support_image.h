#pragma once
// The picture of a chat message. Pictures are downloaded once per run: one
// cache for the whole process maps a picture identifier to its pending or
// finished download, so bubbles that show the same picture share it. A
// failed download leaves the cache, and the next display tries again.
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

  enum class Shown { loading, picture, failed };
  Shown shown() const { return state; }

  static constexpr int kHeight = 180;

 private:
  void showBytes(const std::shared_ptr<const Bytes>& bytes);
  void showFailure();

  std::string id;
  Open open;
  Shown state = Shown::loading;
  std::unique_ptr<Gtk::Widget> content;
  PageTasks tasks;
};

}  // namespace quorvel
