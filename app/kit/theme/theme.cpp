#include "kit/theme/theme.h"
#include "kit/theme/css_scope.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

extern "C" GResource* quorvel_ui_get_resource(void);
extern "C" void quorvel_ui_register_resource(void);

namespace quorvel {

namespace {

constexpr const char* kThemeResource = "/net/quorvel/app/theme.css";

}  // namespace

cairo_pattern_t* Gradient::pattern(double x, double y, double width, double height) const {
  cairo_pattern_t* p = nullptr;
  switch (direction) {
    case Direction::leftToRight: p = cairo_pattern_create_linear(x, y, x + width, y); break;
    case Direction::topToBottom: p = cairo_pattern_create_linear(x, y, x, y + height); break;
    case Direction::topLeftToBottomRight: p = cairo_pattern_create_linear(x, y, x + width, y + height); break;
  }
  for (int i = 0; i < count; ++i) {
    const Color& c = colors[i];
    cairo_pattern_add_color_stop_rgba(p, count == 1 ? 0 : double(i) / (count - 1), c.r, c.g, c.b, c.a);
  }
  return p;
}

std::string Gradient::css() const {
  std::string s = "linear-gradient(";
  switch (direction) {
    case Direction::leftToRight: s += "to right"; break;
    case Direction::topToBottom: s += "to bottom"; break;
    case Direction::topLeftToBottomRight: s += "to bottom right"; break;
  }
  for (int i = 0; i < count; ++i) s += ", " + colors[i].css();
  return s + ")";
}

PangoFontDescription* TextStyle::fontDescription() const {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
  pango_font_description_set_weight(d, static_cast<PangoWeight>(weight));
  return d;
}

PangoAttrList* TextStyle::attributes() const {
  PangoAttrList* list = pango_attr_list_new();
  PangoFontDescription* d = fontDescription();
  pango_attr_list_insert(list, pango_attr_font_desc_new(d));
  pango_font_description_free(d);
  if (letterSpacing != 0)
    pango_attr_list_insert(list, pango_attr_letter_spacing_new(int(std::lround(letterSpacing * PANGO_SCALE))));
  if (lineHeight > 0) pango_attr_list_insert(list, pango_attr_line_height_new(lineHeight));
  auto c16 = [](double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
  pango_attr_list_insert(list, pango_attr_foreground_new(c16(color.r), c16(color.g), c16(color.b)));
  pango_attr_list_insert(list, pango_attr_foreground_alpha_new(std::max<guint16>(1, c16(color.a))));
  return list;
}

void TextStyle::applyTo(PangoLayout* layout) const {
  PangoFontDescription* d = fontDescription();
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  PangoAttrList* attrs = attributes();
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
}

TextStyle QvTheme::heading(double size, std::optional<Color> color) {
  TextStyle s;
  s.family = "Unbounded";
  s.size = size;
  s.weight = 700;
  s.letterSpacing = -0.2;
  s.lineHeight = 1.15;
  s.color = color.value_or(palette::text);
  return s;
}

TextStyle QvTheme::body(double size, int weight, Color color) {
  TextStyle s;
  s.size = size;
  s.weight = weight;
  s.color = color;
  return s;
}

std::string QvTheme::cssText() {
  // Registered on first use; a static library would drop a constructor.
  static bool registered = (quorvel_ui_register_resource(), true);
  (void)registered;
  GBytes* bytes = g_resource_lookup_data(quorvel_ui_get_resource(), kThemeResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data, size);
  g_bytes_unref(bytes);
  return text;
}

const QvTheme& QvTheme::dark() {
  static QvTheme* theme = [] {
    auto* t = new QvTheme();
    t->install();
    return t;
  }();
  return *theme;
}

void QvTheme::install() {
  // Fonts first, so that the first layout already resolves "Onest".
  if (!assetsDir().empty()) fonts = loadApplicationFonts(assetPath("fonts"));
  if (fonts.empty()) g_warning("Quorvel: no application fonts found under '%s'", assetsDir().c_str());

  GdkScreen* screen = gdk_screen_get_default();
  // Built-in widgets that the theme does not cover (menus, dialogs) follow
  // the dark variant of the system theme. Set before our rules go in: the
  // switch reloads the system theme and restyles every widget.
  if (screen) {
    if (GtkSettings* settings = gtk_settings_get_for_screen(screen)) {
      // Setting it at all reparses the theme, even to the same value.
      gboolean dark = FALSE;
      g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
      if (!dark) g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }
  }
  GtkCssProvider* provider = gtk_css_provider_new();
  // The palette's named colours come first, on the line before the theme's
  // own first line.
  // Only for our windows (markThemedWindow): a window GTK opens for us,
  // such as the file chooser, keeps the desktop's look whole.
  problems = loadCss(provider, palette::cssDefinitions() + "\n" + scopeCss(cssText(), kThemedWindowClass), 0);
  if (screen) {
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The screen keeps its own reference; the provider lives for the process.
}

std::vector<std::string> loadCss(GtkCssProvider* provider, const std::string& css, int firstLine) {
  struct Found {
    std::vector<std::string> problems;
    int firstLine;
  } found{{}, firstLine};
  auto onError = +[](GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
    auto* f = static_cast<Found*>(data);
    auto* out = &f->problems;
    std::string where = section ? std::to_string(int(gtk_css_section_get_start_line(section)) + f->firstLine) + ":" +
                                      std::to_string(gtk_css_section_get_start_position(section) + 1)
                                : std::string("?");
    out->push_back(where + ": " + (error ? error->message : "unknown problem"));
  };
  gulong id = g_signal_connect(provider, "parsing-error", G_CALLBACK(onError), &found);
  GError* error = nullptr;
  gtk_css_provider_load_from_data(provider, css.data(), gssize(css.size()), &error);
  g_signal_handler_disconnect(provider, id);
  // The loader reports the first error also through GError; it is already
  // among the parsing-error reports.
  if (error) {
    if (found.problems.empty()) found.problems.push_back(std::string("?: ") + error->message);
    g_error_free(error);
  }
  for (const auto& p : found.problems) g_warning("Quorvel: CSS problem %s", p.c_str());
  return found.problems;
}

std::vector<std::string> loadApplicationFonts(const std::string& directory) {
  std::vector<std::string> added;
  std::error_code ec;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec)) {
    auto ext = entry.path().extension().string();
    if (ext == ".woff2" || ext == ".woff" || ext == ".ttf" || ext == ".otf") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  // One call for the whole folder: fontconfig keeps a cache of a folder it
  // has scanned, so later starts do not open every font file again.
  FcConfig* config = FcConfigGetCurrent();
  if (!files.empty()) {
    if (FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(directory.c_str()))) added = files;
    else g_warning("Quorvel: fonts under '%s' could not be loaded", directory.c_str());
  }
  if (!added.empty()) {
    // A font map made before this point has cached the old font set.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  }
  return added;
}

namespace {

std::string findAssetsDir() {
  namespace fs = std::filesystem;
  std::vector<fs::path> bases;
  // The file this code was loaded from: the module in <prefix>/lib, or a
  // program that links the UI statically (tests, tools).
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&findAssetsDir), &info) && info.dli_fname) {
    std::error_code ec;
    fs::path self = fs::canonical(info.dli_fname, ec);
    if (!ec) bases.push_back(self.parent_path());
  }
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) bases.push_back(exe.parent_path());
  for (const auto& base : bases) {
    for (const fs::path& candidate : {base / "assets", base.parent_path() / "assets"}) {
      if (fs::is_directory(candidate / "fonts", ec) || fs::is_directory(candidate / "flags", ec))
        return candidate.lexically_normal().string();
    }
  }
  return {};
}

}  // namespace

const std::string& assetsDir() {
  static const std::string dir = findAssetsDir();
  return dir;
}

std::string assetPath(const std::string& relative) {
  const std::string& dir = assetsDir();
  if (dir.empty()) return relative;
  return dir + "/" + relative;
}

}  // namespace quorvel
