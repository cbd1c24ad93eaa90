#pragma once
// Sign-in by e-mail code, sign-out, the account and the referral figures.
#include <nlohmann/json.hpp>

#include <string>

#include "router.h"
#include "service_context.h"

namespace quorvel::devserver {

struct Account;
class Store;

// A plain shape check of an e-mail address: one "@", something before it,
// a dotted domain after it, no blanks.
bool plausibleEmail(const std::string& email);

// The account record of /me.
nlohmann::json accountJson(const Account& a, const Store& store, const HttpRequest& r);

void addAuthRoutes(Router& router, ServiceContext& ctx);

}  // namespace quorvel::devserver
