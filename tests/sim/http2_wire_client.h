// HTTP/2 on a WireConnection whose TLS handshake chose "h2", through the
// HTTP/2 library's client side: several requests on one connection, and
// what the server sent for each stream, frame by frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/wire_connection.h"

struct nghttp2_session;

namespace kvtest {

class Http2WireClient {
 public:
  struct Stream {
    std::optional<int> status;  // from the HEADERS of its answer
    std::string body;
    bool closed = false;
    uint32_t reset = 0;  // the error code of an RST_STREAM from the server
  };

  struct Goaway {
    int32_t last_stream_id = 0;
    uint32_t error_code = 0;
  };

  explicit Http2WireClient(WireConnection& connection);
  ~Http2WireClient();
  Http2WireClient(const Http2WireClient&) = delete;
  Http2WireClient& operator=(const Http2WireClient&) = delete;

  // Queues a request with an Authorization of "Bearer " + token (none when
  // token is empty); its stream id, or -1.
  int32_t Submit(const std::string& method, const std::string& path, const std::string& token,
                 const std::string& body = "");
  // As Submit, but the body (not empty) waits after the HEADERS until
  // Release: the request stays in progress meanwhile.
  int32_t SubmitHeld(const std::string& method, const std::string& path, const std::string& token,
                     const std::string& body);
  // Lets a held body go out with the next Send; false when it cannot.
  bool Release(int32_t id);
  // Sends what is queued, reading nothing; false when it cannot.
  bool Send();
  // Sends what is queued and reads until every stream submitted is closed;
  // false when the connection ended first.
  bool Exchange();
  // Sends what is queued and reads until done() holds; false when the
  // connection ended first.
  bool ExchangeUntil(const std::function<bool()>& done);
  // Reads (sending what the frames read ask for) until the server ends the
  // connection; false when a minute passed without a byte instead.
  bool AwaitEnd();

  const Stream& StreamOf(int32_t id) { return streams_[id]; }
  // How many frames of a type (NGHTTP2_GOAWAY, ...) the server sent.
  int FramesOfType(uint8_t type) const;
  // The last GOAWAY the server sent, if any.
  const std::optional<Goaway>& LastGoaway() const { return goaway_; }

 private:
  struct Callbacks;

  struct Upload {
    std::string body;
    size_t sent = 0;
    bool held = false;
  };

  int32_t SubmitRequest(const std::string& method, const std::string& path, const std::string& token,
                        const std::string& body, bool held);

  WireConnection& connection_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, Stream> streams_;
  std::map<int32_t, Upload> uploads_;  // request bodies and how much is sent
  std::map<uint8_t, int> frames_;
  std::optional<Goaway> goaway_;
};

}  // namespace kvtest
