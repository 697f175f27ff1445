/*
 * Exercises the header container and the status text lookup. Names given to Add, Set, Get, Values
 * and Del are brought to one canonical spelling, so callers may write them in any case, while
 * AddRaw stores a name as it is. Fields sit in a list whose order is that of first insertion, and
 * each holds its values in the order added.
 */
#include <gtest/gtest.h>

#include "sdk/core/http.h"

namespace sdk::internal {
namespace {

TEST(HeaderTest, CanonicalKey) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"content-type", "Content-Type"},
      {"CONTENT-TYPE", "Content-Type"},
      {"x-api-KEY", "X-Api-Key"},
      {"www-authenticate", "Www-Authenticate"},
      {"-leading", "-Leading"},
      {"a--b", "A--B"},
      {"x_y.z", "X_y.z"},
      {"refresh-token", "Refresh-Token"},
      {"", ""},
      // A character outside the token set leaves the name alone.
      {"bad name", "bad name"},
      {"x-a:b", "x-a:b"},
      {"x-\xc3\xa9", "x-\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(Header::CanonicalKey(c.in), c.want) << c.in;
}

TEST(HeaderTest, FieldsKeepFirstAddedOrderAndEveryValue) {
  Header h;
  h.Add("accept", "application/json");
  h.Add("authorization", "Bearer a");
  h.Add("ACCEPT", "text/plain");
  h.AddRaw("x-raw", "1");
  h.Add("Authorization", "Basic b");

  // Five additions make three fields, since ACCEPT joins accept. The assertion stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(h.Fields().size(), 3u);
  EXPECT_EQ(h.Fields()[0].name, "Accept");
  EXPECT_EQ(h.Fields()[0].values, (std::vector<std::string>{"application/json", "text/plain"}));
  EXPECT_EQ(h.Fields()[1].name, "Authorization");
  EXPECT_EQ(h.Fields()[1].values, (std::vector<std::string>{"Bearer a", "Basic b"}));
  EXPECT_EQ(h.Fields()[2].name, "x-raw");
  EXPECT_EQ(h.Get("authorization"), "Bearer a");
}

TEST(HeaderTest, SetReplacesInPlaceAndDelRemoves) {
  Header h;
  h.Add("A", "1");
  h.Add("B", "2");
  h.Add("a", "3");
  // At this point A holds 1 and 3; Set drops both but keeps the field's place. For c, which has no
  // field yet, it appends one under the canonical name C.
  h.Set("a", "4");
  h.Set("c", "5");
  ASSERT_EQ(h.Fields().size(), 3u);
  EXPECT_EQ(h.Fields()[0].name, "A");
  EXPECT_EQ(h.Fields()[0].values, std::vector<std::string>{"4"});
  EXPECT_EQ(h.Fields()[2].name, "C");

  h.Del("b");
  ASSERT_EQ(h.Fields().size(), 2u);
  // Values tells an absent field apart by a null pointer, so callers must check it; Get gives an
  // empty string instead.
  EXPECT_EQ(h.Values("B"), nullptr);
  EXPECT_EQ(h.Get("B"), "");
  EXPECT_FALSE(h.Empty());
}

TEST(HeaderTest, RawNamesAreFoundOnlyByTheirExactSpelling) {
  Header h;
  h.AddRaw("content-type", "text/plain");
  // Lookups go by the canonical form, which a raw lower-case name is not.
  EXPECT_EQ(h.Get("content-type"), "");
  EXPECT_EQ(h.Values("Content-Type"), nullptr);
  h.AddRaw("Content-Type", "application/json");
  EXPECT_EQ(h.Get("content-type"), "application/json");
  // The two spellings stay separate fields, as AddRaw doesn't merge them.
  EXPECT_EQ(h.Fields().size(), 2u);
}

TEST(StatusTextTest, KnownAndUnknownCodes) {
  EXPECT_EQ(StatusText(200), "OK");
  EXPECT_EQ(StatusText(302), "Found");
  EXPECT_EQ(StatusText(404), "Not Found");
  EXPECT_EQ(StatusText(413), "Request Entity Too Large");
  EXPECT_EQ(StatusText(511), "Network Authentication Required");
  EXPECT_EQ(StatusText(299), "");
  EXPECT_EQ(StatusText(0), "");
  EXPECT_EQ(StatusText(-1), "");
}

}  // namespace
}  // namespace sdk::internal
