#include "vpn/client_config.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>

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

// Compact JSON text as ordered_json::dump(-1, ' ', false, replace) writes it,
// without its per-character escaping work for the common strings: plain
// printable ASCII is copied as it is; anything else goes through the
// library's own writer.
void appendString(std::string& out, const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
      out += ordered_json(s).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
      return;
    }
  }
  out += '"';
  out += s;
  out += '"';
}

template <class T>
void appendNumber(std::string& out, T n) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void append(std::string& out, const ordered_json& value) {
  switch (value.type()) {
    case nlohmann::detail::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, part] : value.items()) {
        if (!first) out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        append(out, part);
      }
      out += '}';
      return;
    }
    case nlohmann::detail::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& part : value) {
        if (!first) out += ',';
        first = false;
        append(out, part);
      }
      out += ']';
      return;
    }
    case nlohmann::detail::value_t::string: appendString(out, value.get_ref<const std::string&>()); return;
    case nlohmann::detail::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case nlohmann::detail::value_t::null: out += "null"; return;
    case nlohmann::detail::value_t::number_integer: appendNumber(out, value.get<std::int64_t>()); return;
    case nlohmann::detail::value_t::number_unsigned: appendNumber(out, value.get<std::uint64_t>()); return;
    default: out += value.dump(-1, ' ', false, ordered_json::error_handler_t::replace); return;
  }
}

void appendKey(std::string& out, const std::string& key) {
  appendString(out, key);
  out += ':';
}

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

}  // namespace

ordered_json clientConfigDocument(ordered_json doc, bool bypassRu, int socksPort, int httpPort) {
  if (!doc.is_object()) doc = ordered_json::object();
  doc["inbounds"] = localInbounds(socksPort, httpPort);
  applySplitRouting(doc, bypassRu);
  return doc;
}

std::string clientConfig(ordered_json doc, bool bypassRu, int socksPort, int httpPort) {
  // The document with placeholders where the fixed blocks go (the inbounds,
  // the routing, the Russian DNS server), written out with those blocks'
  // text, made once: what clientConfigDocument(...).dump() writes.
  if (!doc.is_object()) doc = ordered_json::object();
  doc["inbounds"] = nullptr;
  applySplitRoutingSkeleton(doc, bypassRu);
  std::string out;
  out.reserve(4096);
  out += '{';
  bool first = true;
  for (const auto& [key, value] : doc.items()) {
    if (!first) out += ',';
    first = false;
    appendKey(out, key);
    if (key == "inbounds") {
      out += inboundsText(socksPort, httpPort);
    } else if (key == "routing") {
      out += routingText(bypassRu);
    } else if (key == "dns" && bypassRu) {
      out += '{';
      bool firstField = true;
      for (const auto& [field, part] : value.items()) {
        if (!firstField) out += ',';
        firstField = false;
        appendKey(out, field);
        if (field != "servers") {
          append(out, part);
          continue;
        }
        out += '[';
        out += russianDnsServerText();
        for (size_t i = 1; i < part.size(); ++i) {
          out += ',';
          append(out, part[i]);
        }
        out += ']';
      }
      out += '}';
    } else {
      append(out, value);
    }
  }
  out += '}';
  return out;
}

}  // namespace quorvel
