#include "sdk/core/json_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "sdk/core/json_reader.h"

namespace sdk {
namespace {

std::string WriteString(std::string_view s) {
  JsonWriter w;
  w.String(s);
  return w.Take();
}

TEST(JsonWriterTest, StringEscapes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain text", R"("plain text")"},
      {"a\"b\\c/d", R"("a\"b\\c/d")"},
      {"<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x00\x01\x08\x0b\x0c\x1f", 6), R"("\u0000\u0001\u0008\u000b\u000c\u001f")"},
      {"\x7f", R"("\u007f")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
      {"é€😀", "\"é€😀\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},  // a real U+FFFD stays as it is
      {"a\xff"
       "b",
       R"("a\ufffdb")"},                  // a byte that never starts UTF-8
      {"\xe2\x82", R"("\ufffd\ufffd")"},  // a sequence cut short
      {"\xe2\x82"
       "a",
       R"("\ufffd\ufffda")"},                                 // ... and one cut by ASCII
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // an overlong form
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // an encoded surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\x80", R"("\ufffd")"},                                // a lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(WriteString(c.in), c.out) << c.in;
}

// DEL, the C1 controls (U+0080 to U+009F; U+009B is a terminal's CSI) and
// the bidirectional controls are escaped like the C0 ones, in strings, keys
// and compacted text alike, so printed JSON can neither drive a terminal nor
// read reordered; other characters from U+00A0 on are written as they are.
// Each reads back as the same string.
TEST(JsonWriterTest, DelC1AndBidirectionalControlsAreEscaped) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\x7f"
       "b",
       R"("a\u007fb")"},
      {"\xC2\x80", R"("\u0080")"},
      {"\xC2\x9B"
       "31m",
       R"("\u009b31m")"},
      {"\xC2\x9F", R"("\u009f")"},
      {"\x7f\xC2\x85\xC2\x9B", R"("\u007f\u0085\u009b")"},
      {"\xC2\xA0\xC3\xBF", "\"\xC2\xA0\xC3\xBF\""},  // U+00A0 and U+00FF stay
      // The bidirectional controls: U+202E U+202C, then U+061C U+200E U+200F
      // U+202A U+2066 U+2069.
      {"report\xE2\x80\xAEgnp.exe\xE2\x80\xAC", R"("report\u202egnp.exe\u202c")"},
      {"\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9",
       R"("\u061c\u200e\u200f\u202a\u2066\u2069")"},
      // Their neighbours and other format characters stay, and so does
      // Arabic: U+200D U+2027 U+202F U+2065 U+206A U+061B U+061D, then
      // "marhaba".
      {"\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B\xD8\x9D",
       "\"\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B\xD8\x9D\""},
      {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7\""},
      // U+2028 and U+2029 are escaped; the tags of a flag (U+1F3F4, then
      // "gbeng" as U+E0067 ... and U+E007F) and U+200B are written as they
      // are.
      {"a\u2028b\u2029", R"("a\u2028b\u2029")"},
      {"\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7"
       "\xF3\xA0\x81\xBF\xE2\x80\x8B",
       "\"\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7"
       "\xF3\xA0\x81\xBF\xE2\x80\x8B\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WriteString(c.in), c.out) << c.in;

    JsonWriter key;
    key.BeginObject();
    key.Key(c.in);
    key.Int(1);
    key.EndObject();
    EXPECT_EQ(key.Take(), "{" + c.out + ":1}") << c.in;

    Expected<std::string> compact = CompactJSON("\"" + c.in + "\"");
    ASSERT_TRUE(compact) << c.in;
    EXPECT_EQ(*compact, c.out) << c.in;

    JsonReader r(c.out);
    std::string back;
    EXPECT_TRUE(r.ReadString(back)) << c.out;
    EXPECT_FALSE(r.Finish()) << c.out;
    EXPECT_EQ(back, c.in) << c.out;
  }
}

TEST(JsonWriterTest, PlacesCommasAndColons) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a");
  w.Int(1);
  w.Key("b<");
  w.BeginArray();
  w.Bool(true);
  w.Null();
  w.String("x");
  w.BeginArray();
  w.EndArray();
  w.BeginObject();
  w.EndObject();
  w.Float32(0.5f);
  w.EndArray();
  w.Key("c");
  w.BeginObject();
  w.Key("d");
  w.Int(std::numeric_limits<int64_t>::min());
  w.EndObject();
  w.EndObject();
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(w.Take(), R"({"a":1,"b\u003c":[true,null,"x",[],{},0.5],"c":{"d":-9223372036854775808}})");
}

