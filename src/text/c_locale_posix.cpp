/*
 * Parses decimal text by the C locale's rules, whatever locale the process has set.
 */
#include <locale.h>
#include <stdlib.h>

#include "text/c_locale.h"

namespace vantorel {

double ParseDecimal(const std::string& number) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(number.c_str(), nullptr, c);
}

}  // namespace vantorel
