#include "vpn/client_config.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/utf8.h"
#include "vpn/split_routing.h"

namespace quorvel {

using nlohmann::ordered_json;

namespace {

ordered_json localInbounds(int socksPort, int httpPort) {
  // Local proxies only, without authentication: they listen on loopback.
  ordered_json socks = ordered_json::object();
  socks["tag"] = "socks";
  socks["listen"] = "127.0.0.1";
  socks["port"] = socksPort;
  socks["protocol"] = "socks";
  socks["settings"] = ordered_json::object();
  socks["settings"]["udp"] = true;
  ordered_json http = ordered_json::object();
  http["tag"] = "http";
  http["listen"] = "127.0.0.1";
  http["port"] = httpPort;
  http["protocol"] = "http";
  ordered_json inbounds = ordered_json::array();
  inbounds.push_back(std::move(socks));
  inbounds.push_back(std::move(http));
  return inbounds;
}

// How a byte of a string is written: as it is, escaped, or as part of a
// multi-byte sequence that must be checked first.
enum ByteClass : unsigned char { plain = 0, escaped = 1, nonAscii = 2 };

constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c == '"' || c == '\\') classes[c] = escaped;
    else if (c >= 0x80) classes[c] = nonAscii;
  }
  return classes;
}();

// Whether a string holds a byte that is escaped or not ASCII. Most strings
// hold none and are copied whole; this looks at eight bytes at a time.
bool needsCare(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  // A byte below 0x20 or from 0x80 up, a '"' or a '\\' sets that byte's high bit.
  auto flags = [](std::uint64_t w) {
    auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v; };
    return w | ((w - kOnes * 0x20) & ~w) | zeroByte(w ^ (kOnes * '"')) | zeroByte(w ^ (kOnes * '\\'));
  };
  const char* p = s.data();
  const size_t n = s.size();
  if (n < 8) {
    unsigned char seen = plain;
    for (size_t i = 0; i < n; ++i) seen |= kByteClasses[static_cast<unsigned char>(p[i])];
    return seen != plain;
  }
  std::uint64_t any = 0;
  std::uint64_t w;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    any |= flags(w);
  }
  // The last eight bytes, overlapping what was looked at already.
  std::memcpy(&w, p + n - 8, 8);
  any |= flags(w);
  return (any & kHigh) != 0;
}

// Compact JSON text byte for byte as ordered_json::dump(-1, ' ', false,
// error_handler_t::replace) writes it, into a buffer that grows by doubling.
// Only what is rare in a configuration (floating-point numbers, strings that
// are not UTF-8) goes through the library's own writer. The buffer is the
// thread's own and kept between texts; the text taken out is one allocation
// of its exact size.
class CompactWriter {
 public:
  explicit CompactWriter(size_t capacity) : text(scratch()) {
    if (text.size() < capacity) text.resize(capacity);
    pos = text.data();
    end = pos + text.size();
  }
  // A rare huge text (an outsized setting in a link) is not kept for good.
  ~CompactWriter() {
    if (text.size() > kKeptBytes) std::string().swap(text);
  }
  CompactWriter(const CompactWriter&) = delete;
  CompactWriter& operator=(const CompactWriter&) = delete;

  void put(char c) {
    room(1);
    *pos++ = c;
  }

  void put(std::string_view s) {
    room(s.size());
    std::memcpy(pos, s.data(), s.size());
    pos += s.size();
  }

  void string(std::string_view s) {
    room(s.size() + 2);
    *pos++ = '"';
    if (!needsCare(s)) {
      std::memcpy(pos, s.data(), s.size());
      pos += s.size();
      *pos++ = '"';
      return;
    }
    --pos;
    unsigned char seen = plain;
    for (char c : s) seen |= kByteClasses[static_cast<unsigned char>(c)];
    if ((seen & nonAscii) && !utf8::isValid(s)) {
      put(ordered_json(s).dump(-1, ' ', false, ordered_json::error_handler_t::replace));
      return;
    }
    put('"');
    for (char c : s) {
      if (kByteClasses[static_cast<unsigned char>(c)] == escaped) escape(static_cast<unsigned char>(c));
      else put(c);
    }
    put('"');
  }

