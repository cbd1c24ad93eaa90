// Scenes of the visual kit: elements, logo sizes, glows, and the title bar in
// its hover, maximised and status states.
#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "kit/icons/settings_icons.h"
#include "kit/widgets/flag_icon.h"
#include "shell/status_look.h"
#include "kit/widgets/aurora_background.h"
#include "kit/widgets/glass_card.h"
#include "kit/widgets/gradient_button.h"
#include "kit/widgets/icon_chip.h"
#include "kit/widgets/kicker.h"
#include "kit/widgets/label_style.h"
#include "kit/widgets/logo.h"
#include "kit/widgets/ping_badge.h"
#include "kit/widgets/spinner.h"
#include "kit/widgets/wordmark.h"
#include "scenes.h"

namespace quorvel::screenshots {
namespace {

// Wraps `new` in `Gtk::manage`, so the container the widget is packed into takes ownership and
// frees it.
template <class W, class... Args>
W* make(Args&&... args) {
  return Gtk::manage(new W(std::forward<Args>(args)...));
}

// A left-aligned, wrapping label in the given text style.
Gtk::Label* text(const std::string& s, const TextStyle& style) {
  auto* l = make<Gtk::Label>(s);
  l->set_xalign(0);
  l->set_line_wrap(true);
  styleLabel(*l, style);
  return l;
}

Gtk::Box* row(int spacing = 10) { return make<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, spacing); }

std::unique_ptr<SceneView> elements() {
  // The root is made with plain `new` rather than `make`, since no container will own it; it is
  // handed to `WidgetScene` at the end.
  auto* aurora = new AuroraBackground();
  auto* column = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->set_margin_start(20);
  column->set_margin_end(20);
  column->set_margin_top(28);
  column->set_margin_bottom(28);
  aurora->setChild(*column);

  // The logo sits beside a vertically centred column holding the wordmark and a kicker.
  auto* brand = row(16);
  brand->pack_start(*make<QvLogo>(76, true), false, false);
  auto* names = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  names->set_valign(Gtk::ALIGN_CENTER);
  names->pack_start(*make<QvWordmark>(36), false, false);
  names->pack_start(*make<Kicker>("Визуальный набор"), false, false);
  brand->pack_start(*names, false, false);
  column->pack_start(*brand, false, false);
  column->pack_start(*text("Защищено", QvTheme::heading(21, palette::success)), false, false);
  column->pack_start(*text("Сервисы РФ идут минуя VPN", QvTheme::body(14, 400, palette::mutedText)), false, false);

  column->pack_start(*make<Kicker>("Карточки"), false, false);
  // Captures `column` by reference and packs each card into it directly, so cards appear in call
  // order.
  auto card = [&](Insets padding, Color outline, const std::string& title, const std::string& body) {
    auto* c = make<GlassCard>(padding, outline);
    auto* inner = make<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    inner->pack_start(*text(title, QvTheme::body(14.5, 800)), false, false);
    inner->pack_start(*text(body, QvTheme::body(13, 400, palette::mutedText)), false, false);
    c->setChild(*inner);
    column->pack_start(*c, false, false);
  };
  // The four cards differ in padding, outline colour and opacity, and text.
  card(Insets::all(20), palette::border, "Подписка активна", "Устройств: 2 из 5");
  card(Insets::symmetric(16, 12), palette::danger.withOpacity(0.5), "Не удалось подключиться",
       "Проверьте интернет и попробуйте ещё раз");
  card(Insets::all(20), palette::success.withOpacity(0.45), "Доступно обновление 1.4.0",
       "Скачается и установится само");
  card(Insets::all(20), palette::accent.withOpacity(0.45), "Объявление", "Плановые работы в ночь на субботу");

  column->pack_start(*make<Kicker>("Кнопки"), false, false);
  // Three forms of the button: with a callback, with a callback and a third argument of true, and
  // with no callback.
  column->pack_start(*make<GradientButton>("Продлить подписку", [] {}), false, false);
  column->pack_start(*make<GradientButton>("Продлить подписку", [] {}, true), false, false);
  column->pack_start(*make<GradientButton>("Оплатить подписку"), false, false);

  column->pack_start(*make<Kicker>("Значки, флаги, пинг"), false, false);
  // Six icon chips at size 34, each with a different icon and colour pairing.
  auto* chips = row(12);
  chips->pack_start(*make<IconChip>(icons::power(), palette::accent, 34), false, false);
  chips->pack_start(*make<IconChip>(icons::power(), palette::violet, 34), false, false);
  chips->pack_start(*make<IconChip>(icons::power(), palette::success, 34), false, false);
  chips->pack_start(*make<IconChip>(icons::close(), palette::warning, 34), false, false);
  chips->pack_start(*make<IconChip>(icons::close(), palette::danger, 34), false, false);
  chips->pack_start(*make<IconChip>(settings_icons::group(), palette::mutedText, 34), false, false);
  column->pack_start(*chips, false, false);
  auto* flags = row(12);
  // Each flag is drawn at 22 inside its own 42×42 box with the "qv-surface" class, so glyphs of
  // different widths sit in equal tiles.
  for (const char* f : {"🇩🇪", "🇳🇱", "🇫🇮", "🇺🇸", "🇷🇺", "🇰🇿", "🇽🇾", "🌐"}) {
    auto* box = make<Gtk::Box>();
    box->set_size_request(42, 42);
    box->get_style_context()->add_class("qv-surface");
    box->pack_start(*make<FlagIcon>(f, 22), true, true);
    flags->pack_start(*box, false, false);
  }
  column->pack_start(*flags, false, false);
  auto* pings = row(16);
  // Three badges with values (42, 120, 250) and two without one; the last two differ only in the
  // second argument.
  pings->pack_start(*make<PingBadge>(42, false), false, false);
  pings->pack_start(*make<PingBadge>(120, false), false, false);
  pings->pack_start(*make<PingBadge>(250, false), false, false);
  pings->pack_start(*make<PingBadge>(std::nullopt, false), false, false);
  pings->pack_start(*make<PingBadge>(std::nullopt, true), false, false);
  column->pack_start(*pings, false, false);
  return std::make_unique<WidgetScene>(aurora);
}

std::unique_ptr<SceneView> logos() {
  // Plain `new` again, because this box is the scene's root.
  auto* r = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 40);
  r->set_margin_start(40);
  r->set_margin_top(20);
  r->set_margin_bottom(60);
  // Three logo sizes, then the 76 size with the second argument set, as in the elements scene.
  for (double size : {22.0, 48.0, 160.0}) r->pack_start(*make<QvLogo>(size), false, false);
  r->pack_start(*make<QvLogo>(76, true), false, false);
  return std::make_unique<WidgetScene>(r);
}

