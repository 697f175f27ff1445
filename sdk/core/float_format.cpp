/*
 * Writes a float or double as the shortest JSON number that reads back to the same value.
 * std::to_chars supplies the digits and the decimal exponent, and the template then lays them out
 * again in plain or exponent notation. The Format functions wrap the Append ones and turn a
 * refusal into an error. Each width has its own instance, since a float widened to double would
 * come out with more digits.
 */
#include "sdk/core/float_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace sdk {
namespace {

// Lays out the shortest digits that std::to_chars finds. to_chars in
// scientific form gives "d[.ddd]e±XX"; its fixed form is not the shortest
// (1e20f would come out as 100000002004087734272).
template <class F>
bool AppendFloat(std::string& out, F v, F low, F high) {
  if (!std::isfinite(v)) return false;
  // Zero lies below `low`, so without this case it would be laid out as 0e+0. signbit is asked
  // because -0 == 0 holds.
  if (v == 0) {
    out += std::signbit(v) ? "-0" : "0";
    return true;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, res.ptr - buf);

  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const size_t e_pos = sci.find('e');
  char digits[32];
  size_t n = 0;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits[n++] = c;
  }
  int exp = 0;
  // std::from_chars takes a minus but no plus, so a '+' is stepped over. Leading zeros go away
  // here: "e-07" gives -7.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(), exp);

  if (negative) out.push_back('-');
  const F mag = std::fabs(v);
  if (mag < low || mag >= high) {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits + 1, n - 1);
    }
    out.push_back('e');
    out.push_back(exp < 0 ? '-' : '+');
    char ebuf[8];
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, std::abs(exp));
    out.append(ebuf, er.ptr);
    return true;
  }
  // The decimal point goes after `point` digits (0 or less: before them).
  const int point = exp + 1;
  // 0.00123 has digits 123 and exp -3, so point is -2 and two zeros follow "0.".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, n);
  } else if (static_cast<size_t>(point) < n) {
    // 12.5 has digits 125 and point 2.
    out.append(digits, point);
    out.push_back('.');
    out.append(digits + point, n - point);
  } else {
    // 1500 has digits 15 and point 4, so two zeros are added.
    out.append(digits, n);
    out.append(point - n, '0');
  }
  return true;
}

template <class F>
Expected<std::string> Format(F v, bool (*append)(std::string&, F)) {
  std::string out;
  if (!append(out, v)) return Unexpected(Error(UnsupportedFloatText(v)));
  return out;
}

}  // namespace

bool AppendFloat32(std::string& out, float v) { return AppendFloat<float>(out, v, 1e-6f, 1e21f); }
bool AppendFloat64(std::string& out, double v) { return AppendFloat<double>(out, v, 1e-6, 1e21); }

Expected<std::string> FormatFloat32(float v) { return Format<float>(v, AppendFloat32); }
Expected<std::string> FormatFloat64(double v) { return Format<double>(v, AppendFloat64); }

std::string UnsupportedFloatText(double v) {
  if (std::isnan(v)) return "json: unsupported value: NaN";
  return v < 0 ? "json: unsupported value: -Inf" : "json: unsupported value: +Inf";
}

}  // namespace sdk
