#include "src/client/server_error.h"

#include <string>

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

}  // namespace

sdk::Error GetGenericOpenAPIError(const sdk::GenericOpenAPIError& error) {
  if (const auto* model = error.ModelAs<sdk::GenericError>()) return sdk::Error(model->GetError());
  if (const auto* model = error.ModelAs<sdk::ModelError>()) return sdk::Error(Joined(model->GetMessages()));
  if (const auto* model = error.ModelAs<sdk::DataManagementError>()) return sdk::Error(model->GetDetail());
  return sdk::Error(error);
}

sdk::Error GetGenericOpenAPIError(const sdk::Error& error) {
  if (const auto* api = error.AsAPIError()) return GetGenericOpenAPIError(*api);
  return error;
}

}  // namespace kv::client
