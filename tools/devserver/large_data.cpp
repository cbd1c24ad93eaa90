/*
 * Generates large synthetic data for load testing the apps and the console. Server lists are not
 * stored: bulkServers derives them each time from an account's bulkServers count. addLargeData
 * fills the store with crowd accounts and their payments, tickets, leads, consents and installs,
 * plus one long chat ticket, all drawn from a fixed-seed generator. It then raises the list cap
 * and tells the store it changed.
 */
#include "large_data.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "store.h"

namespace quorvel::devserver {

namespace {

constexpr int64_t kDay = 86400;
constexpr int kMaxCount = 100000;
constexpr int kClosedPort = 1;  // nothing listens there: a refused connection

struct City {
  const char* label;
  const char* code;
};
const City kCities[] = {
    {"🇳🇱 Амстердам", "nl-ams"}, {"🇩🇪 Франкфурт", "de-fra"}, {"🇫🇮 Хельсинки", "fi-hel"},
    {"🇸🇪 Стокгольм", "se-sto"}, {"🇹🇷 Стамбул", "tr-ist"},   {"🇱🇻 Рига", "lv-rig"},
    {"🇰🇿 Алматы", "kz-ala"},    {"🇺🇸 Нью-Йорк", "us-nyc"},  {"🇵🇱 Варшава", "pl-waw"},
    {"🇬🇧 Лондон", "gb-lon"},    {"🇫🇷 Париж", "fr-par"},     {"🇯🇵 Токио", "jp-tyo"},
    {"🇷🇺 Москва › Нидерланды", "ru-msk"},
};

// padded(7, 5) gives "00007". A number wider than width is kept whole.
std::string padded(int i, int width) {
  std::string s = std::to_string(i);
  return std::string(size_t(std::max(0, width - int(s.size()))), '0') + s;
}

void checkCount(int n, const char* what) {
  if (n < 0 || n > kMaxCount) throw std::invalid_argument(std::string(what) + ": от 0 до 100000");
}

}  // namespace

// Entry i takes city i mod 13 and is numbered i+1. For i = 9: London, label "🇬🇧 Лондон 00010 ·
// XHTTP", host "gb-lon-10.bulk.localhost", load 333 mod 100 = 0.33. For i = 6, the port is
// kClosedPort. A count of zero or less yields an empty list.
std::vector<ServerEntry> bulkServers(const Account& account, int port) {
  std::vector<ServerEntry> out;
  out.reserve(size_t(std::max(0, account.bulkServers)));
  for (int i = 0; i < account.bulkServers; ++i) {
    const City& c = kCities[size_t(i) % std::size(kCities)];
    ServerEntry s;
    // Every tenth entry (i mod 10 == 9) is XHTTP, and its label says so.
    s.kind = i % 10 == 9 ? "xhttp" : "reality";
    s.label = std::string(c.label) + " " + padded(i + 1, 5) + (s.kind == "xhttp" ? " · XHTTP" : "");
    s.host = std::string(c.code) + "-" + std::to_string(i + 1) + ".bulk.localhost";
    s.port = i % 7 == 6 ? kClosedPort : port;
    s.sni = "www.microsoft.com";
    s.publicKey = "eFgW1wzDn1zjuv6g_D93XjCXXoCWchuoEOQmCHPcN4Y";
    s.shortId = "e5c30b83";
    s.path = "/xb";
    s.load = double((i * 37) % 100) / 100.0;
    out.push_back(std::move(s));
  }
  return out;
}

// Uses the account with the most bulk servers, the first one on a tie. Port 0 fills every entry
// except each seventh, which keeps kClosedPort.
std::vector<ServerEntry> largestBulk(const State& state) {
  const Account* largest = nullptr;
  for (const auto& a : state.accounts)
    if (a.bulkServers > 0 && (!largest || a.bulkServers > largest->bulkServers)) largest = &a;
  return largest ? bulkServers(*largest, 0) : std::vector<ServerEntry>{};
}

LargeDataAdded addLargeData(Store& store, const LargeData& data) {
  // Every count is checked before the store is touched, so one count outside 0..100000 changes
  // nothing.
  for (auto [n, what] : {std::pair{data.servers, "servers"}, {data.users, "users"}, {data.payments, "payments"},
                         {data.tickets, "tickets"}, {data.leads, "leads"}, {data.consents, "consents"},
                         {data.installs, "installs"}, {data.ownTickets, "own_tickets"}, {data.chat, "chat"}})
    checkCount(n, what);

  State& st = store.state();
  const int64_t now = nowSec();
  // The fixed seed makes the draws repeat from call to call. pick includes both bounds.
  std::mt19937 rng(20261217);
  auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(rng)); };

  Account* owner = store.accountByEmail(data.email);
  if (!owner) owner = &store.createAccount(data.email);
  owner->bulkServers = data.servers;
  const int64_t ownerId = owner->id;
  const std::string ownerEmail = owner->email;

  // Accounts first: creating them moves the vector, so later steps keep ids only.
  std::vector<int64_t> ids;
  std::vector<std::string> emails;
  ids.reserve(size_t(data.users));
  const char* plans[] = {"month", "quarter", "year"};
  const int64_t prices[] = {299, 799, 2490};
  const int64_t days[] = {30, 90, 365};
  for (int i = 0; i < data.users; ++i) {
    Account& a = store.createAccount("crowd." + padded(i + 1, 5) + "@quorvel.test");
    // Created within the last 365 days. The account expires 5 to 405 days after that.
    a.createdAt = now - pick(0, 364) * kDay - pick(0, 86399);
    a.expire = a.createdAt + (5 + pick(0, 400)) * kDay;
    if (i % 11 == 3) a.status = "disabled";
    // The later rule wins where both apply: i = 135 (135 mod 11 = 3, 135 mod 13 = 5) ends up
    // "limited".
    if (i % 13 == 5) a.status = "limited";
    a.usedTraffic = int64_t(pick(0, 80)) * 1024 * 1024 * 1024;
    // One account in four on average has never been online.
    a.onlineAt = pick(0, 3) == 0 ? 0 : now - pick(0, 30) * kDay;
    a.autorenew = pick(0, 1) == 1;
    ids.push_back(a.id);
    emails.push_back(a.email);
  }
  // Spreads rows over the crowd in turn: with 3 users, row 4 goes to the second one. Without
  // users, every row goes to the owner.
  auto someone = [&](int i) -> std::pair<int64_t, std::string> {
    if (ids.empty()) return {ownerId, ownerEmail};
    size_t k = size_t(i) % ids.size();
    return {ids[k], emails[k]};
  };

  for (int i = 0; i < data.payments; ++i) {
    auto [id, email] = someone(i);
    int k = pick(0, 2);
    // About 80% succeed; the rest split evenly between pending and canceled.
    const char* status = pick(0, 9) < 8 ? "succeeded" : (pick(0, 1) ? "pending" : "canceled");
    st.payments.push_back(Payment{store.newId(), id, email, plans[k], prices[k], days[k], 3, status,
                                  now - pick(0, 364) * kDay - pick(0, 86399)});
  }

  const char* statuses[] = {"open", "in_progress", "resolved"};
  // An open ticket holds only the author's message and is unread for staff. Any other status adds
  // a staff reply, and one time in three it is unread for the user.
  auto ticket = [&](int64_t accountId, const std::string& author, const std::string& subject, int64_t at) {
    Ticket t;
    t.id = store.newId();
    t.accountId = accountId;
    t.subject = subject;
    t.status = statuses[pick(0, 2)];
    t.createdAt = at;
    t.updatedAt = at + pick(0, 3600);
    t.messages.push_back(Message{store.newId(), false, author, "Обращение " + subject, "", at});
    if (t.status != "open") {
      t.messages.push_back(Message{store.newId(), true, "Поддержка Quorvel", "Ответ на «" + subject + "»", "", t.updatedAt});
      if (pick(0, 2) == 0) t.userUnread = 1;
    } else {
      t.staffUnread = 1;
    }
    st.tickets.push_back(std::move(t));
  };
  for (int i = 0; i < data.tickets; ++i) {
    auto [id, email] = someone(i);
    ticket(id, email, "Вопрос " + padded(i + 1, 5), now - pick(0, 180) * kDay - pick(0, 86399));
  }
  for (int i = 0; i < data.ownTickets; ++i)
    ticket(ownerId, ownerEmail, "Моё обращение " + padded(i + 1, 4), now - pick(1, 365) * kDay - pick(0, 86399));

  LargeDataAdded added;
  if (data.chat > 0) {
    Ticket t;
    t.id = store.newId();
    t.accountId = ownerId;
    t.subject = "Длинная переписка";
    t.status = "in_progress";
    // Messages sit 600 s apart and start with the user, so with chat = 3 they fall at now−1800,
    // now−1200 and now−600, and updatedAt is now−600.
    t.createdAt = now - int64_t(data.chat) * 600;
    for (int i = 0; i < data.chat; ++i) {
      bool staff = i % 2 == 1;
      std::string text = (staff ? "Ответ поддержки № " : "Сообщение № ") + std::to_string(i + 1) + ". " +
                         (i % 5 == 0 ? "Длинный текст, чтобы строка переносилась: скорость падает вечером, "
                                       "днём всё работает, пробовал разные серверы и режимы."
                                     : "Коротко.");
      t.messages.push_back(Message{store.newId(), staff, staff ? "Поддержка Quorvel" : ownerEmail, text, "",
                                   t.createdAt + int64_t(i) * 600});
    }
    t.updatedAt = t.messages.back().createdAt;
    st.tickets.push_back(std::move(t));
    // t was moved into the vector, so its id is read back from there.
    added.chatTicket = st.tickets.back().id;
  }

  const char* leadStatuses[] = {"new", "in_work", "done"};
  for (int i = 0; i < data.leads; ++i)
    st.leads.push_back(Lead{store.newId(), "ООО «Компания " + padded(i + 1, 5) + "»", std::to_string(7700000000LL + i),
                            "Контакт " + std::to_string(i + 1), "lead" + std::to_string(i + 1) + "@firm.test",
                            i % 3 ? "+7 900 000-" + padded(i % 10000, 4) : "", pick(1, 500),
                            i % 4 ? "" : "Нужен доступ для сотрудников", leadStatuses[pick(0, 2)],
                            now - pick(0, 364) * kDay - pick(0, 86399)});

  const char* kinds[] = {"pd", "marketing", "autorenew"};
  for (int i = 0; i < data.consents; ++i) {
    auto [id, email] = someone(i);
    // Kinds cycle in order; about four consents in five are granted.
    st.consents.push_back(Consent{id, email, kinds[i % 3], pick(0, 4) != 0, "2025-02", pick(0, 1) ? "web" : "app",
                                  "203.0.113." + std::to_string(pick(2, 250)), now - pick(0, 364) * kDay});
  }

  const char* platforms[] = {"android", "ios", "windows", "macos", "linux"};
  const char* versions[] = {"2.5.1", "2.5.0", "2.4.9", ""};
  for (int i = 0; i < data.installs; ++i) {
    std::string platform = platforms[pick(0, 4)];
    std::string version = versions[pick(0, 3)];
    int64_t created = now - pick(0, 119) * kDay - pick(0, 86399);
    // An install with no version also gets no OS text. The last-seen time is capped at now.
    st.installs.push_back(Install{store.newId(), someone(i).first, platform, version,
                                  version.empty() ? "" : platform + " " + std::to_string(pick(10, 17)), created,
                                  std::min(now, created + pick(0, 60) * kDay)});
  }

  // The console lists answer as many rows as the crowd holds.
  st.listCap = std::max({st.listCap, data.users + 200, data.payments + 200});
  store.changed();
  return added;
}

}  // namespace quorvel::devserver
