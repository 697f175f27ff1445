// The TLS library the sdk's transport stands on, for a program that uses it
// besides the sdk (a digest, random bytes).
#pragma once

#include "sdk/core/error.h"

namespace sdk {

// Starts the TLS library and libcurl for the process, once, with the sdk's
// memory functions, which the TLS library takes only before its first
// allocation: a program calls this before its own first use of the
// library. Nothing when they started; else the library is not to be used in
// this process: an error that IsOutOfMemory tells ("out of memory") when
// one of their allocations failed in the start, "the TLS and HTTP libraries
// could not be started" when the start failed otherwise.
Status StartTlsLibrary();

}  // namespace sdk
