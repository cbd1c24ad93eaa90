/*
 * Keeps the dev backend's state in memory and, when a state folder is given, mirrors it to
 * state.json plus one file per support picture. The JSON macros and toJson/fromJson map every
 * record type; the constructor loads the file or seeds sample data, changed() schedules one
 * deferred save on the GLib main loop, and the destructor cancels that timer and saves at once.
 * Lookups are linear scans that return pointers or references into the state's vectors, which
 * become invalid once the vector grows or loses elements. Sessions keep only token hashes, while
 * sign-in codes live only in memory and vanish on restart.
 */
#include "store.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "seed_data.h"

namespace quorvel::devserver {

// With the WITH_DEFAULT variants a key missing from the file leaves the struct's default value, so
// state files written before a field existed still load.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Account, id, email, telegramId, username, uuid, subToken, status,
                                                expire, createdAt, onlineAt, usedTraffic, isAdmin, planDevices,
                                                devicesOverride, autorenew, referralCode, referredBy, corpSeats,
                                                corpEmployeeDevices, ownerId, title, managers, bulkServers)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Device, id, accountId, deviceId, name, platform, appVersion, model,
                                                createdAt, lastSeen)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Session, tokenHash, accountId, deviceRowId, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Message, id, fromAdmin, author, text, image, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Ticket, id, accountId, subject, status, createdAt, updatedAt,
                                                diagnostics, userUnread, staffUnread, messages)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Payment, id, accountId, email, planId, amountRub, days, devices,
                                                status, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Lead, id, company, inn, contactName, email, phone, devices, comment,
                                                status, createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Consent, accountId, email, kind, granted, docVersion, source, ip,
                                                createdAt)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Install, id, accountId, platform, version, os, createdAt, lastSeen)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(NodeServer, nodeId, ip, city, role, provider, exitIp, status,
                                                message, xrayVersion, pingMs, load, trafficGb, added)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(ServerEntry, kind, label, host, port, sni, publicKey, shortId, path,
                                                obfsPassword, scheme, load)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Announcement, id, title, body)

