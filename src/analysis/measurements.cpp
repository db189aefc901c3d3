#include "analysis/measurements.hpp"

#include "analysis/group_delay.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr Real dbPerNeper = 8.68588963806503655302L;  // 20 / ln 10
constexpr Real degreesPerRadian = 57.2957795130823208768L;
constexpr Real infinity = std::numeric_limits<Real>::infinity();

Real squaredMagnitude(numeric::Complex v) { return v.re * v.re + v.im * v.im; }

// V'/V, or nothing where V is exactly zero.
std::optional<numeric::Complex> logDerivative(const Response& r) {
    Real m = squaredMagnitude(r.v);
    if (m == 0) return std::nullopt;
    return numeric::Complex{(r.dv.re * r.v.re + r.dv.im * r.v.im) / m, (r.dv.im * r.v.re - r.dv.re * r.v.im) / m};
}

using Scalar = std::function<std::optional<Real>(Real)>;

// The root of h between a and b, where h(a) and h(b) differ in sign (or one is 0), by
// Brent's method: the certainty of bisection with the speed of inverse interpolation,
// to a few units in the last place of the 80-bit mantissa.
std::optional<Real> root(const Scalar& h, Real a, Real b, Real ha, Real hb) {
    if (ha == 0) return a;
    if (hb == 0) return b;
    Real c = a, hc = ha, d = b - a, e = d;
    for (int iteration = 0; iteration < 300; ++iteration) {
        if ((hb > 0) == (hc > 0)) {
            c = a, hc = ha;
            d = e = b - a;
        }
        if (std::fabs(hc) < std::fabs(hb)) {
            a = b, b = c, c = a;
            ha = hb, hb = hc, hc = ha;
        }
        const Real tolerance = 2 * LDBL_EPSILON * std::fabs(b) + LDBL_MIN;
        const Real m = (c - b) / 2;
        if (std::fabs(m) <= tolerance || hb == 0) return b;
        if (std::fabs(e) >= tolerance && std::fabs(ha) > std::fabs(hb)) {
            Real s = hb / ha, p, q;
            if (a == c) {
                p = 2 * m * s;
                q = 1 - s;
            } else {
                Real qa = ha / hc, r = hb / hc;
                p = s * (2 * m * qa * (qa - r) - (b - a) * (r - 1));
                q = (qa - 1) * (r - 1) * (s - 1);
            }
            if (p > 0) q = -q;
            else p = -p;
            if (2 * p < std::fmin(3 * m * q - std::fabs(tolerance * q), std::fabs(e * q))) {
                e = d;
                d = p / q;
            } else {
                d = e = m;
            }
        } else {
            d = e = m;
        }
        a = b, ha = hb;
        b += std::fabs(d) > tolerance ? d : (m > 0 ? tolerance : -tolerance);
        auto next = h(b);
        if (!next) return std::nullopt;
        hb = *next;
    }
    return b;
}

bool opposite(Real x, Real y) { return (x < 0 && y > 0) || (x > 0 && y < 0); }

// The roots of h between a and b (h(a), h(b) not 0): the one a change of sign brackets,
// or, where h keeps its sign at both ends but its slope turns inside (a peak or a dip
// between two points of the sweep), the two on either side of that extremum when it
// lies across.  Low to high.
std::vector<Real> crossings(const Scalar& h, const Scalar& slope, Real a, Real b, Real ha, Real hb, Real sa, Real sb) {
    if (opposite(ha, hb)) {
        if (auto f = root(h, a, b, ha, hb)) return {*f};
        return {};
    }
    const bool turnsBack = ha < 0 ? sa > 0 && sb < 0 : sa < 0 && sb > 0;
    if (!turnsBack) return {};
    auto e = root(slope, a, b, sa, sb);
    if (!e) return {};
    auto he = h(*e);
    if (!he || !opposite(ha, *he)) return {};
    std::vector<Real> out;
    if (auto f = root(h, a, *e, ha, *he)) out.push_back(*f);
    if (auto f = root(h, *e, b, *he, hb)) out.push_back(*f);
    return out;
}

