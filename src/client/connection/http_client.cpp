#include "src/client/connection/http_client.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "src/client/config/regular_file.h"

namespace kv::client {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

struct CloseFolder {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};

}  // namespace

RootCAs LoadCAs(const std::string& config_dir) {
  RootCAs roots;
  const fs::path folder = fs::path(config_dir) / "certs" / "CAs";
  // Listed with the system's own calls: memory that runs out while the
  // standard library lists a folder ends the program there. Memory that
  // runs out here, the system's too (ENOMEM), is the run's out-of-memory
  // failure: a listing cut short by it is no folder with fewer files.
  const std::unique_ptr<DIR, CloseFolder> dir(opendir(folder.c_str()));
  if (!dir) {
    const int error = errno;
    if (error == ENOMEM) throw std::bad_alloc();
    if (error != ENOENT) roots.error = sdk::Error("open " + folder.string() + ": " + std::generic_category().message(error));
    return roots;
  }
  std::vector<fs::path> files;
  while (true) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") files.push_back(folder / name);
  }
  if (const int error = errno; error == ENOMEM) {
    throw std::bad_alloc();
  } else if (error != 0) {
    roots.error = sdk::Error("read " + folder.string() + ": " + std::generic_category().message(error));
  }
  // Listing order is the file system's; sorting makes runs repeatable.
  std::ranges::sort(files);
  std::size_t total = 0;
  for (const auto& file : files) {
    // Whatever cannot be read as a regular file (a sub-folder, a pipe, a
    // device, a socket, a file without read access) holds no root for us and
    // is passed over without a word; the reader never waits on a pipe.
    auto text = ReadRegularFileRaw(file.string());
    if (!text) {
      if (text.error().error == ENOMEM) throw std::bad_alloc();
      continue;
    }
    // Each file is bounded, but a folder of many (or of many links to one
    // large file) would be kept whole: the files are bounded together too.
    if (text->size() > kMaxRootCAsSize - total) {
      roots.too_large =
          sdk::Error("the files of " + folder.string() + " pass " + std::to_string(kMaxRootCAsSize >> 20) +
                     " MiB together: " + file.filename().string() + " and the files after it are not read");
      break;
    }
    total += text->size();
    roots.pem_texts.push_back(std::move(*text));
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
