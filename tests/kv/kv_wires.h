// The two wires kv's runs against the simulated server go over: HTTP/1.1
// with kept connections, and HTTP/2 over TLS with a test root that kv
// trusts through its folder of extra roots.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/fake/sim_server.h"
#include "tests/support/tls_server.h"

namespace kv::test {

enum class Wire { kHttp1KeptConnections, kHttp2OverTls };

inline std::string WireName(const testing::TestParamInfo<Wire>& info) {
  return info.param == Wire::kHttp1KeptConnections ? "Http1KeptConnections" : "Http2OverTls";
}

// A simulated server on `wire` with the token "tok" of "ann", the
// container cont1 and the primary pool primary1, not started yet; over
// TLS, the test root goes into the certs/CAs folder of kv's folder
// `kv_dir`. Null without the openssl command's certificates.
inline std::unique_ptr<kvtest::SimServer> ServerOnWire(Wire wire, const TestCertificates& certs,
                                                       const std::string& kv_dir) {
  kvtest::SimServerOptions options;
  if (wire == Wire::kHttp2OverTls) {
    if (!certs.ok()) return nullptr;
    options.tls = kvtest::TlsFiles{certs.Path("server.pem"), certs.Path("server.key")};
    options.http2 = true;
    std::filesystem::create_directories(kv_dir + "/certs/CAs");
    std::filesystem::copy_file(certs.Path("ca.pem"), kv_dir + "/certs/CAs/test-root.pem");
  } else {
    options.keep_alive = true;
  }
  auto server = std::make_unique<kvtest::SimServer>(options);
  server->AddToken("tok", "ann");
  server->AddContainer({10, "cont1"});
  server->AddPool({2, "primary1", "primary", "tape"});
  return server;
}

}  // namespace kv::test
