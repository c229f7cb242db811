// The colour table of an 8-bit BMP, through the module's own colour-table reader: what
// the module would take from the bitmap is what the tool takes.
#include "formats.h"

int read_bmp_table(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read) {
    read = {PaletteFormat::bmp, FormatFault::none, 0, 0, BmpCheck::usable};
    palette_t table{};
    BmpFacts facts;
    const uint32_t count = wg12_palette_from_bmp_prefix_count(&table, data, size, size, nullptr, &facts);
    if (count == 0) {
        read.fault = FormatFault::bitmap;
        read.bmp = facts.check;
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = table[i];
    read.colours = count;
    return 1;
}
