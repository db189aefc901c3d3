/*
 * Checks how 80-bit reals and integers become text in compact, fixed and scientific form. Most
 * tests compare a table of values with literal texts. The fixed form is also compared with
 * libraryFixed, which builds the same text independently from the C library's printf digits, over
 * edge values and 20000 pseudo-random ones. Some tests change the rounding mode, which is state of
 * the whole thread, so they set it back to nearest before they end.
 */
#include "shell/number_text.hpp"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace shell;

namespace {

struct TextCase {
    Real value;
    const char* text;
};

TEST(NumberText, CompactFormOfEveryKindOfValue) {
    // At most 15 significant digits, trailing zeros dropped, one digit before the point. An
    // exponent of zero is left out, so 1 gives "1" but 50 gives "5E+1".
    const TextCase cases[] = {
        {1000, "1E+3"},
        {0.2L, "2E-1"},
        {1, "1"},
        {0, "0"},
        {-0.0L, "0"},
        {-60, "-6E+1"},
        {-2.5L, "-2.5"},
        {1.5e-9L, "1.5E-9"},
        {12345.678L, "1.2345678E+4"},
        {1.0L / 3, "3.33333333333333E-1"},
        {2.0L / 3, "6.66666666666667E-1"},
        {-2.0L / 3, "-6.66666666666667E-1"},
        {1e100L, "1E+100"},
        {9.9999999999999999L, "1E+1"},  // the carry runs through all 15 digits
        {-0.001L, "-1E-3"},
        {50, "5E+1"},
        {100, "1E+2"},
        {9.87654321012345L, "9.87654321012345"},
        {1e-4000L, "1E-4000"},
        {1.18973149535723176502e+4932L, "1.18973149535723E+4932"},
        // the 16th digit decides alone: 1.000000000000004|9999 stays at 1 (a value
        // rounded to nearest first would carry into it and give 1.00000000000001)
        {1.0000000000000049999L, "1"},
        {1.000000000000005L, "1.00000000000001"},
        {123456789012345.5L, "1.23456789012346E+14"},
    };
    for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << static_cast<double>(c.value);
}

TEST(NumberText, LeavesTheFloatingPointEnvironmentAsItWas) {
    // Not the default mode, so a numberText that simply left the mode at nearest would be caught
    // below.
    std::fesetround(FE_UPWARD);
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(numberText(2.0L / 3), "6.66666666666667E-1");
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(std::fetestexcept(FE_INEXACT), 0);
    // Later tests run in the same thread and expect nearest. The checks above are EXPECT, not
    // ASSERT, so a failure still reaches this line.
    std::fesetround(FE_TONEAREST);
}

// Shared by the fixed and the scientific table; the scientific test ignores decimals.
struct FixedCase {
    Real value;
    int width, decimals;
    const char* text;
};

TEST(FixedText, RoundsHalfUpAndPadsWithoutCutting) {
    const FixedCase cases[] = {
        {3.14159L, 8, 2, "    3.14"},
        {2.345L, 0, 2, "2.35"},      // 2.345 as 80 bits is 2.34500000000000000002...
        {2.3449999L, 0, 2, "2.34"},
        {0.125L, 6, 2, "  0.13"},    // exactly half: up
        {-0.125L, 6, 2, " -0.13"},
        {9.999L, 0, 2, "10.00"},
        {99.96L, 5, 1, "100.0"},
        {123456.0L, 4, 1, "123456.0"},  // never cut
        {0, 5, 3, "0.000"},
        {2.5L, 3, 0, "  3"},
        {-40.0L, 0, 3, "-40.000"},
        {1e20L, 0, 0, "100000000000000000000"},
        {0x1p500L, 0, 2, "3273390607896141870013189696827599152216642046043064789483291368096133796404674554883270092325904157150886684127560071009217256545885393053328527589376.00"},  // longer than the usual buffer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fixedText(c.value, c.width, c.decimals), c.text)
            << static_cast<double>(c.value) << ":" << c.width << ":" << c.decimals;
        // A table adds its numbers to what it holds: the text before stays as it was.
        std::string row = "row |";
        // Padding counts the number alone, not the text already in row: 3.14159 at width 8 still
        // adds four blanks after the bar.
        appendFixed(row, c.value, c.width, c.decimals);
        EXPECT_EQ(row, std::string("row |") + c.text) << static_cast<double>(c.value);
    }
}

// The fixed form as the C library's exact conversion gives it: digits cut toward zero
// one place beyond the decimals, then half up on that place.
std::string libraryFixed(Real value, int width, int decimals) {
    // Cutting avoids rounding twice. For 0.0496 to one decimal, "%.2Lf" must give 0.04, which ends
    // as 0.0; rounded to nearest it would give 0.05, and the half-up step would then make 0.1.
    std::fesetround(FE_TOWARDZERO);
    // The largest 80-bit value has 4933 digits before the point, so 6000 leaves ample room for the
    // decimals used here.
    std::vector<char> buffer(6000);
    std::snprintf(buffer.data(), buffer.size(), "%.*Lf", decimals + 1, std::fabs(value));
    std::fesetround(FE_TONEAREST);
    std::string digits;
    for (const char* c = buffer.data(); *c; ++c)
        if (*c != '.') digits += *c;
    const bool up = digits.back() >= '5';
    digits.pop_back();
    std::size_t i = digits.size();
    // Turns trailing nines into zeros and leaves i on the digit to raise. If all were nines, i
    // wraps below zero to the maximum size_t, tested next: 9.96 to one decimal is "996", then
    // "99", "00" and, with the 1 put in front, "100", printed as 10.0.
    for (; up && i-- > 0 && digits[i] == '9';) digits[i] = '0';
    if (up && i == static_cast<std::size_t>(-1)) digits.insert(digits.begin(), '1');
    else if (up) ++digits[i];
    // The sign follows the value, not the rounded digits: -0.001 with two decimals gives "-0.00".
    std::string out = value < 0 ? "-" : "";
    out += digits.substr(0, digits.size() - decimals);
    if (decimals > 0) out += "." + digits.substr(digits.size() - decimals);
    if (static_cast<int>(out.size()) < width) out.insert(0, width - out.size(), ' ');
    return out;
}

TEST(FixedText, SameDigitsAsTheLibrarysExactConversionOverTheWholeRange) {
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(2026);
    std::vector<Real> values = {0x1p-16445L, 0x1p-16382L, 0x1p-70L, 0x1p63L, 0x1p64L, 0x1p65L, 0x1p120L,
                                0x1.fffffffffffffffep63L, 0x1.fffffffffffffffep127L, 0.5L, 0.05L, 0.95L,
                                9.5e-10L, 1.95e-10L, 99999.9999999995L, 18446744073709551615.0L};
    for (int k = 0; k < 20000; ++k) {
        // Mantissas of every bit pattern, binary exponents from far below one to far above
        // what 128 bits hold once scaled, of both signs.
        const Real mantissa = static_cast<Real>(random() | (std::uint64_t{1} << 63)) * 0x1p-63L;
        const int exponent = static_cast<int>(random() % 260) - 130;
        values.push_back((random() & 1 ? -1 : 1) * std::ldexp(mantissa, exponent));
    }
    // ASSERT ends the test at the first mismatch instead of reporting up to 200,000 of them. The
    // value in the message is narrowed to double, so its last bits may differ from v.
    for (Real v : values)
        for (int decimals : {0, 1, 2, 5, 8, 9, 11, 17, 18, 19})
            ASSERT_EQ(fixedText(v, 14, decimals), libraryFixed(v, 14, decimals))
                << std::hexfloat << static_cast<double>(v) << " " << decimals;
}

TEST(ScientificText, SignPlaceDigitsAndFourExponentDigits) {
    // The width sets the digit count: sign, point and the six places of the exponent take 8, so
    // width 11 leaves 3 digits and width 12 leaves 4. There are at least 2 digits, which is why
    // width 6 still yields 11 characters.
    const FixedCase cases[] = {
        {0.2L, 11, 0, " 2.00E-0001"},
        {-0.2L, 11, 0, "-2.00E-0001"},
        {1234.5L, 12, 0, " 1.235E+0003"},
        {9.9996L, 12, 0, " 1.000E+0001"},
        {0, 11, 0, " 0.00E+0000"},
        {1e-300L, 10, 0, " 1.0E-0300"},
        {5, 6, 0, " 5.0E+0000"},  // too narrow: the narrowest form
        {1.0L / 3, 23, 0, " 3.33333333333333E-0001"},
        {1e4000L, 11, 0, " 1.00E+4000"},
        {1.5L, 28, 0, "   1.50000000000000000E+0000"},  // 18 digits at most, padded
    };
    for (const auto& c : cases)
        EXPECT_EQ(scientificText(c.value, c.width), c.text) << static_cast<double>(c.value) << ":" << c.width;
}

TEST(NumberText, ValuesThatAreNoNumbersSayWhatTheyAre) {
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    EXPECT_EQ(numberText(inf), "INF");
    EXPECT_EQ(numberText(-inf), "-INF");
    EXPECT_EQ(numberText(nan), "NAN");
    EXPECT_EQ(scientificText(-inf, 11), "       -INF");
    EXPECT_EQ(fixedText(nan, 6, 2), "   NAN");
}

TEST(IntText, RightAlignedNeverCut) {
    EXPECT_EQ(intText(42), "42");
    EXPECT_EQ(intText(-7, 4), "  -7");
    EXPECT_EQ(intText(123456, 3), "123456");
    EXPECT_EQ(intText(0, 2), " 0");
}

}  // namespace
