// The simulated server's current-user call: which credentials sign in, and
// the answers for those that do not.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/fake/sim_server.h"

namespace kvtest {
namespace {

class CurrentUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.AddToken("good-token", "tokenuser");
    server_.AddUser("alice", "s3cret:with:colons");
    ASSERT_EQ(server_.Start(), std::nullopt);
  }

  httplib::Result Get(const httplib::Headers& headers) {
    httplib::Client client(server_.BaseURL());
    return client.Get(std::string(SimServer::kUsersMePath), headers);
  }

  SimServer server_;
};

std::string Basic(const std::string& user_colon_password) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out = "Basic ";
  const std::string& in = user_colon_password;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t bits = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) bits |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) bits |= static_cast<uint8_t>(in[i + 2]);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[bits & 63] : '=';
  }
  return out;
}

TEST_F(CurrentUserTest, AnswersWhoSignsInOrGenericError) {
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
    const char* username;  // on 200
    const char* error;     // on 401
  };
  const std::vector<Case> cases = {
      {"bearer", {{"Authorization", "Bearer good-token"}}, 200, "tokenuser", ""},
      {"scheme in any case", {{"authorization", "bEARER good-token"}}, 200, "tokenuser", ""},
      {"basic, password with colons", {{"Authorization", Basic("alice:s3cret:with:colons")}}, 200, "alice", ""},
      {"no credentials", {}, 401, "", "You need to sign in before continuing."},
      {"unknown token", {{"Authorization", "Bearer bad-token"}}, 401, "", "Invalid access token."},
      {"a password is not a token", {{"Authorization", "Bearer s3cret:with:colons"}}, 401, "", "Invalid access token."},
      {"wrong password", {{"Authorization", Basic("alice:s3cret")}}, 401, "", "Invalid user name or password."},
      {"unknown user", {{"Authorization", Basic("bob:s3cret:with:colons")}}, 401, "", "Invalid user name or password."},
      // A user known only by a token has no password, not an empty one.
      {"token user, empty password",
       {{"Authorization", Basic("tokenuser:")}},
       401,
       "",
       "Invalid user name or password."},
      {"not base64", {{"Authorization", "Basic !!!!"}}, 401, "", "Unsupported or malformed credentials."},
      {"no colon", {{"Authorization", Basic("alice")}}, 401, "", "Unsupported or malformed credentials."},
      {"other scheme", {{"Authorization", "Digest good-token"}}, 401, "", "Unsupported or malformed credentials."},
      {"empty bearer", {{"Authorization", "Bearer "}}, 401, "", "Unsupported or malformed credentials."},
      // Several Authorization lines: the first one decides.
      {"good then bad",
       {{"Authorization", Basic("alice:s3cret:with:colons")}, {"Authorization", "Bearer bad"}},
       200,
       "alice",
       ""},
      {"bad then good",
       {{"Authorization", "Bearer bad"}, {"Authorization", "Bearer good-token"}},
       401,
       "",
       "Invalid access token."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = Get(c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    auto body = nlohmann::json::parse(res->body);
    if (c.status == 200) {
      EXPECT_EQ(body["username"], c.username);
      EXPECT_FALSE(body.contains("password"));
    } else {
      EXPECT_EQ(body, nlohmann::json({{"error", c.error}}));
    }
  }
}

TEST_F(CurrentUserTest, UserRecordCarriesIdentityAndOmitsAnEmptyName) {
  server_.AddToken("anonymous-token", "");
  server_.AddUser("alice", "changed");

  auto alice = Get({{"Authorization", Basic("alice:changed")}});
  ASSERT_TRUE(alice);
  ASSERT_EQ(alice->status, 200);
  auto record = nlohmann::json::parse(alice->body);
  EXPECT_EQ(record["email"], "alice@example.test");
  EXPECT_TRUE(record["id"].is_number_integer());
  EXPECT_EQ(record["is_admin"], false);

  auto nameless = Get({{"Authorization", "Bearer anonymous-token"}});
  ASSERT_TRUE(nameless);
  ASSERT_EQ(nameless->status, 200);
  auto nameless_record = nlohmann::json::parse(nameless->body);
  EXPECT_FALSE(nameless_record.contains("username"));
  EXPECT_NE(nameless_record["id"], record["id"]);
}

TEST_F(CurrentUserTest, OtherRoutesAnswerNotFoundWithMessages) {
  httplib::Client client(server_.BaseURL());
  for (const char* path : {"/api/v2/users/me/", "/api/v2/users", "/"}) {
    SCOPED_TRACE(path);
    auto res = client.Get(path, {{"Authorization", "Bearer good-token"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(nlohmann::json::parse(res->body)["messages"].size(), 1u);
  }
  auto post = client.Post(std::string(SimServer::kUsersMePath), "", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404);
}

}  // namespace
}  // namespace kvtest
