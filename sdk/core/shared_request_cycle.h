// The base of APIClient: the client's one request cycle, held through a
// shared pointer that the client hands to each of its services. A service,
// and every request a service makes, keeps the request cycle (and so the
// configuration) alive, so none of them depends on the client, or on the
// service, still being there when a request runs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "sdk/core/api_client_base.h"

namespace sdk::internal {

class SharedRequestCycle {
 public:
  explicit SharedRequestCycle(std::shared_ptr<Configuration> cfg)
      : cycle_(std::make_shared<const APIClientBase>(std::move(cfg))) {}

  // The request cycle itself, for the services.
  const std::shared_ptr<const APIClientBase>& Shared() const { return cycle_; }

  // The methods of the request cycle, on the client.
  Configuration* GetConfig() const { return cycle_->GetConfig(); }
  const std::shared_ptr<Configuration>& SharedConfig() const { return cycle_->SharedConfig(); }
  Expected<HttpRequest> prepareRequest(const Context& ctx, const std::string& path, const std::string& method,
                                       const RequestBody& postBody, std::map<std::string, std::string>& headerParams,
                                       const QueryValues& queryParams, const std::string& formFileName,
                                       const std::string& fileName, const std::string& fileBytes) const {
    return cycle_->prepareRequest(ctx, path, method, postBody, headerParams, queryParams, formFileName, fileName,
                                  fileBytes);
  }
  CallResult callAPI(const HttpRequest& request) const { return cycle_->callAPI(request); }
  template <class T>
  Status decode(T& target, std::string_view body, std::string_view contentType) const {
    return cycle_->decode(target, body, contentType);
  }

 private:
  std::shared_ptr<const APIClientBase> cycle_;
};

}  // namespace sdk::internal
