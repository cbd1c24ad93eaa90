/*
 * Registers the sign-in flow and the account reads on the router. request-code stores a fresh code
 * for a normalised address, and verify-code checks it, creates the account on its first success,
 * records the calling device and returns a bearer token. logout drops the token named in the
 * Authorization header. /me and /me/referral dereference r.account without a null check, so they
 * rely on Access::user routes arriving with it set. verify-code only succeeds after request-code
 * for the same lowercased, trimmed address; otherwise checkCode reports none.
 */
#include "auth_routes.h"

#include <algorithm>
#include <cstdio>

#include "store.h"
#include "subscription.h"

namespace quorvel::devserver {

namespace {
// Days credited for each referred account with at least one succeeded payment; 3 such accounts
// give 3 × 14 = 42 earned_days.
constexpr int kReferralBonusDays = 14;
}  // namespace

bool plausibleEmail(const std::string& e) {
  // 254 bytes is the length cap.
  if (e.size() > 254) return false;
  size_t at = e.find('@');
  if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
  std::string domain = e.substr(at + 1);
  size_t dot = domain.find('.');
  // The domain needs a dot that is neither its first nor its last character: "a@.c", "a@b." and
  // "a@bc" all fail.
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  // Bytes are compared as unsigned, so space and control characters fail while UTF-8 bytes above
  // 127 pass.
  return std::none_of(e.begin(), e.end(), [](unsigned char c) { return c <= ' '; });
}

// An empty email and an expire of 0 become JSON null; status is computed by Store against the
// current time.
nlohmann::json accountJson(const Account& a, const Store& store, const HttpRequest& r) {
  int64_t now = nowSec();
  return nlohmann::json{
      {"email", a.email.empty() ? nlohmann::json(nullptr) : nlohmann::json(a.email)},
      {"status", Store::statusOf(a, now)},
      {"expire", a.expire ? nlohmann::json(a.expire) : nlohmann::json(nullptr)},
      {"subscription_url", subscriptionUrl(a, r)},
      {"is_admin", a.isAdmin},
      {"devices_used", store.devicesUsed(a.id)},
      {"devices_limit", Store::devicesLimit(a)},
      {"used_traffic", a.usedTraffic},
  };
}

void addAuthRoutes(Router& router, ServiceContext& ctx) {
  router.add("POST", "/auth/request-code", Served::api, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    // The address is trimmed and lowercased before the shape check, so verify-code, which
    // normalises the same way, finds the same stored code.
    std::string email = asciiLower(trim(requireString(body, "email")));
    if (!plausibleEmail(email)) throw HttpError(422, "Введите корректный email");
    std::string code = ctx.store.issueCode(email);
    // The mail step of a real service: the code goes to the console instead.
    std::fprintf(stderr, "code for %s: %s\n", email.c_str(), code.c_str());
    return HttpResponse::json({{"ok", true}});
  });

  router.add("POST", "/auth/verify-code", Served::api, Access::open, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    std::string email = asciiLower(trim(requireString(body, "email")));
    std::string code = trim(requireString(body, "code"));
    std::string deviceId = optionalString(body, "device_id").value_or("");
    std::string deviceName = optionalString(body, "device_name").value_or("");
    if (deviceId.size() > 128 || deviceName.size() > 128) throw HttpError(422, "Слишком длинное имя устройства");
    // Each failed check ends the request. tooManyTries maps to 429 and the other failures to 400.
    switch (ctx.store.checkCode(email, code)) {
      case Store::CodeCheck::ok:
        break;
      case Store::CodeCheck::none:
        throw HttpError(400, "Сначала запросите код");
      case Store::CodeCheck::expired:
        throw HttpError(400, "Код устарел — запросите новый");
      case Store::CodeCheck::wrong:
        throw HttpError(400, "Неверный код");
      case Store::CodeCheck::tooManyTries:
        throw HttpError(429, "Слишком много попыток — запросите новый код");
    }
    // The account appears once the mailbox is proven, not at the first request.
    Account* a = ctx.store.accountByEmail(email);
    if (!a) a = &ctx.store.createAccount(email);
    if (a->status == "disabled") throw HttpError(403, "Учётная запись отключена — напишите в поддержку");
    int64_t accountId = a->id;
    int64_t deviceRow = 0;
    // Without a device_id no device is recorded and the token is issued with device row 0.
    if (!deviceId.empty()) {
      std::string platform = asciiLower(r.header("X-App-Platform"));
      // An empty name falls back to a fixed label and a missing X-App-Platform header to "linux".
      Device& d = ctx.store.touchDevice(accountId, deviceId, deviceName.empty() ? "Устройство" : deviceName,
                                        platform.empty() ? "linux" : platform, r.header("X-App-Version"),
                                        r.header("X-Device-Model"));
      deviceRow = d.id;
    }
    ctx.store.accountById(accountId)->onlineAt = nowSec();
    return HttpResponse::json({{"token", ctx.store.issueToken(accountId, deviceRow)}});
  });

  // Sign-out ends this token's session; the device keeps its slot.
  router.add("POST", "/auth/logout", Served::api, Access::open, [&ctx](HttpRequest& r) {
    r.jsonObject();
    std::string auth = trim(r.header("Authorization"));
    // Only a header longer than 7 characters that starts with "bearer " in any case drops a token.
    // Any other request still gets ok.
    if (auth.size() > 7 && asciiLower(auth.substr(0, 7)) == "bearer ") ctx.store.dropToken(trim(auth.substr(7)));
    return HttpResponse::ok();
  });

  router.add("GET", "/me", Served::api, Access::user,
             [&ctx](HttpRequest& r) { return HttpResponse::json(accountJson(*r.account, ctx.store, r)); });

  router.add("GET", "/me/referral", Served::api, Access::user, [&ctx](HttpRequest& r) {
    const Account& me = *r.account;
    int invited = 0, paid = 0;
    // For each invited account the loop scans every payment, so the cost grows with invited
    // accounts × payments.
    for (const auto& a : ctx.store.state().accounts) {
      if (a.referredBy != me.id) continue;
      ++invited;
      bool anyPaid = std::any_of(ctx.store.state().payments.begin(), ctx.store.state().payments.end(),
                                 [&](const Payment& p) { return p.accountId == a.id && p.status == "succeeded"; });
      if (anyPaid) ++paid;
    }
    return HttpResponse::json({{"code", me.referralCode},
                               {"link", r.siteUrl() + "/r/" + me.referralCode},
                               {"bonus_days", kReferralBonusDays},
                               {"invited", invited},
                               {"paid", paid},
                               {"earned_days", paid * kReferralBonusDays}});
  });
}

}  // namespace quorvel::devserver
