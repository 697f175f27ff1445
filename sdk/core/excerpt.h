// What a message quotes of a text a server or a file sent: a short head of
// it, so that a message stays a line to read whatever the text's size. The
// text is masked (RedactedText) before it is cut, so a cut inside an address
// never shows the part of its password before the cut.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace sdk {

// The most bytes of a text a message quotes.
inline constexpr std::size_t kExcerptBytes = 200;

// `text` masked, as it is when it has at most kExcerptBytes bytes; else its
// first kExcerptBytes bytes, cut back to the start of a UTF-8 sequence,
// followed by "... (<n> more bytes)", n being the masked bytes left out. The
// masked text is read as it is made: no whole copy of it is held.
std::string Excerpt(std::string_view text);

// The excerpt of `parts`, each masked, joined with `separator`, made from
// the head of the joined text alone: the parts are never joined whole,
// however many or long they are.
std::string JoinedExcerpt(std::span<const std::string> parts, std::string_view separator);

}  // namespace sdk
