#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <clocale>
#include <cstring>
#include <limits>
#include <locale.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/core/CA_TestHooks.h"
#include "foundation/OFD_TextScan.h"
#include "ofdkit/foundation/OFD_NumberText.h"
#include "ofdkit/foundation/OFD_PathText.h"

namespace {

// Every test leaves the process-wide format as it found it.
class NumberText : public ::testing::Test {
protected:
  void TearDown() override { OFD_SetPrecision("%.4f"); }
};

::testing::AssertionResult SameMatrix(const CCA_Matrix& m, const CCA_Matrix& expected) {
  if (m.a == expected.a && m.b == expected.b && m.c == expected.c && m.d == expected.d && m.e == expected.e &&
      m.f == expected.f)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << m.a << ' ' << m.b << ' ' << m.c << ' ' << m.d << ' ' << m.e << ' '
                                       << m.f;
}

std::string PointText(float x, float y) { return OFD_PointToString(CCA_GPoint(x, y)).c_str(); }

TEST_F(NumberText, WritersFormatAndTrim) {
  const struct {
    float x, y;
    const char* expected;
  } cases[] = {
      {1.5f, 2.0f, "1.5 2"},
      {0, 0, "0 0"},
      {100, 2500, "100 2500"},
      {0.25f, -3.125f, "0.25 -3.125"},
      // Below the precision: rounds, and a negative zero is written 0.
      {1.00001f, -0.00001f, "1 0"},
      {12.34567f, 0.00006f, "12.3457 0.0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(PointText(c.x, c.y), c.expected);
  }
}

TEST_F(NumberText, Matrix) {
  EXPECT_STREQ(OFD_MatrixToString(CCA_Matrix()).c_str(), "1 0 0 1 0 0");
  EXPECT_STREQ(OFD_MatrixToString(CCA_Matrix(0.5f, 0, 0, -2, 10.25f, 20)).c_str(), "0.5 0 0 -2 10.25 20");

  const struct {
    const char* text;
    CCA_Matrix expected;
  } cases[] = {
      {"[1 0 0 1 10 20]", CCA_Matrix(1, 0, 0, 1, 10, 20)},
      {"[[2 0 0 2 0 0]]", CCA_Matrix(2, 0, 0, 2, 0, 0)},
      {"[1 0 0 1 10 20 ]", CCA_Matrix(1, 0, 0, 1, 10, 20)},
      {"1 0 0 1 10 20 ] ]", CCA_Matrix()},
      {"0.5 0 0 0.5 -3 4.25", CCA_Matrix(0.5f, 0, 0, 0.5f, -3, 4.25f)},
      {"  1\t0\n0  1 7 8  ", CCA_Matrix(1, 0, 0, 1, 7, 8)},
      {"1 0 0 1 x 8", CCA_Matrix(1, 0, 0, 1, 0, 8)},
      {"1 0 0 1 10", CCA_Matrix()},
      {"1 0 0 1 10 20 30", CCA_Matrix()},
      {"", CCA_Matrix()},
      {"[]", CCA_Matrix()},
      {nullptr, CCA_Matrix()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_TRUE(SameMatrix(OFD_StringToMatrix(c.text), c.expected));
  }
  // Read in place: a matrix needs no memory, so none running out loses it.
  CA_ScopedAllocationFailure failure(0);
  EXPECT_TRUE(SameMatrix(OFD_StringToMatrix("[0.5 0 0 0.5 1 2]"), CCA_Matrix(0.5f, 0, 0, 0.5f, 1, 2)));
}

TEST_F(NumberText, Point) {
  const struct {
    const char* text;
    float x, y;
  } cases[] = {
      {"3 4", 3, 4},     {"  1.5\t-2 ", 1.5f, -2}, {"3", 3, 0},  {"", 0, 0},
      {nullptr, 0, 0},   {"   ", 0, 0},           {"a 5", 0, 5}, {"1e2 .5", 100, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(OFD_StringToPoint(c.text), CCA_GPoint(c.x, c.y));
  }
}

TEST_F(NumberText, Rect) {
  EXPECT_STREQ(OFD_RectToString(CCA_GRect(10, 20, 110, 70)).c_str(), "10 20 100 50");
  EXPECT_STREQ(OFD_RectToString(CCA_GRect()).c_str(), "0 0 0 0");
  EXPECT_STREQ(OFD_RectToString(CCA_GRect(0, 0, 210, 297)).c_str(), "0 0 210 297");

  const struct {
    const char* text;
    CCA_GRect expected;
  } cases[] = {
      {"10 20 100 50", CCA_GRect(10, 20, 110, 70)},
      {"0 0 210 297", CCA_GRect(0, 0, 210, 297)},
      // Missing numbers leave their fields at 0, not an empty box at 10 20.
      {"10 20", CCA_GRect(10, 20, 0, 0)},
      {"10 20 5", CCA_GRect(10, 20, 15, 0)},
      {"1 2 3 4 5", CCA_GRect(1, 2, 4, 6)},
      {"", CCA_GRect()},
      {" \t", CCA_GRect()},
      {nullptr, CCA_GRect()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_TRUE(OFD_StringToRect(c.text).EqualRect(c.expected));
  }
}

TEST_F(NumberText, ReadersTakeOnlyDecimalNumbers) {
  // Words strtod would accept are not numbers in an OFD part.
  const struct {
    const char* text;
    float y;
  } cases[] = {{"nan nan", 0}, {"inf -inf", 0}, {"infinity 1", 1}, {"0x10 0x1p4", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OFD_StringToPoint(c.text), CCA_GPoint(0, c.y));
  }
}

// Decimals are read exactly as strtod reads them, to the last bit and the
// same end, whichever way the scanner takes: texts of every shape around the
// limits of exact short decimals (15 significant digits, 22 after the point).
TEST_F(NumberText, DecimalsReadAsStrtodReadsThem) {
  std::vector<std::string> texts = {"0",       "-0",      "+0.",     ".5",       "1.",        "1.2.3",
                                    "007.50x", "1e5",     "1e",      "1.5E-3",   "-2.25e+2",  "123456789012345",
                                    "1234567890123456",   "0.0000000000000000000001", "0.00000000000000000000001",
                                    "9007199254740993",   "0.1",     "210.000107", "297.010712", "3.14159265358979"};
  std::mt19937 random(1109);
  const char kChars[] = "0123456789..eE-+x ";
  for (int i = 0; i < 200000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    text += random() % 8 ? char('0' + random() % 10) : '.';
    if (text.back() == '.') text += char('0' + random() % 10);
    size_t length = random() % 26;
    for (size_t k = 0; k < length; ++k)
      text += random() % 4 ? char('0' + random() % 10) : kChars[random() % (sizeof kChars - 1)];
    texts.push_back(text);
  }
  locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  ASSERT_NE(c, (locale_t)nullptr);
  for (const std::string& text : texts) {
    double value = 1;
    const char* end = OFD_ScanDecimal(text.c_str(), &value);
    char* expectedEnd = nullptr;
    double expected = strtod_l(text.c_str(), &expectedEnd, c);
    // Hexadecimal is no number of a part: those texts are read as 0.
    if (text.find("0x") == (text[0] == '-' ? 1u : 0u)) continue;
    ASSERT_EQ(end, expectedEnd) << text;
    ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " " << value << " " << expected;
  }
  freelocale(c);
}

// The writer gives the C library's text for "%.Nf", trimmed, to the last
// digit and the side a tie rounds to, over every precision it writes without
// the C library: random bit patterns of every magnitude, floats (what the
// writers mostly get), short decimals, exact ties, zeros of both signs,
// subnormals and values around the edge of its range.
TEST_F(NumberText, FixedFormatsGiveTheCLibrarysTrimmedText) {
  std::vector<double> values = {0.0,     -0.0,    0.5,     1.5,     2.5,       -2.5,      0.125,   0.375,  1.0625,
                                0.00005, 0.00015, -0.00005, 1e-300, 4.9e-324, -4.9e-324, 2.2e-308, 1e15,   1.8e15,
                                1e19,    1.8e19,  1.9e19,  9.2e18,  4503599627370495.5,    9007199254740992.0,
                                123456.78905, 0.99995, 9.99995, 99999.99995, -0.49999999999999994};
  std::mt19937_64 random(26);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::isfinite(value) && std::fabs(value) < 3.4e38) values.push_back(value);
    uint32_t floatBits = uint32_t(random());
    float single = 0;
    std::memcpy(&single, &floatBits, sizeof single);
    if (std::isfinite(single)) values.push_back(single);
    // Near the range the writers see, and exact ties at every precision.
    values.push_back(double(int64_t(random() % 2000000000) - 1000000000) / double(1 << (random() % 24)));
    values.push_back(double(int64_t(random() % 20000001) - 10000000) / 10000.0);
    values.push_back(float(double(random() % 1000000) / 1000.0));
  }
  for (int precision = 0; precision <= 9; ++precision) {
    const std::string format = "%." + std::to_string(precision) + "f";
    SCOPED_TRACE(format);
    OFD_SetPrecision(format.c_str());
    OFD_NumberWriter writer;
    for (double value : values) {
      char expected[512];
      std::snprintf(expected, sizeof expected, "%.*f", precision, value);
      CCA_String trimmed(expected);
      trimmed.TrimMeanlessDigits();
      int length = 0;
      const char* text = writer.Format(value, &length);
      ASSERT_EQ(std::string(text, size_t(length)), trimmed.c_str()) << value;
    }
  }
}

// A writer gives snprintf's trimmed text for each format, fixed or not.
TEST_F(NumberText, WriterFormatsAsTheCLibraryInEveryFormat) {
  const char* formats[] = {"%.4f", "%f", "%F", "%.0f", "%.19f", "%.20f", "%.2F", "%5.2f", "%+.2f", "%g", "%.3e"};
  const double values[] = {0.0, -0.0, 1.00005, -2.5, 0.125, 12345.678949999, 3.4028234663852886e38, 1e-7, -1e-7};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    OFD_SetPrecision(format);
    OFD_NumberWriter writer;
    for (double value : values) {
      char expected[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      std::snprintf(expected, sizeof expected, OFD_GetNumberFormat(), value);
#pragma GCC diagnostic pop
      CCA_String trimmed(expected);
      trimmed.TrimMeanlessDigits();
      int length = 0;
      const char* text = writer.Format(value, &length);
      EXPECT_EQ(std::string(text, size_t(length)), trimmed.c_str()) << value;
    }
  }
}

// A joined list is the numbers as snprintf writes them, blank-separated and
// trimmed as one text, whether the writer trims each fixed number on its own
// or the whole text: lists of every length, long ones included, and the
// values that trimming treats apart (zeros of both signs, values below the
// precision, whole numbers).
TEST_F(NumberText, JoinedNumbersAreTheTrimmedCLibraryText) {
  std::mt19937 random(1507);
  const double specials[] = {0.0, -0.0, -0.00004, 0.00005, -0.00005, 100, -1e-9, 1e17, -2.5, 3.4028234663852886e38};
  for (const char* format : {"%.4f", "%.0f", "%.2f", "%f", "%g", "%.3e", "%+.1f"}) {
    SCOPED_TRACE(format);
    OFD_SetPrecision(format);
    for (int i = 0; i < 3000; ++i) {
      const int count = i % 50 == 0 ? 40 : int(random() % 7);
      std::vector<double> values;
      std::string text;
      for (int k = 0; k < count; ++k) {
        double value = random() % 4 == 0 ? specials[random() % (sizeof specials / sizeof specials[0])]
                                         : double(int64_t(random() % 2000001) - 1000000) / double(1 << (random() % 20));
        values.push_back(value);
        char number[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(number, sizeof number, format, value);
#pragma GCC diagnostic pop
        text += (k ? " " : "") + std::string(number);
      }
      CCA_String expected(text.c_str());
      expected.TrimMeanlessDigits();
      OFD_NumberWriter writer;
      ASSERT_STREQ(writer.Join(values.data(), count).c_str(), expected.c_str()) << text;
    }
  }
}

TEST_F(NumberText, ReadersKeepNumbersBeyondTheFloatRangeFinite) {
  EXPECT_EQ(OFD_StringToPoint("1e39 -1e300"), CCA_GPoint(FLT_MAX, -FLT_MAX));
  EXPECT_TRUE(OFD_StringToRect("1e999 0 0 0").EqualRect(CCA_GRect(FLT_MAX, 0, FLT_MAX, 0)));
  EXPECT_EQ(PointText(FLT_MAX, 0), "340282346638528859811704183484516925440 0");
}

TEST_F(NumberText, WritersGiveNonFiniteValuesAsTheReadersLimits) {
  // "nan" and "inf" would be read back as 0 here and rejected elsewhere; the
  // writers give the values out-of-range text reads as instead.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::string max = "340282346638528859811704183484516925440";

  CCA_ArrayTemplate<float> values;
  for (float v : {nan, inf, -inf, 1.5f}) values.Add(v);
  const std::string array = OFD_ArrayToString(values, 0).c_str();
  EXPECT_EQ(array, "0 " + max + " -" + max + " 1.5");
  CCA_ArrayTemplate<float> back = OFD_StringToArray(array.c_str(), 0);
  ASSERT_EQ(back.GetSize(), 4);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], FLT_MAX);
  EXPECT_EQ(back[2], -FLT_MAX);
  // A NaN joins a run of zeros like the 0 it is written as.
  CCA_ArrayTemplate<float> run;
  for (float v : {nan, 0.f, nan}) run.Add(v);
  EXPECT_EQ(std::string(OFD_ArrayToString(run, 1).c_str()), "g 3 0");

  const std::string matrix = OFD_MatrixToString(CCA_Matrix(nan, inf, -inf, 1, 0, nan)).c_str();
  EXPECT_EQ(matrix, "0 " + max + " -" + max + " 1 0 0");
  EXPECT_TRUE(SameMatrix(OFD_StringToMatrix(matrix.c_str()), CCA_Matrix(0, FLT_MAX, -FLT_MAX, 1, 0, 0)));

  EXPECT_EQ(PointText(nan, -inf), "0 -" + max);
  EXPECT_EQ(OFD_StringToPoint(PointText(nan, -inf).c_str()), CCA_GPoint(0, -FLT_MAX));

  // Width and height are differences: infinite right gives an infinite width,
  // a NaN top a NaN height.
  const std::string rect = OFD_RectToString(CCA_GRect(0, nan, inf, 5)).c_str();
  EXPECT_EQ(rect, "0 0 " + max + " 0");
  EXPECT_TRUE(OFD_StringToRect(rect.c_str()).EqualRect(CCA_GRect(0, 0, FLT_MAX, 0)));

  CCA_Path path;
  path.MoveTo(nan, inf);
  path.LineTo(-inf, 1);
  const std::string data = OFD_PathToString(path).c_str();
  EXPECT_EQ(data, "M 0 " + max + " L -" + max + " 1 ");
  CCA_Path read;
  ASSERT_EQ(OFD_StringToPath(data.c_str(), read), 1);
  ASSERT_EQ(read.GetPointCount(), 2);
  EXPECT_EQ(read.GetPoint(0).y, FLT_MAX);
  EXPECT_EQ(read.GetPoint(1).x, -FLT_MAX);
}

TEST_F(NumberText, SetPrecisionChangesEveryWriter) {
  OFD_SetPrecision("%.2f");
  EXPECT_EQ(PointText(1.005f, 1.004f), "1 1");
  EXPECT_EQ(PointText(1.25f, 3.14159f), "1.25 3.14");
  EXPECT_STREQ(OFD_RectToString(CCA_GRect(0.123f, 0, 1, 1)).c_str(), "0.12 0 0.88 1");
  EXPECT_STREQ(OFD_MatrixToString(CCA_Matrix(1, 0, 0, 1, 0.3333f, 0)).c_str(), "1 0 0 1 0.33 0");

  OFD_SetPrecision("%g");
  EXPECT_EQ(PointText(1e-5f, 123456), "1e-05 123456");
  // Zeros of a mantissa before an exponent carry value and stay.
  OFD_SetPrecision("%.2e");
  EXPECT_EQ(PointText(1.5f, 100), "1.50e+00 1.00e+02");
  OFD_SetPrecision("%.4f");
  EXPECT_EQ(PointText(1.5f, 2), "1.5 2");
}

TEST_F(NumberText, SetPrecisionCopiesTheText) {
  char format[8];
  std::strcpy(format, "%.1f");
  OFD_SetPrecision(format);
  std::strcpy(format, "%d%s");
  EXPECT_EQ(PointText(1.25f, 2), "1.2 2");
}

TEST_F(NumberText, SetPrecisionKeepsTheFormatForBadTexts) {
  OFD_SetPrecision("%.1f");
  const char* rejected[] = {
      nullptr, "", "abc", "%", "%d", "%i", "%x", "%s", "%n", "%p", "%c", "%a", "%.4lf", "%Lf", "%*f", "%.*f",
      "%.4f %.4f", "%%", "%5%", "%100f", "%.100f", "%f%", "%.4f%n",
      "%.4f                                   ",  // longer than 31 characters
  };
  for (const char* format : rejected) {
    SCOPED_TRACE(format ? format : "(null)");
    OFD_SetPrecision(format);
    EXPECT_EQ(PointText(1.25f, 2.75f), "1.2 2.8");
  }
}

TEST_F(NumberText, SetPrecisionAcceptsOneFloatingConversion) {
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%.3f", "1.25 -0.5"},
      {"%F", "1.25 -0.5"},
      {"%G", "1.25 -0.5"},
      {"%+.2f", "+1.25 -0.5"},
      {"%08.3f", "0001.25 -000.5"},
      {"%-6.1f|", "1.2   | -0.5  |"},
      {"%.0f", "1 0"},
      {"%%%.1f", "%1.2 %-0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    OFD_SetPrecision("%.4f");
    OFD_SetPrecision(c.format);
    EXPECT_EQ(PointText(1.25f, -0.5f), c.expected);
  }
  // The widest conversion accepted, on the largest floats, is written whole.
  OFD_SetPrecision("%99.99f");
  EXPECT_EQ(PointText(1.1f, 3e38f), "1.10000002384185791015625 300000000549775575777803994281145270272");
  EXPECT_EQ(PointText(-3e38f, 0), "-300000000549775575777803994281145270272 0");
}

TEST_F(NumberText, NumbersUseAPointInACommaLocale) {
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                              "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "de_DE",      "fr_FR"};
  const char* found = nullptr;
  for (const char* name : candidates) {
    if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      found = name;
      break;
    }
  }
  if (!found) {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma is installed; skipping";
  }
  std::string written = PointText(1.5f, -2.25f);
  CCA_GPoint read = OFD_StringToPoint("1.5 -2.25");
  CCA_GRect rect = OFD_StringToRect("0.5 0.5 10.25 20.75");
  CCA_Matrix matrix = OFD_StringToMatrix("0.5 0 0 0.5 1.5 2.5");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(written, "1.5 -2.25") << "in " << found;
  EXPECT_EQ(read, CCA_GPoint(1.5f, -2.25f));
  EXPECT_TRUE(rect.EqualRect(CCA_GRect(0.5f, 0.5f, 10.75f, 21.25f)));
  EXPECT_TRUE(SameMatrix(matrix, CCA_Matrix(0.5f, 0, 0, 0.5f, 1.5f, 2.5f)));
}

TEST_F(NumberText, FormatMaySwitchWhileOtherThreadsWrite) {
  // Each writer call uses one format throughout, and a format still in use
  // is never freed under it.
  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      while (!stop.load()) {
        std::string text = OFD_MatrixToString(CCA_Matrix(1.23456f, 1.23456f, 1.23456f, 1.23456f, 1.23456f, 1.23456f)).c_str();
        std::string first = text.substr(0, text.find(' '));
        std::string same;
        for (int i = 0; i < 6; ++i) same += (i ? " " : "") + first;
        if (text != same || (first != "1.23" && first != "1.235" && first != "1.2346" && first != "1.23456"))
          mixed.fetch_add(1);
      }
    });
  }
  const char* formats[] = {"%.2f", "%.3f", "%.4f", "%.5f"};
  char buffer[16];
  for (int i = 0; i < 20000; ++i) {
    // A fresh buffer each time: the library must not keep the host's pointer.
    std::strcpy(buffer, formats[i % 4]);
    OFD_SetPrecision(buffer);
    std::memset(buffer, 'x', sizeof buffer - 1);
  }
  stop.store(true);
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