namespace {

void toJson(nlohmann::json& j, const State& s) {
  j = nlohmann::json{{"nextId", s.nextId},       {"accounts", s.accounts}, {"devices", s.devices},
                     {"sessions", s.sessions},   {"tickets", s.tickets},   {"payments", s.payments},
                     {"leads", s.leads},         {"consents", s.consents}, {"installs", s.installs},
                     {"nodes", s.nodes},         {"servers", s.servers},
                     {"lastAnnouncementId", s.lastAnnouncementId},
                     {"mainServer", s.mainServer},     {"pinnedStats", s.pinnedStats},
                     {"pinnedCharts", s.pinnedCharts}, {"listCap", s.listCap},
                     {"largeData", s.largeData}};
  // An absent announcement is written as JSON null; fromJson reads it back only when it is an
  // object.
  j["announcement"] = s.announcement ? nlohmann::json(*s.announcement) : nlohmann::json(nullptr);
}

// nextId and every record array are required: at() throws when one is missing, and load then
// treats the file as unreadable. The remaining keys fall back to State's defaults when missing or
// of the wrong JSON type.
void fromJson(const nlohmann::json& j, State& s) {
  s.nextId = j.at("nextId").get<int64_t>();
  j.at("accounts").get_to(s.accounts);
  j.at("devices").get_to(s.devices);
  j.at("sessions").get_to(s.sessions);
  j.at("tickets").get_to(s.tickets);
  j.at("payments").get_to(s.payments);
  j.at("leads").get_to(s.leads);
  j.at("consents").get_to(s.consents);
  j.at("installs").get_to(s.installs);
  j.at("nodes").get_to(s.nodes);
  j.at("servers").get_to(s.servers);
  s.lastAnnouncementId = j.value("lastAnnouncementId", int64_t(0));
  s.listCap = j.value("listCap", 200);
  s.largeData = j.value("largeData", false);
  if (j.contains("announcement") && j["announcement"].is_object()) s.announcement = j["announcement"].get<Announcement>();
  if (j.contains("mainServer") && j["mainServer"].is_object()) s.mainServer = j["mainServer"];
  if (j.contains("pinnedStats") && j["pinnedStats"].is_object()) s.pinnedStats = j["pinnedStats"];
  if (j.contains("pinnedCharts") && j["pinnedCharts"].is_array()) s.pinnedCharts = j["pinnedCharts"];
}

// Picture identifiers are our own random hex; anything else never names a file.
bool validFileId(const std::string& id) {
  // Only lower-case hex of 1 to 64 characters passes, so an id cannot contain "/" or ".." and
  // leave the files folder; addFile's 12 random bytes give 24 characters, well inside the limit.
  return !id.empty() && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// GLib's wall clock is in microseconds; integer division truncates to whole seconds.
int64_t nowSec() { return g_get_real_time() / G_USEC_PER_SEC; }

std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  // getrandom may fill fewer bytes than asked, so the loop continues from where it stopped; any
  // failure throws instead of returning weak output.
  while (got < bytes) {
    ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0) throw std::runtime_error("no secure random source");
    got += size_t(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Each byte becomes two digits, high nibble first: byte 0x3f gives "3f", so the result is always
  // twice `bytes` long.
  for (unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

uint32_t randomBelow(uint32_t n) {
  // Rejection sampling keeps the draw uniform.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  for (;;) {
    uint32_t v = 0;
    if (getrandom(&v, sizeof v, 0) != sizeof v) throw std::runtime_error("no secure random source");
    if (v < limit) return v % n;
  }
}

std::string sha256Hex(const std::string& text) {
  // The length is passed explicitly, so text with embedded zero bytes is hashed whole.
  gchar* h = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size());
  std::string out = h;
  g_free(h);
  return out;
}

std::string isoUtc(int64_t unixSec, bool withZone) {
  GDateTime* dt = g_date_time_new_from_unix_utc(unixSec);
  gchar* s = g_date_time_format(dt, withZone ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%dT%H:%M:%S");
  std::string out = s;
  g_free(s);
  g_date_time_unref(dt);
  return out;
}

std::string asciiLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string foldCase(const std::string& s) {
  // Invalid UTF-8 falls back to ASCII lower case, so GLib's case folding only ever gets valid
  // input.
  if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return asciiLower(s);
  gchar* f = g_utf8_casefold(s.data(), gssize(s.size()));
  std::string out = f;
  g_free(f);
  return out;
}

bool containsFolded(const std::string& haystack, const std::string& needle) {
  // Both sides are folded the same way; an empty needle always matches.
  return foldCase(haystack).find(foldCase(needle)) != std::string::npos;
}

Store::Store(std::string stateDir) : dir(std::move(stateDir)) {
  if (!dir.empty()) {
    // Both folders are created with owner-only rights before load, which reads pictures from the
    // files folder.
    g_mkdir_with_parents(dir.c_str(), 0700);
    g_mkdir_with_parents(filesDir().c_str(), 0700);
  }
  load();
}

Store::~Store() {
  // The pending save timer is removed first so its callback cannot run on a destroyed store; the
  // final save then writes the last changes.
  if (saveSource) g_source_remove(saveSource);
  save();
}

std::string Store::statePath() const { return dir + "/state.json"; }
std::string Store::filesDir() const { return dir + "/files"; }

void Store::load() {
  if (!dir.empty()) {
    gchar* text = nullptr;
    gsize len = 0;
    // A missing state file falls through to seeding, as does an empty state folder.
    if (g_file_get_contents(statePath().c_str(), &text, &len, nullptr)) {
      std::string raw(text, len);
      g_free(text);
      try {
        fromJson(nlohmann::json::parse(raw), st);
        // Pictures of the tickets are files beside the state.
        for (auto& t : st.tickets)
          for (auto& m : t.messages) {
            // Only identifiers that pass validFileId are read from disk; a picture whose file is
            // missing is skipped and simply not served.
            if (m.image.empty() || !validFileId(m.image)) continue;
            gchar* bytes = nullptr;
            gsize n = 0;
            if (g_file_get_contents((filesDir() + "/" + m.image).c_str(), &bytes, &n, nullptr)) {
              files[m.image] = std::string(bytes, n);
              g_free(bytes);
            }
          }
        // A readable file skips seeding entirely.
        return;
      } catch (const std::exception& e) {
        // Keep the unreadable file for a look later; never overwrite it silently.
        std::string aside = statePath() + ".broken-" + std::to_string(nowSec());
        g_rename(statePath().c_str(), aside.c_str());
        std::fprintf(stderr, "state file unreadable (%s), moved to %s; starting from the sample data\n", e.what(),
                     aside.c_str());
        // fromJson may have filled part of the state before throwing, so the state is reset before
        // the sample data goes in.
        st = State{};
      }
    }
  }
  seed();
}

void Store::seed() {
  seedState(*this);
  // Saved at once rather than through changed(), so a fresh folder gets its state.json even when
  // no main loop runs.
  save();
}

void Store::changed() {
  // While a save is pending, further changes add nothing: every change within the 200 ms window
  // shares one write. The save needs a running GLib main loop; in-memory stores never schedule
  // one.
  if (dir.empty() || saveSource) return;
  saveSource = g_timeout_add(
      200,
      +[](gpointer self) -> gboolean {
        auto* store = static_cast<Store*>(self);
        // saveSource is cleared before saving, so a change made afterwards schedules a new save.
        store->saveSource = 0;
        store->save();
        return G_SOURCE_REMOVE;
      },
      this);
}

void Store::save() {
  if (dir.empty()) return;
  nlohmann::json j;
  toJson(j, st);
  // A stray invalid byte in some text must not stop the save.
  std::string text = j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  GError* error = nullptr;
  // The consistent mode writes a temporary file and renames it, so a crash leaves either the old
  // or the new state; a failure is only logged and the state stays in memory.
  if (!g_file_set_contents_full(statePath().c_str(), text.data(), gssize(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::fprintf(stderr, "cannot save the state: %s\n", error->message);
    g_error_free(error);
  }
}

Account* Store::accountById(int64_t id) {
  for (auto& a : st.accounts)
    if (a.id == id) return &a;
  return nullptr;
}

Account* Store::accountByEmail(const std::string& email) {
  std::string key = asciiLower(email);
  // An empty address returns null, so accounts without an e-mail (zero-length email) never match a
  // lookup.
  if (key.empty()) return nullptr;
  for (auto& a : st.accounts)
    if (asciiLower(a.email) == key) return &a;
  return nullptr;
}

// The returned reference points into the accounts vector and is invalid after the next account is
// added. The trial end is createdAt + 432000 seconds.
Account& Store::createAccount(const std::string& email) {
  Account a;
  a.id = newId();
  a.email = asciiLower(email);
  a.username = "user_" + std::to_string(a.id);
  a.uuid = makeUuid();
  a.subToken = randomHex(16);
  a.status = "active";
  a.createdAt = nowSec();
  a.expire = a.createdAt + 5 * 86400;  // new users get five free days
  a.planDevices = 3;
  a.referralCode = "Q" + randomHex(3);
  st.accounts.push_back(a);
  changed();
  return st.accounts.back();
}

// Tickets, payments, installs and consents that name the account are left in place.
void Store::deleteAccount(int64_t id) {
  dropSessionsOfAccount(id);
  std::erase_if(st.devices, [&](const Device& d) { return d.accountId == id; });
  std::erase_if(st.accounts, [&](const Account& a) { return a.id == id; });
  changed();
}

std::string Store::statusOf(const Account& a, int64_t now) {
  // Only an active account with a non-zero end at or before now reads as expired; expire equal to
  // now already counts. A disabled or limited account keeps its own status past the end.
  if (a.status == "active" && a.expire != 0 && a.expire <= now) return "expired";
  return a.status;
}

int Store::devicesUsed(int64_t accountId) const {
  return int(std::count_if(st.devices.begin(), st.devices.end(),
                           [&](const Device& d) { return d.accountId == accountId; }));
}

std::string Store::issueToken(int64_t accountId, int64_t deviceRowId) {
  // 32 bytes give a 64-character token; only its hash goes into the state, so the file cannot
  // yield a usable token.
  std::string token = randomHex(32);
  st.sessions.push_back(Session{sha256Hex(token), accountId, deviceRowId, nowSec()});
  changed();
  return token;
}

Account* Store::accountForToken(const std::string& token, int64_t* deviceRowId) {
  if (token.empty()) return nullptr;
  std::string h = sha256Hex(token);
  for (auto& s : st.sessions)
    if (s.tokenHash == h) {
      if (deviceRowId) *deviceRowId = s.deviceRowId;
      // The first matching session answers; if its account was deleted the result is null, though
      // deviceRowId is still written.
      return accountById(s.accountId);
    }
  return nullptr;
}

void Store::dropSessionsOfAccount(int64_t accountId) {
  std::erase_if(st.sessions, [&](const Session& s) { return s.accountId == accountId; });
  changed();
}

void Store::dropSessionsOfDevice(int64_t deviceRowId) {
  std::erase_if(st.sessions, [&](const Session& s) { return s.deviceRowId == deviceRowId; });
  changed();
}

void Store::dropToken(const std::string& token) {
  std::string h = sha256Hex(token);
  std::erase_if(st.sessions, [&](const Session& s) { return s.tokenHash == h; });
  changed();
}

Device& Store::touchDevice(int64_t accountId, const std::string& deviceId, const std::string& name,
                           const std::string& platform, const std::string& appVersion, const std::string& model) {
  int64_t now = nowSec();
  for (auto& d : st.devices)
    if (d.accountId == accountId && !deviceId.empty() && d.deviceId == deviceId) {
      d.lastSeen = now;
      if (!name.empty()) d.name = name;
      if (!appVersion.empty()) d.appVersion = appVersion;
      if (!model.empty()) d.model = model;
      changed();
      return d;
    }
  Device d;
  d.id = newId();
  d.accountId = accountId;
  d.deviceId = deviceId;
  d.name = name;
  d.platform = platform;
  d.appVersion = appVersion;
  d.model = model;
  d.createdAt = now;
  d.lastSeen = now;
  st.devices.push_back(d);
  // Every new device is an app install for the staff's figures.
  st.installs.push_back(Install{newId(), accountId, platform.empty() ? "linux" : platform, appVersion, model, now, now});
  changed();
  return st.devices.back();
}

Device* Store::deviceById(int64_t id) {
  for (auto& d : st.devices)
    if (d.id == id) return &d;
  return nullptr;
}

void Store::removeDevice(int64_t id) {
  // The device's sessions go first, so its tokens stop working together with the row.
  dropSessionsOfDevice(id);
  std::erase_if(st.devices, [&](const Device& d) { return d.id == id; });
  changed();
}

std::string Store::issueCode(const std::string& email) {
  std::string code;
  for (int i = 0; i < 6; ++i) code += char('0' + randomBelow(10));
  // A new code replaces the previous one for the address, resetting tries and the used flag;
  // lastCodes keeps the latest code even after it has been used.
  codes[asciiLower(email)] = Code{code, nowSec() + 600, 0, false};
  lastCodes[asciiLower(email)] = code;
  return code;
}

Store::CodeCheck Store::checkCode(const std::string& email, const std::string& code) {
  auto it = codes.find(asciiLower(email));
  // Checks run in order: a missing or used code, then expiry, then the try limit, so an expired
  // code reports expired even after many wrong tries.
  if (it == codes.end() || it->second.used) return CodeCheck::none;
  Code& c = it->second;
  if (c.expires <= nowSec()) return CodeCheck::expired;
  if (c.tries >= 5) return CodeCheck::tooManyTries;
  if (c.code != code) {
    ++c.tries;
    // The fifth wrong guess already answers tooManyTries: tries 4 becomes 5; after that even the
    // right code is refused.
    return c.tries >= 5 ? CodeCheck::tooManyTries : CodeCheck::wrong;
  }
  // Marked used so a correct code signs in only once.
  c.used = true;
  return CodeCheck::ok;
}

std::optional<std::string> Store::lastCode(const std::string& email) const {
  auto it = lastCodes.find(asciiLower(email));
  if (it == lastCodes.end()) return std::nullopt;
  return it->second;
}

std::string Store::addFile(const std::string& bytes) {
  std::string id = randomHex(12);
  // The picture stays available in memory even when writing its file fails; it is then lost on
  // restart.
  files[id] = bytes;
  if (!dir.empty()) {
    GError* error = nullptr;
    if (!g_file_set_contents_full((filesDir() + "/" + id).c_str(), bytes.data(), gssize(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
      std::fprintf(stderr, "cannot save a picture: %s\n", error->message);
      g_error_free(error);
    }
  }
  return id;
}

const std::string* Store::file(const std::string& id) const {
  // Malformed identifiers are refused before the map lookup, matching the rule load applies to
  // picture files.
  if (!validFileId(id)) return nullptr;
  auto it = files.find(id);
  return it == files.end() ? nullptr : &it->second;
}

Ticket* Store::ticketById(int64_t id) {
  for (auto& t : st.tickets)
    if (t.id == id) return &t;
  return nullptr;
}

Lead* Store::leadById(int64_t id) {
  for (auto& l : st.leads)
    if (l.id == id) return &l;
  return nullptr;
}

}  // namespace quorvel::devserver
