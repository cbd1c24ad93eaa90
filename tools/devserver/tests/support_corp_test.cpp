// The support desk (tickets, messages, pictures, unread counts) and the
// corporate owner's employee accounts.
#include <glib.h>
#include <gtest/gtest.h>

#include "devserver_fixture.h"
#include "seed_data.h"

namespace quorvel::devserver::test {
namespace {

// Drives the development server's support-desk and corporate-account endpoints over HTTP and
// checks the JSON each one answers. The Support and Corporate fixtures reach the server through
// srv(), and the get, post and del helpers send requests with a bearer token from tokenFor. The
// support tests follow a ticket through its life: the user creates it, staff list it and answer,
// staff resolve it, and a new message reopens it, with unread counts checked on both sides. Other
// support tests cover picture storage and the development-only reply and fault-injection routes.
// The corporate tests check seats, wards and devices, and CorporateFlow works on a DevServer it
// builds itself rather than on the fixture's. The base64 helper encodes raw bytes for JSON bodies,
// and findById picks one list entry by its id.
std::string base64(const std::string& bytes) {
  // g_base64_encode returns newly allocated memory, so the text is copied into a std::string
  // before g_free releases the buffer.
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = b;
  g_free(b);
  return out;
}

// Does a linear scan and returns the first entry whose "id" equals id. It returns a null Json when
// nothing matches, so callers can check is_null(), as the ward deletion check does.
Json findById(const Json& list, int64_t id) {
  for (auto& e : list)
    if (e.at("id") == id) return e;
  return Json();
}

class Support : public SharedServer {};

// The seeded ordinary user has two tickets. The newest is in progress and carries one unread staff
// answer and a stored picture. Opening its thread marks that answer read.
TEST_F(Support, SeededTicketCarriesARealPictureAndUnreadAnswer) {
  std::string token = srv().tokenFor("user@quorvel.test");
  auto summary = get("/support/summary", token).json();
  EXPECT_EQ(summary.at("unread"), 1);
  // rfind with position 0 searches only at the start, so this is a starts-with test for the
  // "user_" prefix.
  EXPECT_TRUE(summary.at("push_topic").get<std::string>().rfind("user_", 0) == 0);

  auto list = get("/support/tickets", token).json();
  ASSERT_EQ(list.size(), 2u);
  const Json& t = list[0];  // newest first
  EXPECT_EQ(t.at("subject"), "Не подключается");
  EXPECT_EQ(t.at("status"), "in_progress");
  EXPECT_EQ(t.at("status_ru"), "В работе");
  EXPECT_EQ(t.at("unread"), 1);
  EXPECT_EQ(t.at("last_from_admin"), true);
  EXPECT_EQ(t.at("email"), "user@quorvel.test");
  // The timestamp must be UTC ISO 8601: it must end in 'Z', and GLib must be able to parse it. The
  // null default zone is never used because the string names its own.
  std::string updated = t.at("updated_at");
  EXPECT_EQ(updated.back(), 'Z');
  GDateTime* parsed = g_date_time_new_from_iso8601(updated.c_str(), nullptr);
  EXPECT_NE(parsed, nullptr);
  if (parsed) g_date_time_unref(parsed);

  auto thread = get("/support/tickets/" + std::to_string(t.at("id").get<int64_t>()), token).json();
  EXPECT_EQ(thread.at("ticket").at("id"), t.at("id"));
  EXPECT_EQ(thread.at("diagnostics").at("platform"), "linux");
  // The owner's view of a thread has no author card, while the staff view of the same thread
  // includes "user".
  EXPECT_FALSE(thread.contains("user"));  // staff only
  std::string picture;
  for (auto& m : thread.at("messages")) {
    EXPECT_TRUE(m.at("id").is_number_integer());
    if (m.at("image").is_string()) picture = m.at("image");
  }
  ASSERT_FALSE(picture.empty());
  // The picture is fetched with a raw request so that its status, content type and bytes can be
  // checked directly. The bytes must match samplePng() exactly.
  auto file = srv().request("GET", "api.m1.localhost", "/support/files/" + picture, "",
                            {{"Authorization", "Bearer " + token}});
  ASSERT_EQ(file.status, 200);
  EXPECT_EQ(file.header("content-type"), "image/png");
  EXPECT_EQ(file.body, samplePng());
  // A PNG signature starts with one byte and then the letters "PNG", so bytes 1 to 3 spell the
  // format name.
  EXPECT_EQ(file.body.substr(1, 3), "PNG");

  // Reading the thread clears the user's unread count.
  EXPECT_EQ(get("/support/summary", token).json().at("unread"), 0);
}

// A picture is refused to a user who doesn't own it with 404, is served to staff with 200, and
// answers 401 when no token is sent.
TEST_F(Support, PicturesAreOnlyForTheOwnerAndStaff) {
  std::string owner = srv().tokenFor("user@quorvel.test");
  auto thread = get("/support/tickets/" + std::to_string(get("/support/tickets", owner).json()[0].at("id").get<int64_t>()),
                    owner).json();
  std::string picture;
  for (auto& m : thread.at("messages"))
    if (m.at("image").is_string()) picture = m.at("image");
  ASSERT_FALSE(picture.empty());
  auto fetch = [&](const std::string& token) {
    return srv().request("GET", "api.m1.localhost", "/support/files/" + picture, "",
                         {{"Authorization", "Bearer " + token}}).status;
  };
  EXPECT_EQ(fetch(srv().tokenFor("ward1@quorvel.test")), 404);
  EXPECT_EQ(fetch(srv().tokenFor("staff@quorvel.test")), 200);
  EXPECT_EQ(srv().request("GET", "api.m1.localhost", "/support/files/" + picture).status, 401);
  // A path that tries to leave the picture store is refused one way or another.
  int escape = srv().request("GET", "api.m1.localhost", "/support/files/..%2Fstate.json", "",
                             {{"Authorization", "Bearer " + owner}}).status;
  EXPECT_TRUE(escape == 400 || escape == 404) << escape;
}

TEST_F(Support, NewTicketWithPictureThenRepliesBothWays) {
  std::string user = srv().tokenFor("support-flow@quorvel.test");
  std::string staff = srv().tokenFor("staff@quorvel.test");
  // The text has spaces around it, and last_text is expected to come back trimmed.
  Json create = {{"subject", "Не открывается сайт"},
                 {"text", "  Не грузится страница  "},
                 {"image", base64(samplePng())},
                 {"diagnostics", {{"app", "1.0.0 (1)"}, {"vpn", "connected"}}}};
  auto r = post("/support/tickets", create, user);
  ASSERT_EQ(r.status, 200) << r.body;
  Json ticket = r.json();
  int64_t id = ticket.at("id");
  EXPECT_EQ(ticket.at("status"), "open");
  EXPECT_EQ(ticket.at("last_text"), "Не грузится страница");
  // The author's own message does not count as unread for the author.
  EXPECT_EQ(ticket.at("unread"), 0);

  // Staff see it as unread, with the author card.
  auto staffList = get("/admin/support/tickets?status=open&q=support-flow", staff).json();
  ASSERT_EQ(staffList.size(), 1u);
  EXPECT_EQ(staffList[0].at("unread"), 1);
  auto staffThread = get("/admin/support/tickets/" + std::to_string(id), staff).json();
  EXPECT_EQ(staffThread.at("user").at("email"), "support-flow@quorvel.test");
  EXPECT_EQ(staffThread.at("diagnostics").at("vpn"), "connected");
  ASSERT_EQ(staffThread.at("messages").size(), 1u);
  EXPECT_TRUE(staffThread.at("messages")[0].at("image").is_string());
  // After staff open the thread, the ticket shows 0 unread in the unfiltered staff list, so
  // reading clears the staff-side count as well.
  EXPECT_EQ(findById(get("/admin/support/tickets?status=all&q=", staff).json(), id).at("unread"), 0);

  Json answer = {{"text", "Попробуйте другой сервер"}};
  // A staff answer raises the user's unread count to 1 and becomes the ticket's last_text, with
  // last_from_admin set.
  ASSERT_EQ(post("/admin/support/tickets/" + std::to_string(id) + "/messages", answer, staff).status, 200);
  EXPECT_EQ(get("/support/summary", user).json().at("unread"), 1);
  auto mine = findById(get("/support/tickets", user).json(), id);
  EXPECT_EQ(mine.at("last_from_admin"), true);
  EXPECT_EQ(mine.at("last_text"), "Попробуйте другой сервер");

  // Writing into a solved ticket opens it again.
  Json solved = {{"status", "resolved"}};
  ASSERT_EQ(post("/admin/support/tickets/" + std::to_string(id) + "/status", solved, staff).status, 200);
  EXPECT_EQ(findById(get("/support/tickets", user).json(), id).at("status_ru"), "Решено");
  // A message with empty text and a picture is accepted. The user's new message also moves the
  // resolved ticket back to "open", and last_text shows the picture label in place of text.
  Json onlyPicture = {{"text", ""}, {"image", base64(samplePng())}};
  ASSERT_EQ(post("/support/tickets/" + std::to_string(id) + "/messages", onlyPicture, user).status, 200);
  auto reopened = findById(get("/support/tickets", user).json(), id);
  EXPECT_EQ(reopened.at("status"), "open");
  EXPECT_EQ(reopened.at("last_text"), "Картинка");
}

// Each refusal must come with a non-empty detail. The expected codes are: 422 for a blank subject
// with whitespace-only text, 415 for image bytes that are not a known picture type, 422 for a
// 201-character subject (so the length limit is at most 200), and 422 for a subject that is a
// number.
TEST_F(Support, EmptyOrForeignInputIsRefused) {
  std::string user = srv().tokenFor("support-bad@quorvel.test");
  struct Case {
    Json body;
    int status;
  };
  const Case cases[] = {
      {{{"subject", ""}, {"text", "   "}}, 422},
      {{{"subject", "x"}, {"text", "t"}, {"image", base64("plain text, not a picture")}}, 415},
      {{{"subject", std::string(201, 'a')}, {"text", "t"}}, 422},
      {{{"subject", 5}, {"text", "t"}}, 422},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto r = post("/support/tickets", c.body, user);
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(detailOf(r).empty());
  }
  // Another user's ticket is not found, not forbidden.
  int64_t foreign = get("/support/tickets", srv().tokenFor("user@quorvel.test")).json()[0].at("id");
  EXPECT_EQ(get("/support/tickets/" + std::to_string(foreign), user).status, 404);
  Json reply = {{"text", "hi"}};
  EXPECT_EQ(post("/support/tickets/" + std::to_string(foreign) + "/messages", reply, user).status, 404);
  // A ticket with only a subject and text is fine.
  Json plain = {{"subject", ""}, {"text", "Без темы"}};
  auto ok = post("/support/tickets", plain, user);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(ok.json().at("subject"), "");
}

TEST_F(Support, PictureLargerThanFourMegabytesIsRefused) {
  std::string user = srv().tokenFor("support-big@quorvel.test");
  // The PNG is padded with zero bytes to exactly 4 MiB + 1 = 4194305 bytes. The signature stays
  // valid, so only the size check can refuse it. Its base64 form is about 5.59 MB, which is still
  // under the 8 MiB body limit for this route, so the request reaches the picture check.
  std::string big = samplePng() + std::string((4u << 20) + 1 - samplePng().size(), '\0');
  Json body = {{"subject", "s"}, {"text", "t"}, {"image", base64(big)}};
  auto r = post("/support/tickets", body, user);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(detailOf(r), "Картинка больше 4 МБ");
}

TEST_F(Support, SeededAccountWithoutTickets) {
  std::string token = srv().tokenFor("fresh@quorvel.test");
  // An account with no tickets gets an empty array and 0 unread, not an error.
  EXPECT_TRUE(get("/support/tickets", token).json().empty());
  EXPECT_EQ(get("/support/summary", token).json().at("unread"), 0);
}

// The /__dev reply route is called without a token. It can choose the target ticket either by the
// account's e-mail or by the ticket id.
TEST_F(Support, ControlRoutePostsAStaffReply) {
  std::string user = srv().tokenFor("dev-reply@quorvel.test");
  Json create = {{"subject", ""}, {"text", "Первое"}};
  int64_t older = post("/support/tickets", create, user).json().at("id");
  create["text"] = "Второе";
  int64_t newer = post("/support/tickets", create, user).json().at("id");

  // By e-mail: the ticket changed last gets the answer, with the sample picture.
  Json byMail = {{"email", "Dev-Reply@quorvel.test"}, {"text", "Ответ поддержки"}, {"sample_picture", true}};
  auto r = post("/__dev/support/reply", byMail);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json().at("ticket"), newer);
  auto thread = get("/support/tickets/" + std::to_string(newer), user).json();
  const Json& last = thread.at("messages").back();
  EXPECT_EQ(last.at("from_admin"), true);
  EXPECT_EQ(last.at("author"), "Поддержка Quorvel");
  EXPECT_EQ(last.at("text"), "Ответ поддержки");
  ASSERT_TRUE(last.at("image").is_string());
  auto file = srv().request("GET", "api.m1.localhost", "/support/files/" + last.at("image").get<std::string>(), "",
                            {{"Authorization", "Bearer " + user}});
  EXPECT_EQ(file.body, samplePng());

