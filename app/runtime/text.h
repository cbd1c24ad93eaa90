#pragma once
// Texts from outside (server labels, the backend's sentences, the core's
// output) on their way to a page or the log.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// `text` without control characters (C0, DEL, C1) and without the
// bidirectional overrides that reorder what follows them. Line breaks stay
// when `keepLineBreaks` is set. Bytes that are no valid UTF-8 are kept.
std::string withoutControls(std::string_view text, bool keepLineBreaks = false);

// At most `maxLines` lines and `maxChars` characters of `text`, with "…"
// where it was cut; never cuts a UTF-8 sequence in two.
std::string clipped(std::string_view text, std::size_t maxLines, std::size_t maxChars);

// A sentence from outside as a page shows it: no control characters, at most
// three lines and 300 characters.
std::string forPeople(std::string_view text);

}  // namespace quorvel
