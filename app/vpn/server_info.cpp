/*
 * Turns a share link into a VpnServer entry and derives what the server list shows from the link's
 * label. tryParse accepts only vless and hysteria2/hy2 links, picks the protocol, and splits the
 * decoded label into a name and an optional exit at a hop arrow. The display methods match those
 * labels against the kCities table to find a country, flag and region. The scanning helpers walk
 * the UTF-8 text one code point at a time and return byte offsets, so multi-byte separators and
 * flags are handled as single characters.
 */
#include "vpn/server_info.h"

#include "vpn/utf8_scan.h"

#include <glib.h>

#include <array>
#include <vector>

#include "runtime/text.h"
#include "vpn/xray_link.h"

namespace quorvel {

namespace {

// key is a lower-case city name that must equal the lowered label text exactly; flag and country
// are what the display methods show for it.
struct Geo {
  const char* key;
  const char* flag;
  const char* country;
  ServerRegion region;
};

// Known cities, in lookup order: where several share a country or a flag,
// the first one answers for them.
constexpr std::array<Geo, 34> kCities{{
    {"амстердам", "🇳🇱", "Нидерланды", ServerRegion::europe},
    {"франкфурт", "🇩🇪", "Германия", ServerRegion::europe},
    {"берлин", "🇩🇪", "Германия", ServerRegion::europe},
    {"нюрнберг", "🇩🇪", "Германия", ServerRegion::europe},
    {"хельсинки", "🇫🇮", "Финляндия", ServerRegion::europe},
    {"рига", "🇱🇻", "Латвия", ServerRegion::europe},
    {"таллин", "🇪🇪", "Эстония", ServerRegion::europe},
    {"вильнюс", "🇱🇹", "Литва", ServerRegion::europe},
    {"стокгольм", "🇸🇪", "Швеция", ServerRegion::europe},
    {"лондон", "🇬🇧", "Великобритания", ServerRegion::europe},
    {"париж", "🇫🇷", "Франция", ServerRegion::europe},
    {"варшава", "🇵🇱", "Польша", ServerRegion::europe},
    {"вена", "🇦🇹", "Австрия", ServerRegion::europe},
    {"прага", "🇨🇿", "Чехия", ServerRegion::europe},
    {"цюрих", "🇨🇭", "Швейцария", ServerRegion::europe},
    {"стамбул", "🇹🇷", "Турция", ServerRegion::europe},
    {"алматы", "🇰🇿", "Казахстан", ServerRegion::asia},
    {"ереван", "🇦🇲", "Армения", ServerRegion::europe},
    {"тбилиси", "🇬🇪", "Грузия", ServerRegion::europe},
    {"дубай", "🇦🇪", "ОАЭ", ServerRegion::asia},
    {"нью-йорк", "🇺🇸", "США", ServerRegion::america},
    {"лос-анджелес", "🇺🇸", "США", ServerRegion::america},
    {"майами", "🇺🇸", "США", ServerRegion::america},
    {"даллас", "🇺🇸", "США", ServerRegion::america},
    {"токио", "🇯🇵", "Япония", ServerRegion::asia},
    {"осака", "🇯🇵", "Япония", ServerRegion::asia},
    {"гонконг", "🇭🇰", "Гонконг", ServerRegion::asia},
    {"сеул", "🇰🇷", "Корея", ServerRegion::asia},
    {"сингапур", "🇸🇬", "Сингапур", ServerRegion::asia},
    {"москва", "🇷🇺", "Россия", ServerRegion::russia},
    {"санкт-петербург", "🇷🇺", "Россия", ServerRegion::russia},
    {"владивосток", "🇷🇺", "Россия", ServerRegion::russia},
    {"хабаровск", "🇷🇺", "Россия", ServerRegion::russia},
    {"новосибирск", "🇷🇺", "Россия", ServerRegion::russia},
}};

// Two of these in a row make one flag emoji; alone, one is just a character.
bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// An owning copy of trimSpace, for helpers that build new strings.
std::string trimmed(std::string_view s) { return std::string(trimSpace(s)); }

// g_utf8_strdown lowers by Unicode rules, so Cyrillic labels compare against the lower-case keys;
// the GLib buffer is freed after copying.
std::string lower(std::string_view s) {
  gchar* down = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
  std::string out(down);
  g_free(down);
  return out;
}

// A match of one of the label patterns: [start, end) in bytes.
struct Match {
  // A start of npos means no match.
  size_t start = std::string_view::npos;
  size_t end = std::string_view::npos;
  explicit operator bool() const { return start != std::string_view::npos; }
};

// The first match at or after `from` of: white space (at least `minSpace`
// code points), one code point that `isSep` accepts, white space (at least
// `minSpace`). White space on both sides is taken greedily, as a regular
// expression search would.
template <class IsSep>
Match findSeparated(std::string_view s, size_t from, int minSpace, IsSep isSep) {
  // runStart is the byte where the current white-space run began; runLength counts its code
  // points.
  size_t runStart = from;  // start of the current white-space run
  int runLength = 0;
  size_t i = from;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = utf8::nextCodePoint(s, i);
    if (utf8::isSpace(c)) {
      if (runLength == 0) runStart = at;
      ++runLength;
      continue;
    }
    // A separator counts only after enough white space; the white space after it is then taken
    // greedily.
    if (isSep(c) && runLength >= minSpace) {
      size_t end = i;
      int after = 0;
      while (end < s.size()) {
        size_t next = end;
        if (!utf8::isSpace(utf8::nextCodePoint(s, next))) break;
        end = next;
        ++after;
      }
      // For "A › B" with minSpace 1 (the arrow is three bytes), the match covers bytes [1, 6),
      // both spaces included; with minSpace 0 and no space before, the match starts at the
      // separator itself.
      if (after >= minSpace) return {runLength ? runStart : at, end};
    }
    // Any other code point, or a separator with too little white space after it, ends the run, and
    // scanning goes on after it.
    runLength = 0;
  }
  return {};
}

// Always returns at least one part; with no match, the whole string is the only part. Empty parts
// are kept.
std::vector<std::string_view> splitAt(std::string_view s, int minSpace, bool (*isSep)(char32_t)) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (true) {
    Match m = findSeparated(s, pos, minSpace, isSep);
    if (!m) break;
    parts.push_back(s.substr(pos, m.start - pos));
    pos = m.end;
  }
  parts.push_back(s.substr(pos));
  return parts;
}

