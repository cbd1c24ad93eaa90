// Server records: which links become servers, and how their labels read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vpn/server_info.h"

namespace quorvel {
namespace {

// One row of the label table: a share link plus every value VpnServer is expected to derive from
// it. name becomes the gtest instance suffix, so it must be unique in the table and use only
// letters, digits and underscores.
struct LabelCase {
  const char* name;
  const char* link;
  // Expected record and derived texts; exit "" means none.
  const char* entry;
  const char* exit;
  ServerProtocol protocol;
  const char* displayName;
  const char* variantLabel;
  const char* flag;
  // In every row placeKey is the exit label, or the whole name when there is no exit, then "|" and
  // the host. For the two-hop Moscow rows this gives "Нидерланды|ru1.example".
  const char* placeKey;
};

class ServerLabelTest : public testing::TestWithParam<LabelCase> {};

// Each row is parsed once and then compared field by field. A failure names the row through the
// link in the assert message and through the instance name.
TEST_P(ServerLabelTest, RecordAndTexts) {
  const LabelCase& c = GetParam();
  std::optional<VpnServer> s = VpnServer::tryParse(c.link);
  // This is ASSERT rather than EXPECT because every later line dereferences s, and an empty
  // optional must stop the case first.
  ASSERT_TRUE(s) << c.link;
  EXPECT_EQ(s->name, c.entry);
  // *c.exit is false only for an empty C string. So single-hop rows require exit to be absent, and
  // an engaged optional holding "" fails the check.
  EXPECT_EQ(s->exit, *c.exit ? std::optional<std::string>(c.exit) : std::nullopt);
  EXPECT_EQ(s->protocol, c.protocol);
  EXPECT_EQ(s->displayName(), c.displayName);
  EXPECT_EQ(s->variantLabel(), c.variantLabel);
  EXPECT_EQ(s->flag(), c.flag);
  EXPECT_EQ(s->placeKey(), c.placeKey);
}

using P = ServerProtocol;

// These rows pin down the label rules. A single ›, > or → between hops, with or without spaces,
// splits name into entry and exit; a leading separator or a third hop leaves one label. A trailing
// bracketed tail is trimmed, and if nothing remains the host becomes the name. The place before "
// · " is looked up by city, country or flag, ignoring case. variantLabel is the text after that
// separator, or else the protocol's name. Example: "Москва › Нидерланды" gives entry "Москва",
// exit "Нидерланды" and display "Москва → Нидерланды".
const LabelCase kLabels[] = {
    {"XhttpVariant", "vless://id@de1.example:443?type=xhttp#%D0%A4%D1%80%D0%B0%D0%BD%D0%BA%D1%84%D1%83%D1%80%D1%82%20%C2%B7%20XHTTP",
     "Франкфурт · XHTTP", "", P::xhttp, "Германия, Франкфурт", "XHTTP", "🇩🇪", "Франкфурт · XHTTP|de1.example"},
    {"TwoHopAngleQuote", "vless://id@ru1.example:443#Москва › Нидерланды", "Москва", "Нидерланды", P::reality,
     "Москва → Нидерланды", "Reality", "🇳🇱", "Нидерланды|ru1.example"},
    {"TwoHopGreaterThan", "vless://id@ru1.example:443#Москва%20%3E%20Нидерланды", "Москва", "Нидерланды", P::reality,
     "Москва → Нидерланды", "Reality", "🇳🇱", "Нидерланды|ru1.example"},
    {"TwoHopArrowNoSpaces", "vless://id@ru1.example:443?type=splithttp#Москва→Нидерланды", "Москва", "Нидерланды",
     P::xhttp, "Москва → Нидерланды", "XHTTP", "🇳🇱", "Нидерланды|ru1.example"},
    {"TwoHopUnknownExitShownAsWritten", "hy2://a@ru2.example#Москва › Атлантида", "Москва", "Атлантида", P::hysteria2,
     "Москва → Атлантида", "Hysteria2", "🌐", "Атлантида|ru2.example"},
    {"EmptyFirstHopStaysOneLabel", "vless://id@x.example#%E2%80%BA%20Рига", "› Рига", "", P::reality, "› Рига",
     "Reality", "🌐", "› Рига|x.example"},
    {"ThreeHopsStayOneLabel", "vless://id@x.example#Рига > Вена > Прага", "Рига > Вена > Прага", "", P::reality,
     "Рига > Вена > Прага", "Reality", "🌐", "Рига > Вена > Прага|x.example"},
    {"OnlyTechnicalTailFallsBackToHost", "vless://id@fallback.example#[node-7]", "fallback.example", "", P::reality,
     "fallback.example", "Reality", "🌐", "fallback.example|fallback.example"},
    {"TechnicalTailRemoved", "vless://id@x.example#🇫🇮 Хельсинки · Hysteria  [hel-02 a[b] ", "🇫🇮 Хельсинки · Hysteria",
     "", P::reality, "Финляндия, Хельсинки", "Hysteria", "🇫🇮", "🇫🇮 Хельсинки · Hysteria|x.example"},
    {"BracketsInsideLabelKept", "vless://id@x.example#Вена [a] · Резерв", "Вена [a] · Резерв", "", P::reality,
     "Вена [a]", "Резерв", "🌐", "Вена [a] · Резерв|x.example"},
    {"NoFragmentUsesHost", "vless://id@203.0.113.9:8443", "203.0.113.9", "", P::reality, "203.0.113.9", "Reality",
     "🌐", "203.0.113.9|203.0.113.9"},
    {"CountryNameFindsFirstCity", "vless://id@x.example#Германия", "Германия", "", P::reality, "Германия", "Reality",
     "🇩🇪", "Германия|x.example"},
    {"CountryNameWithVariant", "vless://id@x.example#США · Резерв · 2", "США · Резерв · 2", "", P::reality, "США",
     "Резерв · 2", "🇺🇸", "США · Резерв · 2|x.example"},
    {"FlagOnlyFindsFirstCityWithIt", "vless://id@x.example#🇯🇵", "🇯🇵", "", P::reality, "Япония", "Reality", "🇯🇵",
     "🇯🇵|x.example"},
    {"UnknownCityHasNoCountry", "vless://id@x.example#Атлантида · Быстрый", "Атлантида · Быстрый", "", P::reality,
     "Атлантида", "Быстрый", "🌐", "Атлантида · Быстрый|x.example"},
    {"PlaceStartingWithCountryNotPrefixed", "vless://id@x.example#Сингапур · Premium", "Сингапур · Premium", "",
     P::reality, "Сингапур", "Premium", "🇸🇬", "Сингапур · Premium|x.example"},
    {"FlagAndCaseIgnoredForCity", "vless://id@x.example#🇳🇱 АМСТЕРДАМ", "🇳🇱 АМСТЕРДАМ", "", P::reality,
     "Нидерланды, АМСТЕРДАМ", "Reality", "🇳🇱", "🇳🇱 АМСТЕРДАМ|x.example"},
    {"PlaceSeparators", "vless://id@x.example#Лондон (LHR)", "Лондон (LHR)", "", P::reality,
     "Великобритания, Лондон (LHR)", "Reality", "🇬🇧", "Лондон (LHR)|x.example"},
    {"DashBetweenSpacesEndsPlace", "vless://id@x.example#Нью-Йорк — быстрый", "Нью-Йорк — быстрый", "", P::reality,
     "США, Нью-Йорк — быстрый", "Reality", "🇺🇸", "Нью-Йорк — быстрый|x.example"},
    {"FlagOfUnknownCityUsed", "vless://id@x.example#🇰🇿 Астана", "🇰🇿 Астана", "", P::reality, "Казахстан, Астана",
     "Reality", "🇰🇿", "🇰🇿 Астана|x.example"},
    {"VariantDotNeedsSpaces", "vless://id@x.example#Рига·2", "Рига·2", "", P::reality, "Латвия, Рига·2", "Reality",
     "🇱🇻", "Рига·2|x.example"},
    {"TwoHopWithFlags", "hysteria2://a@ru3.example:9443#🇷🇺 Москва → 🇩🇪 Франкфурт · XHTTP", "🇷🇺 Москва",
     "🇩🇪 Франкфурт · XHTTP", P::hysteria2, "🇷🇺 Москва → Германия", "Hysteria2", "🇩🇪",
     "🇩🇪 Франкфурт · XHTTP|ru3.example"},
};
// For two hops, displayName keeps the entry as written and shows the exit as its country, e.g. "🇷🇺
// Москва → Германия", while flag and placeKey follow the exit. A place that is not found gets 🌐
// and no country prefix, but a leading flag still supplies the country, as with Астана. The lambda
// names each instance from the row's name field.
INSTANTIATE_TEST_SUITE_P(Labels, ServerLabelTest, testing::ValuesIn(kLabels),
                         [](const testing::TestParamInfo<LabelCase>& i) { return std::string(i.param.name); });

// This checks raw link fields rather than labels. url is the input with surrounding white space
// trimmed and scheme case kept. host loses IPv6 brackets, and port becomes 443 when absent.
// type=splithttp maps to xhttp, while grpc, ws or no type stay reality.
TEST(ServerParseTest, LinkFieldsAndProtocols) {
  struct Case {
    const char* link;
    const char* url;
    const char* host;
    int port;
    ServerProtocol protocol;
  };
  const Case cases[] = {
      {"  hy2://tok@hy.example\n", "hy2://tok@hy.example", "hy.example", 443, P::hysteria2},
      {"HYSTERIA2://tok@hy.example:8443/?sni=a", "HYSTERIA2://tok@hy.example:8443/?sni=a", "hy.example", 8443,
       P::hysteria2},
      {"vless://id@v.example:2053?type=grpc", "vless://id@v.example:2053?type=grpc", "v.example", 2053, P::reality},
      {"vless://id@v.example?type=ws&security=tls", "vless://id@v.example?type=ws&security=tls", "v.example", 443,
       P::reality},
      {"vless://id@v.example?type=splithttp", "vless://id@v.example?type=splithttp", "v.example", 443, P::xhttp},
      {"vless://id@[2001:db8::5]:443", "vless://id@[2001:db8::5]:443", "2001:db8::5", 443, P::reality},
      // The record accepts what the configuration step will refuse later: the
      // server still shows up, and connecting to it reports the failure.
      {"VLESS://id@v.example", "VLESS://id@v.example", "v.example", 443, P::reality},
  };
  // The ASSERT stops the loop at the first link that fails to parse, because the following checks
  // would read fields of an empty optional.
  for (const Case& c : cases) {
    std::optional<VpnServer> s = VpnServer::tryParse(c.link);
    ASSERT_TRUE(s) << c.link;
    EXPECT_EQ(s->url, c.url);
    EXPECT_EQ(s->host, c.host);
    EXPECT_EQ(s->port, c.port);
    EXPECT_EQ(s->protocol, c.protocol);
  }
}

// All of these yield no record: unsupported schemes, blank or schemeless text, an empty host, a
// missing "//", a non-numeric port, an unclosed IPv6 bracket, and an https link even when it has a
// fragment.
TEST(ServerParseTest, UnusableLinksGiveNone) {
  for (const char* link : {"trojan://pw@t.example:443#Рига", "ss://YWVzOnB3@s.example:8388", "vmess://abc", "",
                           "   ", "just words", "vless://id@:443", "vless:id@v.example", "vless://id@v.example:port",
                           "hy2://tok@[::1:443", "https://example.com/#Москва"}) {
    EXPECT_FALSE(VpnServer::tryParse(link)) << link;
  }
}

// The label ends with "%zz", which is no escape, and "%FF", which decodes to a byte that is not
// UTF-8. The first stays literal and the second becomes U+FFFD (bytes EF BF BD). The rest still
// splits into place and variant, and the place still finds its flag.
TEST(ServerParseTest, BrokenLabelEncodingStillGivesAServer) {
  std::optional<VpnServer> s =
      VpnServer::tryParse("vless://id@v.example#%D0%A0%D0%B8%D0%B3%D0%B0%20%C2%B7%20%zz%FF");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->name, "Рига · %zz\xEF\xBF\xBD");
  EXPECT_EQ(s->variantLabel(), "%zz\xEF\xBF\xBD");
  EXPECT_EQ(s->flag(), "🇱🇻");
}

// Control characters are stripped after percent-decoding: ESC, LF, BEL and the multi-byte escapes
// in the third row vanish, while printable neighbours such as "[31m" stay. When nothing printable
// remains, name falls back to the host, as in the last row.
TEST(ServerParseTest, LabelsLoseControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"vless://id@v.example#Riga%1B%5B31m", "Riga[31m"},
      {"vless://id@v.example#Riga%0AVPN%3A%20fake", "RigaVPN: fake"},
      {"hy2://t@h.example#%C2%9B31m%E2%80%AEРига%07", "31mРига"},
      {"vless://id@v.example#%0A%0D%1B", "v.example"},
  };
  for (const auto& [link, name] : cases) {
    auto s = VpnServer::tryParse(link);
    ASSERT_TRUE(s) << link;
    EXPECT_EQ(s->name, name) << link;
    // displayName is derived separately from name, so it is checked on its own for the absence of
    // ESC, LF, CR and BEL.
    EXPECT_EQ(s->displayName().find_first_of("\x1b\n\r\x07"), std::string::npos) << link;
  }
}

