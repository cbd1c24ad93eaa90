/*
 * Serves the user's side of the support desk, together with the helpers the staff desk shares.
 * Each route finds tickets in the Store and filters them by the caller's account id, so a ticket
 * owned by someone else answers 404 just like a missing one. Messages go through newMessage, which
 * checks the text and passes any Base64 picture to storePicture; storePicture keeps only bytes
 * that pictureType recognises. Every change is followed by store.changed(). ticketJson and
 * threadJson build the replies, and staffView picks the unread counter and adds the owner's
 * devices.
 */
#include "support_routes.h"

#include <glib.h>

#include <algorithm>

#include "store.h"

namespace quorvel::devserver {

namespace {

// 4 << 20 is 4194304 bytes, and the limit is applied to the decoded bytes, not to the Base64 text.
constexpr size_t kPictureLimit = 4u << 20;  // 4 MiB, as the app allows
constexpr size_t kSubjectLimit = 200;
constexpr size_t kTextLimit = 10000;

const char* statusRu(const std::string& s) {
  if (s == "resolved") return "Решено";
  if (s == "in_progress") return "В работе";
  return "Открыто";
}

// Picks the first identifier that is present: the email, then "tg:" with a non-zero Telegram id,
// then the username.
std::string authorOf(const Account* a) {
  if (!a) return "Пользователь";
  if (!a->email.empty()) return a->email;
  if (a->telegramId) return "tg:" + std::to_string(a->telegramId);
  return a->username;
}

}  // namespace

std::string pictureType(const std::string& b) {
  // True when b holds the n bytes of magic at offset at; the size check keeps a short buffer from
  // matching.
  auto starts = [&](const char* magic, size_t n, size_t at = 0) {
    return b.size() >= at + n && b.compare(at, n, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  if (starts("\xff\xd8\xff", 3)) return "image/jpeg";
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "image/gif";
  // WebP needs two matches, at offset 0 and at offset 8, and the four bytes between them are not
  // checked.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "image/webp";
  if (starts("BM", 2)) return "image/bmp";
  return "";
}

std::string storePicture(const nlohmann::json& body, Store& store) {
  auto it = body.find("image");
  if (it == body.end() || it->is_null()) return "";
  if (!it->is_string()) throw HttpError(422, "Поле «image» должно быть строкой");
  const std::string& text = it->get_ref<const std::string&>();
  // Only the Base64 alphabet, padding and line breaks pass, so the decoder never sees any other
  // character; an empty string is refused as well.
  bool base64 = std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=' || c == '\n' || c == '\r';
  });
  if (!base64 || text.empty()) throw HttpError(422, "Картинка должна быть в Base64");
  gsize n = 0;
  guchar* raw = g_base64_decode(text.c_str(), &n);
  std::string bytes(reinterpret_cast<char*>(raw), n);
  g_free(raw);
  // Size is checked before type, so an oversize upload answers 413 even when it is not a picture.
  if (bytes.size() > kPictureLimit) throw HttpError(413, "Картинка больше 4 МБ");
  // Only pictures are kept, so a file is never served as something else.
  if (pictureType(bytes).empty()) throw HttpError(415, "Можно прикрепить только картинку");
  return store.addFile(bytes);
}

nlohmann::json ticketJson(const Ticket& t, Store& store, bool staffView) {
  std::string lastText;
  bool lastFromAdmin = false;
  if (!t.messages.empty()) {
    const Message& m = t.messages.back();
    // A last message that has a picture but no text is listed under a placeholder text instead of
    // an empty string.
    lastText = m.text.empty() && !m.image.empty() ? "Картинка" : m.text;
    lastFromAdmin = m.fromAdmin;
  }
  // The email field is null both when the owner account is gone and when the owner has no email.
  const Account* owner = store.accountById(t.accountId);
  return nlohmann::json{
      {"id", t.id},
      {"subject", t.subject},
      {"status", t.status},
      {"status_ru", statusRu(t.status)},
      {"unread", staffView ? t.staffUnread : t.userUnread},
      {"updated_at", isoUtc(t.updatedAt)},
      {"last_text", lastText},
      {"last_from_admin", lastFromAdmin},
      {"email", owner && !owner->email.empty() ? nlohmann::json(owner->email) : nlohmann::json(nullptr)},
  };
}

nlohmann::json threadJson(const Ticket& t, Store& store, bool staffView) {
  nlohmann::json messages = nlohmann::json::array();
  for (const auto& m : t.messages)
    messages.push_back({{"id", m.id},
                        {"from_admin", m.fromAdmin},
                        {"author", m.author},
                        {"text", m.text},
                        {"image", m.image.empty() ? nlohmann::json(nullptr) : nlohmann::json(m.image)},
                        {"created_at", isoUtc(m.createdAt)}});
  nlohmann::json out = {{"ticket", ticketJson(t, store, staffView)},
                        {"messages", messages},
                        {"diagnostics", t.diagnostics.is_object() ? t.diagnostics : nlohmann::json::object()}};
  if (staffView) {
    const Account* owner = store.accountById(t.accountId);
    nlohmann::json devices = nlohmann::json::array();
    if (owner)
      for (const auto& d : store.state().devices)
        if (d.accountId == owner->id)
          devices.push_back({{"name", d.name},
                             {"app_version", d.appVersion.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.appVersion)},
                             {"model", d.model.empty() ? nlohmann::json(nullptr) : nlohmann::json(d.model)}});
    // user is null when the owner account no longer exists. Its devices are every stored device
    // with the owner's id, and an empty app version or model is sent as null.
    out["user"] = owner ? nlohmann::json{{"email", owner->email.empty() ? nlohmann::json(nullptr) : nlohmann::json(owner->email)},
                                         {"devices", devices}}
                        : nlohmann::json(nullptr);
  }
  return out;
}

