/*
 * Reads JSON text in one forward pass, for a caller that asks for the kind of value it expects.
 * The position, the stack of open containers and the flags first_ and expect_value_ say what may
 * come next. Stepping to a member or an element makes a value due, and reading, skipping or
 * closing that value settles it. A reader asked for another kind returns false without failing,
 * and the value stays due. Decoded sizes are charged to a budget before memory is taken. The first
 * failure is kept, and Finish checks the rest of the text and picks the error to report.
 */
#include "sdk/core/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "sdk/core/ascii.h"
#include "sdk/core/excerpt.h"
#include "sdk/core/format.h"
#include "sdk/core/json_writer.h"
#include "sdk/core/text_classes.h"

namespace sdk {
namespace {

constexpr std::string_view kUnexpectedEnd = "unexpected end of JSON input";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes of a string that stand for themselves: printable ASCII but " and \.
constexpr std::array<bool, 256> MakeAsciiTable() {
  std::array<bool, 256> t{};
  // Bytes from 0x80 up stay false, so that WalkString stops at them and checks their UTF-8.
  for (int c = 0x20; c < 0x80; ++c) t[c] = true;
  t['"'] = t['\\'] = false;
  return t;
}
constexpr std::array<bool, 256> kAsciiPlain = MakeAsciiTable();

// Bytes a skipped string passes over: everything but ", \ and control characters.
constexpr std::array<bool, 256> MakeSkipTable() {
  std::array<bool, 256> t{};
  // Bytes from 0x80 up are passed over as well: a skipped string is not kept, so its UTF-8 does
  // not matter.
  for (int c = 0x20; c < 0x100; ++c) t[c] = true;
  t['"'] = t['\\'] = false;
  return t;
}
constexpr std::array<bool, 256> kSkipPlain = MakeSkipTable();

// The four hex digits at text[at]; false when they are not all there.
bool Hex4(std::string_view text, size_t at, uint32_t& out) {
  // Tested before any byte is read, since an escape can be cut off by the end of the text. On
  // false, `out` may hold part of a value.
  if (at + 4 > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const int v = HexDigitValue(text[i]);
    if (v < 0) return false;
    out = out << 4 | static_cast<uint32_t>(v);
  }
  return true;
}

// Counts the bytes a string would take, in the shape of std::string's
// appending calls, so that one walk both sizes and fills a string.
struct ByteCount {
  size_t size = 0;
  void append(const char*, size_t n) { size += n; }
  void push_back(char) { ++size; }
};

// Takes code points up to 0x10FFFF that are not surrogates; WalkString replaces lone surrogates
// before it calls. U+20AC takes the three-byte branch and gives E2 82 AC.
template <class Out>
void AppendUtf8(Out& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string QuoteChar(char c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return std::string{'\'', c, '\''};
  static constexpr char kHex[] = "0123456789abcdef";
  // Made unsigned first: a negative char shifted right would index before the start of kHex.
  const auto b = static_cast<unsigned char>(c);
  return std::string("'\\x") + kHex[b >> 4] + kHex[b & 0xF] + "'";
}

// Whether a well-formed number lexeme has a magnitude below 1, so that a
// range error from std::from_chars means underflow (the value rounds to 0)
// rather than overflow.
bool BelowOne(std::string_view lex) {
  // Finds the decimal exponent of the first nonzero digit. "0.00123e2" has one integer digit, its
  // first nonzero digit at index 3 and exponent 2: 1 - 1 - 3 + 2 = -1, so it is below 1.
  size_t i = lex[0] == '-' ? 1 : 0;
  int64_t int_digits = 0, index = 0, first_nonzero = -1;
  bool in_fraction = false;
  for (; i < lex.size() && lex[i] != 'e' && lex[i] != 'E'; ++i) {
    if (lex[i] == '.') {
      in_fraction = true;
      continue;
    }
    if (!in_fraction) ++int_digits;
    if (first_nonzero < 0 && lex[i] != '0') first_nonzero = index;
    ++index;
  }
  if (first_nonzero < 0) return true;
  int64_t exp = 0;
  if (i < lex.size()) {  // exponent, saturated far beyond any float range
    ++i;
    const bool negative = lex[i] == '-';
    if (lex[i] == '+' || lex[i] == '-') ++i;
    // Stopping once exp reaches 100000 keeps it under a million, so an exponent of any length
    // cannot overflow.
    for (; i < lex.size() && exp < 100000; ++i) exp = exp * 10 + (lex[i] - '0');
    if (negative) exp = -exp;
  }
  return int_digits - 1 - first_nonzero + exp < 0;
}

template <class F>
bool LexemeToFloat(std::string_view lexeme, F& out) {
  // std::from_chars takes more than JSON does ("inf", "1e", a leading '+'
  // in the exponent alone...); only a JSON number is converted.
  if (!IsJsonNumber(lexeme)) return false;
  F v{};
  const auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), v);
  // The range error alone does not tell too small from too large: "1e-400" becomes 0 and "-1e-400"
  // becomes -0, while "1e400" is refused. `out` is untouched on false.
  if (res.ec == std::errc::result_out_of_range) {
    if (!BelowOne(lexeme)) return false;
    v = lexeme[0] == '-' ? -F{0} : F{0};
  } else if (res.ec != std::errc() || res.ptr != lexeme.data() + lexeme.size()) {
    return false;
  }
  out = v;
  return true;
}

}  // namespace

