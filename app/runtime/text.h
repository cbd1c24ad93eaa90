#pragma once
// Text helpers: the one trim, the Russian plural, and texts from outside
// (server labels, the backend's sentences, the core's output) on their way
// to a page or the log.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Unicode white space (and the byte-order mark) off both ends. Bytes that
// are not valid UTF-8 are never white space, so any input is safe.
std::string_view trimSpace(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trimSpace(text)); }

// The Russian plural: `one` when n ends in 1 but not 11, `few` when it ends
// in 2 to 4 but not 12 to 14, otherwise `many` (the remainders taken
// non-negative).
const char* ruPlural(long long n, const char* one, const char* few, const char* many);

// `text` without control characters (C0, DEL, C1) and without the
// bidirectional overrides, isolates and marks that reorder what is around
// them. Line breaks stay
// when `keepLineBreaks` is set. Bytes that are no valid UTF-8 are kept.
std::string withoutControls(std::string_view text, bool keepLineBreaks = false);

// At most `maxLines` lines and `maxChars` characters of `text`, with "…"
// where it was cut; never cuts a UTF-8 sequence in two.
std::string clipped(std::string_view text, std::size_t maxLines, std::size_t maxChars);

// A sentence from outside as a page shows it: no control characters, at most
// three lines and 300 characters.
std::string forPeople(std::string_view text);

}  // namespace quorvel
