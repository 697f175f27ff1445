// The fixture of the tests of the simulated server's connections on the
// wire: a server that keeps its connections, speaking over a given wire
// (HTTP/1.1, plain or over TLS, or HTTP/2 over TLS, with a certificate of
// its own), with the token "tok" of "ann" and a task of hers; connections to
// it, and HTTP/1.1 requests sent on them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fake/sim_server.h"
#include "tests/fake/sim_state.h"
#include "tests/fake/sim_tls_cert.h"
#include "tests/sim/http1_wire.h"
#include "tests/sim/http2_wire_client.h"
#include "tests/sim/wire_connection.h"
#include "tests/support/temp_dir.h"

namespace kvtest {

inline constexpr const char* kAuthorization = "Authorization: Bearer tok\r\n";
inline constexpr const char* kTask = "65a1b2c3d4e5f60718293a4b";
inline const std::string kRunPath = std::string("/api/v2/tasks/") + kTask + "/action/run";
inline const std::string kExecutionsPath = std::string("/api/v2/tasks/") + kTask + "/task_executions";

enum class Wire { kHttp1, kHttp1Tls, kHttp2 };

inline const char* Name(Wire wire) {
  switch (wire) {
    case Wire::kHttp1:
      return "HTTP/1.1";
    case Wire::kHttp1Tls:
      return "HTTP/1.1 over TLS";
    case Wire::kHttp2:
      return "HTTP/2";
  }
  return "";
}

class ConnectionsTest : public ::testing::Test {
 protected:
  // Starts a server that keeps its connections, speaking over wire, with the
  // token "tok" of "ann" and a task of hers; the rest of its options from
  // `options`.
  void Start(Wire wire, SimServerOptions options = {}) {
    wire_ = wire;
    options.keep_alive = true;
    if (wire != Wire::kHttp1) {
      auto files = WriteSelfSignedCert(temp_.path());
      ASSERT_TRUE(files) << files.error().Text();
      cert_file_ = files->cert_file.string();
      options.tls = *files;
      options.http2 = wire == Wire::kHttp2;
    }
    server_ = std::make_unique<SimServer>(options);
    server_->AddToken("tok", "ann");
    server_->WithState([](SimState& state) {
      state.tasks.AddTask({{"id", kTask}, {"name", "a"}, {"created_by", "ann"}});
    });
    ASSERT_EQ(server_->Start(), std::nullopt);
  }

  // A new connection to the server, with the protocol of its wire.
  std::unique_ptr<WireConnection> Connect(std::vector<std::string> protocols = {}) {
    if (wire_ == Wire::kHttp1) return WireConnection::Open(server_->Port());
    if (protocols.empty()) protocols = {wire_ == Wire::kHttp2 ? "h2" : "http/1.1"};
    return WireConnection::Open(server_->Port(), WireConnection::Tls{cert_file_, protocols});
  }

  static Http1Answer Send(WireConnection& connection, const std::string& method, const std::string& target,
                          const std::string& body = "") {
    if (!connection.Write(Http1Request(method, target, kAuthorization, body))) return {};
    return ReadHttp1Answer(connection);
  }

  // The executions of the task, asked on a connection of its own.
  size_t Executions() {
    auto connection = Connect();
    if (!connection) return 0;
    std::string body;
    if (wire_ == Wire::kHttp2) {
      Http2WireClient client(*connection);
      const int32_t id = client.Submit("GET", kExecutionsPath, "tok");
      if (!client.Exchange()) return 0;
      body = client.StreamOf(id).body;
    } else {
      body = Send(*connection, "GET", kExecutionsPath).body;
    }
    auto json = nlohmann::json::parse(body, nullptr, false);
    return json.is_object() ? json.value("count", size_t{0}) : 0;
  }

  kv::test::TempDir temp_{"kv-sim-connections"};
  std::string cert_file_;
  Wire wire_ = Wire::kHttp1;
  std::unique_ptr<SimServer> server_;
};

}  // namespace kvtest
