/*
 * Carries one API operation from its static description and arguments to an outcome holding a
 * response, an error or both. The address, headers and upload bytes are gathered first, and a
 * failure there returns a null response before callAPI runs. After the call, the status decides
 * whether the body goes to an error model or to the caller's result reader. Errors raised from an
 * answer share its body bytes, so those bytes live as long as either holder.
 */
#include "sdk/core/operation.h"

#include "sdk/core/format.h"
#include "sdk/core/parameters.h"
#include "sdk/core/url.h"

namespace sdk::internal {
namespace {

// The first match wins, and status 0 matches everything, so an exact entry listed after a 0 entry
// is never reached.
const ErrorModelEntry* PickErrorModel(const OperationDescriptor& op, int status) {
  for (const auto& entry : op.error_models) {
    if (entry.status == status || entry.status == 0) return &entry;
  }
  return nullptr;
}

}  // namespace

OperationOutcome RunOperation(const APIClientBase& client, const OperationDescriptor& op, OperationArgs args,
                              const ResultReader* result) {
  const Configuration& cfg = *client.GetConfig();
  std::string endpoint = std::string(op.service) + "." + std::string(op.name);
  auto base = cfg.ServerURLWithContext(args.ctx, endpoint);
  if (!base) return {nullptr, Error(GenericOpenAPIError("", base.error().Text()))};

  std::string path = *base + std::string(op.path);
  // With path "/pools/{pool_id}" and the value "42" for pool_id, the address ends in "/pools/42".
  // Values are escaped before they go in.
  for (const auto& [name, value] : args.path_params) {
    ReplaceAll(path, std::string("{").append(name).append("}"), PathEscape(value));
  }

  if (args.missing_required) {
    return {nullptr, Error(std::string(*args.missing_required) + " is required and must be specified")};
  }

  QueryValues query;
  // A key that occurs several times collects its values in order under one entry.
  for (auto& [key, value] : args.query) query[std::string(key)].push_back(std::move(value));

  std::map<std::string, std::string> headers;
  const std::vector<std::string> content_types(op.content_types.begin(), op.content_types.end());
  if (std::string type = selectHeaderContentType(content_types); !type.empty()) headers["Content-Type"] = type;
  const std::vector<std::string> accepts(op.accepts.begin(), op.accepts.end());
  if (std::string accept = selectHeaderAccept(accepts); !accept.empty()) headers["Accept"] = accept;

  // A file upload sends the whole file once; the file is closed afterwards.
  std::string file_name, file_bytes;
  if (args.upload) {
    auto bytes = args.upload->TakeAll();
    if (!bytes) return {nullptr, bytes.error()};
    file_name = args.upload->Name();
    file_bytes = std::move(*bytes);
  }

  // An empty Prefix sends the key alone, without a leading blank.
  if (op.api_key && args.ctx.IsPresent()) {
    if (const auto* keys = args.ctx.Value<APIKeys>(ContextAPIKeys)) {
      if (auto it = keys->find("BearerAuth"); it != keys->end()) {
        const APIKey& key = it->second;
        headers["Authorization"] = key.Prefix.empty() ? key.Key : key.Prefix + " " + key.Key;
      }
    }
  }

  auto request = client.prepareRequest(args.ctx, path, std::string(op.method), args.body, headers, query,
                                       std::string(op.form_file_field), file_name, file_bytes);
  if (!request) return {nullptr, request.error()};

  auto call = client.callAPI(*request);
  if (call.error) return {std::move(call.response), std::move(call.error)};
  std::shared_ptr<HttpResponse> response = std::move(call.response);
  const std::string& body = response->Body;
  std::string content_type = response->Header.Get("Content-Type");
  // An error's body is the answer's bytes, shared with the response.
  const std::shared_ptr<const std::string> shared_body(response, &response->Body);

  // Redirect statuses that reach this point count as errors too; 299 is the last success.
  if (response->StatusCode >= 300) {
    GenericOpenAPIError error(shared_body, response->Status);
    error.SetStatus(response->StatusCode, response->Status);
    if (const ErrorModelEntry* entry = PickErrorModel(op, response->StatusCode)) {
      std::any model;
      // A body that cannot be read into its model still yields the status error, with the reader's
      // text in place of a model.
      if (auto err = entry->read(client, body, content_type, model)) {
        error.SetError(err->Text());
      } else {
        error.SetModel(std::move(model));
      }
    }
    return {std::move(response), Error(std::move(error))};
  }

  if (!result) return {std::move(response), std::nullopt};
  // An unreadable success body becomes an error that still carries the success status, returned
  // along with the response.
  if (auto err = (*result)(body, content_type)) {
    GenericOpenAPIError error(shared_body, err->Text());
    error.SetStatus(response->StatusCode, response->Status);
    return {std::move(response), Error(std::move(error))};
  }
  return {std::move(response), std::nullopt};
}

}  // namespace sdk::internal
