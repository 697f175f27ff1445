// Content-type detection from a body's first bytes, by the rules the WHATWG
// MIME Sniffing standard gives for a resource of unknown type.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sdk::internal {

// How many leading bytes SniffContentType looks at.
inline constexpr std::size_t kSniffLength = 512;

// The content type of `data`, judged from its first kSniffLength bytes:
// markup (HTML, XML), PDF, PostScript, a text byte-order mark, an image,
// audio, video, font or archive signature, then plain text when no binary
// byte occurs; "application/octet-stream" when nothing matches. Text types
// carry their charset, e.g. "text/html; charset=utf-8".
std::string SniffContentType(std::string_view data);

}  // namespace sdk::internal
