// The two wires the transport's connection tests run over, to the
// simulated server: HTTP/1.1 with kept connections, and HTTP/2 over TLS
// with a test root the client trusts as an extra root.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/core/http.h"
#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/support/tls_server.h"

namespace sdk::test {

enum class Wire { kHttp1KeptConnections, kHttp2OverTls };

inline std::string WireName(const testing::TestParamInfo<Wire>& info) {
  return info.param == Wire::kHttp1KeptConnections ? "Http1KeptConnections" : "Http2OverTls";
}

constexpr const char* kToken = "tok";
constexpr std::string_view kMayHaveActed = "; the request was sent and the server may have carried it out";

// The simulated server on one wire, with a token and the tasks named
// "t<i>" for i below `tasks`, its options else as given.
class SimWire {
 public:
  SimWire(Wire wire, kvtest::SimServerOptions options, int tasks = 1) : wire_(wire) {
    if (wire == Wire::kHttp2OverTls) {
      if (!certs_.ok()) return;
      options.tls = kvtest::TlsFiles{certs_.Path("server.pem"), certs_.Path("server.key")};
      options.http2 = true;
    } else {
      options.keep_alive = true;
    }
    server_ = std::make_unique<kvtest::SimServer>(options);
    server_->AddToken(kToken, "ann");
    server_->WithState([tasks](kvtest::SimState& state) {
      for (int i = 0; i < tasks; ++i) {
        state.tasks.AddTask({{"id", TaskId(i)}, {"name", "n" + std::to_string(i)}, {"created_by", "ann"}});
      }
    });
    started_ = !server_->Start();
  }

  // Whether the server runs; the test is skipped without the openssl
  // command's certificates.
  bool ok() const { return started_; }
  bool NoCertificates() const { return wire_ == Wire::kHttp2OverTls && !certs_.ok(); }

  static std::string TaskId(int i) {
    std::string id = std::to_string(i);
    return std::string(24 - id.size(), '0') + id;
  }

  // kv's own settings, and the test root as an extra root.
  std::shared_ptr<HttpClient> NewClient() const {
    HttpClientSettings settings;
    settings.connect_timeout = std::chrono::seconds(30);
    settings.stall_timeout = std::chrono::seconds(30);
    settings.idle_connection_timeout = std::chrono::seconds(90);
    settings.proxy_from_environment = false;
    if (wire_ == Wire::kHttp2OverTls) settings.extra_root_certificates_pem = {certs_.Read("ca.pem")};
    return NewCurlHttpClient(settings);
  }

  // A GET of task i, or its deferred run (a PUT with an empty trigger);
  // `tag` goes in a header the journal shows.
  HttpRequest Request(const std::string& method, int task, const std::string& tag = "") const {
    HttpRequest req;
    req.Method = method;
    req.URL = server_->BaseURL() + "/api/v2/tasks/" + TaskId(task) + (method == "GET" ? "" : "/action/defer_run");
    req.Header.Add("Authorization", std::string("Bearer ") + kToken);
    req.Header.Add("Accept", "application/json");
    if (method != "GET") {
      req.Header.Add("Content-Type", "application/json");
      req.Body = "{}";
    }
    if (!tag.empty()) req.Header.Add("X-Tag", tag);
    req.Ctx = Context::Background();
    return req;
  }

  kvtest::SimServer& server() { return *server_; }

 private:
  Wire wire_;
  kv::test::TestCertificates certs_;
  std::unique_ptr<kvtest::SimServer> server_;
  bool started_ = false;
};

}  // namespace sdk::test
