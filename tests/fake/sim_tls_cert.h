// A throwaway TLS identity for the simulated server's HTTPS mode.
#pragma once

#include <filesystem>

#include "sdk/core/error.h"
#include "tests/fake/sim_options.h"

namespace kvtest {

// Writes cert.pem and key.pem (mode 0600) into dir: a fresh P-256 key and a
// self-signed certificate for 127.0.0.1, ::1 and localhost, valid from an hour
// ago for thirty days. It is its own CA, so a client that trusts cert.pem as
// a root accepts the server.
sdk::Expected<TlsFiles> WriteSelfSignedCert(const std::filesystem::path& dir);

}  // namespace kvtest
