#pragma once
// A LAPLACE source's transfer function: the deck's expression in s (its numbers, scale
// factors, parameters and functions of constants as anywhere else, s with + - * / and
// integer powers) as a ratio of two polynomials in s.
#include <string_view>
#include <vector>

#include "circuit/spice_values.hpp"

namespace circuit::spice {

// The coefficients of s^0, s^1, … of the numerator and the denominator, the highest
// of each not zero.
struct RationalFunction {
    std::vector<Real> numerator, denominator;
};

// The highest power of s either polynomial may reach: the order of the realization.
constexpr int maxLaplaceOrder = 20;

// Stops at the card on an expression that is no rational function of s (s under a
// function, a power of s not a whole number), above maxLaplaceOrder, or that divides
// by zero.
RationalFunction laplaceFunction(std::string_view text, const Scope& scope, const Card& card, Notes& notes);

}  // namespace circuit::spice