  // By ticket: the unread count grows for the user.
  Json byTicket = {{"ticket", older}, {"text", "И сюда"}};
  ASSERT_EQ(post("/__dev/support/reply", byTicket).status, 200);
  EXPECT_EQ(findById(get("/support/tickets", user).json(), older).at("unread"), 1);
  EXPECT_EQ(get("/support/summary", user).json().at("unread"), 1);

  // The expected refusals are: 404 for an unknown account, 404 for an account with no tickets, and
  // 404 for ticket id 1, which is expected not to exist. A ticket id sent as a string and
  // whitespace-only text both get 422.
  const struct {
    Json body;
    int status;
  } refusals[] = {
      {{{"email", "nobody-here@quorvel.test"}, {"text", "x"}}, 404},
      {{{"email", "fresh@quorvel.test"}, {"text", "x"}}, 404},  // no ticket to answer
      {{{"ticket", 1}, {"text", "x"}}, 404},
      {{{"ticket", "1"}, {"text", "x"}}, 422},
      {{{"ticket", older}, {"text", "  "}}, 422},
  };
  for (const auto& c : refusals) EXPECT_EQ(post("/__dev/support/reply", c.body).status, c.status) << c.body.dump();
}

// /__dev/fail-next makes the next "times" requests to the given path fail. Without a status it
// answers 404; after the count runs out, requests pass normally again.
TEST_F(Support, ChosenRequestsFailThenRecover) {
  std::string user = srv().tokenFor("user@quorvel.test");
  std::string picture;
  Json tickets = get("/support/tickets", user).json();
  for (auto& t : tickets) {
    Json thread = get("/support/tickets/" + std::to_string(t.at("id").get<int64_t>()), user).json();
    for (auto& m : thread.at("messages"))
      if (m.at("image").is_string()) picture = m.at("image");
  }
  ASSERT_FALSE(picture.empty());
  const std::string path = "/support/files/" + picture;
  // The picture is looked up across every ticket of the user, so whichever ticket holds it, the
  // fault is aimed at a real picture path.
  auto fetch = [&] {
    return srv().request("GET", "api.m1.localhost", path, "", {{"Authorization", "Bearer " + user}});
  };
  Json fail = {{"path", path}, {"times", 2}};
  ASSERT_EQ(post("/__dev/fail-next", fail).status, 200);
  EXPECT_EQ(fetch().status, 404);
  EXPECT_EQ(fetch().status, 404);
  EXPECT_EQ(fetch().status, 200);
  // Another status and sentence; a reset forgets pending failures.
  Json summary = {{"path", "/support/summary"}, {"times", 1}, {"status", 400}, {"detail", "Сбой"}};
  ASSERT_EQ(post("/__dev/fail-next", summary).status, 200);
  auto failed = get("/support/summary", user);
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(detailOf(failed), "Сбой");
  EXPECT_EQ(get("/support/summary", user).status, 200);
  // A failure is armed here and then cleared with resetFaults, so the fetch that follows must
  // succeed.
  ASSERT_EQ(post("/__dev/fail-next", fail).status, 200);
  srv().resetFaults();
  EXPECT_EQ(fetch().status, 200);
  // A record of the wrong shape: the JSON given, as it is, under 200.
  Json shaped = {{"path", "/support/summary"}, {"times", 1}, {"body", 7}};
  ASSERT_EQ(post("/__dev/fail-next", shaped).status, 200);
  auto seven = get("/support/summary", user);
  EXPECT_EQ(seven.status, 200);
  EXPECT_EQ(seven.body, "7");
  EXPECT_EQ(get("/support/summary", user).status, 200);
  // Each of these must get 422: "times" sent as a string, a path without a leading slash, a status
  // of 200, and a status of 199 together with a body.
  const Json refusals[] = {{{"path", path}, {"times", "2"}},
                           {{"path", "support"}, {"times", 1}},
                           {{"path", path}, {"times", 1}, {"status", 200}},
                           {{"path", path}, {"times", 1}, {"body", 1}, {"status", 199}}};
  for (const auto& bad : refusals) EXPECT_EQ(post("/__dev/fail-next", bad).status, 422) << bad.dump();
}

TEST_F(Support, RequestLogKeepsSmallBodies) {
  std::string user = srv().tokenFor("body-log@quorvel.test");
  srv().clearRequests();
  Json create = {{"subject", ""}, {"text", "Текст"}};
  ASSERT_EQ(post("/support/tickets", create, user).status, 200);
  // The request log is kept per domain. Its last entry is this POST, and it keeps the body text
  // together with body_size, which must equal the length of that text.
  const Json& log = srv().requests("m1.localhost");
  ASSERT_FALSE(log.at("requests").empty());
  const Json& last = log.at("requests").back();
  EXPECT_EQ(Json::parse(last.at("body").get<std::string>()), create);
  EXPECT_EQ(last.at("body_size"), last.at("body").get<std::string>().size());
}

TEST_F(Support, StaffReplyCanRepeatAKeptPicture) {
  std::string user = srv().tokenFor("same-picture@quorvel.test");
  Json create = {{"subject", ""}, {"text", "Вот"}, {"image", base64(samplePng())}};
  int64_t id = post("/support/tickets", create, user).json().at("id");
  std::string picture = get("/support/tickets/" + std::to_string(id), user).json().at("messages")[0].at("image");
  // image_id reuses a picture that is already stored instead of uploading it again, and the empty
  // text is accepted. An unknown image_id answers 404.
  Json again = {{"ticket", id}, {"text", ""}, {"image_id", picture}};
  ASSERT_EQ(post("/__dev/support/reply", again).status, 200);
  auto messages = get("/support/tickets/" + std::to_string(id), user).json().at("messages");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].at("image"), picture);
  EXPECT_EQ(messages[1].at("from_admin"), true);
  Json unknown = {{"ticket", id}, {"text", "x"}, {"image_id", "nope"}};
  EXPECT_EQ(post("/__dev/support/reply", unknown).status, 404);
}

