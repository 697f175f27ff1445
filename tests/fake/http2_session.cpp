#include "tests/fake/http2_session.h"

#include <nghttp2/nghttp2.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <thread>

#include "sdk/core/ascii.h"

namespace kvtest {
namespace {

// Advertised in the server's SETTINGS, as real servers do.
constexpr uint32_t kMostStreams = 100;
// How long an answer that ends its stream apart waits before the frame that
// ends it goes out: time for the client to read the rest first.
constexpr auto kEndApartPause = std::chrono::milliseconds(20);

// Header fields that name the connection, which HTTP/2 forbids, and the
// content-length the session writes itself.
bool LeftOut(std::string_view name) {
  for (std::string_view forbidden :
       {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade", "content-length"}) {
    if (name == forbidden) return true;
  }
  return false;
}

nghttp2_nv Field(std::string_view name, std::string_view value) {
  return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                    NGHTTP2_NV_FLAG_NONE};
}

// ALPN: the server takes "h2" or refuses the handshake.
int SelectHttp2(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                unsigned int in_length, void*) {
  static constexpr unsigned char kOffered[] = {2, 'h', '2'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, out_length, kOffered, sizeof kOffered, in, in_length) != OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

class Connection {
 public:
  Connection(SSL* ssl, const std::function<Http2Answer(const Http2Request&)>& handler, const Http2Limits& limits,
             const Http2HeldUploads& held)
      : ssl_(ssl), handler_(handler), limits_(limits), held_(held) {}
  ~Connection() {
    if (session_ != nullptr) nghttp2_session_del(session_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Http2Ending Serve() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return Http2Ending::kClosed;
    nghttp2_session_callbacks_set_send_callback(callbacks, &Send);
    nghttp2_session_callbacks_set_on_begin_frame_callback(callbacks, &OnBeginFrame);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &OnBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &OnHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &OnData);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &OnFrame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &OnStreamClose);
    // Holding uploads back, the window goes back only when
    // GiveBackWhenUsedUp or EndUpload gives it.
    nghttp2_option* option = nullptr;
    int made = holding() ? nghttp2_option_new(&option) : 0;
    if (option != nullptr) nghttp2_option_set_no_auto_window_update(option, 1);
    if (made == 0) made = nghttp2_session_server_new2(&session_, callbacks, this, option);
    nghttp2_option_del(option);
    nghttp2_session_callbacks_del(callbacks);
    if (made != 0) return Http2Ending::kClosed;
    const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMostStreams},
                                               {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, held_.stream_window}};
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, holding() ? 2 : 1);
    std::array<unsigned char, 16384> buffer;
    active_ = std::chrono::steady_clock::now();
    while (nghttp2_session_send(session_) == 0) {
      const bool writing = nghttp2_session_want_write(session_) != 0;
      if (last_taken_ && streams_.empty() && !writing) return Http2Ending::kGoneAway;
      if (nghttp2_session_want_read(session_) == 0 && !writing) break;
      if (!AwaitBytes()) {
        GoAway(newest_);
        return nghttp2_session_send(session_) == 0 ? Http2Ending::kGoneAway : Http2Ending::kClosed;
      }
      const int n = SSL_read(ssl_, buffer.data(), static_cast<int>(buffer.size()));
      if (n <= 0) break;
      active_ = std::chrono::steady_clock::now();
      if (nghttp2_session_mem_recv(session_, buffer.data(), static_cast<size_t>(n)) < 0) break;
      ResetRefused();
      if (holding() && !GiveBackWhenUsedUp()) break;
      while (!ready_.empty()) {
        const int32_t stream = ready_.front();
        ready_.pop_front();
        if (!Answer(stream)) return Http2Ending::kDropped;
        if (nghttp2_session_send(session_) != 0) return Http2Ending::kClosed;
      }
      EndStreamsApart();
    }
    return Http2Ending::kClosed;
  }

 private:
  struct Stream {
    Http2Request request;
    std::string body;  // of the answer
    size_t sent = 0;
    // The answer ends its stream apart (Http2Answer::end_stream_apart), and
    // its last frame is due.
    bool end_apart = false;
    bool end_due = false;
  };

  static Connection& Of(void* user) { return *static_cast<Connection*>(user); }

  bool holding() const { return held_.stream_window > 0; }

  // Once the body bytes read leave a stream's window or the connection's
  // used up, holds, then gives back every body byte read so far; the
  // WINDOW_UPDATEs go out with the next frames sent. False when the HTTP/2
  // library failed.
  bool GiveBackWhenUsedUp() {
    if (unreturned_.empty()) return true;
    bool used_up = nghttp2_session_get_local_window_size(session_) <= 0;
    for (const auto& [id, bytes] : unreturned_) {
      // The window goes below zero when the client sent more before our
      // SETTINGS reached it.
      used_up = used_up || (nghttp2_session_find_stream(session_, id) != nullptr &&
                            nghttp2_session_get_stream_local_window_size(session_, id) <= 0);
    }
    if (!used_up) return true;
    if (held_.hold) held_.hold();
    for (const auto& [id, bytes] : unreturned_) {
      if (nghttp2_session_consume(session_, id, bytes) != 0) return false;
    }
    unreturned_.clear();
    return true;
  }

  // Waits until the connection has bytes to read; false once it has been
  // idle for limits_.idle_close: no stream open (none being read, answered
  // or sent) and nothing read or written meanwhile.
  bool AwaitBytes() const {
    if (limits_.idle_close <= std::chrono::milliseconds(0) || SSL_has_pending(ssl_) == 1) return true;
    pollfd readable{SSL_get_fd(ssl_), POLLIN, 0};
    while (true) {
      int timeout_ms = -1;
      if (streams_.empty()) {
        const auto left = active_ + limits_.idle_close - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
      }
      const int ready = ::poll(&readable, 1, timeout_ms);
      // An error other than a signal is left to the read that follows.
      if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
    }
  }

  // Submits a GOAWAY (NO_ERROR) naming the last stream the server takes;
  // streams above it are refused from now on.
  void GoAway(int32_t last_stream) {
    last_taken_ = last_stream;
    nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE, last_stream, NGHTTP2_NO_ERROR, nullptr, 0);
  }

  // Hands a finished request over and submits its answer; false when the
  // answer drops the connection.
  bool Answer(int32_t id) {
    auto it = streams_.find(id);
    if (it == streams_.end()) return true;  // reset by the client meanwhile
    Stream& stream = it->second;
    Http2Answer answer = handler_(stream.request);
    if (answer.drop_connection) return false;
    if (answer.refuse_stream) {
      nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
      return true;
    }
    std::vector<std::pair<std::string, std::string>> fields = {{":status", std::to_string(answer.status)},
                                                               {"content-length", std::to_string(answer.body.size())}};
    for (const auto& [name, value] : answer.headers) {
      std::string lower = sdk::AsciiLower(name);
      if (!LeftOut(lower)) fields.emplace_back(std::move(lower), value);
    }
    std::vector<nghttp2_nv> nv;
    for (const auto& [name, value] : fields) nv.push_back(Field(name, value));
    stream.end_apart = answer.end_stream_apart;
    if (stream.request.method == "HEAD" || (answer.body.empty() && !stream.end_apart)) {
      nghttp2_submit_response(session_, id, nv.data(), nv.size(), nullptr);
    } else {
      stream.body = std::move(answer.body);
      nghttp2_data_provider provider{};
      provider.read_callback = &ReadBody;
      nghttp2_submit_response(session_, id, nv.data(), nv.size(), &provider);
    }
    return true;
  }

  static ssize_t Send(nghttp2_session*, const uint8_t* data, size_t length, int, void* user) {
    const int n = SSL_write(Of(user).ssl_, data, static_cast<int>(length));
    Of(user).active_ = std::chrono::steady_clock::now();
    return n > 0 ? n : NGHTTP2_ERR_CALLBACK_FAILURE;
  }

  // The HEADERS that would open a stream above the last one named by the
  // GOAWAY is to get a reset, once: the HTTP/2 library passes over such a
  // stream in silence once its GOAWAY went out (and opens it when it came
  // before).
  static int OnBeginFrame(nghttp2_session*, const nghttp2_frame_hd* hd, void* user) {
    Connection& connection = Of(user);
    if (hd->type == NGHTTP2_HEADERS && connection.last_taken_ && hd->stream_id > *connection.last_taken_ &&
        hd->stream_id > connection.last_refused_) {
      connection.last_refused_ = hd->stream_id;
      connection.refused_.push_back(hd->stream_id);
    }
    return 0;
  }

  // Resets the streams refused: once the bytes read are taken in, since the
  // library lets no reset go out for a stream it has not seen open yet.
  void ResetRefused() {
    for (const int32_t id : refused_)
      nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
    refused_.clear();
  }

  // A request's stream opens: taken, unless a GOAWAY named an earlier one.
  static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    Connection& connection = Of(user);
    const int32_t id = frame->hd.stream_id;
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    if (connection.last_taken_ && id > *connection.last_taken_) return 0;
    connection.streams_[id];
    connection.newest_ = id;
    ++connection.taken_;
    if (connection.taken_ == connection.limits_.streams_per_connection) connection.GoAway(id);
    return 0;
  }

  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t name_length,
                      const uint8_t* value, size_t value_length, uint8_t, void* user) {
    auto it = Of(user).streams_.find(frame->hd.stream_id);
    if (it == Of(user).streams_.end()) return 0;
    Http2Request& request = it->second.request;
    const std::string_view key(reinterpret_cast<const char*>(name), name_length);
    std::string text(reinterpret_cast<const char*>(value), value_length);
    if (key == ":method") {
      request.method = std::move(text);
    } else if (key == ":path") {
      request.target = std::move(text);
    } else if (key == ":authority") {
      request.authority = std::move(text);
    } else if (!key.starts_with(':')) {
      request.headers.emplace_back(std::string(key), std::move(text));
    }
    return 0;
  }

  static int OnData(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t length, void* user) {
    if (Of(user).holding()) Of(user).unreturned_[id] += length;
    auto it = Of(user).streams_.find(id);
    if (it != Of(user).streams_.end()) it->second.request.body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    const bool request_end = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                             (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
    if (request_end && Of(user).streams_.contains(frame->hd.stream_id)) Of(user).ready_.push_back(frame->hd.stream_id);
    return request_end ? Of(user).EndUpload(frame->hd.stream_id) : 0;
  }

  static int OnStreamClose(nghttp2_session*, int32_t id, uint32_t, void* user) {
    Of(user).streams_.erase(id);
    return Of(user).EndUpload(id);
  }

  // A body that ended (or whose stream closed) gives what it left
  // unreturned back to the connection at once: nothing more is held back
  // for it, and the stream's window no longer matters.
  int EndUpload(int32_t id) {
    auto it = unreturned_.find(id);
    if (it == unreturned_.end()) return 0;
    const size_t bytes = it->second;
    unreturned_.erase(it);
    return nghttp2_session_consume_connection(session_, bytes) == 0 ? 0 : NGHTTP2_ERR_CALLBACK_FAILURE;
  }

  static ssize_t ReadBody(nghttp2_session*, int32_t id, uint8_t* buffer, size_t length, uint32_t* flags,
                          nghttp2_data_source*, void* user) {
    auto it = Of(user).streams_.find(id);
    if (it == Of(user).streams_.end()) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    Stream& stream = it->second;
    const size_t n = std::min(length, stream.body.size() - stream.sent);
    std::memcpy(buffer, stream.body.data() + stream.sent, n);
    stream.sent += n;
    if (stream.sent < stream.body.size()) return static_cast<ssize_t>(n);
    if (stream.end_apart && !stream.end_due) {
      // The body goes without the end of the stream; the empty frame that
      // ends it waits (EndStreamsApart).
      if (n > 0) return static_cast<ssize_t>(n);
      Of(user).ending_apart_.push_back(id);
      return NGHTTP2_ERR_DEFERRED;
    }
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  // Once the rest of their answers went out, the streams that end apart
  // wait a moment, then their last frames are due.
  void EndStreamsApart() {
    if (ending_apart_.empty()) return;
    std::this_thread::sleep_for(kEndApartPause);
    for (const int32_t id : ending_apart_) {
      auto it = streams_.find(id);
      if (it == streams_.end()) continue;
      it->second.end_due = true;
      nghttp2_session_resume_data(session_, id);
    }
    ending_apart_.clear();
  }

  SSL* ssl_;
  const std::function<Http2Answer(const Http2Request&)>& handler_;
  const Http2Limits& limits_;
  const Http2HeldUploads& held_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, Stream> streams_;  // the streams taken and still open
  std::deque<int32_t> ready_;          // streams whose requests are complete, in order
  int taken_ = 0;                      // how many streams were taken
  int32_t newest_ = 0;                 // the last stream taken
  std::optional<int32_t> last_taken_;  // the last stream the GOAWAY sent named
  int32_t last_refused_ = 0;
  std::vector<int32_t> refused_;       // to reset
  std::vector<int32_t> ending_apart_;  // streams whose last frame waits
  // Holding uploads back: the body bytes read and not given back yet, by
  // stream.
  std::map<int32_t, size_t> unreturned_;
  // When something was last read or written.
  std::chrono::steady_clock::time_point active_;
};

}  // namespace

void SelectOnlyHttp2(SSL_CTX* ctx) { SSL_CTX_set_alpn_select_cb(ctx, &SelectHttp2, nullptr); }

bool NegotiatedHttp2(const SSL* ssl) {
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(ssl, &protocol, &length);
  return std::string_view(reinterpret_cast<const char*>(protocol), length) == "h2";
}

Http2Ending ServeHttp2(SSL* ssl, const std::function<Http2Answer(const Http2Request&)>& handler,
                       const Http2Limits& limits, const Http2HeldUploads& held_uploads) {
  return Connection(ssl, handler, limits, held_uploads).Serve();
}

}  // namespace kvtest
