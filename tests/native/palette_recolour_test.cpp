// The palette tool's recolouring in OKLab: colours go there and back unchanged, a hue turn
// moves the hue and keeps the lightness, so that each shading ramp of the game's palette
// keeps the order of its lightness, and only the ranges asked for change.
#include <gtest/gtest.h>

#include <cmath>

#include "preview.h"
#include "recolour.h"
#include "palette_test_game.h"

namespace {

constexpr double pi = 3.14159265358979323846;

double hue_of(const Oklab &c) { return std::atan2(c.b, c.a) * 180.0 / pi; }
double chroma_of(const Oklab &c) { return std::hypot(c.a, c.b); }

double hue_distance(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

TEST(PaletteRecolour, EveryColourOfTheGamesPaletteGoesThereAndBack) {
    const palette_t stock = palette_test::stock();
    for (uint32_t i = 0; i < 256; ++i) {
        const Oklab lab = oklab_from_rgb(stock[i]);
        EXPECT_TRUE(oklab_in_gamut(lab)) << i;
        EXPECT_EQ(rgb_from_oklab(lab), stock[i]) << i;
    }
    EXPECT_NEAR(oklab_from_rgb(0xFFFFFF).l, 1.0, 1e-4);
    EXPECT_NEAR(oklab_from_rgb(0x000000).l, 0.0, 1e-9);
    EXPECT_NEAR(chroma_of(oklab_from_rgb(0x808080)), 0.0, 1e-4);
}

TEST(PaletteRecolour, AHueTurnKeepsLightnessAndTheOrderOfEveryRamp) {
    const palette_t stock = palette_test::stock();
    Ramp ramps[256];
    const uint32_t n = palette_ramps(stock, ramps);
    for (double turn : {45.0, 90.0, 180.0, 270.0, -120.0}) {
        for (double saturation : {1.0, 1.6}) {
            const Adjustment a{10, 245, turn, saturation, 1.0};
            const palette_t out = recolour_palette(stock, &a, 1);
            for (uint32_t i = 10; i <= 245; ++i) {
                const Oklab before = oklab_from_rgb(stock[i]), after = oklab_from_rgb(out[i]);
                // The lightness stays (what 8-bit rounding moves aside).
                ASSERT_NEAR(after.l, before.l, 0.01) << "turn " << turn << ", index " << i;
                // Where the colour stays colourful enough to have a hue, it is turned.
                if (chroma_of(before) > 0.05 && chroma_of(after) > 0.05)
                    ASSERT_LT(hue_distance(hue_of(after), hue_of(before) + turn), 6.0)
                        << "turn " << turn << ", index " << i;
            }
            for (uint32_t r = 0; r < n; ++r) {
                for (uint32_t k = 1; k < ramps[r].count; ++k) {
                    const uint32_t i = ramps[r].first + k;
                    const double step_before = oklab_from_rgb(stock[i]).l - oklab_from_rgb(stock[i - 1]).l;
                    const double step_after = oklab_from_rgb(out[i]).l - oklab_from_rgb(out[i - 1]).l;
                    if (std::fabs(step_before) > 0.02)
                        ASSERT_GT(step_before * step_after, 0.0) << "a ramp turns back at index " << i << ", turn " << turn;
                }
            }
        }
    }
}

TEST(PaletteRecolour, OnlyTheRangesAskedForChangeEachByItsOwnAdjustment) {
    const palette_t stock = palette_test::stock();
    const Adjustment ranges[] = {{10, 45, 120, 1, 1}, {100, 120, 0, 0, 1}, {200, 245, 0, 1, 0.5}};
    const palette_t out = recolour_palette(stock, ranges, 3);
    for (uint32_t i = 0; i < 256; ++i) {
        const bool in_range = (i >= 10 && i <= 45) || (i >= 100 && i <= 120) || (i >= 200 && i <= 245);
        if (!in_range) EXPECT_EQ(out[i], stock[i]) << i;
    }
    for (uint32_t i = 100; i <= 120; ++i) {   // saturation 0: the greys of the same lightness
        const uint32_t c = out[i];
        EXPECT_LE(std::abs(int(c >> 16 & 0xFF) - int(c & 0xFF)), 1) << i;
        EXPECT_LE(std::abs(int(c >> 8 & 0xFF) - int(c & 0xFF)), 1) << i;
    }
    for (uint32_t i = 200; i <= 245; ++i)
        EXPECT_NEAR(oklab_from_rgb(out[i]).l, oklab_from_rgb(stock[i]).l * 0.5, 0.01) << i;
    int changed = 0;
    for (uint32_t i = 10; i <= 45; ++i) changed += out[i] != stock[i];
    EXPECT_GT(changed, 30);
    // Asking for nothing changes nothing.
    const Adjustment none = default_adjustment;
    EXPECT_EQ(recolour_palette(stock, &none, 1), stock);
}

TEST(PaletteRecolour, TheRampsOfTheGamesPaletteAreItsCubeRowsAndItsGreys) {
    const palette_t stock = palette_test::stock();
    Ramp ramps[256];
    const uint32_t n = palette_ramps(stock, ramps);
    ASSERT_EQ(n, 2u + 36u + 1u);
    EXPECT_EQ(ramps[0].first, 0u);
    EXPECT_EQ(ramps[0].count, 10u);
    for (uint32_t r = 1; r <= 36; ++r) {
        EXPECT_EQ(ramps[r].first, 10 + 6 * (r - 1));
        EXPECT_EQ(ramps[r].count, 6u);
    }
    EXPECT_EQ(ramps[37].first, 226u);
    EXPECT_EQ(ramps[37].count, 20u);
    EXPECT_EQ(ramps[38].first, 246u);
    EXPECT_EQ(ramps[38].count, 10u);
    // Any palette is cut into ramps that cover 10..245 once, none longer than the limit.
    palette_t noise{};
    for (uint32_t i = 0; i < 256; ++i) noise[i] = (i * 2654435761u) >> 8 & 0xFFFFFF;
    const uint32_t m = palette_ramps(noise, ramps);
    uint32_t next = 10;
    for (uint32_t r = 1; r + 1 < m; ++r) {
        EXPECT_EQ(ramps[r].first, next);
        EXPECT_LE(ramps[r].count, longest_ramp);
        next += ramps[r].count;
    }
    EXPECT_EQ(next, 246u);
}

}  // namespace
