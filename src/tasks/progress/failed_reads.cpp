#include "src/tasks/progress/failed_reads.h"

#include "src/client/output/colors.h"
#include "src/client/output/shown_text.h"
#include "src/tasks/progress/tracker_line.h"

namespace kv::tasks {
namespace {

constexpr int kWarnAfter = 3;
constexpr int kClientFailureLimit = 10;
constexpr std::chrono::minutes kGiveUpAfter{3};

// An answer 4xx other than 408 and 429 will not mend itself; anything else
// (a timeout, a 5xx, a refused connection) may.
bool WillNotMend(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

}  // namespace

void FailedReads::Success(TimePoint now) {
  last_good_ = now;
  any_good_ = true;
  row_ = client_row_ = 0;
}

void FailedReads::Failure(const ReadFailure& failure) {
  last_error_ = failure.message;
  ++row_;
  client_row_ = WillNotMend(failure.status) ? client_row_ + 1 : 0;
}

bool FailedReads::GiveUp(TimePoint now) const {
  return client_row_ >= kClientFailureLimit || (row_ > 0 && now - last_good_ >= kGiveUpAfter);
}

std::string FailedReads::Warning(TimePoint now) const {
  if (row_ < kWarnAfter) return "";
  const std::string since = ElapsedText(now - last_good_);
  const std::string when = any_good_ ? "the last good read was " + since + " ago" : "no good read in " + since;
  return client::Colored("Can't read the execution: " + when + "; last error: " + client::ShownText(last_error_),
                         {client::kYellow});
}

}  // namespace kv::tasks