  void key(std::string_view k) {
    string(k);
    put(':');
  }

  void value(const ordered_json& v) {
    switch (v.type()) {
      case nlohmann::detail::value_t::object: {
        put('{');
        bool first = true;
        for (const auto& [k, part] : v.get_ref<const ordered_json::object_t&>()) {
          if (!first) put(',');
          first = false;
          key(k);
          value(part);
        }
        put('}');
        return;
      }
      case nlohmann::detail::value_t::array: {
        put('[');
        bool first = true;
        for (const auto& part : v.get_ref<const ordered_json::array_t&>()) {
          if (!first) put(',');
          first = false;
          value(part);
        }
        put(']');
        return;
      }
      case nlohmann::detail::value_t::string: string(v.get_ref<const std::string&>()); return;
      case nlohmann::detail::value_t::boolean: put(v.get<bool>() ? "true" : "false"); return;
      case nlohmann::detail::value_t::null: put("null"); return;
      case nlohmann::detail::value_t::number_integer: number(v.get<std::int64_t>()); return;
      case nlohmann::detail::value_t::number_unsigned: number(v.get<std::uint64_t>()); return;
      default: put(v.dump(-1, ' ', false, ordered_json::error_handler_t::replace)); return;
    }
  }

  std::string take() const { return std::string(text.data(), static_cast<size_t>(pos - text.data())); }

 private:
  static constexpr size_t kKeptBytes = 64 * 1024;

  static std::string& scratch() {
    thread_local std::string buffer;
    return buffer;
  }

  void room(size_t n) {
    if (static_cast<size_t>(end - pos) < n) grow(n);
  }

  void grow(size_t n) {
    const size_t used = static_cast<size_t>(pos - text.data());
    text.resize(std::max(text.size() * 2, used + n));
    pos = text.data() + used;
    end = text.data() + text.size();
  }

  template <class T>
  void number(T n) {
    room(24);
    pos = std::to_chars(pos, pos + 24, n).ptr;
  }

  void escape(unsigned char c) {
    room(6);
    *pos++ = '\\';
    switch (c) {
      case '\b': *pos++ = 'b'; return;
      case '\t': *pos++ = 't'; return;
      case '\n': *pos++ = 'n'; return;
      case '\f': *pos++ = 'f'; return;
      case '\r': *pos++ = 'r'; return;
      case '"': *pos++ = '"'; return;
      case '\\': *pos++ = '\\'; return;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        *pos++ = 'u';
        *pos++ = '0';
        *pos++ = '0';
        *pos++ = kHex[c >> 4];
        *pos++ = kHex[c & 0xF];
        return;
      }
    }
  }

  std::string& text;
  char* pos;
  char* end;
};

// The inbounds as the finished document has them (with sniffing), as text;
// the last ports asked for are remembered.
const std::string& inboundsText(int socksPort, int httpPort) {
  thread_local int socks = -1, http = -1;
  thread_local std::string text;
  if (socks != socksPort || http != httpPort) {
    ordered_json doc = ordered_json::object();
    doc["inbounds"] = localInbounds(socksPort, httpPort);
    applySplitRouting(doc, false);
    text = doc["inbounds"].dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    socks = socksPort;
    http = httpPort;
  }
  return text;
}

// The outbounds with the ones routing needs added where missing.
void writeOutbounds(CompactWriter& out, const ordered_json& outbounds) {
  out.put('[');
  bool first = true;
  if (outbounds.is_array()) {
    for (const auto& outbound : outbounds.get_ref<const ordered_json::array_t&>()) {
      if (!first) out.put(',');
      first = false;
      out.value(outbound);
    }
  }
  const std::string& missing = missingOutboundsText(outbounds);
  if (!missing.empty()) {
    if (!first) out.put(',');
    out.put(missing);
  }
  out.put(']');
}

