/*
 * Turns the result of starting the transport libraries into a Status, where an empty one means
 * success.
 */
#include "sdk/core/tls_library.h"

#include "sdk/core/curl_memory.h"

namespace sdk {

Status StartTlsLibrary() {
  switch (internal::StartTransportLibraries()) {
    case internal::LibraryStart::kStarted:
      return std::nullopt;
    case internal::LibraryStart::kOutOfMemory:
      return Error::OutOfMemory("out of memory");
    case internal::LibraryStart::kFailed:
      break;
  }
  // Also reached by any value that no case matches.
  return Error("the TLS and HTTP libraries could not be started");
}

}  // namespace sdk
