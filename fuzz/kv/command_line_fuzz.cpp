// kv's whole command line, run in process: the input is the arguments,
// separated by NUL bytes. The configuration folder is a temporary one, made
// once and emptied before each run so that no run sees what another left.
// Nothing reaches the network: every HTTP client answers 503, or, when the
// input's length is odd, fails as a refused connection would. The clock is
// a fake one, so each input gives the same run every time.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_client.h"
#include "tests/support/kv_runner.h"
#include "tests/support/temp_dir.h"

namespace {

// The folder every run uses as its home and configuration folder.
const kv::test::TempDir& Home() {
  static const kv::test::TempDir home("kv-fuzz-command-line");
  return home;
}

void Empty(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  constexpr size_t kMostArgs = 64;
  while (!rest.empty() && args.size() < kMostArgs) {
    const size_t nul = rest.find('\0');
    args.emplace_back(rest.substr(0, nul));
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  }

  const std::string& home = Home().path();
  Empty(home);
  const bool refused = size % 2 == 1;
  auto make_http_client = [refused](const sdk::HttpClientSettings&) -> std::shared_ptr<sdk::HttpClient> {
    auto http = std::make_shared<kv::test::FakeHttpClient>();
    http->RespondWith([refused](const sdk::HttpRequest&) -> sdk::Expected<sdk::HttpResponse> {
      if (refused) return sdk::Unexpected("connect to kv.test port 443: Connection refused");
      return kv::test::MakeResponse(503, "text/plain", "unavailable");
    });
    return http;
  };
  (void)kv::test::RunKvInProcess(args, {{"HOME", home}, {"XDG_CONFIG_HOME", home}},
                                 std::make_shared<kv::test::FakeClock>(), {}, make_http_client);
  return 0;
}
