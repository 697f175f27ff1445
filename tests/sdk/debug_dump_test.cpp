/*
 * Compares complete strings, so spacing, member order and line ends count as much as the masking,
 * first on JSON texts alone, then on a whole dumped request.
 */
#include "sdk/core/debug_dump.h"

#include <gtest/gtest.h>

namespace sdk::internal {
namespace {

TEST(DebugDumpTest, MaskJsonSecrets) {
  struct Case {
    const char* in;
    const char* want;
  };
  // A secret's whole value gives way to one string, whatever its kind: in the secret_key row, the
  // brace inside the nested string must not end the object early.
  const Case cases[] = {
      {R"({"password":"pw","id":1})", R"({"password":"***","id":1})"},
      {R"({"Password" : "pw"})", R"({"Password" : "***"})"},
      {R"({"pass\u0077ord":"pw"})", R"({"pass\u0077ord":"***"})"},
      {R"({"community":12345,"x":"password"})", R"({"community":"***","x":"password"})"},
      {R"({"secret_key":{"a":"}"},"b":[1]})", R"({"secret_key":"***","b":[1]})"},
      {R"([{"access_token":["a","b"]},{"refresh_token":null}])", R"([{"access_token":"***"},{"refresh_token":"***"}])"},
      {R"({"note":"say \"password\": here"})", R"({"note":"say \"password\": here"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskJsonSecrets(c.in), c.want) << c.in;
}

TEST(DebugDumpTest, RequestDumpMasksSecretHeadersAndKeepsTheRest) {
  HttpRequest req;
  req.Method = "POST";
  req.URL = "http://h:1/api/v2/users/sign_in?x=1";
  req.Header.Add("Authorization", "Bearer t");
  req.Header.Add("X-Api-Token", "t2");
  req.Header.Add("Accept", "application/json");
  req.Body = R"({"user":{"password":"pw","username":"u"}})";
  // Content-Length stays 41, the size of the real body; the printed one has 42 bytes, as three
  // asterisks replace the two of pw.
  EXPECT_EQ(DumpRequest(req),
            "POST /api/v2/users/sign_in?x=1 HTTP/1.1\r\nHost: h:1\r\nAuthorization: ***\r\nX-Api-Token: ***\r\n"
            "Accept: application/json\r\nContent-Length: 41\r\n\r\n"
            R"({"user":{"password":"***","username":"u"}})");
}

}  // namespace
}  // namespace sdk::internal
