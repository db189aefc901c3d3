/*
 * Tables of texts run through parseReal and parseInteger, which give either a value or the place
 * where reading failed. Both return an empty optional for a text they refuse and then set stop, so
 * a row checks its value or its stop, not both. Blanks before the number are accepted, blanks
 * after it are refused.
 */
#include "shell/number_parse.hpp"

#include <gtest/gtest.h>

using namespace shell;

namespace {

struct ParseRealCase {
    const char* text;
    bool ok;
    Real value;  // when ok
    // Counted from 1: "15+3" stops at 3, the plus sign. A text that ends too early stops one past
    // its end, so "" gives 1 and "1E+" gives 4.
    int stop;    // when not
};

TEST(ParseReal, WholeTextMustBeTheNumber) {
    const ParseRealCase cases[] = {
        {"2", true, 2, 0},
        {"  2.5", true, 2.5L, 0},
        {"-.5E+2", true, -50, 0},
        {".5", true, 0.5L, 0},
        {"5.", true, 5, 0},
        {"+1e-3", true, 1e-3L, 0},
        {"6.66666666666667E-1", true, 6.66666666666667e-1L, 0},
        {"1E-5000", true, 0, 0},  // below the smallest value: zero, not an error
        {"15+3", false, 0, 3},
        {"", false, 0, 1},
        {"   ", false, 0, 4},
        {"1.5 ", false, 0, 4},
        {"-", false, 0, 2},
        {".", false, 0, 2},
        {"1E", false, 0, 3},
        {"1E+", false, 0, 4},
        {"E5", false, 0, 1},
        {"1k", false, 0, 2},
        {"1,5", false, 0, 2},
        {"0x10", false, 0, 2},
        {"inf", false, 0, 1},
        {"nan", false, 0, 1},
        {"1E5000", false, 0, 2},  // too large for 80 bits: back to its exponent
        {"--1", false, 0, 2},
        {"1..2", false, 0, 3},
    };
    for (const auto& c : cases) {
        // No row expects -1, so a refusal that leaves stop unset fails the check.
        int stop = -1;
        std::optional<Real> r = parseReal(c.text, &stop);
        // ASSERT, because *r below must not be read from an empty optional.
        ASSERT_EQ(r.has_value(), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            if (c.value == 0) {
                EXPECT_EQ(*r, 0) << c.text;
            } else {
                EXPECT_EQ(*r, c.value) << c.text;
            }
        } else {
            EXPECT_EQ(stop, c.stop) << '"' << c.text << '"';
        }
    }
}

TEST(ParseInteger, SixteenBitSignedDecimal) {
    struct Case {
        const char* text;
        bool ok;
        int value;
        int stop;
    };
    // Overflow stops at the digit that leaves the range: in "32768", 3276 still fits and the 8 at
    // place 5 does not. The sign shifts "-32769" to 6.
    const Case cases[] = {
        {"12", true, 12, 0},
        {"  -7", true, -7, 0},
        {"+32767", true, 32767, 0},
        {"-32768", true, -32768, 0},
        {"007", true, 7, 0},
        {"32768", false, 0, 5},
        {"-32769", false, 0, 6},
        {"40000", false, 0, 5},
        {"1.5", false, 0, 2},
        {"", false, 0, 1},
        {"-", false, 0, 2},
        {"1 ", false, 0, 2},
        {"1e3", false, 0, 2},
    };
    for (const auto& c : cases) {
        int stop = -1;
        std::optional<int> r = parseInteger(c.text, &stop);
        ASSERT_EQ(r.has_value(), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_EQ(*r, c.value) << c.text;
        else EXPECT_EQ(stop, c.stop) << '"' << c.text << '"';
    }
}

}  // namespace
