#pragma once
// The pages of the window, one above the other: the bottom page (sign-in or
// home) and the pages pushed over it, then the layers (sheets, dialogs) and
// the message bar on top. Only the page in view is shown; it alone gets the
// keyboard: Escape (and the mouse's back button) closes the top layer, else
// the top page; other keys go to the page in view's own handler, so the
// home page's F5 does nothing while settings are open. Tab stays inside the
// top layer, or the page in view.
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/data/writes.h"
#include "kit/overlay/message_bar.h"
#include "shell/page_hooks.h"

typedef struct _GtkWidget GtkWidget;
#include "runtime/task.h"

namespace quorvel {

class Modal;

// A widget remembered without keeping it alive (null once it is gone).
class FocusMemo {
 public:
  explicit FocusMemo(GtkWidget* widget);
  ~FocusMemo();
  FocusMemo(const FocusMemo&) = delete;
  FocusMemo& operator=(const FocusMemo&) = delete;
  GtkWidget* get() const { return widget; }

 private:
  GtkWidget* widget;
};

class PageStack : public Gtk::Overlay {
 public:
  PageStack();
  ~PageStack() override;

  // The page at the bottom, replacing the earlier one; pushed pages stay.
  void setBottom(std::unique_ptr<Gtk::Widget> page);
  Gtk::Widget* bottom() const { return base.get(); }

  // Shows `page` above everything opened so far. `onEnded` runs once the
  // page has left the stack, whichever way it went.
  void push(std::unique_ptr<Gtk::Widget> page, std::function<void()> onEnded = {});
  // Closes the top page (never the bottom one).
  void pop();
  // Puts `page` in place of the top page (or pushes it when none is pushed).
  void replace(std::unique_ptr<Gtk::Widget> page, std::function<void()> onEnded = {});
  // Closes every layer and every page above the bottom one.
  void clear();
  // Pages above the bottom one.
  int depth() const { return int(pages.size()); }
  // The page in view: the top pushed page, else the bottom one.
  Gtk::Widget* top() const;

  // Shows a sheet or dialog above the pages until it closes itself.
  void present(std::unique_ptr<Modal> layer);
  Modal* topLayer() const;
  int layers() const { return int(modals.size()); }

  // The writes the person started on any page: they outlive the page, and a
  // failure no page is left to show goes to the message bar.
  Writes& writes() { return sent; }

  // A one-shot outcome in the message bar.
  void showMessage(const std::string& text, unsigned ms = MessageBar::kDefaultMs);
  MessageBar& messages() { return bar; }
  // Asks in a dialog inside the window: "Отмена" and `action`; true when
  // the action was chosen.
  Task<bool> confirm(const std::string& title, const std::string& text, const std::string& action);

  // What the window's key handler does with a key; true when used.
  bool dispatchKey(const GdkEventKey& key);
  // The system back action: closes the top layer, else the top page.
  bool back();

 protected:
  void on_hierarchy_changed(Gtk::Widget* previousToplevel) override;
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  struct Pushed {
    std::unique_ptr<Gtk::Widget> page;
    std::function<void()> onEnded;
    // Where the focus was before the page came: it goes back there.
    std::unique_ptr<FocusMemo> focusBefore;
  };
  void raiseBar();
  void showOnly(Gtk::Widget* page);
  // Gives the page in view the keyboard: its first control, unless the page
  // has already put the focus on one of its own.
  void focusPage(Gtk::Widget& page);
  // The keyboard is in a layer over the pages that is no modal.
  bool focusInOtherLayer();
  void endPage(Pushed pushed);
  void removeLayer(Modal* layer);
  void bury(std::unique_ptr<Gtk::Widget> widget);

  std::unique_ptr<Gtk::Widget> base;
  std::vector<Pushed> pages;
  std::vector<std::unique_ptr<Modal>> modals;
  // Widgets that left the stack inside one of their own handlers: freed
  // from the main loop right after.
  std::vector<std::unique_ptr<Gtk::Widget>> graveyard;
  unsigned buryIdle = 0;
  // The new bottom page takes the keyboard once the one it replaced is freed.
  bool focusAfterBurial = false;
  bool dying = false;
  MessageBar bar;
  Writes sent;
  sigc::connection keyHandler, buttonHandler, pendingFocus;
};

}  // namespace quorvel
