// Wire-form dumps of requests and answers for the debug log, with secrets
// masked.
#pragma once

#include <string>
#include <string_view>

#include "sdk/core/http.h"

namespace sdk::internal {

// Request line, headers, empty line, body; Authorization, every header whose
// name holds "token" and, in JSON bodies, the values of secret members are
// written as "***".
std::string DumpRequest(const HttpRequest& request);
// Status line, headers, empty line, body, masked the same way.
std::string DumpResponse(const HttpResponse& response);
// Masks the values of the members password, secret_key, access_key,
// community, access_token and refresh_token in a JSON text.
std::string MaskJsonSecrets(std::string_view json);
// Writes one log entry to standard error: local date and time, a line
// break, the dump and a line break.
void WriteDebugLog(std::string_view dump);

}  // namespace sdk::internal
