// The palette bitmap the tool writes: what the module's colour-table reader takes from it
// is the palette, its pixels show the 16 x 16 grid, and the read-back refuses bitmaps the
// module would refuse.
#include <gtest/gtest.h>

#include "palette_bitmap.h"
#include "palette_test_game.h"

namespace {

TEST(PaletteBitmap, TheModuleReadsThePaletteBackAndEditorsSeeItsGrid) {
    palette_t colours{};
    for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x010305u) & 0xFFFFFF;
    const std::vector<uint8_t> file = palette_bitmap(colours);
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 128 * 128);
    palette_t back{};
    BmpCheck check;
    ASSERT_EQ(module_palette(file, palette_test::stock(), &back, &check), 1);
    EXPECT_EQ(check, BmpCheck::usable);
    EXPECT_EQ(back, colours);
    // Bottom-up rows: the top-left swatch is index 0, the bottom-right 255.
    const uint32_t pixels = 14 + 40 + 1024;
    auto at = [&](int x, int y) { return file[pixels + size_t(127 - y) * 128 + size_t(x)]; };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(127, 127), 255);
    EXPECT_EQ(at(8 * 5 + 3, 8 * 2 + 7), 2 * 16 + 5);
}

TEST(PaletteBitmap, TheReadBackRefusesWhatTheModuleRefuses) {
    const palette_t stock = palette_test::stock();
    palette_t colours{};
    for (uint32_t i = 0; i < 256; ++i) colours[i] = 0x102030 + i;
    std::vector<uint8_t> cut = palette_bitmap(colours);
    cut.resize(600);   // inside the colour table: the module reads this prefix and refuses it
    BmpCheck check;
    EXPECT_EQ(module_palette(cut, stock, nullptr, &check), 0);
    EXPECT_EQ(check, BmpCheck::pixels_past_end);   // the file ends before its pixels
    const std::vector<uint8_t> tiny(53, 'B');
    EXPECT_EQ(module_palette(tiny, stock, nullptr, &check), 0);
    EXPECT_EQ(check, BmpCheck::too_short);
    // A table of 16 colours is completed from the game's palette, as the module does.
    const std::vector<uint8_t> small = bmp_writer::make_bmp(colours.data(), 16, {4, 4, 40, 1, 8, 0, 16});
    palette_t back{};
    ASSERT_EQ(module_palette(small, stock, &back, &check), 1);
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(back[i], i < 16 ? colours[i] : stock[i]) << i;
}

}  // namespace
