// What a whole run says about a server's error answer, in process against an
// HTTP client in memory: the server's own message when its body carries one,
// else the answer's status line, never an empty text; a body that cannot be
// read keeps the status in front of the reading failure; control characters
// of either never reach the terminal raw.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sdk/core/text_classes.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kHtml = "<html><body><h1>Not Found</h1></body></html>";

class ServerMessage : public ::testing::Test {
 protected:
  // kv against https://kv.test, every request answered with `answer`.
  test::KvRunResult Kv(const Args& args, sdk::HttpResponse answer) {
    http_->RespondWith([answer](const sdk::HttpRequest&) -> sdk::Expected<sdk::HttpResponse> { return answer; });
    Args line{"-C", dir_.path() + "/conf", "--url", "https://kv.test"};
    line.insert(line.end(), args.begin(), args.end());
    return test::RunKvInProcess(
        line, {{"HOME", dir_.path()}}, clock_, {},
        [this](const sdk::HttpClientSettings&) -> std::shared_ptr<sdk::HttpClient> { return http_; });
  }

  test::TempDir dir_{"kv-server-message"};
  std::shared_ptr<test::FakeHttpClient> http_ = std::make_shared<test::FakeHttpClient>();
  // The device flow's polling waits on it, never on the real clock.
  std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
};

// The longest line of `text`, in bytes.
size_t LongestLine(std::string_view text) {
  size_t longest = 0;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    longest = std::max(longest, end - begin);
    begin = end + 1;
  }
  return longest;
}

struct Body {
  std::string name;
  int status;
  std::string type;
  std::string body;
  std::string message;  // what the run reports
};

// Not-found answers, which both calls read as the server's message list.
const Body kNotFound[] = {
    {"empty", 404, "application/json", "", "404 Not Found"},
    {"empty without a type", 404, "", "", "404 Not Found"},
    {"empty object", 404, "application/json", "{}", "404 Not Found"},
    {"no messages", 404, "application/json", R"({"messages":[]})", "404 Not Found"},
    {"one empty message", 404, "application/json", R"({"messages":[""]})", "404 Not Found"},
    {"messages", 404, "application/json", R"({"messages":["Task not found","Try again"]})",
     "Task not found, Try again"},
    {"HTML page", 404, "text/html", kHtml, "404 Not Found: undefined response type"},
};

TEST_F(ServerMessage, TheConnectionTestReportsTheMessageOrTheStatus) {
  std::vector<Body> bodies(std::begin(kNotFound), std::end(kNotFound));
  // The connection test also reads an authorisation failure's text.
  bodies.push_back({"authorisation failure without its text", 401, "application/json", "{}", "401 Unauthorized"});
  bodies.push_back({"authorisation failure", 401, "application/json", R"({"error":"Invalid access token."})",
                    "Invalid access token."});
  for (const auto& b : bodies) {
    SCOPED_TRACE(b.name);
    const test::KvRunResult r = Kv({"--access-token", "x", "task", "list"}, test::MakeResponse(b.status, b.type, b.body));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("level=warning msg=\"Can't contact server: " + b.message + "\"\n"), std::string::npos)
        << r.err;
  }
}

TEST_F(ServerMessage, ACommandsFailedCallReportsTheMessageOrTheStatus) {
  for (const auto& b : kNotFound) {
    SCOPED_TRACE(b.name);
    const test::KvRunResult r =
        Kv({"--anonymous", "task", "list-exec", "65a1b2c3d4e5f60718293a4b"}, test::MakeResponse(b.status, b.type, b.body));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "level=fatal msg=\"Can't run KV\" error=\"" + b.message + "\"\n");
  }
}

TEST_F(ServerMessage, AdminStatusKeepsTheStatusOfAnUnreadableBody) {
  // admin status reports the error's own text; its call reads every error
  // answer's body, so an HTML page would hide the status.
  for (const int status : {404, 502}) {
    const sdk::HttpResponse answer = test::MakeResponse(status, "text/html", kHtml);
    const test::KvRunResult r = Kv({"--anonymous", "admin", "status"}, answer);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't list services: " + answer.Status + ": undefined response type\n");
  }
}

// Where `text` holds what could drive a terminal or reorder what it shows: a
// control character other than the line break (C0, DEL, or C1 written in
// UTF-8), a bidirectional control or a byte that is not UTF-8 (a lone 0x9B is
// CSI to a terminal reading 8-bit controls); npos when there is none.
size_t RawControlAt(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const sdk::Utf8Char c = sdk::DecodeUtf8(text.substr(i));
    if (c.length == 0) return i;
    if ((sdk::IsControlCharacter(c.code) && c.code != '\n') || sdk::IsBidiControl(c.code)) return i;
    i += c.length;
  }
  return std::string_view::npos;
}

