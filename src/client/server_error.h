// The server's own message for a failed exchange.
#pragma once

#include "sdk/core/error.h"

namespace kv::client {

// By the decoded error model: GenericError gives its `error` member,
// ModelError its `messages` joined with ", ", DataManagementError its
// `detail`, as a plain error (a long one cut to an excerpt, see
// sdk::Excerpt). When that message is empty, or there is no model or another
// one, the error's own text as WithAnswerStatus gives it:
// the answer's status line, or the reading failure after it. The body is
// not looked at.
sdk::Error GetGenericOpenAPIError(const sdk::GenericOpenAPIError& error);

// The same for any error of a call: a GenericOpenAPIError as above, any other
// error (a transport failure, a missing argument) unchanged.
sdk::Error GetGenericOpenAPIError(const sdk::Error& error);

// The error's own text, except that an error answer (status 300 or more)
// whose body could not be read keeps its status line in front of the
// reading failure: "404 Not Found: undefined response type". Every other
// error unchanged. An error answer's result carries its text, status and
// body, not its decoded model (which may be many times the body).
sdk::Error WithAnswerStatus(const sdk::Error& error);

}  // namespace kv::client
