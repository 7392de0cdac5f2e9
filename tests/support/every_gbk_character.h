// A text that holds every character GBK has, for the tests that take all of them through a
// conversion.
#pragma once

#include <string>

namespace vantorel::testing {

// Every lead and trail byte pair of GBK's ranges (lead 81-FE, trail 40-FE but 7F) in order, then
// the one-byte 0x80 and 0xFF and " abc": 126 x 190 two-byte characters and six of one byte.
inline std::string EveryGbkCharacter() {
  std::string all;
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      all.push_back(static_cast<char>(lead));
      all.push_back(static_cast<char>(trail));
    }
  }
  return all + "\x80\xFF abc";
}

}  // namespace vantorel::testing
