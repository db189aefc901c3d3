#include "graph/response_curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "graph/graph_rig.hpp"
#include "analysis/group_delay.hpp"
#include "numeric/derivative.hpp"
#include "shell/number_text.hpp"

using graphtest::makeRig;
using Cx = std::complex<long double>;

namespace {

constexpr Real pi = numeric::pi;

// The fifth-order Butterworth ladder with its exact values: its output 0.5/B5(s) has
// the poles exp(jπ(2k + 4)/10).
std::string exactButterworth5() {
    std::string text = "3\nZ1 0 1 1 1\n";
    const char* names[] = {"C1 1 0 ", "L2 1 2 ", "C3 2 0 ", "L4 2 3 ", "C5 3 0 "};
    for (int k = 1; k <= 5; ++k) {
        char value[40];
        std::snprintf(value, sizeof value, "%.21Lg", 2 * sinl((2 * k - 1) * pi / 10));
        text += names[k - 1] + std::string(value) + "\n";
    }
    return text + "RL 3 0 1\n";
}

Real closedPhase(Real omega) {
    Real a = 0;
    for (int k = 1; k <= 5; ++k) a -= std::arg(Cx(0, omega) - std::polar(1.0L, pi * (2 * k + 4) / 10));
    return a * 180 / pi;
}
Real closedDelay(Real omega) {
    Real t = 0;
    for (int k = 1; k <= 5; ++k) {
        Cx p = std::polar(1.0L, pi * (2 * k + 4) / 10);
        t += -p.real() / std::norm(Cx(0, omega) - p);
    }
    return t;
}

std::vector<std::uint8_t> frame() {
    const auto& pixels = picture::framebuffer().pixels;
    return {pixels.begin(), pixels.end()};
}

bool hasText(std::string_view wanted) {
    for (const auto& t : picture::framebuffer().texts)
        if (t.text == wanted) return true;
    return false;
}

int pixelsOf(const graphtest::Rig& r, int colour) {
    int n = 0;
    for (int y = 0; y <= r.height(); ++y)
        for (int x = 0; x <= r.width(); ++x) n += r.at(x, y) == colour;
    return n;
}

}  // namespace

