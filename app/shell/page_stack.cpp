#include "shell/page_stack.h"

#include <malloc.h>

#include <gdk/gdkkeysyms.h>
#include <algorithm>
#include <utility>
#include <gtk/gtk.h>
#include <gtkmm/window.h>

#include "kit/overlay/dialog.h"
#include "kit/overlay/modal.h"

namespace quorvel {

namespace {
constexpr guint kBackButton = 8;
}

PageStack::PageStack() {
  set_name("page-stack");
  add_overlay(bar);
  set_overlay_pass_through(bar, true);
  sent.setUnseenFailureSink([this](const std::string& sentence) { showMessage(sentence); });
}

PageStack::~PageStack() {
  dying = true;
  pendingFocus.disconnect();
  keyHandler.disconnect();
  buttonHandler.disconnect();
  // Layers answer their waiters before they go.
  while (!modals.empty()) modals.back()->close();
  if (buryIdle) g_source_remove(buryIdle);
  buryIdle = 0;
}

Gtk::Widget* PageStack::top() const { return pages.empty() ? base.get() : pages.back().page.get(); }

Modal* PageStack::topLayer() const { return modals.empty() ? nullptr : modals.back().get(); }

void PageStack::raiseBar() { reorder_overlay(bar, -1); }

void PageStack::showOnly(Gtk::Widget* page) {
  // Pages are opaque and fill the window: the ones below are not shown, so
  // they are out of the focus chain and the accessibility tree too.
  if (base) base->set_visible(base.get() == page);
  for (auto& p : pages) p.page->set_visible(p.page.get() == page);
}

void PageStack::setBottom(std::unique_ptr<Gtk::Widget> page) {
  if (base) {
    remove();
    bury(std::move(base));
  }
  base = std::move(page);
  if (!base) return;
  add(*base);
  base->show();
  showOnly(top());
  if (!pages.empty() || !modals.empty()) return;
  // Once the page it replaced is freed: the accessibility layer drops a
  // focus report still pending when widgets it knew are freed, and a screen
  // reader would not hear where the keyboard went.
  if (buryIdle) focusAfterBurial = true;
  else focusPage(*base);
}

void PageStack::focusPage(Gtk::Widget& page) {
  pendingFocus.disconnect();
  if (!page.get_mapped()) {
    // Not on screen yet (the window is still to be shown): once it is.
    pendingFocus = page.signal_map().connect([this, &page] {
      pendingFocus.disconnect();
      if (&page == top() && modals.empty()) focusPage(page);
    });
    return;
  }
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // A page that put the focus somewhere itself (a field to type in) keeps it.
  Gtk::Widget* focused = window->get_focus();
  if (focused && (focused == &page || focused->is_ancestor(page))) return;
  page.child_focus(Gtk::DIR_TAB_FORWARD);
}

void PageStack::push(std::unique_ptr<Gtk::Widget> page, std::function<void()> onEnded) {
  add_overlay(*page);
  page->show();
  raiseBar();
  // Pages sit below the layers that are open.
  for (auto& m : modals) reorder_overlay(*m, -1);
  raiseBar();
  Pushed pushed{std::move(page), std::move(onEnded)};
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (Gtk::Widget* focused = window ? window->get_focus() : nullptr)
    pushed.focusBefore = std::make_unique<FocusMemo>(focused->gobj());
  pages.push_back(std::move(pushed));
  showOnly(top());
  if (modals.empty()) focusPage(*pages.back().page);
}

FocusMemo::FocusMemo(GtkWidget* w) : widget(w) {
  if (widget) g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
}

FocusMemo::~FocusMemo() {
  if (widget) g_object_remove_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
}

void PageStack::endPage(Pushed pushed) {
  if (auto* hooks = dynamic_cast<PageHooks*>(pushed.page.get())) hooks->onPageClosing();
  static_cast<Gtk::Container&>(*this).remove(*pushed.page);
  bury(std::move(pushed.page));
  if (pushed.onEnded) pushed.onEnded();
}

void PageStack::pop() {
  if (pages.empty()) return;
  std::unique_ptr<FocusMemo> back = std::move(pages.back().focusBefore);
  Pushed last = std::move(pages.back());
  pages.pop_back();
  showOnly(top());
  endPage(std::move(last));
  if (!modals.empty()) return;
  if (back && back->get() && gtk_widget_get_mapped(back->get())) gtk_widget_grab_focus(back->get());
  else if (Gtk::Widget* page = top()) focusPage(*page);
}

void PageStack::replace(std::unique_ptr<Gtk::Widget> page, std::function<void()> onEnded) {
  if (pages.empty()) {
    push(std::move(page), std::move(onEnded));
    return;
  }
  Pushed old = std::move(pages.back());
  pages.pop_back();
  push(std::move(page), std::move(onEnded));
  endPage(std::move(old));
}

void PageStack::clear() {
  // Pages first: a layer gives the focus back to the page it was opened on.
  while (!pages.empty()) pop();
  while (!modals.empty()) modals.back()->close();
}

void PageStack::present(std::unique_ptr<Modal> layer) {
  Modal* m = layer.get();
  m->addOnClosed([this, m] { removeLayer(m); });
  add_overlay(*m);
  m->show();
  raiseBar();
  modals.push_back(std::move(layer));
  m->takeFocus();
}

void PageStack::removeLayer(Modal* layer) {
  auto it = std::find_if(modals.begin(), modals.end(), [&](auto& m) { return m.get() == layer; });
  if (it == modals.end()) return;
  std::unique_ptr<Modal> gone = std::move(*it);
  modals.erase(it);
  static_cast<Gtk::Container&>(*this).remove(*gone);
  bury(std::move(gone));
}

void PageStack::bury(std::unique_ptr<Gtk::Widget> widget) {
  widget->hide();
  graveyard.push_back(std::move(widget));
  if (buryIdle || dying) return;
  // Ahead of anything else of the next turn of the loop: an answer that
  // arrives then finds the page gone with its work, and its outcome goes to
  // the page in view.
  buryIdle = g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer self) -> gboolean {
        auto* stack = static_cast<PageStack*>(self);
        stack->buryIdle = 0;
        auto dead = std::move(stack->graveyard);
        stack->graveyard.clear();
        dead.clear();
        // A closed page's memory goes back to the system: the allocator would
        // otherwise keep the freed pages of a long list or chat for good.
        malloc_trim(0);
        if (std::exchange(stack->focusAfterBurial, false) && stack->pages.empty() && stack->modals.empty() &&
            stack->base)
          stack->focusPage(*stack->base);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void PageStack::showMessage(const std::string& text, unsigned ms) { bar.show(text, ms); }

Task<bool> PageStack::confirm(const std::string& title, const std::string& text, const std::string& action) {
  auto dialog = std::make_unique<Dialog>(title, text, action);
  OneShot<bool> answer = dialog->answer();
  present(std::move(dialog));
  bool chosen = co_await answer;
  co_return chosen;
}

bool PageStack::back() {
  if (Modal* layer = topLayer()) {
    layer->dismiss();
    return true;
  }
  if (pages.empty()) return false;
  pop();
  return true;
}

bool PageStack::focusInOtherLayer() {
  // A layer that is no modal (the guided tour) keeps the keyboard on its own
  // buttons; while it does, the page under it hears no keys.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  Gtk::Widget* page = top();
  if (!focus || !focus->is_ancestor(*this)) return false;
  return !page || (focus != page && !focus->is_ancestor(*page));
}

bool PageStack::dispatchKey(const GdkEventKey& key) {
  if (!topLayer() && focusInOtherLayer()) return false;
  if (key.keyval == GDK_KEY_Escape) {
    // A page that handles Escape itself (a search to clear) goes first.
    if (!topLayer())
      if (auto* hooks = dynamic_cast<PageHooks*>(top()); hooks && hooks->onPageKey(key)) return true;
    return back();
  }
  if (topLayer()) return false;
  if (auto* hooks = dynamic_cast<PageHooks*>(top())) return hooks->onPageKey(key);
  return false;
}

void PageStack::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Overlay::on_hierarchy_changed(previous);
  keyHandler.disconnect();
  buttonHandler.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || !window->get_is_toplevel()) return;
  // Before the focused widget: the stack decides which page the key is for.
  keyHandler = window->signal_key_press_event().connect(
      [this](GdkEventKey* e) { return get_mapped() && dispatchKey(*e); }, false);
  window->add_events(Gdk::BUTTON_PRESS_MASK);
  buttonHandler = window->signal_button_press_event().connect(
      [this](GdkEventButton* e) {
        return get_mapped() && e->type == GDK_BUTTON_PRESS && e->button == kBackButton && back();
      },
      false);
}

bool PageStack::on_focus(Gtk::DirectionType direction) {
  Gtk::Widget* target = topLayer();
  if (!target) target = top();
  if (!target) return false;
  return target->child_focus(direction);
}

}  // namespace quorvel
