// Object ids: 12 bytes written as 24 hexadecimal digits, whose first four
// bytes hold the id's creation time in seconds since 1970-01-01 00:00:00 UTC.
// Task and execution ids are object ids.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

class ObjectId {
 public:
  // The id of exactly 24 hexadecimal digits (either letter case); nothing
  // for any other text.
  static std::optional<ObjectId> Parse(std::string_view text);

  // All twelve bytes zero: what an unreadable id shows as.
  ObjectId() = default;

  // 24 lower-case hexadecimal digits.
  std::string Hex() const;
  // The first four bytes, big-endian, as an unsigned number of seconds.
  uint32_t CreationSeconds() const;

 private:
  std::array<uint8_t, 12> bytes_{};
};

// Whether the text is an object id (24 hexadecimal digits).
bool IsObjectId(std::string_view text);

}  // namespace kv
