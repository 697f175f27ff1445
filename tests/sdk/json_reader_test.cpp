#include "sdk/core/json_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/model_support.h"

namespace sdk {
namespace {

// Skips the whole text and gives Finish's outcome.
Status Check(std::string_view text) {
  JsonReader r(text);
  r.SkipValue();
  return r.Finish();
}

TEST(JsonReaderTest, SyntaxErrors) {
  const struct {
    std::string text;
    const char* error;  // nullptr: any text
  } cases[] = {
      {"", "unexpected end of JSON input"},
      {"   ", "unexpected end of JSON input"},
      {"{", "unexpected end of JSON input"},
      {"[1,2", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {"[,1]", "invalid character ',' looking for beginning of value"},
      {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
      {"{,}", "invalid character ',' looking for beginning of object key string"},
      {"{\"a\" 1}", "invalid character '1' after object key"},
      {"{\"a\":1 \"b\":2}", "invalid character '\"' after object key:value pair"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {"[1 2]", "invalid character '2' after array element"},
      {"{}x", "invalid character 'x' after top-level value"},
      {"[] []", "invalid character '[' after top-level value"},
      {"01", "invalid character '1' after top-level value"},
      {"1.", nullptr},
      {"1.e5", nullptr},
      {".5", nullptr},
      {"-", nullptr},
      {"-a", nullptr},
      {"1e", nullptr},
      {"1e+", nullptr},
      {"+1", nullptr},
      {"NaN", nullptr},
      {"tru", "unexpected end of JSON input"},
      {"trUe", nullptr},
      {"nul", nullptr},
      {"truex", nullptr},
      {"'a'", nullptr},
      {"\"\\x\"", "invalid character 'x' in string escape code"},
      {"\"\\u12\"", nullptr},
      {"\"\\u12g4\"", nullptr},
      {"\"\\ud800\\uzzzz\"", nullptr},
      {"\"a\x01z\"", "invalid character '\\x01' in string literal"},
      {"\"tab\there\"", nullptr},
      {"\"line\nbreak\"", nullptr},
      {"\xEF\xBB\xBF{}", "invalid character '\\xef' looking for beginning of value"},
      {"{\"k\x01\":1}", nullptr},
  };
  for (const auto& c : cases) {
    JsonReader r(c.text);
    r.SkipValue();
    Status s = r.Finish();
    ASSERT_TRUE(s.has_value()) << c.text;
    EXPECT_TRUE(r.Failed()) << c.text;
    if (c.error != nullptr) {
      EXPECT_EQ(s->Text(), c.error) << c.text;
    }
  }
}

TEST(JsonReaderTest, ValidTextsPass) {
  const char* cases[] = {
      "0",
      "-0",
      "-0.0e-0",
      "1E5",
      "\"\"",
      "[]",
      "{}",
      "[[[]],{}]",
      " \t\r\n{ \"a\" : [ 1 , -0.5e+3 , true , false , null , \"x\\u00e9\\/\" ] , \"\\u0000\" : {} } \n",
      "\"\\ud83d\\ude00 \xff raw bytes pass\"",
  };
  for (const char* text : cases) EXPECT_FALSE(Check(text).has_value()) << text;
}

TEST(JsonReaderTest, DecodesStrings) {
  const struct {
    std::string json;
    std::string value;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", "é€"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud83d\ude00")", "😀"},
      {R"("\ud800")", "\uFFFD"},         // a lone high surrogate
      {R"("\udc00x")", "\uFFFDx"},       // a lone low surrogate
      {R"("\ud800\u0041")", "\uFFFDA"},  // high surrogate, then no low one
      {R"("\ud800\ud800\udc00")", "\uFFFD\U00010000"},
      {"\"é€😀\"", "é€😀"},
      {"\"\x7f\"", "\x7f"},
      {"\"a\xff"
       "b\"",
       "a\uFFFDb"},
      {"\"\xe2\x82\"", "\uFFFD\uFFFD"},            // cut short before the quote
      {"\"\xed\xa0\x80\"", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\"\xc0\xaf\"", "\uFFFD\uFFFD"},            // an overlong form
  };
  for (const auto& c : cases) {
    std::string s;
    JsonReader r(c.json);
    EXPECT_TRUE(r.ReadString(s)) << c.json;
    EXPECT_EQ(s, c.value) << c.json;
    EXPECT_FALSE(r.Finish().has_value());

    std::string_view view;
    JsonReader rv(c.json);
    EXPECT_TRUE(rv.ReadString(view));
    EXPECT_EQ(view, c.value) << c.json;

    // Keys are decoded the same way.
    const std::string object = "{" + c.json + ":1}";
    JsonReader rk(object);
    std::string key;
    ASSERT_TRUE(rk.BeginObject());
    ASSERT_TRUE(rk.NextMember(key));
    EXPECT_EQ(key, c.value) << object;
  }
}

TEST(JsonReaderTest, KeepsNumberLexemes) {
  for (const char* n : {"-0.0", "12345678901234567890", "1e400", "-1.5E-7", "0"}) {
    JsonReader r(n);
    EXPECT_EQ(r.Peek(), JsonKind::Number);
    std::string_view lexeme;
    ASSERT_TRUE(r.ReadNumberLexeme(lexeme));
    EXPECT_EQ(lexeme, n);
    EXPECT_FALSE(r.Finish().has_value());
  }
}

TEST(JsonReaderTest, ReadRawGivesTheValueAsWritten) {
  const struct {
    std::string text;
    std::string raw;
  } cases[] = {
      {R"( "a\u00e9\/\"" )", R"("a\u00e9\/\"")"},
      {"\t-1.50e3\n", "-1.50e3"},
      {"true", "true"},
      {"null ", "null"},
      {"[]", "[]"},
      {R"( { "a" : [ 1 , { "b" : "]}" } ] ,"a":2 } )", R"({ "a" : [ 1 , { "b" : "]}" } ] ,"a":2 })"},
  };
  for (const auto& c : cases) {
    JsonReader r(c.text);
    std::string_view raw;
    ASSERT_TRUE(r.ReadRaw(raw)) << c.text;
    EXPECT_EQ(raw, c.raw);
    EXPECT_FALSE(r.Finish().has_value()) << c.text;
  }

