#include "runtime/text.h"

#include "runtime/utf8.h"

namespace quorvel {

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence starting at `i`, or 0.
size_t sequenceAt(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (!continuation(static_cast<unsigned char>(s[i + k]))) return 0;
  return n;
}

bool spaceAt(std::string_view s, size_t i, size_t n) {
  size_t at = i;
  return n > 0 && utf8::isSpace(utf8::nextCodePoint(s.substr(0, i + n), at));
}

}  // namespace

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
  long long d = ((n % 10) + 10) % 10, h = ((n % 100) + 100) % 100;
  if (d == 1 && h != 11) return one;
  if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return few;
  return many;
}

}  // namespace quorvel
