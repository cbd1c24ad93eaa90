// The staff console endpoints: rights, record shapes and the actions.
#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "devserver_fixture.h"

namespace quorvel::devserver::test {
namespace {

// Finds the entry with that email in a user list. When there is none it returns a null Json, which
// callers test with is_null().
Json userByEmail(const Json& list, const std::string& email) {
  for (auto& u : list)
    if (u.at("email") == email) return u;
  return Json();
}

class Admin : public SharedServer {
 protected:
  // The staff token is created on the first call and kept in a function-local static, so every
  // test in this fixture shares one staff session.
  static std::string staff() {
    static std::string token = srv().tokenFor("staff@quorvel.test");
    return token;
  }
  // Finds a user's id through the search. On a miss it records a non-fatal failure and returns 0.
  static int64_t idOf(const std::string& email) {
    auto u = userByEmail(get("/admin/users?q=" + email, staff()).json(), email);
    EXPECT_FALSE(u.is_null()) << email;
    return u.is_null() ? 0 : u.at("id").get<int64_t>();
  }
};

TEST_F(Admin, EveryEndpointIsForStaffOnly) {
  std::string user = srv().tokenFor("user@quorvel.test");
  struct Case {
    const char* method;
    const char* path;
  };
  // The POST and DELETE routes are sent without a body, so a 403 here shows that the rights check
  // comes before any check of the body.
  const Case cases[] = {
      {"GET", "/admin/stats"},          {"GET", "/admin/system"},
      {"GET", "/admin/charts?days=7"},  {"GET", "/admin/users"},
      {"GET", "/admin/users/1/detail"}, {"POST", "/admin/users/1/status"},
      {"POST", "/admin/users/1/extend"}, {"DELETE", "/admin/users/1"},
      {"GET", "/admin/payments"},       {"GET", "/admin/support/summary"},
      {"GET", "/admin/support/tickets?status=all&q="}, {"POST", "/admin/announcement"},
      {"DELETE", "/admin/announcement"}, {"GET", "/admin/installs?days=30"},
      {"GET", "/admin/servers"},        {"POST", "/admin/servers/3/reconnect"},
      {"GET", "/admin/leads"},          {"GET", "/admin/consents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto refused = srv().api(c.method, c.path, user);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(detailOf(refused), "Недостаточно прав");
    // Without a token every route gives 401 instead of 403.
    EXPECT_EQ(srv().api(c.method, c.path, "").status, 401);
  }
}

TEST_F(Admin, StatsAndSystemHaveTheDocumentedTypes) {
  auto s = get("/admin/stats", staff()).json();
  // Counts and rouble amounts must be integers, while traffic may be fractional.
  for (const char* k : {"users_total", "users_paid", "users_active", "users_online_24h", "new_users_7d",
                        "revenue_rub", "revenue_30d_rub", "payments_succeeded"})
    EXPECT_TRUE(s.at(k).is_number_integer()) << k;
  EXPECT_TRUE(s.at("traffic_total_gb").is_number());
  EXPECT_GT(s.at("users_total").get<int>(), 40);
  EXPECT_GT(s.at("revenue_rub").get<int>(), 0);

  auto sys = get("/admin/system", staff()).json();
  for (const char* k : {"load_1m", "mem_used_gb", "mem_total_gb", "disk_used_gb", "disk_total_gb",
                        "bandwidth_up_gb", "bandwidth_down_gb"})
    EXPECT_TRUE(sys.at(k).is_number()) << k;
  EXPECT_GT(sys.at("mem_total_gb").get<double>(), 0.0);
  EXPECT_TRUE(sys.at("xray_version").is_string());
}

TEST_F(Admin, ChartsHaveOneEntryPerDay) {
  for (int days : {7, 30, 90}) {
    auto list = get("/admin/charts?days=" + std::to_string(days), staff()).json();
    // One entry per requested day, and each day is a ten-character string.
    ASSERT_EQ(list.size(), size_t(days));
    long signups = 0;
    for (auto& d : list) {
      EXPECT_EQ(d.at("day").get<std::string>().size(), 10u);
      EXPECT_TRUE(d.at("payments").is_number());
      signups += d.at("signups").get<long>();
    }
    // Only the 90-day window is required to contain signups.
    if (days == 90) {
      EXPECT_GT(signups, 0);
    }
  }
}

TEST_F(Admin, UsersListAndSearch) {
  auto all = get("/admin/users", staff()).json();
  ASSERT_GT(all.size(), 40u);
  bool withoutContact = false;
  for (auto& u : all) {
    EXPECT_TRUE(u.at("id").is_number_integer());
    EXPECT_TRUE(u.at("marzban_username").is_string());
    EXPECT_TRUE(u.at("created_at").is_number_integer());
    // At least one listed user has neither an email nor a Telegram id, and both are sent as null.
    if (u.at("email").is_null() && u.at("telegram_id").is_null()) withoutContact = true;
  }
  EXPECT_TRUE(withoutContact);
  // The search ignores case and reads an encoded "@" ("%40"). The single match has no device
  // override and a positive paid total.
  auto found = get("/admin/users?q=USER%40quorvel", staff()).json();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].at("email"), "user@quorvel.test");
  EXPECT_EQ(found[0].at("devices_override"), nullptr);
  EXPECT_GT(found[0].at("paid_total_rub").get<int>(), 0);
  // "%26" keeps the "&" inside the q value instead of starting a new parameter, and no user
  // matches that text.
  EXPECT_TRUE(get("/admin/users?q=nobody%20%26%20nothing", staff()).json().empty());
}

TEST_F(Admin, UserDetailHasDevicesPaymentsAndConsents) {
  auto d = get("/admin/users/" + std::to_string(idOf("user@quorvel.test")) + "/detail", staff()).json();
  EXPECT_EQ(d.at("email"), "user@quorvel.test");
  EXPECT_EQ(d.at("autorenew"), true);
  ASSERT_FALSE(d.at("devices").empty());
  EXPECT_TRUE(d.at("devices")[0].at("last_seen").is_number_integer());
  ASSERT_EQ(d.at("payments").size(), 3u);
  EXPECT_TRUE(d.at("payments")[0].at("created_at").is_number_integer());
  ASSERT_EQ(d.at("consents").size(), 3u);
  EXPECT_TRUE(d.at("consents")[0].at("granted").is_boolean());
  EXPECT_EQ(get("/admin/users/999999/detail", staff()).status, 404);
}

TEST_F(Admin, UserActions) {
  // A fresh account is made so that the destructive actions below touch none of the listed seed
  // users.
  std::string victim = srv().tokenFor("acted-on@quorvel.test");
  int64_t id = idOf("acted-on@quorvel.test");
  std::string base = "/admin/users/" + std::to_string(id);
  auto user = [&] { return userByEmail(get("/admin/users?q=acted-on", staff()).json(), "acted-on@quorvel.test"); };

  ASSERT_EQ(post(base + "/status", {{"status", "disabled"}}, staff()).status, 200);
  EXPECT_EQ(user().at("status"), "disabled");
  // The status change shows in the user's own /me at once.
  EXPECT_EQ(get("/me", victim).json().at("status"), "disabled");
  EXPECT_EQ(post(base + "/status", {{"status", "frozen"}}, staff()).status, 422);
  ASSERT_EQ(post(base + "/status", {{"status", "active"}}, staff()).status, 200);

  int64_t expire = user().at("expire");
  ASSERT_EQ(post(base + "/extend", {{"days", 7}}, staff()).status, 200);
  // Extending by 7 days adds 7 * 86400 = 604800 seconds to the expiry read just before.
  EXPECT_EQ(user().at("expire").get<int64_t>(), expire + 7 * 86400);
  EXPECT_EQ(post(base + "/extend", {{"days", 0}}, staff()).status, 422);
  // Zero days and a fractional count are both refused.
  EXPECT_EQ(post(base + "/extend", {{"days", 7.5}}, staff()).status, 422);

  ASSERT_EQ(post(base + "/device-limit", {{"limit", 5}}, staff()).status, 200);
  EXPECT_EQ(user().at("devices_limit"), 5);
  EXPECT_EQ(user().at("devices_override"), 5);
  // An explicit null clears the override and the limit falls back to 3. Leaving the field out is a
  // 422, so null and absent are told apart.
  ASSERT_EQ(post(base + "/device-limit", {{"limit", nullptr}}, staff()).status, 200);
  EXPECT_EQ(user().at("devices_override"), nullptr);
  EXPECT_EQ(user().at("devices_limit"), 3);
  EXPECT_EQ(post(base + "/device-limit", {{"limit", 101}}, staff()).status, 422);
  EXPECT_EQ(post(base + "/device-limit", Json::object(), staff()).status, 422);

  ASSERT_EQ(post(base + "/reset-traffic", Json::object(), staff()).status, 200);
  EXPECT_EQ(user().at("used_traffic"), 0);

  auto link = post(base + "/sub-link", Json::object(), staff()).json().at("url").get<std::string>();
  // The link the staff get is the same URL the user sees in /me.
  EXPECT_EQ(link, get("/me", victim).json().at("subscription_url"));

  ASSERT_EQ(del(base, staff()).status, 200);
  // Deleting the user ends the user's session and removes the user from the list.
  EXPECT_EQ(get("/me", victim).status, 401);
  EXPECT_TRUE(user().is_null());
}

TEST_F(Admin, StaffCannotBlockOrDeleteThemselves) {
  int64_t me = idOf("staff@quorvel.test");
  // Blocking or deleting one's own account is a 409, and the staff session keeps working
  // afterwards.
  EXPECT_EQ(post("/admin/users/" + std::to_string(me) + "/status", {{"status", "disabled"}}, staff()).status, 409);
  EXPECT_EQ(del("/admin/users/" + std::to_string(me), staff()).status, 409);
  EXPECT_EQ(get("/me", staff()).status, 200);
}

TEST_F(Admin, UnlinkDeviceFreesTheSlot) {
  Json code = {{"email", "unlink@quorvel.test"}};
  ASSERT_EQ(post("/auth/request-code", code).status, 200);
  // Signing in with a device id registers exactly one device for the new account.
  Json verify = {{"email", "unlink@quorvel.test"}, {"code", srv().lastCode("unlink@quorvel.test")},
                 {"device_id", "dev-1"}, {"device_name", "Linux"}};
  std::string token = post("/auth/verify-code", verify).json().at("token");
  int64_t id = idOf("unlink@quorvel.test");
  auto detail = get("/admin/users/" + std::to_string(id) + "/detail", staff()).json();
  ASSERT_EQ(detail.at("devices").size(), 1u);
  int64_t device = detail.at("devices")[0].at("id");
  // An unknown device id under an existing user gives 404.
  EXPECT_EQ(del("/admin/users/" + std::to_string(id) + "/devices/999999", staff()).status, 404);
  ASSERT_EQ(del("/admin/users/" + std::to_string(id) + "/devices/" + std::to_string(device), staff()).status, 200);
  EXPECT_TRUE(get("/admin/users/" + std::to_string(id) + "/detail", staff()).json().at("devices").empty());
  // The session of that device ends with it.
  EXPECT_EQ(get("/me", token).status, 401);
}

TEST_F(Admin, PaymentsNewestFirst) {
  auto list = get("/admin/payments", staff()).json();
  ASSERT_GT(list.size(), 5u);
  std::set<std::string> statuses;
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_TRUE(list[i].at("id").is_number_integer());
    EXPECT_TRUE(list[i].at("amount_rub").is_number_integer());
    EXPECT_TRUE(list[i].at("plan_id").is_string());
    statuses.insert(list[i].at("status"));
    if (i > 0) {
      // created_at must not increase down the list, so equal times are allowed.
      EXPECT_GE(list[i - 1].at("created_at").get<int64_t>(), list[i].at("created_at").get<int64_t>());
    }
  }
  EXPECT_TRUE(statuses.count("succeeded"));
  EXPECT_TRUE(statuses.count("canceled"));
}

