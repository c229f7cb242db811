// patch_byte IN OUT ADDRESS OLD NEW: copies a 32-bit PE image and changes the bytes at
// virtual address ADDRESS (hexadecimal) from OLD to NEW, failing if they are not OLD. OLD
// and NEW are hexadecimal byte strings of the same length ("78", or "558BEC83EC").
// Host tool; the build uses it to make game builds that differ in a few bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static uint32_t le(const std::vector<uint8_t> &b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b.at(at + size_t(i));
    return v;
}

static bool hex_bytes(const char *text, std::vector<uint8_t> &out) {
    const size_t n = std::strlen(text);
    if (n == 0 || n % 2 != 0) return false;
    for (size_t i = 0; i < n; i += 2) {
        char pair[3] = {text[i], text[i + 1], '\0'};
        char *end = nullptr;
        out.push_back(uint8_t(std::strtoul(pair, &end, 16)));
        if (*end != '\0') return false;
    }
    return true;
}

int main(int argc, char **argv) {
    std::vector<uint8_t> old_bytes, new_bytes;
    if (argc != 6 || !hex_bytes(argv[4], old_bytes) || !hex_bytes(argv[5], new_bytes) ||
        old_bytes.size() != new_bytes.size()) {
        std::fprintf(stderr, "usage: patch_byte IN OUT ADDRESS OLD NEW\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t va = uint32_t(std::strtoul(argv[3], nullptr, 16));
    if (image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z') {
        std::fprintf(stderr, "patch_byte: %s is not an executable\n", argv[1]);
        return 1;
    }
    size_t pe = le(image, 0x3C, 4);
    size_t coff = pe + 4;
    uint32_t sections = le(image, coff + 2, 2), optional = le(image, coff + 16, 2);
    uint32_t base = le(image, coff + 20 + 28, 4);
    size_t table = coff + 20 + optional;
    const uint32_t count = uint32_t(old_bytes.size());
    for (uint32_t s = 0; s < sections; ++s) {
        size_t h = table + 40 * s;
        uint32_t vsize = le(image, h + 8, 4), rva = le(image, h + 12, 4);
        uint32_t raw_size = le(image, h + 16, 4), raw = le(image, h + 20, 4);
        uint32_t size = vsize < raw_size ? vsize : raw_size;
        if (va < base + rva || va + count > base + rva + size) continue;
        size_t at = raw + (va - base - rva);
        for (uint32_t k = 0; k < count; ++k)
            if (image.at(at + k) != old_bytes[k]) {
                std::fprintf(stderr, "patch_byte: byte at 0x%X is 0x%02X, not 0x%02X\n", unsigned(va + k),
                             image[at + k], old_bytes[k]);
                return 1;
            }
        std::memcpy(&image[at], new_bytes.data(), count);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char *>(image.data()), std::streamsize(image.size()));
        return out ? 0 : 1;
    }
    std::fprintf(stderr, "patch_byte: 0x%X is not in a section of %s\n", unsigned(va), argv[1]);
    return 1;
}
