#include "sdk/core/content_sniff.h"

#include <array>
#include <cstdint>
#include <optional>

namespace sdk::internal {
namespace {

using namespace std::string_view_literals;

unsigned char At(std::string_view data, std::size_t i) { return static_cast<unsigned char>(data[i]); }

bool IsWhitespace(unsigned char b) { return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

// A byte that may end an HTML tag name: a blank or ">".
bool IsTagTerminating(unsigned char b) { return b == 0x20 || b == 0x3E; }

// Control bytes that do not occur in text (tab, line feed, form feed,
// carriage return and escape are allowed).
bool IsBinaryDataByte(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

// A byte pattern at the start of the data. Where `mask` is given, each data
// byte is ANDed with its mask byte before the comparison, so a 0x00 mask byte
// accepts any value there.
struct Signature {
  std::string_view pattern;
  std::string_view mask;  // empty: every byte must equal the pattern's
  std::string_view type;
};

bool Matches(std::string_view data, const Signature& sig) {
  if (data.size() < sig.pattern.size()) return false;
  for (std::size_t i = 0; i < sig.pattern.size(); ++i) {
    const unsigned char mask = sig.mask.empty() ? 0xFF : At(sig.mask, i);
    if ((At(data, i) & mask) != At(sig.pattern, i)) return false;
  }
  return true;
}

template <std::size_t N>
std::optional<std::string_view> FirstMatch(std::string_view data, const std::array<Signature, N>& table) {
  for (const auto& sig : table) {
    if (Matches(data, sig)) return sig.type;
  }
  return std::nullopt;
}

// Tags that open an HTML document, compared without regard to letter case
// and followed by a tag-terminating byte.
constexpr std::array<std::string_view, 17> kHtmlTags = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--",
};

bool StartsWithHtmlTag(std::string_view text, std::string_view tag) {
  if (text.size() < tag.size() + 1) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    const unsigned char want = static_cast<unsigned char>(tag[i]);
    unsigned char got = At(text, i);
    if (want >= 'A' && want <= 'Z') got &= 0xDF;  // fold lower-case letters
    if (got != want) return false;
  }
  return IsTagTerminating(At(text, tag.size()));
}

// Markup: HTML and XML may follow leading whitespace.
std::optional<std::string_view> SniffMarkup(std::string_view data) {
  std::size_t start = 0;
  while (start < data.size() && IsWhitespace(At(data, start))) ++start;
  const std::string_view text = data.substr(start);
  for (const auto tag : kHtmlTags) {
    if (StartsWithHtmlTag(text, tag)) return "text/html; charset=utf-8";
  }
  if (text.starts_with("<?xml")) return "text/xml; charset=utf-8";
  return std::nullopt;
}

// Documents and text with a byte-order mark. The BOM patterns span four bytes
// with the last ones masked out, so a lone BOM is too short to match.
constexpr std::array<Signature, 5> kDocuments = {{
    {"%PDF-", {}, "application/pdf"},
    {"%!PS-Adobe-", {}, "application/postscript"},
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain; charset=utf-8"},
}};

constexpr std::array<Signature, 8> kImages = {{
    {"\x00\x00\x01\x00"sv, {}, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, {}, "image/x-icon"},
    {"BM", {}, "image/bmp"},
    {"GIF87a", {}, "image/gif"},
    {"GIF89a", {}, "image/gif"},
    {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"},
    {"\x89PNG\r\n\x1A\n"sv, {}, "image/png"},
    {"\xFF\xD8\xFF"sv, {}, "image/jpeg"},
}};

constexpr std::array<Signature, 7> kAudioVideo = {{
    {".snd", {}, "audio/basic"},
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {"ID3", {}, "audio/mpeg"},
    {"OggS\x00"sv, {}, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, {}, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"},
}};

constexpr std::array<Signature, 6> kFonts = {{
    // Embedded OpenType: "LP" after 34 bytes of header.
    {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00LP"sv,
     "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
     "\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
     "application/vnd.ms-fontobject"},
    {"\x00\x01\x00\x00"sv, {}, "font/ttf"},
    {"OTTO", {}, "font/otf"},
    {"ttcf", {}, "font/collection"},
    {"wOFF", {}, "font/woff"},
    {"wOF2", {}, "font/woff2"},
}};

constexpr std::array<Signature, 4> kArchives = {{
    {"\x1F\x8B\x08"sv, {}, "application/x-gzip"},
    {"PK\x03\x04"sv, {}, "application/zip"},
    // RAR 1.5 to 4.x and RAR 5 markers.
    {"Rar!\x1A\x07\x00"sv, {}, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, {}, "application/x-rar-compressed"},
}};

// An ISO base media file: a leading "ftyp" box whose major brand or one of
// whose compatible brands starts with "mp4".
bool IsMp4(std::string_view data) {
  if (data.size() < 12) return false;
  const std::uint32_t box_size = std::uint32_t{At(data, 0)} << 24 | std::uint32_t{At(data, 1)} << 16 |
                                 std::uint32_t{At(data, 2)} << 8 | std::uint32_t{At(data, 3)};
  if (data.size() < box_size || box_size % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  if (data.substr(8, 3) == "mp4") return true;
  // Compatible brands follow the major brand and the minor version. The box
  // size is a multiple of 4 and within the data, so each brand is too.
  for (std::size_t at = 16; at < box_size; at += 4) {
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

// The length of an EBML variable-size integer: one more than the number of
// leading zero bits of its first byte, at most 8.
std::size_t VintLength(unsigned char first) {
  std::size_t length = 1;
  for (unsigned char mask = 0x80; length < 8 && (first & mask) == 0; mask >>= 1) ++length;
  return length;
}

// An EBML header whose DocType element (id 0x4282), within the first 38
// bytes, holds "webm".
bool IsWebm(std::string_view data) {
  if (!data.starts_with("\x1A\x45\xDF\xA3"sv)) return false;
  for (std::size_t at = 4; at + 1 < data.size() && at < 38; ++at) {
    if (At(data, at) != 0x42 || At(data, at + 1) != 0x82) continue;
    std::size_t value = at + 2;
    if (value >= data.size()) return false;
    value += VintLength(At(data, value));   // skip the element's size
    if (value > data.size()) return false;  // the size runs past the data
    while (value < data.size() && At(data, value) == 0x00) ++value;
    if (data.substr(value).starts_with("webm")) return true;
  }
  return false;
}

// The size in bytes of the MPEG audio layer III frame whose header starts at
// `at`, or nothing when no such header is there.
std::optional<std::size_t> Mp3FrameSize(std::string_view data, std::size_t at) {
  if (data.size() < 4 || at > data.size() - 4) return std::nullopt;
  const unsigned char b1 = At(data, at + 1);
  const unsigned char b2 = At(data, at + 2);
  if (At(data, at) != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;  // frame sync
  const int version = (b1 >> 3) & 0x03;                                  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const int layer = (b1 >> 1) & 0x03;                                    // 1: layer III
  const int bitrate_index = b2 >> 4;
  const int rate_index = (b2 >> 2) & 0x03;
  const int padding = (b2 >> 1) & 0x01;
  if (version == 1 || layer != 1 || bitrate_index == 15 || rate_index == 3) return std::nullopt;

  static constexpr std::array<std::uint32_t, 15> kMpeg1Kbps = {0,   32,  40,  48,  56,  64,  80, 96,
                                                               112, 128, 160, 192, 224, 256, 320};
  static constexpr std::array<std::uint32_t, 15> kMpeg2Kbps = {0,  8,  16, 24,  32,  40,  48, 56,
                                                               64, 80, 96, 112, 128, 144, 160};
  static constexpr std::array<std::uint32_t, 3> kMpeg1Hz = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const std::uint32_t bitrate = 1000 * (mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[bitrate_index];
  // MPEG-2 halves and MPEG-2.5 quarters the sample rates of MPEG-1.
  const std::uint32_t hz = kMpeg1Hz[rate_index] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
  // A layer III frame carries 1152 samples (576 for MPEG-2 and 2.5).
  const std::uint32_t scale = mpeg1 ? 144 : 72;
  return std::size_t{scale * bitrate / hz + padding};
}

// MPEG audio without an ID3 tag: a frame header, and a second one right
// where the first frame ends.
bool IsMp3WithoutId3(std::string_view data) {
  const auto size = Mp3FrameSize(data, 0);
  if (!size || *size < 4 || *size > data.size()) return false;
  return Mp3FrameSize(data, *size).has_value();
}

std::optional<std::string_view> SniffAudioVideo(std::string_view data) {
  if (auto type = FirstMatch(data, kAudioVideo)) return type;
  if (IsMp4(data)) return "video/mp4";
  if (IsWebm(data)) return "video/webm";
  if (IsMp3WithoutId3(data)) return "audio/mpeg";
  return std::nullopt;
}

}  // namespace

std::string SniffContentType(std::string_view data) {
  data = data.substr(0, kSniffLength);
  std::optional<std::string_view> type = SniffMarkup(data);
  if (!type) type = FirstMatch(data, kDocuments);
  if (!type) type = FirstMatch(data, kImages);
  if (!type) type = SniffAudioVideo(data);
  if (!type) type = FirstMatch(data, kFonts);
  if (!type) type = FirstMatch(data, kArchives);
  if (type) return std::string(*type);
  for (const char c : data) {
    if (IsBinaryDataByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace sdk::internal
