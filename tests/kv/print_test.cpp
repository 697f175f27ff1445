// Print and PrintProgress: what reaches standard output in text and JSON
// form, with and without colours.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"
#include "src/client/output/colors.h"
#include "src/client/output/print.h"
#include "src/client/output/progress_formatter.h"

namespace kv::client {
namespace {

// Fake formatters go to Print and a fake display to PrintProgress, each with a TestConsole that
// captures both streams, and the captured bytes are compared with literal texts. The formatters
// supply a ready JSON text, a JSON error or a list written through a sink, while the display also
// logs which form was run. Settings such as NO_COLOR and TERM come in through a lookup built for
// the case, so results do not hang on the machine's own environment. On success Print adds one
// line break of its own and PrintProgress adds none, which decides how the expected texts end.
class FixedFormatter final : public TextFormatter {
 public:
  FixedFormatter(sdk::Expected<std::string> json, std::string text, std::string_view indent = " ")
      : json_(std::move(json)), text_(std::move(text)), indent_(indent) {}
  sdk::Expected<std::string> JSON() const override { return json_; }
  std::string_view JSONIndent() const override { return indent_; }
  std::string String() const override { return text_; }

 private:
  sdk::Expected<std::string> json_;
  std::string text_;
  // Not owned: the characters must outlive the formatter. The callers here pass string literals,
  // or views of them.
  std::string_view indent_;
};

// A list whose JSON form is written as it is made, as the list commands write
// theirs.
class ListFormatter final : public TextFormatter {
 public:
  explicit ListFormatter(std::vector<sdk::GenericError> list) : list_(std::move(list)) {}
  sdk::Status WriteJSON(const sdk::JsonTextSink& sink) const override {
    return WriteJSONList(list_, JSONIndent(), sink);
  }
  std::string String() const override { return ""; }

 private:
  std::vector<sdk::GenericError> list_;
};

// The lookup owns its map, so a case's variables may be passed as a temporary. A name not in the
// map gives nullopt, which keeps unset apart from set but empty.
cli::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional(it->second);
  };
}

const std::string kColoredText = Colored("Status", {kBlue}) + ": " + Colored("done", {kGreen});

// Each plain case changes one condition from the coloured one, so NO_COLOR, a dumb terminal and a
// missing terminal are each shown to be enough to drop the colours.
TEST(Print, TextFormKeepsColoursOnlyOnATerminalWithoutNoColor) {
  struct Case {
    bool terminal;
    std::map<std::string, std::string> env;
    std::string want;
  };
  const Case cases[] = {
      {true, {}, kColoredText + "\n"},
      {true, {{"NO_COLOR", "1"}}, "Status: done\n"},
      {true, {{"TERM", "dumb"}}, "Status: done\n"},
      {false, {}, "Status: done\n"},
  };
  for (const auto& c : cases) {
    TestConsole console(c.terminal);
    // A returned status is true when it holds an error, so EXPECT_FALSE asserts success.
    EXPECT_FALSE(Print(console, Env(c.env), false, FixedFormatter("{}", kColoredText)));
    EXPECT_EQ(console.OutText(), c.want);
    EXPECT_EQ(console.ErrText(), "");
  }
}

TEST(Print, AddsOneLineBreak) {
  TestConsole console;
  // A text that ends with a line break ends with an empty line.
  EXPECT_FALSE(Print(console, {}, false, FixedFormatter("{}", "a\n")));
  EXPECT_FALSE(Print(console, {}, false, FixedFormatter("{}", "")));
  // Both calls write to the same console: "a\n" plus a break, then the empty text plus a break.
  EXPECT_EQ(console.OutText(), "a\n\n\n");
}

