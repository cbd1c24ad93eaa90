/*
 * Registers the staff-only admin API of the development server on a Router, as handlers that read
 * and edit the shared Store. Read routes rebuild their summaries from the store's state on every
 * request: stats, charts, user and payment lists, support tickets, installs, servers, leads and
 * consents. Write routes edit accounts, tickets, the announcement, nodes and leads, and most then
 * call store.changed(). Every handler captures the Store by reference, so the store must outlive
 * the router. The server reconnect step finishes in a GLib timeout, so it needs a running GLib
 * main loop.
 */
#include "admin_routes.h"

#include <glib.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "store.h"
#include "subscription.h"
#include "support_routes.h"

namespace quorvel::devserver {

namespace {

// Timestamps here are whole seconds, as from nowSec(), so a day is 86400 and a week window is 7 *
// kDay = 604800 seconds.
constexpr int64_t kDay = 86400;
// Bytes per GiB: stats divide each account's usedTraffic by this, so 1610612736 bytes adds 1.5.
constexpr double kGb = 1024.0 * 1024 * 1024;

// An empty string goes out as JSON null, so the console sees "absent" instead of "".
nlohmann::json orNull(const std::string& s) { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); }
// A zero number is treated as unset and sent as null, so a timestamp or id of 0 can never appear
// in the output.
nlohmann::json orNull(int64_t v) { return v ? nlohmann::json(v) : nlohmann::json(nullptr); }

// A whole-number query parameter within bounds; 400 otherwise.
int64_t queryNumber(const HttpRequest& r, const char* key, int64_t lo, int64_t hi) {
  auto it = r.query.find(key);
  if (it == r.query.end()) throw HttpError(400, std::string("Не указан параметр ") + key);
  const std::string& s = it->second;
  // Only 1 to 9 plain digits are accepted, so stoll cannot overflow and signs, spaces or an empty
  // value all fall to -1. Every caller passes lo = 1, so -1 fails the range check: "days=abc" and
  // "days=400" each give 400, while "days=0010" passes as 10.
  bool digits = !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  int64_t v = digits ? std::stoll(s) : -1;
  if (v < lo || v > hi) throw HttpError(400, std::string("Некорректный параметр ") + key);
  return v;
}

std::string query(const HttpRequest& r, const char* key) {
  // A missing key gives "" and a present one is trimmed; callers read "" as "no filter".
  auto it = r.query.find(key);
  return it == r.query.end() ? "" : trim(it->second);
}

// The day key is the first ten characters of isoUtc(t). Charts and installs compare keys made only
// by this function, so they just have to agree with each other.
std::string utcDay(int64_t t) { return isoUtc(t).substr(0, 10); }

// Succeeded payments per account, summed once per request: a crowded
// console would otherwise walk every payment for every user.
std::map<int64_t, int64_t> paidTotals(const State& st) {
  // Only payments with status "succeeded" add up. An account with none has no entry, and userJson
  // turns that into 0.
  std::map<int64_t, int64_t> sums;
  for (const auto& p : st.payments)
    if (p.status == "succeeded") sums[p.accountId] += p.amountRub;
  return sums;
}

nlohmann::json consentJson(const Consent& c) {
  return {{"email", c.email},   {"kind", c.kind},       {"granted", c.granted}, {"doc_version", c.docVersion},
          {"source", orNull(c.source)}, {"ip", orNull(c.ip)}, {"created_at", orNull(c.createdAt)}};
}

// Builds one user row. The paid total is looked up in the per-request map, but devices_used asks
// the store again for each user. A negative devicesOverride means no override and goes out as
// null.
nlohmann::json userJson(Store& store, const Account& a, int64_t now, const std::map<int64_t, int64_t>& paid) {
  auto sum = paid.find(a.id);
  return {{"id", a.id},
          {"email", orNull(a.email)},
          {"telegram_id", orNull(a.telegramId)},
          {"marzban_username", a.username},
          {"created_at", a.createdAt},
          {"status", Store::statusOf(a, now)},
          {"expire", orNull(a.expire)},
          {"used_traffic", a.usedTraffic},
          {"online_at", orNull(a.onlineAt)},
          {"paid_total_rub", sum == paid.end() ? 0 : sum->second},
          {"devices_used", store.devicesUsed(a.id)},
          {"devices_limit", Store::devicesLimit(a)},
          {"devices_override", a.devicesOverride >= 0 ? nlohmann::json(a.devicesOverride) : nlohmann::json(nullptr)}};
}

Account& userOf(Store& store, HttpRequest& r) {
  // Takes the first path parameter as the account id; an unknown id ends the request with 404.
  Account* a = store.accountById(r.idParam(0));
  if (!a) throw HttpError(404, "Пользователь не найден");
  return *a;
}

nlohmann::json counts(const std::map<std::string, int>& m) {
  // Orders names by count, highest first. stable_sort keeps the map's key order among ties, so
  // {"linux":2,"mac":5,"win":2} comes out as mac 5, linux 2, win 2.
  std::vector<std::pair<std::string, int>> v(m.begin(), m.end());
  std::stable_sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.second > b.second; });
  nlohmann::json out = nlohmann::json::array();
  for (auto& [name, n] : v) out.push_back({{"name", name}, {"count", n}});
  return out;
}

