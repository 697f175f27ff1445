// What a message quotes of a text from elsewhere.
#include "sdk/core/excerpt.h"

#include <gtest/gtest.h>

#include <string>

namespace sdk {
namespace {

TEST(Excerpt, AShortTextWholeALongOneCutAtACharacterWithWhatWasLeftOut) {
  const std::string a200(200, 'a');
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", ""},
      {a200, a200},
      {a200 + "b", a200 + "... (1 more bytes)"},
      {std::string(1 << 20, '7'), std::string(200, '7') + "... (1048376 more bytes)"},
      // A character across the cut is left out whole.
      {std::string(199, 'a') + "\xe2\x82\xac" + "b", std::string(199, 'a') + "... (4 more bytes)"},
      {std::string(198, 'a') + "\xf0\x9f\x98\x80", std::string(198, 'a') + "... (4 more bytes)"},
      {std::string(197, 'a') + "\xf0\x9f\x98\x80", std::string(197, 'a') + "... (4 more bytes)"},
      {std::string(196, 'a') + "\xf0\x9f\x98\x80", std::string(196, 'a') + "\xf0\x9f\x98\x80"},
      // Broken bytes are cut where they fall: at most three are stepped over.
      {std::string(201, '\x80'), std::string(197, '\x80') + "... (4 more bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Excerpt(c.text), c.want) << c.text.size();
  }
}

}  // namespace
}  // namespace sdk
