// The server's own message for a failed exchange.
#pragma once

#include "sdk/core/error.h"

namespace kv::client {

// By the decoded error model: GenericError gives its `error` member,
// ModelError its `messages` joined with ", ", DataManagementError its
// `detail` (each empty when absent), as a plain error. Without a model, or
// with another one, the GenericOpenAPIError itself is returned: its text is
// the answer's status line or the reading failure. The body is not looked at.
sdk::Error GetGenericOpenAPIError(const sdk::GenericOpenAPIError& error);

// The same for any error of a call: a GenericOpenAPIError as above, any other
// error (a transport failure, a missing argument) unchanged.
sdk::Error GetGenericOpenAPIError(const sdk::Error& error);

}  // namespace kv::client
