#include "sdk/core/content_sniff.h"

#include <string>

#include <gtest/gtest.h>

namespace sdk::internal {
namespace {

using namespace std::string_literals;

struct Case {
  std::string name;
  std::string data;
  std::string type;
};

void ExpectTypes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(SniffContentType(c.data), c.type) << c.name;
  }
}

// `head` followed by zero bytes up to `size` bytes.
std::string Padded(std::string head, std::size_t size) {
  head.resize(size, '\0');
  return head;
}

TEST(SniffContentTypeTest, MarkupAndTextDocuments) {
  ExpectTypes({
      {"doctype", "<!DOCTYPE HTML><html></html>", "text/html; charset=utf-8"},
      {"doctype lower case", "<!doctype html>", "text/html; charset=utf-8"},
      {"html tag after whitespace", " \t\r\n\f<HtMl><body>", "text/html; charset=utf-8"},
      {"tag ended by a blank", "<p class=x>", "text/html; charset=utf-8"},
      {"comment", "<!-- hi -->", "text/html; charset=utf-8"},
      {"h1", "<h1>Title</h1>", "text/html; charset=utf-8"},
      // A tag name must end in a blank or ">": these are not HTML tags.
      {"longer tag name", "<pre>x</pre>", "text/plain; charset=utf-8"},
      {"tag at end of data", "<html", "text/plain; charset=utf-8"},
      {"tag ended by a line break", "<html\n>", "text/plain; charset=utf-8"},
      {"xml", "<?xml version=\"1.0\"?><a/>", "text/xml; charset=utf-8"},
      {"xml after whitespace", "\n  <?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"xml is case sensitive", "<?XML version=\"1.0\"?>", "text/plain; charset=utf-8"},
      {"pdf", "%PDF-1.7\n", "application/pdf"},
      {"pdf after whitespace", " %PDF-1.7", "text/plain; charset=utf-8"},
      {"postscript", "%!PS-Adobe-3.0\n", "application/postscript"},
      {"utf-16be bom", "\xFE\xFF\x00h\x00i"s, "text/plain; charset=utf-16be"},
      {"utf-16le bom", "\xFF\xFEh\x00i\x00"s, "text/plain; charset=utf-16le"},
      {"utf-8 bom", "\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
      {"json", "{\"a\": [1, 2]}\n", "text/plain; charset=utf-8"},
      {"utf-8 text", "gr\xC3\xBC\xC3\x9F dich\n", "text/plain; charset=utf-8"},
      {"escape is text", "\x1B[1mbold\x1B[0m", "text/plain; charset=utf-8"},
      {"empty", "", "text/plain; charset=utf-8"},
  });
}

TEST(SniffContentTypeTest, BinarySignatures) {
  ExpectTypes({
      {"icon", "\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
      {"cursor", "\x00\x00\x02\x00\x01\x00"s, "image/x-icon"},
      {"bmp", "BM\x36\x00\x00\x00"s, "image/bmp"},
      {"gif87a", "GIF87a\x01\x00"s, "image/gif"},
      {"gif89a", "GIF89a\x01\x00"s, "image/gif"},
      {"webp", "RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"png", "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "image/jpeg"},
      {"au", ".snd\x00\x00\x00\x18"s, "audio/basic"},
      {"aiff",
       "FORM\x00\x00\x10\x00"
       "AIFFCOMM"s,
       "audio/aiff"},
      {"mp3 with id3", "ID3\x03\x00\x00"s, "audio/mpeg"},
      {"ogg", "OggS\x00\x02"s, "application/ogg"},
      {"midi", "MThd\x00\x00\x00\x06\x00\x01"s, "audio/midi"},
      {"avi",
       "RIFF\x10\x00\x00\x00"
       "AVI LIST"s,
       "video/avi"},
      {"wave", "RIFF\x10\x00\x00\x00WAVEfmt "s, "audio/wave"},
      {"riff of another kind", "RIFF\x10\x00\x00\x00XXXX"s, "application/octet-stream"},
      {"embedded opentype", Padded("", 34) + "LP\x00\x00"s, "application/vnd.ms-fontobject"},
      {"truetype", "\x00\x01\x00\x00\x00\x0F"s, "font/ttf"},
      {"opentype", "OTTO\x00\x0B"s, "font/otf"},
      {"font collection", "ttcf\x00\x01"s, "font/collection"},
      {"woff", "wOFF\x00\x01"s, "font/woff"},
      {"woff2", "wOF2\x00\x01"s, "font/woff2"},
      {"gzip", "\x1F\x8B\x08\x00\x00\x00"s, "application/x-gzip"},
      {"zip", "PK\x03\x04\x14\x00"s, "application/zip"},
      {"rar 4", "Rar!\x1A\x07\x00\xCF"s, "application/x-rar-compressed"},
      {"rar 5", "Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
      {"nul byte", "abc\x00"s, "application/octet-stream"},
      {"control byte", "abc\x01"s, "application/octet-stream"},
      {"vertical tab", "abc\x0B"s, "application/octet-stream"},
  });
}

TEST(SniffContentTypeTest, Mp4NeedsAnFtypBoxWithAnMp4Brand) {
  // A 24-byte ftyp box: major brand, minor version, compatible brands.
  const std::string box =
      "\x00\x00\x00\x18"
      "ftyp"s;
  ExpectTypes({
      {"major brand", box + "mp42\x00\x00\x00\x00isommp41"s, "video/mp4"},
      {"compatible brand", box + "isom\x00\x00\x02\x00iso2mp41"s, "video/mp4"},
      {"no mp4 brand", box + "isom\x00\x00\x02\x00iso2avc1"s, "application/octet-stream"},
      {"box longer than the data", box + "isom\x00\x00\x02\x00"s, "application/octet-stream"},
      {"box size not a multiple of 4",
       "\x00\x00\x00\x17"
       "ftypmp42\x00\x00\x00\x00isommp41isom"s,
       "application/octet-stream"},
      {"not an ftyp box", "\x00\x00\x00\x18moovmp42\x00\x00\x00\x00isommp41"s, "application/octet-stream"},
  });
}

TEST(SniffContentTypeTest, WebmNeedsTheWebmDocType) {
  // EBML header: version elements, then DocType (0x4282) of size 4.
  const std::string ebml = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\xF2\x81\x04\x42\xF3\x81\x08"s;
  ExpectTypes({
      {"webm", ebml + "\x42\x82\x84webm\x42\x87\x81\x02"s, "video/webm"},
      {"doctype with a two-byte size", ebml + "\x42\x82\x40\x04webm\x42\x87"s, "video/webm"},
      {"matroska", ebml + "\x42\x82\x88matroska\x42\x87"s, "application/octet-stream"},
      {"doctype cut short", ebml + "\x42\x82\x84web"s, "application/octet-stream"},
      // The DocType is looked for in the first 38 bytes only.
      {"doctype at byte 37", ebml + Padded("", 16) + "\x42\x82\x84webm\x42\x87"s, "video/webm"},
      {"doctype at byte 38", ebml + Padded("", 17) + "\x42\x82\x84webm\x42\x87"s, "application/octet-stream"},
  });
}

TEST(SniffContentTypeTest, Mp3WithoutId3NeedsTwoFrameHeaders) {
  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 144 * 128000 / 44100 = 417
  // bytes per frame, one more with the padding bit.
  const std::string mpeg1 = "\xFF\xFB\x90\x00"s;
  const std::string mpeg1_padded = "\xFF\xFB\x92\x00"s;
  // MPEG-2 layer III, 80 kbit/s, 22.05 kHz: 72 * 80000 / 22050 = 261 bytes.
  const std::string mpeg2 = "\xFF\xF3\x90\x00"s;
  ExpectTypes({
      {"mpeg-1", Padded(mpeg1, 417) + mpeg1, "audio/mpeg"},
      {"mpeg-1 padded frame", Padded(mpeg1_padded, 418) + mpeg1, "audio/mpeg"},
      {"mpeg-2", Padded(mpeg2, 261) + mpeg2, "audio/mpeg"},
      {"one frame only", Padded(mpeg1, 421), "application/octet-stream"},
      {"second header misplaced", Padded(mpeg1, 418) + mpeg1, "application/octet-stream"},
      {"second header cut short", Padded(mpeg1, 417) + "\xFF\xFB\x90"s, "application/octet-stream"},
      // Layer I, a bad bit rate or a reserved sample rate is no MP3 frame.
      {"layer I", Padded("\xFF\xFF\x90\x00"s, 417) + "\xFF\xFF\x90\x00"s, "application/octet-stream"},
      {"bit rate 15", Padded("\xFF\xFB\xF0\x00"s, 417) + "\xFF\xFB\xF0\x00"s, "application/octet-stream"},
      // A free-format frame has no computable size; its header must not
      // count as its own successor.
      {"free format", Padded("\xFF\xFB\x00\x00"s, 421), "application/octet-stream"},
      {"reserved sample rate", Padded("\xFF\xFB\x9C\x00"s, 417) + "\xFF\xFB\x9C\x00"s, "application/octet-stream"},
  });
}

// A rule that runs out of bytes does not match: every rule's header cut at
// every length gives plain text, binary data or the whole header's type (a
// shorter signature may still match), and never reads past the data.
TEST(SniffContentTypeTest, CutHeadersReadNothingPastTheData) {
  const std::string text = "text/plain; charset=utf-8";
  const std::string binary = "application/octet-stream";
  const std::vector<Case> whole = {
      {"html", "<!DOCTYPE HTML><p>", "text/html; charset=utf-8"},
      {"xml", "  <?xml", "text/xml; charset=utf-8"},
      {"pdf", "%PDF-", "application/pdf"},
      {"postscript", "%!PS-Adobe-", "application/postscript"},
      {"utf-16be bom", "\xFE\xFF\x00h"s, "text/plain; charset=utf-16be"},
      {"utf-16le bom", "\xFF\xFEh\x00"s, "text/plain; charset=utf-16le"},
      {"icon", "\x00\x00\x01\x00"s, "image/x-icon"},
      {"gif", "GIF89a", "image/gif"},
      {"webp", "RIFF\x24\x00\x00\x00WEBPVP"s, "image/webp"},
      {"png", "\x89PNG\r\n\x1A\n"s, "image/png"},
      {"jpeg", "\xFF\xD8\xFF"s, "image/jpeg"},
      {"aiff",
       "FORM\x00\x00\x10\x00"
       "AIFF"s,
       "audio/aiff"},
      {"ogg", "OggS\x00"s, "application/ogg"},
      {"midi", "MThd\x00\x00\x00\x06"s, "audio/midi"},
      {"avi",
       "RIFF\x10\x00\x00\x00"
       "AVI "s,
       "video/avi"},
      {"wave", "RIFF\x10\x00\x00\x00WAVE"s, "audio/wave"},
      {"mp4",
       "\x00\x00\x00\x18"
       "ftypisom\x00\x00\x02\x00iso2mp41"s,
       "video/mp4"},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
      {"webm, doctype size in eight bytes", "\x1A\x45\xDF\xA3\x42\x82\x01\x00\x00\x00\x00\x00\x00\x04webm"s,
       "video/webm"},
      {"mp3", Padded("\xFF\xFB\x90\x00"s, 417) + "\xFF\xFB\x90\x00"s, "audio/mpeg"},
      {"embedded opentype", Padded("", 34) + "LP", "application/vnd.ms-fontobject"},
      {"truetype", "\x00\x01\x00\x00"s, "font/ttf"},
      {"woff2", "wOF2", "font/woff2"},
      {"gzip", "\x1F\x8B\x08"s, "application/x-gzip"},
      {"zip", "PK\x03\x04"s, "application/zip"},
      {"rar 5", "Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
  };
  for (const auto& c : whole) {
    EXPECT_EQ(SniffContentType(c.data), c.type) << c.name;
    for (std::size_t size = 0; size < c.data.size(); ++size) {
      std::string type;
      EXPECT_NO_THROW(type = SniffContentType(c.data.substr(0, size))) << c.name << " cut to " << size;
      EXPECT_TRUE(type == text || type == binary || type == c.type) << c.name << " cut to " << size << ": " << type;
    }
  }

  // Sizes in a header that point past the data's end.
  ExpectTypes({
      {"webm doctype size of 3 bytes, 1 there", "\x1A\x45\xDF\xA3\x42\x82\x22"s, binary},
      {"webm doctype size of 8 bytes, 5 there", "\x1A\x45\xDF\xA3\x42\x82\x01webm"s, binary},
      {"webm doctype size byte 0", "\x1A\x45\xDF\xA3\x42\x82\x00webm"s, binary},
      {"webm doctype size ending the data", "\x1A\x45\xDF\xA3\x42\x82\x84"s, binary},
      {"mp4 box of the largest size",
       "\xFF\xFF\xFF\xFC"
       "ftypmp42\x00\x00\x00\x00isommp41"s,
       binary},
      {"mp4 box ending at the minor version",
       "\x00\x00\x00\x10"
       "ftypisom\x00\x00\x02\x00mp41"s,
       binary},
      // The major brand is read whatever the box size claims, as the MIME
      // Sniffing rule does; the data holds it.
      {"mp4 box size 0",
       "\x00\x00\x00\x00"
       "ftypmp42\x00\x00\x00\x00"s,
       "video/mp4"},
      {"mp4 box size 8",
       "\x00\x00\x00\x08"
       "ftypmp42\x00\x00\x00\x00"s,
       "video/mp4"},
      {"mp3 frame ending at the data's end", Padded("\xFF\xFB\x90\x00"s, 417), binary},
  });
}

TEST(SniffContentTypeTest, LooksAtTheFirst512BytesOnly) {
  const std::string text(512, 'a');
  EXPECT_EQ(SniffContentType(text + "\x00"s), "text/plain; charset=utf-8");
  EXPECT_EQ(SniffContentType(std::string(511, 'a') + "\x00"s), "application/octet-stream");
  // HTML after 512 bytes of whitespace is not seen.
  EXPECT_EQ(SniffContentType(std::string(512, ' ') + "<html>"), "text/plain; charset=utf-8");
  // Nor is the second header of an MPEG frame that ends past the limit
  // (320 kbit/s at 32 kHz: 144 * 320000 / 32000 = 1440 bytes).
  const std::string big_frame = "\xFF\xFB\xE8\x00"s;
  EXPECT_EQ(SniffContentType(Padded(big_frame, 1440) + big_frame), "application/octet-stream");
}

}  // namespace
}  // namespace sdk::internal
