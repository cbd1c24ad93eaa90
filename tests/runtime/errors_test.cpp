// The table of failure kinds, what a person reads for each failure, and the
// text clean-up on the way to a page or the log.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "runtime/errors.h"
#include "runtime/text.h"

namespace quorvel {
namespace {

// Looks for a UTF-8 lead byte 0xD0 or 0xD1, which starts a two-byte Cyrillic character. The loop
// stops one byte early because a lead byte at the very end has no character after it.
bool hasCyrillic(const std::string& s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == 0xD0 || c == 0xD1) return true;
  }
  return false;
}

// The rules table is indexed by kind, so entry i must hold kind i. A reordered enum or table fails
// here.
TEST(FailureTable, OneRussianSentencePerKindAndOnlyNetworkKindsFailOver) {
  auto rules = failureRules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& r = rules[i];
    EXPECT_EQ(static_cast<std::size_t>(r.kind), i);
    EXPECT_TRUE(hasCyrillic(r.sentence)) << i;
    bool network = r.kind == FailureKind::timeout || r.kind == FailureKind::socket ||
                   r.kind == FailureKind::transport || r.kind == FailureKind::tls || r.kind == FailureKind::protocol;
    EXPECT_EQ(triesNextDomain(r.kind), network) << r.sentence;
  }
  // sentenceOf puts the detail into the kind's sentence in a form of its own, and kinds without a
  // slot ignore it.
  EXPECT_EQ(sentenceOf(FailureKind::serverError, "502"), "Ошибка сервера (502)");
  EXPECT_EQ(sentenceOf(FailureKind::installFailed, "100"), "установка не удалась (код 100)");
  EXPECT_EQ(sentenceOf(FailureKind::noServers, "ignored"), "Нет доступных серверов");
}

TEST(UserText, EveryFailureReadsAsOneRussianSentence) {
  const std::string tooSlow = "Сервер долго не отвечает — проверьте интернет";
  const std::string noConnection = "Нет связи с сервером — проверьте интернет";
  const std::string generic = sentenceOf(FailureKind::other);
  // The English message must never reach the person; only the domain and code choose the sentence.
  auto gio = [](GQuark d, int c) { return std::make_exception_ptr(GioError(d, c, "English text")); };
  std::exception_ptr outOfRange;
  try {
    // A number too large for a double makes the JSON library throw, which gives an exception type
    // that userText has no rule for.
    auto never = nlohmann::json::parse("1e400");
    (void)never;
  } catch (...) {
    outOfRange = std::current_exception();
  }
  // Network failures of every layer share one sentence, and a time-out has its own. Other system
  // errors and foreign or non-exception throws read as the generic sentence, and an Exception
  // keeps its own text unless that text is empty.
  const std::pair<std::exception_ptr, std::string> cases[] = {
      // A time-out once read "Timeoutthe operation timed out".
      {std::make_exception_ptr(TimeoutError()), tooSlow},
      {gio(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED), noConnection},
      {gio(G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE), noConnection},
      {gio(SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING), noConnection},
      {gio(G_IO_ERROR, G_IO_ERROR_CANCELLED), "Действие отменено"},
      {gio(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED), generic},
      {gio(G_FILE_ERROR, G_FILE_ERROR_NOENT), generic},
      {std::make_exception_ptr(TransportError("ответ не от нашего сервера (451)")), noConnection},
      {std::make_exception_ptr(HttpProtocolError("ответ сервера слишком велик")), noConnection},
      {std::make_exception_ptr(Exception("Нет доступных серверов")), "Нет доступных серверов"},
      // Only a leading "Exception: " goes.
      {std::make_exception_ptr(Exception("Ядро: Exception: сбой")), "Ядро: Exception: сбой"},
      {std::make_exception_ptr(Failure("Exception: Exception: дважды")), "Exception: дважды"},
      {std::make_exception_ptr(Exception("")), generic},
      {std::make_exception_ptr(std::logic_error("vector::at")), generic},
      {outOfRange, generic},
      {std::make_exception_ptr(42), generic},
  };
  // textOf in the failure message shows the whole original text when a case fails.
  for (const auto& [failure, text] : cases) EXPECT_EQ(userText(failure), text) << textOf(failure);
  // The text form itself is unchanged: the log keeps the whole story.
  EXPECT_EQ(textOf(std::make_exception_ptr(TimeoutError())), "TimeoutException: the operation timed out");
}

TEST(UserText, ForeignTextsLoseControlsAndAreCutToAFewLines) {
  // Escape and bell characters go but the printable rest of the sequence stays. The carriage
  // return is dropped and the newline kept.
  EXPECT_EQ(userText(Exception("Ядро сказало:\x1b[31m красное\r\n\x07")), "Ядро сказало:[31m красное\n");
  // A 4 MiB text is cut to 300 characters plus an ellipsis.
  std::string huge(4 << 20, 'x');
  std::string shown = userText(Exception(huge));
  EXPECT_EQ(shown, std::string(300, 'x') + "…");
  // Five lines are cut to three, with the ellipsis on the last line kept.
  std::string lines = userText(Exception("1\n2\n3\n4\n5"));
  EXPECT_EQ(lines, "1\n2\n3…");
}

// With no second argument every control goes: newline, tab, DEL, the C1 next-line character and
// bidirectional overrides. A no-break space and invalid UTF-8 bytes pass untouched.
TEST(TextCleanUp, ControlsAndOverridesAreDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"Москва", "Москва"},
      {"Riga\x1b[31m", "Riga[31m"},
      {"a\nVPN: fake", "aVPN: fake"},
      {"tab\there\x7f", "tabhere"},
      {"c1\xc2\x85next\xc2\xa0nbsp", "c1next\xc2\xa0nbsp"},
      {"bidi\xe2\x80\xae" "evil\xe2\x81\xa6" "x", "bidievilx"},
      {"broken \xff utf-8", "broken \xff utf-8"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withoutControls(in), out) << in;
  // With true, newlines stay and the carriage return before one goes.
  EXPECT_EQ(withoutControls("one\ntwo\r\n", true), "one\ntwo\n");
}

// clipped takes a line limit and then a character limit. The character limit counts code points,
// not bytes, so Cyrillic and emoji are cut only between whole characters.
TEST(TextCleanUp, ClippingKeepsWholeCharacters) {
  EXPECT_EQ(clipped("короткий", 3, 300), "короткий");
  EXPECT_EQ(clipped("абвгд", 1, 3), "абв…");
  EXPECT_EQ(clipped("a\nb\nc", 2, 100), "a\nb…");
  // Trailing spaces on the last kept line are dropped before the ellipsis.
  EXPECT_EQ(clipped("ab  \ncd", 1, 100), "ab…");
  EXPECT_EQ(clipped("🙂🙂🙂", 1, 2), "🙂🙂…");
  // forPeople uses the same 300-character limit: 301 characters become 300 plus an ellipsis.
  EXPECT_EQ(forPeople(std::string(301, 'y')), std::string(300, 'y') + "…");
}

}  // namespace
}  // namespace quorvel
