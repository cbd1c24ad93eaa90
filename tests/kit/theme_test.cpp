// The theme: CSS resource, application fonts resolved by Pango, assets.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <filesystem>
#include <regex>
#include <set>

#include "support/ui_harness.h"
#include "kit/theme/css_scope.h"
#include "kit/theme/theme.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::UiTest;

TEST_F(UiTest, ThemeCssParsesWithoutProblems) {
  const QvTheme& theme = QvTheme::dark();
  EXPECT_FALSE(QvTheme::cssText().empty());
  EXPECT_NE(QvTheme::cssText().find(".qv-glass-card"), std::string::npos);
  EXPECT_TRUE(theme.cssProblems().empty()) << "first problem: " << theme.cssProblems().front();
  // Parsing again from scratch reports the same (nothing hides behind the
  // once-only install).
  GtkCssProvider* provider = gtk_css_provider_new();
  // A fresh provider has had nothing installed before, so the problems loadCss returns come from
  // this parse alone; the provider is released at once because only the problem list is checked.
  auto problems = loadCss(provider, QvTheme::cssText());
  g_object_unref(provider);
  EXPECT_TRUE(problems.empty());
}

// Each case pairs theme CSS with what scopeCss makes of it: every comma-separated selector gains a
// `window.w` prefix, `window` itself becomes `window.w`, `*` also matches the window, while
// comments, `@define-color` lines, commas inside `:not()` and the tooltip and menu selectors are
// left as they are.
TEST(CssScope, SelectorsReachOnlyMarkedWindows) {
  struct Case {
    const char* css;
    const char* scoped;
  };
  const Case cases[] = {
      {"label { color: red; }", "window.w label { color: red; }"},
      {"button:focus,\nentry {}", "window.w button:focus,\nwindow.w entry {}"},
      {"window,\n.qv-root {}", "window.w,\nwindow.w .qv-root {}"},
      {"* { font-family: x; }", "window.w, window.w * { font-family: x; }"},
      {"tooltip label, menu, .menu, popover {}", "tooltip label, menu, .menu, window.w popover {}"},
      {"/* a, b { */\nx:not(.a, .b) > y {}", "/* a, b { */\nwindow.w x:not(.a, .b) > y {}"},
      {"@define-color c #fff;\na { b: c; }", "@define-color c #fff;\nwindow.w a { b: c; }"},
      {"windows {}", "window.w windows {}"},
  };
  // The second argument is the class name that appears after `window.` in the result.
  for (const Case& c : cases) EXPECT_EQ(scopeCss(c.css, "w"), c.scoped) << c.css;
}

TEST_F(UiTest, ThemeStylesOurWindowsAndLeavesOthersAlone) {
  // Only `ours` gets the mark, so only it matches the scoped rules; `theirs` keeps GTK's default
  // background, which must differ from the palette's.
  QvTheme::apply();
  auto background = [](Gtk::Window& w) {
    GdkRGBA c{};
    // The deprecated GTK 3 query is the way to read the background colour the style context
    // resolved.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_get_background_color(w.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL, &c);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return c;
  };
  Gtk::Window ours, theirs;
  markThemedWindow(ours.gobj());
  GdkRGBA mine = background(ours), other = background(theirs);
  EXPECT_NEAR(mine.red, palette::background.r, 0.01);
  EXPECT_NEAR(mine.blue, palette::background.b, 0.01);
  EXPECT_FALSE(gdk_rgba_equal(&mine, &other)) << "a window GTK opens for us keeps the desktop's look";
}

TEST_F(UiTest, ThemeCssNamesOnlyPaletteColours) {
  // Every palette colour with a CSS name is defined, under its name and with
  // its value, before the theme's own rules.
  const std::string defs = palette::cssDefinitions();
  // The definitions must fit on one line: a newline in them would shift every later rule's line
  // number in problem reports.
  EXPECT_EQ(defs.find('\n'), std::string::npos) << "the definitions must keep the theme's line numbers";
  for (const auto& named : palette::cssColors) {
    std::string line = std::string("@define-color ") + named.name + " " + named.color.css() + ";";
    EXPECT_NE(defs.find(line), std::string::npos) << line;
  }
  // The palette names exactly 18 CSS colours; adding or removing one means changing this count.
  EXPECT_EQ(palette::cssColors.size(), 18u);

  const std::string css = QvTheme::cssText();
  // Colours are never written out in the theme: no hex, rgb() or rgba().
  std::smatch m;
  // Matches `#` plus 3 to 8 hex digits ending at a word boundary, so `#fff` and `#5B8CFF` are both
  // caught; on failure `m` holds the offending text.
  EXPECT_FALSE(std::regex_search(css, m, std::regex("#[0-9A-Fa-f]{3,8}\\b"))) << m.str();
  EXPECT_FALSE(std::regex_search(css, m, std::regex("rgba?\\("))) << m.str();
  // Every name the theme uses is one the palette defines.
  std::set<std::string> names;
  for (const auto& named : palette::cssColors) names.insert(named.name);
  std::set<std::string> used;
  // Captures the name after `@` in lowercase letters and underscores, e.g. `@qv_text` gives
  // `qv_text`.
  const std::regex nameUse("@([a-z_]+)");
  for (std::sregex_iterator it(css.begin(), css.end(), nameUse), end; it != end; ++it)
    used.insert((*it)[1].str());
  EXPECT_FALSE(used.empty());
  for (const auto& name : used) EXPECT_TRUE(names.count(name)) << "@" << name << " is not a palette colour";
}