// A maximum or minimum of the gain found between two samples.
struct Extremum {
    Real f, db;
    bool minimum;
};

struct Sample {
    Real f;
    std::optional<Response> r;
    Real db = -infinity;
    Real phase = 0;  // continuous, degrees
    Real phaseSlope = 0;
};

class Measurer {
public:
    Measurer(const std::vector<Real>& frequencies, Real radiansPerUnit, const ResponseAt& at)
        : at_(at), radiansPerUnit_(radiansPerUnit) {
        samples_.reserve(frequencies.size());
        for (Real f : frequencies) {
            Sample s{f, at(f)};
            if (s.r) {
                s.db = responseDb(*s.r);
                s.phaseSlope = responsePhaseSlope(*s.r);
            }
            samples_.push_back(s);
        }
        if (complete()) followPhase();
    }

    bool complete() const {
        for (const Sample& s : samples_)
            if (!s.r) return false;
        return true;
    }

    std::size_t size() const { return samples_.size(); }
    const Sample& operator[](std::size_t k) const { return samples_[k]; }

    std::optional<Real> dbAt(Real f) const {
        auto r = at_(f);
        if (!r) return std::nullopt;
        return responseDb(*r);
    }

    // The continuous phase at f, which lies between samples k and k + 1: the principal
    // value on the branch the nearer sample's phase and slope predict (the nearer point
    // of the step's census, where it has one).
    std::optional<Real> phaseAt(Real f, std::size_t k) const {
        auto r = at_(f);
        if (!r) return std::nullopt;
        const Sample* near = (f - samples_[k].f <= samples_[k + 1].f - f) ? &samples_[k] : &samples_[k + 1];
        if (const auto* points = censusPoints(k)) {
            auto above = std::upper_bound(points->begin(), points->end(), f, [](Real x, const Sample& s) { return x < s.f; });
            if (above == points->begin()) ++above;
            if (above == points->end()) --above;
            near = (f - (above - 1)->f <= above->f - f) ? &*(above - 1) : &*above;
        }
        return nearestBranch(principalDegrees(r->v), near->phase + near->phaseSlope * (f - near->f));
    }

    // The sign of the gain's slope, as a value that changes sign where the gain peaks.
    std::optional<Real> slopeAt(Real f) const {
        auto r = at_(f);
        if (!r) return std::nullopt;
        return responseDbSlope(*r);
    }

    // The steps between samples where a root of the response (a pole or zero, rad/s)
    // lies narrower than the step beside the axis: a dip and a peak there may both fall
    // between two samples whose slopes say nothing of them.  In such a step the slope is
    // taken at points closing in on each such root by halves of the distance, down to
    // its distance from the axis, and every extremum between two of them of opposite
    // slopes is found by its root; the gain is monotone between those extrema.
    // The phase is followed through the same points.
    void takeCensus(const std::vector<numeric::Complex>& roots);
    const std::vector<Extremum>* census(std::size_t step) const {
        return step < census_.size() && census_[step] ? &census_[step]->extrema : nullptr;
    }
    // The points of a step's census, its ends included, low to high.
    const std::vector<Sample>* censusPoints(std::size_t step) const {
        return step < census_.size() && census_[step] ? &census_[step]->points : nullptr;
    }

private:
    // The phase followed as the delay curve follows it, from the principal value at the
    // first point on, the circuit solved between points where the slopes leave a doubt.
    void followPhase(std::vector<Sample>& points) const {
        auto sample = [this](Real f, const Response& r) {
            // dV/df = j·(dw/df)·dV/ds on s = j·w.
            return PhaseSample{f * radiansPerUnit_, r.v, {r.dv.im / radiansPerUnit_, -r.dv.re / radiansPerUnit_}};
        };
        const PhaseRefiner refine = [&](Real omega) -> std::optional<PhaseSample> {
            auto r = at_(omega / radiansPerUnit_);
            if (!r) return std::nullopt;
            return sample(omega / radiansPerUnit_, *r);
        };
        PhaseFollower follower;
        for (Sample& s : points) s.phase = analysis::followPhase(follower, sample(s.f, *s.r), &refine);
    }
    void followPhase() { followPhase(samples_); }

