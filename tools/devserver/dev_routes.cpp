#include "dev_routes.h"

#include <glib.h>

#include "fault_switches.h"
#include "large_data.h"
#include "seed_data.h"
#include "store.h"
#include "support_routes.h"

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

  // A staff answer, as if support had written it: into ticket "ticket", or
  // into the most recently changed ticket of "email". "sample_picture": true
  // attaches the seeded picture; "image" takes Base64 bytes as a user's would;
  // "raw_image" keeps Base64 bytes unchecked (empty, oversized, no picture),
  // as a faulty or hostile backend would serve them.
  router.add("POST", "/__dev/support/reply", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    Store& store = ctx.store;
    Ticket* t = nullptr;
    if (auto id = body.find("ticket"); id != body.end()) {
      if (!id->is_number_integer()) throw HttpError(422, "Поле «ticket» должно быть числом");
      t = store.ticketById(id->get<int64_t>());
    } else {
      Account* a = store.accountByEmail(asciiLower(trim(requireString(body, "email"))));
      if (!a) throw HttpError(404, "Нет такого пользователя");
      for (auto& each : store.state().tickets)
        if (each.accountId == a->id && (!t || each.updatedAt >= t->updatedAt)) t = &each;
    }
    if (!t) throw HttpError(404, "Обращение не найдено");
    const int64_t ticketId = t->id;
    const Account* owner = store.accountById(t->accountId);
    if (!owner) throw HttpError(404, "Нет такого пользователя");
    nlohmann::json message = {{"text", optionalString(body, "text").value_or("")}};
    if (auto b = body.find("sample_picture"); b != body.end() && b->is_boolean() && b->get<bool>()) {
      gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(samplePng().data()), samplePng().size());
      message["image"] = b64;
      g_free(b64);
    } else if (auto img = body.find("image"); img != body.end()) {
      message["image"] = *img;
    }
    Message m;
    // "image_id": a picture the server already keeps (the same screenshot again).
    if (auto raw = body.find("raw_image"); raw != body.end()) {
      if (!raw->is_string()) throw HttpError(422, "Поле «raw_image» должно быть строкой");
      gsize n = 0;
      guchar* bytes = g_base64_decode(raw->get_ref<const std::string&>().c_str(), &n);
      std::string file(reinterpret_cast<char*>(bytes), n);
      g_free(bytes);
      m = Message{store.newId(), true, "Поддержка Quorvel", trim(message.at("text").get<std::string>()),
                  store.addFile(file), nowSec()};
    } else if (auto same = body.find("image_id"); same != body.end()) {
      if (!same->is_string() || !store.file(same->get<std::string>())) throw HttpError(404, "Картинка не найдена");
      m = Message{store.newId(), true, "Поддержка Quorvel", trim(message.at("text").get<std::string>()),
                  same->get<std::string>(), nowSec()};
    } else {
      m = newMessage(store, message, *owner, true);
    }
    t = store.ticketById(ticketId);
    t->messages.push_back(m);
    t->updatedAt = m.createdAt;
    t->userUnread += 1;
    store.changed();
    return HttpResponse::json({{"ok", true}, {"ticket", ticketId}});
  });

  // Large data for measurements: generated servers in one account's
  // subscription, a crowded console, a long chat. Every count is optional
  // (the defaults of LargeData); the answer names the chat's ticket.
  router.add("POST", "/__dev/large-data", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    LargeData data;
    if (auto email = optionalString(body, "email")) data.email = asciiLower(trim(*email));
    if (data.email.empty()) throw HttpError(422, "Укажите email");
    const std::pair<const char*, int*> counts[] = {
        {"servers", &data.servers},   {"users", &data.users},       {"payments", &data.payments},
        {"tickets", &data.tickets},   {"leads", &data.leads},       {"consents", &data.consents},
        {"installs", &data.installs}, {"own_tickets", &data.ownTickets}, {"chat", &data.chat}};
    for (auto [key, field] : counts) {
      auto it = body.find(key);
      if (it == body.end()) continue;
      if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 100000)
        throw HttpError(422, std::string("Поле «") + key + "» должно быть числом от 0 до 100000");
      *field = it->get<int>();
    }
    LargeDataAdded added = addLargeData(ctx.store, data);
    return HttpResponse::json(
        {{"ok", true}, {"chat_ticket", added.chatTicket ? nlohmann::json(added.chatTicket) : nlohmann::json(nullptr)}});
  });

  router.add("POST", "/__dev/fail-next", Served::both, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    auto times = body.find("times");
    if (times == body.end() || !times->is_number_integer()) throw HttpError(422, "Поле «times» должно быть числом");
    // With "body" the answer is that JSON as it is, under any status from
    // 200 (a record of the wrong shape); without it, a failure with a detail.
    auto answer = body.find("body");
    const bool verbatim = answer != body.end();
    int status = verbatim ? 200 : 404;
    if (auto s = body.find("status"); s != body.end()) {
      if (!s->is_number_integer() || s->get<int>() < (verbatim ? 200 : 400) || s->get<int>() > 599)
        throw HttpError(422, "Поле «status» должно быть кодом ответа");
      status = s->get<int>();
    }
    std::string detail = optionalString(body, "detail").value_or("Не найдено");
    std::string path = requireString(body, "path");
    if (path.empty() || path[0] != '/') throw HttpError(422, "Путь должен начинаться с «/»");
    std::string text = verbatim ? answer->dump() : nlohmann::json{{"detail", detail}}.dump();
    ctx.faults.failNext(path, times->get<int>(), FaultAnswer{status, "", "application/json", std::move(text)});
    return HttpResponse::ok();
  });
}

}  // namespace quorvel::devserver
