// Fuzzes the path conversion of names the game keeps: a garment record's name is read from
// a random image of game memory through the guarded-read interface, taken by the garment
// name rules and made UTF-8 (as it is when it is UTF-8 already, else from a single-byte
// code page: Latin-1 here) to be joined with a UTF-8 game folder. Input: the name's
// address as an offset into the image (one byte, which may leave fewer than 64 bytes
// readable), the output capacity (two bytes), then the image. The name and the folder
// convert part by part: the joined path is UTF-8 throughout, a name that was UTF-8 or
// ASCII is kept byte for byte, and one in the code page becomes its characters; without a
// decoder only UTF-8 names convert.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "clothing/garment_names.h"
#include "entry/path_text.h"
#include "fuzz_input.h"
#include "reference/latin1.h"

namespace {

constexpr uint32_t image_base = 0x00A00000;
constexpr char folder[] = "C:\\Spiele\\Wigglings M\xC3\xBCller\\Resource\\Clothes\\";

bool utf8(const std::string &s) {
    std::unique_ptr<uint16_t[]> wide(new uint16_t[s.size() + 1]);
    return wgpath_to_wide(s.c_str(), wide.get(), uint32_t(s.size()) + 1) >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const uint32_t offset = in.take(1);
    const uint32_t capacity = 1 + in.take(2) % 300;
    const MemoryImage image(image_base, in.rest(), in.left());
    const CodeSource memory = image.source();

    // The name as the record walk gives it: 64 bytes, or what of them can be read.
    uint8_t name[garment_name_scan];
    uint32_t available = garment_name_scan;
    while (available > 0 && !memory.read(memory.context, image_base + offset, name, available)) --available;
    if (available == 0) return 0;
    char file[garment_name_capacity];
    if (!wg18_garment_name(name, available, file)) return 0;
    const std::string game_name = file;

    std::unique_ptr<char[]> out(new char[capacity]);
    for (const TextDecoder decode : {latin1, static_cast<TextDecoder>(nullptr)}) {
        const int32_t n = wgpath_name_utf8(game_name.c_str(), decode, out.get(), capacity);
        check(n >= -1 && (n < 0 ? out[0] == '\0' : uint32_t(n) < capacity && out[size_t(n)] == '\0'));
        std::string want;
        if (utf8(game_name)) {
            want = game_name;
        } else if (decode) {
            for (char c : game_name) {
                const uint8_t b = uint8_t(c);
                if (b < 0x80) want += c;
                else want += char(0xC0 | b >> 6), want += char(0x80 | (b & 0x3F));
            }
        } else {
            check(n == -1);
            continue;
        }
        if (want.size() >= capacity) {
            check(n == -1);
            continue;
        }
        check(n == int32_t(want.size()) && std::memcmp(out.get(), want.data(), want.size()) == 0);
        // Joined with the folder: UTF-8 throughout.
        check(utf8(folder + std::string(out.get())));
    }
    return 0;
}