  // Inside a container: the span stops before the comma, and reading goes on.
  JsonReader r(R"({"a" : {"x": [1, "\\"]} , "b": 2})");
  std::string key;
  std::string_view raw;
  ASSERT_TRUE(r.BeginObject());
  ASSERT_TRUE(r.NextMember(key));
  ASSERT_TRUE(r.ReadRaw(raw));
  EXPECT_EQ(raw, R"({"x": [1, "\\"]})");
  ASSERT_TRUE(r.NextMember(key));
  EXPECT_EQ(key, "b");
  ASSERT_TRUE(r.ReadRaw(raw));
  EXPECT_EQ(raw, "2");
  EXPECT_FALSE(r.NextMember(key));
  EXPECT_FALSE(r.Finish().has_value());
}

TEST(JsonReaderTest, ReadRawChecksTheSyntax) {
  const std::string too_deep =
      std::string(JsonReader::kMaxDepth + 1, '[') + std::string(JsonReader::kMaxDepth + 1, ']');
  for (const std::string& text : {std::string("[1, 2"), std::string(R"({"a": tru})"), std::string(R"(["\x"])"),
                                  std::string("[1,]"), std::string(""), too_deep}) {
    JsonReader r(text);
    std::string_view raw = "untouched";
    EXPECT_FALSE(r.ReadRaw(raw)) << text;
    EXPECT_EQ(raw, "untouched");
    EXPECT_TRUE(r.Failed()) << text;
    EXPECT_TRUE(r.Finish().has_value());
  }

  // Misuse: no value is due after a container's last value.
  JsonReader r("[1]");
  std::string_view raw;
  ASSERT_TRUE(r.BeginArray());
  ASSERT_TRUE(r.NextItem());
  ASSERT_TRUE(r.ReadRaw(raw));
  EXPECT_FALSE(r.ReadRaw(raw));
  EXPECT_TRUE(r.Failed());
}