std::unique_ptr<SceneView> auroras() {
  auto* r = new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0);
  // Homogeneous packing gives the four tinted backgrounds equal widths.
  r->set_homogeneous(true);
  for (Color tint : {palette::accent, palette::warning, palette::success, palette::danger}) {
    auto* a = make<AuroraBackground>(tint);
    // An empty label as the child leaves only the tinted background in view.
    a->setChild(*make<Gtk::Label>(""));
    r->pack_start(*a, true, true);
  }
  return std::make_unique<WidgetScene>(r);
}

// A frame of the window with a plain page and a fixed status.
class FrameScene : public SceneView {
 public:
  // Members are built in declaration order, so `control` exists before `frame` receives it. A null
  // `hovered` becomes an empty name, which means no hover.
  FrameScene(bool maximized, VpnStatus status, const char* hovered)
      : control(maximized), frame(control), hoverName(hovered ? hovered : "") {
    page.set_hexpand(true);
    page.set_vexpand(true);
    frame.setChild(page);
    frame.setStatus(statusChipLook(status));
  }
  Gtk::Widget& root() override { return frame; }
  // Runs after the window has been shown and settled. It sends an enter event to the named widget
  // so its hover look is drawn; a name that matches nothing leaves the bar idle.
  void shown() override {
    if (!hoverName.empty())
      if (Gtk::Widget* b = findNamed(frame, hoverName)) hover(*b);
  }

 private:
  // Must stay declared before `frame`, which is built from it.
  StillWindowControl control;
  DesktopFrame frame;
  Gtk::Label page;
  std::string hoverName;
};

SceneRegistration regElements({"kit-elements", 420, 1180, elements});
SceneRegistration regLogos({"kit-logo-sizes", 520, 240, logos});
SceneRegistration regAuroras({"kit-aurora-tints", 960, 420, auroras});
// The title-bar scenes share a 720×90 window and vary only the maximised flag, the status and the
// hovered button's name.
SceneRegistration regBarIdle({"title-bar-idle", 720, 90, [] {
                                return std::make_unique<FrameScene>(false, VpnStatus::disconnected, nullptr);
                              }});
SceneRegistration regBarMin({"title-bar-hover-minimize", 720, 90, [] {
                               return std::make_unique<FrameScene>(false, VpnStatus::disconnected, "minimize");
                             }});
SceneRegistration regBarMax({"title-bar-hover-maximize", 720, 90, [] {
                               return std::make_unique<FrameScene>(false, VpnStatus::disconnected, "maximize");
                             }});
SceneRegistration regBarClose({"title-bar-hover-close", 720, 90, [] {
                                 return std::make_unique<FrameScene>(false, VpnStatus::disconnected, "close");
                               }});
SceneRegistration regBarMaximized({"title-bar-maximized", 720, 90, [] {
                                     return std::make_unique<FrameScene>(true, VpnStatus::disconnected, nullptr);
                                   }});
SceneRegistration regChipConnecting({"title-bar-status-connecting", 720, 90, [] {
                                       return std::make_unique<FrameScene>(false, VpnStatus::connecting, nullptr);
                                     }});
SceneRegistration regChipConnected({"title-bar-status-connected", 720, 90, [] {
                                      return std::make_unique<FrameScene>(false, VpnStatus::connected, nullptr);
                                    }});
SceneRegistration regChipError({"title-bar-status-error", 720, 90, [] {
                                  return std::make_unique<FrameScene>(false, VpnStatus::error, nullptr);
                                }});

}  // namespace
}  // namespace quorvel::screenshots
