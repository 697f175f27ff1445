#include "sdk/core/parameters.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "sdk/core/url.h"

namespace sdk::internal {
namespace {

TEST(ParametersTest, ParameterToString) {
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a b", "c"}, "pipes"), "a b|c");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, "csv"), "a,b");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, "ssv"), "a b");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, "tsv"), "a\tb");
  EXPECT_EQ(parameterToString(std::vector<std::string>{"a", "b"}, ""), "ab");
  EXPECT_EQ(parameterToString(std::vector<std::string>{}, "pipes"), "");
  EXPECT_EQ(parameterToString(int32_t{7}), "7");
  EXPECT_EQ(parameterToString(int64_t{1} << 40), "1099511627776");
  EXPECT_EQ(parameterToString(false), "false");
  auto when = DateTime::Parse("2021-03-04T05:06:07.89+01:30");
  ASSERT_TRUE(when.has_value());
  EXPECT_EQ(parameterToString(*when), "2021-03-04T05:06:07+01:30");
}

TEST(ParametersTest, HeaderSelection) {
  using L = std::vector<std::string>;
  EXPECT_EQ(selectHeaderAccept(L{}), "");
  EXPECT_EQ(selectHeaderAccept(L{"application/x-yaml"}), "application/x-yaml");
  EXPECT_EQ(selectHeaderAccept(L{"text/plain", "application/x-yaml"}), "text/plain,application/x-yaml");
  EXPECT_EQ(selectHeaderAccept(L{"text/plain", "Application/JSON"}), "application/json");
  EXPECT_EQ(selectHeaderContentType(L{}), "");
  EXPECT_EQ(selectHeaderContentType(L{"multipart/form-data"}), "multipart/form-data");
  EXPECT_EQ(selectHeaderContentType(L{"text/plain", "application/json"}), "application/json");
  EXPECT_TRUE(contains(L{"A/B"}, "a/b"));
  EXPECT_FALSE(contains(L{"a/b "}, "a/b"));
}

TEST(ParametersTest, ContentTypePatterns) {
  struct Case {
    const char* type;
    bool json, xml;
  };
  const Case cases[] = {
      {"application/json", true, false},
      {"text/json", true, false},
      {"application/vnd.api+json", true, false},
      {"APPLICATION/JSON; charset=utf-8", true, false},
      {"application/problem+json", false, false},
      {"application/x-yaml", false, false},
      {"text/plain", false, false},
      {"", false, false},
      {"application/vnd.+json", false, false},
      {"application/vnd.x;+json", false, false},
      {"application/vnd.x;y+json; application/vnd.a+JSON", true, false},
      {"x text/vnd.a.b+json+json", true, false},
      {"multipart/mixed; boundary=text/json", true, false},
      {"application/xml", false, true},
      {"text/xml; charset=utf-8", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsJSONContentType(c.type), c.json) << c.type;
    EXPECT_EQ(IsXMLContentType(c.type), c.xml) << c.type;
  }
}

// The patterns are matched without a regular-expression engine; compare them
// with one on many short texts.
TEST(ParametersTest, ContentTypePatternsAgreeWithRegularExpressions) {
  const std::regex json(R"((application|text)/(vnd\.[^;]+\+)?json)", std::regex::icase);
  const std::regex xml(R"((application|text)/xml)", std::regex::icase);
  const std::string pieces[] = {"application/", "TEXT/", "vnd.", "json", "+json", "+", ";", "x", "xml", " ", "/"};
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = random() % 6; n >= 0; --n) text += pieces[random() % std::size(pieces)];
    EXPECT_EQ(IsJSONContentType(text), std::regex_search(text, json)) << text;
    EXPECT_EQ(IsXMLContentType(text), std::regex_search(text, xml)) << text;
  }
}

TEST(ParametersTest, LongContentTypeIsMatchedWithoutTrouble) {
  std::string type = "application/vnd." + std::string(200000, 'a');
  EXPECT_FALSE(IsJSONContentType(type));
  EXPECT_TRUE(IsJSONContentType(type + "+json"));
  EXPECT_FALSE(IsXMLContentType(type));
}

