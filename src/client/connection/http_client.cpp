#include "src/client/connection/http_client.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "src/client/config/regular_file.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

}  // namespace

RootCAs LoadCAs(const std::string& config_dir) {
  RootCAs roots;
  const fs::path folder = fs::path(config_dir) / "certs" / "CAs";
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory) {
      roots.error = sdk::Error("open " + folder.string() + ": " + ec.message());
    }
    return roots;
  }
  std::vector<fs::path> files;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    files.push_back(it->path());
  }
  if (ec) roots.error = sdk::Error("read " + folder.string() + ": " + ec.message());
  // Listing order is the file system's; sorting makes runs repeatable.
  std::ranges::sort(files);
  std::size_t total = 0;
  for (const auto& file : files) {
    // Whatever cannot be read as a regular file (a sub-folder, a pipe, a
    // device, a socket, a file without read access) holds no root for us and
    // is passed over without a word; the reader never waits on a pipe.
    auto text = ReadRegularFile(file.string());
    if (!text || !*text) continue;
    // Each file is bounded, but a folder of many (or of many links to one
    // large file) would be kept whole: the files are bounded together too.
    if ((*text)->size() > kMaxRootCAsSize - total) {
      roots.too_large =
          sdk::Error("the files of " + folder.string() + " pass " + std::to_string(kMaxRootCAsSize >> 20) +
                     " MiB together: " + file.filename().string() + " and the files after it are not read");
      break;
    }
    total += (*text)->size();
    roots.pem_texts.push_back(std::move(**text));
  }
  return roots;
}

std::vector<std::string> ReadRootCAs(const std::string& config_dir, Logger& logger) {
  RootCAs roots = LoadCAs(config_dir);
  for (const sdk::Status& problem : {roots.error, roots.too_large}) {
    if (problem) logger.Warning("Can't load root CAs", {{"error", problem->Text()}});
  }
  return std::move(roots.pem_texts);
}

sdk::HttpClientSettings GetHTTPClientSettings(const std::string& config_dir, Logger& logger, EnvLookup env) {
  return sdk::HttpClientSettings{
      .connect_timeout = kConnectTimeout,
      .tcp_keepalive = seconds(30),
      .tls_handshake_timeout = seconds(10),
      .stall_timeout = kStallTimeout,
      .idle_connection_timeout = seconds(90),
      .expect_continue_timeout = seconds(1),
      .max_idle_connections = 100,
      .http2 = true,
      .extra_root_certificates_pem = ReadRootCAs(config_dir, logger),
      .proxy_from_environment = true,
      .getenv = std::move(env),
  };
}

std::shared_ptr<sdk::HttpClient> GetHTTPClient(const std::string& config_dir, const Seams& seams) {
  return seams.make_http_client(GetHTTPClientSettings(config_dir, seams.logger, seams.env));
}

}  // namespace kv::client