    struct Census {
        std::vector<Sample> points;
        std::vector<Extremum> extrema;
    };

    const ResponseAt& at_;
    Real radiansPerUnit_;
    std::vector<Sample> samples_;
    std::vector<std::optional<Census>> census_;  // per step, where taken
};

void Measurer::takeCensus(const std::vector<numeric::Complex>& roots) {
    const std::size_t n = samples_.size();
    const Real first = samples_[0].f, last = samples_[n - 1].f;
    // The step whose open interval holds f, or n where none does (f on a sample, or out).
    auto stepOf = [&](Real f) -> std::size_t {
        if (!(f > first && f < last)) return n;
        auto above = std::upper_bound(samples_.begin(), samples_.end(), f, [](Real x, const Sample& s) { return x < s.f; });
        const std::size_t k = static_cast<std::size_t>(above - samples_.begin()) - 1;
        return samples_[k].f == f ? n : k;
    };
    std::vector<std::vector<Real>> inner(n - 1);
    for (const numeric::Complex& root : roots) {
        const Real centre = root.im / radiansPerUnit_, width = std::fabs(root.re) / radiansPerUnit_;
        const std::size_t k = stepOf(centre);
        // On the axis the gain's slope changes sign at the root itself; nothing to resolve.
        if (k == n || !(width > 0)) continue;
        const Real below = centre - samples_[k].f, above = samples_[k + 1].f - centre;
        if (!(width < 8 * (below + above))) continue;
        auto add = [&](Real f) {
            if (std::size_t j = stepOf(f); j < n) inner[j].push_back(f);
        };
        add(centre);
        // From a quarter of the distance to the axis (no closer than the arithmetic
        // tells apart) out to past both samples of the step.
        for (Real d = std::max(width / 4, 8 * LDBL_EPSILON * std::fabs(centre)); d < 2 * std::max(below, above) && std::isfinite(d);
             d *= 2) {
            add(centre - d);
            add(centre + d);
        }
    }
    census_.assign(n - 1, std::nullopt);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (inner[k].empty()) continue;
        std::sort(inner[k].begin(), inner[k].end());
        inner[k].erase(std::unique(inner[k].begin(), inner[k].end()), inner[k].end());
        Census c;
        c.points.push_back(samples_[k]);
        for (Real f : inner[k]) {
            Sample s{f, at_(f)};
            if (!s.r) break;
            s.db = responseDb(*s.r);
            s.phaseSlope = responsePhaseSlope(*s.r);
            c.points.push_back(s);
        }
        if (c.points.size() != inner[k].size() + 1) continue;  // singular inside: left to the samples
        c.points.push_back(samples_[k + 1]);
        // The phase through the points, on the branch of the step's first sample.  Where
        // it ends a whole turn from the sweep's own (a doublet whose zero lies in the
        // right half plane turns the phase by a turn between the points, its gain flat),
        // the points' is the phase, and every sample beyond moves with it.
        followPhase(c.points);
        const Real turns = samples_[k].phase - c.points.front().phase;
        for (Sample& s : c.points) s.phase += turns;
        if (const Real lost = 360 * std::nearbyint((c.points.back().phase - samples_[k + 1].phase) / 360); lost != 0)
            for (std::size_t j = k + 1; j < n; ++j) samples_[j].phase += lost;
        std::vector<Real> slopes;
        for (const Sample& s : c.points) slopes.push_back(responseDbSlope(*s.r));
        auto slope = [this](Real x) { return slopeAt(x); };
        for (std::size_t i = 0; i + 1 < c.points.size(); ++i) {
            const Real a = c.points[i].f, b = c.points[i + 1].f;
            std::optional<Real> f;
            if (i > 0 && slopes[i] == 0) f = a;
            else if (opposite(slopes[i], slopes[i + 1])) f = root(slope, a, b, slopes[i], slopes[i + 1]);
            if (!f) continue;
            auto db = dbAt(*f);
            if (!db) continue;
            // A minimum where the slope turns from falling to rising.
            const bool minimum = i > 0 && slopes[i] == 0 ? slopes[i - 1] < 0 : slopes[i] < 0;
            if (c.extrema.empty() || c.extrema.back().f < *f) c.extrema.push_back({*f, *db, minimum});
        }
        census_[k] = std::move(c);
    }
}

