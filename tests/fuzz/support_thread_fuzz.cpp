// Fuzzes the readers of what the support desk and the corporate screen
// receive: any JSON text must either give records whose texts are clean and
// whose times are readable, or fail with the record error every page shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "api/records.h"
#include "api/support_thread.h"

namespace {

// Texts that reach a page carry no control or reordering characters.
void mustBeClean(const std::string& text, bool lines) {
  for (unsigned char c : text)
    if ((c < 0x20 && !(lines && c == '\n')) || c == 0x7F) std::abort();
  for (const char* mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069",
                           "\u200E", "\u200F", "\u061C"})
    if (text.find(mark) != std::string::npos) std::abort();
}

void mustBeClean(const quorvel::SupportTicket& t) {
  mustBeClean(t.subject, false);
  mustBeClean(t.lastText, true);
  if (t.email) mustBeClean(*t.email, false);
}

template <class Read>
void attempt(Read read) {
  try {
    read();
  } catch (const quorvel::RecordError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = nlohmann::json::parse(data, data + size, nullptr, false);
  if (doc.is_discarded()) return 0;
  attempt([&] {
    auto thread = quorvel::SupportThread::fromJson(doc);
    mustBeClean(thread.ticket);
    for (const auto& m : thread.messages) {
      mustBeClean(m.author, false);
      mustBeClean(m.text, true);
    }
  });
  attempt([&] { mustBeClean(quorvel::SupportTicket::fromJson(doc)); });
  attempt([&] {
    auto m = quorvel::SupportMessage::fromJson(doc);
    mustBeClean(m.text, true);
  });
  attempt([&] {
    auto w = quorvel::CorpWard::fromJson(doc);
    mustBeClean(w.title, false);
  });
  attempt([&] {
    auto d = quorvel::CorpDevice::fromJson(doc);
    mustBeClean(d.name, false);
  });
  attempt([&] { (void)quorvel::Announcement::fromJson(doc); });
  attempt([&] { (void)quorvel::Account::fromJson(doc); });
  (void)quorvel::readDateOrNow(doc);
  return 0;
}
