// HTTP/2 served on one TLS connection, for the loopback test servers that
// speak it (the simulated server's HTTP/2 host, the transport tests' TLS
// server): each request, once its last frame is read, is handed to a handler
// whose answer goes out on the request's stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

namespace kvtest {

struct Http2Request {
  // The pseudo-header fields :method, :path (the target as sent) and
  // :authority.
  std::string method;
  std::string target;
  std::string authority;
  // The other header fields, in the order received, names in lower case as
  // HTTP/2 sends them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct Http2Answer {
  int status = 200;
  // Sent with their names in lower case, after a content-length of the
  // body's; the fields HTTP/2 forbids (connection, keep-alive,
  // transfer-encoding and the like) and a content-length are left out.
  std::vector<std::pair<std::string, std::string>> headers;
  // Not sent to a HEAD request.
  std::string body;
  // Nothing more goes out on the connection, not a frame of this answer nor
  // a reset nor a GOAWAY: the server ends the connection at once.
  bool drop_connection = false;
  // Nothing of the answer goes out: the stream is reset with
  // REFUSED_STREAM, the server's word that it did not take the request.
  bool refuse_stream = false;
  // The stream ends in an empty DATA frame of its own, a moment after the
  // rest of the answer went out, as a front that passes an answer on as it
  // comes ends it once its backend is done.
  bool end_stream_apart = false;
};

// When the server ends a connection of its own accord, as real servers do.
struct Http2Limits {
  // A connection with no stream open on which nothing has come or gone for
  // this long (since the accept, the last bytes read or the last frame
  // written) is ended with a GOAWAY (NO_ERROR, naming the last stream
  // taken). 0: never.
  std::chrono::milliseconds idle_close{0};
  // When the Nth stream of a connection opens, a GOAWAY (NO_ERROR, naming
  // that stream) goes out at once; that stream and those before it are
  // answered, then the connection ends. A stream above it is refused with
  // RST_STREAM (REFUSED_STREAM) and never handed over. 0: no limit.
  int streams_per_connection = 0;
};

// Uploads held back by the server's flow control, as a server in front of a
// slow backend holds them: each stream may send a small window of its body,
// and what it sent is given back (WINDOW_UPDATE) only some time after the
// window was used up.
struct Http2HeldUploads {
  // The window of each stream (SETTINGS_INITIAL_WINDOW_SIZE); the
  // connection's stays at the protocol's 65,535. 0: uploads are not held
  // back, the HTTP/2 library gives the window back as a body is read.
  uint32_t stream_window = 0;
  // Called once the bytes read leave a stream's window (or the
  // connection's) used up, before they are given back: the client can send
  // no byte of that body meanwhile, so a pause here holds the upload back.
  std::function<void()> hold;
};

enum class Http2Ending {
  kClosed,    // the client ended the connection, or reading or writing failed
  kDropped,   // an answer asked to drop the connection
  kGoneAway,  // the server sent a GOAWAY and answered every stream it took
};

// Has the servers of ctx take "h2" by ALPN, or end the handshake with a
// fatal alert when the client does not offer it.
void SelectOnlyHttp2(SSL_CTX* ctx);
// Whether the handshake of ssl chose "h2" (a client may offer no protocol).
bool NegotiatedHttp2(const SSL* ssl);

// Serves HTTP/2 on ssl, whose handshake is done, until the connection ends.
// The requests are answered on the calling thread, one after the other in
// the order their last frames came, each answer sent before the next request
// is handed over. The caller closes the connection afterwards (without the
// TLS close_notify when it was dropped; after a GOAWAY, reading what the
// client still sends until it closes too, so that no reset of the TCP
// connection overtakes the last frames). A hold of held_uploads runs on the
// calling thread too: nothing is read or answered meanwhile.
Http2Ending ServeHttp2(SSL* ssl, const std::function<Http2Answer(const Http2Request&)>& handler,
                       const Http2Limits& limits = {}, const Http2HeldUploads& held_uploads = {});

}  // namespace kvtest
