// An answer of the simulated server, and the answers every area shares:
// JSON bodies and the server's two error records.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kvtest {

struct SimResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The answer never reaches the client: the host closes the connection the
  // request came on without sending a byte of it, as when a server acts on a
  // request and then loses its connection.
  bool lost = false;
  // The server did not take the request (it was neither journaled nor acted
  // on) and says so: over HTTP/2 its stream is reset with REFUSED_STREAM;
  // over HTTP/1.1, which has no such word, its connection is closed without
  // a byte of answer, as a server does that closes a kept connection as a
  // request arrives on it.
  bool refused = false;
};

// A JSON answer. Text that is not valid UTF-8 is written with U+FFFD, so a
// test's odd input never makes the answer fail.
SimResponse JsonResponse(int status, const nlohmann::json& body);

// {"error": text}: the server's answer to a request without valid credentials.
SimResponse GenericErrorResponse(int status, const std::string& error);

// {"messages": [...]}: the server's answer for a missing resource or an
// invalid record.
SimResponse ModelErrorResponse(int status, std::vector<std::string> messages);

}  // namespace kvtest