TEST_F(ServerMessage, ControlCharactersOfTheServerNeverReachTheTerminalRaw) {
  // ESC starting a colour, BEL, CSI as a C1 control in UTF-8 and as a lone
  // byte, then U+202E, which would show what follows reversed; RED and an
  // Arabic word are the text after them, which the report still carries,
  // after the escaped U+202E, the Arabic as it is.
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";
  const std::string controls = "\x1b[31m\a \xc2\x9b" "2J \x9b\xe2\x80\xae";
  const std::string json_controls = R"(\u001b[31m\u0007 \u009b2J \u202e)";
  sdk::HttpResponse status_line = test::MakeResponse(503, "application/json", "");
  status_line.Status = "503 Bad " + controls + "RED " + arabic;
  // The message in every member an error body is read by: a model error's
  // list, a generic error, a data-management error and an OAuth error.
  const std::string message = "gone " + json_controls + "RED " + arabic;
  const sdk::HttpResponse body = test::MakeResponse(
      404, "application/json",
      R"({"messages":[")" + message + R"("],"error":")" + message + R"(","detail":")" + message + R"("})");

  const struct {
    const char* name;
    Args args;
    int status;
    bool tells_body;  // whether this path reports a 404 body's message
  } paths[] = {
      {"admin status", {"--anonymous", "admin", "status"}, 1, false},
      {"admin logs", {"--anonymous", "admin", "logs"}, 1, false},
      {"target lookup of copy", {"--anonymous", "copy", "kal://c/x?pool=9", "kal://p/y"}, 2, true},
      {"target lookup of move", {"--anonymous", "move", "kal://c/x?pool=9", "kal://p/y"}, 2, true},
      {"fatal line of a command", {"--anonymous", "task", "list"}, 1, false},
      {"fatal line of the run", {"--anonymous", "task", "run", "65a1b2c3d4e5f60718293a4b"}, 1, true},
      {"connection test", {"--access-token", "x", "task", "list"}, 1, true},
      {"device flow",
       {"--authorization-endpoint", "https://kv.test/device/code", "--token-endpoint", "https://kv.test/token",
        "--client-id", "kv", "task", "list"},
       1,
       true},
  };
  for (const auto& path : paths) {
    for (const auto& [answer_name, answer, told] :
         {std::tuple{"status line", status_line, true}, std::tuple{"body", body, path.tells_body}}) {
      SCOPED_TRACE(std::string(path.name) + ", control characters in the " + answer_name);
      const test::KvRunResult r = Kv(path.args, answer);
      EXPECT_EQ(r.status, path.status) << r.err;
      EXPECT_EQ(RawControlAt(r.out), std::string_view::npos) << r.out;
      EXPECT_EQ(RawControlAt(r.err), std::string_view::npos) << r.err;
      if (told) {
        EXPECT_NE(r.err.find("\\u202eRED " + arabic), std::string::npos) << r.err;
      }
    }
  }
}

// A server's text that quotes what the user gave (an address with its
// password) is shown masked, on every path that tells it, in text and JSON
// mode alike.
TEST_F(ServerMessage, AServersTextQuotingAPasswordShowsItMasked) {
  const std::string quoted = "Couldn't find Pool with 'id'=http://alice:S3CRET@h";
  const std::string masked = "Couldn't find Pool with 'id'=http://alice:xxxxx@h";
  sdk::HttpResponse status_line = test::MakeResponse(503, "application/json", "");
  status_line.Status = "503 " + quoted;
  const sdk::HttpResponse body = test::MakeResponse(
      404, "application/json",
      R"({"messages":[")" + quoted + R"("],"error":")" + quoted + R"(","detail":")" + quoted + R"("})");
  const struct {
    const char* name;
    Args args;
    int status;
    bool tells_body;
  } paths[] = {
      {"target lookup of copy",
       {"--anonymous", "cp", "kal://cont1/x?pool=http://alice:S3CRET@h", "kal://p/y"},
       2,
       true},
      {"admin status", {"--anonymous", "admin", "status"}, 1, false},
      {"fatal line of the run", {"--anonymous", "task", "run", "65a1b2c3d4e5f60718293a4b"}, 1, true},
      {"connection test", {"--access-token", "x", "task", "list"}, 1, true},
      {"device flow",
       {"--authorization-endpoint", "https://kv.test/device/code", "--token-endpoint", "https://kv.test/token",
        "--client-id", "kv", "task", "list"},
       1,
       true},
  };
  for (const Args& lead : {Args{}, Args{"--json"}}) {
    for (const auto& path : paths) {
      for (const auto& [answer_name, answer, told] :
           {std::tuple{"status line", status_line, true}, std::tuple{"body", body, path.tells_body}}) {
        SCOPED_TRACE(::testing::PrintToString(lead) + " " + path.name + ", the password in the " + answer_name);
        Args args = lead;
        args.insert(args.end(), path.args.begin(), path.args.end());
        const test::KvRunResult r = Kv(args, answer);
        EXPECT_EQ(r.status, path.status) << r.err;
        EXPECT_EQ((r.out + r.err).find("S3CRET"), std::string::npos) << r.out << r.err;
        if (told) {
          EXPECT_NE(r.err.find(masked), std::string::npos) << r.err;
        }
      }
    }
  }
}

