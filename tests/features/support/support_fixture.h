#pragma once
// What the support desk's page tests share: a signed-in user on the local
// backend, pages on a real page stack in a window, pictures on disk, the
// desktop's file chooser answered as a person would, and request counts.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "support/pictures.h"
#include "support/ui/screens_harness.h"

namespace quorvel::test {

class SupportPagesTest : public ScreensTest {
 protected:
  // The local backend, the state and `email` signed in.
  void signedIn(const std::string& email) {
    backend();
    makeState();
    signIn(email);
  }

  // A token of `email` for the test's own requests to the backend.
  std::string tokenOf(const std::string& email) { return backend().tokenFor(email); }

  // A file of exactly `size` bytes that starts like a PNG picture.
  // A real picture of exactly `size` bytes.
  std::string pictureFile(const std::string& name, size_t size) {
    std::string path = dir.file(name);
    writeFile(path, pngPicture(40, 30, size));
    return path;
  }

  // Answers the file chooser a page opened (GTK's own dialog: without a
  // portal, GtkFileChooserNative shows that) with `path`.
  static bool chooseFile(const std::string& path) {
    GtkWidget* dialog = nullptr;
    spinUntil(
        [&] {
          GList* tops = gtk_window_list_toplevels();
          for (GList* l = tops; l; l = l->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
              dialog = GTK_WIDGET(l->data);
          g_list_free(tops);
          return dialog != nullptr;
        },
        10000);
    if (!dialog) return false;
    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), path.c_str());
    bool selected = spinUntil(
        [&] {
          gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
          bool same = chosen && path == chosen;
          g_free(chosen);
          return same;
        },
        10000);
    gtk_dialog_response(GTK_DIALOG(dialog), selected ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    settle();
    return selected;
  }

  // Requests for `path` (exactly, or every path under it with `prefix`)
  // that the mirror domains received (the client stays on the one that
  // answered last, which an earlier test may have moved).
  int requestsFor(const std::string& path, const std::string& method = "GET", bool prefix = false) {
    int n = 0;
    for (const auto& d : kScreenMirrors)
      for (const auto& r : backend().requests(d).at("requests")) {
        const std::string p = r.at("path");
        if (r.at("method") == method && (prefix ? p.rfind(path, 0) == 0 : p == path)) ++n;
      }
    return n;
  }
  // The JSON body of the last request of `method` for `path`.
  nlohmann::json lastBody(const std::string& path, const std::string& method = "POST") {
    nlohmann::json found;
    for (const auto& d : kScreenMirrors)
      for (const auto& r : backend().requests(d).at("requests"))
        if (r.at("method") == method && r.at("path") == path && !r.value("body", std::string()).empty())
          found = nlohmann::json::parse(r.at("body").get<std::string>());
    return found;
  }
};

// Every descendant named `name`, in tree order.
inline void collectNamed(Gtk::Widget& root, const std::string& name, std::vector<Gtk::Widget*>& out) {
  if (root.get_name() == name) out.push_back(&root);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root))
    for (Gtk::Widget* child : c->get_children()) collectNamed(*child, name, out);
}
inline std::vector<Gtk::Widget*> allNamed(Gtk::Widget& root, const std::string& name) {
  std::vector<Gtk::Widget*> out;
  collectNamed(root, name, out);
  return out;
}
template <class T>
T* named(Gtk::Widget& root, const std::string& name) {
  return dynamic_cast<T*>(findNamed(root, name));
}

// The weight a label's text is drawn with (from its attributes).
inline int labelWeight(Gtk::Label& label) {
  PangoAttrList* attrs = gtk_label_get_attributes(label.gobj());
  if (!attrs) return PANGO_WEIGHT_NORMAL;
  int weight = PANGO_WEIGHT_NORMAL;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  if (PangoAttribute* a = pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT)) {
    weight = reinterpret_cast<PangoAttrInt*>(a)->value;
  } else if (PangoAttribute* f = pango_attr_iterator_get(it, PANGO_ATTR_FONT_DESC)) {
    PangoFontDescription* d = reinterpret_cast<PangoAttrFontDesc*>(f)->desc;
    if (pango_font_description_get_set_fields(d) & PANGO_FONT_MASK_WEIGHT) weight = pango_font_description_get_weight(d);
  }
  pango_attr_iterator_destroy(it);
  return weight;
}

}  // namespace quorvel::test
