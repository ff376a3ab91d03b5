#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofdkit/base/CCA_String.h"
#include "support/TestSupport.h"

namespace {

// Switches the process to the named locale when it writes decimals with a
// comma; otherwise leaves it in "C".
bool UseCommaLocale(const char* name) {
  if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") return true;
  std::setlocale(LC_ALL, "C");
  return false;
}

// Switches to a locale that writes decimals with a comma: an installed one, or
// else one built with localedef under the test's folder and found through
// LOCPATH. False, with the reason, when neither works.
bool SwitchToCommaLocale(std::string* why) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"})
    if (UseCommaLocale(name)) return true;
  if (ofdkit_test::RunCommand("command -v localedef >/dev/null 2>&1") != 0) {
    *why = "no comma locale is installed and localedef is missing";
    return false;
  }
  std::string dir = ofdkit_test::MakeTempDir();
  std::string output;
  ofdkit_test::RunCommand("localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' 2>&1", &output);
  setenv("LOCPATH", dir.c_str(), 1);
  if (UseCommaLocale("de_DE.UTF-8")) return true;
  unsetenv("LOCPATH");
  *why = "localedef could not build de_DE.UTF-8: " + output;
  return false;
}

// The host may switch the whole process to a comma locale; number text must
// not follow it.
TEST(NumberTextLocaleTest, IgnoresACommaLocaleOfTheHost) {
  std::string why;
  if (!SwitchToCommaLocale(&why)) GTEST_SKIP() << why;
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.4f", 1.5);
  ASSERT_STREQ(probe, "1,5000") << "the locale does not bite; the test would prove nothing";

  CCA_String text;
  text.Format("%.4f", 1.5);
  CCA_String list;
  list.Format("%.4f %.4f %g", 2.25, -0.0, 0.125);
  CCA_WString wide;
  wide.Format(L"%.4f", 1.5);
  float narrowValue = CCA_String("1.5").GetFloat();
  double narrowDouble = CCA_String("210.25").GetDouble();
  float wideValue = CCA_WString(L"1.5").GetFloat();
  CCA_String trimmed("1.5000 2.0000");
  trimmed.TrimMeanlessDigits();

  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");

  EXPECT_STREQ(text.c_str(), "1.5000");
  EXPECT_STREQ(list.c_str(), "2.2500 -0.0000 0.125");
  EXPECT_EQ(wide, L"1.5000");
  EXPECT_FLOAT_EQ(narrowValue, 1.5f);
  EXPECT_DOUBLE_EQ(narrowDouble, 210.25);
  EXPECT_FLOAT_EQ(wideValue, 1.5f);
  EXPECT_STREQ(trimmed.c_str(), "1.5 2");
}

}  // namespace
