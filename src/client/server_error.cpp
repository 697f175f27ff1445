#include "src/client/server_error.h"

#include <string>

#include "sdk/core/excerpt.h"
#include "sdk/model_data_management_error.h"
#include "sdk/model_generic_error.h"
#include "sdk/model_model_error.h"
#include "src/client/take_field.h"

namespace kv::client {
namespace {

// The excerpt of the message the error model carries, "" when it carries
// none. A text is quoted from where it lies, and messages are quoted from
// the head of their join: neither is copied whole first.
std::string ModelMessage(const sdk::GenericOpenAPIError& error) {
  if (const auto* model = error.ModelAs<sdk::GenericError>()) return sdk::Excerpt(FieldText(model->GetErrorOk()));
  if (const auto* model = error.ModelAs<sdk::ModelError>()) {
    const auto [messages, has_messages] = model->GetMessagesOk();
    return has_messages ? sdk::JoinedExcerpt(*messages, ", ") : "";
  }
  if (const auto* model = error.ModelAs<sdk::DataManagementError>())
    return sdk::Excerpt(FieldText(model->GetDetailOk()));
  return "";
}

// The error's text, with the status line in front of a reading failure of an
// error answer, its status and its body, which it shares with the call's
// error rather than copying it: the decoded model stays with the call's own
// error, for what it builds may be many times the body (a long map, a text
// of broken UTF-8) and only the text is told.
sdk::Error Told(const sdk::GenericOpenAPIError& api) {
  sdk::GenericOpenAPIError told = api;
  told.SetModel({});
  if (api.StatusCode() >= 300 && api.Error() != api.Status()) told.SetError(api.Status() + ": " + api.Error());
  return told;
}

}  // namespace

sdk::Error GetGenericOpenAPIError(const sdk::GenericOpenAPIError& error) {
  // An empty message would leave the user with nothing to go on; a long one
  // is quoted as a message quotes what a server sent.
  if (std::string message = ModelMessage(error); !message.empty()) return sdk::Error(std::move(message));
  return Told(error);
}

sdk::Error GetGenericOpenAPIError(const sdk::Error& error) {
  if (const auto* api = error.AsAPIError()) return GetGenericOpenAPIError(*api);
  return error;
}

sdk::Error WithAnswerStatus(const sdk::Error& error) {
  const auto* api = error.AsAPIError();
  return api != nullptr ? Told(*api) : error;
}

}  // namespace kv::client