// Converted at float width directly: going by way of double could round twice.
bool LexemeToFloat32(std::string_view lexeme, float& out) { return LexemeToFloat(lexeme, out); }
bool LexemeToFloat64(std::string_view lexeme, double& out) { return LexemeToFloat(lexeme, out); }

std::string DecodedBudgetText(std::size_t budget) {
  return "the decoded answer would take more than " + internal::BoundText(budget);
}

bool JsonReader::Charge(std::size_t bytes) {
  if (failed_) return false;
  // Compares with what is left rather than adding to charged_, which could wrap around; the min
  // keeps the subtraction from going below zero. With a budget of 100 and 90 charged, 10 more pass
  // and 11 fail.
  if (bytes > budget_ - std::min(charged_, budget_)) {
    over_budget_ = true;
    Fail(DecodedBudgetText(budget_));
    return false;
  }
  charged_ += bytes;
  return true;
}

void JsonReader::Fail(std::string text) {
  // The first error wins, since later ones may only follow from it.
  if (failed_) return;
  failed_ = true;
  error_ = std::move(text);
}

// Callers move pos_ to the offending byte first, because the message quotes the byte found there.
// A position at the end of the text is reported as an unexpected end instead.
void JsonReader::FailAtChar(std::string_view context) {
  if (pos_ >= in_.size()) return Fail(std::string(kUnexpectedEnd));
  Fail("invalid character " + QuoteChar(in_[pos_]) + " " + std::string(context));
}

void JsonReader::SkipSpace() {
  while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
}

bool JsonReader::AtEnd() {
  if (pos_ < in_.size()) return false;
  Fail(std::string(kUnexpectedEnd));
  return true;
}

// After true, pos_ is on the first byte of the value, so callers may read in_[pos_] without a
// bounds check.
bool JsonReader::StartValue() {
  if (Halted()) return false;
  if (!expect_value_) {
    Fail("json reader misuse: a value was read where none is due");
    return false;
  }
  SkipSpace();
  return !AtEnd();
}

void JsonReader::ValueDone() {
  first_ = false;
  expect_value_ = false;
}

// Moves over whitespace only, so it can be called again before the read. The kind is judged by the
// first byte: "tru" is a Bool here and fails when it is read.
JsonKind JsonReader::Peek() {
  if (!StartValue()) return JsonKind::Invalid;
  switch (in_[pos_]) {
    case '{':
      return JsonKind::Object;
    case '[':
      return JsonKind::Array;
    case '"':
      return JsonKind::String;
    case 't':
    case 'f':
      return JsonKind::Bool;
    case 'n':
      return JsonKind::Null;
    default:
      if (in_[pos_] == '-' || IsDigit(in_[pos_])) return JsonKind::Number;
      FailAtChar("looking for beginning of value");
      return JsonKind::Invalid;
  }
}

