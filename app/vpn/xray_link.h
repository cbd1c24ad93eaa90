#pragma once
// Share links of the service's servers, and the core configuration document
// that one link becomes.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace quorvel {

// A link whose protocol this client cannot run. The text is shown to the user
// as it is, so it carries no "Exception: " prefix.
class UnsupportedProtocolException : public Failure {
 public:
  UnsupportedProtocolException();
};

// A text that cannot be read as a URI at all (bad port, broken host, not
// UTF-8). Its text form is "Exception: " + message.
class LinkFormatError : public Exception {
 public:
  using Exception::Exception;
  // The message is for the log; a person reads the table's sentence.
  std::optional<FailureKind> shownAs() const override { return FailureKind::serverLink; }
};

// The query of a link: keys and values percent-decoded with "+" read as a
// space. A key written twice keeps its last value; a key written without "="
// has the empty value, which is different from an absent key.
class LinkQuery {
 public:
  const std::string* find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // The value, or `fallback` when the key is absent.
  std::string get(std::string_view key, std::string_view fallback = {}) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return items; }
  void set(std::string key, std::string value);
  void reserve(size_t count) { items.reserve(count); }

 private:
  std::vector<std::pair<std::string, std::string>> items;
};

// One share link split into its URI parts.
struct ShareLink {
  std::string scheme;    // lower case; empty when the text has none
  std::string userInfo;  // exactly as written, still percent-encoded
  bool hasUserInfo = false;
  std::string host;  // percent-decoded, IPv6 without brackets
  std::optional<int> port;
  LinkQuery query;
  std::string fragment;  // as written, still percent-encoded
  bool hasFragment = false;
};

// Splits a trimmed link into its parts. Throws LinkFormatError when the text is
// not a URI (not UTF-8, a port that is not a number up to 65535, a broken host).
ShareLink parseShareLink(std::string_view text);

// Text helpers shared by the link readers (trimSpace is in runtime/text.h).
// Percent-decodes `text`; "+" becomes a space when `plusIsSpace`. A "%" that
// does not start an escape stays as it is; the result is always valid UTF-8.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// The core's client configuration for a share link: `vless`, `hysteria2` and
// `hy2` links. No I/O.
// Throws UnsupportedProtocolException for other schemes and for a Hysteria 2
// link without auth, LinkFormatError for a text that is not a URI, and
// std::invalid_argument("url is invalid") for a vless link the reader refuses
// (an upper-case scheme, no host).
nlohmann::ordered_json xrayConfigFromLink(const std::string& link);

}  // namespace quorvel
