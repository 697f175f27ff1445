// What a message quotes of a text from elsewhere.
#include "sdk/core/excerpt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The excerpt of parts joined is the excerpt of their join, whatever falls at
// the cut: a part, the separator, a character across two parts.
TEST(Excerpt, OfJoinedPartsIsTheExcerptOfTheirJoin) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"", ""},
      {"one", "two"},
      {std::string(99, 'a'), std::string(99, 'b')},      // 200 bytes with the separator
      {std::string(99, 'a'), std::string(100, 'b')},     // one more
      {std::string(199, 'a'), "b"},                      // the cut inside the separator
      {std::string(197, 'a'), "\xe2\x82\xac"},           // a character across the cut
      {std::string(196, 'a'), "\xf0\x9f\x98\x80", "b"},  // a longer one
      {std::string(1 << 20, '\xff'), "tail"},
      std::vector<std::string>(100000, "m"),
  };
  for (const auto& parts : cases) {
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) joined.append(i > 0 ? ", " : "").append(parts[i]);
    EXPECT_EQ(JoinedExcerpt(parts, ", "), Excerpt(joined)) << parts.size() << " parts, " << joined.size() << " bytes";
  }
}

// A text is masked before it is cut: wherever the cut falls in an address
// (before its ':', inside the password, on an '@'), no byte of the password
// is quoted, from one text or from the head of joined messages.
TEST(Excerpt, ATextIsMaskedBeforeItIsCut) {
  const std::string addresses[] = {
      "http://u:p@SECRETSECRET@h failed",
      "kal://bob:2024!SECRET@h",
      "bob:SECRETPASSWORD@h",
      "\"http://u:a\"SECRET@h\" failed",
      "'http://alice:SECRETSECRET': reason",
  };
  for (const std::string& address : addresses) {
    for (size_t offset = 0; offset <= address.size(); ++offset) {
      // The cut falls `offset` bytes into the address.
      const std::string text = std::string(kExcerptBytes - offset, 'a') + " " + address;
      const std::string parts[] = {std::string(kExcerptBytes - offset - 2, 'a'), address};
      for (const std::string& excerpt : {Excerpt(text), JoinedExcerpt(parts, ", ")}) {
        EXPECT_EQ(excerpt.find("SEC"), std::string::npos) << address << " cut at " << offset << ": " << excerpt;
        EXPECT_EQ(excerpt.find("2024"), std::string::npos) << address << " cut at " << offset << ": " << excerpt;
      }
    }
  }
  EXPECT_EQ(Excerpt("a http://u:p@SECRET@h b"), "a http://u:xxxxx@h b");
  EXPECT_EQ(Excerpt(std::string(190, 'a') + " http://u:p@SECRETSECRET@h failed"),
            std::string(190, 'a') + " http://u:... (14 more bytes)");
}

}  // namespace
}  // namespace sdk
