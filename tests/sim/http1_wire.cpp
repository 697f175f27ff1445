#include "tests/sim/http1_wire.h"

#include <charconv>

#include "sdk/core/ascii.h"

namespace kvtest {
namespace {

// The Content-Length of a head; 0 without one.
size_t ContentLength(std::string_view head) {
  const std::string lower = sdk::AsciiLower(head);
  const size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  size_t start = lower.find_first_not_of(' ', at + 17);
  size_t length = 0;
  std::from_chars(lower.data() + start, lower.data() + lower.size(), length);
  return length;
}

}  // namespace

std::string Http1Request(std::string_view method, std::string_view target, std::string_view headers,
                         std::string_view body) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  request += headers;
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  return request;
}

Http1Answer ReadHttp1Answer(WireConnection& connection) {
  Http1Answer answer;
  char buffer[4096];
  size_t head_end = std::string::npos;
  while (true) {
    if (head_end == std::string::npos) head_end = answer.bytes.find("\r\n\r\n");
    const size_t length = head_end == std::string::npos ? 0 : ContentLength(answer.bytes.substr(0, head_end));
    if (head_end != std::string::npos && answer.bytes.size() >= head_end + 4 + length) {
      answer.head = answer.bytes.substr(0, head_end);
      answer.body = answer.bytes.substr(head_end + 4, length);
      answer.complete = true;
      if (answer.head.size() >= 12) std::from_chars(answer.head.data() + 9, answer.head.data() + 12, answer.status);
      return answer;
    }
    const size_t n = connection.Read(buffer, sizeof buffer);
    if (n == 0) return answer;
    answer.bytes.append(buffer, n);
  }
}

}  // namespace kvtest
