#pragma once
// The one trim: Unicode white space (and the byte-order mark) off both ends.
// Bytes that are not valid UTF-8 are never white space, so any input is safe.
#include <string>
#include <string_view>

namespace quorvel {

std::string_view trimSpace(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

}  // namespace quorvel
