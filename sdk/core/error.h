// Error values of the sdk. No exception crosses a module line: every
// fallible call gives back an Error (or an Expected<T>).
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sdk {

// The error of a failed exchange: the raw answer body, the error text (the
// answer's status text, a reading failure, or a failure to resolve the
// server address), the decoded error model, held as a value of its own
// type (read it with ModelAs<ModelError>() and the like), and the answer's
// status, which a reading failure in the error text would otherwise hide.
// The body and the model are never changed once set: copies of an error
// share them, so an error passed on or rewrapped does not hold its answer
// (up to the answer bound, and what it decoded to) once more.
class GenericOpenAPIError {
 public:
  GenericOpenAPIError() = default;
  GenericOpenAPIError(std::string body, std::string error, std::any model = {})
      : body_(Shared(std::move(body))), error_(std::move(error)), model_(Shared(std::move(model))) {}
  // With the body of an answer held elsewhere (the response's own bytes),
  // shared rather than copied.
  GenericOpenAPIError(std::shared_ptr<const std::string> body, std::string error)
      : body_(std::move(body)), error_(std::move(error)) {}

  const std::string& Error() const { return error_; }
  const std::string& Body() const { return body_ ? *body_ : Empty<std::string>(); }
  // The error model, or an empty std::any when there is none.
  const std::any& Model() const { return model_ ? *model_ : Empty<std::any>(); }
  template <class M>
  const M* ModelAs() const {
    return std::any_cast<M>(&Model());
  }
  // The answer's status code and status text ("404 Not Found"); 0 and ""
  // when no answer came.
  int StatusCode() const { return status_code_; }
  const std::string& Status() const { return status_; }

  void SetError(std::string error) { error_ = std::move(error); }
  void SetModel(std::any model) { model_ = Shared(std::move(model)); }
  void SetStatus(int code, std::string status) {
    status_code_ = code;
    status_ = std::move(status);
  }

 private:
  // Null for an empty value, which needs no block of its own.
  template <class T>
  static std::shared_ptr<const T> Shared(T&& value) {
    bool empty = false;
    if constexpr (std::is_same_v<T, std::any>) {
      empty = !value.has_value();
    } else {
      empty = value.empty();
    }
    return empty ? nullptr : std::make_shared<const T>(std::move(value));
  }
  template <class T>
  static const T& Empty() {
    static const T empty;
    return empty;
  }

  std::shared_ptr<const std::string> body_;
  std::string error_;
  std::shared_ptr<const std::any> model_;
  int status_code_ = 0;
  std::string status_;
};

// Either a plain error (a text) or a GenericOpenAPIError. A caller tells them
// apart with AsAPIError(). An error made by OutOfMemory tells that memory ran
// out while the call ran (its answer could not be held, say): it says nothing
// of what the server holds, so a caller never takes it for "not found" or
// "refused" and ends its run instead (IsOutOfMemory).
class Error {
 public:
  Error(std::string text) : value_(std::move(text)) {}        // NOLINT: implicit on purpose
  Error(const char* text) : value_(std::string(text)) {}      // NOLINT
  Error(GenericOpenAPIError api) : value_(std::move(api)) {}  // NOLINT

  // A plain error with `text` (which should say "out of memory") that
  // IsOutOfMemory tells.
  static Error OutOfMemory(std::string text) {
    Error e(std::move(text));
    e.out_of_memory_ = true;
    return e;
  }
  bool IsOutOfMemory() const { return out_of_memory_; }

  // The error text, whichever kind it is.
  const std::string& Text() const {
    if (auto* api = std::get_if<GenericOpenAPIError>(&value_)) return api->Error();
    return std::get<std::string>(value_);
  }
  bool IsAPIError() const { return std::holds_alternative<GenericOpenAPIError>(value_); }
  const GenericOpenAPIError* AsAPIError() const { return std::get_if<GenericOpenAPIError>(&value_); }
  GenericOpenAPIError* AsAPIError() { return std::get_if<GenericOpenAPIError>(&value_); }

 private:
  std::variant<std::string, GenericOpenAPIError> value_;
  bool out_of_memory_ = false;
};

template <class T>
using Expected = std::expected<T, Error>;

// The outcome of a call without a value: empty on success.
using Status = std::optional<Error>;

inline std::unexpected<Error> Unexpected(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace sdk