class Corporate : public SharedServer {};

TEST_F(Corporate, OwnerSeesSeatsWardsAndDevices) {
  std::string owner = srv().tokenFor("corp@quorvel.test");
  auto info = get("/corp/info", owner).json();
  // The seeded corporate owner has 5 seats and 3 devices in use across its employees.
  EXPECT_EQ(info.at("seats"), 5);
  EXPECT_EQ(info.at("employee_devices"), 3);
  auto wards = get("/corp/wards", owner).json();
  size_t owned = 0, notOwned = 0, activeWithoutDevices = 0;
  bool sawDisabled = false;
  for (auto& w : wards) {
    (w.at("owned") == true ? owned : notOwned) += 1;
    EXPECT_TRUE(w.at("id").is_number_integer());
    if (w.at("status") == "disabled") sawDisabled = true;
    if (w.at("status") == "active" && w.at("devices_used") == 0) ++activeWithoutDevices;
    // For every ward, the length of its device list must equal its devices_used field.
    auto devices = get("/corp/wards/" + std::to_string(w.at("id").get<int64_t>()) + "/devices", owner).json();
    ASSERT_TRUE(devices.is_array());
    EXPECT_EQ(devices.size(), w.at("devices_used").get<size_t>());
    for (auto& d : devices) {
      std::string seen = d.at("last_seen");
      // 19 characters is exactly the form "YYYY-MM-DDTHH:MM:SS", with no 'Z' and no offset.
      EXPECT_EQ(seen.size(), 19u) << seen;  // UTC without a zone designator
      EXPECT_EQ(d.at("created_at").get<std::string>().size(), 19u);
    }
  }
  EXPECT_TRUE(sawDisabled);
  // The seats count only the owner's own wards; the partner's shared laptop
  // is listed for its devices alone.
  EXPECT_EQ(info.at("employees").get<size_t>(), owned);
  EXPECT_EQ(owned, 4u);
  EXPECT_EQ(notOwned, 1u);
  EXPECT_EQ(activeWithoutDevices, 1u);
}

