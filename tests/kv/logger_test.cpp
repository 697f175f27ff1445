#include "src/utils/logger.h"

#include <gtest/gtest.h>

#include "sdk/core/excerpt.h"
#include "tests/support/shown_characters.h"

namespace kv {
namespace {

TEST(LogValueTest, QuotesAnythingButPlainCharacters) {
  struct Case {
    std::string value;
    std::string written;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a-b.c_d/e@f^g+h09AZ", "a-b.c_d/e@f^g+h09AZ"},
      {"", ""},
      {"two words", "\"two words\""},
      {"Can't run KV", "\"Can't run KV\""},
      {"key=value", "\"key=value\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak", "\"line\\nbreak\""},
      {"tab\there", "\"tab\\there\""},
      {"cr\r", "\"cr\\r\""},
      {std::string("nul\0", 4), "\"nul\\x00\""},
      {"\x1b[31mred", "\"\\x1b[31mred\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable UTF-8 stays as it is
      {"\xe2\x80\xae"
       "evil",
       "\"\\u202eevil\""},  // a direction override is made visible
      {"nb\xc2\xa0sp", "\"nb\\u00a0sp\""},
      {"\xef\xbb\xbf", "\"\\ufeff\""},
      {"bad\xff", "\"bad\\xff\""},                   // not UTF-8
      {"\xc0\xaf", "\"\\xc0\\xaf\""},                // overlong form
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},       // surrogate
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji
      // Private use and every non-character are escaped alike.
      {"\xee\x80\x80\xef\xb7\x90\xef\xb7\xaf\xef\xbf\xbe\xef\xbf\xbf", "\"\\ue000\\ufdd0\\ufdef\\ufffe\\uffff\""},
      {"\xf0\x9f\xbf\xbe\xf2\x8f\xbf\xbf\xf4\x8f\xbf\xbf", "\"\\U0001fffe\\U0008ffff\\U0010ffff\""},
      {"\xef\xb7\x8f\xef\xb7\xb0\xef\xbf\xbd", "\"\xef\xb7\x8f\xef\xb7\xb0\xef\xbf\xbd\""},  // their neighbours
      // A variation selector after an escaped character is escaped too.
      {"\"\xef\xb8\x8f\xc2\xa0\xef\xb8\x8f", "\"\\\"\\ufe0f\\u00a0\\ufe0f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(LogValue(c.value), c.written) << c.value;
}

TEST(FormatLogLineTest, LevelMessageThenFieldsInKeyOrder) {
  EXPECT_EQ(FormatLogLine(LogLevel::kFatal, "Can't run KV", {{"error", "no such alias"}}),
            "level=fatal msg=\"Can't run KV\" error=\"no such alias\"\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kWarning, "loaded", {{"zeta", "1"}, {"alpha", "2"}, {"mid", ""}}),
            "level=warning msg=loaded alpha=2 mid= zeta=1\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kInfo, "", {{"k", "v"}}), "level=info k=v\n");
  EXPECT_EQ(FormatLogLine(LogLevel::kDebug, "", {}), "level=debug\n");
}

TEST(FormatLogLineTest, ServerTextsAreWrittenAsATerminalIsGivenThem) {
  for (const auto& c : test::ShownCharacterCases()) {
    EXPECT_EQ(FormatLogLine(LogLevel::kInfo, "Connected with user", {{"user", c.text}}),
              "level=info msg=\"Connected with user\" user=\"" + c.shown + "\"\n")
        << c.name;
  }
}

// Every message passes MessageText: a password never shows, a word longer
// than an excerpt is cut to one, and the whole stays within kMessageBytes.
TEST(MessageTextTest, MasksFirstThenCutsLongWordsAndTheWhole) {
  const std::string a300(300, 'a');
  const std::string a200(200, 'a');
  const std::string words = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "word ";
    return text;
  }();
  const struct {
    std::string name;
    std::string text;
    std::string want;
  } cases[] = {
      {"kv's own words", "Can't run KV: no such alias", "Can't run KV: no such alias"},
      {"an address", "No help topic for 'http://alice:S3CRET@h/'", "No help topic for 'http://alice:xxxxx@h/'"},
      {"a value after an equals sign", "Couldn't find Pool with 'id'=http://alice:S3CRET@h",
       "Couldn't find Pool with 'id'=http://alice:xxxxx@h"},
      {"an option's dash", "flag provided but not defined: -http://a:S3CRET@h",
       "flag provided but not defined: -http://a:xxxxx@h"},
      {"a token with a raw question mark", "POST \"http://TOK?PART@h/device\": refused",
       "POST \"http://TOK?xxxxx@h/device\": refused"},
      {"a scheme-less address", "invalid value \"bob:S3CRET@h\" for flag -x",
       "invalid value \"bob:xxxxx@h\" for flag -x"},
      // An address quoted masked ends at its '@'; the words before it stay.
      {"an address masked already after another address",
       "GET \"http://kv-target.invalid/api/v2/users/me\": Unsupported proxy syntax in 'user:xxxxx@127.0.0.1:1'",
       "GET \"http://kv-target.invalid/api/v2/users/me\": Unsupported proxy syntax in 'user:xxxxx@127.0.0.1:1'"},
      {"a password before an address masked already",
       "GET \"http://bob:S3CRET@h/\": proxy 'u:xxxxx@p:1' and http://TOK?xxxxx@h",
       "GET \"http://bob:xxxxx@h/\": proxy 'u:xxxxx@p:1' and http://TOK?xxxxx@h"},
      // An address quoted masked, or with no password, ends at its closing
      // quote: the reason after it stays.
      {"an address masked already in quotes", "parse \"http://h:xxxxx\": Port number was not a decimal number",
       "parse \"http://h:xxxxx\": Port number was not a decimal number"},
      {"a quoted address whose host has an escaped colon", "parse \"http://127.0.0.1%3a8750\": Bad hostname",
       "parse \"http://127.0.0.1%3a8750\": Bad hostname"},
      {"a password cut short in quotes", "parse \"http://h:S3CRET\": refused", "parse \"http://h:xxxxx\": refused"},
      // An address ends at a blank or at the quote that opened it: the
      // reason after it stays.
      {"a target's reason", "Can't parse SOURCE 'kal://nosuch': no container named nosuch",
       "Can't parse SOURCE 'kal://nosuch': no container named nosuch"},
      {"a cloud target's reason", "Can't parse DESTINATION 'kal-cloud://conn1': not a primary pool",
       "Can't parse DESTINATION 'kal-cloud://conn1': not a primary pool"},
      {"a quoted address and a colon", "No help topic for ''kal://x': reason here'",
       "No help topic for ''kal://x': reason here'"},
      {"a double-quoted address", "\"http://h\": reason", "\"http://h\": reason"},
      {"an unquoted address", "No help topic for 'http://h: reason'", "No help topic for 'http://h: reason'"},
      // A password holding the mask, a quote or an '@' is masked whole.
      {"a password holding the mask and a quote", "No help topic for 'http://alice:xxxxx\"S3CRET@h/'",
       "No help topic for 'http://alice:xxxxx@h/'"},
      {"a password holding the mask and an '@'", "No help topic for 'http://alice:xxxxx@S3CRET@h/'",
       "No help topic for 'http://alice:xxxxx@h/'"},
      {"a server's text", "Couldn't find Pool with 'name'=http://bob:xxxxx\"PW2SECRET@h",
       "Couldn't find Pool with 'name'=http://bob:xxxxx@h"},
      {"a password holding the closing quote", "Pool \"http://bob:xxxxx\"PW2SECRET@h\" not found",
       "Pool \"http://bob:xxxxx@h\" not found"},
      {"a word of an excerpt's length", "user " + a200, "user " + a200},
      {"a longer word", "user " + a300 + " then", "user " + a200 + "... (100 more bytes) then"},
      // An excerpt made where the value was quoted is cut once more as one
      // excerpt, counting every byte left out.
      {"an excerpt", "number " + sdk::Excerpt(std::string(1000, '9')) + " into field",
       "number " + std::string(200, '9') + "... (800 more bytes) into field"},
      {"an excerpt glued to a word", "'id'=" + sdk::Excerpt(a300) + " end",
       "'id'=" + std::string(195, 'a') + "... (105 more bytes) end"},
      {"blanks of every kind", "a\tb\nc\r d", "a\tb\nc\r d"},
      // Cut after the masking: the head of a long word never shows the
      // password whose '@' falls after the cut.
      {"a password past the cut", "user " + std::string(190, 'x') + "http://alice:S3CRET" + a300 + "@h",
       "user " + std::string(190, 'x') + "http://ali... (10 more bytes)"},
      {"an address cut where its password starts", "GET \"http://alice:" + a300 + "@h\"",
       "GET \"http://alice:xxxxx@h\""},
      {"many short words", words,
       words.substr(0, kMessageBytes) + "... (" + std::to_string(words.size() - kMessageBytes) + " more bytes)"},
      // What is left out is counted as it would have been shown, masked.
      {"many short words and then a password", words + "http://u:" + a300 + "@h",
       words.substr(0, kMessageBytes) + "... (" +
           std::to_string(words.size() - kMessageBytes + std::string("http://u:xxxxx@h").size()) + " more bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageText(c.text), c.want) << c.name;

  // A long word that does not fit whole in what is left is left out whole.
  std::string near_full;
  while (near_full.size() < kMessageBytes - 10) near_full += "w ";
  const size_t head = near_full.size();
  near_full += a300;
  EXPECT_EQ(MessageText(near_full), near_full.substr(0, head) + "... (300 more bytes)");
}

TEST(FormatLogLineTest, TheMessageAndEveryFieldPassMessageText) {
  EXPECT_EQ(FormatLogLine(LogLevel::kWarning, "Can't use http://a:S3CRET@h",
                          {{"value", "http://alice:S3CRET@h"}, {"user", std::string(1 << 20, 'u')}}),
            "level=warning msg=\"Can't use http://a:xxxxx@h\" user=\"" + std::string(200, 'u') +
                "... (1048376 more bytes)\" value=\"http://alice:xxxxx@h\"\n");
  // A huge message of many words stays a line of a few KB.
  std::string name;
  for (int i = 0; i < (1 << 20); ++i) name += "a ";
  EXPECT_LT(FormatLogLine(LogLevel::kInfo, "Connected with user " + name, {}).size(), kMessageBytes + 100);
}

TEST(LoggerTest, TellWritesTheMessageAloneMaskedAndShownAsAServersText) {
  TestConsole console;
  Logger logger(console, LogLevel::kFatal);
  logger.Tell("No help topic for 'http://alice:S3CRET@h/'");
  logger.Tell("");
  logger.Tell("503 Bad \x1b[31mRED\xe2\x80\xae " + std::string(300, 'r'));
  EXPECT_EQ(console.ErrText(), "No help topic for 'http://alice:xxxxx@h/'\n503 Bad \xef\xbf\xbd[31mRED\\u202e " +
                                   std::string(200, 'r') + "... (100 more bytes)\n");
}

// A lost info or debug line leaves the run as it is; a lost warning, fatal
// line or last word does not. Each line is tried on its own, so a line that
// counts is known to be lost also after a lost info line.
TEST(LoggerTest, OnlyALostLineThatCountsIsALostMessage) {
  const struct {
    const char* name;
    void (*write)(Logger&);
    bool lost;
  } cases[] = {
      {"info", [](Logger& l) { l.Info("Connecting with access token..."); }, false},
      {"debug", [](Logger& l) { l.Debug("seen"); }, false},
      {"warning", [](Logger& l) { l.Warning("Can't parse configuration file"); }, true},
      {"fatal", [](Logger& l) { l.Fatal("Can't run KV"); }, true},
      {"last word", [](Logger& l) { l.Tell("No help topic for 'x'"); }, true},
      {"an empty last word writes nothing", [](Logger& l) { l.Tell(""); }, false},
      {"a warning after an info line",
       [](Logger& l) {
         l.Info("Connecting with access token...");
         l.Warning("Can't contact server");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestConsole console;
    Logger logger(console, LogLevel::kDebug);
    logger.Info("written before");
    console.FailErr();
    c.write(logger);
    EXPECT_EQ(logger.LostMessage(), c.lost);
    EXPECT_EQ(console.ErrText(), "level=info msg=\"written before\"\n");

    TestConsole open;
    Logger writes(open, LogLevel::kDebug);
    c.write(writes);
    EXPECT_FALSE(writes.LostMessage());
  }
}

TEST(LoggerTest, WritesToErrorStreamFromMinimumLevel) {
  TestConsole console;
  Logger logger(console);
  logger.Debug("hidden");
  logger.Info("shown", {{"n", "1"}});
  logger.Warning("careful");
  EXPECT_EQ(console.ErrText(), "level=info msg=shown n=1\nlevel=warning msg=careful\n");
  EXPECT_EQ(console.OutText(), "");

  TestConsole verbose;
  Logger debug(verbose, LogLevel::kDebug);
  debug.Debug("seen");
  EXPECT_EQ(verbose.ErrText(), "level=debug msg=seen\n");
}

TEST(LoggerTest, FatalWritesOneLineAndEndsNothing) {
  TestConsole console;
  Logger logger(console, LogLevel::kWarning);
  logger.Fatal("Can't run KV", {{"error", "boom"}});
  logger.Warning("after");
  EXPECT_EQ(console.ErrText(), "level=fatal msg=\"Can't run KV\" error=boom\nlevel=warning msg=after\n");
}

}  // namespace
}  // namespace kv