TEST_F(Admin, SupportDeskFiltersAndSummary) {
  auto summary = get("/admin/support/summary", staff()).json();
  EXPECT_GE(summary.at("open").get<int>(), 2);
  EXPECT_GE(summary.at("in_progress").get<int>(), 1);
  EXPECT_GE(summary.at("unread").get<int>(), 1);
  struct Case {
    const char* filter;
    std::set<std::string> allowed;
  };
  const Case cases[] = {
      {"active", {"open", "in_progress"}}, {"open", {"open"}},         {"in_progress", {"in_progress"}},
      {"resolved", {"resolved"}},          {"all", {"open", "in_progress", "resolved"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    auto list = get(std::string("/admin/support/tickets?status=") + c.filter + "&q=", staff()).json();
    EXPECT_FALSE(list.empty());
    for (auto& t : list) EXPECT_TRUE(c.allowed.count(t.at("status").get<std::string>()));
  }
  // Part of an owner's email in another case finds exactly one ticket, whose subject is empty.
  auto byMail = get("/admin/support/tickets?status=all&q=EXPIRED%40", staff()).json();
  ASSERT_EQ(byMail.size(), 1u);
  EXPECT_EQ(byMail[0].at("subject"), "");
  auto bySubject = get("/admin/support/tickets?status=all&q=%D0%BC%D0%B5%D0%B4%D0%BB%D0%B5%D0%BD%D0%BD%D0%BE",
                       staff()).json();  // "медленно", other case than the subject
  ASSERT_EQ(bySubject.size(), 1u);
  EXPECT_EQ(bySubject[0].at("subject"), "Медленно работает");
  EXPECT_EQ(post("/admin/support/tickets/1/status", {{"status", "open"}}, staff()).status, 404);
}

TEST_F(Admin, AnnouncementPublishAndWithdraw) {
  // The title is sent with spaces around it and must come back trimmed.
  auto published = post("/admin/announcement", {{"title", " Работы "}, {"body", "Ночью"}, {"push", true}}, staff());
  ASSERT_EQ(published.status, 200);
  EXPECT_EQ(published.json().at("pushed"), false);  // no push service here
  auto current = get("/announcements/current").json().at("announcement");
  EXPECT_EQ(current.at("title"), "Работы");
  EXPECT_EQ(current.at("body"), "Ночью");
  int64_t first = current.at("id");

  auto quiet = post("/admin/announcement", {{"title", "Второе"}, {"body", "Текст"}, {"push", false}}, staff());
  // With push false the reply has no pushed key at all, rather than pushed set to false.
  EXPECT_FALSE(quiet.json().contains("pushed"));
  // Each publication replaces the current announcement and gets a larger id.
  EXPECT_GT(get("/announcements/current").json().at("announcement").at("id").get<int64_t>(), first);

  ASSERT_EQ(del("/admin/announcement", staff()).status, 200);
  EXPECT_TRUE(get("/announcements/current").json().at("announcement").is_null());
  // A title of 121 characters is refused.
  EXPECT_EQ(post("/admin/announcement", {{"title", std::string(121, 'a')}, {"body", "b"}, {"push", false}}, staff())
                .status,
            422);
}

TEST_F(Admin, InstallsFigures) {
  auto doc = get("/admin/installs?days=30", staff()).json();
  for (const char* k : {"devices_active", "users_active", "devices_week", "devices_total"})
    EXPECT_TRUE(doc.at(k).is_number_integer()) << k;
  // The total counts every device, so it can be no less than the active count.
  EXPECT_GE(doc.at("devices_total").get<int>(), doc.at("devices_active").get<int>());
  for (const char* k : {"by_platform", "by_version", "by_platform_version", "by_os"}) {
    ASSERT_FALSE(doc.at(k).empty()) << k;
    EXPECT_TRUE(doc.at(k)[0].at("name").is_string());
    EXPECT_TRUE(doc.at(k)[0].at("count").is_number_integer());
  }
  // new_per_day holds one entry for each of the 30 days.
  ASSERT_EQ(doc.at("new_per_day").size(), 30u);
  EXPECT_TRUE(doc.at("new_per_day")[0].at("date").is_string());
  EXPECT_TRUE(doc.at("new_per_day")[0].at("new").is_number_integer());
  // The 7-day active count may not exceed the 30-day one.
  EXPECT_LE(get("/admin/installs?days=7", staff()).json().at("devices_active").get<int>(),
            doc.at("devices_active").get<int>());
}

TEST_F(Admin, ServersAndReconnect) {
  auto list = get("/admin/servers", staff()).json();
  ASSERT_GE(list.size(), 5u);
  std::set<std::string> roles, statuses;
  Json down;
  for (auto& s : list) {
    roles.insert(s.at("role"));
    statuses.insert(s.at("status"));
    // A down server with a numeric node_id is the one to reconnect, and the test needs at least
    // one.
    if (s.at("status") == "down" && s.at("node_id").is_number()) down = s;
  }
  EXPECT_EQ(roles, (std::set<std::string>{"main", "exit", "entry"}));
  EXPECT_TRUE(statuses.count("up") && statuses.count("connected") && statuses.count("down"));
  ASSERT_FALSE(down.is_null());
  int64_t node = down.at("node_id");
  EXPECT_EQ(post("/admin/servers/4242/reconnect", Json::object(), staff()).status, 404);
  ASSERT_EQ(post("/admin/servers/" + std::to_string(node) + "/reconnect", Json::object(), staff()).status, 200);
  // The node comes back after a moment; poll with a generous limit.
  std::string status;
  // Up to 100 polls 100 ms apart, about ten seconds, before the status must read connected.
  for (int i = 0; i < 100 && status != "connected"; ++i) {
    for (auto& s : get("/admin/servers", staff()).json())
      if (s.at("node_id") == node) status = s.at("status");
    if (status != "connected") g_usleep(100000);
  }
  EXPECT_EQ(status, "connected");
}

TEST_F(Admin, LeadsAndTheirStatus) {
  auto list = get("/admin/leads", staff()).json();
  // Three leads, and every text field of each is a string.
  ASSERT_EQ(list.size(), 3u);
  for (auto& l : list)
    for (const char* k : {"company", "inn", "contact_name", "email", "phone", "comment", "status"})
      EXPECT_TRUE(l.at(k).is_string()) << k;
  int64_t id = list[0].at("id");
  ASSERT_EQ(post("/admin/leads/" + std::to_string(id) + "/status", {{"status", "in_work"}}, staff()).status, 200);
  // The changed lead is still first in the list and shows the new status.
  EXPECT_EQ(get("/admin/leads", staff()).json()[0].at("status"), "in_work");
  // "lost" is not an accepted status, and lead id 1 answers 404.
  EXPECT_EQ(post("/admin/leads/" + std::to_string(id) + "/status", {{"status", "lost"}}, staff()).status, 422);
  EXPECT_EQ(post("/admin/leads/1/status", {{"status", "done"}}, staff()).status, 404);
}

TEST_F(Admin, ConsentsFilteredByEmail) {
  auto all = get("/admin/consents", staff()).json();
  ASSERT_GT(all.size(), 10u);
  // The email filter matches part of an address in any case.
  auto mine = get("/admin/consents?email=USER%40quorvel", staff()).json();
  ASSERT_EQ(mine.size(), 3u);
  std::set<std::string> kinds;
  for (auto& c : mine) {
    EXPECT_EQ(c.at("email"), "user@quorvel.test");
    kinds.insert(c.at("kind"));
    EXPECT_TRUE(c.at("doc_version").is_string());
  }
  // The user has exactly one consent of each of three kinds.
  EXPECT_EQ(kinds, (std::set<std::string>{"pd", "marketing", "autorenew"}));
  // A kind the console has no label for.
  bool offer = false;
  for (auto& c : all) offer = offer || c.at("kind") == "offer";
  EXPECT_TRUE(offer);
}

TEST_F(Admin, MainServerSitsNearEachBarThreshold) {
  auto sys = get("/admin/system", staff()).json();
  // load_1m / 4 between 0.5 and 0.6 means load_1m between 2.0 and 2.4.
  double cpu = sys.at("load_1m").get<double>() / 4;
  double mem = sys.at("mem_used_gb").get<double>() / sys.at("mem_total_gb").get<double>();
  double disk = sys.at("disk_used_gb").get<double>() / sys.at("disk_total_gb").get<double>();
  EXPECT_TRUE(cpu < 0.6 && cpu > 0.5) << cpu;
  // Memory must fall in [0.6, 0.7) of the total, and disk in [0.85, 0.95).
  EXPECT_TRUE(mem >= 0.6 && mem < 0.7) << mem;
  EXPECT_TRUE(disk >= 0.85 && disk < 0.95) << disk;
}

TEST_F(Admin, TestsMayPinTheFigures) {
  Json stats = {{"users_total", 0},      {"users_paid", 0},  {"users_active", 0},    {"users_online_24h", 0},
                {"new_users_7d", 0},     {"traffic_total_gb", 0.0}, {"revenue_rub", 0}, {"revenue_30d_rub", 0},
                {"payments_succeeded", 0}};
  Json system = {{"load_1m", 4.0}, {"mem_used_gb", 1.0}, {"mem_total_gb", 0.0}, {"disk_used_gb", 0.0},
                 {"disk_total_gb", 10.0}};
  // Pinned documents are returned exactly as given, even with a zero mem_total_gb or a system
  // document missing keys the generated one has.
  srv().adminFigures({{"stats", stats}, {"system", system}});
  EXPECT_EQ(get("/admin/stats", staff()).json(), stats);
  EXPECT_EQ(get("/admin/system", staff()).json(), system);
  Json charts = Json::array({{{"day", "2026-12-17"}, {"signups", 0}, {"revenue_rub", 0}, {"payments", 0}}});
  // Charts can be pinned on their own, and the pinned list is returned whatever days asks for: one
  // entry even for 90 days.
  srv().adminFigures({{"charts", charts}});
  EXPECT_EQ(get("/admin/charts?days=90", staff()).json(), charts);
  // Null for each key drops the pins and brings the generated figures back, as the next checks
  // show, so later tests see generated numbers again.
  srv().adminFigures({{"stats", nullptr}, {"system", nullptr}, {"charts", nullptr}});
  EXPECT_EQ(get("/admin/charts?days=7", staff()).json().size(), 7u);
  EXPECT_GT(get("/admin/stats", staff()).json().at("users_total").get<int>(), 40);
  EXPECT_TRUE(get("/admin/system", staff()).json().at("xray_version").is_string());
  // A number as the stats value is refused with 422.
  EXPECT_EQ(srv().request("POST", "localhost", "/__dev/admin-figures", R"({"stats": 5})").status, 422);
}

TEST_F(Admin, StaffChatsShowPicturesVersionsAndDiagnostics) {
  auto list = get("/admin/support/tickets?status=all&q=", staff()).json();
  std::set<std::string> statuses;
  bool userPicture = false, staffPicture = false, diagnostics = false, noVersion = false;
  for (auto& t : list) {
    statuses.insert(t.at("status"));
    auto thread = get("/admin/support/tickets/" + std::to_string(t.at("id").get<int64_t>()), staff()).json();
    for (auto& m : thread.at("messages"))
      if (m.at("image").is_string()) (m.at("from_admin").get<bool>() ? staffPicture : userPicture) = true;
    diagnostics = diagnostics || !thread.at("diagnostics").empty();
    // threadJson sends an empty app version as null, and that null is what noVersion looks for.
    for (auto& d : thread.at("user").at("devices")) noVersion = noVersion || d.at("app_version").is_null();
  }
  EXPECT_EQ(statuses, (std::set<std::string>{"open", "in_progress", "resolved"}));
  EXPECT_TRUE(userPicture);
  EXPECT_TRUE(staffPicture);
  EXPECT_TRUE(diagnostics);
  EXPECT_TRUE(noVersion);
}

}  // namespace
}  // namespace quorvel::devserver::test
