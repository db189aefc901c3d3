/*
 * Turns a circuit into a function of frequency that solves afresh on each call, by the DC point at
 * zero where limitAtZero allows it, else at s = j·w.
 */
#include "analysis/circuit_response.hpp"

#include <memory>
#include <vector>

#include "numeric/derivative.hpp"
#include "platform/program_end.hpp"
#include "response/dc_point.hpp"

namespace analysis {

// Copies of the returned function share one buffer and the caller's storage, so their calls must
// not overlap.
ResponseAt circuitResponse(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                           numeric::SystemStorage& storage, int outputVariable, bool hertz) {
    // Values and slopes lie end to end: 5 variables give n = 6, 12 elements, slopes from element
    // 6.
    const std::size_t n = static_cast<std::size_t>(c.variableCount) + 1;
    auto room = std::make_shared<std::vector<numeric::Complex>>(2 * n);
    return [&c, &ota, &storage, outputVariable, hertz, room, n](Real f) -> std::optional<Response> {
        numeric::Complex* values = room->data();
        numeric::Complex* slopes = values + n;
        return platform::withFpTraps([&]() -> std::optional<Response> {
            const Real scale = hertz ? numeric::twoPi : 1;
            std::string reason;
            if (f == 0 && response::limitAtZero(c)) {
                if (!response::solveDcPoint(c, ota, values, slopes, reason)) return std::nullopt;
            } else if (!numeric::solveWithSlope(c, ota, {0, f * scale}, storage, values, slopes)) {
                // One frequency without a response leaves measure() with no measurements at all.
                return std::nullopt;
            }
            // s = j·w: dV/df = j·(dw/df)·dV/ds.
            const numeric::Complex d = slopes[outputVariable - 1];
            // Times j swaps the parts: in rad/s a slope of 3 + 4j becomes -4 + 3j.
            return Response{values[outputVariable - 1], {-d.im * scale, d.re * scale}};
        });
    };
}

}  // namespace analysis