TEST_F(UiTest, ThemeProblemsCarryTheThemeFilesOwnLineNumbers) {
  // A broken rule on the theme's third line is reported as line 3, although
  // the palette's definitions come first.
  GtkCssProvider* provider = gtk_css_provider_new();
  // `@qv_text` resolves because the definitions come first, so the misspelt `colour` property is
  // the only problem.
  auto problems = loadCss(provider, palette::cssDefinitions() + "\n.a { color: @qv_text; }\n\n.b { colour: red; }\n", 0);
  g_object_unref(provider);
  ASSERT_EQ(problems.size(), 1u);
  // `rfind(prefix, 0) == 0` is a starts-with test: it only looks for a match at position 0.
  EXPECT_EQ(problems[0].rfind("3:", 0), 0u) << problems[0];
}

TEST_F(UiTest, CssLoaderReportsEveryBrokenRuleWithItsLine) {
  GtkCssProvider* provider = gtk_css_provider_new();
  // The first rule is valid; the misspelt property and the bad `wide` value each give their own
  // problem, so parsing goes on past the first error.
  auto problems = loadCss(provider,
                          ".a { color: #fff; }\n"
                          ".b { colour: red; }\n"
                          ".c { border-radius: wide; }\n");
  g_object_unref(provider);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].rfind("2:", 0), 0u) << problems[0];
  EXPECT_EQ(problems[1].rfind("3:", 0), 0u) << problems[1];
}

TEST_F(UiTest, ColourCssFormsParseForEveryRoleAndOpacity) {
  // The palette's CSS names are written with Color::css(); a malformed
  // number there would silently drop the definition.
  for (Color c : {palette::danger.withOpacity(0.5), palette::success.withOpacity(0.45), palette::border,
                  palette::accent.withOpacity(0.0), palette::text.withOpacity(1.0 / 3)}) {
    GtkCssProvider* provider = gtk_css_provider_new();
    EXPECT_TRUE(loadCss(provider, "* { border-color: " + c.css() + "; padding: 16.00px 12.00px; }").empty())
        << c.css();
    g_object_unref(provider);
  }
  // Alpha 0x80 is 128, and 128/255 = 0.50196 is written with three decimals as 0.502; an opaque
  // palette colour comes out as six uppercase hex digits.
  EXPECT_EQ(Color::argb(0x80FF6B6B).css(), "rgba(255,107,107,0.502)");
  EXPECT_EQ(palette::accent.css(), "#5B8CFF");
}

TEST_F(UiTest, HeadingStyleIsUnboundedBoldWithTightSpacing) {
  TextStyle h = QvTheme::heading(21);
  EXPECT_EQ(h.family, "Unbounded");
  EXPECT_EQ(h.size, 21);
  EXPECT_EQ(h.weight, 700);
  EXPECT_DOUBLE_EQ(h.letterSpacing, -0.2);
  EXPECT_DOUBLE_EQ(h.lineHeight, 1.15);
  EXPECT_EQ(h.color, palette::text);
  // The colour defaults to `palette::text`; a second argument replaces only the colour.
  EXPECT_EQ(QvTheme::heading(21, palette::success).color, palette::success);
}

TEST_F(UiTest, AssetsAreFoundBesideTheBuildAndCarryTheirLicences) {
  std::error_code ec;
  ASSERT_FALSE(assetsDir().empty());
  // The `error_code` overload of `canonical` gives an empty path instead of throwing, which is why
  // emptiness is asserted first.
  EXPECT_EQ(fs::canonical(assetsDir(), ec), fs::canonical(fs::path(QUORVEL_BUILD_DIR) / "assets", ec));
  EXPECT_TRUE(fs::exists(assetPath("flags/de.png")));
  EXPECT_TRUE(fs::exists(assetPath("flags/flag-icons-LICENSE.txt")));
  EXPECT_TRUE(fs::exists(assetPath("fonts/Onest-LICENSE.txt")));
  EXPECT_TRUE(fs::exists(assetPath("fonts/Unbounded-LICENSE.txt")));
  // `assetPath` joins the relative path to `assetsDir()` with a single `/`.
  EXPECT_EQ(assetPath("flags/de.png"), assetsDir() + "/flags/de.png");
}

