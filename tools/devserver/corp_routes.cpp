/*
 * Serves corporate accounts. An owner with corpSeats above 0 creates employee accounts ("wards")
 * that carry its id in ownerId. Other accounts can act on a ward when their id is in the ward's
 * managers list. wardOf is the access gate for every per-ward route. Deleting a ward and switching
 * it on or off need ownership. Listing and removing its devices also accept a manager. A new
 * employee copies the owner's expire and corpEmployeeDevices once, at creation.
 */
#include "corp_routes.h"

#include <algorithm>

#include "auth_routes.h"
#include "store.h"

namespace quorvel::devserver {

namespace {

int employeesOf(Store& store, int64_t ownerId) {
  const auto& all = store.state().accounts;
  // Linear count over all accounts. A ward switched off keeps its ownerId, so it still takes a
  // seat.
  return int(std::count_if(all.begin(), all.end(), [&](const Account& a) { return a.ownerId == ownerId; }));
}

bool manages(const Account& ward, int64_t who) {
  return std::find(ward.managers.begin(), ward.managers.end(), who) != ward.managers.end();
}

// A ward the caller owns (`owned` only) or may manage; 404 for anything else,
// so that foreign accounts are not even confirmed to exist.
Account& wardOf(Store& store, HttpRequest& r, bool ownedOnly) {
  Account* w = store.accountById(r.idParam(0));
  int64_t me = r.account->id;
  // The caller's own account never counts as a ward. Missing, foreign and own ids all give the
  // same 404.
  if (!w || w->id == me || !(w->ownerId == me || (!ownedOnly && manages(*w, me))))
    throw HttpError(404, "Сотрудник не найден");
  return *w;
}

}  // namespace

void addCorpRoutes(Router& router, ServiceContext& ctx) {
  router.add("GET", "/corp/info", Served::api, Access::user, [&ctx](HttpRequest& r) {
    const Account& me = *r.account;
    // An account with no seats gets zeros rather than an error.
    if (me.corpSeats < 1) return HttpResponse::json({{"seats", 0}, {"employees", 0}, {"employee_devices", 0}});
    return HttpResponse::json({{"seats", me.corpSeats},
                               {"employees", employeesOf(ctx.store, me.id)},
                               {"employee_devices", me.corpEmployeeDevices}});
  });

  router.add("GET", "/corp/wards", Served::api, Access::user, [&ctx](HttpRequest& r) {
    int64_t me = r.account->id;
    int64_t now = nowSec();
    nlohmann::json out = nlohmann::json::array();
    for (const auto& a : ctx.store.state().accounts) {
      bool owned = a.ownerId == me;
      // A ward is listed when the caller owns it or is among its managers; owned tells the two
      // apart.
      if (a.id == me || !(owned || manages(a, me))) continue;
      out.push_back({{"id", a.id},
                     {"title", a.title.empty() ? a.email : a.title},
                     {"email", a.email},
                     {"devices_used", ctx.store.devicesUsed(a.id)},
                     {"devices_limit", Store::devicesLimit(a)},
                     {"owned", owned},
                     {"status", Store::statusOf(a, now)}});
    }
    return HttpResponse::json(out);
  });

  router.add("GET", "/corp/wards/{id}/devices", Served::api, Access::user, [&ctx](HttpRequest& r) {
    const Account& w = wardOf(ctx.store, r, false);
    nlohmann::json out = nlohmann::json::array();
    // Times without a zone designator, in UTC, as the service has always sent them.
    for (const auto& d : ctx.store.state().devices)
      if (d.accountId == w.id)
        out.push_back({{"id", d.id},
                       {"name", d.name.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.name)},
                       {"last_seen", isoUtc(d.lastSeen, false)},
                       {"created_at", isoUtc(d.createdAt, false)}});
    return HttpResponse::json(out);
  });

  router.add("POST", "/corp/employees", Served::api, Access::user, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    std::string email = asciiLower(trim(requireString(body, "email")));
    std::string name = trim(optionalString(body, "name").value_or(""));
    const Account& owner = *r.account;
    // Only accounts with seats may add employees.
    if (owner.corpSeats < 1) throw HttpError(403, "Добавлять сотрудников может только владелец корпоративного аккаунта");
    if (email.empty()) throw HttpError(422, "Укажите рабочую почту");
    if (!plausibleEmail(email)) throw HttpError(422, "Некорректный адрес почты");
    if (utf8Length(name) > 100) throw HttpError(422, "Слишком длинное имя");
    // The seat check comes before creation: with 5 seats and 5 existing wards the sixth request
    // gets 409.
    if (employeesOf(ctx.store, owner.id) >= owner.corpSeats) throw HttpError(409, "Все места заняты");
    // An address that already has an account is refused rather than attached to this owner.
    if (ctx.store.accountByEmail(email)) throw HttpError(409, "Этот адрес уже зарегистрирован");
    // The owner's fields are read into locals before createAccount, and the owner reference is not
    // used after it.
    const int64_t ownerId = owner.id;
    const int64_t expire = owner.expire;
    const int devices = owner.corpEmployeeDevices;
    Account& w = ctx.store.createAccount(email);
    w.ownerId = ownerId;
    w.title = name.empty() ? email : name;
    w.expire = expire;
    w.planDevices = devices;
    // Fields of w were written directly, so changed() is called to report them to the store.
    ctx.store.changed();
    return HttpResponse::json({{"ok", true}, {"id", w.id}});
  });

  router.add("DELETE", "/corp/wards/{id}", Served::api, Access::user, [&ctx](HttpRequest& r) {
    // Passing true to wardOf means a manager who is not the owner gets 404 here.
    ctx.store.deleteAccount(wardOf(ctx.store, r, true).id);
    return HttpResponse::ok();
  });

  // Switching an employee off cuts access at once: sessions and devices go.
  router.add("POST", "/corp/wards/{id}/status", Served::api, Access::user, [&ctx](HttpRequest& r) {
    Account& w = wardOf(ctx.store, r, true);
    bool active = requireBool(r.jsonObject(), "active");
    // Switching back to active only changes status; removed devices and sessions stay gone.
    w.status = active ? "active" : "disabled";
    const int64_t id = w.id;
    if (!active) {
      ctx.store.dropSessionsOfAccount(id);
      // Device ids are collected first, so the devices list is not changed while it is being
      // walked.
      std::vector<int64_t> devices;
      for (const auto& d : ctx.store.state().devices)
        if (d.accountId == id) devices.push_back(d.id);
      for (int64_t d : devices) ctx.store.removeDevice(d);
    }
    ctx.store.changed();
    return HttpResponse::ok();
  });

  router.add("DELETE", "/corp/wards/{id}/devices/{device}", Served::api, Access::user, [&ctx](HttpRequest& r) {
    const Account& w = wardOf(ctx.store, r, false);
    int64_t deviceId = r.idParam(1);
    Device* d = ctx.store.deviceById(deviceId);
    // A device of another account gets the same 404 as a missing one.
    if (!d || d->accountId != w.id) throw HttpError(404, "Устройство не найдено");
    ctx.store.removeDevice(deviceId);
    return HttpResponse::ok();
  });
}

}  // namespace quorvel::devserver
