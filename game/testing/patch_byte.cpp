// patch_byte IN OUT ADDRESS OLD NEW: copies a 32-bit PE image and changes the one byte at
// virtual address ADDRESS (hexadecimal) from OLD to NEW, failing if the byte is not OLD.
// Host tool; the build uses it to make a game build that differs in one byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

static uint32_t le(const std::vector<uint8_t> &b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + size_t(i));
    return v;
}

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: patch_byte IN OUT ADDRESS OLD NEW\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t va = uint32_t(std::strtoul(argv[3], nullptr, 16));
    unsigned old_byte = unsigned(std::strtoul(argv[4], nullptr, 16));
    unsigned new_byte = unsigned(std::strtoul(argv[5], nullptr, 16));
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') {
        std::fprintf(stderr, "patch_byte: %s is not an executable\n", argv[1]);
        return 1;
    }
    size_t pe = le(image, 0x3C, 4);
    size_t coff = pe + 4;
    uint32_t sections = le(image, coff + 2, 2), optional = le(image, coff + 16, 2);
    uint32_t base = le(image, coff + 20 + 28, 4);
    size_t table = coff + 20 + optional;
    for (uint32_t s = 0; s < sections; ++s) {
        size_t h = table + 40 * s;
        uint32_t vsize = le(image, h + 8, 4), rva = le(image, h + 12, 4);
        uint32_t raw_size = le(image, h + 16, 4), raw = le(image, h + 20, 4);
        uint32_t size = vsize < raw_size ? vsize : raw_size;
        if (va < base + rva || va >= base + rva + size) continue;
        size_t at = raw + (va - base - rva);
        if (image.at(at) != old_byte) {
            std::fprintf(stderr, "patch_byte: byte at 0x%X is 0x%02X, not 0x%02X\n", unsigned(va),
                         image[at], old_byte);
            return 1;
        }
        image[at] = uint8_t(new_byte);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
        return out ? 0 : 1;
    }
    std::fprintf(stderr, "patch_byte: 0x%X is not in a section of %s\n", unsigned(va), argv[1]);
    return 1;
}
