// Fuzzes the walk over a figure's garment records and ball kinds against a random image of
// game memory, read through the same reader interface the module gives the walk. The input
// is the memory at game address 0x10000 (the figure object at its start); reads outside it
// fail, as guarded reads of unmapped memory do. Names are resolved by the name rules and a
// kind taken from them.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_input.h"
#include "clothing/garment_names.h"
#include "clothing/garment_records.h"

namespace {

constexpr uint32_t image_base = 0x10000;
const uint8_t *image = nullptr;
size_t image_size = 0;

int read_image(uint32_t address, void *buffer, uint32_t length) {
    if (address < image_base || uint64_t(address) - image_base + length > image_size) return 0;
    std::memcpy(buffer, image + (address - image_base), length);
    return 1;
}

uint8_t kind_of(const char *name) {
    char normalised[garment_name_capacity];
    if (!wg18_garment_name(reinterpret_cast<const uint8_t *>(name), garment_name_scan, normalised))
        return 1;
    uint32_t h = 0;
    for (const char *c = normalised; *c; ++c) h = h * 31 + uint8_t(*c);
    return uint8_t(1 + h % 81);
}

const GarmentReader reader = {read_image, kind_of};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // An exact copy, so that a read beyond what the reader allowed is caught.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    std::memcpy(copy.get(), data, size);
    image = copy.get();
    image_size = size;

    std::unique_ptr<ClothingState> state(new ClothingState{});
    state->cloth_figure = 0x1234;   // left from another figure
    state->cloth_ball_count = 3;
    const int r = wg18_load_cloth_flags(state.get(), &reader, image_base);
    check(r == 0 || r == 1);
    if (r == 0) {
        check(state->cloth_ball_count == 0 && state->cloth_figure == 0 && state->cloth_flag_fail == 1);
        return 0;
    }
    const uint32_t t = state->cloth_ball_count;
    check(t >= 1 && t <= figure_ball_capacity && state->cloth_figure == image_base);
    bool custom = false;
    for (uint32_t i = 0; i < t; ++i) {
        check(state->cloth_flags[i] <= 81);
        custom = custom || state->cloth_flags[i] >= 2;
    }
    check(state->has_custom_cloth == (custom ? 1 : 0));
    // A ball is matched at most once; every reject stands beside a specific count.
    check(state->garment_matches <= t);
    check(state->garment_rejects <=
          state->garment_bad_vector + state->garment_bad_record + state->garment_bad_range);
    // Loaded once: asking again reads nothing and keeps the flags.
    const ClothingState before = *state;
    image_size = 0;
    check(wg18_load_cloth_flags(state.get(), &reader, image_base) == 1);
    check(std::memcmp(before.cloth_flags, state->cloth_flags, t) == 0);
    return 0;
}
