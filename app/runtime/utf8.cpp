#include "runtime/utf8.h"

#include <glib.h>

#include <cstdint>
#include <cstring>

namespace quorvel::utf8 {

bool isValid(std::string_view text) {
  // Text is mostly ASCII, which is UTF-8 as it is: skipped a word at a time.
  size_t ascii = 0;
  for (std::uint64_t word; ascii + 8 <= text.size(); ascii += 8) {
    std::memcpy(&word, text.data() + ascii, 8);
    if (word & 0x8080808080808080u) break;
  }
  while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
  text.remove_prefix(ascii);
  if (text.empty()) return true;
  const gchar* end = nullptr;
  // GLib stops at a NUL byte; NUL is valid text here, so carry on past it.
  while (!g_utf8_validate_len(text.data(), text.size(), &end)) {
    if (*end != '\0') return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
  }
  return true;
}

}  // namespace quorvel::utf8
