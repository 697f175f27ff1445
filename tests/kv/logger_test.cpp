#include "src/utils/logger.h"

#include <gtest/gtest.h>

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