bool JsonReader::Begin(char open, bool is_object) {
  if (!StartValue() || in_[pos_] != open) return false;
  // Depth 0 is the top level, so this bound also keeps the index into is_object_ at kMaxDepth or
  // less.
  if (depth_ >= kMaxDepth) {
    Fail("exceeded max depth");
    return false;
  }
  ++pos_;
  ++depth_;
  is_object_[depth_] = is_object;
  first_ = true;
  expect_value_ = false;
  return true;
}

bool JsonReader::BeginObject() { return Begin('{', true); }
bool JsonReader::BeginArray() { return Begin('[', false); }

void JsonReader::Close() {
  ++pos_;
  --depth_;
  // The closed container was itself a value of the one around it. first_ becomes false for that
  // outer one, which now needs a comma before its next entry; Begin had set it to true for the
  // inner one.
  ValueDone();
}

// False means either the end of the object, which is then already closed, or a failure. With a
// null `key` the name is checked for syntax but neither decoded nor charged.
bool JsonReader::NextMemberImpl(std::string_view* key) {
  if (Halted()) return false;
  if (depth_ == 0 || !is_object_[depth_] || expect_value_) {
    Fail("json reader misuse: NextMember outside an object or before the member's value");
    return false;
  }
  SkipSpace();
  if (AtEnd()) return false;
  if (in_[pos_] == '}') {
    Close();
    return false;
  }
  if (!first_) {
    if (in_[pos_] != ',') {
      FailAtChar("after object key:value pair");
      return false;
    }
    ++pos_;
    SkipSpace();
    if (AtEnd()) return false;
  }
  // A closing brace was accepted only before the comma, so {"a":1,} fails here.
  if (in_[pos_] != '"') {
    FailAtChar("looking for beginning of object key string");
    return false;
  }
  if (!(key != nullptr ? DecodeStringView(*key) : SkipString())) return false;
  SkipSpace();
  if (AtEnd()) return false;
  if (in_[pos_] != ':') {
    FailAtChar("after object key");
    return false;
  }
  ++pos_;
  first_ = false;
  expect_value_ = true;
  return true;
}

bool JsonReader::NextMember(std::string_view& key) { return NextMemberImpl(&key); }

bool JsonReader::NextMember(std::string& key) {
  std::string_view view;
  // The view may point into scratch_, so it is copied out at once. When the budget refuses the
  // growth, the reader has failed and `key` keeps its old text.
  if (!NextMemberImpl(&view) || !ChargeGrowth(key, view.size())) return false;
  key.assign(view);
  return true;
}

bool JsonReader::NextItem() {
  if (Halted()) return false;
  if (depth_ == 0 || is_object_[depth_] || expect_value_) {
    Fail("json reader misuse: NextItem outside an array or before the element's value");
    return false;
  }
  SkipSpace();
  if (AtEnd()) return false;
  if (in_[pos_] == ']') {
    Close();
    return false;
  }
  if (!first_) {
    if (in_[pos_] != ',') {
      FailAtChar("after array element");
      return false;
    }
    // A closing bracket after the comma is not looked for here: in [1,] the value is marked as
    // due, and Peek then fails on the bracket.
    ++pos_;
  }
  first_ = false;
  expect_value_ = true;
  return true;
}

