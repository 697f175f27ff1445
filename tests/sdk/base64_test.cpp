#include "sdk/core/base64.h"

#include <string>

#include <gtest/gtest.h>

namespace sdk::internal {
namespace {

struct Case {
  std::string in;
  std::string out;
};

TEST(Base64EncodeTest, EncodesWithStandardAlphabetAndPadding) {
  using namespace std::string_literals;
  const Case cases[] = {
      // The test vectors of RFC 4648, section 10: no, two and one "=".
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // High bytes must not be sign-extended; the last two alphabet
      // characters are "+" and "/" (not the URL-safe "-" and "_").
      {"\xFB\xFF\xBF", "+/+/"},
      {"\xFF\xFF\xFF\xFF", "/////w=="},
      {"\x00\x00\x00"s, "AAAA"},
      {"\x00"s, "AA=="},
      // A user name and password as sent in basic authorisation.
      {"user:pa ss", "dXNlcjpwYSBzcw=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.in), c.out) << "input of " << c.in.size() << " bytes";
  }
}

}  // namespace
}  // namespace sdk::internal
