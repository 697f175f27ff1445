#include "src/cli/parser.h"

#include <gtest/gtest.h>

#include <map>

namespace kv::cli {
namespace {

using Args = std::vector<std::string>;

// Values of custom kinds, as a program defines them.
struct Level {
  std::string name;
};
// Counts its copies: values collected one by one are never copied whole.
struct Collected {
  Collected() = default;
  explicit Collected(Args v) : values(std::move(v)) {}
  Collected(const Collected& other) : values(other.values) { ++copies; }
  Collected& operator=(const Collected& other) {
    values = other.values;
    ++copies;
    return *this;
  }
  Collected(Collected&&) = default;
  Collected& operator=(Collected&&) = default;

  Args values;
  static inline int copies = 0;
};

// A parser over a fixed set of options, one of each kind.
class ParserTest : public ::testing::Test {
 protected:
  std::vector<Option> options_{
      {.name = "json", .kind = BoolKind{}},
      {.name = "url", .aliases = {"u"}, .env_vars = {"KV_URL"}, .kind = TextKind{}},
      {.name = "alias", .env_vars = {"KV_ALIAS_OLD", "KV_ALIAS"}, .kind = TextKind{"default"}},
      {.name = "priority", .aliases = {"p"}, .env_vars = {"KV_PRIORITY"}, .kind = IntKind{4}},
      {.name = "size", .kind = Int64Kind{}},
      {.name = "dir", .env_vars = {"KV_DIR_OLD", "KV_DIR"}, .empty_env_is_unset = true, .kind = TextKind{"home"}},
      {.name = "tag", .aliases = {"t"}, .env_vars = {"KV_TAG"}, .kind = TextListKind{{"x"}}},
      Flag<Level>{"level"}.Define({}, [](std::string_view text, Level& level) -> sdk::Status {
        if (text != "low" && text != "high") return sdk::Error("not a level");
        level.name = text;
        return std::nullopt;
      }),
  };
  std::map<std::string, std::string> env_;
  OptionSet set_{options_};

