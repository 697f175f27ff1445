#include "src/tasks/targets/sources_and_destination.h"

#include "src/tasks/targets/expectations.h"
#include "src/tasks/targets/target.h"

namespace kv::tasks {
namespace {

// A usage failure that quotes the argument; memory that ran out while it was
// resolved says nothing of the argument, and ends the run as itself.
std::unexpected<cli::Failure> Refuse(const std::string& what, const std::string& arg, const sdk::Error& error) {
  if (error.IsOutOfMemory()) return std::unexpected(cli::Failure(error));
  return std::unexpected(cli::Failure::Usage(what + " '" + arg + "': " + error.Text()));
}

}  // namespace

std::expected<TaskTargets, cli::Failure> GetSourcesAndDestinations(const sdk::Context& ctx,
                                                                   const StorageServices& storage,
                                                                   const std::vector<std::string>& args) {
  TaskTargets targets;
  Expectations expected;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i > 0 && i + 1 == args.size() && expected.destinations) {
      sdk::TaskDestination destination;
      if (auto error = ParseTarget(ctx, storage, arg, destination)) {
        return Refuse("Can't parse DESTINATION", arg, *error);
      }
      if (auto error = CheckDestinationExpectation(destination, *expected.destinations)) {
        return Refuse("Unexpected DESTINATION", arg, *error);
      }
      targets.destination = std::move(destination);
      break;
    }
    sdk::TaskSource source;
    if (auto error = ParseTarget(ctx, storage, arg, source)) return Refuse("Can't parse SOURCE", arg, *error);
    if (i == 0) expected = GetExpectations(source);
    if (auto error = CheckExpectation(source, expected.source)) return Refuse("Unexpected SOURCE", arg, *error);
    targets.sources.push_back(std::move(source));
  }
  // A lone source whose kind needs a destination: the task would be made
  // without one (and without a workflow type).
  if (expected.destinations && !targets.destination && !targets.sources.empty()) {
    return std::unexpected(cli::Failure::Usage(kDestinationMissing));
  }
  return targets;
}

}  // namespace kv::tasks
