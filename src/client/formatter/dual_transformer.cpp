/*
 * Shows a done and total pair as two coloured figures; the public transformers differ only in the
 * inner one they hand to DualText.
 */
#include "src/client/formatter/dual_transformer.h"

#include "src/client/formatter/byte_transformer.h"
#include "src/client/output/colors.h"

namespace kv::client::formatter {
namespace {

std::string DualText(const ValueTransformer& inner, const Value& value) {
  // An empty inner must not be called, as std::function would throw, so plain text stands in.
  auto show = [&inner](const Value& v) { return inner ? inner(v) : PlainText(v); };
  const Value::List* list = value.AsList();
  if (list == nullptr) return show(value);

  // Declared here so that the references below stay valid until the text is built.
  const Value absent;
  const Value& done = list->size() > 0 ? (*list)[0] : absent;
  const Value& total = list->size() > 1 ? (*list)[1] : absent;
  const ColorCodes done_codes = done == total ? ColorCodes{kGreen, kBold} : ColorCodes{kGreen};
  return Colored(show(done), done_codes) + " / " + Colored(show(total), {kGreen, kBold});
}

}  // namespace

ValueTransformer NewDualTransformer(ValueTransformer inner) {
  return [inner = std::move(inner)](const Value& value) { return DualText(inner, value); };
}

std::string DualTransformer(const Value& value) { return DualText(nullptr, value); }

std::string ByteDualTransformer(const Value& value) { return DualText(ByteTransformer, value); }

}  // namespace kv::client::formatter