TEST(JsonReaderTest, WalksObjectsAndArraysInDocumentOrder) {
  JsonReader r(R"({"b":1, "a":[true,null,"x"], "b":{"c":2}, "d":"skipped"})");
  std::vector<std::string> keys;
  std::string key;
  ASSERT_TRUE(r.BeginObject());
  while (r.NextMember(key)) {
    keys.push_back(key);
    if (key == "a") {
      ASSERT_TRUE(r.BeginArray());
      ASSERT_TRUE(r.NextItem());
      bool b = false;
      EXPECT_TRUE(r.ReadBool(b));
      EXPECT_TRUE(b);
      ASSERT_TRUE(r.NextItem());
      EXPECT_EQ(r.Peek(), JsonKind::Null);
      EXPECT_TRUE(r.ReadNull());
      ASSERT_TRUE(r.NextItem());
      std::string s;
      EXPECT_FALSE(r.ReadBool(b));  // another kind: false, nothing consumed
      EXPECT_TRUE(r.ReadString(s));
      EXPECT_EQ(s, "x");
      EXPECT_FALSE(r.NextItem());
    } else {
      r.SkipValue();
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b", "d"}));
  EXPECT_FALSE(r.Finish().has_value());
}

TEST(JsonReaderTest, ReadsFreeFormValues) {
  JsonReader r(R"({"b":[1,"x",null,true,-0],"a":{"c":{}},"a2":[],"b":[2.5]})");
  JsonValue v;
  ASSERT_TRUE(r.ReadValue(v));
  EXPECT_FALSE(r.Finish().has_value());
  const JsonValue want(JsonValue::Object{
      {"a", JsonValue::Object{{"c", JsonValue::Object{}}}},
      {"a2", JsonValue::Array{}},
      {"b", JsonValue::Array{2.5}},  // the later member replaces the earlier one
  });
  EXPECT_EQ(v, want);
}

// The budget counts the heap block of each string decoded into a caller's
// std::string, sized once to its decoded length (escapes and invalid bytes
// included) and its end, as the heap takes it (HeapBlockBytes: a word more,
// rounded to 16), and the blocks of free-form values; a view into the text
// costs nothing. Past the budget reading fails, naming it, and nothing is
// kept.
TEST(JsonReaderTest, TheBudgetCountsWhatIsBuilt) {
  const std::string plain = std::string("\"").append(100, 'a').append("\"");
  const struct {
    std::string text;
    std::size_t budget;
    std::size_t charged;  // when it fits
  } strings[] = {
      {plain, 112, 112},    // 101 bytes and the heap's word, rounded to 16
      {"\"short\"", 0, 0},  // held in the string itself
      {std::string("\"").append(20, 'a').append("\""), 48, 48},  // a string that grows takes twice the 15 it held
      {std::string("\"").append(30, 'a').append("\\u00e9\\n\xff\""), 48, 48},  // 30 + 2 + 1 + 3 bytes, and the end
  };
  for (const auto& c : strings) {
    SCOPED_TRACE(c.text);
    JsonReader fits(c.text, JsonOrigin::kJson, c.budget);
    std::string s;
    ASSERT_TRUE(fits.ReadString(s));
    EXPECT_EQ(fits.Charged(), c.charged);
    EXPECT_EQ(fits.Charged(), s.capacity() > 15 ? HeapBlockBytes(s.capacity() + 1) : 0)
        << "charged what the string holds";
    EXPECT_FALSE(fits.Finish().has_value());
    if (c.budget == 0) continue;
    JsonReader over(c.text, JsonOrigin::kJson, c.budget - 1);
    std::string kept = "old";
    EXPECT_FALSE(over.ReadString(kept));
    EXPECT_EQ(kept, "old");
    EXPECT_TRUE(over.OverBudget());
    const Status status = over.Finish();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->Text(), "the decoded answer would take more than " + std::to_string(c.budget - 1) + " bytes");
  }

  JsonReader view(plain, JsonOrigin::kJson, 0);
  std::string_view text;
  ASSERT_TRUE(view.ReadString(text));
  EXPECT_EQ(view.Charged(), 0u);

  // A member's key is charged before it is built, like a string: past the
  // budget it is not made, and reading stops there, before the member's
  // value (a free-form object's or a map's alike).
  const std::string key(64, 'k');
  const std::string member = "{\"" + key + "\":1}";
  for (const std::size_t budget : {std::size_t{79}, std::size_t{80}}) {
    JsonReader keys(member, JsonOrigin::kJson, budget);
    std::string got = "old";
    ASSERT_TRUE(keys.BeginObject());
    EXPECT_EQ(keys.NextMember(got), budget == 80);
    EXPECT_EQ(got, budget == 80 ? key : "old");
    EXPECT_EQ(keys.Charged(), budget == 80 ? 80u : 0u);
  }
  const std::string bad_value = "{\"" + key + "\":!}";
  JsonReader free_form(bad_value, JsonOrigin::kJson, 64);
  JsonValue object;
  EXPECT_FALSE(free_form.ReadValue(object));
  EXPECT_TRUE(free_form.OverBudget());
  EXPECT_EQ(free_form.Finish()->Text(), "the decoded answer would take more than 64 bytes");
  std::map<std::string, int> map;
  const Status map_status = UnmarshalJSON(bad_value, map, JsonOrigin::kJson, 64);
  ASSERT_TRUE(map_status.has_value());
  EXPECT_EQ(map_status->Text(), "the decoded answer would take more than 64 bytes");

  EXPECT_EQ(DecodedBudgetText(std::size_t{1} << 30), "the decoded answer would take more than 1024 MiB");
}

// A free-form value is charged every block it takes, before it is made: a
// string's, an array's or an object's own block (a value itself is two
// words, held where it is), an array's buffer each time it grows (the
// buffers it let go count too: the old one is held while the elements move),
// an object's entries with their tree nodes. A whole answer of such values
// thus stops at the budget with its message, whatever its shape.
TEST(JsonReaderTest, TheBudgetCountsEveryBlockOfAFreeFormValue) {
  static_assert(sizeof(JsonValue) == 16);
  const std::size_t string_block = HeapBlockBytes(sizeof(std::string));  // 48
  const std::size_t array_block = HeapBlockBytes(sizeof(JsonValue::Array));  // 32
  const std::size_t object_block = HeapBlockBytes(sizeof(JsonValue::Object));  // 64
  const std::size_t entry = kMapNodeBytes<JsonValue::Object>;  // 96
  std::string zeros = "[0";
  for (int i = 1; i < 500; ++i) zeros += ",0";
  zeros += "]";
  const struct {
    std::string text;
    std::size_t charged;
  } cases[] = {
      {"0", 0},
      {"null", 0},
      {"\"short\"", string_block},
      {"[]", array_block},
      {"[0,0,0,0]", array_block + HeapBlockBytes(4 * 16)},
      {"[0,0,0,0,0]", array_block + HeapBlockBytes(4 * 16) + HeapBlockBytes(8 * 16)},
      // 500 elements: buffers of 4, 8, ... 512 elements, each charged.
      {zeros, array_block + [] {
         std::size_t sum = 0;
         for (std::size_t n = 4; n <= 512; n *= 2) sum += HeapBlockBytes(n * 16);
         return sum;
       }()},
      {"{}", object_block},
      {R"({"a":0})", object_block + entry},
      {R"({"a":0,"a":1})", object_block + entry},  // a repeated key takes no second entry
      {R"({"a":[[]]})", object_block + entry + 2 * array_block + HeapBlockBytes(4 * 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    JsonReader fits(c.text, JsonOrigin::kJson, c.charged);
    JsonValue v;
    EXPECT_TRUE(fits.ReadValue(v));
    EXPECT_EQ(fits.Charged(), c.charged);
    EXPECT_FALSE(fits.Finish().has_value());
    if (c.charged == 0) continue;
    JsonReader over(c.text, JsonOrigin::kJson, c.charged - 1);
    EXPECT_FALSE(over.ReadValue(v));
    EXPECT_TRUE(over.OverBudget());
    const Status status = over.Finish();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->Text(), "the decoded answer would take more than " + std::to_string(c.charged - 1) + " bytes");
  }
}

TEST(JsonReaderTest, FreeFormNumberOutOfRangeIsAMismatch) {
  JsonReader r(R"([1e400, 2, -1e-400])");
  JsonValue v;
  r.ReadValue(v, "Facet.val");
  Status s = r.Finish();
  ASSERT_TRUE(s.has_value());
  EXPECT_FALSE(r.Failed());
  EXPECT_EQ(s->Text(), "json: cannot unmarshal number 1e400 into field Facet.val of type float64");
  ASSERT_EQ(v.AsArray().size(), 3u);
  EXPECT_TRUE(v.AsArray()[0].IsNull());
  EXPECT_EQ(v.AsArray()[1].AsNumber(), 2);
  EXPECT_TRUE(std::signbit(v.AsArray()[2].AsNumber()));  // underflow rounds to -0
}

TEST(JsonReaderTest, NestingDeeperThanTheLimitFailsCleanly) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_FALSE(Check(nested(JsonReader::kMaxDepth)).has_value());
  Status s = Check(nested(JsonReader::kMaxDepth + 1));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Text(), "exceeded max depth");

  for (const std::string& text : {nested(600), std::string(100000, '['), std::string(100000, '{') + "}", [] {
                                    std::string t;
                                    for (int i = 0; i < 600; ++i) t += "{\"a\":";
                                    return t + "1" + std::string(600, '}');
                                  }()}) {
    EXPECT_TRUE(Check(text).has_value());
    JsonReader r(text);
    JsonValue v;
    EXPECT_FALSE(r.ReadValue(v));
    EXPECT_TRUE(r.Finish().has_value());
    EXPECT_TRUE(r.Failed());
  }

  const std::string deepest = nested(JsonReader::kMaxDepth);
  JsonReader r(deepest);
  JsonValue v;
  EXPECT_TRUE(r.ReadValue(v));
  EXPECT_FALSE(r.Finish().has_value());
}