// The compact form indented by the formatter's indent per level; what
// follows a value (a list's line breaks) as it is.
TEST(Print, JsonFormIndentedAsWritten) {
  const struct {
    std::string compact;
    std::string_view indent;
    std::string want;
  } cases[] = {
      {R"({"a":"\u001b[31m","b":[1,{}]})" "\n", " ", "{\n \"a\": \"\\u001b[31m\",\n \"b\": [\n  1,\n  {}\n ]\n}\n\n"},
      {R"({"a":[]})", "  ", "{\n  \"a\": []\n}\n"},
      {"{}\n{\"b\":1}\n", " ", "{}\n{\n \"b\": 1\n}\n\n"},
  };
  for (const auto& c : cases) {
    TestConsole console(true);
    EXPECT_FALSE(Print(console, Env({{"NO_COLOR", "1"}}), true, FixedFormatter(c.compact, kColoredText, c.indent)));
    EXPECT_EQ(console.OutText(), c.want) << c.compact;
  }
}

// Deep nesting, written in pieces as it is indented, comes out whole: the
// text is many pieces long, and the ends of pieces fall in indents, numbers,
// escapes and characters of several bytes.
TEST(Print, DeeplyNestedJsonFormComesOutWhole) {
  const std::string elements[] = {"-1.25e+300", R"("é😀\"\\€")", "7"};
  std::string deep(400, '[');
  std::string want;
  // The line for depth 2 is two blanks and a bracket; the elements then stand at 400 blanks.
  for (int depth = 0; depth < 400; ++depth) want += std::string(depth, ' ') + "[\n";
  for (int i = 0; i < 1000; ++i) {
    const std::string& element = elements[i % 3];
    deep += (i ? "," : "") + element;
    want += std::string(400, ' ') + element + (i < 999 ? ",\n" : "");
  }
  deep += std::string(400, ']');
  // The last element has no line break, so each closing bracket brings its own before it.
  for (int depth = 399; depth >= 0; --depth) want.append("\n").append(depth, ' ').append("]");
  TestConsole console;
  EXPECT_FALSE(Print(console, {}, true, FixedFormatter(deep, "")));
  // EXPECT_EQ would print both texts, over half a megabyte each, on a failure; this reports only
  // the sizes.
  EXPECT_TRUE(console.OutText() == want + "\n") << console.OutText().size() << " bytes, not " << want.size() + 1;
  // The indents of the 1000 elements alone make 400,000 bytes, so the text cannot quietly shrink
  // to a few pieces.
  EXPECT_GT(want.size(), 400'000u);
}

TEST(Print, EmptyJsonFormIsOneEmptyLine) {
  TestConsole console;
  EXPECT_FALSE(Print(console, {}, true, FixedFormatter("", "text")));
  EXPECT_EQ(console.OutText(), "\n");
}

// A failed JSON form leaves even the line break unwritten; the error goes back to the caller and
// not to standard error.
TEST(Print, JsonErrorPrintsNothing) {
  TestConsole console;
  auto error = Print(console, {}, true, FixedFormatter(sdk::Unexpected("NaN has no JSON form"), "text"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "NaN has no JSON form");
  EXPECT_EQ(console.OutText(), "");
  EXPECT_EQ(console.ErrText(), "");
}

TEST(Print, AModelsJSONFormHasOneBlankIndentAndKeysInOrder) {
  sdk::ModelError model;
  model.SetMessages({"a", "b"});
  auto text = model.MarshalJSON();
  ASSERT_TRUE(text) << text.error().Text();
  TestConsole console;
  EXPECT_FALSE(Print(console, {}, true, FixedFormatter(*text, "")));
  EXPECT_EQ(console.OutText(), "{\n \"messages\": [\n  \"a\",\n  \"b\"\n ]\n}\n");
}

TEST(WriteJSONList, OneObjectPerElementEachFollowedByALineBreak) {
  std::vector<sdk::GenericError> list(3);
  list[0].SetError("first");
  list[2].SetError("<third>");
  // Printed: the list, then Print's own line break.
  TestConsole console;
  EXPECT_FALSE(Print(console, {}, true, ListFormatter(list)));
  EXPECT_EQ(console.OutText(), "{\n \"error\": \"first\"\n}\n{}\n{\n \"error\": \"\\u003cthird\\u003e\"\n}\n\n");

  // An empty list writes no brackets, so only Print's line break remains.
  TestConsole empty;
  EXPECT_FALSE(Print(empty, {}, true, ListFormatter({})));
  EXPECT_EQ(empty.OutText(), "\n");
}

// A display that writes in pieces, as a live display does between redraws.
class PiecewiseProgress final : public ProgressFormatter {
 public:
  explicit PiecewiseProgress(sdk::Status outcome = std::nullopt) : outcome_(std::move(outcome)) {}
  sdk::Status JSON(std::ostream& out) override {
    calls.push_back("JSON");
    out << "{\n \"id\": 1\n}\n";
    return outcome_;
  }
  sdk::Status String(std::ostream& out, const ProgressTarget& target) override {
    calls.push_back(target.terminal ? "String on a terminal" : "String");
    const std::string line = "\x1b[2K" + Colored("50%", {kYellow}) + "\n";
    // Two bytes at a time, the yellow sequence is split as "\x1b[", "33" and "m5", so whatever
    // removes colours must remember an unfinished sequence from one write to the next.
    for (size_t i = 0; i < line.size(); i += 2) out << line.substr(i, 2) << std::flush;
    return outcome_;
  }
  std::vector<std::string> calls;

 private:
  sdk::Status outcome_;
};

TEST(PrintProgress, RunsTheFormOfTheSwitchAndAddsNothing) {
  struct Case {
    bool json;
    bool terminal;
    std::map<std::string, std::string> env;
    std::string call;
    std::string want;
  };
  // NO_COLOR drops the colours but still reports a terminal to the display, whereas TERM=dumb
  // changes both. The erase sequence \x1b[2K stays in every text case, since only colours are
  // filtered out.
  const Case cases[] = {
      {true, true, {}, "JSON", "{\n \"id\": 1\n}\n"},
      {false, true, {}, "String on a terminal", "\x1b[2K\x1b[33m50%\x1b[0m\n"},
      {false, false, {}, "String", "\x1b[2K50%\n"},
      {false, true, {{"NO_COLOR", "yes"}}, "String on a terminal", "\x1b[2K50%\n"},
      // A dumb terminal is drawn on as a pipe: no cursor moves, no colours.
      {false, true, {{"TERM", "dumb"}}, "String", "\x1b[2K50%\n"},
  };
  for (const auto& c : cases) {
    TestConsole console(c.terminal);
    PiecewiseProgress progress;
    EXPECT_FALSE(PrintProgress(console, Env(c.env), c.json, progress));
    // Comparing the whole log also proves that the form ran once and the other not at all.
    EXPECT_EQ(progress.calls, std::vector<std::string>{c.call});
    EXPECT_EQ(console.OutText(), c.want);
    EXPECT_EQ(console.ErrText(), "");
  }
}

TEST(PrintProgress, GivesTheDisplaysError) {
  TestConsole console;
  PiecewiseProgress progress(sdk::Error("the answer carries no execution id"));
  // The display writes its line before it returns the error, so this is a failure after output has
  // begun.
  auto error = PrintProgress(console, Env({}), false, progress);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Text(), "the answer carries no execution id");
}

}  // namespace
}  // namespace kv::client
