// Adobe colour tables (.act): 256 colours of three bytes (red, green, blue), 768 bytes,
// optionally followed by the number of colours used and the transparent index, each 16-bit
// big-endian (772 bytes).
#include "formats.h"

namespace {

constexpr uint32_t table_size = 768;
constexpr uint32_t extended_size = 772;

}  // namespace

int read_act(const uint8_t *data, uint32_t size, palette_t &out, FormatRead &read) {
    read = {PaletteFormat::act, FormatFault::none, 0, 0, BmpCheck::usable};
    if (!data || (size != table_size && size != extended_size)) {
        read.fault = size < table_size ? FormatFault::truncated : FormatFault::too_many;
        return 0;
    }
    uint32_t count = 256;
    if (size == extended_size) {
        count = uint32_t(data[768]) << 8 | data[769];
        if (count < 1 || count > 256) {
            read.fault = FormatFault::count;
            return 0;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint32_t(data[3 * i]) << 16 | uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2];
    read.colours = count;
    return 1;
}