// The crossings of the level target (dB) between lo and hi inside a step of the census:
// between two of its extrema, or an extremum and an end, the gain is monotone; an
// extremum exactly at the level is one.  Low to high.
std::vector<Real> censusCrossings(const Measurer& m, const std::vector<Extremum>& extrema, Real lo, Real dbLo, Real hi,
                                  Real dbHi, Real target) {
    std::vector<std::pair<Real, Real>> points{{lo, dbLo - target}};
    for (const Extremum& e : extrema)
        if (e.f > lo && e.f < hi) points.push_back({e.f, e.db - target});
    points.push_back({hi, dbHi - target});
    auto h = [&](Real x) -> std::optional<Real> {
        auto db = m.dbAt(x);
        if (!db) return std::nullopt;
        return *db - target;
    };
    std::vector<Real> out;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (i > 0 && points[i].second == 0) out.push_back(points[i].first);
        if (opposite(points[i].second, points[i + 1].second))
            if (auto f = root(h, points[i].first, points[i + 1].first, points[i].second, points[i + 1].second))
                out.push_back(*f);
    }
    return out;
}

struct Peak {
    Real frequency, db;
    std::size_t below, above;  // the samples nearest the peak on either side (may be equal)
};

Peak findPeak(const Measurer& m) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < m.size(); ++k)
        if (m[k].db > m[best].db) best = k;
    Peak peak{m[best].f, m[best].db, best, best};
    const Real slope = responseDbSlope(*m[best].r);
    // The maximum of the samples lies within one interval of the true peak, on the side
    // the slope points to; at the range's ends a slope pointing out leaves the end.
    std::size_t other = best;
    if (slope > 0 && best + 1 < m.size()) other = best + 1;
    if (slope < 0 && best > 0) other = best - 1;
    if (other == best) return peak;
    const std::size_t lo = std::min(best, other), hi = std::max(best, other);
    Real slopeLo = responseDbSlope(*m[lo].r), slopeHi = responseDbSlope(*m[hi].r);
    if (!(slopeLo >= 0 && slopeHi <= 0)) return peak;
    auto f = root([&](Real x) { return m.slopeAt(x); }, m[lo].f, m[hi].f, slopeLo, slopeHi);
    if (!f) return peak;
    auto db = m.dbAt(*f);
    if (db && *db >= peak.db) {
        peak = Peak{*f, *db, lo, hi};
        if (*f == m[lo].f) peak.above = lo;
        if (*f == m[hi].f) peak.below = hi;
    }
    return peak;
}

// The peak of the samples and their slopes, or a higher maximum the census found.
Peak findPeakWithCensus(const Measurer& m) {
    Peak peak = findPeak(m);
    for (std::size_t k = 0; k + 1 < m.size(); ++k)
        if (const auto* extrema = m.census(k))
            for (const Extremum& e : *extrema)
                if (!e.minimum && e.db > peak.db) peak = Peak{e.f, e.db, k, k + 1};
    return peak;
}

// The deepest interior minimum: where the gain's slope turns from falling to rising
// between two samples, found by its root as the peak is, or a sample where the gain
// is exactly 0 (a zero on the axis met by the sweep).
std::optional<Peak> findNotch(const Measurer& m) {
    std::optional<Peak> deepest;
    auto consider = [&](Real f, Real db) {
        if (!deepest || db < deepest->db) deepest = Peak{f, db, 0, 0};
    };
    for (std::size_t k = 1; k + 1 < m.size(); ++k)
        if (m[k].db == -infinity) consider(m[k].f, m[k].db);
    for (std::size_t k = 0; k + 1 < m.size(); ++k) {
        const Real a = responseDbSlope(*m[k].r), b = responseDbSlope(*m[k + 1].r);
        if (!(a < 0 && b > 0) || m[k].db == -infinity || m[k + 1].db == -infinity) continue;
        auto f = root([&](Real x) { return m.slopeAt(x); }, m[k].f, m[k + 1].f, a, b);
        if (!f) continue;
        if (auto db = m.dbAt(*f)) consider(*f, *db);
    }
    for (std::size_t k = 0; k + 1 < m.size(); ++k)
        if (const auto* extrema = m.census(k))
            for (const Extremum& e : *extrema)
                if (e.minimum) consider(e.f, e.db);
    return deepest;
}