// An ordinary account gets zero seats, 403 when it tries to add an employee, and 404 for another
// owner's ward.
TEST_F(Corporate, OrdinaryAccountHasNoSeatsAndCannotAdd) {
  std::string user = srv().tokenFor("user@quorvel.test");
  EXPECT_EQ(get("/corp/info", user).json().at("seats"), 0);
  EXPECT_TRUE(get("/corp/wards", user).json().empty());
  Json add = {{"email", "x@quorvel.test"}, {"name", ""}};
  EXPECT_EQ(post("/corp/employees", add, user).status, 403);
  int64_t ward = get("/corp/wards", srv().tokenFor("corp@quorvel.test")).json()[0].at("id");
  EXPECT_EQ(get("/corp/wards/" + std::to_string(ward) + "/devices", user).status, 404);
  EXPECT_EQ(del("/corp/wards/" + std::to_string(ward), user).status, 404);
}

// The manager sees a single ward it does not own. Changing its status and deleting it both answer
// 404, but detaching one device works, and the device list shrinks by one.
TEST_F(Corporate, ManagerSeesOnlyDevicesOfItsWorkAccount) {
  std::string manager = srv().tokenFor("manager@quorvel.test");
  EXPECT_EQ(get("/corp/info", manager).json().at("seats"), 0);
  auto wards = get("/corp/wards", manager).json();
  ASSERT_EQ(wards.size(), 1u);
  EXPECT_EQ(wards[0].at("owned"), false);
  int64_t id = wards[0].at("id");
  auto devices = get("/corp/wards/" + std::to_string(id) + "/devices", manager).json();
  ASSERT_FALSE(devices.empty());
  // Detaching is allowed; switching off and deleting are the owner's.
  Json off = {{"active", false}};
  EXPECT_EQ(post("/corp/wards/" + std::to_string(id) + "/status", off, manager).status, 404);
  EXPECT_EQ(del("/corp/wards/" + std::to_string(id), manager).status, 404);
  int64_t device = devices[0].at("id");
  EXPECT_EQ(del("/corp/wards/" + std::to_string(id) + "/devices/" + std::to_string(device), manager).status, 200);
  EXPECT_EQ(get("/corp/wards/" + std::to_string(id) + "/devices", manager).json().size(), devices.size() - 1);
}

