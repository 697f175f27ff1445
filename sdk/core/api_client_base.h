// The request cycle shared by every operation: building a request from what
// an operation gathered, sending it, and decoding the answer.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "sdk/core/configuration.h"
#include "sdk/core/context.h"
#include "sdk/core/error.h"
#include "sdk/core/http.h"
#include "sdk/core/model_support.h"
#include "sdk/core/multipart_writer.h"
#include "sdk/core/parameters.h"
#include "sdk/core/request_body.h"
#include "sdk/core/temp_file.h"
#include "sdk/core/url.h"
#include "sdk/core/xml_json.h"

namespace sdk::internal {

// The answer of callAPI: the response (absent when none came) and an error.
struct CallResult {
  std::shared_ptr<HttpResponse> response;
  Status error;
};

// A result that is one of several shapes and reads itself.
template <class T>
concept HasActualInstance = requires(T& t) {
  t.GetActualInstance();
};
template <class T>
concept ReadsItself = requires(T& t, std::string_view bytes) {
  { t.UnmarshalJSON(bytes) } -> std::convertible_to<Status>;
};

class APIClientBase {
 public:
  explicit APIClientBase(std::shared_ptr<Configuration> cfg);

  // The configuration the client was built from: the same object.
  Configuration* GetConfig() const { return cfg_.get(); }
  const std::shared_ptr<Configuration>& SharedConfig() const { return cfg_; }

  Expected<HttpRequest> prepareRequest(const Context& ctx, const std::string& path, const std::string& method,
                                       const RequestBody& postBody, std::map<std::string, std::string>& headerParams,
                                       const QueryValues& queryParams, const std::string& formFileName,
                                       const std::string& fileName, const std::string& fileBytes) const;

  CallResult callAPI(const HttpRequest& request) const;

  // Reads an answer body into target, by the target's kind and the answer's
  // content type: a text slot takes the bytes, a file slot a new temporary
  // file, XML and JSON bodies are read into records.
  template <class T>
  Status decode(T& target, std::string_view body, std::string_view contentType) const;

 private:
  std::shared_ptr<Configuration> cfg_;
};

// Helpers of prepareRequest.
Expected<std::string> setBody(const RequestBody& body, std::string_view contentType);
std::string detectContentType(const RequestBody& body);

// Writes a file slot from an answer body: a new temporary file in `folder`
// (empty: the default temporary folder), rewound.
Status DecodeFile(std::shared_ptr<File>& target, std::string_view body, std::string_view folder);

template <class T>
Status APIClientBase::decode(T& target, std::string_view body, std::string_view contentType) const {
  if (body.empty()) return std::nullopt;
  if constexpr (std::is_same_v<T, std::string>) {
    target.assign(body);
    return std::nullopt;
  } else if constexpr (std::is_same_v<T, std::shared_ptr<File>>) {
    return DecodeFile(target, body, cfg_->TempFolder);
  } else {
    // A one-of result reads itself; any other target goes through the JSON
    // reader (XML is read through its JSON form).
    const std::size_t budget = cfg_->MaxDecodedBytes;
    auto read = [&](std::string_view json, JsonOrigin origin) -> Status {
      if constexpr (HasActualInstance<T>) {
        if constexpr (requires { target.UnmarshalJSON(json, origin, budget); }) {
          return target.UnmarshalJSON(json, origin, budget);
        } else if constexpr (ReadsItself<T>) {
          return target.UnmarshalJSON(json);
        } else {
          return Error("Unknown type with GetActualInstance but no unmarshalObj.UnmarshalJSON defined");
        }
      } else {
        return UnmarshalJSON(json, target, origin, budget);
      }
    };
    if (IsXMLContentType(contentType)) {
      auto json = XmlToJson(body, budget);
      if (!json) return json.error();
      return read(*json, JsonOrigin::kXml);
    }
    if (IsJSONContentType(contentType)) return read(body, JsonOrigin::kJson);
    return Error("undefined response type");
  }
}

}  // namespace sdk::internal