TEST(JsonWriterTest, TopLevelValuesFollowEachOtherAfterTake) {
  JsonWriter w;
  w.Int(1);
  EXPECT_EQ(w.Take(), "1");
  w.Int(2);
  EXPECT_EQ(w.Take(), "2");
}

TEST(JsonWriterTest, FreeFormValuesHaveSortedKeysAndShortestNumbers) {
  const JsonValue v(JsonValue::Object{
      {"b", 1},
      {"a", JsonValue::Array{1.5, nullptr, "x", false, JsonValue::Object{}}},
      {"B", -0.0},
      {"c", 1e21},
      {"é", 0.1},
  });
  JsonWriter w;
  w.Value(v);
  EXPECT_EQ(w.Take(), R"({"B":-0,"a":[1.5,null,"x",false,{}],"b":1,"c":1e+21,"é":0.1})");
}

TEST(JsonWriterTest, DateTimes) {
  JsonWriter w;
  w.BeginArray();
  w.DateTime(*DateTime::Parse("2020-01-02T03:04:05.120+05:30"));
  w.DateTime(DateTime());
  w.EndArray();
  EXPECT_EQ(w.Take(), R"(["2020-01-02T03:04:05.12+05:30","0001-01-01T00:00:00Z"])");
}

TEST(JsonWriterTest, FirstErrorSticks) {
  JsonWriter w;
  w.BeginArray();
  w.Int(1);
  w.Float32(std::nanf(""));
  w.DateTime(DateTime::FromCivil(10000, 1, 1));
  w.EndArray();
  EXPECT_FALSE(w.Ok());
  ASSERT_TRUE(w.Error().has_value());
  EXPECT_EQ(w.Error()->Text(), "json: unsupported value: NaN");

  JsonWriter dates;
  dates.DateTime(DateTime::FromCivil(10000, 1, 1));
  ASSERT_FALSE(dates.Ok());
  EXPECT_NE(dates.Error()->Text().find("year outside of range [0,9999]"), std::string::npos);

  JsonWriter infinite;
  infinite.Float64(-std::numeric_limits<double>::infinity());
  EXPECT_FALSE(infinite.Ok());
}

// A counting writer tells the length of the text a gathering one makes, for
// every kind of value and escape, and its first error; it holds no text.
TEST(JsonWriterTest, ACountingWriterTellsTheLengthOfTheTextItDoesNotHold) {
  const auto write = [](JsonWriter& w) {
    w.BeginObject();
    w.Key("k\x7f<");
    w.BeginArray();
    w.String(std::string(100000, 'p') + "\"\\\n\x01\xC3\xA9\xE2\x80\xAE\xFF<>&");
    w.Int(-7);
    w.Float32(0.1f);
    w.Float64(1e300);
    w.Bool(false);
    w.Null();
    w.DateTime(*DateTime::Parse("2020-01-02T03:04:05.120+05:30"));
    w.Number("-1.5e3");
    w.Raw(R"( {"r" : [1, {"s": "<\u00e9"}], "t": {}} )");
    w.Value(JsonValue(JsonValue::Object{{"a", JsonValue::Array{1, "x", nullptr}}}));
    w.BeginArray();
    w.EndArray();
    w.EndArray();
    w.EndObject();
    w.Between("\n");
  };
  JsonWriter gather;
  write(gather);
  ASSERT_TRUE(gather.Ok());
  const std::size_t gathered = gather.Size();
  const std::string text = gather.Take();
  EXPECT_EQ(gathered, text.size());

  JsonWriter count = JsonWriter::CountOnly();
  write(count);
  EXPECT_TRUE(count.Ok());
  EXPECT_EQ(count.Size(), text.size());
  EXPECT_EQ(count.Take(), "");
  count.Float64(std::nan(""));
  EXPECT_FALSE(count.Ok());
}

TEST(JsonWriterTest, NumberLexemes) {
  JsonWriter w;
  w.BeginArray();
  w.Number("12345678901234567890");
  w.Number("-0.0");
  w.Number("1e400");
  w.EndArray();
  EXPECT_EQ(w.Take(), "[12345678901234567890,-0.0,1e400]");
  for (const char* bad : {"01", "1.", "+1", "", "1e", "NaN", "0x1"}) {
    JsonWriter b;
    b.Number(bad);
    EXPECT_FALSE(b.Ok()) << bad;
  }
}

