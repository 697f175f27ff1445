// The body handed to prepareRequest: absent, a null reference, a value
// written as JSON (a model, a list, a map, a free-form object), a text, raw
// bytes or an open file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sdk/core/error.h"
#include "sdk/core/model_support.h"
#include "sdk/core/temp_file.h"

namespace sdk::internal {

class RequestBody {
 public:
  enum class Kind { Absent, Null, Json, Scalar, Text, Bytes, File };

  RequestBody() = default;
  // A null reference: written as JSON null, detected as JSON.
  static RequestBody Null() { return RequestBody(Kind::Null); }
  // A record, list or map, written by the JSON writer when sent, in a
  // buffer of its size with room for the line break that follows it. The
  // value must outlive the call.
  template <class T>
  static RequestBody Json(const T* value) {
    if (!value) return Null();
    RequestBody body(Kind::Json);
    body.json_ = [value] { return MarshalJSONMeasured(*value, 1); };
    return body;
  }
  // A number or boolean: detected as text, written only as JSON.
  template <class T>
  static RequestBody Scalar(T value) {
    RequestBody body(Kind::Scalar);
    body.json_ = [value] { return MarshalJSONValue(value); };
    return body;
  }
  static RequestBody Text(std::string text) { return RequestBody(Kind::Text, std::move(text)); }
  static RequestBody Bytes(std::string bytes) { return RequestBody(Kind::Bytes, std::move(bytes)); }
  static RequestBody OpenFile(std::shared_ptr<sdk::File> file) {
    RequestBody body(Kind::File);
    body.file_ = std::move(file);
    return body;
  }

  Kind kind() const { return kind_; }
  bool present() const { return kind_ != Kind::Absent; }
  const std::string& data() const { return data_; }
  const std::shared_ptr<sdk::File>& file() const { return file_; }
  // The JSON form (Json and Scalar kinds); "null" for Null.
  Expected<std::string> WriteJSON() const { return json_ ? json_() : Expected<std::string>("null"); }

 private:
  explicit RequestBody(Kind kind, std::string data = {}) : kind_(kind), data_(std::move(data)) {}
  Kind kind_ = Kind::Absent;
  std::string data_;
  std::shared_ptr<sdk::File> file_;
  std::function<Expected<std::string>()> json_;
};

}  // namespace sdk::internal
