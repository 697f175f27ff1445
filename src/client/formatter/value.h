// A value shown by the text forms: absent, a text, a text from a server or a
// file referred to where it lies, a number or a list of values (a pair of
// figures is a list of two). Value transformers turn one into its display
// text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kv::client::formatter {

// A text from a server or a file (a name, a path), referred to rather than
// copied and shown as ShownText gives it. It must outlive the table that
// shows it (the table knows a text it has measured by where it lies): such
// values are made for one table row while it is drawn (Table::row_source),
// from the decoded answer the table shows.
struct ShownRef {
  std::string_view text;
  bool operator==(const ShownRef&) const = default;
};

class Value {
 public:
  using List = std::vector<Value>;
  using Data = std::variant<std::monostate, std::string, ShownRef, std::int64_t, std::uint64_t, double, List>;

  Value() = default;
  Value(std::string text) : data_(std::move(text)) {}         // NOLINT: implicit on purpose, as for every kind below
  Value(std::string_view text) : data_(std::string(text)) {}  // NOLINT
  Value(const char* text) : data_(std::string(text)) {}       // NOLINT
  Value(int v) : data_(std::int64_t{v}) {}                    // NOLINT
  Value(long v) : data_(std::int64_t{v}) {}                   // NOLINT
  Value(long long v) : data_(std::int64_t{v}) {}              // NOLINT
  Value(unsigned v) : data_(std::uint64_t{v}) {}              // NOLINT
  Value(unsigned long v) : data_(std::uint64_t{v}) {}         // NOLINT
  Value(unsigned long long v) : data_(std::uint64_t{v}) {}    // NOLINT
  Value(float v) : data_(double{v}) {}                        // NOLINT
  Value(double v) : data_(v) {}                               // NOLINT
  Value(List list) : data_(std::move(list)) {}                // NOLINT
  Value(ShownRef text) : data_(text) {}                       // NOLINT
  // Not a figure: a flag would silently read as 0 or 1.
  Value(bool) = delete;

  // A copy made alternative first, then the variant around it: the standard
  // library's own variant copy, when the alternative's copy fails (memory
  // that cannot be had), destroys the half-made copy by an index it never
  // set and jumps to no code. Here a failed copy is only the bad_alloc.
  Value(const Value& other);
  Value& operator=(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(Value&&) noexcept = default;
  ~Value() = default;

  // A pair of figures, as the pair transformers take it.
  static Value Pair(Value done, Value total) { return Value(List{std::move(done), std::move(total)}); }

  const Data& data() const { return data_; }
  bool IsAbsent() const { return std::holds_alternative<std::monostate>(data_); }
  const List* AsList() const { return std::get_if<List>(&data_); }
  // The number, for any kind of number; nothing for the other kinds.
  std::optional<double> AsNumber() const;

  // Same kind and same value.
  bool operator==(const Value& other) const = default;

 private:
  Data data_;
};

// The plain text form: a text unchanged, a referred text as ShownText gives
// it, a number in decimal (the shortest form that reads back for a
// floating-point one), absent as the empty text, a list as its elements'
// texts between brackets, separated by blanks.
std::string PlainText(const Value& value);

// Gives the display text of a value.
using ValueTransformer = std::function<std::string(const Value&)>;

}  // namespace kv::client::formatter
