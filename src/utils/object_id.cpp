/*
 * Converts object ids between 24 hexadecimal digits and twelve bytes; the yes-or-no check runs the
 * same parser, so both accept exactly the same texts.
 */
#include "src/utils/object_id.h"

#include "sdk/core/ascii.h"

namespace kv {
namespace {


}  // namespace

std::optional<ObjectId> ObjectId::Parse(std::string_view text) {
  ObjectId id;
  if (text.size() != 2 * id.bytes_.size()) return std::nullopt;
  for (size_t i = 0; i < id.bytes_.size(); ++i) {
    const int high = sdk::HexDigitValue(text[2 * i]);
    const int low = sdk::HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The first digit of a pair is the high half: "a7" gives 10 * 16 + 7 = 167.
    id.bytes_[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return id;
}

std::string ObjectId::Hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes_.size());
  for (uint8_t byte : bytes_) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
  return out;
}

uint32_t ObjectId::CreationSeconds() const {
  // Widening the bytes to uint32_t before the shift keeps a first byte of 0x80 or more out of
  // int's sign bit.
  return (uint32_t{bytes_[0]} << 24) | (uint32_t{bytes_[1]} << 16) | (uint32_t{bytes_[2]} << 8) | bytes_[3];
}

bool IsObjectId(std::string_view text) { return ObjectId::Parse(text).has_value(); }

}  // namespace kv
