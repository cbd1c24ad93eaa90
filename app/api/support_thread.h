#pragma once
// One support ticket with its conversation (user and staff views).
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/records.h"

namespace quorvel {

struct SupportThread {
  SupportTicket ticket;
  std::vector<SupportMessage> messages;                   // in the order received
  nlohmann::json diagnostics = nlohmann::json::object();  // what the app attached to the ticket
  std::optional<nlohmann::json> user;                     // filled for staff

  static SupportThread fromJson(const nlohmann::json& j);
};

}  // namespace quorvel
