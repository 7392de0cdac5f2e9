/*
 * Parses decimal text by C-locale rules, creating that locale once, on the first call.
 */
#include <locale.h>
#include <stdlib.h>

#include "text/c_locale.h"

namespace vantorel {

double ParseDecimal(const std::string& number) {
  static const _locale_t c = _create_locale(LC_ALL, "C");
  return _strtod_l(number.c_str(), nullptr, c);
}

}  // namespace vantorel