  sdk::Expected<Args> Parse(const Args& args) {
    EnvLookup env = [this](const std::string& name) -> std::optional<std::string> {
      auto it = env_.find(name);
      if (it == env_.end()) return std::nullopt;
      return it->second;
    };
    return ParseOptions(set_, args, env);
  }
  const Kind& Value(const std::string& name) { return set_.Find(name)->value; }
  std::string Text(const std::string& name) { return std::get<TextKind>(Value(name)).value; }
  bool Bool(const std::string& name) { return std::get<BoolKind>(Value(name)).value; }
  int Int(const std::string& name) { return std::get<IntKind>(Value(name)).value; }
  Args List(const std::string& name) { return std::get<TextListKind>(Value(name)).value; }
  bool Given(const std::string& name) { return set_.Find(name)->Given(); }
};

TEST_F(ParserTest, ValueForms) {
  struct Case {
    Args args;
    std::string url;
    Args rest;
  };
  const Case cases[] = {
      {{"-url", "a"}, "a", {}},    {{"--url", "a", "arg"}, "a", {"arg"}},   {{"--url=a=b"}, "a=b", {}},
      {{"-u=-dash"}, "-dash", {}}, {{"--url", "-dash"}, "-dash", {}},       {{"--url", "--"}, "--", {}},
      {{"--url="}, "", {}},        {{"--url", "a", "--url", "b"}, "b", {}},
  };
  for (const auto& c : cases) {
    set_ = OptionSet(options_);
    auto rest = Parse(c.args);
    ASSERT_TRUE(rest) << c.args[0] << ": " << rest.error().Text();
    EXPECT_EQ(Text("url"), c.url) << c.args[0];
    EXPECT_EQ(*rest, c.rest) << c.args[0];
    EXPECT_TRUE(Given("url"));
  }
}

TEST_F(ParserTest, OnOffNeverTakesTheNextWord) {
  struct Case {
    Args args;
    bool json;
    Args rest;
  };
  const Case cases[] = {
      {{"--json"}, true, {}},
      {{"-json", "false"}, true, {"false"}},
      {{"--json=false"}, false, {}},
      {{"--json=0", "x"}, false, {"x"}},
      {{"--json=false", "--json"}, true, {}},
      {{"--json=True"}, true, {}},
  };
  for (const auto& c : cases) {
    set_ = OptionSet(options_);
    auto rest = Parse(c.args);
    ASSERT_TRUE(rest) << c.args[0];
    EXPECT_EQ(Bool("json"), c.json) << c.args[0];
    EXPECT_EQ(*rest, c.rest) << c.args[0];
  }
}

TEST_F(ParserTest, OptionsStopAtTheFirstArgument) {
  struct Case {
    Args args;
    Args rest;
  };
  const Case cases[] = {
      {{"a", "--json"}, {"a", "--json"}},
      {{"--json", "--", "--url", "x"}, {"--url", "x"}},
      {{"--", "--"}, {"--"}},
      {{"-", "--json"}, {"-", "--json"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    set_ = OptionSet(options_);
    auto rest = Parse(c.args);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, c.rest);
    EXPECT_FALSE(Given("url"));
  }
}

TEST_F(ParserTest, Errors) {
  struct Case {
    Args args;
    std::string error;
  };
  const Case cases[] = {
      {{"--nosuch"}, "flag provided but not defined: -nosuch"},
      {{"-x=1"}, "flag provided but not defined: -x"},
      {{"--url"}, "flag needs an argument: -url"},
      {{"---url", "a"}, "bad flag syntax: ---url"},
      {{"-=a"}, "bad flag syntax: -=a"},
      {{"--json=yes"}, "invalid boolean value \"yes\" for flag -json: parse error"},
      {{"-p", "high"}, "invalid value \"high\" for flag -p: parse error"},
      {{"-p", "1.5"}, "invalid value \"1.5\" for flag -p: parse error"},
      {{"-p", "3000000000"}, "invalid value \"3000000000\" for flag -p: value out of range"},
      {{"--size", "99999999999999999999"}, "invalid value \"99999999999999999999\" for flag -size: value out of range"},
      {{"--level", "middle"}, "invalid value \"middle\" for flag -level: not a level"},
  };
  for (const auto& c : cases) {
    set_ = OptionSet(options_);
    auto rest = Parse(c.args);
    ASSERT_FALSE(rest) << c.error;
    EXPECT_EQ(rest.error().Text(), c.error);
  }
}

TEST_F(ParserTest, Numbers) {
  ASSERT_TRUE(Parse({"-p", "-7", "--size", "+9000000000"}));
  EXPECT_EQ(Int("priority"), -7);
  EXPECT_EQ(std::get<Int64Kind>(Value("size")).value, 9000000000);
}

TEST_F(ParserTest, ListsSplitAtCommasAndCollect) {
  ASSERT_TRUE(Parse({"--tag", "a, b ,c", "-t", " d", "--tag=e,"}));
  EXPECT_EQ(List("tag"), (Args{"a", "b", "c", "d", "e", ""}));
}

TEST_F(ParserTest, ListDefaultIsReplacedNotExtended) {
  ASSERT_TRUE(Parse({}));
  EXPECT_EQ(List("tag"), Args{"x"});
  EXPECT_FALSE(Given("tag"));
  set_ = OptionSet(options_);
  ASSERT_TRUE(Parse({"-t", "y"}));
  EXPECT_EQ(List("tag"), Args{"y"});
}

TEST_F(ParserTest, CommandLineWinsOverEnvironmentOverDefault) {
  env_ = {{"KV_URL", "from-env"}, {"KV_PRIORITY", "8"}, {"KV_TAG", "a,b"}};
  ASSERT_TRUE(Parse({"--url", "from-line"}));
  EXPECT_EQ(Text("url"), "from-line");
  EXPECT_EQ(Int("priority"), 8);
  EXPECT_EQ(List("tag"), (Args{"a", "b"}));
  EXPECT_EQ(Text("alias"), "default");
  EXPECT_TRUE(Given("priority"));
  EXPECT_FALSE(Given("alias"));
  EXPECT_FALSE(Given("json"));
}

TEST_F(ParserTest, FirstSetEnvironmentVariableIsUsed) {
  env_ = {{"KV_ALIAS", "second"}};
  ASSERT_TRUE(Parse({}));
  EXPECT_EQ(Text("alias"), "second");

  set_ = OptionSet(options_);
  env_ = {{"KV_ALIAS_OLD", "first"}, {"KV_ALIAS", "second"}};
  ASSERT_TRUE(Parse({}));
  EXPECT_EQ(Text("alias"), "first");
}

TEST_F(ParserTest, EmptyEnvironmentVariableCountsAsGiven) {
  env_ = {{"KV_ALIAS", ""}, {"KV_PRIORITY", ""}, {"KV_TAG", ""}};
  ASSERT_TRUE(Parse({}));
  EXPECT_TRUE(Given("alias"));
  EXPECT_EQ(Text("alias"), "");
  EXPECT_TRUE(Given("priority"));
  EXPECT_EQ(Int("priority"), 4);
  EXPECT_TRUE(Given("tag"));
  EXPECT_EQ(List("tag"), Args{"x"});
}

TEST_F(ParserTest, EmptyEnvironmentVariableOfAPathCountsAsUnset) {
  const struct {
    std::map<std::string, std::string> env;
    std::string dir;
    bool given;
  } cases[] = {
      {{{"KV_DIR", ""}}, "home", false},
      {{{"KV_DIR_OLD", ""}, {"KV_DIR", ""}}, "home", false},
      {{{"KV_DIR_OLD", ""}, {"KV_DIR", "second"}}, "second", true},
      {{{"KV_DIR_OLD", "first"}, {"KV_DIR", ""}}, "first", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.env));
    set_ = OptionSet(options_);
    env_ = c.env;
    ASSERT_TRUE(Parse({}));
    EXPECT_EQ(Text("dir"), c.dir);
    EXPECT_EQ(Given("dir"), c.given);
  }
}

TEST_F(ParserTest, BadEnvironmentValueIsAnError) {
  env_ = {{"KV_PRIORITY", "high"}};
  auto rest = Parse({});
  ASSERT_FALSE(rest);
  EXPECT_EQ(rest.error().Text(),
            "invalid value \"high\" for flag -priority from environment variable KV_PRIORITY: parse error");
  // Not read at all when the command line gives the option.
  set_ = OptionSet(options_);
  EXPECT_TRUE(Parse({"-p", "1"}));
}

TEST_F(ParserTest, CustomKindCollectsInPlaceAndKeepsItsValueOnARejectedOne) {
  std::vector<Option> options{
      {.name = "callback",
       .kind = CustomKind::Of<Collected>(
           [](std::string_view text, Collected& collected) -> sdk::Status {
             if (text == "bad") return sdk::Error("bad value");
             collected.values.emplace_back(text);
             return std::nullopt;
           },
           Collected{{"stored"}})}};
  struct Case {
    Args args;
    bool accepted;
    Args values;
  };
  const Case cases[] = {
      // The first value replaces the default; the later ones are added in order.
      {{"--callback", "a", "--callback=b", "--callback", "c"}, true, {"a", "b", "c"}},
      {{"--callback", "bad"}, false, {"stored"}},
      {{"--callback", "a", "--callback", "b", "--callback", "bad"}, false, {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    OptionSet set(options);
    Collected::copies = 0;
    EXPECT_EQ(ParseOptions(set, c.args, {}).has_value(), c.accepted);
    EXPECT_EQ(std::get<CustomKind>(set.Find("callback")->value).Get<Collected>()->values, c.values);
    EXPECT_EQ(Collected::copies, 0);
  }
}

}  // namespace
}  // namespace kv::cli
