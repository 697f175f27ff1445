// HTTP/1.1 written and read by hand on a WireConnection: what a client sees
// of each answer, byte for byte, and whether the connection ended first.
#pragma once

#include <string>
#include <string_view>

#include "tests/sim/wire_connection.h"

namespace kvtest {

struct Http1Answer {
  // Every byte read: the answer's and, when it did not come whole, all until
  // the end of the stream.
  std::string bytes;
  int status = 0;
  std::string head;  // the status line and the header lines
  std::string body;
  bool complete = false;  // the head and a body of its Content-Length came
};

// "METHOD TARGET HTTP/1.1" with Host, the extra header lines (each ending
// in "\r\n"), a Content-Length and the body.
std::string Http1Request(std::string_view method, std::string_view target, std::string_view headers = "",
                         std::string_view body = "");

// Reads one answer.
Http1Answer ReadHttp1Answer(WireConnection& connection);

}  // namespace kvtest
