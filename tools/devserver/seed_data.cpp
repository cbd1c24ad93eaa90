/*
 * Fills a new store with fixed demonstration contents: a shared server list, console nodes, named
 * test accounts with their devices, payments and consents, a crowd of random users and installs,
 * support tickets with pictures, leads and an announcement. seedState drives it all through the
 * file-local helpers, which append to State and take ids from Store::newId. Its random choices
 * come from one mt19937 with a fixed seed, so every run gets the same crowd, while all times are
 * offsets back from nowSec(). Each pick() advances that one generator, so adding, removing or
 * moving a call changes every later value.
 */
#include "seed_data.h"

#include <glib.h>

#include <random>

#include "store.h"

namespace quorvel::devserver {

// Builds the 8-4-4-4-12 layout from randomHex(16). Setting position 12 to '4' and position 16 to
// one of 8, 9, a, b gives the version and variant digits of a random (version 4) UUID, provided
// the hex has 32 characters.
std::string makeUuid() {
  std::string h = randomHex(16);
  h[12] = '4';
  h[16] = "89ab"[randomBelow(4)];
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

const std::string& samplePng() {
  // Decoded on the first call only, since a function-local static is initialised once even with
  // several threads; later calls get the same string by reference.
  static const std::string png = [] {
    static const char* b64 =
        "iVBORw0KGgoAAAANSUhEUgAAADAAAAAeCAIAAADlxgqWAAAAZ0lEQVR42mOI7vk/qBDDqINGHTTsHCQsYzyo0KiDhraDnr36Sk806iDKHTSa"
        "qIecgyYv2EstNJQcpH+lebA4COgUZDTAaQjNNbjcNFIdhNU1WN00GmWDx0GDLpeRUw6N1mWjDiIDAQAra5F3ejO0WgAAAABJRU5ErkJggg==";
    gsize n = 0;
    guchar* raw = g_base64_decode(b64, &n);
    // The length comes from the decoder, so zero bytes inside the picture survive the copy.
    std::string out(reinterpret_cast<char*>(raw), n);
    g_free(raw);
    return out;
  }();
  return png;
}

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kGb = 1024LL * 1024 * 1024;

Account& addAccount(Store& store, const std::string& email, int64_t createdAt) {
  Account& a = store.createAccount(email);
  a.createdAt = createdAt;
  return a;
}

// Each device is also recorded as an Install with the same platform, version, model and times, so
// the install list counts the seeded devices too.
void addDevice(Store& store, int64_t accountId, const std::string& name, const std::string& platform,
               const std::string& version, const std::string& model, int64_t createdAt, int64_t lastSeen) {
  Device d;
  d.id = store.newId();
  d.accountId = accountId;
  d.deviceId = randomHex(16);
  d.name = name;
  d.platform = platform;
  d.appVersion = version;
  d.model = model;
  d.createdAt = createdAt;
  d.lastSeen = lastSeen;
  store.state().devices.push_back(d);
  store.state().installs.push_back(Install{store.newId(), accountId, platform, version, model, createdAt, lastSeen});
}

// The account's id and e-mail are copied into the payment when it is made.
void addPayment(Store& store, const Account& a, const std::string& plan, int64_t amount, int64_t days, int devices,
                const std::string& status, int64_t at) {
  store.state().payments.push_back(Payment{store.newId(), a.id, a.email, plan, amount, days, devices, status, at});
}

// Each message gets its own store id; the image defaults to empty for a message without a picture.
Message msg(Store& store, bool fromAdmin, const std::string& author, const std::string& text, int64_t at,
            const std::string& image = "") {
  return Message{store.newId(), fromAdmin, author, text, image, at};
}

// Appends the shared server list in a fixed order. Several entries share a host, key and short id,
// and entries on one host carry the same load.
void seedServers(State& st) {
  const std::string pbk1 = "eFgW1wzDn1zjuv6g_D93XjCXXoCWchuoEOQmCHPcN4Y";
  const std::string pbk2 = "hCnEgq8s6k9XzsterpHDPMDwH9OnoefmSMOiguR0Nuc";
  const std::string pbk3 = "1xRfY0D3E72E95LKRGkEipFAEidvJrC-1_9U3f1lhOA";
  const std::string pbk4 = "IZs2CiuMqm9l7c3kOK4ecF1NLaQIBHDSUStAdUfigFQ";
  auto reality = [&](const std::string& label, const std::string& host, int port, const std::string& sni,
                     const std::string& pbk, const std::string& sid, double load) {
    ServerEntry e;
    e.kind = "reality";
    e.label = label;
    e.host = host;
    e.port = port;
    e.sni = sni;
    e.publicKey = pbk;
    e.shortId = sid;
    e.load = load;
    st.servers.push_back(e);
  };
  // XHTTP entries always use port 443 with the host as SNI and one fixed short id; only the label,
  // host, key, path and load differ.
  auto xhttp = [&](const std::string& label, const std::string& host, const std::string& pbk, const std::string& path,
                   double load) {
    ServerEntry e;
    e.kind = "xhttp";
    e.label = label;
    e.host = host;
    e.port = 443;
    e.sni = host;
    e.publicKey = pbk;
    e.shortId = "8a82d510";
    e.path = path;
    e.load = load;
    st.servers.push_back(e);
  };
  auto hysteria = [&](const std::string& scheme, const std::string& label, const std::string& host, int port,
                      const std::string& obfs, double load) {
    ServerEntry e;
    e.kind = "hysteria2";
    e.scheme = scheme;
    e.label = label;
    e.host = host;
    e.port = port;
    e.sni = host;
    e.obfsPassword = obfs;
    e.load = load;
    st.servers.push_back(e);
  };
  // Host names under .localhost resolve to loopback, so nothing that measures
  // these servers ever leaves the machine.
  reality("🇳🇱 Амстердам", "nl-ams.nodes.localhost", 443, "www.microsoft.com", pbk1, "e5c30b83", 0.42);
  reality("🇩🇪 Франкфурт", "de-fra.nodes.localhost", 443, "www.apple.com", pbk2, "8a82d510", 0.61);
  reality("🇫🇮 Хельсинки", "fi-hel.nodes.localhost", 443, "dl.google.com", pbk3, "462a9cbb", 0.18);
  reality("🇸🇪 Стокгольм", "se-sto.nodes.localhost", 443, "www.microsoft.com", pbk4, "f884e041", 0.27);
  reality("🇹🇷 Стамбул", "tr-ist.nodes.localhost", 443, "www.apple.com", pbk1, "e5c30b83", 0.35);
  reality("🇱🇻 Рига [r2-vision]", "lv-rig.nodes.localhost", 443, "dl.google.com", pbk2, "8a82d510", 0.12);
  reality("🇰🇿 Алматы", "kz-ala.nodes.localhost", 443, "www.microsoft.com", pbk3, "462a9cbb", 0.08);
  reality("🇺🇸 Нью-Йорк", "us-nyc.nodes.localhost", 443, "www.apple.com", pbk4, "f884e041", 0.55);
  xhttp("🇩🇪 Франкфурт · XHTTP", "de-fra.nodes.localhost", pbk2, "/xq", 0.61);
  xhttp("🇳🇱 Амстердам · XHTTP · CDN", "nl-ams.nodes.localhost", pbk1, "/xh", 0.42);
  hysteria("hysteria2", "🇫🇮 Хельсинки · Hysteria2", "fi-hel.nodes.localhost", 8443, "b7c1f0e2a9", 0.18);
  hysteria("hy2", "🇩🇪 Франкфурт · Hysteria2", "de-fra.nodes.localhost", 0, "", 0.61);
  // Two-hop servers for networks that let only allowed sites through: a
  // Russian entry, then the exit abroad.
  reality("🇷🇺 Москва › Нидерланды", "ru-msk.nodes.localhost", 443, "vk.com", pbk3, "462a9cbb", 0.33);
  reality("🇷🇺 Москва › Германия", "ru-msk2.nodes.localhost", 443, "vk.com", pbk4, "f884e041", 0.47);
  reality("Санкт-Петербург › Хельсинки", "ru-spb.nodes.localhost", 443, "ya.ru", pbk1, "e5c30b83", 0.21);
}

// Rows for the staff console only. A node whose status is "down" gets an empty version string;
// every other node gets the fixed one.
void seedNodes(State& st) {
  auto node = [&](int64_t nodeId, const std::string& ip, const std::string& city, const std::string& role,
                  const std::string& provider, const std::string& exitIp, const std::string& status,
                  const std::string& message, int ping, double load, double traffic, const std::string& added) {
    // Addresses from the documentation ranges: shown in the console, never contacted.
    st.nodes.push_back(NodeServer{nodeId, ip, city, role, provider, exitIp, status, message,
                                  status == "down" ? "" : "25.1.30", ping, load, traffic, added});
  };
  node(0, "203.0.113.10", "Амстердам", "main", "Serverius", "", "up", "", 4, 0.42, 1834.5, "2025-03-02");
  node(2, "203.0.113.21", "Франкфурт", "exit", "Hetzner", "", "connected", "", 11, 0.61, 922.25, "2025-04-11");
  node(3, "203.0.113.35", "Хельсинки", "exit", "Hetzner", "", "down", "нет ответа 3 мин", -1, -1, 410.0,
       "2025-05-20");
  node(0, "198.51.100.7", "Стокгольм", "exit", "", "", "down", "ключ отозван", -1, -1, -1, "");
  node(5, "198.51.100.40", "Москва", "entry", "Selectel", "203.0.113.10", "up", "", 23, 0.33, 77.5, "2025-09-01");
  node(6, "198.51.100.52", "Нью-Йорк", "exit", "Vultr", "", "up", "", -1, 0.55, 301.75, "2025-10-15");
}

}  // namespace

// Memory is 10.2 / 16 = 0.6375 and disk 205.5 / 240 ≈ 0.856, the fractions the comment below
// rounds.
nlohmann::json defaultMainServer() {
  // Each bar just past or short of a colour threshold: CPU 0.575 (green),
  // memory 0.64 (amber), disk 0.86 (red).
  return {{"load_1m", 2.3},          {"mem_used_gb", 10.2},       {"mem_total_gb", 16.0},
          {"disk_used_gb", 205.5},   {"disk_total_gb", 240.0},    {"xray_version", "25.1.30"},
          {"bandwidth_up_gb", 611.5}, {"bandwidth_down_gb", 1834.5}};
}

void seedState(Store& store) {
  State& st = store.state();
  const int64_t now = nowSec();
  std::mt19937 rng(20251217);
  // Returns a uniform integer with both ends included, so pick(0, 1) is a coin toss and pick(0, 3)
  // == 0 holds one time in four.
  auto pick = [&](int lo, int hi) { return int(std::uniform_int_distribution<int>(lo, hi)(rng)); };

  seedServers(st);
  seedNodes(st);

  // The well-known test accounts.
  Account& user = addAccount(store, "user@quorvel.test", now - 120 * kDay);
  user.expire = now + 23 * kDay;
  // 12 GiB plus 400 MiB in bytes: 12884901888 + 419430400 = 13304332288. The product 400 * 1024 *
  // 1024 still fits in int before it is added to the 64-bit part.
  user.usedTraffic = 12 * kGb + 400 * 1024 * 1024;
  user.onlineAt = now - 3600;
  user.autorenew = true;
  user.referralCode = "QUSER7";
  user.telegramId = 583920114;
  // Only the id and e-mail are kept. Later code looks accounts up again with accountById after
  // more accounts have been made, instead of holding this reference.
  const int64_t userId = user.id;
  const std::string userEmail = user.email;
  addDevice(store, userId, "Ноутбук", "linux", "1.0.0", "Ubuntu 24.04.1 LTS", now - 100 * kDay, now - 3600);

  Account& expired = addAccount(store, "expired@quorvel.test", now - 60 * kDay);
  expired.expire = now - 3 * kDay;
  expired.usedTraffic = 3 * kGb;
  expired.onlineAt = now - 4 * kDay;
  const int64_t expiredId = expired.id;
  // An old app that sent no version: the staff chat shows "(до 2.4.9)".
  addDevice(store, expiredId, "Старый телефон", "android", "", "", now - 60 * kDay, now - 4 * kDay);

  Account& staff = addAccount(store, "staff@quorvel.test", now - 400 * kDay);
  staff.isAdmin = true;
  staff.expire = 0;
  staff.onlineAt = now - 600;

  Account& corp = addAccount(store, "corp@quorvel.test", now - 200 * kDay);
  corp.expire = now + 180 * kDay;
  corp.corpSeats = 5;
  corp.corpEmployeeDevices = 3;
  corp.title = "ООО «Северный ветер»";
  corp.planDevices = 5;
  corp.onlineAt = now - 7200;
  const int64_t corpId = corp.id;
  // The wards below copy this expiry, so they run out together with the owner's plan.
  const int64_t corpExpire = corp.expire;

  struct WardSeed {
    const char* email;
    const char* title;
    const char* status;
    int devices;
    bool partners;  // owned by the partner company, not by corp@
    int64_t seenAgo[2];  // last contact of each device, seconds ago
  };
  // A partner company whose shared laptop the owner above may look after:
  // the owner's screen then shows a ward it does not own.
  Account& partner = addAccount(store, "partner@quorvel.test", now - 180 * kDay);
  partner.expire = now + 90 * kDay;
  partner.corpSeats = 2;
  partner.title = "ИП Смирнова";
  const int64_t partnerId = partner.id;

  // devices may be at most 2, because names and seenAgo each hold two entries indexed by device
  // number; a ward with one device reads only seenAgo[0].
  const WardSeed wards[] = {
      {"ward1@quorvel.test", "Иван Петров — бухгалтерия", "active", 2, false, {40, 3 * kDay + 3600}},
      {"ward2@quorvel.test", "Отдел продаж", "active", 1, false, {25 * 60, 0}},
      {"ward3@quorvel.test", "Склад", "disabled", 0, false, {0, 0}},
      {"ward4@quorvel.test", "Дизайн", "active", 0, false, {0, 0}},
      {"ward5@quorvel.test", "Филиал «Юг» — общий ноутбук", "active", 1, true, {5 * 3600, 0}},
  };
  int64_t ward2Id = 0, ward5Id = 0;
  for (const auto& w : wards) {
    Account& a = addAccount(store, w.email, now - 150 * kDay);
    // Wards flagged partners belong to partner@; all the others belong to corp@.
    a.ownerId = w.partners ? partnerId : corpId;
    a.title = w.title;
    a.status = w.status;
    a.expire = corpExpire;
    a.planDevices = 3;
    const int64_t id = a.id;
    // The two ids are found by e-mail, so the manager links can be added once every ward exists.
    if (std::string(w.email) == "ward2@quorvel.test") ward2Id = id;
    if (std::string(w.email) == "ward5@quorvel.test") ward5Id = id;
    const char* names[] = {"Рабочий ноутбук", "Телефон"};
    for (int i = 0; i < w.devices; ++i)
      addDevice(store, id, names[i], i == 0 ? "windows" : "android", "2.5.1", i == 0 ? "Windows 11" : "Pixel 8",
                now - 90 * kDay, now - w.seenAgo[i]);
  }
  // A team lead who is no owner but may detach devices of one work account.
  Account& manager = addAccount(store, "manager@quorvel.test", now - 140 * kDay);
  manager.expire = corpExpire;
  const int64_t managerId = manager.id;
  // Each link is added only when the lookup found the ward. ward5 is owned by partner@, yet corp@
  // is listed as one of its managers.
  if (Account* w2 = store.accountById(ward2Id)) w2->managers.push_back(managerId);
  if (Account* w5 = store.accountById(ward5Id)) w5->managers.push_back(corpId);

  // A signed-up user who has never written to support.
  Account& fresh = addAccount(store, "fresh@quorvel.test", now - 2 * kDay);
  fresh.expire = now + 3 * kDay;

  // Payments of the named accounts.
  {
    Account& u = *store.accountById(userId);
    addPayment(store, u, "month", 299, 30, 3, "succeeded", now - 97 * kDay);
    addPayment(store, u, "quarter", 799, 90, 3, "succeeded", now - 67 * kDay);
    addPayment(store, u, "month", 299, 30, 3, "canceled", now - 10 * kDay);
    addPayment(store, *store.accountById(expiredId), "month", 299, 30, 3, "succeeded", now - 33 * kDay);
    addPayment(store, *store.accountById(corpId), "business-5", 7450, 180, 0, "succeeded", now - 20 * kDay);
  }
  st.consents.push_back(Consent{userId, userEmail, "pd", true, "2025-02", "web", "198.51.100.23", now - 120 * kDay});
  st.consents.push_back(
      Consent{userId, userEmail, "marketing", false, "2025-02", "web", "198.51.100.23", now - 120 * kDay});
  st.consents.push_back(Consent{userId, userEmail, "autorenew", true, "2025-06", "", "", now - 67 * kDay});
  // A kind the console has no label for shows as sent.
  st.consents.push_back(
      Consent{expiredId, "expired@quorvel.test", "offer", true, "2024-11", "app", "", now - 60 * kDay});

  // A crowd of ordinary users for the staff console.
  const char* first[] = {"anna", "boris", "vera", "gleb", "daria", "egor", "zoya", "ilya", "kira", "lev",
                         "maria", "nikita", "olga", "pavel", "rita", "semyon", "taisia", "ulyana", "fedor", "yana"};
  const char* plans[] = {"month", "quarter", "year"};
  const int64_t prices[] = {299, 799, 2490};
  const int64_t days[] = {30, 90, 365};
  // Forty crowd accounts, whose index chooses the special cases. i % 9 == 4 (i = 4, 13, 22, 31)
  // gives an account without e-mail but with a random Telegram id, and i = 13 then loses that id
  // too.
  for (int i = 0; i < 40; ++i) {
    int64_t created = now - pick(0, 89) * kDay - pick(0, 86399);
    std::string email = i % 9 == 4 ? "" : std::string(first[i % 20]) + "." + std::to_string(100 + i) + "@quorvel.test";
    Account& a = addAccount(store, email, created);
    if (email.empty()) a.telegramId = 100000000 + pick(0, 899999999);
    if (i == 13) a.telegramId = 0;  // neither e-mail nor Telegram: the console shows "tg:?"
    a.expire = created + (5 + pick(0, 120)) * kDay;
    // The status is "disabled" for i = 3, 14, 25, 36 and "limited" for i = 5, 18, 31; the two sets
    // never overlap, so neither status overwrites the other.
    if (i % 11 == 3) a.status = "disabled";
    if (i % 13 == 5) a.status = "limited";
    // The expiry becomes 0 for i = 2, 19, 36, replacing the creation-based expiry set above.
    if (i % 17 == 2) a.expire = 0;
    // Up to 80 GiB plus up to 1023 MiB. The largest MiB part, 1023 * 1024 * 1024 = 1072693248,
    // still fits in int before the sum widens to int64_t.
    a.usedTraffic = int64_t(pick(0, 80)) * kGb + pick(0, 1023) * 1024 * 1024;
    // A quarter of the crowd has onlineAt 0; the rest were last online between now and about 21
    // days ago.
    a.onlineAt = pick(0, 3) == 0 ? 0 : now - pick(0, 20) * kDay - pick(0, 86399);
    a.autorenew = pick(0, 1) == 1;
    // devicesOverride is 5 for i = 1, 9, 17, 25, 33; the first three accounts (i < 3) count as
    // referred by user@.
    if (i % 8 == 1) a.devicesOverride = 5;
    if (i < 3) a.referredBy = userId;
    const int64_t id = a.id;
    const std::string aEmail = a.email;
    // Zero to two payments, 30 days apart, starting up to 4 days after creation; eight draws in
    // ten give "succeeded", the rest "pending".
    int nPay = pick(0, 2);
    for (int p = 0; p < nPay; ++p) {
      int k = pick(0, 2);
      Account& again = *store.accountById(id);
      addPayment(store, again, plans[k], prices[k], days[k], 3, pick(0, 9) < 8 ? "succeeded" : "pending",
                 created + pick(0, 4) * kDay + p * 30 * kDay);
    }
    // Accounts without an e-mail get no consent record.
    if (!aEmail.empty())
      st.consents.push_back(Consent{id, aEmail, "pd", true, "2025-02", pick(0, 1) ? "web" : "app",
                                    "203.0.113." + std::to_string(pick(2, 250)), created});
    // One crowd account in three gets a device, last seen at its onlineAt, or at creation when it
    // was never online. addDevice also adds a matching install.
    if (pick(0, 2) == 0) addDevice(store, id, "Телефон", "android", "2.5.1", "Android 14", created, a.onlineAt ? a.onlineAt : created);
  }

  // Installs of every platform.
  const char* platforms[] = {"android", "android", "android", "ios", "ios", "windows", "windows", "macos", "linux"};
  const char* versions[] = {"2.5.1", "2.5.1", "2.5.0", "2.4.9", ""};
  // These 160 installs carry account id 0, so they belong to no account.
  for (int i = 0; i < 160; ++i) {
    // Repeated entries weight the draw: android 3 in 9, ios and windows 2 in 9 each, macos and
    // linux 1 in 9. The empty version comes up 1 time in 5 and leaves the OS empty.
    std::string platform = platforms[pick(0, 8)];
    std::string version = versions[pick(0, 4)];
    std::string os;
    if (!version.empty()) {
      if (platform == "android") os = pick(0, 1) ? "Android 14" : "Android 13";
      else if (platform == "ios") os = "iOS 17.5";
      else if (platform == "windows") os = pick(0, 1) ? "Windows 11" : "Windows 10";
      else if (platform == "macos") os = "macOS 14.6";
      else os = "Ubuntu 24.04.1 LTS";
    }
    int64_t created = now - pick(0, 119) * kDay - pick(0, 86399);
    // The last-seen time is capped at now. For example, an install created 10 days ago with 30
    // days added would land 20 days ahead, so it becomes now.
    int64_t seen = std::min(now, created + pick(0, 60) * kDay);
    st.installs.push_back(Install{store.newId(), 0, platform, version, os, created, seen});
  }

  // Support tickets: the ordinary user's own, and others for the staff desk.
  {
    // This picture is stored once and attached to the staff reply; the user's message stores a
    // second copy of the same image.
    const std::string picture = store.addFile(samplePng());
    Ticket t;
    t.id = store.newId();
    t.accountId = userId;
    t.subject = "Не подключается";
    t.status = "in_progress";
    t.createdAt = now - 2 * kDay;
    t.diagnostics = {{"app", "1.0.0 (1)"}, {"platform", "linux"},    {"os", "Ubuntu 24.04.1 LTS"},
                     {"vpn", "error"},     {"server", "🇩🇪 Франкфурт"}, {"auto_server", true},
                     {"route_mode", "smart"}, {"whitelist_mode", false}, {"api_domain", "m1.localhost"}};
    t.messages.push_back(msg(store, false, userEmail, "После обновления не подключается к Франкфурту, пишет ошибку.",
                             now - 2 * kDay, store.addFile(samplePng())));
    t.messages.push_back(msg(store, true, "Поддержка Quorvel",
                             "Здравствуйте! Попробуйте выбрать автовыбор сервера, как на скриншоте.",
                             now - 2 * kDay + 3600, picture));
    t.messages.push_back(msg(store, true, "Поддержка Quorvel", "Помогло?", now - 5 * 3600));
    // updatedAt and the unread counts are set by hand; nothing here derives them from the
    // messages, so they must be kept in step when messages change.
    t.updatedAt = now - 5 * 3600;
    t.userUnread = 1;
    st.tickets.push_back(t);

    Ticket r;
    r.id = store.newId();
    r.accountId = userId;
    r.subject = "Оплата";
    r.status = "resolved";
    r.createdAt = now - 30 * kDay;
    r.messages.push_back(msg(store, false, userEmail, "Списались деньги, а подписка не продлилась.", now - 30 * kDay));
    r.messages.push_back(msg(store, true, "Поддержка Quorvel", "Продлили вручную, извините за неудобство.",
                             now - 30 * kDay + 7200));
    r.updatedAt = now - 30 * kDay + 7200;
    st.tickets.push_back(r);

    Ticket o;
    o.id = store.newId();
    o.accountId = expiredId;
    o.subject = "";
    o.status = "open";
    o.createdAt = now - 3 * 3600;
    o.messages.push_back(msg(store, false, "expired@quorvel.test", "Как продлить подписку?", now - 3 * 3600));
    o.updatedAt = o.createdAt;
    o.staffUnread = 1;
    st.tickets.push_back(o);

    Ticket w;
    w.id = store.newId();
    w.accountId = ward2Id;
    w.subject = "Медленно работает";
    w.status = "open";
    w.createdAt = now - 26 * 3600;
    w.diagnostics = {{"app", "2.5.1 (251)"}, {"platform", "windows"}, {"vpn", "connected"}};
    w.messages.push_back(msg(store, false, "ward2@quorvel.test", "Скорость упала вечером до 2 Мбит/с.", now - 26 * 3600));
    w.messages.push_back(msg(store, false, "ward2@quorvel.test", "Сейчас то же самое.", now - 20 * 3600));
    w.updatedAt = now - 20 * 3600;
    // The count matches the two user messages that no staff reply follows.
    w.staffUnread = 2;
    st.tickets.push_back(w);
  }

  st.leads.push_back(Lead{store.newId(), "ООО «Ромашка»", "7701234567", "Мария Соколова", "it@romashka.test",
                          "+7 900 123-45-67", 25, "Нужен доступ для удалённых сотрудников", "new", now - 2 * kDay});
  st.leads.push_back(Lead{store.newId(), "ИП Кузнецов", "", "Андрей Кузнецов", "ak@kuznetsov.test", "", 3, "",
                          "in_work", now - 9 * kDay});
  st.leads.push_back(Lead{store.newId(), "АО «Вектор»", "5009876543", "Ольга Белова", "office@vector.test",
                          "+7 495 000-00-00", 120, "Сравниваем с другими сервисами", "done", now - 40 * kDay});

  st.announcement = Announcement{1, "Новые серверы",
                                 "Добавили серверы в Стамбуле и Алматы. Обновите список серверов, чтобы их увидеть."};
  st.lastAnnouncementId = 1;
}

}  // namespace quorvel::devserver
