#pragma once
// The derivative of every node value along one real parameter t by central differences
// in 80 bits, with one Richardson step: (4·D(h/2) - D(h))/3 has an error that goes as
// h⁴, so h = 1e-4 leaves about 1e-15 of the value.  valuesAt(t) gives the node values
// with the parameter moved by t.
#include <vector>

#include "numeric/complex.hpp"

namespace numeric::testing {

template <class ValuesAt>
std::vector<Complex> centralDifference(ValuesAt valuesAt, Real h = 1e-4L) {
    auto at = [&](Real step) {
        auto plus = valuesAt(step), minus = valuesAt(-step);
        std::vector<Complex> d(plus.size());
        for (std::size_t n = 0; n < d.size(); ++n)
            d[n] = {(plus[n].re - minus[n].re) / (2 * step), (plus[n].im - minus[n].im) / (2 * step)};
        return d;
    };
    auto coarse = at(h), fine = at(h / 2);
    for (std::size_t n = 0; n < fine.size(); ++n)
        fine[n] = {(4 * fine[n].re - coarse[n].re) / 3, (4 * fine[n].im - coarse[n].im) / 3};
    return fine;
}

}  // namespace numeric::testing
