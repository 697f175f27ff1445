// Texts that come from the server (names, comments, paths, messages) drawn
// on the console: control characters and broken UTF-8 become a visible
// replacement character, so a server text can neither break a table or a
// line nor drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace kv::client {

// `text` with every C0 control character, DEL, C1 control character and
// byte that is not part of valid UTF-8 replaced by U+FFFD. Everything else
// is kept as it is.
std::string ShownText(std::string_view text);

}  // namespace kv::client