// Rounds to two decimals for non-negative values by adding half a cent and truncating: 2.506 gives
// 251.1, then 251, then 2.51.
double round2(double v) { return double(int64_t(v * 100 + 0.5)) / 100; }

// Statuses a ticket may be set to; the ticket list also takes them as filters, besides "active"
// and "all".
const std::set<std::string> kTicketStatuses = {"open", "in_progress", "resolved"};

}  // namespace

void addAdminRoutes(Router& router, ServiceContext& ctx) {
  Store& store = ctx.store;

  router.add("GET", "/admin/stats", Served::api, Access::staff, [&store](HttpRequest&) {
    const State& st = store.state();
    // A pinned stats object is returned as it stands, and nothing is counted.
    if (st.pinnedStats.is_object()) return HttpResponse::json(st.pinnedStats);
    int64_t now = nowSec();
    int active = 0, online = 0, fresh = 0;
    double traffic = 0;
    // Holds account ids, so an account with several succeeded payments counts once in users_paid.
    std::set<int64_t> paid;
    int64_t revenue = 0, revenue30 = 0, succeeded = 0;
    for (const auto& a : st.accounts) {
      if (Store::isActive(a, now)) ++active;
      if (a.onlineAt && a.onlineAt >= now - kDay) ++online;
      if (a.createdAt >= now - 7 * kDay) ++fresh;
      traffic += double(a.usedTraffic) / kGb;
    }
    for (const auto& p : st.payments) {
      if (p.status != "succeeded") continue;
      paid.insert(p.accountId);
      revenue += p.amountRub;
      if (p.createdAt >= now - 30 * kDay) revenue30 += p.amountRub;
      ++succeeded;
    }
    return HttpResponse::json({{"users_total", int64_t(st.accounts.size())},
                               {"users_paid", int64_t(paid.size())},
                               {"users_active", active},
                               {"users_online_24h", online},
                               {"new_users_7d", fresh},
                               {"traffic_total_gb", round2(traffic)},
                               {"revenue_rub", revenue},
                               {"revenue_30d_rub", revenue30},
                               {"payments_succeeded", succeeded}});
  });

  router.add("GET", "/admin/system", Served::api, Access::staff,
             [&store](HttpRequest&) { return HttpResponse::json(store.state().mainServer); });

  router.add("GET", "/admin/charts", Served::api, Access::staff, [&store](HttpRequest& r) {
    // days is checked before the pinned charts, so a bad value still gets 400 when charts are
    // pinned.
    int64_t days = queryNumber(r, "days", 1, 365);
    if (store.state().pinnedCharts.is_array()) return HttpResponse::json(store.state().pinnedCharts);
    int64_t now = nowSec();
    std::map<std::string, std::array<int64_t, 3>> perDay;  // signups, revenue, payments
    std::vector<std::string> order;
    // One zero row per day, oldest first. With days = 3 the keys are now-2d, now-1d and today. The
    // order vector keeps that order for the output, and records whose day has no key are skipped
    // by the finds below.
    for (int64_t i = days - 1; i >= 0; --i) {
      std::string d = utcDay(now - i * kDay);
      order.push_back(d);
      perDay[d] = {0, 0, 0};
    }
    for (const auto& a : store.state().accounts)
      if (auto it = perDay.find(utcDay(a.createdAt)); it != perDay.end()) it->second[0]++;
    for (const auto& p : store.state().payments)
      if (p.status == "succeeded")
        if (auto it = perDay.find(utcDay(p.createdAt)); it != perDay.end()) {
          it->second[1] += p.amountRub;
          it->second[2]++;
        }
    nlohmann::json out = nlohmann::json::array();
    for (auto& d : order)
      out.push_back({{"day", d}, {"signups", perDay[d][0]}, {"revenue_rub", perDay[d][1]}, {"payments", perDay[d][2]}});
    return HttpResponse::json(out);
  });

  router.add("GET", "/admin/users", Served::api, Access::staff, [&store](HttpRequest& r) {
    // A query matches a case-folded substring of the email or username, the exact account id, or a
    // substring of the telegram id. An empty query matches every account.
    std::string q = query(r, "q");
    int64_t now = nowSec();
    std::vector<const Account*> found;
    for (const auto& a : store.state().accounts) {
      bool hit = q.empty() || containsFolded(a.email, q) || containsFolded(a.username, q) ||
                 std::to_string(a.id) == q || (a.telegramId && std::to_string(a.telegramId).find(q) != std::string::npos);
      if (hit) found.push_back(&a);
    }
    // Newest first, with equal creation times kept in state order. Truncating after the sort keeps
    // the newest listCap accounts. Paid totals are summed only after truncation, but over all
    // payments.
    std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->createdAt > b->createdAt; });
    if (found.size() > size_t(store.state().listCap)) found.resize(size_t(store.state().listCap));
    const auto paid = paidTotals(store.state());
    nlohmann::json out = nlohmann::json::array();
    for (auto* a : found) out.push_back(userJson(store, *a, now, paid));
    return HttpResponse::json(out);
  });

  // Gathers the account's devices, its payments of every status and its consents, each in state
  // order.
  router.add("GET", "/admin/users/{id}/detail", Served::api, Access::staff, [&store](HttpRequest& r) {
    const Account& a = userOf(store, r);
    nlohmann::json devices = nlohmann::json::array(), payments = nlohmann::json::array(),
                   consents = nlohmann::json::array();
    for (const auto& d : store.state().devices)
      if (d.accountId == a.id) devices.push_back({{"id", d.id}, {"name", d.name}, {"last_seen", orNull(d.lastSeen)}});
    for (const auto& p : store.state().payments)
      if (p.accountId == a.id)
        payments.push_back({{"amount_rub", p.amountRub},
                            {"days", p.days},
                            {"devices", p.devices ? nlohmann::json(p.devices) : nlohmann::json(nullptr)},
                            {"status", p.status},
                            {"created_at", p.createdAt}});
    for (const auto& c : store.state().consents)
      if (c.accountId == a.id) consents.push_back(consentJson(c));
    return HttpResponse::json({{"id", a.id},
                               {"email", orNull(a.email)},
                               {"telegram_id", orNull(a.telegramId)},
                               {"autorenew", a.autorenew},
                               {"devices", devices},
                               {"payments", payments},
                               {"consents", consents}});
  });

  router.add("POST", "/admin/users/{id}/status", Served::api, Access::staff, [&store](HttpRequest& r) {
    Account& a = userOf(store, r);
    std::string status = requireString(r.jsonObject(), "status");
    // Only these two statuses can be set here. The account the staff member is signed in with
    // cannot be disabled, which answers 409.
    if (status != "active" && status != "disabled") throw HttpError(422, "Неизвестный статус");
    if (a.id == r.account->id && status == "disabled") throw HttpError(409, "Нельзя заблокировать себя");
    a.status = status;
    store.changed();
    return HttpResponse::ok();
  });

  router.add("POST", "/admin/users/{id}/reset-traffic", Served::api, Access::staff, [&store](HttpRequest& r) {
    Account& a = userOf(store, r);
    // The body is read, but nothing from it is used.
    r.jsonObject();
    a.usedTraffic = 0;
    // An account that was limited becomes active again once its traffic is zeroed. Other statuses,
    // such as disabled, stay as they are.
    if (a.status == "limited") a.status = "active";
    store.changed();
    return HttpResponse::ok();
  });

  router.add("POST", "/admin/users/{id}/device-limit", Served::api, Access::staff, [&store](HttpRequest& r) {
    Account& a = userOf(store, r);
    auto body = r.jsonObject();
    // The "limit" key must be present but may be null. Null stores -1, which clears the override;
    // a number must lie from 1 to 100.
    if (!body.contains("limit")) throw HttpError(422, "Не заполнено поле «limit»");
    auto limit = nullableInt(body, "limit");
    if (limit && (*limit < 1 || *limit > 100)) throw HttpError(422, "Лимит устройств — от 1 до 100");
    a.devicesOverride = limit ? int(*limit) : -1;
    store.changed();
    return HttpResponse::ok();
  });

  router.add("POST", "/admin/users/{id}/extend", Served::api, Access::staff, [&store](HttpRequest& r) {
    Account& a = userOf(store, r);
    int64_t days = requireInt(r.jsonObject(), "days");
    // Extension is from 1 to 3650 days. It starts from the later of the current end and now, so an
    // account that ended 10 days ago and gets 30 ends now + 30 days, while one ending in 5 days
    // gets now + 35 days.
    if (days < 1 || days > 3650) throw HttpError(422, "Продлить можно на 1–3650 дней");
    int64_t now = nowSec();
    // An account without an end stays without one.
    if (a.expire != 0) a.expire = std::max(a.expire, now) + days * kDay;
    store.changed();
    return HttpResponse::ok();
  });

  router.add("POST", "/admin/users/{id}/sub-link", Served::api, Access::staff, [&store](HttpRequest& r) {
    const Account& a = userOf(store, r);
    r.jsonObject();
    return HttpResponse::json({{"url", subscriptionUrl(a, r)}});
  });

  router.add("DELETE", "/admin/users/{id}", Served::api, Access::staff, [&store](HttpRequest& r) {
    const Account& a = userOf(store, r);
    // Staff cannot delete the account they are signed in with.
    if (a.id == r.account->id) throw HttpError(409, "Нельзя удалить себя");
    store.deleteAccount(a.id);
    return HttpResponse::ok();
  });

  router.add("DELETE", "/admin/users/{id}/devices/{device}", Served::api, Access::staff, [&store](HttpRequest& r) {
    const Account& a = userOf(store, r);
    int64_t deviceId = r.idParam(1);
    Device* d = store.deviceById(deviceId);
    // The device must belong to the account in the path; a device of another account gets the same
    // 404 as a missing one.
    if (!d || d->accountId != a.id) throw HttpError(404, "Устройство не найдено");
    store.removeDevice(deviceId);
    return HttpResponse::ok();
  });

  router.add("GET", "/admin/payments", Served::api, Access::staff, [&store](HttpRequest&) {
    std::vector<const Payment*> all;
    for (const auto& p : store.state().payments) all.push_back(&p);
    // Payments of every status, newest first, cut to listCap after sorting.
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->createdAt > b->createdAt; });
    if (all.size() > size_t(store.state().listCap)) all.resize(size_t(store.state().listCap));
    nlohmann::json out = nlohmann::json::array();
    for (auto* p : all)
      out.push_back({{"id", p->id},
                     {"email", orNull(p->email)},
                     {"plan_id", p->planId},
                     {"amount_rub", p->amountRub},
                     {"days", p->days},
                     {"status", p->status},
                     {"created_at", p->createdAt}});
    return HttpResponse::json(out);
  });

  router.add("GET", "/admin/support/summary", Served::api, Access::staff, [&store](HttpRequest&) {
    int open = 0, inProgress = 0, unread = 0;
    for (const auto& t : store.state().tickets) {
      if (t.status == "open") ++open;
      if (t.status == "in_progress") ++inProgress;
      // Counted apart from status, so a resolved ticket with unread staff messages still adds to
      // unread.
      if (t.staffUnread > 0) ++unread;
    }
    return HttpResponse::json({{"in_progress", inProgress}, {"open", open}, {"unread", unread}});
  });

  router.add("GET", "/admin/support/tickets", Served::api, Access::staff, [&store](HttpRequest& r) {
    std::string filter = query(r, "status");
    // With no filter the list shows "active" tickets, meaning every status except "resolved".
    // "all" drops the status check, and any other value must be an exact status or it gets 400.
    if (filter.empty()) filter = "active";
    if (filter != "active" && filter != "all" && !kTicketStatuses.count(filter))
      throw HttpError(400, "Неизвестный фильтр");
    std::string q = query(r, "q");
    std::vector<const Ticket*> found;
    for (const auto& t : store.state().tickets) {
      bool byStatus = filter == "all" || (filter == "active" ? t.status != "resolved" : t.status == filter);
      if (!byStatus) continue;
      const Account* owner = store.accountById(t.accountId);
      // Text matches a case-folded substring of the subject or the owner's email, or the exact
      // ticket id. A ticket whose owner account is missing can still match by subject or id.
      bool byText = q.empty() || containsFolded(t.subject, q) || (owner && containsFolded(owner->email, q)) ||
                    std::to_string(t.id) == q;
      if (byText) found.push_back(&t);
    }
    // Most recently updated first, with no cap on the count.
    std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->updatedAt > b->updatedAt; });
    nlohmann::json out = nlohmann::json::array();
    for (auto* t : found) out.push_back(ticketJson(*t, store, true));
    return HttpResponse::json(out);
  });

  router.add("GET", "/admin/support/tickets/{id}", Served::api, Access::staff, [&store](HttpRequest& r) {
    Ticket* t = store.ticketById(r.idParam(0));
    if (!t) throw HttpError(404, "Обращение не найдено");
    // Opening a thread as staff clears the staff unread counter, so this GET changes the store.
    t->staffUnread = 0;
    store.changed();
    return HttpResponse::json(threadJson(*t, store, true));
  });

  router.add("POST", "/admin/support/tickets/{id}/messages", Served::api, Access::staff, [&store](HttpRequest& r) {
    int64_t id = r.idParam(0);
    auto body = r.jsonObject();
    // The ticket is checked before the message is built, so a missing ticket answers 404 without
    // calling newMessage.
    if (!store.ticketById(id)) throw HttpError(404, "Обращение не найдено");
    Message m = newMessage(store, body, *r.account, true);
    // The ticket is looked up again after newMessage, which is given the store, instead of reusing
    // a pointer from before that call.
    Ticket* t = store.ticketById(id);
    t->messages.push_back(m);
    // The reply moves the ticket up in the list sorted by updatedAt and adds one unread message
    // for the user.
    t->updatedAt = m.createdAt;
    t->userUnread += 1;
    store.changed();
    return HttpResponse::json({{"ok", true}, {"ticket", ticketJson(*t, store, true)}});
  });

  router.add("POST", "/admin/support/tickets/{id}/status", Served::api, Access::staff, [&store](HttpRequest& r) {
    Ticket* t = store.ticketById(r.idParam(0));
    if (!t) throw HttpError(404, "Обращение не найдено");
    std::string status = requireString(r.jsonObject(), "status");
    if (!kTicketStatuses.count(status)) throw HttpError(422, "Неизвестный статус");
    t->status = status;
    // A status change also bumps updatedAt, so the ticket moves to the top of the list.
    t->updatedAt = nowSec();
    store.changed();
    return HttpResponse::ok();
  });

  router.add("POST", "/admin/announcement", Served::api, Access::staff, [&store](HttpRequest& r) {
    auto body = r.jsonObject();
    std::string title = trim(requireString(body, "title"));
    std::string text = trim(requireString(body, "body"));
    // push is optional, and null counts the same as absent; any other value must be a boolean.
    bool push = body.contains("push") && !body["push"].is_null() ? requireBool(body, "push") : false;
    if (title.empty() || text.empty()) throw HttpError(422, "Заполните заголовок и текст");
    // Limits are counted in UTF-8 characters, not bytes: at most 120 for the title and 2000 for
    // the body, both after trimming.
    if (utf8Length(title) > 120 || utf8Length(text) > 2000) throw HttpError(422, "Слишком длинный текст");
    State& st = store.state();
    // A new announcement takes the next id and replaces any previous one.
    st.announcement = Announcement{++st.lastAnnouncementId, title, text};
    store.changed();
    nlohmann::json out = {{"ok", true}, {"id", st.announcement->id}};
    // No push service is connected here: a requested push reports that it did not go out.
    if (push) out["pushed"] = false;
    return HttpResponse::json(out);
  });

  router.add("DELETE", "/admin/announcement", Served::api, Access::staff, [&store](HttpRequest&) {
    // Succeeds even when there is no announcement.
    store.state().announcement.reset();
    store.changed();
    return HttpResponse::ok();
  });

  router.add("GET", "/admin/installs", Served::api, Access::staff, [&store](HttpRequest& r) {
    int64_t days = queryNumber(r, "days", 1, 365);
    int64_t now = nowSec();
    const auto& installs = store.state().installs;
    int active = 0, week = 0, anonymous = 0;
    std::set<int64_t> people;
    std::map<std::string, int> byPlatform, byVersion, byPlatformVersion, byOs, perDay;
    for (const auto& i : installs) {
      // The week count and the 30-day series cover every install, so they are counted before the
      // lastSeen check skips inactive ones.
      if (i.createdAt >= now - 7 * kDay) ++week;
      if (i.createdAt >= now - 30 * kDay) perDay[utcDay(i.createdAt)]++;
      if (i.lastSeen < now - days * kDay) continue;
      ++active;
      // Signed-in installs count one per account, and each anonymous install counts as one user.
      // Two active installs of one account plus three anonymous ones make users_active 5.
      if (i.accountId) people.insert(i.accountId);
      else ++anonymous;
      byPlatform[i.platform]++;
      // Installs with no version are left out of both version breakdowns, and those with no OS out
      // of by_os.
      if (!i.version.empty()) {
        byVersion[i.version]++;
        byPlatformVersion[i.platform + " " + i.version]++;
      }
      if (!i.os.empty()) byOs[i.os]++;
    }
    nlohmann::json newPerDay = nlohmann::json::array();
    // Always 30 entries, oldest first; a day with no new installs reports 0.
    for (int64_t d = 29; d >= 0; --d) {
      std::string day = utcDay(now - d * kDay);
      newPerDay.push_back({{"date", day}, {"new", perDay.count(day) ? perDay[day] : 0}});
    }
    return HttpResponse::json({{"devices_active", active},
                               {"users_active", int64_t(people.size()) + anonymous},
                               {"devices_week", week},
                               {"devices_total", int64_t(installs.size())},
                               {"by_platform", counts(byPlatform)},
                               {"by_version", counts(byVersion)},
                               {"by_platform_version", counts(byPlatformVersion)},
                               {"by_os", counts(byOs)},
                               {"new_per_day", newPerDay}});
  });

  router.add("GET", "/admin/servers", Served::api, Access::staff, [&store](HttpRequest&) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& n : store.state().nodes)
      out.push_back({{"ip", n.ip},
                     {"city", n.city},
                     {"role", n.role},
                     {"provider", orNull(n.provider)},
                     {"exit_ip", orNull(n.exitIp)},
                     {"node_id", orNull(n.nodeId)},
                     {"status", n.status},
                     {"message", orNull(n.message)},
                     {"xray_version", orNull(n.xrayVersion)},
                     {"ping_ms", n.pingMs >= 0 ? nlohmann::json(n.pingMs) : nlohmann::json(nullptr)},
                     {"load", n.load >= 0 ? nlohmann::json(n.load) : nlohmann::json(nullptr)},
                     {"traffic_gb", n.trafficGb >= 0 ? nlohmann::json(n.trafficGb) : nlohmann::json(nullptr)},
                     {"added", orNull(n.added)}});
    return HttpResponse::json(out);
  });

  // A reconnect takes a moment: the node reports "connecting", then is up again.
  router.add("POST", "/admin/servers/{id}/reconnect", Served::api, Access::staff, [&store](HttpRequest& r) {
    int64_t nodeId = r.idParam(0);
    auto it = std::find_if(store.state().nodes.begin(), store.state().nodes.end(),
                           [&](const NodeServer& n) { return n.nodeId != 0 && n.nodeId == nodeId; });
    if (it == store.state().nodes.end()) throw HttpError(404, "Сервер не найден");
    it->status = "connecting";
    it->message = "переподключение…";
    store.changed();
    // Carries the store pointer and node id to the timer. The destroy notify frees it after the
    // callback returns G_SOURCE_REMOVE, so the store must still exist 1500 ms later.
    struct Later {
      Store* store;
      int64_t nodeId;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1500,
        +[](gpointer data) -> gboolean {
          auto* l = static_cast<Later*>(data);
          for (auto& n : l->store->state().nodes)
            if (n.nodeId == l->nodeId && n.status == "connecting") {
              n.status = "connected";
              n.message.clear();
              if (n.xrayVersion.empty()) n.xrayVersion = "25.1.30";
              if (n.pingMs < 0) n.pingMs = 42;
            }
          l->store->changed();
          return G_SOURCE_REMOVE;
        },
        new Later{&store, nodeId}, +[](gpointer data) { delete static_cast<Later*>(data); });
    return HttpResponse::ok();
  });

  router.add("GET", "/admin/leads", Served::api, Access::staff, [&store](HttpRequest&) {
    std::vector<const Lead*> all;
    for (const auto& l : store.state().leads) all.push_back(&l);
    // Every lead, newest first, with no cap on the count.
    std::stable_sort(all.begin(), all.end(), [](auto* a, auto* b) { return a->createdAt > b->createdAt; });
    nlohmann::json out = nlohmann::json::array();
    for (auto* l : all)
      out.push_back({{"id", l->id},
                     {"company", l->company},
                     {"inn", l->inn},
                     {"contact_name", l->contactName},
                     {"email", l->email},
                     {"phone", l->phone},
                     {"devices", l->devices},
                     {"comment", l->comment},
                     {"status", l->status},
                     {"created_at", l->createdAt}});
    return HttpResponse::json(out);
  });

  router.add("POST", "/admin/leads/{id}/status", Served::api, Access::staff, [&store](HttpRequest& r) {
    Lead* l = store.leadById(r.idParam(0));
    if (!l) throw HttpError(404, "Заявка не найдена");
    std::string status = requireString(r.jsonObject(), "status");
    // Lead status accepts only new, in_work and done; anything else answers 422.
    if (status != "new" && status != "in_work" && status != "done") throw HttpError(422, "Неизвестный статус");
    l->status = status;
    store.changed();
    return HttpResponse::ok();
  });

  router.add("GET", "/admin/consents", Served::api, Access::staff, [&store](HttpRequest& r) {
    std::string q = query(r, "email");
    std::vector<const Consent*> found;
    for (const auto& c : store.state().consents)
      if (q.empty() || containsFolded(c.email, q)) found.push_back(&c);
    std::stable_sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->createdAt > b->createdAt; });
    nlohmann::json out = nlohmann::json::array();
    for (auto* c : found) out.push_back(consentJson(*c));
    return HttpResponse::json(out);
  });
}

}  // namespace quorvel::devserver
