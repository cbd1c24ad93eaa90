#pragma once
// The user's support desk: tickets, messages, pictures and the summary.
#include <nlohmann/json.hpp>

#include <string>

#include "router.h"
#include "service_context.h"

namespace quorvel::devserver {

struct Account;
struct Message;
struct Ticket;
class Store;

// Shared with the staff desk.
nlohmann::json ticketJson(const Ticket& t, Store& store, bool staffView);
nlohmann::json threadJson(const Ticket& t, Store& store, bool staffView);
// A message from a {"text", "image"} body; the picture is checked and kept.
Message newMessage(Store& store, const nlohmann::json& body, const Account& author, bool fromAdmin);
// The MIME type of picture bytes by their signature, "" for anything else.
std::string pictureType(const std::string& bytes);
// Keeps the Base64 picture of a body's "image" (when given); yields its identifier or "".
std::string storePicture(const nlohmann::json& body, Store& store);

void addSupportRoutes(Router& router, ServiceContext& ctx);

}  // namespace quorvel::devserver