// Keys D, U and L each switched on and off again leave the classic frame, pixel for
// pixel and text for text.
TEST(ResponseCurves, KeysSwitchedOffAgainGiveTheClassicFrame) {
    auto classic = makeRig();
    classic->load(graphtest::butterworth5, 3);
    classic->show();
    const auto pixels = frame();
    const auto texts = picture::framebuffer().texts;

    auto r = makeRig();
    r->load(graphtest::butterworth5, 3);
    r->show({'D', 'U', 'L', 'D', 'U', 'L'});
    EXPECT_EQ(frame(), pixels);
    ASSERT_EQ(picture::framebuffer().texts.size(), texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(picture::framebuffer().texts[k].text, texts[k].text);

    r->show({'D'});
    EXPECT_NE(frame(), pixels);
}

// The pass with U and D keeps every point's slopes; the phase it follows and the delay
// it draws are the closed form's, on 640 segments from 0.05 to 20 rad/s.
TEST(ResponseCurves, TheGraphsPhaseAndDelayAreTheClosedForms) {
    auto r = makeRig();
    r->load(exactButterworth5(), 3, 640);
    r->settings.startFrequency = 0.05L;
    r->settings.endFrequency = 20;
    r->settings.resolution = 1;
    r->show({'U', 'D'});
    ASSERT_TRUE(r->settings.continuousPhaseOn && r->settings.delayCurveOn);
    std::vector<int> points;
    for (int i = 0; i <= 640; ++i) {
        ASSERT_TRUE(r->store.hasSlope(i)) << i;
        points.push_back(i);
    }
    const graph::ResponseCurves rc = graph::followResponse(r->ws, points);
    for (std::size_t k = 0; k < points.size(); ++k) {
        Real omega = platform::withFpTraps([&] { return graph::pointOmega(r->ws, points[k]); });
        EXPECT_NEAR(rc.degrees[k], closedPhase(omega), 1e-9L) << omega;
        EXPECT_NEAR(rc.delays[k], closedDelay(omega), 1e-12L * closedDelay(omega)) << omega;
    }
    EXPECT_LT(rc.degrees.back(), -400);  // well past the wrapped range
    // The phase scale follows the curve down: a multiple of 90 degrees at or below it.
    const graph::ValueScale scale = graph::phaseScaleFor(rc.degrees);
    EXPECT_EQ(scale.top, 0);
    EXPECT_EQ(scale.bottom, -450);
    EXPECT_NEAR(r->plot.yPerDegree, Real(-r->height()) / 450, 1e-15L);
    // The delay in its own colour, its scale written at the right edge.
    EXPECT_GT(pixelsOf(*r, r->layout.delayColour), 200);
    EXPECT_TRUE(hasText("0 s"));
}

// The solutions and their slopes move together when the axis is zoomed and panned: the
// slopes of every point still ready are those of its new frequency.
TEST(ResponseCurves, ZoomAndPanMoveTheSlopesWithTheValues) {
    auto r = makeRig();
    r->load(graphtest::butterworth5, 3, 64);
    r->settings.resolution = 1;
    r->show({'D', 'A', 0, platform::scanRight, 'R'});
    int checked = 0;
    for (int i = 0; i <= 64; ++i) {
        if (!r->store.hasSlope(i)) continue;
        Real omega = platform::withFpTraps([&] { return graph::pointOmega(r->ws, i); });
        auto fresh = numeric::solveNodeWithSlope(r->circuit, r->ota, {0, omega}, r->storage, 3);
        ASSERT_TRUE(fresh);
        const numeric::Complex kept = r->store.slope(i, r->plot.outputVariable);
        EXPECT_NEAR(kept.re, fresh->slope.re, 1e-12L * std::fabs(fresh->slope.re) + 1e-18L) << i;
        EXPECT_NEAR(kept.im, fresh->slope.im, 1e-12L * std::fabs(fresh->slope.im) + 1e-18L) << i;
        ++checked;
    }
    EXPECT_EQ(checked, 65);
}

// No two texts of the frame share a pixel, nor the cells (with one free either side)
// that the text presenter writes them in on an 80 x 25 screen.
void expectTextsApart() {
    const auto& texts = picture::framebuffer().texts;
    const double cw = (picture::maxX() + 1) / 80.0, ch = (picture::maxY() + 1) / 25.0;
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const auto &a = texts[i], &b = texts[j];
            // (Lines one under the other at one x the presenter writes as one block.)
            if (a.x == b.x && std::abs(a.y - b.y) <= 12) continue;
            const bool pixels = a.left < b.right && b.left < a.right && a.top < b.bottom - 1 && b.top < a.bottom - 1;
            EXPECT_FALSE(pixels) << a.text << " / " << b.text;
            const int rowA = int((a.top + a.bottom) / 2.0 / ch), rowB = int((b.top + b.bottom) / 2.0 / ch);
            if (rowA != rowB) continue;
            const long colA = std::lround((a.left + a.right) / 2.0 / cw - a.text.size() / 2.0);
            const long colB = std::lround((b.left + b.right) / 2.0 / cw - b.text.size() / 2.0);
            const bool cells = colA - 1 < colB + long(b.text.size()) && colB - 1 < colA + long(a.text.size());
            EXPECT_FALSE(cells) << a.text << " / " << b.text;
        }
}