// The nearest frequency beyond the peak (downwards for direction -1, upwards for +1)
// where the gain falls to target; nothing when it stays above it to the range's end.
std::optional<Real> edge(const Measurer& m, const Peak& peak, Real target, int direction) {
    Real innerF = peak.frequency, innerDb = peak.db;
    long k = direction < 0 ? static_cast<long>(peak.below) : static_cast<long>(peak.above);
    if (m[k].f == peak.frequency) k += direction;
    auto below = [&](Real x) -> std::optional<Real> {
        auto db = m.dbAt(x);
        if (!db) return std::nullopt;
        return *db - target;
    };
    auto slope = [&](Real x) { return m.slopeAt(x); };
    for (; k >= 0 && k < static_cast<long>(m.size()); k += direction) {
        // A step of the census: the crossing nearest the peak between its extrema.
        if (const auto* extrema = m.census(static_cast<std::size_t>(direction > 0 ? k - 1 : k))) {
            const bool up = direction > 0;
            auto found = censusCrossings(m, *extrema, up ? innerF : m[k].f, up ? innerDb : m[k].db, up ? m[k].f : innerF,
                                         up ? m[k].db : innerDb, target);
            if (!found.empty()) return up ? found.front() : found.back();
            innerF = m[k].f;
            innerDb = m[k].db;
            continue;
        }
        // A dip below the level between this sample and the last, both above it.
        if (m[k].db > target && innerF != peak.frequency) {
            const long j = k - direction;
            const long lo = std::min(j, k), hi = std::max(j, k);
            auto dip = crossings(below, slope, m[lo].f, m[hi].f, m[lo].db - target, m[hi].db - target,
                                 responseDbSlope(*m[lo].r), responseDbSlope(*m[hi].r));
            if (!dip.empty()) return direction > 0 ? dip.front() : dip.back();
        }
        if (m[k].db < target) {
            Real a = std::min(innerF, m[k].f), b = std::max(innerF, m[k].f);
            Real ha = (a == innerF ? innerDb : m[k].db) - target, hb = (b == innerF ? innerDb : m[k].db) - target;
            return root([&](Real x) -> std::optional<Real> {
                auto db = m.dbAt(x);
                if (!db) return std::nullopt;
                return *db - target;
            }, a, b, ha, hb);
        }
        innerF = m[k].f;
        innerDb = m[k].db;
    }
    return std::nullopt;
}

}  // namespace

Real responseDb(const Response& r) {
    Real m = squaredMagnitude(r.v);
    return m == 0 ? -infinity : 10 * std::log10(m);
}

Real responseDbSlope(const Response& r) {
    auto d = logDerivative(r);
    return d ? dbPerNeper * d->re : 0;
}

Real responsePhaseSlope(const Response& r) {
    auto d = logDerivative(r);
    return d ? degreesPerRadian * d->im : 0;
}

