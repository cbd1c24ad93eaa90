// Large data for measurements: generated servers in one account's
// subscription (pointing back at this server), a crowded console, a long chat.
#include <glib.h>
#include <gtest/gtest.h>

#include <set>

#include "devserver_fixture.h"

namespace quorvel::devserver::test {
namespace {

// Reads the subscription link from /me, cuts off the scheme, host and port to get the path,
// fetches it from m1.localhost, base64-decodes the body and splits it on CRLF, dropping empty
// lines; decoded "a\r\n\r\nb" gives ["a", "b"].
std::vector<std::string> subscriptionOf(DevServer& srv, const std::string& token) {
  std::string link = srv.api("GET", "/me", token).json().at("subscription_url").get<std::string>();
  std::string prefix = "https://m1.localhost:" + std::to_string(srv.port());
  // Only the length of the prefix is used, so the link is assumed to start with exactly that
  // prefix.
  auto doc = srv.request("GET", "m1.localhost", link.substr(prefix.size()));
  gsize n = 0;
  // g_base64_decode returns a new buffer, which is copied into the string and then freed with
  // g_free.
  guchar* raw = g_base64_decode(doc.body.c_str(), &n);
  std::string text(reinterpret_cast<char*>(raw), n);
  g_free(raw);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

class LargeDataRoute : public SharedServer {
 protected:
  static std::string staff() {
    // The function-local static fetches the staff token once per process; every later call returns
    // the same string.
    static std::string token = srv().tokenFor("staff@quorvel.test");
    return token;
  }
};

TEST_F(LargeDataRoute, AddsServersConsoleRowsAndALongChat) {
  std::string token = srv().tokenFor("big@quorvel.test");
  // The counts are taken first, so the checks hold whatever earlier tests added to the shared
  // server.
  const size_t before = subscriptionOf(srv(), token).size();
  const size_t usersBefore = get("/admin/users", staff()).json().size();
  const size_t leadsBefore = get("/admin/leads", staff()).json().size();

  // The email is in mixed case while the token was made for the lowercase form; the 40 new
  // subscription lines show that both name the same account.
  Json body = {{"email", "Big@Quorvel.test"}, {"servers", 40}, {"users", 30},    {"payments", 260}, {"tickets", 25},
               {"leads", 12},                 {"consents", 9}, {"installs", 7}, {"own_tickets", 5}, {"chat", 60}};
  auto r = post("/__dev/large-data", body);
  ASSERT_EQ(r.status, 200) << r.body;
  const int64_t chat = r.json().at("chat_ticket").get<int64_t>();

  auto links = subscriptionOf(srv(), token);
  ASSERT_EQ(links.size(), before + 40);
  // Generated servers answer on this server's own port, a few on a closed one;
  // their names are distinct and their hosts carry loads.
  std::set<std::string> names, hosts;
  int here = 0, closed = 0;
  const std::string ownPort = ":" + std::to_string(srv().port()) + "?";
  for (size_t i = before; i < links.size(); ++i) {
    // The name is everything from '#' on; the host is the text between '@' and the next ':'.
    names.insert(links[i].substr(links[i].find('#')));
    size_t at = links[i].find('@') + 1;
    hosts.insert(links[i].substr(at, links[i].find(':', at) - at));
    if (links[i].find(ownPort) != std::string::npos) ++here;
    if (links[i].find(":1?") != std::string::npos) ++closed;
  }
  EXPECT_EQ(names.size(), 40u);
  // Each generated link points either at this server's port or at port 1, and at least one points
  // at port 1.
  EXPECT_EQ(here + closed, 40);
  EXPECT_GT(closed, 0);
  for (auto& h : hosts) EXPECT_TRUE(h.ends_with(".bulk.localhost")) << h;
  std::set<std::string> loaded;
  for (auto& l : get("/servers/load").json()) loaded.insert(l.at("host").get<std::string>());
  for (auto& h : hosts) EXPECT_TRUE(loaded.count(h)) << h;

  // The console lists answer beyond their usual cap of 200.
  EXPECT_EQ(get("/admin/users", staff()).json().size(), usersBefore + 30);
  // This is a lower bound only, since other accounts on the shared server may already have
  // payments.
  EXPECT_GE(get("/admin/payments", staff()).json().size(), 260u);
  EXPECT_EQ(get("/admin/leads", staff()).json().size(), leadsBefore + 12);

  // The account's own tickets, the long chat among them.
  auto mine = get("/support/tickets", token).json();
  // Six is the 5 own_tickets plus the chat ticket.
  EXPECT_EQ(mine.size(), 6u);
  auto thread = get("/support/tickets/" + std::to_string(chat), token).json();
  EXPECT_EQ(thread.at("messages").size(), 60u);
}

TEST_F(LargeDataRoute, RefusesCountsOutOfRange) {
  // Each body holds one bad field: a negative count, a count above the limit, a non-numeric count
  // or a blank email.
  for (const Json& body : {Json{{"servers", -1}}, Json{{"users", 100001}}, Json{{"chat", "many"}}, Json{{"email", " "}}}) {
    SCOPED_TRACE(body.dump());
    EXPECT_EQ(post("/__dev/large-data", body).status, 422);
  }
}

// A plain TEST starts its own server with --large-data instead of the shared one, and checks only
// lower bounds on the seeded sizes.
TEST(LargeDataOption, SeedsTheDefaultSizesAtStart) {
  DevServer srv({"--large-data"});
  std::string token = srv.tokenFor("user@quorvel.test");
  EXPECT_GE(subscriptionOf(srv, token).size(), 15000u);
  std::string staff = srv.tokenFor("staff@quorvel.test");
  EXPECT_GE(srv.api("GET", "/admin/users", staff).json().size(), 10000u);
  EXPECT_GE(srv.api("GET", "/admin/support/tickets?status=all&q=", staff).json().size(), 10000u);
}

}  // namespace
}  // namespace quorvel::devserver::test