// L writes the values along the axes in engineering notation: frequencies under the
// plot (the decade and 2 and 5 between), gains in the left margin with "dB" once, the
// phase's degrees inside its left edge; the classic numbers of the limits give way.
TEST(ResponseCurves, LabelsAlongTheAxes) {
    auto r = makeRig();
    r->load(graphtest::butterworth5, 3);
    r->show();
    const std::string degrees(std::string_view("°"_cp));
    const std::string labels[] = {"200m", "500m", "1", "2", "5", "-20", "-50", "0", "dB", "90" + degrees,
                                  "-90" + degrees, "rad/s"};
    for (const auto& t : labels) {
        if (t != "rad/s" && t != "dB") {  // (the classic has those two)
            EXPECT_FALSE(hasText(t)) << t;
        }
    }
    EXPECT_TRUE(hasText("10.00"));
    r->show({'L'});
    for (const auto& t : labels) EXPECT_TRUE(hasText(t)) << t;
    EXPECT_FALSE(hasText("10.00"));
    EXPECT_FALSE(hasText("2.00E-0001"));
    EXPECT_TRUE(hasText("No: 3"));
    expectTextsApart();
    // The delay's values in one prefix, each with its unit.
    r->show({'D'});
    EXPECT_TRUE(hasText("6 s"));
    expectTextsApart();
}

// The legend names what the pass drew, and while a value is stepped (keys M and N) the
// stepped element at its present value; it covers no other text.
TEST(ResponseCurves, TheLegendNamesTheCurvesAndTheSteppedValue) {
    auto r = makeRig();
    r->load(graphtest::butterworth5, 3);
    r->show({'L'});
    EXPECT_TRUE(hasText("ganho No: 3"));
    EXPECT_TRUE(hasText("fase No: 3"));
    EXPECT_FALSE(hasText("atraso No: 3"));
    r->sweep.sweepActive = true;
    r->sweep.sweepElement = 4;  // C3 of 2 F
    r->sweep.sweepParameter = 1;
    r->show({'D'});
    EXPECT_TRUE(hasText("atraso No: 3"));
    EXPECT_TRUE(hasText("C3 = 2"));
    expectTextsApart();
    // A reference curve kept with S: its netlist's name, in the accent colour.
    auto& ref = r->reference;
    ref.referencePresent = true;
    ref.referenceLastPoint = 320;
    ref.referenceResolution = 1;
    ref.referencePixelsPerPoint = r->plot.pixelsPerPoint;
    ref.referenceNetlistName = "OUTRA";
    for (auto& v : ref.referenceCurve) v = {0.01L, 0};
    r->show();
    const std::string entry = std::string(std::string_view("referência OUTRA"_cp));
    bool found = false;
    for (const auto& t : picture::framebuffer().texts)
        if (t.text == entry) found = t.colour == r->layout.accentColour;
    EXPECT_TRUE(found);
    expectTextsApart();
    r->show({'L'});  // off again: no legend
    EXPECT_FALSE(hasText("ganho No: 3"));
}

// With the delay shown the cursor's box adds a line "τ:" with the point's delay.
TEST(ResponseCurves, TheCursorReadsTheDelay) {
    auto r = makeRig();
    r->load(graphtest::butterworth5, 3);
    r->show({' '});
    const std::string tauMark(std::string_view("τ:"_cp));
    for (const auto& t : picture::framebuffer().texts) EXPECT_NE(t.text.rfind(tauMark, 0), 0u) << t.text;
    r->show({'D', ' '});
    const int v = r->plot.outputVariable;
    const Real tau = analysis::groupDelay(r->store.value(0, v), r->store.slope(0, v));
    EXPECT_GT(tau, 0);
    EXPECT_TRUE(hasText(tauMark + " " + shell::scientificText(tau, 12) + " s")) << double(tau);
}

// The delay stays on over a store made anew (command H): the next pass gives it slopes.
TEST(ResponseCurves, TheDelayOutlivesANewStore) {
    auto r = makeRig();
    r->load(graphtest::butterworth5, 3, 64);
    r->show({'D'});
    const int drawn = pixelsOf(*r, r->layout.delayColour);
    EXPECT_GT(drawn, 100);
    response::releaseCurveStore(r->store);
    response::allocateCurveStore(r->store, 64, r->circuit.variableCount);
    EXPECT_FALSE(r->store.slopesAllocated);
    r->show();
    EXPECT_TRUE(r->settings.delayCurveOn);
    EXPECT_EQ(pixelsOf(*r, r->layout.delayColour), drawn);
}
