/*
 * Cleans and shortens text from outside before it is shown or logged, and trims Unicode white
 * space. withoutControls drops control and reordering characters byte by byte, clipped then counts
 * lines and characters by UTF-8 sequence, and forPeople runs the two in that order so the limits
 * count only what remains visible. trimSpace decodes only sequences that check out as whole, so
 * any bytes are accepted.
 */
#include "runtime/text.h"

#include "runtime/utf8.h"

namespace quorvel {

namespace {

constexpr std::size_t kShownLines = 3;
constexpr std::size_t kShownChars = 300;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
std::size_t sequenceLength(unsigned char lead) {
  // Bytes that cannot start a sequence (continuation bytes included) count as one character of
  // their own.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The length of the well-formed sequence starting at `i`, or 0.
size_t sequenceAt(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (!continuation(static_cast<unsigned char>(s[i + k]))) return 0;
  return n;
}

// Decoding from a view cut at i + n keeps nextCodePoint from reading continuation bytes past this
// sequence; n == 0 (malformed) is never space.
bool spaceAt(std::string_view s, size_t i, size_t n) {
  size_t at = i;
  return n > 0 && utf8::isSpace(utf8::nextCodePoint(s.substr(0, i + n), at));
}

}  // namespace

std::string withoutControls(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      if (keepLineBreaks && c == '\n') out += '\n';
      ++i;
      continue;
    }
    // The length checks leave a truncated sequence at the end to be copied as it is.
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {  // C1: U+0080 to U+009F
        i += 2;
        continue;
      }
    }
    if (c == 0xE2 && i + 2 < text.size()) {
      auto b1 = static_cast<unsigned char>(text[i + 1]);
      auto b2 = static_cast<unsigned char>(text[i + 2]);
      // U+202A to U+202E (embeddings, overrides), U+2066 to U+2069
      // (isolates), U+200E and U+200F (direction marks).
      if ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) ||
          (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F))) {
        i += 3;
        continue;
      }
    }
    // U+061C, the Arabic letter mark.
    if (c == 0xD8 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x9C) {
      i += 2;
      continue;
    }
    // Everything else, invalid UTF-8 included, is copied byte by byte.
    out += char(c);
    ++i;
  }
  return out;
}

std::string clipped(std::string_view text, std::size_t maxLines, std::size_t maxChars) {
  std::size_t lines = 1, chars = 0, i = 0;
  bool cut = false;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      // With maxLines 3, "a\nb\nc\nd" stops at the third newline and becomes "a\nb\nc…".
      if (lines == maxLines) {
        cut = true;
        break;
      }
      ++lines;
    }
    if (chars == maxChars) {
      cut = true;
      break;
    }
    std::size_t n = sequenceLength(c);
    std::size_t step = 1;
    while (step < n && i + step < text.size() && continuation(static_cast<unsigned char>(text[i + step]))) ++step;
    i += step;
    ++chars;
  }
  if (!cut) return std::string(text);
  std::string out(text.substr(0, i));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out + "…";
}

std::string forPeople(std::string_view text) {
  return clipped(withoutControls(text, true), kShownLines, kShownChars);
}

std::string_view trimSpace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = sequenceAt(text, begin);
    if (!spaceAt(text, begin, n)) break;
    begin += n;
  }
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && continuation(static_cast<unsigned char>(text[start]))) --start;
    size_t n = sequenceAt(text, start);
    if (n != end - start || !spaceAt(text, start, n)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

const char* ruPlural(long long n, const char* one, const char* few, const char* many) {
  // For n = 112: d = 2, h = 12, so `many`; for n = 22: d = 2, h = 22, so `few`.
  long long d = ((n % 10) + 10) % 10, h = ((n % 100) + 100) % 100;
  if (d == 1 && h != 11) return one;
  if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return few;
  return many;
}

}  // namespace quorvel