TEST(JsonWriterTest, CompactJSONRemovesOnlyWhitespaceAndEscapesHtml) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {" {\t\"a\" :\r\n[ 1.50 , 1e3 , -0 ] , \"b\" : { } } ", R"({"a":[1.50,1e3,-0],"b":{}})"},
      {R"(" a  b ")", R"(" a  b ")"},                                      // blanks inside strings stay
      {R"("\u00e9\u00E9\/\u003C\n\"")", R"("\u00e9\u00E9\/\u003C\n\"")"},  // escapes as written
      {R"({"<k>" : "a&b"})", R"({"\u003ck\u003e":"a\u0026b"})"},           // keys too
      {R"(["a\\" , " <", "\" >"])", R"(["a\\"," \u003c","\" \u003e"])"},   // an escaped \ or " ends no string
      {"\"é\u2028\u2029\xff\"", "\"é\\u2028\\u2029\\ufffd\""},  // bytes stay, but U+2028/9
      // Each byte that starts no UTF-8 sequence is \ufffd, as the writer
      // writes it, so the text is UTF-8; a control right after a broken
      // sequence is still escaped.
      {"\"\xf0\xe2\x80\xae\xe2\x80\"", R"("\ufffd\u202e\ufffd\ufffd")"},
      {"{\"k\xff\":[\"\xc0\xaf\"]}", R"({"k\ufffd":["\ufffd\ufffd"]})"},
      {R"({"a":1 , "a" : 2})", R"({"a":1,"a":2})"},          // repeated keys in order
      {"12345678901234567890", "12345678901234567890"},
  };
  for (const auto& c : cases) {
    Expected<std::string> compact = CompactJSON(c.in);
    ASSERT_TRUE(compact) << c.in << ": " << compact.error().Text();
    EXPECT_EQ(*compact, c.out) << c.in;
    EXPECT_EQ(CompactJSON(*compact).value_or(""), *compact) << "compacting twice changes nothing: " << c.in;
  }
  for (const char* bad : {"", "  ", "[1,]", "1 2", R"({"a"})", R"("abc)", "'a'", "\"a\tb\""}) {
    Expected<std::string> compact = CompactJSON(bad);
    ASSERT_FALSE(compact) << bad;
    EXPECT_EQ(compact.error().Text().rfind("json: invalid JSON text: ", 0), 0u) << compact.error().Text();
  }
}

TEST(JsonWriterTest, RawValues) {
  JsonWriter w;
  w.BeginObject();
  w.Key("a");
  w.Raw(" [ 1 , \"<\" ] ");
  w.Key("b");
  w.BeginArray();
  w.Raw("null");
  w.Raw(R"({ "\u00e9" : 1.50 })");
  w.EndArray();
  w.EndObject();
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(w.Take(), R"({"a":[1,"\u003c"],"b":[null,{"\u00e9":1.50}]})");

  JsonWriter bad;
  bad.BeginArray();
  bad.Raw("{\"a\":");
  bad.Int(1);
  bad.EndArray();
  ASSERT_FALSE(bad.Ok());
  EXPECT_EQ(bad.Error()->Text(), "json: invalid JSON text: unexpected end of JSON input");
}

// The pieces a sink is given, joined; how many there were and the largest.
struct Pieces {
  std::string joined;
  std::size_t count = 0;
  std::size_t largest = 0;
};
Pieces IndentedPieces(std::string_view compact, std::string_view indent) {
  Pieces pieces;
  EXPECT_TRUE(IndentJSON(compact, indent, [&](std::string_view piece) {
    pieces.joined += piece;
    pieces.largest = std::max(pieces.largest, piece.size());
    ++pieces.count;
    return true;
  }));
  return pieces;
}

