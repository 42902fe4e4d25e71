// The price text: an amount in whole currency units as the lists show it, in at most
// kPriceTextMax characters ("  1,000", "   n/a").
#ifndef VELK_FRAME_PRICE_TEXT_H
#define VELK_FRAME_PRICE_TEXT_H

#include <cstddef>
#include <cstdint>

#include "velk600.h"

namespace velk::frame {

// Price text of an amount of magnitude 1,000,000 or more. The six digit positions of the
// layout cannot hold it (the older code showed only its first six digits, a wrong number).
// We write the digits without commas, the minus sign first, when that fits in
// kPriceTextMax characters ("1234567", "-1234567"); otherwise kPriceTextOverflow. Amounts
// below 1,000,000 keep the layout. Hosts size buffers by the promised maximum of 8.
inline constexpr std::size_t kPriceTextMax = VELK_PRICE_TEXT_MAX;
inline constexpr const char* kPriceTextOverflow = "********";

// The price text of AMOUNT into OUTPUT (not null, at least kPriceTextMax + 1 bytes), giving
// the length of the text written: -1 is "   n/c", 0 "   n/a", -2 "  inc.", any other amount
// six digit positions with a comma after the thousands (see above for a million or more).
// MAKE_COMMA_STRING hands it to the host.
std::size_t write_comma_string(int32_t amount, char* output);

}  // namespace velk::frame

#endif  // VELK_FRAME_PRICE_TEXT_H