TEST(JsonReaderTest, FinishOrdersSyntaxStopAndMismatch) {
  {
    JsonReader r(R"({"a":1,"b":2})");
    r.Mismatch("first");
    r.Mismatch("second");
    Status s = r.Finish();  // the unread members are skipped
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Text(), "first");
    EXPECT_FALSE(r.Failed());
  }
  {
    JsonReader r(R"({"a":1,"b":2} )");
    std::string key;
    ASSERT_TRUE(r.BeginObject());
    ASSERT_TRUE(r.NextMember(key));
    r.Mismatch("mismatch");
    r.Stop("stopped");
    EXPECT_EQ(r.Peek(), JsonKind::Invalid);  // reading has ended
    EXPECT_FALSE(r.NextMember(key));
    Status s = r.Finish();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Text(), "stopped");
    EXPECT_TRUE(r.Stopped());
    EXPECT_FALSE(r.Failed());
  }
  {
    // A syntax error after the stop still counts: the text is not JSON.
    JsonReader r(R"({"a":"x","b":[1,}])");
    std::string key;
    ASSERT_TRUE(r.BeginObject());
    ASSERT_TRUE(r.NextMember(key));
    r.SkipValue();
    r.Stop("stopped");
    Status s = r.Finish();
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(s->Text(), "invalid character '}' looking for beginning of value");
  }
}