TEST(JsonWriterTest, IndentJSON) {
  const std::string compact = R"({"a":1,"b":[1,{"c":"x,y:{z}[\"]"}],"d":{},"e":[]})";
  EXPECT_EQ(IndentedPieces(compact, "  ").joined,
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": \"x,y:{z}[\\\"]\"\n"
            "    }\n"
            "  ],\n"
            "  \"d\": {},\n"
            "  \"e\": []\n"
            "}");
  EXPECT_EQ(IndentedPieces("[[1],{}]", " ").joined, "[\n [\n  1\n ],\n {}\n]");
  EXPECT_EQ(IndentedPieces("\"a\\\\\"", " ").joined, "\"a\\\\\"");
  EXPECT_EQ(IndentedPieces("-1.5e+3", "  ").joined, "-1.5e+3");
}

// Indented into a sink, the text comes in pieces of a bounded size (a long
// string by itself), whatever the depth, and joined is the indented text;
// values one after another keep what lies between them; a sink that refuses
// a piece is given nothing more.
TEST(JsonWriterTest, IndentJSONIntoASinkGivesBoundedPieces) {
  std::string deep(500, '[');
  std::string deep_indented;
  for (int depth = 0; depth < 500; ++depth) deep_indented += std::string(depth, ' ') + "[\n";
  for (int i = 0; i < 2000; ++i) {
    deep += i ? ",0" : "0";
    deep_indented += std::string(500, ' ') + (i < 1999 ? "0,\n" : "0");
  }
  deep += std::string(500, ']');
  for (int depth = 499; depth >= 0; --depth) deep_indented.append("\n").append(depth, ' ').append("]");
  const std::string long_text(300000, 'x');
  const std::string long_string = "[\"" + long_text + "\"]";
  const struct {
    const std::string& compact;
    std::string indented;
    std::size_t largest;
  } cases[] = {
      {deep, deep_indented, std::size_t{64} << 10},
      {long_string, "[\n \"" + long_text + "\"\n]", long_string.size()},
  };
  for (const auto& c : cases) {
    const Pieces pieces = IndentedPieces(c.compact, " ");
    EXPECT_TRUE(pieces.joined == c.indented) << pieces.joined.size() << " bytes, not " << c.indented.size();
    EXPECT_GT(pieces.count, 1u);
    EXPECT_LE(pieces.largest, c.largest);
  }

  std::string sequence;
  EXPECT_TRUE(IndentJSON("{\"a\":1}\n[]\n", " ", [&](std::string_view piece) {
    sequence += piece;
    return true;
  }));
  EXPECT_EQ(sequence, "{\n \"a\": 1\n}\n[]\n");

  std::size_t given = 0;
  EXPECT_FALSE(IndentJSON(deep, " ", [&](std::string_view) { return ++given < 2; }));
  EXPECT_EQ(given, 2u);
}

// Where a piece ends is no place for the text to change: a padding string
// of each length across a range moves the end of the first piece (64 KiB of
// output) across a string with escapes and characters of two, three and
// four bytes, across a number, and across a line's indent; a long string of
// the same characters spans several pieces. Joined, the pieces are the
// indented text, written out here.
TEST(JsonWriterTest, IndentJSONPiecesJoinAcrossTokens) {
  const std::string text = R"("\u00e9\"\\é€😀\/x")";
  const std::string number = "-12345.678e+10";
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  for (std::size_t pad = kPiece - 96; pad < kPiece; ++pad) {
    SCOPED_TRACE(pad);
    const std::string padding(pad, 'p');
    const std::string compact =
        R"({"a":[")" + padding + "\"," + text + "," + number + R"(,{"k":)" + text + R"(,"n":[)" + number + "]}]}";
    // One line of the indented text per line here.
    // clang-format off
    const std::string indented = "{\n"
                                 "  \"a\": [\n"
                                 "    \"" + padding + "\",\n"
                                 "    " + text + ",\n"
                                 "    " + number + ",\n"
                                 "    {\n"
                                 "      \"k\": " + text + ",\n"
                                 "      \"n\": [\n"
                                 "        " + number + "\n"
                                 "      ]\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}";
    // clang-format on
    const Pieces pieces = IndentedPieces(compact, "  ");
    ASSERT_TRUE(pieces.joined == indented) << pieces.joined.substr(kPiece - 128, 256);
    EXPECT_GT(pieces.count, 1u);
  }

  std::string long_text;
  while (long_text.size() < 3 * kPiece) long_text += R"(\u00e9\"\\é€😀\/x)";
  const Pieces pieces = IndentedPieces("{\"k\":[\"" + long_text + "\"]}", " ");
  EXPECT_TRUE(pieces.joined == "{\n \"k\": [\n  \"" + long_text + "\"\n ]\n}") << pieces.joined.size();
}