// Decodes the string whose opening quote is at pos_ and sets `end` just past its closing quote. On
// success pos_ stays where it is, which lets DecodeString walk the same string twice; on failure
// it moves to the byte the message names.
template <class Out>
bool JsonReader::WalkString(Out& buf, size_t& end) {
  const size_t n = in_.size();
  size_t i = pos_ + 1;
  while (true) {
    const size_t start = i;
    while (i < n && kAsciiPlain[static_cast<unsigned char>(in_[i])]) ++i;
    buf.append(in_.data() + start, i - start);
    if (i >= n) {
      pos_ = n;
      Fail(std::string(kUnexpectedEnd));
      return false;
    }
    const auto c = static_cast<unsigned char>(in_[i]);
    if (c == '"') {
      end = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= n) {
        pos_ = n;
        Fail(std::string(kUnexpectedEnd));
        return false;
      }
      const char e = in_[i + 1];
      char simple = 0;
      switch (e) {
        case '"':
          simple = '"';
          break;
        case '\\':
          simple = '\\';
          break;
        case '/':
          simple = '/';
          break;
        case 'b':
          simple = '\b';
          break;
        case 'f':
          simple = '\f';
          break;
        case 'n':
          simple = '\n';
          break;
        case 'r':
          simple = '\r';
          break;
        case 't':
          simple = '\t';
          break;
        case 'u':
          break;
        default:
          pos_ = i + 1;
          FailAtChar("in string escape code");
          return false;
      }
      if (simple != 0) {
        buf.push_back(simple);
        i += 2;
        continue;
      }
      uint32_t cp;
      if (!Hex4(in_, i + 2, cp)) {
        pos_ = i + 2;
        while (pos_ < n && HexDigitValue(in_[pos_]) >= 0) ++pos_;
        FailAtChar("in \\u hexadecimal character escape");
        return false;
      }
      i += 6;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        // A high surrogate counts only with a low one right after it; a
        // lone one reads as U+FFFD and what follows is read on its own.
        uint32_t low;
        if (i + 1 < n && in_[i] == '\\' && in_[i + 1] == 'u' && Hex4(in_, i + 2, low) && low >= 0xDC00 &&
            low <= 0xDFFF) {
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        } else {
          cp = 0xFFFD;
        }
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        // A high surrogate before it would have consumed this one, so here it stands alone.
        cp = 0xFFFD;
      }
      AppendUtf8(buf, cp);
      continue;
    }
    if (c < 0x20) {
      pos_ = i;
      FailAtChar("in string literal");
      return false;
    }
    const size_t len = ValidUtf8Length(in_.substr(i, 4));
    if (len == 0) {
      // One bad byte becomes three, so the decoded string can be longer than its source; its size
      // has to be counted, not taken from the text. Only one byte is passed, and the next is
      // judged afresh.
      buf.append(kReplacement.data(), kReplacement.size());
      ++i;
    } else {
      buf.append(in_.data() + i, len);
      i += len;
    }
  }
}

bool JsonReader::ChargeGrowth(const std::string& buf, size_t size) {
  // A string that grows takes at least twice what it held (15 bytes in
  // itself: 16 take 31), and one byte more for its end.
  return size <= buf.capacity() || Charge(HeapBlockBytes(std::max(size, 2 * buf.capacity()) + 1));
}

// Whichever path is taken, the syntax is checked and the size charged before `buf` is touched, so
// a failure leaves it as it was.
bool JsonReader::DecodeString(std::string& buf) {
  const auto charge = [&](size_t size) { return ChargeGrowth(buf, size); };
  const size_t start = pos_ + 1;
  const size_t plain_end = PlainRunEnd(start);
  if (plain_end < in_.size() && in_[plain_end] == '"') {  // the usual string: taken as it stands
    if (!charge(plain_end - start)) return false;
    buf.assign(in_.data() + start, plain_end - start);
    pos_ = plain_end + 1;
    return true;
  }
  size_t end = 0;
  // The first walk only counts. The exact size can then be charged before reserve takes the
  // memory.
  ByteCount count;
  if (!WalkString(count, end) || !charge(count.size)) return false;
  buf.clear();
  buf.reserve(count.size);
  WalkString(buf, end);  // the same walk again, which cannot fail now
  pos_ = end;
  return true;
}

// Returns in_.size() when the text ends first, so callers must test the result before they read
// the byte there.
size_t JsonReader::PlainRunEnd(size_t i) const {
  while (i < in_.size() && kAsciiPlain[static_cast<unsigned char>(in_[i])]) ++i;
  return i;
}

