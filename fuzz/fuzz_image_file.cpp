// Fuzzes the executable file reader: the input is a file image; every read the parsed
// image allows must stay within the file, and reads of the same address agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "patching/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 20) return 0;
    std::unique_ptr<uint8_t[]> file(new uint8_t[size + 1]);
    std::memcpy(file.get(), data, size);
    ImageFile img;
    ImageFault fault;
    if (!wgimg_parse(file.get(), uint32_t(size), &img, &fault)) {
        if (fault == ImageFault::none) std::abort();
        return 0;
    }
    if (img.section_count > image_section_capacity) std::abort();
    uint8_t a[64], b[64];
    // The headers, each section's first and last bytes, and addresses the input picks.
    for (uint32_t i = 0; i < img.section_count; ++i) {
        const ImageSection &s = img.sections[i];
        const uint32_t at = img.image_base + s.rva;
        if (wgimg_read(&img, at, a, 16) && (!wgimg_read(&img, at, b, 16) || std::memcmp(a, b, 16)))
            std::abort();
        if (s.virtual_size) wgimg_read(&img, at + s.virtual_size - 1, a, 1);
    }
    uint32_t address = 0, length = 0;
    if (wgimg_resource(&img, "TXT", "PALETTE", &address, &length)) wgimg_read(&img, address, a, length < 64 ? length : 64);
    wgimg_resource(&img, "BMP", "PALETTE", &address, &length);
    if (wgimg_export(&img, "GetLoadInfo", &address) && address < img.image_base) std::abort();
    for (size_t k = 0; k + 8 <= size && k < 512; k += 8) {
        uint32_t address;
        std::memcpy(&address, data + k, 4);
        const uint32_t length = data[k + 4] % 65;
        if (wgimg_read(&img, address, a, length) &&
            (!wgimg_read(&img, address, b, length) || std::memcmp(a, b, length)))
            std::abort();
    }
    return 0;
}
