#include "dev_routes.h"

#include "fault_switches.h"
#include "store.h"

namespace quorvel::devserver {

void addDevRoutes(Router& router, ServiceContext& ctx) {
  router.add("POST", "/__dev/fault", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    std::string domain = asciiLower(requireString(body, "domain"));
    bool known = false;
    for (const char* d : kMirrorDomains) known = known || domain == d;
    if (!known) throw HttpError(400, "Неизвестный домен: " + domain);
    auto fault = parseFault(requireString(body, "fault"));
    if (!fault) throw HttpError(400, "Неизвестная неисправность");
    ctx.faults.set(domain, *fault);
    return HttpResponse::ok();
  });

  router.add("POST", "/__dev/reset", Served::both, Access::open, [&ctx](HttpRequest&) {
    ctx.faults.clear();
    return HttpResponse::ok();
  });

  router.add("GET", "/__dev/code", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto it = r.query.find("email");
    if (it == r.query.end()) throw HttpError(400, "Не указан email");
    auto code = ctx.store.lastCode(trim(it->second));
    if (!code) throw HttpError(404, "Кода для этого адреса не было");
    return HttpResponse::json({{"code", *code}});
  });

  router.add("GET", "/__dev/requests", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto it = r.query.find("domain");
    if (it == r.query.end()) throw HttpError(400, "Не указан домен");
    return HttpResponse::json(ctx.log.list(asciiLower(it->second)));
  });

  router.add("POST", "/__dev/requests/clear", Served::both, Access::open, [&ctx](HttpRequest&) {
    ctx.log.clear();
    return HttpResponse::ok();
  });

  // Pins what /admin/stats answers ("stats": a document, or null for the
  // computed one) and what /admin/charts answers for every period ("charts":
  // a list, or null), and replaces the main server's figures ("system": a
  // document, or null for the seeded one). Any key may be left out.
  router.add("POST", "/__dev/admin-figures", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    State& st = ctx.store.state();
    for (const char* key : {"stats", "system"}) {
      auto it = body.find(key);
      if (it == body.end()) continue;
      if (!it->is_null() && !it->is_object()) throw HttpError(422, std::string("Поле «") + key + "» должно быть объектом");
      if (std::string(key) == "stats") st.pinnedStats = *it;
      else st.mainServer = it->is_null() ? defaultMainServer() : *it;
    }
    if (auto it = body.find("charts"); it != body.end()) {
      if (!it->is_null() && !it->is_array()) throw HttpError(422, "Поле «charts» должно быть списком");
      st.pinnedCharts = *it;
    }
    ctx.store.changed();
    return HttpResponse::ok();
  });

  router.add("POST", "/__dev/token", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    std::string email = asciiLower(trim(requireString(body, "email")));
    if (email.empty()) throw HttpError(422, "Укажите email");
    Account* a = ctx.store.accountByEmail(email);
    if (!a) a = &ctx.store.createAccount(email);
    return HttpResponse::json({{"token", ctx.store.issueToken(a->id, 0)}});
  });
}

}  // namespace quorvel::devserver