bool isHopSep(char32_t c) { return c == U'›' || c == U'>' || c == U'→'; }
bool isMiddleDot(char32_t c) { return c == U'·'; }

// The first "\s+·\s+" in `s`.
Match variantSep(std::string_view s) { return findSeparated(s, 0, 1, isMiddleDot); }

// Drops each pair of adjacent regional indicators and keeps a lone one, including one at the very
// end.
std::string removeFlags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = utf8::nextCodePoint(s, i);
    if (isRegionalIndicator(c) && i < s.size()) {
      size_t j = i;
      if (isRegionalIndicator(utf8::nextCodePoint(s, j))) {
        i = j;
        continue;
      }
    }
    out.append(s.substr(at, i - at));
  }
  return out;
}

// The bytes of the first indicator pair.
std::optional<std::string_view> firstFlag(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = utf8::nextCodePoint(s, i);
    if (isRegionalIndicator(c) && i < s.size()) {
      size_t j = i;
      if (isRegionalIndicator(utf8::nextCodePoint(s, j))) return s.substr(at, j - at);
    }
  }
  return std::nullopt;
}

// Cuts `s` where the place part of a label ends: at "·", "|", ",", "(", "/",
// or a dash between white space.
std::string_view cutAtPlaceSeparator(std::string_view s) {
  // A dash cuts only with white space on both sides: "Riga - 2" gives "Riga", while "Riga-2" stays
  // whole.
  size_t i = 0;
  while (i < s.size()) {
    size_t at = i;
    char32_t c = utf8::nextCodePoint(s, i);
    if (c == U'·' || c == U'|' || c == U',' || c == U'(' || c == U'/') return s.substr(0, at);
    if (utf8::isSpace(c) && i < s.size()) {
      size_t j = i;
      char32_t dash = utf8::nextCodePoint(s, j);
      if ((dash == U'-' || dash == U'–' || dash == U'—') && j < s.size()) {
        size_t k = j;
        if (utf8::isSpace(utf8::nextCodePoint(s, k))) return s.substr(0, at);
      }
    }
  }
  return s;
}

// Removes a bracketed technical tail ("\s*\[[^\]]*\]\s*$"); the caller trims
// what is left.
std::string_view withoutTechTail(std::string_view s) {
  // Strips trailing white space, stepping back over UTF-8 continuation bytes to the lead byte of
  // the last code point.
  std::string_view t = s;
  while (!t.empty()) {
    size_t start = t.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    size_t k = start;
    if (!utf8::isSpace(utf8::nextCodePoint(t, k))) break;
    t = t.substr(0, start);
  }
  // Without a closing bracket at the end, the label comes back unchanged.
  if (t.empty() || t.back() != ']') return s;
  std::string_view inner = t.substr(0, t.size() - 1);
  // The tail may hold "[" but no "]": it opens at the first "[" after the
  // last "]" before the closing one.
  size_t previousClose = inner.rfind(']');
  // For "x [a] y [b]", inner is "x [a] y [b", previousClose is 4 and open is 8, so "x [a] y " is
  // left.
  size_t open = inner.find('[', previousClose == std::string_view::npos ? 0 : previousClose + 1);
  if (open == std::string_view::npos) return s;
  return t.substr(0, open);
}

// Table order decides: the first exact key wins.
const Geo* byKey(std::string_view key) {
  for (const Geo& g : kCities) {
    if (key == g.key) return &g;
  }
  return nullptr;
}

// The countries are lowered once, on first use, and kept for the process.
const std::array<std::string, kCities.size()>& lowerCountries() {
  static const std::array<std::string, kCities.size()> countries = [] {
    std::array<std::string, kCities.size()> out;
    for (size_t i = 0; i < kCities.size(); ++i) out[i] = lower(kCities[i].country);
    return out;
  }();
  return countries;
}

