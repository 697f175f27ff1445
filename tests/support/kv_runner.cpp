/*
 * Runs the kv command inside the calling process against a test console and returns its status and
 * both output texts. The seams start as the platform's own; the environment, clock and HTTP client
 * maker are replaced next, and adjust runs last, so it can override any of them.
 */
#include "tests/support/kv_runner.h"

#include "src/commands/app.h"
#include "src/commands/platform_seams.h"
#include "src/utils/console.h"

namespace kv::test {

KvRunResult RunKvInProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           std::shared_ptr<kv::Clock> clock, KvTerminal terminal, HttpClientMaker make_http_client,
                           const std::function<void(Seams&)>& adjust) {
  TestConsole console(terminal.out, terminal.err);
  if (terminal.out_error != 0) console.FailOut(terminal.out_error);
  if (terminal.err_closed) console.FailErr();
  Logger logger(console);
  Seams seams = commands::PlatformSeams(console, logger);
  seams.env = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  if (clock) seams.clock = std::move(clock);
  if (make_http_client) seams.make_http_client = std::move(make_http_client);
  if (adjust) adjust(seams);
  KvRunResult result;
  result.status = commands::RunKv("kv", args, seams);
  result.out = console.OutText();
  result.err = console.ErrText();
  return result;
}

std::string LastLine(const std::string& err) {
  if (err.empty()) return "";
  // The last character is taken to be the closing line break, so the search starts before it. For
  // "a\nbc\n", size 5, it finds index 1 and takes 5 - 3 = 2 characters from index 2: "bc".
  const size_t start = err.rfind('\n', err.size() - 2);
  return err.substr(start == std::string::npos ? 0 : start + 1, err.size() - (start == std::string::npos ? 1 : start + 2));
}

}  // namespace kv::test