Message newMessage(Store& store, const nlohmann::json& body, const Account& author, bool fromAdmin) {
  std::string text = trim(requireString(body, "text"));
  if (utf8Length(text) > kTextLimit) throw HttpError(422, "Слишком длинное сообщение");
  // The text length is checked first. The picture is stored before the emptiness check, so a body
  // with text or with a picture passes, and only a body with neither is refused.
  std::string picture = storePicture(body, store);
  if (text.empty() && picture.empty()) throw HttpError(422, "Пустое сообщение");
  // Staff messages carry a fixed author name; user messages are named by authorOf from the
  // author's account.
  return Message{store.newId(), fromAdmin, fromAdmin ? "Поддержка Quorvel" : authorOf(&author), text, picture,
                 nowSec()};
}

void addSupportRoutes(Router& router, ServiceContext& ctx) {
  router.add("GET", "/support/summary", Served::api, Access::user, [&ctx](HttpRequest& r) {
    int unread = 0;
    for (const auto& t : ctx.store.state().tickets)
      if (t.accountId == r.account->id) unread += t.userUnread;
    return HttpResponse::json({{"push_topic", "user_" + std::to_string(r.account->id)}, {"unread", unread}});
  });

  router.add("GET", "/support/tickets", Served::api, Access::user, [&ctx](HttpRequest& r) {
    std::vector<const Ticket*> own;
    for (const auto& t : ctx.store.state().tickets)
      if (t.accountId == r.account->id) own.push_back(&t);
    // Newest update first; stable_sort keeps the store's order among tickets with the same
    // updatedAt.
    std::stable_sort(own.begin(), own.end(), [](auto* a, auto* b) { return a->updatedAt > b->updatedAt; });
    nlohmann::json out = nlohmann::json::array();
    for (auto* t : own) out.push_back(ticketJson(*t, ctx.store, false));
    return HttpResponse::json(out);
  });

  router.add("GET", "/support/tickets/{id}", Served::api, Access::user, [&ctx](HttpRequest& r) {
    Ticket* t = ctx.store.ticketById(r.idParam(0));
    if (!t || t->accountId != r.account->id) throw HttpError(404, "Обращение не найдено");
    // Reading the thread marks the staff's answers as seen.
    t->userUnread = 0;
    // Clearing the counter is itself a change, so changed() makes the read state persist like any
    // other write.
    ctx.store.changed();
    return HttpResponse::json(threadJson(*t, ctx.store, false));
  });

  router.add("POST", "/support/tickets", Served::api, Access::user, [&ctx](HttpRequest& r) {
    auto body = r.jsonObject();
    std::string subject = trim(optionalString(body, "subject").value_or(""));
    if (utf8Length(subject) > kSubjectLimit) throw HttpError(422, "Слишком длинная тема");
    nlohmann::json diagnostics = nlohmann::json::object();
    if (auto d = body.find("diagnostics"); d != body.end() && !d->is_null()) {
      if (!d->is_object()) throw HttpError(422, "Поле «diagnostics» должно быть объектом");
      if (d->dump().size() > 16384) throw HttpError(413, "Слишком большие сведения о приложении");
      diagnostics = *d;
    }
    // The message is built only after the subject and diagnostics have passed, so a rejected
    // request stores no picture.
    Message first = newMessage(ctx.store, body, *r.account, false);
    Ticket t;
    // The ticket id is taken after the message's id, so the first message always has the smaller
    // id of the two.
    t.id = ctx.store.newId();
    t.accountId = r.account->id;
    t.subject = subject;
    t.status = "open";
    t.createdAt = t.updatedAt = first.createdAt;
    t.diagnostics = diagnostics;
    // A new ticket starts with one message unread by staff and none unread by the user.
    t.staffUnread = 1;
    t.messages.push_back(first);
    ctx.store.state().tickets.push_back(t);
    ctx.store.changed();
    return HttpResponse::json(ticketJson(ctx.store.state().tickets.back(), ctx.store, false));
  });

  router.add("POST", "/support/tickets/{id}/messages", Served::api, Access::user, [&ctx](HttpRequest& r) {
    int64_t id = r.idParam(0);
    auto body = r.jsonObject();
    Ticket* t = ctx.store.ticketById(id);
    if (!t || t->accountId != r.account->id) throw HttpError(404, "Обращение не найдено");
    Message m = newMessage(ctx.store, body, *r.account, false);
    // Looked up again after newMessage, which writes to the store (a file and a new id), so the
    // writes below go through a pointer taken after that change.
    t = ctx.store.ticketById(id);
    // Writing into a solved ticket opens it again.
    if (t->status == "resolved") t->status = "open";
    t->messages.push_back(m);
    t->updatedAt = m.createdAt;
    // Each user message adds one to the staff's unread count and leaves the user's own count as it
    // is.
    t->staffUnread += 1;
    ctx.store.changed();
    return HttpResponse::json({{"ok", true}, {"ticket", ticketJson(*t, ctx.store, false)}});
  });

  router.add("GET", "/support/files/{id}", Served::api, Access::user, [&ctx](HttpRequest& r) {
    const std::string& id = r.params[0];
    const std::string* bytes = ctx.store.file(id);
    bool allowed = r.account->isAdmin;
    // Admins may open any file. Other users may open only a file that appears as the image of a
    // message in one of their own tickets.
    if (bytes && !allowed)
      for (const auto& t : ctx.store.state().tickets)
        if (t.accountId == r.account->id)
          for (const auto& m : t.messages) allowed = allowed || m.image == id;
    // A missing file and a forbidden one give the same 404, so the answer does not reveal whether
    // the id exists.
    if (!bytes || !allowed) throw HttpError(404, "Картинка не найдена");
    // Only pictures come in through the API; the dev route keeps others too.
    std::string type = pictureType(*bytes);
    return HttpResponse::bytes(*bytes, type.empty() ? "application/octet-stream" : type);
  });
}

}  // namespace quorvel::devserver