TEST(UrlTest, Escaping) {
  EXPECT_EQ(PathEscape("a/b c"), "a%2Fb%20c");
  EXPECT_EQ(PathEscape(".."), "%2E%2E");
  EXPECT_EQ(PathEscape("."), "%2E");
  EXPECT_EQ(PathEscape("..."), "...");
  EXPECT_EQ(PathEscape("a;b,c?d"), "a%3Bb%2Cc%3Fd");
  EXPECT_EQ(PathEscape("-._~:&=+$@"), "-._~:&=+$@");
  EXPECT_EQ(PathEscape(""), "");
  EXPECT_EQ(QueryEscape("a b|c+d/é"), "a+b%7Cc%2Bd%2F%C3%A9");
  EXPECT_EQ(EncodeQuery(QueryValues{{"b", {"2"}}, {"a", {"1", "x y"}}}), "a=1&a=x+y&b=2");
}

// One rule: each address is masked the same by Redacted alone and by
// RedactedText wherever it stands in a text.
TEST(UrlTest, RedactedHidesThePasswordOnly) {
  const std::string cut(255, 'L');
  const struct {
    std::string address;
    std::string want;
    // It holds a blank or a quote, which end an address in a text: only a
    // caller that knows the address whole can mask it whole.
    bool alone = false;
  } cases[] = {
      {"https://bob:s3cret@h:1/p", "https://bob:xxxxx@h:1/p"},
      {"http://bob:Pw1@host/#f", "http://bob:xxxxx@host/#f"},
      // Everything up to the last '@' is user information, whatever it
      // holds.
      {"http://bob:Pw1#Pw2@127.0.0.1:1", "http://bob:xxxxx@127.0.0.1:1"},
      {"http://bob:Pw1?Pw2@127.0.0.1:1", "http://bob:xxxxx@127.0.0.1:1"},
      {"http://bob:Pw1/Pw2@127.0.0.1:1", "http://bob:xxxxx@127.0.0.1:1"},
      {"http://bob:Pw1://Pw2@127.0.0.1:1", "http://bob:xxxxx@127.0.0.1:1"},
      {"http://u:a@b://c@host/x", "http://u:xxxxx@host/x"},
      {"http://bob:Pw1@x@h", "http://bob:xxxxx@h"},
      {"https://bob:s3cret@h:1/p?q=a:b@c", "https://bob:xxxxx@c"},  // too much, never too little
      {"http://puser:PRO'XY PASS@[bad", "http://puser:xxxxx@[bad", true},
      // No scheme: the user information starts at the start.
      {"bob:Pw1@127.0.0.1:1", "bob:xxxxx@127.0.0.1:1"},
      {"bob:Pw1://Pw2@127.0.0.1:1", "bob:xxxxx@127.0.0.1:1"},
      {"u:p://x@host", "u:xxxxx@host"},
      // No password.
      {"https://bob@h/p", "https://bob@h/p"},
      {"http://h:1/p", "http://h:1/p"},
      {"http://h:8080", "http://h:8080"},
      {"http://[::1]:8080/p?q=a:b", "http://[::1]:8080/p?q=a:b"},
      {"not an address", "not an address"},
      // A scheme and no '@': cut short inside the password (or written
      // without its host), what follows the host's ':' is masked unless it
      // is a port.
      {"http://alice:S3CRET", "http://alice:xxxxx"},
      {"http://puser:12ab", "http://puser:xxxxx"},
      {"http://puser:" + cut, "http://puser:xxxxx"},
      {"http://[::1]:pass", "http://[::1]:xxxxx"},
      {"http://user:Pw1://Pw2", "http://user:xxxxx"},
      {"http://user:Pw1 and https://x", "http://user:xxxxx", true},
      // A ':' that ends it: nothing to hide.
      {"http://h:", "http://h:"},
      // A password holding the mask, a quote or an '@' is masked whole.
      {"http://alice:xxxxx\"S3CRET@h/", "http://alice:xxxxx@h/"},
      {"http://alice:xxxxx@S3CRET@h/", "http://alice:xxxxx@h/"},
  };
  const struct {
    std::string before;
    std::string after;
    std::string after_masked;
  } texts[] = {
      {"", "", ""},
      {"parse \"", "\": bad", "\": bad"},
      {"in 'x' and '", "' and https://v:p2@h2:8/y end", "' and https://v:xxxxx@h2:8/y end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Redacted(c.address), c.want) << c.address;
    for (const auto& t : texts) {
      if (c.alone) continue;
      EXPECT_EQ(RedactedText(t.before + c.address + t.after), t.before + c.want + t.after_masked)
          << t.before + c.address + t.after;
    }
  }
  for (const char* address : {
           "http://bob:s3cret@h:port/",
           "http://bob:Pw1/Pw2@127.0.0.1:1",
           "bob:Pw1@127.0.0.1:1",
           "http://bob:Pw1@[::1",
       }) {
    const Status bad = CheckSendableAddress(address);
    ASSERT_TRUE(bad) << address;
    EXPECT_EQ(bad->Text().find("Pw"), std::string::npos) << bad->Text();
    EXPECT_EQ(bad->Text().find("s3cret"), std::string::npos) << bad->Text();
  }
}

TEST(UrlTest, RedactedPasswordOfMasksAKnownAddresssPasswordWholeOrCutShort) {
  const std::string long_password = "2024!" + std::string(300, 'Q');
  const struct {
    std::string text;
    std::string address;
    std::string want;
  } cases[] = {
      {"in 'user:Pw1://Pw2@127.0.0.1:1' and 'user:Pw1://Pw2@127.0.0.1:1'", "user:Pw1://Pw2@127.0.0.1:1",
       "in 'user:xxxxx@127.0.0.1:1' and 'user:xxxxx@127.0.0.1:1'"},
      // A short password: only its quotes are masked, not the same letters
      // elsewhere.
      {"pw: 'http://u:pw@h:1' (no pwd)", "http://u:pw@h:1", "pw: 'http://u:xxxxx@h:1' (no pwd)"},
      {"in 'http://puser:" + long_password.substr(0, 40), "http://puser:" + long_password + "@[bad",
       "in 'http://puser:xxxxx"},
      // Cut after the password's first byte; a tail that does not follow a
      // ':' is no quote of it.
      {"in 'puser:2", "puser:" + long_password + "@[bad", "in 'puser:xxxxx"},
      {"port 2", "puser:" + long_password + "@[bad", "port 2"},
      {"nothing of it here", "http://u:p@h", "nothing of it here"},
      {"no password: http://u@h", "http://u@h", "no password: http://u@h"},
      {"an empty one: http://u:@h", "http://u:@h", "an empty one: http://u:@h"},
  };
  for (const auto& c : cases) EXPECT_EQ(RedactedPasswordOf(c.text, c.address), c.want) << c.text;
}

TEST(UrlTest, RedactedTextHidesThePasswordOfEveryAddressInAText) {
  const std::string cut(255, 'L');
  std::string many_starts;
  for (int i = 0; i < 26000; ++i) many_starts += " a://";
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      // The texts libcurl gives for proxies it cannot use.
      {"Unsupported proxy syntax in 'http://puser:PROXYPASS@[bad'",
       "Unsupported proxy syntax in 'http://puser:xxxxx@[bad'"},
      {"Unsupported proxy scheme for 'foo://puser:PROXYPASS@127.0.0.1:1'",
       "Unsupported proxy scheme for 'foo://puser:xxxxx@127.0.0.1:1'"},
      {"Unsupported proxy syntax in 'puser:PROXYPASS@[bad'", "Unsupported proxy syntax in 'puser:xxxxx@[bad'"},
      // Passwords holding what ends an address elsewhere.
      {"in 'http://puser:PRO/XY?P#S@h:1'", "in 'http://puser:xxxxx@h:1'"},
      {"in 'http://puser:PROXYPASS@h:1@x'", "in 'http://puser:xxxxx@x'"},
      // Several addresses; the user's name and the rest stay.
      {"a http://u:p1@h1/x and https://v:p2@h2:8/y end", "a http://u:xxxxx@h1/x and https://v:xxxxx@h2:8/y end"},
      {"from 'http://puser@[bad'", "from 'http://puser@[bad'"},
      {"no address: here", "no address: here"},
      {"to http://127.0.0.1:1 and http://[::1]:8080/p?q=a:b", "to http://127.0.0.1:1 and http://[::1]:8080/p?q=a:b"},
      {"to 'http://h:8080'", "to 'http://h:8080'"},
      // A text cut inside the user information: no '@' follows.
      {"Unsupported proxy syntax in 'http://puser:" + cut, "Unsupported proxy syntax in 'http://puser:xxxxx"},
      // A "://" in a password, the address whole or cut.
      {"in 'http://user:Pw1://Pw2@127.0.0.1:1'", "in 'http://user:xxxxx@127.0.0.1:1'"},
      {"in 'http://user:Pw1://Pw2", "in 'http://user:xxxxx"},
      {"to http://h:1 and http://u:p@h2", "to http://h:1 and http://u:xxxxx@h2"},
      // A word of a command line.
      {"--url=http://a:S3CRET@h", "--url=http://a:xxxxx@h"},
      // Many would-be addresses after a password cut short, as long as a
      // word of a command line may be, are read once.
      {"http://u:p" + many_starts, "http://u:xxxxx" + many_starts},
      // An address ends at a blank or at the last of the quote that opened
      // it: the reason after it is never taken for its password.
      {"Can't parse SOURCE 'kal://nosuch': no such container", "Can't parse SOURCE 'kal://nosuch': no such container"},
      {"Can't parse DESTINATION 'kal-cloud://conn1': a cloud pool", "Can't parse DESTINATION 'kal-cloud://conn1': a cloud pool"},
      {"No help topic for ''kal://x': reason here'", "No help topic for ''kal://x': reason here'"},
      {"at \"http://h\": reason", "at \"http://h\": reason"},
      {"at http://h: reason", "at http://h: reason"},
      {"No help topic for 'http://h: reason'", "No help topic for 'http://h: reason'"},
      {"at \"http://h:S3CRET\": reason", "at \"http://h:xxxxx\": reason"},
      // A password holding the mask, the opening quote or an '@': masked
      // whole, the text masked twice reads the same.
      {"No help topic for 'http://alice:xxxxx\"S3CRET@h/'", "No help topic for 'http://alice:xxxxx@h/'"},
      {"No help topic for 'http://alice:xxxxx@S3CRET@h/'", "No help topic for 'http://alice:xxxxx@h/'"},
      {"upstream http://bob:xxxxx\"PW2SECRET@h failed", "upstream http://bob:xxxxx@h failed"},
      {"Pool \"http://bob:xxxxx\"PW2SECRET@h\" not found", "Pool \"http://bob:xxxxx@h\" not found"},
      {"level 'http://alice:xxxxx@S3CRET@h' unknown", "level 'http://alice:xxxxx@h' unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RedactedText(c.text), c.want) << c.text.substr(0, 100);
    EXPECT_EQ(RedactedText(c.want), c.want) << c.want.substr(0, 100);
  }
}

// In a word, all up to its last '@' is user information: a password is
// masked whole whatever stands in it or before its address (a quoted
// address, another "scheme://", a quote with no closing one, the mask), the
// words after the next blank are kept, and the masked text masks to itself.
TEST(UrlTest, RedactedTextHidesAPasswordWhateverStandsInOrBeforeItsAddress) {
  const struct {
    std::string word;  // "PW" stands for the password
    std::string password;
  } cases[] = {
      // An address after a quoted one.
      {"\"http://a\"->http://u:PW@h", "S3CRET"},
      {"\"http://a\";http://u:PW@h", "S3CRET"},
      {"\"http://a\":http://u:PW@h", "S3CRET"},
      {"\"http://a\"/http://u:PW@h", "S3CRET"},
      {"\"http://a\"|http://u:PW@h", "S3CRET"},
      {"'\"http://a\"->http://u:PW@h'", "S3CRET"},
      // A password holding what may start an address.
      {"http://u:PW@h", "a=b://S3CRET"},
      {"http://u:PW@h", "a,b://S3CRET"},
      {"http://u:PW@h", "a(b://S3CRET"},
      {"http://u:PW@h", "a[b://S3CRET"},
      {"http://u:PW@h", "a\"b://S3CRET"},
      {"http://u:PW@h", "a'b://S3CRET"},
      {"bob:PW@h", "pa=x://S3CRET"},
      // The quote that opened the address, with no closing one after it.
      {"\"http://u:PW@h", "a\"S3CRET"},
      {"'kal://bob:PW@cont1/My", "pa'S3CRET"},
      // '@' several times, the mask.
      {"http://u:PW@h", "p@S3CRET@S3CRET"},
      {"'http://u:PW@h/'", "xxxxx\"S3CRET"},
      {"http://u:PW@h", "xxxxx"},
      // A quoted value with a blank after the address.
      {"\"kal://bob:PW@h/x", "pa\"S3CRET"},
  };
  const std::string afters[] = {"", " failed", " y\" reason: here", " 'kal://x': reason"};
  for (const auto& c : cases) {
    std::string word = c.word;
    word.replace(word.find("PW"), 2, c.password);
    for (const std::string& before : {std::string(), std::string("reach ")}) {
      for (const std::string& after : afters) {
        const std::string text = before + word + after;
        const std::string masked = RedactedText(text);
        EXPECT_EQ(masked.find("S3CRET"), std::string::npos) << text << " -> " << masked;
        if (c.password != "xxxxx") {
          EXPECT_EQ(masked.find(c.password), std::string::npos) << text << " -> " << masked;
        }
        EXPECT_TRUE(masked.starts_with(before)) << text << " -> " << masked;
        EXPECT_TRUE(masked.ends_with("@" + word.substr(word.rfind('@') + 1) + after)) << text << " -> " << masked;
        EXPECT_EQ(RedactedText(masked), masked) << text << " -> " << masked;
      }
    }
  }
  // How the words read.
  EXPECT_EQ(RedactedText("reach \"http://a\"->http://u:S3CRET@h failed"), "reach \"http://a\"->http:xxxxx@h failed");
  EXPECT_EQ(RedactedText("upstream \"http://u:a\"S3CRET@h failed"), "upstream \"http://u:xxxxx@h failed");
  EXPECT_EQ(RedactedText("http://u:a=b://S3CRET@h"), "http://u:xxxxx@h");
  EXPECT_EQ(RedactedText("Unexpected argument \"kal://bob:pa\"SECRET@h/x y\""),
            "Unexpected argument \"kal://bob:xxxxx@h/x y\"");
  // Too much in rare words, never too little.
  EXPECT_EQ(RedactedText("kal://u:a@h1,kal://v:b@h2"), "kal://u:xxxxx@h2");
  // With no '@', a password cut short is hidden to the closing quote; a
  // reason after a quoted address stays.
  EXPECT_EQ(RedactedText("'http://alice:S3CRET': reason"), "'http://alice:xxxxx': reason");
  EXPECT_EQ(RedactedText("'kal://x': reason"), "'kal://x': reason");
  EXPECT_EQ(RedactedText("to http://u@h,http://v:S3CRET"), "to http://u@h,http://v:xxxxx");
}

// The check reads the address a request sends as the transfer reads it
// (libcurl's parser): what the transfer would refuse is refused here, with
// the reason, before anything is sent.
TEST(UrlTest, CheckSendableAddressRefusesEveryAddressNoRequestCanReach) {
  constexpr const char* kBadPort = "Port number was not a decimal number between 0 and 65535";
  const struct {
    std::string address;
    std::string error;  // empty: sendable
  } cases[] = {
      {"http://h", ""},
      {"HTTPS://bob:pw@h:443/base", ""},
      {"http://[::1]:8080", ""},
      {"http://127.1:8080/base/", ""},
      {"http://[fe80::1%25eth0]:8080", ""},
      // Refused by ParseUrl, as every request's address would be.
      {"", "parse \"\": missing protocol scheme"},
      {"127.0.0.1:1", "parse \"127.0.0.1:1\": missing protocol scheme"},
      // A host, or a user, before the first ':' is not taken for a scheme.
      {"bob:pw@h", "parse \"bob:xxxxx@h\": missing protocol scheme"},
      {"h.example.com:8750/base", "parse \"h.example.com:8750/base\": missing protocol scheme"},
      {"http:/h", "parse \"http:/h\": address without host"},
      {"http:8750", "parse \"http:8750\": address without host"},
      {"ftp:/h", "parse \"ftp:/h\": address without host"},
      {"http://h%zz:1", "parse \"http://h%zz:1\": invalid URL escape"},
      // Neither http nor https, or a port no server listens on.
      {"ftp://bob:pw@h", "parse \"ftp://bob:xxxxx@h\": not an http or https address"},
      {"http://h:0/", "parse \"http://h:0/\": invalid port 0"},
      // What libcurl's parser refuses, in its words.
      {"http://", "parse \"http://\": No host part in the URL"},
      {"http://h:abc", std::string("parse \"http://h:xxxxx\": ") + kBadPort},
      {"http://h:99999", std::string("parse \"http://h:99999\": ") + kBadPort},
      {"http://[::1", "parse \"http://[::1\": Bad IPv6 address"},
      {"http://bob:pw@[::1", "parse \"http://bob:xxxxx@[::1\": Bad IPv6 address"},
      {"http://127.0.0.1:8080:1", std::string("parse \"http://127.0.0.1:8080:1\": ") + kBadPort},
      {"http://127.0.0.1%00:8080", "parse \"http://127.0.0.1%00:8080\": Bad hostname"},
      {"http://127.0.0.1%0a:8080", "parse \"http://127.0.0.1%0a:8080\": Bad hostname"},
      {"http://127.0.0.1%2f:8080", "parse \"http://127.0.0.1%2f:8080\": Bad hostname"},
      {"http://127.0.0.1%3a8080", "parse \"http://127.0.0.1%3a8080\": Bad hostname"},
      {"http://a b:8080", "parse \"http://a b:8080\": Bad hostname"},
      {"http://[zz]:8080", "parse \"http://[zz]:8080\": Bad IPv6 address"},
      {"http://[127.0.0.1]:8080", "parse \"http://[127.0.0.1]:8080\": Bad IPv6 address"},
      {"http://[v1.x]:8080", "parse \"http://[v1.x]:8080\": Bad IPv6 address"},
      {"http://\xC3\xBCn\xC3\xAF" "code:8080",
       "parse \"http://\xC3\xBCn\xC3\xAF" "code:8080\": host name libcurl cannot convert to ASCII"},
      {"http://h/?q=1", "parse \"http://h/?q=1\": query \"?q=1\" not allowed in a server address"},
  };
  for (const auto& c : cases) {
    const Status got = CheckSendableAddress(c.address);
    EXPECT_EQ(got ? got->Text() : "", c.error) << c.address;
  }
}

TEST(UrlTest, ParseAndWrite) {
  auto url = ParseUrl("https://user@h:8443/a%2Fb/c?b=2&a=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "h:8443");
  EXPECT_EQ(url->path, "/a%2Fb/c");
  EXPECT_EQ(url->query, "b=2&a=1");
  EXPECT_EQ(url->String(), "https://user@h:8443/a%2Fb/c?b=2&a=1");
  EXPECT_EQ(ParseUrl("http://h/my path")->String(), "http://h/my%20path");
  EXPECT_EQ(ParseQuery("a=1&b=x+y&a=%2F&bad=%zz")["a"], (std::vector<std::string>{"1", "/"}));
  // A host or port libcurl refuses ("http://h:port/") is its to refuse.
  for (const char* bad : {"no-scheme", "://h", "http://h/%zz", "http://h%zz/", "http://h/\n"}) {
    EXPECT_FALSE(ParseUrl(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace sdk::internal
