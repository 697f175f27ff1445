/*
 * Checks the multipart/form-data writer by comparing the body it builds byte for byte. A call that
 * can fail returns an optional error, so has_value() being false means success. A writer passes
 * through three stages: the boundary may be set, then parts are appended, then Close ends the
 * body. The tests pin down what each stage still permits and that a refused call leaves body and
 * boundary as they were.
 */
#include "sdk/core/multipart_writer.h"

#include <string>

#include <gtest/gtest.h>

namespace sdk::internal {
namespace {

using namespace std::string_literals;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. If the boundary is
// refused, the test is marked failed but still runs on.
MultipartWriter WriterWithBoundary(const std::string& boundary) {
  MultipartWriter writer;
  EXPECT_FALSE(writer.SetBoundary(boundary).has_value());
  return writer;
}

TEST(MultipartWriterTest, WritesFieldsAndFilesByteExact) {
  auto writer = WriterWithBoundary("XyZ-123");
  EXPECT_FALSE(writer.WriteField("mode", "full").has_value());
  // The s suffix keeps the length of the literal, so the bytes after \x00 are not cut off.
  EXPECT_FALSE(writer.WriteFile("config_file", "conf.yaml", "a: 1\r\nb: \x00\xFF\n"s).has_value());
  EXPECT_FALSE(writer.WriteField("empty", "").has_value());
  EXPECT_FALSE(writer.Close().has_value());

  // The line break after a part's content belongs to the next delimiter. The empty field therefore
  // shows its blank line and then the break that precedes the closing boundary.
  EXPECT_EQ(writer.Body(),
            "--XyZ-123\r\n"
            "Content-Disposition: form-data; name=\"mode\"\r\n"
            "\r\n"
            "full\r\n"
            "--XyZ-123\r\n"
            "Content-Disposition: form-data; name=\"config_file\"; filename=\"conf.yaml\"\r\n"
            "Content-Type: application/octet-stream\r\n"
            "\r\n"
            "a: 1\r\nb: \x00\xFF\n\r\n"
            "--XyZ-123\r\n"
            "Content-Disposition: form-data; name=\"empty\"\r\n"
            "\r\n"
            "\r\n"
            "--XyZ-123--\r\n"s);
  EXPECT_EQ(writer.FormDataContentType(), "multipart/form-data; boundary=XyZ-123");
}

TEST(MultipartWriterTest, EscapesQuotesAndBackslashesInNames) {
  auto writer = WriterWithBoundary("b");
  EXPECT_FALSE(writer.WriteFile(R"(a"b\c)", R"(my "conf"\x.yaml)", "").has_value());
  EXPECT_EQ(writer.Body(),
            "--b\r\n"
            R"(Content-Disposition: form-data; name="a\"b\\c"; filename="my \"conf\"\\x.yaml")"
            "\r\nContent-Type: application/octet-stream\r\n\r\n");
}

TEST(MultipartWriterTest, RefusesNamesWithLineBreaksOrNul) {
  struct Case {
    std::string field;
    std::string file;  // empty: a plain field is written
  };
  // The last file name would end its header line and begin a second one if it were written
  // unchanged.
  const Case cases[] = {
      {"a\rb", ""},  {"a\nb", ""},  {"a\0b"s, ""},  {"a\rb", "f"},
      {"f", "x\ry"}, {"f", "x\ny"}, {"f", "x\0y"s}, {"f", "x\r\nContent-Type: text/html"},
  };
  for (const auto& c : cases) {
    auto writer = WriterWithBoundary("b");
    const Status status = c.file.empty() ? writer.WriteField(c.field, "value") : writer.WriteFile(c.field, c.file, "x");
    ASSERT_TRUE(status.has_value()) << testing::PrintToString(c.field) << " " << testing::PrintToString(c.file);
    EXPECT_FALSE(status->IsAPIError());
    EXPECT_EQ(writer.Body(), "");
    // The refused part left no trace: the next part is the first one.
    EXPECT_FALSE(writer.WriteField("ok", "1").has_value());
    // Neither a leading nor a trailing line break appears: the first delimiter goes without one,
    // and the content gets its own only when another delimiter follows.
    EXPECT_EQ(writer.Body(), "--b\r\nContent-Disposition: form-data; name=\"ok\"\r\n\r\n1");
  }
}

TEST(MultipartWriterTest, CloseWithoutPartsAndWritesAfterClose) {
  auto writer = WriterWithBoundary("b");
  EXPECT_FALSE(writer.Close().has_value());
  // Close puts a line break before its delimiter even when no part precedes it, unlike the first
  // part.
  EXPECT_EQ(writer.Body(), "\r\n--b--\r\n");
  // Nothing may follow the closing boundary, and it is written once.
  EXPECT_TRUE(writer.WriteField("a", "1").has_value());
  EXPECT_TRUE(writer.WriteFile("a", "f", "1").has_value());
  EXPECT_TRUE(writer.Close().has_value());
  EXPECT_EQ(writer.Body(), "\r\n--b--\r\n");
}

TEST(MultipartWriterTest, DefaultBoundaryIsSixtyRandomHexDigits) {
  MultipartWriter first;
  MultipartWriter second;
  const std::string boundary = first.Boundary();
  ASSERT_EQ(boundary.size(), 60u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos) << boundary;
  // Sixty hex digits hold 240 bits, so two random boundaries practically never coincide.
  EXPECT_NE(boundary, second.Boundary());
  EXPECT_EQ(first.FormDataContentType(), "multipart/form-data; boundary=" + boundary);
  EXPECT_FALSE(first.WriteField("a", "1").has_value());
  EXPECT_TRUE(first.Body().starts_with("--" + boundary + "\r\n"));
}

TEST(MultipartWriterTest, SetBoundaryValidates) {
  struct Case {
    std::string boundary;
    bool ok;
  };
  // Lengths 1 and 70 pass while 0 and 71 fail. A blank is accepted inside the boundary but not as
  // its last character.
  const Case cases[] = {
      {"a", true},
      {std::string(70, 'z'), true},
      {"AZaz09'()+_,-./:=?", true},
      {"inner blank", true},
      {"", false},
      {std::string(71, 'z'), false},
      {"ends in blank ", false},
      {"semi;colon", false},
      {"quo\"te", false},
      {"line\r\nbreak", false},
      {"tab\t", false},
      {"umlaut\xC3\xBC", false},
  };
  for (const auto& c : cases) {
    MultipartWriter writer;
    // Each writer starts with its own generated boundary, which must survive a refused
    // SetBoundary.
    const std::string before = writer.Boundary();
    const Status status = writer.SetBoundary(c.boundary);
    EXPECT_EQ(!status.has_value(), c.ok) << testing::PrintToString(c.boundary);
    EXPECT_EQ(writer.Boundary(), c.ok ? c.boundary : before) << testing::PrintToString(c.boundary);
  }
}

TEST(MultipartWriterTest, BoundaryIsFixedOnceAPartIsWritten) {
  auto writer = WriterWithBoundary("first");
  EXPECT_FALSE(writer.WriteField("a", "1").has_value());
  // A change at this point would make the content type announce a boundary that the delimiters
  // already written do not use.
  EXPECT_TRUE(writer.SetBoundary("second").has_value());
  EXPECT_EQ(writer.Boundary(), "first");
}

TEST(MultipartWriterTest, QuotesABoundaryWithSpecialCharactersInTheContentType) {
  auto writer = WriterWithBoundary("a:b c");
  // A colon or blank cannot stand in an unquoted header parameter, hence the quotes that XyZ-123
  // does without.
  EXPECT_EQ(writer.FormDataContentType(), "multipart/form-data; boundary=\"a:b c\"");
}

}  // namespace
}  // namespace sdk::internal
