#include "graph/axis_labels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/cp437.hpp"

namespace graph {

namespace {

// 10^power's prefix, from femto to tera; null outside them.
const char* prefixOf(int power) {
    static const char* const prefixes[] = {"f", "p", "n", "µ"_cp.data(), "m", "", "k", "M", "G", "T"};
    const int k = power / 3 + 5;
    if (power % 3 != 0 || k < 0 || k > 9) return nullptr;
    return prefixes[k];
}

// digits significant digits at most, without trailing zeros; what is within rounding of
// zero is 0 (a step summed to 0 leaves 1e-17, never "-0").
std::string mantissaText(Real m, int digits = 3) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*Lg", digits, m);
    std::string t = text;
    return t == "-0" ? "0" : t;
}

// v rounded to digits significant digits, so that 999.96 reads 1k and not 1e+03.
Real roundedTo(Real v, int digits) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*Le", digits - 1, v);
    return std::strtold(text, nullptr);
}
Real roundedToThree(Real v) { return roundedTo(v, 3); }

// d·10^k, divided rather than multiplied for k < 0: 0.2 is the nearest value to 0.2.
Real decimal(int d, long k) {
    return k < 0 ? d / std::pow(10.0L, Real(-k)) : d * std::pow(10.0L, Real(k));
}

}  // namespace

int engineeringPower(Real largest) {
    largest = std::fabs(roundedToThree(largest));
    if (!(largest > 0) || !std::isfinite(largest)) return 0;
    int power = static_cast<int>(std::floor(std::floor(std::log10(largest)) / 3)) * 3;
    if (largest / std::pow(10.0L, power) >= 1000 * (1 - 1e-15L)) power += 3;
    return power;
}

std::string engineeringText(Real v, int digits) {
    if (!std::isfinite(v)) return mantissaText(v);
    v = roundedTo(v, digits);
    if (v == 0) return "0";
    int power = engineeringPower(v);
    // log10 of a power of ten may fall a hair short of it: the mantissa says which it is.
    Real m = roundedTo(v / std::pow(10.0L, power), digits);
    if (std::fabs(m) >= 1000) power += 3, m = roundedTo(v / std::pow(10.0L, power), digits);
    const char* prefix = prefixOf(power);
    if (!prefix) return mantissaText(v, digits);
    return mantissaText(m, digits) + prefix;
}

std::string engineeringTextAt(Real v, int power, int digits) {
    const char* prefix = prefixOf(power);
    if (!prefix) prefix = "", power = 0;
    return mantissaText(v / std::pow(10.0L, power), digits) + prefix;
}

std::string engineeringText(Real v, int power, const std::string& unit, int digits) {
    const char* prefix = prefixOf(power);
    if (!prefix) prefix = "", power = 0;
    return mantissaText(v / std::pow(10.0L, power), digits) + " " + prefix + unit;
}

int digitsToTellApart(const std::vector<Real>& ticks) {
    // Each neighbour from the next: as many digits as the larger needs to differ.
    Real most = 0;
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        const Real gap = ticks[k] - ticks[k - 1];
        const Real larger = std::max(std::fabs(ticks[k]), std::fabs(ticks[k - 1]));
        if (gap > 0 && larger > gap) most = std::max(most, larger / gap);
    }
    if (!(most > 1)) return 3;
    return std::clamp(static_cast<int>(std::floor(std::log10(most))) + 2, 3, 15);
}

std::vector<Real> logarithmicTicks(Real a, Real b, const TicksFit& fits) {
    if (!(a > 0) || !(b > a)) return {};
    // A tick computed as 10^k may miss the limit by a rounding: a hair beyond still counts.
    auto inside = [&](Real v) { return v >= a * (1 - 1e-12L) && v <= b * (1 + 1e-12L); };
    const long first = static_cast<long>(std::ceil(std::log10(a) - 1e-12L));
    const long last = static_cast<long>(std::floor(std::log10(b) + 1e-12L));
    if (first > last) return linearTicks(a, b, fits);
    // Every decade, else every 2nd, 5th, 10th, 20th... until they fit.
    std::vector<Real> decades;
    long every = 1;
    for (;;) {
        decades.clear();
        for (long k = first; k <= last; ++k)
            if (k % every == 0) decades.push_back(decimal(1, k));
        if (decades.size() <= 1 || fits(decades)) break;
        long lead = every;
        while (lead % 10 == 0) lead /= 10;
        every = lead == 2 ? every / 2 * 5 : every * 2;
    }
    if (every > 1) return decades;
    // Between the decades: 2 and 5, then every digit where still few are written.
    for (const std::vector<int>& digits : {std::vector<int>{1, 2, 5}, std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}}) {
        std::vector<Real> more;
        for (long k = first - 1; k <= last; ++k)
            for (int d : digits) {
                const Real v = decimal(d, k);
                if (inside(v)) more.push_back(v);
            }
        if (!fits(more)) break;
        decades = more;
        if (decades.size() >= 4) break;
    }
    // A narrow range about one decade: the linear steps, when they write more.
    if (decades.size() < 2) {
        std::vector<Real> steps = linearTicks(a, b, fits);
        if (steps.size() > decades.size()) return steps;
    }
    return decades;
}

std::vector<Real> linearTicks(Real a, Real b, const TicksFit& fits) {
    if (!(b > a)) return {};
    const Real limit = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    const int lowest = static_cast<int>(std::floor(std::log10(b - a))) - 2;
    std::vector<Real> ticks;
    for (int e = lowest; e < lowest + 30; ++e)
        for (int d : {1, 2, 5}) {
            // k·d / 10^-e rather than k times an inexact step: 0.3 is the 0.3 typed.
            const Real scale = std::pow(10.0L, Real(e < 0 ? -e : e));
            auto value = [&](Real k) { return e < 0 ? k * d / scale : k * d * scale; };
            const Real step = e < 0 ? d / scale : d * scale;
            // A step that the values' own rounding swallows labels nothing sensibly.
            if (step <= limit * 1e-15L) continue;
            ticks.clear();
            for (Real k = std::ceil(a / step - 1e-9L); value(k) <= b + step * 1e-9L; ++k) {
                ticks.push_back(k == 0 ? 0 : value(k));
                if (ticks.size() > 200) break;
            }
            if (ticks.size() <= 200 && fits(ticks)) return ticks;
        }
    return {};
}

}  // namespace graph