// A text is masked before it is cut to an excerpt: wherever the cut falls in
// an address (before its ':', inside the password, on each '@'), no byte of
// the password is told, in an error's messages, the authorisation server's
// description or the user's name.
TEST_F(ServerMessage, ATextCutInsideAnAddressShowsNoByteOfItsPassword) {
  const std::string addresses[] = {"http://u:p@SECRETSECRET@h failed", "kal://bob:2024!SECRET@h", "bob:SECRETPASSWORD@h"};
  const std::string device[] = {"--authorization-endpoint", "https://kv.test/device/code", "--token-endpoint",
                                "https://kv.test/token", "--client-id", "kv"};
  for (const std::string& address : addresses) {
    // Cut before the ':', inside the password and on each '@'.
    std::vector<size_t> offsets = {address.find(':') - 1, address.find(':') + 3};
    for (size_t at = address.find('@'); at != std::string::npos; at = address.find('@', at + 1)) {
      offsets.push_back(at);
      offsets.push_back(at + 1);
    }
    for (const size_t offset : offsets) {
      // The cut falls `offset` bytes into the address.
      const std::string text = std::string(200 - offset - 1, 'a') + " " + address;
      const struct {
        std::string name;
        Args args;
        sdk::HttpResponse answer;
      } paths[] = {
          {"an error's messages",
           {"--anonymous", "task", "list-exec", "65a1b2c3d4e5f60718293a4b"},
           test::MakeResponse(404, "application/json", R"({"messages":[")" + text + R"("]})")},
          {"the authorisation server's description",
           {device[0], device[1], device[2], device[3], device[4], device[5], "task", "list"},
           test::MakeResponse(400, "application/json",
                              R"({"error":"invalid_request","error_description":")" + text + R"("})")},
          {"the user's name",
           {"--access-token", "x", "task", "list"},
           test::MakeResponse(200, "application/json", R"({"username":")" + text + R"(","tasks":[]})")},
      };
      for (const auto& path : paths) {
        SCOPED_TRACE(path.name + ": " + address + " cut at " + std::to_string(offset));
        const test::KvRunResult r = Kv(path.args, path.answer);
        EXPECT_NE(r.err.find("aaaa"), std::string::npos) << r.err;
        EXPECT_EQ((r.out + r.err).find("SEC"), std::string::npos) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("2024"), std::string::npos) << r.out << r.err;
      }
    }
  }
}

// A huge text from the server or from a file is quoted as an excerpt in
// every message, info lines and the device prompt included: each line
// stays a few KB, whatever the text's size.
TEST_F(ServerMessage, MessagesQuoteAnExcerptOfAHugeText) {
  const std::string name(8 << 20, 'a');
  std::string words;
  while (words.size() < (4u << 20)) words += "a ";
  const std::string code(1000000, 'C');  // within the bound of an authorisation answer
  const struct {
    std::string name;
    Args args;
    std::string body;  // every request's answer
    std::string err_part;
    std::string out_part;
  } cases[] = {
      {"a user name of one word",
       {"--access-token", "x", "task", "list"},
       R"({"username":")" + name + R"(","tasks":[]})",
       "level=info msg=\"Connected with user " + std::string(200, 'a') + "... (8388408 more bytes)\"\n",
       ""},
      {"a user name of many words",
       {"--access-token", "x", "task", "list"},
       R"({"username":")" + words + R"(","tasks":[]})",
       "level=info msg=\"Connected with user a a a",
       ""},
      {"the device prompt's code",
       {"--authorization-endpoint", "https://kv.test/device/code", "--token-endpoint", "https://kv.test/token",
        "--client-id", "kv", "task", "list"},
       R"({"device_code":"d","user_code":")" + code +
           R"(","verification_uri":"https://kv.test/device","access_token":"tok","username":"u","tasks":[]})",
       "level=info msg=\"Connected with user u\"\n",
       "Open https://kv.test/device in a browser and type " + std::string(200, 'C') + "... (999800 more bytes)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::KvRunResult r = Kv(c.args, test::MakeResponse(200, "application/json", c.body));
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_NE(r.out.find(c.out_part), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_LT(LongestLine(r.err), 5000u);
    EXPECT_LT(LongestLine(r.out), 5000u);
  }

  // A configured address of 7 MiB, inside the bound of kv's own files, that
  // nobody answers at: the transport's failure quotes it.
  const std::string address = "http://127.0.0.1:9/" + std::string(7 << 20, 'p');
  dir_.Write("conf/config.json", R"({"version": 1, "aliases": {"default": {"url": ")" + address + R"("}}})");
  const test::KvRunResult r = test::RunKvInProcess({"-C", dir_.path() + "/conf", "--access-token", "x", "task", "list"},
                                                   {{"HOME", dir_.path()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("level=warning msg=\"Can't contact server: GET \\\"http://127.0.0.1:9/ppp"), std::string::npos)
      << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find(" more bytes)"), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_LT(LongestLine(r.err), 5000u);
}

}  // namespace
}  // namespace kv