// This test uses its own DevServer rather than the fixture. The post lambda sends every request
// with the owner's token and passes a pointer to the body.
TEST(CorporateFlow, AddSwitchOffDeleteAndSeatLimit) {
  DevServer srv;
  std::string owner = srv.tokenFor("corp@quorvel.test");
  auto post = [&](const std::string& path, const Json& body) { return srv.api("POST", path, owner, &body); };

  struct Refusal {
    Json body;
    int status;
    const char* detail;
  };
  // Each refusal must carry its own detail text. An address that already belongs to an existing
  // account gets 409, not 422.
  const Refusal refusals[] = {
      {{{"email", ""}, {"name", ""}}, 422, "Укажите рабочую почту"},
      {{{"email", "not-an-address"}, {"name", ""}}, 422, "Некорректный адрес почты"},
      {{{"email", "user@quorvel.test"}, {"name", ""}}, 409, "Этот адрес уже зарегистрирован"},
  };
  for (const auto& r : refusals) {
    auto res = post("/corp/employees", r.body);
    EXPECT_EQ(res.status, r.status);
    EXPECT_EQ(res.json().at("detail"), r.detail);
  }

  // The address is trimmed and lowercased before it is stored. The new ward gets a device limit of
  // 3, and "employees" goes from 4 to 5.
  auto added = post("/corp/employees", {{"email", " New.Hire@Quorvel.test "}, {"name", "Новый сотрудник"}});
  ASSERT_EQ(added.status, 200) << added.body;
  int64_t id = added.json().at("id");
  auto ward = findById(srv.api("GET", "/corp/wards", owner).json(), id);
  EXPECT_EQ(ward.at("email"), "new.hire@quorvel.test");
  EXPECT_EQ(ward.at("title"), "Новый сотрудник");
  EXPECT_EQ(ward.at("devices_limit"), 3);
  EXPECT_EQ(srv.api("GET", "/corp/info", owner).json().at("employees"), 5);

  // The employee signs in on a device; switching off cuts the session and the device.
  std::string employee = srv.tokenFor("new.hire@quorvel.test");
  EXPECT_EQ(srv.api("GET", "/me", employee).status, 200);
  ASSERT_EQ(post("/corp/wards/" + std::to_string(id) + "/status", {{"active", false}}).status, 200);
  EXPECT_EQ(srv.api("GET", "/me", employee).status, 401);
  EXPECT_EQ(findById(srv.api("GET", "/corp/wards", owner).json(), id).at("status"), "disabled");
  ASSERT_EQ(post("/corp/wards/" + std::to_string(id) + "/status", {{"active", true}}).status, 200);
  EXPECT_EQ(findById(srv.api("GET", "/corp/wards", owner).json(), id).at("status"), "active");
  EXPECT_EQ(post("/corp/wards/" + std::to_string(id) + "/status", {{"active", "yes"}}).status, 422);

  // Every seat is taken now, so the next one is refused.
  auto full = post("/corp/employees", {{"email", "sixth@quorvel.test"}, {"name", ""}});
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.json().at("detail"), "Все места заняты");

  // Deleting the ward removes it from the list, and "employees" drops back to 4.
  ASSERT_EQ(srv.api("DELETE", "/corp/wards/" + std::to_string(id), owner).status, 200);
  EXPECT_TRUE(findById(srv.api("GET", "/corp/wards", owner).json(), id).is_null());
  EXPECT_EQ(srv.api("GET", "/corp/info", owner).json().at("employees"), 4);
}

}  // namespace
}  // namespace quorvel::devserver::test
