#include "tests/support/test_seams.h"

#include <functional>
#include <thread>
#include <utility>

namespace kv::test {
namespace {

class NoInterrupt final : public Interrupt {
 public:
  bool Requested() const override { return false; }
  void Reraise() override {}
};

}  // namespace

Seams QuietSeams(Console& console, Logger& logger, std::shared_ptr<Clock> clock, std::shared_ptr<sdk::HttpClient> http) {
  // Both defaults are filled in first, because the factory lambda below copies http as it stands
  // then.
  if (!clock) clock = std::make_shared<FakeClock>();
  if (!http) http = std::make_shared<FakeHttpClient>();
  return Seams{.console = console,
               .logger = logger,
               .clock = std::move(clock),
               .env = [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
               .make_http_client = [http](const sdk::HttpClientSettings&) { return http; },
               .open_browser = [](const std::string&) {},
               .watch_interrupt = []() -> std::unique_ptr<Interrupt> { return std::make_unique<NoInterrupt>(); },
               .start_thread = [](std::function<void()> work) { return std::thread(std::move(work)); },
               .temp_folder = "/tmp"};
}

}  // namespace kv::test
