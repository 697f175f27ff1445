// Coloured text: ANSI SGR sequences around a text, and the rules for when
// they reach the user.
//
// Text forms are always built with their colours. Whether the sequences are
// shown is decided once, where the text is written (Print, PrintProgress):
// only when standard output is a terminal that takes them and NO_COLOR is
// not set (ColorsEnabled); otherwise the writer leaves the SGR sequences out.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/option_set.h"

namespace kv::client {

// SGR codes.
inline constexpr int kBold = 1;
inline constexpr int kFaint = 2;
inline constexpr int kRed = 31;
inline constexpr int kGreen = 32;
inline constexpr int kYellow = 33;
inline constexpr int kBlue = 34;
inline constexpr int kCyan = 36;
inline constexpr int kWhite = 37;
inline constexpr int kBrightBlack = 90;
inline constexpr int kBrightRed = 91;
inline constexpr int kRedBackground = 41;
inline constexpr int kYellowBackground = 43;

using ColorCodes = std::vector<int>;

// The SGR sequence that ends every colour.
inline constexpr std::string_view kColorReset = "\x1b[0m";

// The SGR sequence of `codes`: ESC "[" codes joined by ";" "m".
std::string ColorStart(const ColorCodes& codes);

// ColorStart(codes), the text, kColorReset. An empty text, or a text without
// codes, is returned unchanged.
std::string Colored(std::string_view text, const ColorCodes& codes);

// The text without its SGR sequences (ESC "[" digits and ";" ... "m"). Other
// escape sequences are kept.
std::string StripColors(std::string_view text);
// The same, in the text itself (no second copy of a long text).
void StripColorsInPlace(std::string& text);
// The same, written to `out` as it is read (no copy at all).
void WriteWithoutColors(std::ostream& out, std::string_view text);

// The width of a text on screen in terminal columns (text_columns.h), SGR
// sequences not counted.
size_t VisibleWidth(std::string_view text);
// The same when it is at most `limit`, else some figure above `limit`: the
// text is read only until its width passes the limit.
size_t VisibleWidthUpTo(std::string_view text, size_t limit);

// The rows the text takes on a terminal `width` columns wide that wraps it
// (1 for an empty text, and when the width is 0, not known): a grapheme
// cluster that does not fit in what is left of a row starts the next one, so
// a wide character never straddles two rows.
size_t WrappedRows(std::string_view text, size_t width);

// The text cut to at most `width` columns, never inside a grapheme cluster;
// its SGR sequences are kept (they take no room), and a reset ends a text
// that was cut. The text is read only as far as the width takes.
std::string CutToWidth(std::string_view text, size_t width);

// The end of the text in at most `width` columns: the grapheme clusters
// that fit, taken from the end. The SGR sequences of the part left out are
// kept, so the end keeps its colours. The text is read from its end, only as
// far as the width takes (the part left out only for its colours, when it
// holds an escape).
std::string TailToWidth(std::string_view text, size_t width);

// The first byte past the start of the text from which a reading of its
// grapheme clusters agrees with a reading from the start (after the first
// cluster read), or text.size() when there is none.
size_t FirstClusterAnchor(std::string_view text);

// Whether colours are shown on a stream: only on a terminal that takes them
// (TERM is not "dumb"), and only while the environment variable NO_COLOR is
// absent or empty.
bool ColorsEnabled(bool is_terminal, const cli::EnvLookup& env);

// An output stream that passes everything to `target` except SGR sequences,
// also when a sequence is split over several writes. A sequence still open
// when the stream is flushed or destroyed is written as it stands.
class ColorStrippingStream : public std::ostream {
 public:
  explicit ColorStrippingStream(std::ostream& target);
  ~ColorStrippingStream() override;
  ColorStrippingStream(const ColorStrippingStream&) = delete;
  ColorStrippingStream& operator=(const ColorStrippingStream&) = delete;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

}  // namespace kv::client
