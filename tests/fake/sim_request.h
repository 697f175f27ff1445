// One request as the simulated server received it: the unit of its journal
// and what its handlers read.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvtest {

struct SimRequest {
  std::string method;
  // The request target exactly as it came on the wire, and its two halves:
  // the path (still percent-encoded) and the query without the "?".
  std::string target;
  std::string path;
  std::string query;
  // Every header line with its name as sent (in lower case over HTTP/2,
  // where :authority comes as "host"). Lines of one name keep their order;
  // lines of different names are sorted by name, without case (as the
  // HTTP/1.1 library hands them over).
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::steady_clock::time_point arrival;
  // The connection the request came on: 0 for the first the server
  // accepted, then 1, 2, ... in the order accepted, over every start of the
  // server; -1 when the host could not tell.
  int connection = -1;

  // The first value of a header, its name compared without regard to case.
  std::optional<std::string> Header(std::string_view name) const;
  // Every value of a header, in the order received.
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

}  // namespace kvtest
