#include "src/client/server_error.h"

#include <string>

#include "sdk/core/excerpt.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"

namespace kv::client {
namespace {

std::string Joined(const std::vector<std::string>& messages) {
  std::string out;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out += ", ";
    out += messages[i];
  }
  return out;
}

// The message the error model carries, "" when it carries none.
std::string ModelMessage(const sdk::GenericOpenAPIError& error) {
  if (const auto* model = error.ModelAs<sdk::GenericError>()) return model->GetError();
  if (const auto* model = error.ModelAs<sdk::ModelError>()) return Joined(model->GetMessages());
  if (const auto* model = error.ModelAs<sdk::DataManagementError>()) return model->GetDetail();
  return "";
}

}  // namespace

sdk::Error GetGenericOpenAPIError(const sdk::GenericOpenAPIError& error) {
  // An empty message would leave the user with nothing to go on; a long one
  // is quoted as a message quotes what a server sent.
  if (std::string message = ModelMessage(error); !message.empty()) return sdk::Error(sdk::Excerpt(message));
  return WithAnswerStatus(sdk::Error(error));
}

sdk::Error GetGenericOpenAPIError(const sdk::Error& error) {
  if (const auto* api = error.AsAPIError()) return GetGenericOpenAPIError(*api);
  return error;
}

sdk::Error WithAnswerStatus(const sdk::Error& error) {
  const auto* api = error.AsAPIError();
  if (!api || api->StatusCode() < 300 || api->Error() == api->Status()) return error;
  sdk::GenericOpenAPIError with_status = *api;
  with_status.SetError(api->Status() + ": " + api->Error());
  return with_status;
}

}  // namespace kv::client
