// What Execute gives back: the result (for an operation with one), the HTTP
// response (absent when no answer came) and the error.
#pragma once

#include <memory>

#include "sdk/core/error.h"
#include "sdk/core/http.h"

namespace sdk {

// The result of Execute for an operation without result.
struct OperationOutcome {
  std::shared_ptr<HttpResponse> response;
  Status error;
};
using ExecuteStatus = OperationOutcome;

// The result of Execute for an operation with a result.
template <class T>
struct ExecuteResult {
  T result{};
  std::shared_ptr<HttpResponse> response;
  Status error;
};

}  // namespace sdk
