// Any bytes as a text to mask, and as a password planted in an address.
//
// On any text: masking a masked text changes nothing, and the pieces
// EachRedactedPiece hands on join to RedactedText.
//
// Planted: the input's first bytes choose a lead-in (what stands before the
// address in its word), a host and the words after it; the rest, with its
// blanks taken out, is a password between two marks, written as
// <lead-in>u:<HEAD><password><TAIL>@<host><words after>. Neither mark may be
// shown, by RedactedText or by an excerpt cut anywhere around it; the words
// after the next blank are kept; masking again changes nothing.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sdk/core/excerpt.h"
#include "sdk/core/url.h"

namespace {

constexpr std::string_view kLeadIns[] = {
    "",
    "http://",
    "\"http://a\"->http://",
    "\"http://a\";http://",
    "\"http://a\":http://",
    "\"http://a\"/http://",
    "\"http://a\"|http://",
    "'kal://",
    "\"kal://",
    "`http://",
    "--url=http://",
    "-http://",
    "(http://",
    "[http://",
    "<http://",
    "'id'=http://",
    ",http://",
    "reach \"http://a\"->http://",
    "Get \"https://",
    "x;http://",
    "1http://",
};
constexpr std::string_view kHosts[] = {"h", "h/x", "h:80/p\"", "cont1/My", "h'", "h\":", "[::1]:8080", "h,http://v:w"};
constexpr std::string_view kAfters[] = {"",       " failed",           " x y\"", " 'id'=nosuch", " reason: here",
                                        " Docs'", " 'kal://x': reason"};
constexpr std::string_view kHead = "\x01HEAD\x02";
constexpr std::string_view kTail = "\x03TAIL\x04";

bool Shows(std::string_view text, std::string_view mark) { return text.find(mark) != std::string_view::npos; }

void CheckAnyText(std::string_view text) {
  const std::string masked = sdk::RedactedText(text);
  FUZZ_CHECK(sdk::RedactedText(masked) == masked);
  std::string joined;
  sdk::EachRedactedPiece(text, [&joined](std::string_view piece) { joined.append(piece); });
  FUZZ_CHECK(joined == masked);
}

void CheckPlanted(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const std::string_view lead_in = kLeadIns[data[0] % std::size(kLeadIns)];
  const std::string_view host = kHosts[data[1] % std::size(kHosts)];
  const std::string_view after = kAfters[data[2] % std::size(kAfters)];
  std::string password;
  for (size_t i = 3; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (sdk::kBlankBytes.find(c) == std::string_view::npos) password += c;
  }
  std::string text(lead_in);
  text.append("u:").append(kHead).append(password).append(kTail).append("@").append(host).append(after);
  const std::string masked = sdk::RedactedText(text);
  FUZZ_CHECK(!Shows(masked, kHead) && !Shows(masked, kTail));
  FUZZ_CHECK(masked.ends_with(after));
  FUZZ_CHECK(sdk::RedactedText(masked) == masked);
  // An excerpt cut at any of several places around the password.
  for (size_t pad : {size_t{0}, sdk::kExcerptBytes - lead_in.size() - 3, sdk::kExcerptBytes - lead_in.size() - 8,
                     sdk::kExcerptBytes - lead_in.size() - 8 - password.size()}) {
    if (pad > sdk::kExcerptBytes) continue;
    const std::string excerpt = sdk::Excerpt(std::string(pad, 'a') + " " + text);
    FUZZ_CHECK(!Shows(excerpt, kHead) && !Shows(excerpt, kTail));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAnyText(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckPlanted(data, size);
  return 0;
}
