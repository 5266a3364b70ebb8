#pragma once
// The bridge's one command-line argument: the GPIB primary address, or a negative number
// for VXI-11. Read as the C library's "%d" reads a number (leading blanks, an optional
// sign, digits, the rest ignored), except that a number beyond int saturates instead of
// being undefined: "99999999999" is address 2147483647 and "-99999999999" is VXI-11.

#include <optional>
#include <string_view>

// The number at the start of the text, or none when it starts with no number.
std::optional<int> BridgeAddressArgument(std::string_view text);