Measurements measure(const std::vector<Real>& frequencies, bool logarithmicAxis, Real radiansPerUnit, Real levelDb,
                     const ResponseAt& at, LevelFrom from, const std::vector<numeric::Complex>& roots) {
    Measurements out;
    out.levelDb = levelDb;
    if (frequencies.size() < 2) return out;
    Measurer m(frequencies, radiansPerUnit, at);
    if (!m.complete()) return out;
    m.takeCensus(roots);

    const Peak peak = findPeakWithCensus(m);
    out.peakGainDb = peak.db;
    out.peakFrequency = peak.frequency;
    // At or above the peak no band edge exists, and below a level that the rounding of
    // the gain alone crosses (a thousand units of its last bit) the edge found would be
    // the peak itself: none is made up beside it.
    const Real reference = from == LevelFrom::peak ? peak.db : from == LevelFrom::start ? m[0].db : 0;
    const Real target = reference - levelDb;
    const Real resolution = 1024 * std::numeric_limits<Real>::epsilon() * std::max<Real>(1, std::fabs(peak.db));
    if (peak.db - target > resolution && std::isfinite(target)) {
        out.lowerEdge = edge(m, peak, target, -1);
        out.upperEdge = edge(m, peak, target, +1);
    }
    if (auto notch = findNotch(m)) {
        out.notchFrequency = notch->frequency;
        out.notchDb = notch->db;
    }
    if (out.lowerEdge && out.upperEdge) {
        out.bandwidth = *out.upperEdge - *out.lowerEdge;
        out.centreFrequency = logarithmicAxis ? std::sqrt(*out.lowerEdge * *out.upperEdge)
                                              : (*out.lowerEdge + *out.upperEdge) / 2;
        if (*out.bandwidth > 0) out.q = *out.centreFrequency / *out.bandwidth;
    }

    auto dbMinus = [&](Real x) { return m.dbAt(x); };
    auto dbSlope = [&](Real x) { return m.slopeAt(x); };
    for (std::size_t k = 0; k + 1 < m.size(); ++k) {
        Real a = m[k].db, b = m[k + 1].db;
        if (a == 0 && (k == 0 || m[k - 1].db != 0)) out.unityCrossings.push_back(m[k].f);
        if (const auto* extrema = m.census(k)) {
            // The samples' own zeros are taken apart, as above.
            for (Real f : censusCrossings(m, *extrema, m[k].f, a, m[k + 1].f, b, 0))
                if (f != m[k].f && f != m[k + 1].f) out.unityCrossings.push_back(f);
        } else if (a != 0 && b != 0) {
            for (Real f : crossings(dbMinus, dbSlope, m[k].f, m[k + 1].f, a, b, responseDbSlope(*m[k].r),
                                    responseDbSlope(*m[k + 1].r)))
                out.unityCrossings.push_back(f);
        }
    }
    if (m[m.size() - 1].db == 0) out.unityCrossings.push_back(m[m.size() - 1].f);
    if (!out.unityCrossings.empty()) {
        out.unityGainFrequency = out.unityCrossings.front();
        // The phase where the gain first crosses 0 dB, found between the same samples.
        std::size_t k = 0;
        while (k + 2 < m.size() && m[k + 1].f < *out.unityGainFrequency) ++k;
        if (auto phase = m.phaseAt(*out.unityGainFrequency, k)) out.phaseMarginDegrees = 180 + *phase;
    }

    // The first crossing of -180 degrees between two points of step k.
    auto crossover = [&](const Sample& lo, const Sample& hi, std::size_t k) -> std::optional<Real> {
        Real a = lo.phase + 180, b = hi.phase + 180;
        if (a == 0) return lo.f;
        if (b == 0) return hi.f;
        if (!opposite(a, b)) return std::nullopt;
        return root([&](Real x) -> std::optional<Real> {
            auto p = m.phaseAt(x, k);
            if (!p) return std::nullopt;
            return *p + 180;
        }, lo.f, hi.f, a, b);
    };
    for (std::size_t k = 0; k + 1 < m.size() && !out.phaseCrossoverFrequency; ++k) {
        std::optional<Real> f;
        if (const auto* points = m.censusPoints(k)) {
            for (std::size_t i = 0; i + 1 < points->size() && !f; ++i) f = crossover((*points)[i], (*points)[i + 1], k);
        } else {
            f = crossover(m[k], m[k + 1], k);
        }
        if (!f) continue;
        out.phaseCrossoverFrequency = *f;
        if (auto db = m.dbAt(*f)) out.gainMarginDb = -*db;
    }
    return out;
}

}  // namespace analysis