// A writer with a sink writes the indented text, written out here, in
// pieces of a bounded size (a long plain run may go by itself), also where
// an escape or a UTF-8 sequence lies across the end of a piece; a gathering
// writer writes the same values compact; a sink that refuses a piece is
// given nothing more. A writer that only checks makes no text and tells the
// error.
TEST(JsonWriterTest, AWriterWithASinkWritesIndentedTextInBoundedPieces) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  // 0x7F is written as six bytes, U+00E9 kept as two, U+202E escaped, a
  // broken byte as \ufffd: the pieces end inside each of them somewhere.
  std::string mixed;
  for (int i = 0; i < 40000; ++i) mixed += i % 3 == 0 ? "\x7f" : i % 3 == 1 ? "\xC3\xA9\xE2\x80\xAE" : "\xFF<";
  // The same, as the writer escapes it.
  std::string mixed_written;
  for (int i = 0; i < 40000; ++i) {
    mixed_written += i % 3 == 0 ? "\\u007f" : i % 3 == 1 ? "\xC3\xA9\\u202e" : "\\ufffd\\u003c";
  }
  const std::string plain(300000, 'p');
  const auto write = [&](JsonWriter& w) {
    w.BeginObject();
    w.Key("empty");
    w.BeginObject();
    w.EndObject();
    w.Key("list");
    w.BeginArray();
    w.String(mixed);
    w.Int(-7);
    w.Float64(0.5);
    w.BeginArray();
    w.EndArray();
    w.String(plain);
    w.Raw(R"( {"r" : [1, {"s": "<"}], "t": {}} )");
    w.EndArray();
    w.Key("x\x7f");
    w.Null();
    w.EndObject();
    w.Between("\n");
    w.BeginArray();
    w.Bool(true);
    w.EndArray();
    w.Between("\n");
  };
  // One line of the indented text per line here.
  // clang-format off
  const std::string expected = "{\n"
                               "  \"empty\": {},\n"
                               "  \"list\": [\n"
                               "    \"" + mixed_written + "\",\n"
                               "    -7,\n"
                               "    0.5,\n"
                               "    [],\n"
                               "    \"" + plain + "\",\n"
                               "    {\n"
                               "      \"r\": [\n"
                               "        1,\n"
                               "        {\n"
                               "          \"s\": \"\\u003c\"\n"
                               "        }\n"
                               "      ],\n"
                               "      \"t\": {}\n"
                               "    }\n"
                               "  ],\n"
                               "  \"x\\u007f\": null\n"
                               "}\n"
                               "[\n"
                               "  true\n"
                               "]\n";
  // clang-format on
  JsonWriter compact;
  write(compact);
  ASSERT_TRUE(compact.Ok());
  EXPECT_TRUE(compact.Take() == R"({"empty":{},"list":[")" + mixed_written + R"(",-7,0.5,[],")" + plain +
                                    R"(",{"r":[1,{"s":"\u003c"}],"t":{}}],"x\u007f":null})" + "\n[true]\n");

  std::string joined;
  std::size_t largest_made = 0, pieces = 0;
  JsonWriter w(
      [&](std::string_view piece) {
        joined += piece;
        if (piece.size() != plain.size()) {  // the plain run goes as it lies
          largest_made = std::max(largest_made, piece.size());
        }
        ++pieces;
        return true;
      },
      "  ");
  write(w);
  EXPECT_TRUE(w.Flush());
  EXPECT_TRUE(w.Ok());
  EXPECT_TRUE(joined == expected) << joined.size() << " bytes, not " << expected.size() << ":\n"
                                  << joined.substr(0, 200);
  EXPECT_GT(pieces, 4u);
  EXPECT_LE(largest_made, kPiece + 16);

  std::size_t given = 0;
  JsonWriter refused([&](std::string_view) { return ++given < 2; }, " ");
  write(refused);
  EXPECT_FALSE(refused.Flush());
  EXPECT_EQ(given, 2u);

  JsonWriter check = JsonWriter::CheckOnly();
  write(check);
  EXPECT_TRUE(check.Ok());
  EXPECT_EQ(check.Take(), "");
  check.Float32(std::numeric_limits<float>::infinity());
  EXPECT_FALSE(check.Ok());
}

}  // namespace
}  // namespace sdk
