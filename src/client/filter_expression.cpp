/*
 * Builds filter text: "><" with operands a and b gives "><a|b", with none just "><".
 */
#include "src/client/filter_expression.h"

namespace kv::client {

std::string FilterExpression(std::string_view op, const std::vector<std::string>& operands) {
  std::string text(op);
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) text += '|';
    text += operands[i];
  }
  return text;
}

}  // namespace kv::client
