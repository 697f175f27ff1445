// Floats as JSON numbers: the shortest text that reads back to the same
// value, in plain notation for 0 and for magnitudes in [1e-6, 1e21), else in
// exponent notation without leading exponent zeros (1e-7, 1e+21). -0 stays
// -0. NaN and infinities have no JSON form and are an error.
#pragma once

#include <string>

#include "sdk/core/error.h"

namespace sdk {

Expected<std::string> FormatFloat32(float v);
Expected<std::string> FormatFloat64(double v);

// The same texts appended to out; false (out unchanged) for NaN or infinity.
bool AppendFloat32(std::string& out, float v);
bool AppendFloat64(std::string& out, double v);

// The error text for a value that AppendFloat32/64 refuse.
std::string UnsupportedFloatText(double v);

}  // namespace sdk
