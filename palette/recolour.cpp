/*
 * Converts packed sRGB colours to OKLab and back, and recolours ranges of a palette that way.
 * recolour_palette passes the stock colour of each index in a range to recolour_colour, which
 * works on lightness, chroma and hue and lowers the chroma when sRGB cannot show the result. The
 * gamut test lets values slightly outside the cube through, and channel clamps them on the way
 * back to 8 bits.
 */
#include "recolour.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double gamut_margin = 0.5 / 255.0;   // what rounding to 8 bits takes back

double to_linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double to_srgb(double c) { return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }

struct Linear {
    double r, g, b;
};

Linear linear_from_oklab(const Oklab &lab) {
    const double l_ = lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
    const double m_ = lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
    const double s_ = lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
    // Cubing undoes the cube roots taken in oklab_from_rgb.
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

uint8_t channel(double linear) {
    const double c = to_srgb(linear < 0 ? 0 : linear > 1 ? 1 : linear);
    const long v = std::lround(c * 255.0);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Applied to linear channel values, before the sRGB curve.
bool in_unit(double v) { return v >= -gamut_margin && v <= 1.0 + gamut_margin; }

// Exact comparison with the neutral values, so that an adjustment that asks nothing skips the
// round trip and returns the input bits as they are.
bool changes(const Adjustment &a) { return a.hue != 0.0 || a.saturation != 1.0 || a.lightness != 1.0; }

}  // namespace

Oklab oklab_from_rgb(uint32_t rgb) {
    const double r = to_linear(double(rgb >> 16 & 0xFF) / 255.0);
    const double g = to_linear(double(rgb >> 8 & 0xFF) / 255.0);
    const double b = to_linear(double(rgb & 0xFF) / 255.0);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

uint32_t rgb_from_oklab(const Oklab &lab) {
    const Linear c = linear_from_oklab(lab);
    return uint32_t(channel(c.r)) << 16 | uint32_t(channel(c.g)) << 8 | channel(c.b);
}

int oklab_in_gamut(const Oklab &lab) {
    const Linear c = linear_from_oklab(lab);
    return in_unit(c.r) && in_unit(c.g) && in_unit(c.b);
}

uint32_t recolour_colour(uint32_t rgb, const Adjustment &adjust) {
    if (!changes(adjust)) return rgb;
    const Oklab lab = oklab_from_rgb(rgb);
    const double chroma = std::hypot(lab.a, lab.b) * adjust.saturation;
    const double hue = std::atan2(lab.b, lab.a) + adjust.hue * pi / 180.0;
    double lightness = lab.l * adjust.lightness;
    // A factor can push lightness past white: 0.8 * 1.5 = 1.2 becomes 1.
    lightness = lightness < 0 ? 0 : lightness > 1 ? 1 : lightness;
    const double ca = std::cos(hue), cb = std::sin(hue);
    Oklab out{lightness, chroma * ca, chroma * cb};
    if (!oklab_in_gamut(out)) {
        // The largest chroma sRGB can show at this lightness and hue (the greys, chroma 0,
        // always can).
        double low = 0, high = chroma;
        // Bisection: low is 0 or a chroma that passed the test, high one that failed it. Forty
        // halvings leave a gap of chroma / 2^40, far finer than an 8-bit step, and low is the end
        // used because it is the one that fits.
        for (int i = 0; i < 40; ++i) {
            const double mid = (low + high) / 2;
            if (oklab_in_gamut({lightness, mid * ca, mid * cb})) low = mid;
            else high = mid;
        }
        out = {lightness, low * ca, low * cb};
    }
    return rgb_from_oklab(out);
}

palette_t recolour_palette(const palette_t &stock, const Adjustment *adjustments, uint32_t count) {
    palette_t out = stock;
    for (uint32_t k = 0; k < count; ++k) {
        const Adjustment &a = adjustments[k];
        // Reads from stock and not from out, so overlapping ranges do not add up: with 10..50 and
        // then 40..60, entries 40..50 get the second adjustment alone. The test against 256 keeps
        // the index inside the table whatever last is.
        for (uint32_t i = a.first; i <= a.last && i < 256; ++i) out[i] = recolour_colour(stock[i], a);
    }
    return out;
}
