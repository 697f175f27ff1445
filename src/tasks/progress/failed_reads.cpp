#include "src/tasks/progress/failed_reads.h"

#include "src/client/output/colors.h"
#include "src/tasks/progress/tracker_line.h"
#include "src/utils/logger.h"

namespace kv::tasks {
namespace {

constexpr int kWarnAfter = 3;
constexpr int kClientFailureLimit = 10;
constexpr std::chrono::minutes kGiveUpAfter{3};

// An answer 4xx other than 408 and 429 will not mend itself; anything else
// (a timeout, a 5xx, a refused connection) may.
bool WillNotMend(int status) { return status >= 400 && status < 500 && status != 408 && status != 429; }

// A failure of the transport is worded `<METHOD> "<address>": <cause>`. The
// cause and the request apart; the request is empty for any other failure
// (an answer's status or the server's message).
struct CauseAndRequest {
  std::string cause;
  std::string request;
};
CauseAndRequest SplitRequest(const std::string& message) {
  size_t method_end = 0;
  while (method_end < message.size() && message[method_end] >= 'A' && message[method_end] <= 'Z') ++method_end;
  if (method_end == 0 || message.compare(method_end, 2, " \"") != 0) return {message, ""};
  const std::string::size_type address_end = message.find("\": ", method_end + 2);
  if (address_end == std::string::npos) return {message, ""};
  return {message.substr(address_end + 3), message.substr(0, address_end + 1)};
}

}  // namespace

void FailedReads::Success(TimePoint now) {
  last_good_ = now;
  any_good_ = true;
  row_ = client_row_ = 0;
}

void FailedReads::Failure(const ReadFailure& failure) {
  last_error_ = failure.message;
  out_of_memory_ = out_of_memory_ || failure.out_of_memory;
  ++row_;
  client_row_ = WillNotMend(failure.status) ? client_row_ + 1 : 0;
}

bool FailedReads::GiveUp(TimePoint now) const {
  return out_of_memory_ || client_row_ >= kClientFailureLimit || (row_ > 0 && now - last_good_ >= kGiveUpAfter);
}

std::string FailedReads::Warning(TimePoint now) const {
  if (row_ < kWarnAfter) return "";
  const std::string since = ElapsedText(now - last_good_);
  const std::string when = any_good_ ? "the last good read was " + since + " ago" : "no good read in " + since;
  // The cause first: a terminal cuts the line at its width, and the request
  // (the final error names it too) is the longest part.
  const auto [cause, request] = SplitRequest(last_error_);
  std::string text = "Can't read " + what_ + ": " + cause + "; " + when;
  if (!request.empty()) text += "; " + request;
  return client::Colored(ScreenMessage(text), {client::kYellow});
}

}  // namespace kv::tasks
