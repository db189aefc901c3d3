// The unit a file gives each parameter: the physics of every kind's values, one row a
// parameter, so that a new kind or parameter cannot go out without one.
#include "circuit/catalogue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace circuit;

// parameterUnit is asked with the name alone, without the kind, so kinds that share a name must
// share its unit: Rs is ohm for both Z and A, Gm is S for both G and M. A new parameter that
// reuses a name for another quantity fails here.
TEST(Catalogue, EveryParameterHasTheUnitOfItsQuantity) {
    const std::map<std::pair<Kind, std::string>, std::string> units = {
        {{Kind::R, "R"}, "ohm"},    {{Kind::C, "C"}, "F"},         {{Kind::L, "L"}, "H"},
        {{Kind::I, "Ir"}, "A"},     {{Kind::I, "Ii"}, "A"},        {{Kind::Z, "Rs"}, "ohm"},
        {{Kind::Z, "Vr"}, "V"},     {{Kind::Z, "Vi"}, "V"},        {{Kind::A, "GB"}, "rad/s"},
        {{Kind::A, "Rs"}, "ohm"},   {{Kind::Y, "Rg"}, "ohm"},      {{Kind::G, "Gm"}, "S"},
        {{Kind::G, "Wp"}, "rad/s"}, {{Kind::G, "Wz"}, "rad/s"},    {{Kind::N, "L11"}, "H"},
        {{Kind::N, "L22"}, "H"},    {{Kind::N, "k12"}, ""},        {{Kind::Q, "hfe"}, ""},
        {{Kind::Q, "hie"}, "ohm"},  {{Kind::Q, "hre"}, ""},        {{Kind::Q, "hoe"}, "S"},
        {{Kind::M, "Gm"}, "S"},     {{Kind::M, "Gds"}, "S"},       {{Kind::U, "R"}, "ohm"},
        {{Kind::U, "C"}, "F"},      {{Kind::T, "Zo"}, "ohm"},      {{Kind::T, "T"}, "s"},
        {{Kind::X, "X"}, "ohm"},    {{Kind::V, "Vr"}, "V"},        {{Kind::V, "Vi"}, "V"},
        {{Kind::E, "Av"}, ""},      {{Kind::F, "Ai"}, ""},         {{Kind::H, "Rm"}, "ohm"},
        {{Kind::K, "Lw"}, "H"},
    };
    // Counts catalogue parameters that found a row. Comparing it with the table's size catches the
    // opposite omission: a row whose kind or name is no longer in the catalogue.
    std::size_t seen = 0;
    for (const CatalogueEntry& e : catalogue)
        for (int p = 1; p <= e.parameterCount; ++p) {
            // Names are indexed from 1 up to parameterCount, as are the values of an element
            // record.
            auto it = units.find({e.kind, e.parameterName[p]});
            ASSERT_NE(it, units.end()) << e.letter << " " << e.parameterName[p] << ": which unit?";
            EXPECT_EQ(parameterUnit(e.parameterName[p]), it->second) << e.letter << " " << e.parameterName[p];
            ++seen;
        }
    EXPECT_EQ(seen, units.size());
}
