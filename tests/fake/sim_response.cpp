/*
 * Builds JSON answers; both error records go through JsonResponse and so share its content type
 * and encoding rules.
 */
#include "tests/fake/sim_response.h"

namespace kvtest {

SimResponse JsonResponse(int status, const nlohmann::json& body) {
  SimResponse response;
  response.status = status;
  response.content_type = "application/json";
  // Indent -1 keeps the body on one line; the library's default handler would throw on invalid
  // UTF-8.
  response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

SimResponse GenericErrorResponse(int status, const std::string& error) {
  return JsonResponse(status, {{"error", error}});
}

SimResponse ModelErrorResponse(int status, std::vector<std::string> messages) {
  return JsonResponse(status, {{"messages", std::move(messages)}});
}

}  // namespace kvtest
