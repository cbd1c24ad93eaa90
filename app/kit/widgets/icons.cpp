#include "kit/widgets/icons.h"

#include <gtk/gtk.h>

#include <cmath>

namespace quorvel {

Icon Icon::named(std::string name) {
  Icon i;
  i.name = std::move(name);
  return i;
}

Icon Icon::drawn(Painter painter) {
  Icon i;
  i.painter = std::move(painter);
  return i;
}

void Icon::paint(cairo_t* cr, double x, double y, double size, const Color& color) const {
  if (size <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (painter) {
    painter(cr, size, color);
  } else if (!name.empty()) {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    double sx = 1, sy = 1;
    cairo_user_to_device_distance(cr, &sx, &sy);
    int scale = std::max(1, int(std::ceil(std::abs(sx))));
    int px = int(std::ceil(size));
    GtkIconInfo* info = theme ? gtk_icon_theme_lookup_icon_for_scale(theme, name.c_str(), px, scale,
                                                                       GtkIconLookupFlags(GTK_ICON_LOOKUP_FORCE_SIZE |
                                                                                          GTK_ICON_LOOKUP_FORCE_SYMBOLIC))
                              : nullptr;
    if (info) {
      GdkRGBA fg{color.r, color.g, color.b, color.a};
      GdkPixbuf* pb = gtk_icon_info_load_symbolic(info, &fg, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (pb) {
        double w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        cairo_scale(cr, size / w, size / h);
        gdk_cairo_set_source_pixbuf(cr, pb, 0, 0);
        cairo_paint(cr);
        g_object_unref(pb);
      }
      g_object_unref(info);
    }
  }
  cairo_restore(cr);
}

namespace icons {

namespace {
void stroke(cairo_t* cr, const Color& c, double width) {
  c.setSource(cr);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}
}  // namespace

Icon minimize() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    cairo_move_to(cr, s * 0.22, s * 0.5);
    cairo_line_to(cr, s * 0.78, s * 0.5);
    stroke(cr, c, std::max(1.0, s * 0.08));
  });
}

Icon maximize() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.08);
    cairo_rectangle(cr, s * 0.2, s * 0.2, s * 0.6, s * 0.6);
    stroke(cr, c, w);
  });
}

Icon restore() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.085);
    // The back square shows only where the front one does not cover it.
    cairo_move_to(cr, s * 0.36, s * 0.26);
    cairo_line_to(cr, s * 0.36, s * 0.12);
    cairo_line_to(cr, s * 0.88, s * 0.12);
    cairo_line_to(cr, s * 0.88, s * 0.64);
    cairo_line_to(cr, s * 0.74, s * 0.64);
    stroke(cr, c, w);
    cairo_rectangle(cr, s * 0.12, s * 0.36, s * 0.52, s * 0.52);
    stroke(cr, c, w);
  });
}

Icon close() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    cairo_move_to(cr, s * 0.25, s * 0.25);
    cairo_line_to(cr, s * 0.75, s * 0.75);
    cairo_move_to(cr, s * 0.75, s * 0.25);
    cairo_line_to(cr, s * 0.25, s * 0.75);
    stroke(cr, c, std::max(1.0, s * 0.08));
  });
}

Icon power() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.1);
    cairo_move_to(cr, s * 0.5, s * 0.12);
    cairo_line_to(cr, s * 0.5, s * 0.48);
    stroke(cr, c, w);
    double start = -M_PI / 2 + 0.75;
    cairo_arc(cr, s * 0.5, s * 0.55, s * 0.34, start, start + 2 * M_PI - 1.5);
    stroke(cr, c, w);
  });
}

Icon copy() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    double w = std::max(1.0, s * 0.08), r = s * 0.08;
    auto rounded = [&](double x, double y, double side) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + side - r, y + r, r, -M_PI / 2, 0);
      cairo_arc(cr, x + side - r, y + side - r, r, 0, M_PI / 2);
      cairo_arc(cr, x + r, y + side - r, r, M_PI / 2, M_PI);
      cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
      cairo_close_path(cr);
    };
    rounded(s * 0.34, s * 0.34, s * 0.5);
    stroke(cr, c, w);
    // The sheet behind shows only where the front one does not cover it.
    cairo_move_to(cr, s * 0.24, s * 0.66);
    cairo_line_to(cr, s * 0.24, s * 0.24);
    cairo_line_to(cr, s * 0.66, s * 0.24);
    stroke(cr, c, w);
  });
}

Icon check() {
  return Icon::drawn([](cairo_t* cr, double s, const Color& c) {
    cairo_move_to(cr, s * 0.2, s * 0.52);
    cairo_line_to(cr, s * 0.42, s * 0.74);
    cairo_line_to(cr, s * 0.8, s * 0.3);
    stroke(cr, c, std::max(1.0, s * 0.1));
  });
}

}  // namespace icons

IconView::IconView(Icon i, double s, Color c) : icon(std::move(i)), size(s), tint(c) {
  int px = int(std::ceil(size));
  set_size_request(px, px);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void IconView::setIcon(Icon i) {
  icon = std::move(i);
  queue_draw();
}

void IconView::setColor(Color c) {
  if (c == tint) return;
  tint = c;
  queue_draw();
}

bool IconView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double w = get_allocated_width(), h = get_allocated_height();
  icon.paint(cr->cobj(), (w - size) / 2, (h - size) / 2, size, tint);
  return true;
}

}  // namespace quorvel
