// What the ICU conversions rely on.
#include <string>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>

#include "every_gbk_character.h"
#include "text/codepage.h"

namespace vantorel {
namespace {

// The fast UTF-8 path relies on this: no character GBK holds is a mark that could join the
// character before it, so every such mark is one that GBK lacks.
TEST(GbkCharacters, NoneJoinsTheCharacterBefore) {
  const std::string all = testing::EveryGbkCharacter();
  const std::u16string units = GbkToUtf16(Text(all));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (const char16_t unit : units)
    EXPECT_TRUE(nfc->hasBoundaryBefore(unit)) << int{unit};
}

}  // namespace
}  // namespace vantorel
