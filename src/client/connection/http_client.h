// The HTTP client of kv's connection to the server: its time limits and
// connection pool, proxies from the environment, and the extra trusted root
// certificates of the configuration folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sdk/core/error.h"
#include "sdk/core/http.h"
#include "src/utils/logger.h"
#include "src/utils/seams.h"

namespace kv::client {

// The most LoadCAs keeps of the trusted roots' files together. A real set is
// far smaller: the public roots a system trusts are about 150 certificates
// in some 220 KB of PEM text. This holds some 15,000 certificates, or two
// files at the bound of one (kMaxOwnFileSize); a folder filled to it with
// certificates costs a run about 90 MB, texts and parsed certificates
// together, where a folder of links to one large file cost gigabytes.
inline constexpr std::size_t kMaxRootCAsSize = std::size_t{16} << 20;

// The extra trusted roots: the whole content of every regular file directly
// inside <config_dir>/certs/CAs, each up to kMaxOwnFileSize (the transport
// takes each PEM certificate of it and skips other text), on top of the
// system's roots.
struct RootCAs {
  std::vector<std::string> pem_texts;
  // Set when the folder exists but cannot be listed; the files read before
  // the failure are kept.
  sdk::Status error;
  // Set when the files pass kMaxRootCAsSize together: the file that passes
  // it is dropped and those after it are not read.
  sdk::Status too_large;
};

// The files are taken in the order of their names. A missing folder gives no
// texts and no error. An entry that cannot be read as a regular file (a
// sub-folder, which is not entered, a pipe, a device, a socket, a file
// without read access, one past kMaxOwnFileSize) is skipped silently; the
// other files are still read. Memory that runs out while the folder is
// listed or a file read (the system's ENOMEM too) throws std::bad_alloc.
RootCAs LoadCAs(const std::string& config_dir);

// LoadCAs's texts, its problems logged: a folder that cannot be listed, and
// one whose files pass kMaxRootCAsSize, log the warning "Can't load root
// CAs" with what happened. Every run that reads the configuration folder for
// its server reads the roots through this once, so that the warning comes
// once per command, also from one that ends up sending nothing.
std::vector<std::string> ReadRootCAs(const std::string& config_dir, Logger& logger);

// Every exchange kv has, with its server or with an authorisation server,
// gets this long to connect, and ends once no byte has moved either way for
// the stall time: a server that accepts and never answers cannot hold a
// command for ever.
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kStallTimeout{30};

// The client's settings: no overall limit per request; 30 s to connect and
// 30 s of silence at most (kConnectTimeout, kStallTimeout), TCP keep-alive
// every 30 s, HTTP/2 when offered, at most 100 idle connections kept for
// 90 s, 10 s for the TLS handshake, 1 s for an interim answer to a request
// that expects to continue; roots from LoadCAs; proxies from `env`. A folder
// that cannot be listed, and one whose files pass kMaxRootCAsSize, log the
// warning "Can't load root CAs" with what happened (ReadRootCAs).
sdk::HttpClientSettings GetHTTPClientSettings(const std::string& config_dir, Logger& logger, EnvLookup env);

// The seams' client with those settings (the program's is a libcurl client,
// safe for concurrent requests), proxies from the seams' environment.
std::shared_ptr<sdk::HttpClient> GetHTTPClient(const std::string& config_dir, const Seams& seams);

}  // namespace kv::client
