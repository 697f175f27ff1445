/*
 * Walks one JSON value recursively, passing each token from reader to writer, so memory holds
 * single keys and strings rather than the whole value, while call depth follows the nesting.
 */
#include "src/client/json_copy.h"

#include <string>
#include <string_view>

namespace kv::client {

void CopyJsonValue(sdk::JsonReader& in, sdk::JsonWriter& out) {
  switch (in.Peek()) {
    case sdk::JsonKind::Object: {
      in.BeginObject();
      out.BeginObject();
      std::string key;
      while (in.NextMember(key)) {
        out.Key(key);
        CopyJsonValue(in, out);
      }
      out.EndObject();
      return;
    }
    case sdk::JsonKind::Array:
      in.BeginArray();
      out.BeginArray();
      while (in.NextItem()) CopyJsonValue(in, out);
      out.EndArray();
      return;
    case sdk::JsonKind::String: {
      std::string text;
      in.ReadString(text);
      out.String(text);
      return;
    }
    case sdk::JsonKind::Number: {
      // The number stays text: 1.50 is not parsed and rewritten as 1.5.
      std::string_view lexeme;
      in.ReadNumberLexeme(lexeme);
      out.Number(lexeme);
      return;
    }
    case sdk::JsonKind::Bool: {
      bool value = false;
      in.ReadBool(value);
      out.Bool(value);
      return;
    }
    case sdk::JsonKind::Null:
    // Writing null even here gives a key already written its value, so the enclosing objects and
    // arrays can still be closed.
    case sdk::JsonKind::Invalid:  // a syntax error, which `in` keeps
      in.ReadNull();
      out.Null();
      return;
  }
}

}  // namespace kv::client
