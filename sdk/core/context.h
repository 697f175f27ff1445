// The call context: an immutable set of typed entries that travels with a
// call, plus the call's cancellation and deadline.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>

namespace sdk::internal {

// The text that identifies a key within its type: a string is its own text,
// any other key type exposes a `text` member.
inline std::string_view ContextKeyText(const std::string& key) { return key; }
inline std::string_view ContextKeyText(const char* key) { return key; }
template <class K>
requires requires(const K& k) { std::string_view(k.text); }
std::string_view ContextKeyText(const K& key) { return key.text; }

}  // namespace sdk::internal

namespace sdk {

// Key type of the entries the library reads. An entry is found only under a
// key of the same type with the same text: a plain std::string key, or
// another key type with the same text, is a different entry. The text is a
// view of a literal: the keys below are made when the program is loaded,
// asking for no memory before main, where memory that ran out could only
// abort the program.
struct contextKey {
  std::string_view text;
  std::string String() const { return "auth " + std::string(text); }
};

inline const contextKey ContextOAuth2{"token"};
inline const contextKey ContextBasicAuth{"basic"};
inline const contextKey ContextAccessToken{"accesstoken"};
inline const contextKey ContextAPIKeys{"apiKeys"};
inline const contextKey ContextServerIndex{"serverIndex"};
inline const contextKey ContextOperationServerIndices{"serverOperationIndices"};
inline const contextKey ContextServerVariables{"serverVariables"};
inline const contextKey ContextOperationServerVariables{"serverOperationVariables"};

class Context {
 public:
  // The absent context: no entries, never cancelled, IsPresent() false.
  Context() = default;
  // A present context without entries.
  static Context Background();

  bool IsPresent() const { return present_; }

  // A new context holding every entry of this one plus (key, value); an
  // entry under the same key is shadowed.
  template <class K, class V>
  Context WithValue(const K& key, V value) const {
    using KeyType = std::conditional_t < std::is_convertible_v<K, std::string_view> && !requires { key.text; }
    , std::string, K > ;
    return With(std::type_index(typeid(KeyType)), std::string(internal::ContextKeyText(key)),
                std::any(std::move(value)));
  }

  // The value stored under key, or nullptr.
  template <class K>
  const std::any* Lookup(const K& key) const {
    using KeyType = std::conditional_t < std::is_convertible_v<K, std::string_view> && !requires { key.text; }
    , std::string, K > ;
    return Find(std::type_index(typeid(KeyType)), internal::ContextKeyText(key));
  }

  // The value under key when it exists and has type V, else nullptr.
  template <class V, class K>
  const V* Value(const K& key) const {
    const std::any* v = Lookup(key);
    return v ? std::any_cast<V>(v) : nullptr;
  }

  // A child context that is cancelled when the returned function is called
  // (or when this context is).
  std::pair<Context, std::function<void()>> WithCancel() const;
  // A child context that is done once the deadline has passed.
  Context WithDeadline(std::chrono::steady_clock::time_point deadline) const;

  // True once the context was cancelled or its deadline passed.
  bool Done() const;
  // True once the context was cancelled (a deadline that passed does not
  // count): tells a call given up by its caller from one whose time ran out.
  bool Cancelled() const;

 private:
  struct Node;
  struct CancelState;
  Context With(std::type_index type, std::string text, std::any value) const;
  const std::any* Find(std::type_index type, std::string_view text) const;

  std::shared_ptr<const Node> node_;
  std::shared_ptr<const CancelState> cancel_;
  bool present_ = false;
};

}  // namespace sdk