// Families and files Pango really uses for `text` in `style`.
struct Resolved {
  std::set<std::string> families;
  std::set<std::string> files;
};

// Lays `text` out with `style` in a new context on the default Cairo font map and walks its runs;
// each run's analysis holds the font Pango actually chose, after any fallback.
Resolved resolve(const TextStyle& style, const std::string& text) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  PangoLayout* layout = pango_layout_new(ctx);
  style.applyTo(layout);
  pango_layout_set_text(layout, text.c_str(), -1);
  Resolved r;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    // At the end of each line the run is null; `continue` in a do-while still reaches the
    // condition, so the iterator advances.
    if (!run) continue;
    PangoFont* font = run->item->analysis.font;
    PangoFontDescription* d = pango_font_describe(font);
    r.families.insert(pango_font_description_get_family(d));
    pango_font_description_free(d);
    // Only fontconfig-backed fonts expose a pattern with the file; other fonts add just their
    // family.
    if (PANGO_IS_FC_FONT(font)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(font)), FC_FILE, 0, &file) == FcResultMatch)
        r.files.insert(reinterpret_cast<const char*>(file));
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  g_object_unref(layout);
  // The context and layout are released here; the font map is the shared default and is not
  // unreffed.
  g_object_unref(ctx);
  return r;
}

TEST_F(UiTest, PangoDrawsLatinAndCyrillicTextWithTheApplicationFonts) {
  ASSERT_FALSE(QvTheme::dark().fontFiles().empty());
  struct Case {
    TextStyle style;
    std::string family;
    std::string weightInFile;
  };
  const Case cases[] = {
      {QvTheme::body(14), "Onest", "-400-"},
      {QvTheme::body(16, 700), "Onest", "-700-"},
      {QvTheme::body(19, 900), "Onest", "-900-"},
      {QvTheme::heading(21), "Unbounded", "-700-"},
  };
  for (const auto& c : cases) {
    // The text mixes Cyrillic and Latin, which come from different files of the same family, so at
    // least two files are expected.
    Resolved r = resolve(c.style, "Подключение Quorvel");
    // Exactly one family means no character fell back to a system font.
    EXPECT_EQ(r.families, std::set<std::string>{c.family}) << c.family << " " << c.style.weight;
    // Both scripts come from the packed files, in the asked weight.
    ASSERT_GE(r.files.size(), 2u) << c.family;
    for (const auto& f : r.files) {
      EXPECT_EQ(f.rfind(assetsDir() + "/fonts/", 0), 0u) << f;
      // File names carry the weight between dashes, e.g. `-700-` for the bold files.
      EXPECT_NE(f.find(c.weightInFile), std::string::npos) << f;
    }
  }
}

TEST_F(UiTest, ApplicationFontsStayOutOfTheSystemFontSet) {
  // The theme is set up first so that its fonts are registered before the font sets are read.
  QvTheme::dark();
  auto hasFamily = [](FcFontSet* set, const char* family) {
    // A null set is treated as holding no fonts.
    for (int i = 0; set && i < set->nfont; ++i) {
      FcChar8* f = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &f) == FcResultMatch &&
          std::string(reinterpret_cast<const char*>(f)) == family)
        return true;
    }
    return false;
  };
  FcConfig* config = FcConfigGetCurrent();
  EXPECT_TRUE(hasFamily(FcConfigGetFonts(config, FcSetApplication), "Onest"));
  EXPECT_TRUE(hasFamily(FcConfigGetFonts(config, FcSetApplication), "Unbounded"));
  EXPECT_FALSE(hasFamily(FcConfigGetFonts(config, FcSetSystem), "Onest"));
  EXPECT_FALSE(hasFamily(FcConfigGetFonts(config, FcSetSystem), "Unbounded"));
}

TEST_F(UiTest, EmojiFallbackFontCoversFlagsThatAreNotPictures) {
  TextStyle s = QvTheme::body(22);
  s.family = "Onest, Noto Color Emoji";
  // Onest has no globe glyph, so Pango must take it from the second family in the list.
  Resolved r = resolve(s, "🌐");
  EXPECT_TRUE(r.families.count("Noto Color Emoji")) << *r.families.begin();
}

}  // namespace
}  // namespace quorvel
