#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mpris
{

// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line
// breaks).
std::string base64Encode(std::string_view bytes);

// Strict decoding of the same form: padding required, no characters outside
// the alphabet (whitespace included). Empty optional on any fault.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace mpris
