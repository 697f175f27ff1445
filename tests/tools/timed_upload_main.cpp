// kv-timed-upload: uploads one file as a reference file through the sdk,
// with the HTTP client settings kv uses (its trusted roots read from the
// configuration folder given), and prints how long the call took, in wall
// time and in the CPU time of the process, and the length the server says
// it got. For the transport's scripts (scripts/slow-upload.sh).
//
//   kv-timed-upload [--http1.1] CONFIG_DIR URL FILE
//
// Prints "status=<code> length=<n> wall_s=<s> cpu_s=<s>" and ends with
// status 0 when the upload succeeded; else the error, and status 1.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/api_client.h"
#include "src/client/connection/http_client.h"
#include "src/utils/console.h"
#include "src/utils/logger.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  bool http1 = false;
  if (argc > 1 && std::string_view(argv[1]) == "--http1.1") {
    http1 = true;
    ++first;
  }
  if (argc - first != 3) {
    std::cerr << "usage: kv-timed-upload [--http1.1] CONFIG_DIR URL FILE\n";
    return 2;
  }
  const std::string config_dir = argv[first];
  const std::string url = argv[first + 1];
  const std::string path = argv[first + 2];

  kv::StdConsole console;
  kv::Logger logger(console);
  sdk::HttpClientSettings settings = kv::client::GetHTTPClientSettings(
      config_dir, logger, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  settings.http2 = !http1;
  std::shared_ptr<sdk::Configuration> cfg = sdk::NewConfiguration();
  cfg->HTTPClient = sdk::NewCurlHttpClient(std::move(settings));
  auto client = sdk::NewAPIClient(cfg);
  auto file = sdk::File::Open(path);
  if (!file) {
    std::cerr << "kv-timed-upload: " << file.error().Text() << "\n";
    return 1;
  }
  const sdk::Context ctx =
      sdk::Context::Background().WithValue(sdk::ContextServerVariables, sdk::ServerVariables{{"url", url}});

  const double cpu_before = CpuSeconds();
  const auto started = std::chrono::steady_clock::now();
  auto result =
      client->ReferenceFilesApi.CreateReferenceFile(ctx).Xml(std::make_shared<sdk::File>(std::move(*file))).Execute();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
  const double cpu = CpuSeconds() - cpu_before;
  if (result.error) {
    std::cerr << "kv-timed-upload: " << result.error->Text() << "\n";
    return 1;
  }
  std::printf("status=%d length=%d wall_s=%.2f cpu_s=%.2f\n", result.response ? result.response->StatusCode : 0,
              result.result.GetLength(), wall.count(), cpu);
  return 0;
}