// Walks the full city list. Each bare city must give "Country, City" and that country's flag,
// except Гонконг and Сингапур, whose display is the name alone.
TEST(ServerParseTest, EveryKnownCityFindsItsCountry) {
  struct City {
    const char* label;
    const char* display;
    const char* flag;
  };
  const City cities[] = {
      {"Амстердам", "Нидерланды, Амстердам", "🇳🇱"}, {"Франкфурт", "Германия, Франкфурт", "🇩🇪"},
      {"Берлин", "Германия, Берлин", "🇩🇪"},         {"Нюрнберг", "Германия, Нюрнберг", "🇩🇪"},
      {"Хельсинки", "Финляндия, Хельсинки", "🇫🇮"},   {"Рига", "Латвия, Рига", "🇱🇻"},
      {"Таллин", "Эстония, Таллин", "🇪🇪"},           {"Вильнюс", "Литва, Вильнюс", "🇱🇹"},
      {"Стокгольм", "Швеция, Стокгольм", "🇸🇪"},      {"Лондон", "Великобритания, Лондон", "🇬🇧"},
      {"Париж", "Франция, Париж", "🇫🇷"},             {"Варшава", "Польша, Варшава", "🇵🇱"},
      {"Вена", "Австрия, Вена", "🇦🇹"},               {"Прага", "Чехия, Прага", "🇨🇿"},
      {"Цюрих", "Швейцария, Цюрих", "🇨🇭"},           {"Стамбул", "Турция, Стамбул", "🇹🇷"},
      {"Алматы", "Казахстан, Алматы", "🇰🇿"},         {"Ереван", "Армения, Ереван", "🇦🇲"},
      {"Тбилиси", "Грузия, Тбилиси", "🇬🇪"},          {"Дубай", "ОАЭ, Дубай", "🇦🇪"},
      {"Нью-Йорк", "США, Нью-Йорк", "🇺🇸"},           {"Лос-Анджелес", "США, Лос-Анджелес", "🇺🇸"},
      {"Майами", "США, Майами", "🇺🇸"},               {"Даллас", "США, Даллас", "🇺🇸"},
      {"Токио", "Япония, Токио", "🇯🇵"},              {"Осака", "Япония, Осака", "🇯🇵"},
      {"Гонконг", "Гонконг", "🇭🇰"},                  {"Сеул", "Корея, Сеул", "🇰🇷"},
      {"Сингапур", "Сингапур", "🇸🇬"},                {"Москва", "Россия, Москва", "🇷🇺"},
      {"Санкт-Петербург", "Россия, Санкт-Петербург", "🇷🇺"}, {"Владивосток", "Россия, Владивосток", "🇷🇺"},
      {"Хабаровск", "Россия, Хабаровск", "🇷🇺"},      {"Новосибирск", "Россия, Новосибирск", "🇷🇺"},
  };
  for (const City& c : cities) {
    // The label is appended without percent-encoding, so raw UTF-8 in the fragment must be
    // accepted, as in several kLabels rows.
    std::optional<VpnServer> s = VpnServer::tryParse(std::string("vless://id@x.example#") + c.label);
    ASSERT_TRUE(s) << c.label;
    EXPECT_EQ(s->displayName(), c.display) << c.label;
    EXPECT_EQ(s->flag(), c.flag) << c.label;
  }
}

}  // namespace
}  // namespace quorvel
