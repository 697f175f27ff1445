// Base64 encoding with the standard alphabet and "=" padding (RFC 4648).
#pragma once

#include <string>
#include <string_view>

namespace sdk::internal {

// Encodes every byte of `data`; the result's length is always a multiple of 4.
std::string Base64Encode(std::string_view data);

}  // namespace sdk::internal