// The known city a label refers to: by city name, by the place part, by
// country name, then by its flag.
const Geo* geoOf(std::string_view label) {
  // For "🇩🇪 франкфурт · reality", the key lookup fails, removing the flag and cutting at "·"
  // leaves "франкфурт", and that matches.
  std::string s = lower(trimSpace(label));
  if (const Geo* g = byKey(s)) return g;
  std::string noFlags = removeFlags(s);
  std::string k = trimmed(cutAtPlaceSeparator(noFlags));
  if (const Geo* g = byKey(k)) return g;
  const auto& countries = lowerCountries();
  for (size_t i = 0; i < kCities.size(); ++i) {
    // A country name answers with the first city of that country in table order.
    if (countries[i] == k) return &kCities[i];
  }
  // The flag is looked for in the label as given; again the first city with that flag answers.
  if (auto flag = firstFlag(label)) {
    for (const Geo& g : kCities) {
      if (*flag == g.flag) return &g;
    }
  }
  return nullptr;
}

}  // namespace

// An unlisted value gives an empty name.
const char* protocolName(ServerProtocol protocol) {
  switch (protocol) {
    case ServerProtocol::reality:
      return "Reality";
    case ServerProtocol::xhttp:
      return "XHTTP";
    case ServerProtocol::hysteria2:
      return "Hysteria2";
  }
  return "";
}

// Returns nullopt for a malformed link, an empty host, or any other scheme.
std::optional<VpnServer> VpnServer::tryParse(std::string_view text) {
  std::string_view link = trimSpace(text);
  ShareLink parsed;
  try {
    parsed = parseShareLink(link);
  } catch (const LinkFormatError&) {
    return std::nullopt;
  }
  if (parsed.host.empty()) return std::nullopt;

  VpnServer server;
  if (parsed.scheme == "vless") {
    // A vless link without a type counts as tcp; only xhttp and splithttp give XHTTP, anything
    // else gives Reality.
    std::string type = parsed.query.get("type", "tcp");
    server.protocol = (type == "xhttp" || type == "splithttp") ? ServerProtocol::xhttp : ServerProtocol::reality;
  } else if (parsed.scheme == "hysteria2" || parsed.scheme == "hy2") {
    server.protocol = ServerProtocol::hysteria2;
  } else {
    return std::nullopt;
  }

  std::string label;
  // Labels reach the stage line and the log: "%1B[31m" or "%0AVPN:" must
  // stay text.
  if (!parsed.fragment.empty()) label = trimmed(withoutControls(percentDecode(parsed.fragment, false)));
  else label = parsed.host;
  // A label that is empty once the bracketed tail is removed falls back to the host.
  label = trimmed(withoutTechTail(label));
  if (label.empty()) label = parsed.host;

  // minSpace 0 lets the arrow stand without spaces. Only exactly two non-empty parts become name
  // and exit; "A › B › C" stays one name.
  auto parts = splitAt(label, 0, isHopSep);
  if (parts.size() == 2 && !parts[0].empty() && !parts[1].empty()) {
    server.name = std::string(parts[0]);
    server.exit = std::string(parts[1]);
  } else {
    server.name = std::move(label);
  }
  server.url = std::string(link);
  server.host = std::move(parsed.host);
  // A link without a port gets 443.
  server.port = parsed.port.value_or(443);
  return server;
}

// The place is the flagless name up to the first "·" that has white space on both sides.
std::string VpnServer::place() const {
  std::string s = trimmed(removeFlags(name));
  if (Match m = variantSep(s)) s.resize(m.start);
  return trimmed(s);
}

// With an exit, the exit's country (or the raw exit text when unknown) follows the name.
std::string VpnServer::displayName() const {
  if (exit) {
    const Geo* g = geoOf(*exit);
    return name + " → " + (g ? std::string(g->country) : *exit);
  }
  std::string p = place();
  const Geo* g = geoOf(name);
  if (!g) return p;
  std::string country = g->country;
  // A label that is only a flag has no place of its own: the country alone.
  if (p.empty()) return country;
  // A place that already begins with the country, in any case, is not prefixed again: a name of
  // "Latvia" stays "Latvia", not "Latvia, Latvia".
  if (lower(p).starts_with(lower(country))) return p;
  return country + ", " + p;
}

// The exit, when there is one, stands in for the name; the host keeps equal labels on different
// servers apart.
std::string VpnServer::placeKey() const { return (exit ? *exit : name) + "|" + host; }

// For "Riga · Reality · 2" this gives "Reality · 2"; a name without a spaced "·" gives the
// protocol name.
std::string VpnServer::variantLabel() const {
  std::string s = trimmed(removeFlags(name));
  auto parts = splitAt(s, 1, isMiddleDot);
  if (parts.size() < 2) return protocolName(protocol);
  std::string out;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (i > 1) out += " · ";
    out.append(parts[i]);
  }
  return out;
}

// The globe stands for a label no table entry matches.
std::string VpnServer::flag() const {
  const Geo* g = geoOf(exit ? *exit : name);
  return g ? g->flag : "🌐";
}

}  // namespace quorvel
