#include "src/client/output/output_failure.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace kv::client {

std::optional<cli::Failure> OutputFailure(Console& console) {
  console.Out().flush();
  const int error = console.OutError();
  if (error == 0) return std::nullopt;
  if (error == EPIPE) return cli::Failure::Message("");
  return cli::Failure(cli::Failure::Kind::kOrdinary, std::string("write standard output: ") + std::strerror(error));
}

}  // namespace kv::client