TEST(JsonReaderTest, LexemeToFloat) {
  float f = 1;
  EXPECT_TRUE(LexemeToFloat32("-0.0", f));
  EXPECT_TRUE(f == 0 && std::signbit(f));
  EXPECT_TRUE(LexemeToFloat32("1e-50", f));
  EXPECT_EQ(f, 0);
  EXPECT_TRUE(LexemeToFloat32("1e-40", f));  // subnormal
  EXPECT_GT(f, 0);
  EXPECT_TRUE(LexemeToFloat32("3.4028235e38", f));
  EXPECT_EQ(f, std::numeric_limits<float>::max());
  EXPECT_FALSE(LexemeToFloat32("3.5e38", f));
  EXPECT_FALSE(LexemeToFloat32("1e39", f));
  EXPECT_FALSE(LexemeToFloat32("-100000000000000000000000000000000000000000", f));
  // Just above the midpoint between 1 and the next float: read straight into
  // a float it rounds up; through a double it would land on the midpoint
  // and round to even (1).
  EXPECT_TRUE(LexemeToFloat32("1.00000005960464477539062501", f));
  EXPECT_EQ(f, std::nextafter(1.0f, 2.0f));

  double d = 1;
  EXPECT_FALSE(LexemeToFloat64("1e400", d));
  EXPECT_TRUE(LexemeToFloat64("0.0000001e-400", d));
  EXPECT_EQ(d, 0);
  EXPECT_TRUE(LexemeToFloat64("9007199254740993", d));
  EXPECT_EQ(d, 9007199254740992.0);
}

