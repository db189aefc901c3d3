/*
 * Checks the conversions between sweep values and plot pixels: gain and phase of a complex value,
 * rounding to integers and 16-bit pixels, the frequency axis in both directions, and the heights
 * of gains and phases. The axis tests share one fixture: a test changes its settings, calls setUp,
 * then reads positions and frequencies through the plot state that setUp filled. Setting up runs
 * under floating-point traps, so a fault there surfaces as a ProgramEnd exception instead of a
 * silent NaN or infinity.
 */
#include "graph/scales.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "platform/program_end.hpp"

using namespace graph;

namespace {

// A plot area of 576 x 480 pixels: the gain scale of a -60..20 dB axis is exactly
// 6 pixels per dB, so positions can be checked to the pixel.
ScreenLayout testLayout() {
    ScreenLayout l;
    l.plotLeft = 64;
    l.plotRight = 640;
    l.plotTop = 0;
    l.plotBottom = 480;
    return l;
}

// The plot outlives each setUp, so a test can change the settings, set up again and see what
// carries over from the earlier scales.
struct Scaled {
    AnalysisSettings settings;
    PlotState plot;
    ScreenLayout layout = testLayout();
    void setUp() {
        platform::withFpTraps([&] {
            setUpPhaseScale(plot, layout);
            setUpScales(plot, settings, layout);
        });
    }
};

// Being a plain function pointer, f can only be a lambda without captures. The result 0 means that
// f returned without a ProgramEnd.
int codeOf(void (*f)()) {
    try {
        platform::withFpTraps(f);
    } catch (const platform::ProgramEnd& e) {
        return e.code;
    }
    return 0;
}

}  // namespace

struct ValueCase {
    Real re, im;
    Real db, degrees;
};

TEST(Scales, GainAndPhaseOfSpecialValues) {
    // The floor is 1e-19, since 20 log10(1e-19) = -380. It replaces smaller real parts, negative
    // ones included, which is why -1e-20 + j gives 90 degrees.
    const ValueCase cases[] = {
        {0, 0, -380, 0},              // zero: the floor of the real part
        {0, 1, 0, 90},                // zero real part counts as tiny positive
        {0, -1, 0, -90},
        {-1, 0, 0, -180},             // -180, never +180
        {-1, -0.0L, 0, -180},
        {-1, 1e-30L, 0, -180},        // rounds to 180 itself: the same angle, -180
        {-1, 1, 3.0102999566398120, 135},
        {-1, -1, 3.0102999566398120, -135},
        {1, 0, 0, 0},
        {3, 4, 13.979400086720376, 53.130102354155979},
        {1e-20L, 0, -380, 0},          // below the floor
        {-1e-20L, 1, 0, 90},           // a tiny negative real part is floored too
    };
    for (const auto& c : cases) {
        Real db = 0, deg = 0;
        platform::withFpTraps([&] {
            db = gainDb(c.re, c.im);
            deg = phaseDegrees(c.re, c.im);
        });
        EXPECT_NEAR(static_cast<double>(db), static_cast<double>(c.db), 1e-12) << c.re << "+j" << c.im;
        EXPECT_NEAR(static_cast<double>(deg), static_cast<double>(c.degrees), 1e-12) << c.re << "+j" << c.im;
        // Compared as Real, before any rounding to double, so a phase of 180 itself fails: the
        // range is half open.
        EXPECT_GE(deg, -180);
        EXPECT_LT(deg, 180);
    }
}

TEST(Scales, NearestIntegerTiesGoToEven) {
    const std::pair<Real, int> cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2},
                                          {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-7.6L, -8}};
    for (auto [v, n] : cases) EXPECT_EQ(nearestInteger(v), n) << v;
}

TEST(Scales, PixelsTakeTheLow16Bits) {
    // Out-of-range values wrap and are not clamped: 70000 becomes 4464, and 32768, one past the
    // largest 16-bit value, becomes the smallest.
    EXPECT_EQ(pixel(70000), 70000 - 65536);
    EXPECT_EQ(pixel(-1000), -1000);
    EXPECT_EQ(pixel(32768), -32768);
}

TEST(Scales, NearestIntegerBeyond32BitsIsAnInvalidOperation) {
    // The exception flags are sticky, so they are cleared before each probe. These two calls run
    // outside withFpTraps and only raise the flag; the last check makes the same fault end in a
    // ProgramEnd.
    std::feclearexcept(FE_ALL_EXCEPT);
    nearestInteger(3e9L);
    EXPECT_TRUE(std::fetestexcept(FE_INVALID));
    std::feclearexcept(FE_ALL_EXCEPT);
    nearestInteger(2e9L);
    EXPECT_FALSE(std::fetestexcept(FE_INVALID));
    EXPECT_EQ(codeOf([] { nearestInteger(-3e9L); }), platform::codeInvalidOperation);
}

