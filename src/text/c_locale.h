#pragma once

#include <string>

namespace vantorel {

// The number at the start of `number` as strtod reads it in the "C" locale, whatever locale the
// program runs in: the decimal point is always '.'. Each platform names its locale-taking strtod
// differently (c_locale_posix.cpp, c_locale_win.cpp).
double ParseDecimal(const std::string& number);

}  // namespace vantorel
