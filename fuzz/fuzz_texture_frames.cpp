// Fuzzes the walk over the game's saved frames that tells a conversion on the texture path
// from other conversions, against a random image of the stack read through the
// guarded-read interface. Input: where the image starts (four bytes), the caller's frame
// pointer as an offset into it (two bytes, which may point past it), a flag byte (bit 0:
// that frame returns to the picture load; bit 1: the frame it saved, the next two bytes'
// offset, returns to the texture load; bit 2: the saved frame pointer is 0), then the
// image. The walk answers as the rule restated here does.
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "texture/texture_sites.h"

namespace {

void put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Two words at `address`: a frame's saved frame pointer and return address.
bool frame_at(const MemoryImage &m, uint32_t address, uint32_t *saved, uint32_t *returns) {
    if (!m.holds(address, 8)) return false;
    std::memcpy(saved, m.at(address), 4);
    std::memcpy(returns, m.at(address + 4), 4);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t start = in.take(4);
    const uint32_t offset = in.take(2), flags = in.take(1), outer_offset = in.take(2);
    MemoryImage image(start, in.rest(), in.left());
    const uint32_t caller = start + offset, outer = start + outer_offset;
    if ((flags & 1) && image.holds(caller, 8)) {
        put32(image.at(caller), flags & 4 ? 0 : outer);
        put32(image.at(caller + 4), texture_site::picture_return);
    }
    if ((flags & 2) && image.holds(outer, 8)) put32(image.at(outer + 4), texture_site::texture_return);

    const int r = wgtex_texture_path_call(image.source(), caller);
    check(r == 0 || r == 1);
    uint32_t saved = 0, returns = 0, outer_saved = 0, outer_returns = 0;
    const bool want = caller != 0 && frame_at(image, caller, &saved, &returns) &&
                      returns == texture_site::picture_return && saved != 0 &&
                      frame_at(image, saved, &outer_saved, &outer_returns) &&
                      outer_returns == texture_site::texture_return;
    check(r == (want ? 1 : 0));
    check(wgtex_texture_path_call(CodeSource{nullptr, nullptr}, caller) == 0);
    return 0;
}
