#pragma once
// Text helpers. The one trim: Unicode white space (and the byte-order mark) off both ends.
// Bytes that are not valid UTF-8 are never white space, so any input is safe.
#include <string>
#include <string_view>

namespace quorvel {

std::string_view trimSpace(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

// The Russian plural: `one` when n ends in 1 but not 11, `few` when it ends
// in 2 to 4 but not 12 to 14, otherwise `many` (the remainders taken
// non-negative).
const char* ruPlural(long long n, const char* one, const char* few, const char* many);

}  // namespace quorvel