TEST(Scales, DefaultAxisPutsPoint160AtOne) {
    Scaled s;
    s.setUp();
    Real f0 = 0, f160 = 0, f320 = 0;
    platform::withFpTraps([&] {
        f0 = pointFrequency(s.plot, s.settings, 0);
        f160 = pointFrequency(s.plot, s.settings, 160);
        f320 = pointFrequency(s.plot, s.settings, 320);
    });
    // The tolerances are finer than the spacing of doubles at these values, so each result must
    // round to the very same double. Point 160 is halfway, and on a logarithmic axis that is the
    // geometric mean, sqrt(0.2 * 5) = 1.
    EXPECT_NEAR(static_cast<double>(f0), 0.2, 1e-17);
    EXPECT_NEAR(static_cast<double>(f160), 1.0, 1e-17);
    EXPECT_NEAR(static_cast<double>(f320), 5.0, 1e-16);
    EXPECT_FALSE(s.settings.linearScale);
    EXPECT_EQ(s.plot.pixelsPerPoint, 576.0L / 320);
    // Positions count from the left edge of the plot, not of the screen: the end frequency lands
    // on 576, not on 640.
    EXPECT_EQ(frequencyX(s.plot, s.settings, 1.0L), 288);
    EXPECT_EQ(frequencyX(s.plot, s.settings, 0.2L), 0);
    EXPECT_EQ(frequencyX(s.plot, s.settings, 5.0L), 576);
    EXPECT_EQ(pointX(s.plot.pixelsPerPoint, 160), 288);
    EXPECT_EQ(pointX(s.plot.pixelsPerPoint, 5), 9);  // 9.0 exactly
    EXPECT_EQ(pointX(s.plot.pixelsPerPoint, 1), 2);  // 1.8
}

TEST(Scales, MirroredAxisRunsHigherFrequenciesLeft) {
    Scaled s;
    s.settings.startFrequency = 5;
    s.settings.endFrequency = 0.2L;
    s.setUp();
    EXPECT_NEAR(static_cast<double>(pointFrequency(s.plot, s.settings, 0)), 5.0, 1e-16);
    EXPECT_NEAR(static_cast<double>(pointFrequency(s.plot, s.settings, 160)), 1.0, 1e-17);
    EXPECT_NEAR(static_cast<double>(pointFrequency(s.plot, s.settings, 320)), 0.2, 1e-17);
    EXPECT_LT(frequencyX(s.plot, s.settings, 4), frequencyX(s.plot, s.settings, 2));
    EXPECT_EQ(frequencyX(s.plot, s.settings, 5), 0);
}

TEST(Scales, NonPositiveLimitTurnsTheAxisLinearForGood) {
    Scaled s;
    s.settings.startFrequency = 0;
    s.settings.endFrequency = 100;
    s.setUp();
    EXPECT_TRUE(s.settings.linearScale);
    EXPECT_NEAR(static_cast<double>(pointFrequency(s.plot, s.settings, 160)), 50, 1e-15);
    EXPECT_EQ(frequencyX(s.plot, s.settings, 25), 144);
    // The set-up itself stored the linear flag in the settings and does not clear it. The midpoint
    // is therefore (1 + 100) / 2 = 50.5, where a logarithmic axis would give 10.
    s.settings.startFrequency = 1;  // positive again: the axis stays linear
    s.setUp();
    EXPECT_TRUE(s.settings.linearScale);
    EXPECT_NEAR(static_cast<double>(pointFrequency(s.plot, s.settings, 160)), 50.5, 1e-15);

    Scaled negativeEnd;
    negativeEnd.settings.endFrequency = -3;
    negativeEnd.setUp();
    EXPECT_TRUE(negativeEnd.settings.linearScale);
}

TEST(Scales, GainAndPhaseMapToThePlotHeight) {
    Scaled s;
    s.settings.maxGainDb = 20;
    s.settings.minGainDb = -60;
    s.setUp();
    // At 6 pixels per dB, y = (20 - g) * 6, so -25 dB lies at 270. Far values are limited: 1000 dB
    // would lie at -5880 but stops at -4000, while 40 dB keeps its place above the plot.
    const std::pair<Real, int> gains[] = {{20, 0}, {-60, 480}, {-25, 270}, {0, 120},
                                          {1000, -4000}, {-1000, 5000}, {40, -120}};
    for (auto [g, y] : gains) EXPECT_EQ(gainY(s.plot, g), y) << g;
    // The cursor's height is held to the plot itself, 0 to 480.
    const std::pair<Real, int> cursor[] = {{20, 0}, {-60, 480}, {-25, 270}, {1000, 0}, {-1000, 480}, {40, 0}};
    for (auto [g, y] : cursor) EXPECT_EQ(cursorGainY(s.plot, s.layout, g), y) << g;
    // 360 degrees span 480 pixels, so -135 lies at 315 * 480 / 360 = 420.
    const std::pair<Real, int> phases[] = {{180, 0}, {0, 240}, {-180, 480}, {90, 120}, {-135, 420}};
    for (auto [d, y] : phases) EXPECT_EQ(phaseY(s.plot, d), y) << d;
}

TEST(Scales, ClosedRangesNeitherFaultNorMoveTheScale) {
    Scaled s;
    // This first set-up supplies the gain scale that the closed range below must leave as it is.
    s.setUp();
    Real yPerDb = s.plot.yPerDb, yAtZero = s.plot.yAtZeroDb;
    s.settings.maxGainDb = s.settings.minGainDb = -20;
    s.settings.startFrequency = s.settings.endFrequency = 3;
    s.setUp();  // faults would end the test with ProgramEnd
    EXPECT_EQ(s.plot.yPerDb, yPerDb);
    EXPECT_EQ(s.plot.yAtZeroDb, yAtZero);
    for (int i : {0, 77, 320}) EXPECT_EQ(pointFrequency(s.plot, s.settings, i), 3);

    s.settings.linearScale = true;
    s.setUp();
    for (int i : {0, 160, 320}) EXPECT_EQ(pointFrequency(s.plot, s.settings, i), 3);
    // With no width to divide by, the linear axis puts its single frequency at the left edge.
    EXPECT_EQ(frequencyX(s.plot, s.settings, 3), 0);
}