// The dns section with the Russian server leading its servers.
void writeSmartDns(CompactWriter& out, const ordered_json& dns) {
  const ordered_json::object_t* members = dns.is_object() ? &dns.get_ref<const ordered_json::object_t&>() : nullptr;
  auto servers = members ? dns.find("servers") : dns.end();
  if (!members || servers == dns.end() || !servers->is_array()) {
    // Not the shape a link gives: the routing's own code makes the section.
    out.value(smartDns(dns));
    return;
  }
  out.put('{');
  bool first = true;
  for (const auto& [field, part] : *members) {
    if (!first) out.put(',');
    first = false;
    out.key(field);
    if (&part != &*servers) {
      out.value(part);
      continue;
    }
    out.put('[');
    out.put(russianDnsServerText());
    for (const auto& server : part.get_ref<const ordered_json::array_t&>()) {
      if (isRussianDnsServer(server)) continue;
      out.put(',');
      out.value(server);
    }
    out.put(']');
  }
  out.put('}');
}

// Takes a document apart leaves first. The library's destructor moves every
// value through a list of its own to bound its stack depth, which for a
// document this small costs more than writing it.
void tearDown(ordered_json& value) {
  if (value.is_object()) {
    auto& members = value.get_ref<ordered_json::object_t&>();
    for (auto& member : members) tearDown(member.second);
    members.clear();
  } else if (value.is_array()) {
    auto& items = value.get_ref<ordered_json::array_t&>();
    for (auto& item : items) tearDown(item);
    items.clear();
  }
}

}  // namespace

ordered_json clientConfigDocument(ordered_json doc, bool bypassRu, int socksPort, int httpPort) {
  if (!doc.is_object()) doc = ordered_json::object();
  doc["inbounds"] = localInbounds(socksPort, httpPort);
  applySplitRouting(doc, bypassRu);
  return doc;
}

std::string clientConfig(ordered_json doc, bool bypassRu, int socksPort, int httpPort) {
  // What clientConfigDocument(...).dump() writes, written straight from the
  // link's document: the parts the routing replaces or adds are written in
  // their place from texts made once, without changing the document first.
  const std::string& inbounds = inboundsText(socksPort, httpPort);
  const std::string& routing = routingText(bypassRu);
  CompactWriter out(inbounds.size() + routing.size() + 2048);
  bool hasInbounds = false, hasRouting = false, hasOutbounds = false, hasDns = false;
  out.put('{');
  bool first = true;
  auto next = [&](std::string_view key) {
    if (!first) out.put(',');
    first = false;
    out.key(key);
  };
  if (doc.is_object()) {
    for (const auto& [key, value] : doc.get_ref<const ordered_json::object_t&>()) {
      next(key);
      if (key == "inbounds") {
        hasInbounds = true;
        out.put(inbounds);
      } else if (key == "routing") {
        hasRouting = true;
        out.put(routing);
      } else if (key == "outbounds") {
        hasOutbounds = true;
        writeOutbounds(out, value);
      } else if (key == "dns" && bypassRu) {
        hasDns = true;
        writeSmartDns(out, value);
      } else {
        out.value(value);
      }
    }
  }
  // Sections the document lacks come after its own, in the order the
  // routing adds them.
  if (!hasInbounds) {
    next("inbounds");
    out.put(inbounds);
  }
  if (!hasRouting) {
    next("routing");
    out.put(routing);
  }
  if (!hasOutbounds) {
    next("outbounds");
    writeOutbounds(out, nullptr);
  }
  if (bypassRu && !hasDns) {
    next("dns");
    writeSmartDns(out, nullptr);
  }
  out.put('}');
  std::string text = out.take();
  tearDown(doc);
  return text;
}

}  // namespace quorvel
