#include "tests/support/kv_runner.h"

#include "src/commands/app.h"
#include "src/utils/console.h"

namespace kv::test {

KvRunResult RunKvInProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                           std::shared_ptr<kv::Clock> clock, KvTerminal terminal) {
  TestConsole console(terminal.out, terminal.err);
  auto lookup = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional(it->second);
  };
  KvRunResult result;
  result.status = commands::RunKv("kv", args, console, lookup, clock ? std::move(clock) : SystemClock());
  result.out = console.OutText();
  result.err = console.ErrText();
  return result;
}

}  // namespace kv::test
