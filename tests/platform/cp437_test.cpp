/*
 * Checks the conversion between UTF-8 and CP437 in both directions, at compile time for literals
 * and at run time for strings.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

TEST(Cp437, LiteralsAreEncodedAtCompileTime) {
    static_assert("Versäo"_cp == std::string_view("Vers\x84o"));
    EXPECT_EQ("descriçäo"_cp, std::string_view("descri\x87\x84o"));
    EXPECT_EQ("╔═╗║╚╝"_cp, std::string_view("\xC9\xCD\xBB\xBA\xC8\xBC"));
    // The expected literals are split after some escapes because a hex escape would swallow a
    // following "e" or "d".
    EXPECT_EQ("Tensöes pólo Saída freqüência Parâmetros"_cp,
              std::string_view("Tens\x94""es p\xA2lo Sa\xA1""da freq\x81\x88ncia Par\x83metros"));
}

TEST(Cp437, EveryUpperHalfByteRoundTripsThroughUtf8) {
    for (int b = 0x80; b < 0x100; ++b) {
        std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(one)), one) << b;
    }
}

TEST(Cp437, CharactersWithoutACp437FormAreDropped) {
    EXPECT_EQ(cp437::fromUtf8("a\u20ACb\u00E7"), std::string("ab\x87"));
    EXPECT_EQ(cp437::fromUtf8("x\xC3"), "x");  // truncated sequence
}
