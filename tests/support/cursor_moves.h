// The moves up a text written on a terminal makes, told against the lines
// the text itself wrote: a live display that goes back over more lines
// than it wrote since a point erases what others wrote above that point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::test {

struct CursorUp {
  size_t at;     // the byte where the move begins
  size_t rows;   // how far it goes up (ESC [ rows A)
  size_t drawn;  // the lines the text wrote above the cursor at that point
};

// The moves up in `text`, written from the start of a line. Each line break
// adds a line drawn; a move up leaves fewer lines of the text's own above
// the cursor.
inline std::vector<CursorUp> MovesUp(std::string_view text) {
  std::vector<CursorUp> moves;
  size_t drawn = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') ++drawn;
    if (text.substr(i, 2) != "\x1b[") continue;
    const size_t end = text.find_first_not_of("0123456789", i + 2);
    if (end == std::string_view::npos || end == i + 2 || text[end] != 'A') continue;
    const size_t rows = std::stoul(std::string(text.substr(i + 2, end - i - 2)));
    moves.push_back({.at = i, .rows = rows, .drawn = drawn});
    drawn -= std::min(rows, drawn);
  }
  return moves;
}

}  // namespace kv::test
