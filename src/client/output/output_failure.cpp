#include "src/client/output/output_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kv::client {

std::optional<cli::Failure> OutputFailure(Console& console) {
  console.Out().flush();
  const int error = console.OutError();
  if (error == EPIPE) return cli::Failure::Message("");
  if (error != 0) {
    return cli::Failure(cli::Failure::Kind::kOrdinary, std::string("write standard output: ") + std::strerror(error));
  }
  // The stream failed while every write went through: what was to be
  // written could not be made, and the output is cut short.
  if (!console.Out()) {
    return cli::Failure(cli::Failure::Kind::kOrdinary, "write standard output: the output could not be made in full");
  }
  return std::nullopt;
}

}  // namespace kv::client
