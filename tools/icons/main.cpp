// quorvel-icons OUT_DIR: the application icon in the desktop's icon theme
// layout, drawn by the same painter as the logo in the window:
//   OUT_DIR/hicolor/scalable/apps/net.quorvel.Quorvel.svg
//   OUT_DIR/hicolor/NxN/apps/net.quorvel.Quorvel.png   (16 to 512)
#include <cairo-svg.h>
#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <string>

#include "kit/widgets/ui.h"

namespace {

// Writes the application icon into the hicolor icon theme layout under the directory named by the
// single argument. One vector SVG is drawn at 100 units, and one PNG is drawn for each side length
// in kSizes; QvLogoPainter draws them all at the requested size. The exit code is 2 for a wrong
// argument count, 1 if any surface or PNG write failed, and 0 otherwise.
constexpr const char* kIconName = "net.quorvel.Quorvel";
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

std::string folder(const std::string& root, const std::string& size) {
  std::string dir = root + "/hicolor/" + size + "/apps";
  // Creates every missing directory in the path, such as hicolor/48x48/apps.
  g_mkdir_with_parents(dir.c_str(), 0755);
  return dir;
}

bool check(cairo_surface_t* s, const std::string& what) {
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) return true;
  std::fprintf(stderr, "quorvel-icons: %s: %s\n", what.c_str(), cairo_status_to_string(cairo_surface_status(s)));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvel-icons OUT_DIR\n");
    return 2;
  }
  std::string root = argv[1];
  quorvel::QvLogoPainter painter;

  // The scalable icon is the 100 × 100 drawing as vectors.
  std::string svg = folder(root, "scalable") + "/" + kIconName + ".svg";
  // The vector drawing is always 100 × 100. Setting the document unit to pixels makes the SVG's
  // declared size 100 px.
  cairo_surface_t* vector = cairo_svg_surface_create(svg.c_str(), 100, 100);
  cairo_svg_surface_set_document_unit(vector, CAIRO_SVG_UNIT_PX);
  cairo_t* cr = cairo_create(vector);
  painter.paint(cr, 100);
  cairo_destroy(cr);
  // cairo_surface_finish writes out the SVG file, so errors from writing it show up in the status
  // checked after this call.
  cairo_surface_finish(vector);
  bool ok = check(vector, svg);
  cairo_surface_destroy(vector);

  for (int size : kSizes) {
    std::string side = std::to_string(size);
    std::string png = folder(root, side + "x" + side) + "/" + kIconName + ".png";
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cr = cairo_create(image);
    painter.paint(cr, size);
    cairo_destroy(cr);
    // The check runs first, and the PNG is written only if the surface is good. Keeping ok last
    // means an earlier failure stays recorded while every size is still attempted.
    ok = check(image, png) && cairo_surface_write_to_png(image, png.c_str()) == CAIRO_STATUS_SUCCESS && ok;
    cairo_surface_destroy(image);
  }
  return ok ? 0 : 1;
}