// Texts that are not JSON numbers are refused, whatever the standard
// conversion would make of them, and a long run of odd characters after an
// out-of-range exponent overflows nothing.
TEST(JsonReaderTest, LexemeToFloatRefusesWhatIsNotAJsonNumber) {
  const std::string texts[] = {
      "",
      "-",
      "+1",
      "1.",
      ".5",
      "01",
      "-01",
      "1e",
      "1e+",
      "1E-",
      "inf",
      "-inf",
      "nan",
      "NaN",
      "0x1p3",
      "1e5 ",
      " 1",
      "1..2",
      "1e5e5",
      "1-",
      "1e999" + std::string(40, '/'),
      std::string(400, '1') + "x",
      "1e-999" + std::string(40, '\xff'),
      std::string(1000, '9') + "e" + std::string(1000, '9') + "!",
  };
  for (const std::string& text : texts) {
    float f = 7;
    double d = 7;
    EXPECT_FALSE(LexemeToFloat32(text, f)) << text;
    EXPECT_FALSE(LexemeToFloat64(text, d)) << text;
    EXPECT_EQ(f, 7) << text;
    EXPECT_EQ(d, 7) << text;
  }
  double d = 0;
  EXPECT_TRUE(LexemeToFloat64("-0.5E+1", d));
  EXPECT_EQ(d, -5);
  EXPECT_TRUE(LexemeToFloat64(std::string(400, '1') + "e-1000", d));
  EXPECT_EQ(d, 0);
  EXPECT_FALSE(LexemeToFloat64(std::string(400, '1'), d));
}

// A literal cut off at the end of the text fails cleanly, reading no byte
// past it. Each text is held in a buffer of exactly its size, so a read past
// the end is caught by the address sanitizer as well as by the library's
// assertions.
TEST(JsonReaderTest, CutLiteralsStopAtTheEnd) {
  for (std::string_view text : {"[tru", "[t", "{\"recursive\":tru", "fals", "[f", "nul", "[n", "t"}) {
    SCOPED_TRACE(text);
    std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const std::string_view held(exact.get(), text.size());

    JsonReader r(held);
    bool b = false;
    if (r.BeginArray()) {
      ASSERT_TRUE(r.NextItem());
    } else if (r.BeginObject()) {
      std::string key;
      ASSERT_TRUE(r.NextMember(key));
    }
    if (r.Peek() == JsonKind::Bool) {
      EXPECT_FALSE(r.ReadBool(b));
    } else {
      EXPECT_FALSE(r.ReadNull());
    }
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(r.Finish().has_value());

    JsonReader skipped(held);
    skipped.SkipValue();
    EXPECT_TRUE(skipped.Finish().has_value());
  }
}

}  // namespace
}  // namespace sdk
