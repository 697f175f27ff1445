#include "tests/sim/http2_wire_client.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kvtest {
namespace {

nghttp2_nv Field(std::string_view name, std::string_view value) {
  return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                    NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

struct Http2WireClient::Callbacks {
  static Http2WireClient& Of(void* user) { return *static_cast<Http2WireClient*>(user); }

  static ssize_t Send(nghttp2_session*, const uint8_t* data, size_t length, int, void* user) {
    const bool sent = Of(user).connection_.Write(std::string_view(reinterpret_cast<const char*>(data), length));
    if (!sent) return NGHTTP2_ERR_CALLBACK_FAILURE;
    return static_cast<ssize_t>(length);
  }

  static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    ++Of(user).frames_[frame->hd.type];
    if (frame->hd.type == NGHTTP2_RST_STREAM)
      Of(user).streams_[frame->hd.stream_id].reset = frame->rst_stream.error_code;
    if (frame->hd.type == NGHTTP2_GOAWAY)
      Of(user).goaway_ = Goaway{frame->goaway.last_stream_id, frame->goaway.error_code};
    return 0;
  }

  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t name_length,
                      const uint8_t* value, size_t value_length, uint8_t, void* user) {
    if (std::string_view(reinterpret_cast<const char*>(name), name_length) == ":status") {
      Of(user).streams_[frame->hd.stream_id].status =
          std::stoi(std::string(reinterpret_cast<const char*>(value), value_length));
    }
    return 0;
  }

  static int OnData(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t length, void* user) {
    Of(user).streams_[id].body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  static int OnStreamClose(nghttp2_session*, int32_t id, uint32_t, void* user) {
    Of(user).streams_[id].closed = true;
    return 0;
  }

  static ssize_t ReadUpload(nghttp2_session*, int32_t id, uint8_t* buffer, size_t length, uint32_t* flags,
                            nghttp2_data_source*, void* user) {
    Upload& upload = Of(user).uploads_[id];
    if (upload.held) return NGHTTP2_ERR_DEFERRED;
    const size_t n = std::min(length, upload.body.size() - upload.sent);
    std::memcpy(buffer, upload.body.data() + upload.sent, n);
    upload.sent += n;
    if (upload.sent == upload.body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }
};

Http2WireClient::Http2WireClient(WireConnection& connection) : connection_(connection) {
  nghttp2_session_callbacks* callbacks = nullptr;
  if (nghttp2_session_callbacks_new(&callbacks) != 0) return;
  nghttp2_session_callbacks_set_send_callback(callbacks, &Callbacks::Send);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Callbacks::OnFrame);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &Callbacks::OnHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Callbacks::OnData);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Callbacks::OnStreamClose);
  if (nghttp2_session_client_new(&session_, callbacks, this) != 0) session_ = nullptr;
  nghttp2_session_callbacks_del(callbacks);
  if (session_ != nullptr) nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
}

Http2WireClient::~Http2WireClient() {
  if (session_ != nullptr) nghttp2_session_del(session_);
}

int32_t Http2WireClient::Submit(const std::string& method, const std::string& path, const std::string& token,
                                const std::string& body) {
  return SubmitRequest(method, path, token, body, false);
}

int32_t Http2WireClient::SubmitHeld(const std::string& method, const std::string& path, const std::string& token,
                                    const std::string& body) {
  return body.empty() ? -1 : SubmitRequest(method, path, token, body, true);
}

bool Http2WireClient::Release(int32_t id) {
  auto it = uploads_.find(id);
  if (session_ == nullptr || it == uploads_.end() || !it->second.held) return false;
  it->second.held = false;
  return nghttp2_session_resume_data(session_, id) == 0;
}

int32_t Http2WireClient::SubmitRequest(const std::string& method, const std::string& path, const std::string& token,
                                       const std::string& body, bool held) {
  if (session_ == nullptr) return -1;
  const std::string authorization = "Bearer " + token;
  std::vector<nghttp2_nv> fields = {Field(":method", method), Field(":scheme", "https"),
                                    Field(":authority", "127.0.0.1"), Field(":path", path)};
  if (!token.empty()) fields.push_back(Field("authorization", authorization));
  nghttp2_data_provider provider{};
  provider.read_callback = &Callbacks::ReadUpload;
  const int32_t id =
      nghttp2_submit_request(session_, nullptr, fields.data(), fields.size(), body.empty() ? nullptr : &provider, this);
  if (id > 0) {
    streams_[id];
    uploads_[id] = Upload{.body = body, .sent = 0, .held = held};
  }
  return id;
}

bool Http2WireClient::Send() { return session_ != nullptr && nghttp2_session_send(session_) == 0; }

bool Http2WireClient::Exchange() {
  return ExchangeUntil([this] {
    return std::all_of(streams_.begin(), streams_.end(), [](const auto& stream) { return stream.second.closed; });
  });
}

bool Http2WireClient::ExchangeUntil(const std::function<bool()>& done) {
  if (session_ == nullptr) return false;
  char buffer[16384];
  while (nghttp2_session_send(session_) == 0) {
    if (done()) return true;
    const size_t n = connection_.Read(buffer, sizeof buffer);
    if (n == 0 || nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buffer), n) < 0) return false;
  }
  return false;
}

bool Http2WireClient::AwaitEnd() {
  if (session_ == nullptr) return false;
  char buffer[16384];
  while (true) {
    // A write the server no longer reads may fail: the end is still to come.
    nghttp2_session_send(session_);
    const size_t n = connection_.Read(buffer, sizeof buffer);
    if (n == 0) return !connection_.TimedOut();
    nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(buffer), n);
  }
}

int Http2WireClient::FramesOfType(uint8_t type) const {
  auto it = frames_.find(type);
  return it == frames_.end() ? 0 : it->second;
}

}  // namespace kvtest
