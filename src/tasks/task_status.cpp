/*
 * Turns the bits of a progress value into one coloured word. Several bits may be set at once, so
 * the order of the tests decides which one is shown.
 */
#include "src/tasks/task_status.h"

#include "src/client/output/colors.h"

namespace kv::tasks {
namespace {

// True only when all of `bits` are set, which lets a pair such as kFinished | kQualifier be tested
// in one call.
bool Has(int32_t progress, int32_t bits) { return (progress & bits) == bits; }

}  // namespace

std::string GetTaskStatus(int32_t progress) {
  using namespace client;  // Colored and the colour codes
  if (progress == 0) return Colored("not_activated", {kFaint});
  if (Has(progress, kPaused)) return Colored("paused", {kYellow});
  // Pairs with kQualifier come before their single bit, which would match too: 0x60 is "finished
  // with warning", 0x20 "done".
  if (Has(progress, kStoppedBySystem | kQualifier)) return Colored("error", {kRedBackground});
  if (Has(progress, kStoppedBySystem)) return Colored("stopped_by_system", {kRedBackground});
  if (Has(progress, kStoppedByUser)) return Colored("stopped_by_user", {kCyan});
  if (Has(progress, kFinished | kQualifier)) return Colored("finished with warning", {kYellowBackground});
  if (Has(progress, kFinished)) return Colored("done", {kGreen});
  if (Has(progress, kFinalizing)) return Colored("finalizing", {kYellow});
  if (Has(progress, kInProgress)) return Colored("in progress", {kYellow});
  if (Has(progress, kCalculating)) return Colored("calculating", {kYellow});
  return Colored("unknown", {kFaint});
}

}  // namespace kv::tasks
