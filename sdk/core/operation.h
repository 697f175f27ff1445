// The steps every operation runs, written once and driven by a static
// description of the operation. Generated code fills an OperationArgs from
// its request and calls RunOperation.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/api_client_base.h"
#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/core/execute_result.h"
#include "sdk/core/http.h"
#include "sdk/core/request_body.h"
#include "sdk/core/temp_file.h"

namespace sdk::internal {

// Reads an error answer's body into a new model value.
using ErrorModelReader = Status (*)(const APIClientBase& client, std::string_view body, std::string_view contentType,
                                    std::any& model);

template <class M>
Status ReadErrorModel(const APIClientBase& client, std::string_view body, std::string_view contentType,
                      std::any& model) {
  M value;
  if (auto err = client.decode(value, body, contentType)) return err;
  model = std::move(value);
  return std::nullopt;
}

struct ErrorModelEntry {
  int status;  // 0 stands for "default": every status of 300 or more
  ErrorModelReader read;
};

// The static facts of one operation.
struct OperationDescriptor {
  std::string_view service = {};  // "PoolsApiService"
  std::string_view name = {};     // "ShowPool"
  std::string_view method = {};   // "GET"
  std::string_view path = {};     // "/pools/{pool_id}"
  // Declared body and answer types: string views, so that the generated
  // tables are made when the program is loaded, asking for no memory
  // before main (where running out could only abort).
  std::span<const std::string_view> content_types = {};
  std::span<const std::string_view> accepts = {};
  bool api_key = true;  // sends the "BearerAuth" API key
  std::span<const ErrorModelEntry> error_models = {};
  std::string_view form_file_field = {};  // form field of a file upload
  // Sends Content-Type also when the optional body is absent.
  bool body_declared = false;
};

// What one run of an operation sends.
struct OperationArgs {
  Context ctx;
  // Placeholder name ("pool_id") and value text, in path order.
  std::vector<std::pair<std::string_view, std::string>> path_params;
  // The name of the required argument when its slot is absent.
  std::optional<std::string_view> missing_required;
  // Key and text of each set query slot, in declared order.
  std::vector<std::pair<std::string_view, std::string>> query;
  RequestBody body;
  // The file of an upload slot; null when the slot holds none.
  std::shared_ptr<File> upload;
};

// Reads a success answer's body into the operation's result.
using ResultReader = std::function<Status(std::string_view body, std::string_view contentType)>;

// Runs the steps of an operation: address, required argument, query,
// headers, API key, prepareRequest, callAPI, status test, error model or
// result. result is null for an operation without result.
OperationOutcome RunOperation(const APIClientBase& client, const OperationDescriptor& op, OperationArgs args,
                              const ResultReader* result);

// Runs op and reads its result into a T.
template <class T>
ExecuteResult<T> RunOperationFor(const APIClientBase& client, const OperationDescriptor& op, OperationArgs args) {
  ExecuteResult<T> out;
  ResultReader reader = [&](std::string_view body, std::string_view contentType) {
    return client.decode(out.result, body, contentType);
  };
  auto outcome = RunOperation(client, op, std::move(args), &reader);
  out.response = std::move(outcome.response);
  out.error = std::move(outcome.error);
  return out;
}

}  // namespace sdk::internal
