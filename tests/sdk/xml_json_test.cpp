/*
 * Runs the converters between JSON and XML text and compares what they give as exact strings. The
 * root name passed to JsonToXml appears only in the XML and is dropped by XmlToJson, so a round
 * trip returns the first JSON when its keys are already in byte order. Both return an Expected
 * that may hold an error instead of text.
 */
#include "sdk/core/xml_json.h"

#include <gtest/gtest.h>

namespace sdk::internal {
namespace {

// The id is the largest signed 64-bit integer; read through a double it would come back as
// 9223372036854775808.
TEST(XmlJsonTest, FlatModelRoundTrips) {
  const std::string json =
      R"({"count":0,"enabled":true,"id":9223372036854775807,"name":"a \u003cb\u003e \u0026 \"c\" é","off":false,)"
      R"("ratio":-1.5e-7,"when":"2020-01-02T03:04:05.5+05:30"})";
  Expected<std::string> xml = JsonToXml(json, "Job");
  ASSERT_TRUE(xml.has_value()) << xml.error().Text();
  EXPECT_NE(xml->find("<Job><count>0</count><enabled>true</enabled><id>9223372036854775807</id>"), std::string::npos)
      << *xml;
  Expected<std::string> back = XmlToJson(*xml);
  ASSERT_TRUE(back.has_value()) << back.error().Text();
  EXPECT_EQ(*back, json);
}

// An array has no element of its own: its key is repeated for each entry, and the repeats become
// an array again. A lone element reads as a plain value, like item in the next test.
TEST(XmlJsonTest, NestedObjectsAndRepeatedElementsRoundTrip) {
  const std::string json = R"({"owner":{"id":7,"name":"ann"},"pools":[{"id":1},{"id":2}],"tags":["a","b","c"]})";
  Expected<std::string> xml = JsonToXml(json, "root");
  ASSERT_TRUE(xml.has_value());
  EXPECT_NE(xml->find("<tags>a</tags><tags>b</tags><tags>c</tags>"), std::string::npos) << *xml;
  EXPECT_EQ(*XmlToJson(*xml), json);
}

// Only JSON's own spellings become numbers or booleans: 007 has a leading zero and True a capital,
// so both stay strings.
TEST(XmlJsonTest, ReadsTextAsTheScalarItSpells) {
  const char* xml = R"(<?xml version="1.0"?>
<r attr="ignored">
  <int>-12</int><real>1.5E3</real><zip>007</zip><t>true</t><f>false</f><cap>True</cap>
  <empty/><space> a </space><esc>&lt;&amp;&gt;&#233;</esc><cdata><![CDATA[<raw>]]></cdata>
  <!-- a comment -->
  <item><id>1</id></item>
</r>)";
  Expected<std::string> json = XmlToJson(xml);
  ASSERT_TRUE(json.has_value()) << json.error().Text();
  EXPECT_EQ(*json, R"({"cap":"True","cdata":"\u003craw\u003e","empty":"","esc":"\u003c\u0026\u003eé","f":false,)"
                   R"("int":-12,"item":{"id":1},"real":1.5E3,"space":" a ","t":true,"zip":"007"})");
}

// Element names are taken as UTF-8; a byte that is not part of it stands for
// U+FFFD. Names that read the same are one key (an array), and the keys are
// in the byte order of what is written.
TEST(XmlJsonTest, NamesThatAreNotUtf8AreOneKeyInOrder) {
  Expected<std::string> json = XmlToJson("<r><a\xff>1</a\xff><a\xfe>2</a\xfe><b>3</b></r>");
  ASSERT_TRUE(json.has_value()) << json.error().Text();
  EXPECT_EQ(*json, "{\"a\xef\xbf\xbd\":[1,2],\"b\":3}");
  // Raw, \xf0 sorts before \xf5; written, U+FFFD (\xef\xbf\xbd) sorts first.
  json = XmlToJson("<r><x\xf0\x9f\x98\x80>1</x\xf0\x9f\x98\x80><x\xf5>2</x\xf5></r>");
  ASSERT_TRUE(json.has_value()) << json.error().Text();
  EXPECT_EQ(*json, "{\"x\xef\xbf\xbd\":2,\"x\xf0\x9f\x98\x80\":1}");
}

// Entries without a key are named item, at each depth; null becomes an empty element.
TEST(XmlJsonTest, ArraysOutsideObjectsRepeatItem) {
  Expected<std::string> xml = JsonToXml(R"([1,[2,3],null,{"a":"x"}])", "list");
  ASSERT_TRUE(xml.has_value());
  EXPECT_NE(xml->find("<list><item>1</item><item><item>2</item><item>3</item></item><item/><item><a>x</a></item>"
                      "</list>"),
            std::string::npos)
      << *xml;
}

TEST(XmlJsonTest, Failures) {
  EXPECT_FALSE(XmlToJson("<a><b></a>").has_value());
  EXPECT_FALSE(XmlToJson("").has_value());
  EXPECT_FALSE(XmlToJson("just text").has_value());
  // No document type declarations, so no entity definitions to expand.
  EXPECT_FALSE(XmlToJson(R"(<!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><r>&b;</r>)").has_value());
  // The tags balance, so the depth of 100000 is the only reason to refuse this text.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  EXPECT_FALSE(XmlToJson(deep).has_value());

  // A key becomes an element name, which can neither hold a space nor start with a digit.
  EXPECT_FALSE(JsonToXml(R"({"a b":1})", "r").has_value());
  EXPECT_FALSE(JsonToXml(R"({"1a":1})", "r").has_value());
  EXPECT_FALSE(JsonToXml(R"({"a":1})", "bad name").has_value());
  // XML has no way to write the character U+0000, not even as a reference.
  EXPECT_FALSE(JsonToXml(R"({"a":"nul\u0000"})", "r").has_value());
  EXPECT_FALSE(JsonToXml(R"({"a":1)", "r").has_value());
  EXPECT_FALSE(JsonToXml(R"({"a b":1,)", "r").has_value());
}

}  // namespace
}  // namespace sdk::internal
