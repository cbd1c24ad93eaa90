/*
 * Registers the public endpoints of the local backend on a router: subscription documents found by
 * secret token, the hysteria links of a signed-in account, per-host server loads, the update
 * manifest and the Linux package it names, the current announcement and a few static HTML pages.
 * Every handler captures the shared ServiceContext by reference, so the context must outlive the
 * router. Handlers read the store's state at request time, so edits made by other endpoints show
 * up on the next request.
 */
#include "site_routes.h"

#include <glib.h>

#include <set>

#include "large_data.h"
#include "store.h"
#include "subscription.h"

namespace quorvel::devserver {

namespace {

// The manifest's download URL and the download route's path are both built from this one name, so
// they always match.
constexpr const char* kPackageName = "Quorvel-linux-amd64.deb";

// Title and body are pasted into the page as given, so any text taken from the request must be
// escaped first, as the invitation page does.
std::string page(const std::string& title, const std::string& body) {
  return "<!doctype html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:sans-serif;background:#070b14;color:#e6eaf5;max-width:720px;margin:40px "
         "auto;padding:0 20px}a{color:#5b8cff}.plan{border:1px solid #1e2a4a;border-radius:14px;padding:14px;"
         "margin:10px 0}</style></head><body>" +
         body + "</body></html>\n";
}

std::string htmlEscape(const std::string& s) {
  // The escaped text is copied into a std::string before the GLib buffer is freed.
  gchar* e = g_markup_escape_text(s.c_str(), gssize(s.size()));
  std::string out = e;
  g_free(e);
  return out;
}

}  // namespace

void addSiteRoutes(Router& router, ServiceContext& ctx) {
  // The subscription document: Base64 of the share links, one per line.
  router.add("GET", "/sub/{token}", Served::site, Access::open, [&ctx](HttpRequest& r) {
    const std::string& token = r.params[0];
    // Linear scan in which an empty token never matches, so an account with an empty subToken
    // cannot be reached here; if two accounts share a token, the later one wins.
    Account* account = nullptr;
    for (auto& a : ctx.store.state().accounts)
      if (!token.empty() && a.subToken == token) account = &a;
    if (!account) throw HttpError(404, "Подписка не найдена");
    int64_t now = nowSec();
    auto links = subscriptionLinks(ctx.store.state(), *account, ctx.options.extraLinks, now, r.port);
    HttpResponse res = HttpResponse::bytes(subscriptionDocument(links), "text/plain; charset=utf-8");
    res.headers.emplace_back("profile-update-interval", "12");
    // The userinfo header reports usedTraffic as download and the account's expire (0 means no
    // end); upload and total are always 0.
    res.headers.emplace_back("subscription-userinfo", "upload=0; download=" + std::to_string(account->usedTraffic) +
                                                          "; total=0; expire=" + std::to_string(account->expire));
    return res;
  });

  router.add("GET", "/servers/hysteria", Served::api, Access::user, [&ctx](HttpRequest& r) {
    return HttpResponse::json({{"links", hysteriaLinks(ctx.store.state(), *r.account, nowSec())}});
  });

  // Loads need no sign-in: the client asks without headers.
  router.add("GET", "/servers/load", Served::api, Access::open, [&ctx](HttpRequest&) {
    // The set keeps one entry per shared host, the first one's load: hosts "a" (0.3), "a" (0.5)
    // and "b" (0.1) give two entries, "a" at 0.3 and "b" at 0.1. Generated servers are appended
    // without this check.
    nlohmann::json out = nlohmann::json::array();
    std::set<std::string> seen;
    for (const auto& s : ctx.store.state().servers)
      if (seen.insert(s.host).second) out.push_back({{"host", s.host}, {"load", s.load}});
    // Hosts of generated servers carry loads too, as a real crowd of nodes would.
    for (const auto& s : largestBulk(ctx.store.state())) out.push_back({{"host", s.host}, {"load", s.load}});
    return HttpResponse::json(out);
  });

  router.add("GET", "/app-version.json", Served::site, Access::open, [&ctx](HttpRequest& r) {
    // The package URL is built from the request's own site URL, so it points at whatever host the
    // client reached.
    return HttpResponse::json({{"build", ctx.options.appBuild},
                               {"version", ctx.options.appVersion},
                               {"urls", {{"linux", r.siteUrl() + "/download/" + kPackageName}}}});
  });

  router.add("GET", std::string("/download/") + kPackageName, Served::site, Access::open, [&ctx](HttpRequest&) {
    // An unset package file and a file that cannot be read both answer the same 404; the file is
    // read whole on each request.
    if (ctx.options.packageFile.empty()) throw HttpError(404, "Пакет не найден");
    gchar* data = nullptr;
    gsize n = 0;
    if (!g_file_get_contents(ctx.options.packageFile.c_str(), &data, &n, nullptr))
      throw HttpError(404, "Пакет не найден");
    std::string bytes(data, n);
    g_free(data);
    return HttpResponse::bytes(std::move(bytes), "application/vnd.debian.binary-package");
  });

  router.add("GET", "/announcements/current", Served::api, Access::open, [&ctx](HttpRequest&) {
    const auto& a = ctx.store.state().announcement;
    // Clients always get the "announcement" key, with null when none is set.
    if (!a) return HttpResponse::json({{"announcement", nullptr}});
    return HttpResponse::json({{"announcement", {{"id", a->id}, {"title", a->title}, {"body", a->body}}}});
  });

  // The web site: the start page carries the plans (the app opens "/#pay").
  router.add("GET", "/", Served::site, Access::open, [](HttpRequest& r) {
    return HttpResponse::html(page(
        "Quorvel — свободный интернет",
        "<h1>Quorvel</h1><p>Свободный интернет. Российские сайты — напрямую.</p>"
        "<section id=\"pay\"><h2>Тарифы</h2>"
        "<div class=\"plan\"><b>Месяц</b> — 299 ₽, до 3 устройств</div>"
        "<div class=\"plan\"><b>3 месяца</b> — 799 ₽, до 3 устройств</div>"
        "<div class=\"plan\"><b>Год</b> — 2490 ₽, до 3 устройств</div>"
        "<p>Это локальный стенд: оплата здесь не проводится.</p></section>"
        "<p><a href=\"/dlya-biznesa/\">Для бизнеса</a> · <a href=\"/download/" +
            std::string(kPackageName) + "\">Скачать для Linux</a></p>"));
  });

  router.add("GET", "/dlya-biznesa/", Served::site, Access::open, [](HttpRequest&) {
    return HttpResponse::html(page("Quorvel для бизнеса",
                                   "<h1>Quorvel для бизнеса</h1><p>У каждого сотрудника своя учётка и свой ключ. "
                                   "Оставьте заявку — мы свяжемся с вами.</p>"));
  });

  router.add("GET", "/r/{code}", Served::site, Access::open, [](HttpRequest& r) {
    // The invitation code comes straight from the path, so it is escaped before it enters the
    // HTML.
    return HttpResponse::html(page("Приглашение в Quorvel",
                                   "<h1>Вас пригласили в Quorvel</h1><p>Код приглашения: <b>" +
                                       htmlEscape(r.params[0]) + "</b>. Новым пользователям — 5 дней бесплатно.</p>"));
  });
}

}  // namespace quorvel::devserver