// A string of plain ASCII without escapes is given as a view of the input, with no copy and no
// charge. Any other is decoded into scratch_, and its view holds only until the next string is
// decoded there.
bool JsonReader::DecodeStringView(std::string_view& out) {
  const size_t start = pos_ + 1;
  const size_t i = PlainRunEnd(start);
  if (i < in_.size() && in_[i] == '"') {
    out = in_.substr(start, i - start);
    pos_ = i + 1;
    return true;
  }
  if (!DecodeString(scratch_)) return false;
  out = scratch_;
  return true;
}

// Finds the same syntax errors as WalkString but decodes nothing: surrogates are not paired, and
// nothing is charged. Unlike WalkString it moves pos_ past the closing quote itself.
bool JsonReader::SkipString() {
  const size_t n = in_.size();
  size_t i = pos_ + 1;
  while (true) {
    while (i < n && kSkipPlain[static_cast<unsigned char>(in_[i])]) ++i;
    if (i >= n) {
      pos_ = n;
      Fail(std::string(kUnexpectedEnd));
      return false;
    }
    if (in_[i] == '"') {
      pos_ = i + 1;
      return true;
    }
    // Only control characters are left here, as kSkipPlain stops at nothing but them, the quote
    // and the backslash.
    if (in_[i] != '\\') {
      pos_ = i;
      FailAtChar("in string literal");
      return false;
    }
    if (i + 1 >= n) {
      pos_ = n;
      Fail(std::string(kUnexpectedEnd));
      return false;
    }
    switch (in_[i + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        i += 2;
        break;
      case 'u': {
        uint32_t cp;
        if (!Hex4(in_, i + 2, cp)) {
          pos_ = i + 2;
          while (pos_ < n && HexDigitValue(in_[pos_]) >= 0) ++pos_;
          FailAtChar("in \\u hexadecimal character escape");
          return false;
        }
        i += 6;
        break;
      }
      default:
        pos_ = i + 1;
        FailAtChar("in string escape code");
        return false;
    }
  }
}

// Sets `end` and leaves pos_ at the start of the number, so the caller can cut out the lexeme;
// only a failure moves pos_.
bool JsonReader::ScanNumber(size_t& end) {
  const size_t n = in_.size();
  size_t i = pos_;
  const auto fail = [&](std::string_view context) {
    pos_ = i;
    FailAtChar(context);
    return false;
  };
  if (in_[i] == '-') ++i;
  if (i >= n) return fail("in numeric literal");
  // A leading zero ends the integer part. Of 012 only the 0 is taken, and the 1 is then rejected
  // by whatever check comes next, such as the one for a comma.
  if (in_[i] == '0') {
    ++i;
  } else if (IsDigit(in_[i])) {
    while (i < n && IsDigit(in_[i])) ++i;
  } else {
    return fail("in numeric literal");
  }
  if (i < n && in_[i] == '.') {
    ++i;
    if (i >= n || !IsDigit(in_[i])) return fail("after decimal point in numeric literal");
    while (i < n && IsDigit(in_[i])) ++i;
  }
  if (i < n && (in_[i] == 'e' || in_[i] == 'E')) {
    ++i;
    if (i < n && (in_[i] == '+' || in_[i] == '-')) ++i;
    if (i >= n || !IsDigit(in_[i])) return fail("in exponent of numeric literal");
    while (i < n && IsDigit(in_[i])) ++i;
  }
  end = i;
  return true;
}

// Compares byte by byte so that the error names the first wrong one: "nulx" fails at the x,
// expecting 'l'. What follows the literal is left to the next separator check.
bool JsonReader::ExpectLiteral(std::string_view literal) {
  for (size_t k = 0; k < literal.size(); ++k) {
    if (pos_ + k >= in_.size()) {
      pos_ = in_.size();
      Fail(std::string(kUnexpectedEnd));
      return false;
    }
    if (in_[pos_ + k] != literal[k]) {
      pos_ += k;
      FailAtChar("in literal " + std::string(literal) + " (expecting " + QuoteChar(literal[k]) + ")");
      return false;
    }
  }
  pos_ += literal.size();
  ValueDone();
  return true;
}

bool JsonReader::ReadString(std::string& out) {
  if (!StartValue() || in_[pos_] != '"' || !DecodeString(out)) return false;
  ValueDone();
  return true;
}

bool JsonReader::ReadString(std::string_view& out) {
  if (!StartValue() || in_[pos_] != '"' || !DecodeStringView(out)) return false;
  ValueDone();
  return true;
}

bool JsonReader::ReadBool(bool& out) {
  if (!StartValue()) return false;
  // One look at the first letter: a literal cut off at the end leaves pos_
  // at the end of the text, where no byte may be read.
  const char first = in_[pos_];
  if (first != 't' && first != 'f') return false;
  if (!ExpectLiteral(first == 't' ? "true" : "false")) return false;
  out = first == 't';
  return true;
}

bool JsonReader::ReadNull() { return StartValue() && in_[pos_] == 'n' && ExpectLiteral("null"); }

// Gives the digits as a view of the input, unconverted, so that the caller chooses the type and no
// precision is lost here.
bool JsonReader::ReadNumberLexeme(std::string_view& out) {
  if (!StartValue() || (in_[pos_] != '-' && !IsDigit(in_[pos_]))) return false;
  size_t end;
  if (!ScanNumber(end)) return false;
  out = in_.substr(pos_, end - pos_);
  pos_ = end;
  ValueDone();
  return true;
}

// Must follow a Peek that returned `kind`: the string and Bool cases use in_[pos_] without
// checking whether a value is due or the text has ended.
bool JsonReader::SkipScalar(JsonKind kind) {
  switch (kind) {
    case JsonKind::String:
      if (!SkipString()) return false;
      ValueDone();
      return true;
    case JsonKind::Number: {
      std::string_view lexeme;
      return ReadNumberLexeme(lexeme);
    }
    case JsonKind::Bool:
      return ExpectLiteral(in_[pos_] == 't' ? "true" : "false");
    case JsonKind::Null:
      return ExpectLiteral("null");
    default:
      return false;
  }
}

// Uses a loop and the reader's own depth instead of recursion, so nested input takes no call
// stack. A scalar ends it after one round. For [1,[2]] the depth goes to 1, 2, back to 1 and then
// to the base, where the loop stops.
void JsonReader::SkipValue() {
  const int base = depth_;
  do {
    if (depth_ > base) {
      // Inside a container being skipped: move to its next value, or out of it.
      const bool more = is_object_[depth_] ? NextMemberImpl(nullptr) : NextItem();
      // The container has just been closed, or the reader has failed. `continue` goes to the loop
      // condition, which ends the loop if that was the outermost container.
      if (!more) continue;
    }
    switch (const JsonKind kind = Peek()) {
      case JsonKind::Invalid:
        return;
      case JsonKind::Object:
        BeginObject();
        break;
      case JsonKind::Array:
        BeginArray();
        break;
      default:
        SkipScalar(kind);
    }
  } while (depth_ > base && !Halted());
}

bool JsonReader::ReadRaw(std::string_view& out) {
  if (!StartValue()) return false;
  const size_t start = pos_;  // StartValue has passed the leading whitespace
  SkipValue();
  if (Halted()) return false;
  // A view of the input from the first byte of the value to its last, with inner whitespace and
  // escapes as they stand.
  out = in_.substr(start, pos_ - start);
  return true;
}

// Calls itself for nested values; the depth limit in Begin bounds that recursion. On failure `out`
// may hold the part of an array or object read so far.
bool JsonReader::ReadValue(JsonValue& out, std::string_view where) {
  switch (Peek()) {
    case JsonKind::Invalid:
      return false;
    case JsonKind::Null:
      out = JsonValue();
      return ReadNull();
    case JsonKind::Bool: {
      bool b = false;
      if (!ReadBool(b)) return false;
      out = b;
      return true;
    }
    case JsonKind::Number: {
      std::string_view lexeme;
      if (!ReadNumberLexeme(lexeme)) return false;
      double d;
      // A number beyond the range of double, such as 1e400, is well-formed JSON. It is stored as
      // null and noted as a mismatch, and reading goes on with true; the error comes out in
      // Finish.
      if (LexemeToFloat64(lexeme, d)) {
        out = d;
      } else {
        out = JsonValue();
        Mismatch("json: cannot unmarshal number " + Excerpt(lexeme) + " into " +
                 (where.empty() ? std::string("value") : "field " + std::string(where)) + " of type float64");
      }
      return true;
    }
    // A string, an array or an object takes a block of its own (see
    // JsonValue), charged before the value is read.
    case JsonKind::String: {
      std::string s;
      if (!Charge(HeapBlockBytes(sizeof(std::string))) || !ReadString(s)) return false;
      out = std::move(s);
      return true;
    }
    case JsonKind::Array: {
      if (!Charge(HeapBlockBytes(sizeof(JsonValue::Array)))) return false;
      JsonValue::Array items;
      if (BeginArray()) {
        while (NextItem() && GrowFor(items)) {
          items.emplace_back();
          // The result can be ignored: if the element could not be read, the next NextItem returns
          // false and ends the loop.
          ReadValue(items.back(), where);
        }
      }
      out = std::move(items);
      return !Halted();
    }
    case JsonKind::Object: {
      if (!Charge(HeapBlockBytes(sizeof(JsonValue::Object)))) return false;
      JsonValue::Object members;
      if (BeginObject()) {
        std::string key;  // charged as it grows; a new member takes its buffer
        while (NextMember(key)) {
          JsonValue item;
          ReadValue(item, where);
          // A later member replaces an earlier one (the key stays here); a
          // new one costs a tree node and takes the key's buffer.
          auto at = members.lower_bound(key);
          // With {"a":1,"a":2} the second value wins, and no further node is charged.
          if (at != members.end() && at->first == key) {
            at->second = std::move(item);
          } else {
            // A refused charge fails the reader, so the return below the loop gives false.
            if (!Charge(kMapNodeBytes<JsonValue::Object>)) break;
            members.emplace_hint(at, std::move(key), std::move(item));
          }
        }
      }
      out = std::move(members);
      return !Halted();
    }
  }
  return false;
}

void JsonReader::Mismatch(std::string description) {
  // Keeps the first description only and does not halt reading, so a syntax error further on can
  // still be found.
  if (!mismatch_) mismatch_ = std::move(description);
}

void JsonReader::Stop(std::string description) {
  if (!Halted()) stop_error_ = std::move(description);
}

// A syntax or budget failure outranks a stop, and a stop outranks a mismatch. The stop is set
// aside during the final check because a halted reader does not advance, and the loop over the
// open containers would not end.
Status JsonReader::Finish() {
  if (!failed_) {
    // Check the syntax of the rest even after a stop: a text that is not
    // JSON at all must fail as such.
    std::optional<std::string> stop = std::exchange(stop_error_, std::nullopt);
    // The caller may have left a value unread, even the top-level one. It must be passed first,
    // since NextMember and NextItem refuse to go on while a value is due.
    if (expect_value_) SkipValue();
    while (depth_ > 0 && !failed_) {
      const bool more = is_object_[depth_] ? NextMemberImpl(nullptr) : NextItem();
      if (more) SkipValue();
    }
    if (!failed_) {
      SkipSpace();
      // Only whitespace may follow the top-level value.
      if (pos_ < in_.size()) FailAtChar("after top-level value");
    }
    stop_error_ = std::move(stop);
  }
  if (failed_) return Error(error_);
  if (stop_error_) return Error(*stop_error_);
  if (mismatch_) return Error(*mismatch_);
  return std::nullopt;
}

std::string_view JsonKindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::Null:
      return "null";
    case JsonKind::Bool:
      return "bool";
    case JsonKind::Number:
      return "number";
    case JsonKind::String:
      return "string";
    case JsonKind::Array:
      return "array";
    case JsonKind::Object:
      return "object";
    case JsonKind::Invalid:
      break;
  }
  return "invalid value";
}

}  // namespace sdk
