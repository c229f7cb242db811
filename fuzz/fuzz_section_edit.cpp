// Fuzzes the palette tool's section edit over arbitrary files: after an assign the module's
// reader finds every section naming the palette (one appended to a file that had none, and
// taking that one away gives the file back byte for byte); after a removal it finds none.
// The first input byte picks the palette name.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "palettes/section_palette.h"
#include "section_edit.h"

namespace {

const char *const names[] = {"Ocean", "A", "Sea-Green_2", "Blue Moon", "x123456789012345678901234567890"};

int sections(const std::vector<uint8_t> &f) {
    uint32_t n = 0;
    SectionSpan s;
    for (uint32_t p = 0; pb_next_section(f.data(), uint32_t(f.size()), p, &s); p = s.token + 1) ++n;
    return int(n);
}

int named(const std::vector<uint8_t> &f, std::string &name) {
    char out[palette_name_capacity];
    const int r = pb_read_palette_name(f.data(), uint32_t(f.size()), out, palette_name_capacity);
    name = out;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    const std::string name = names[data[0] % (sizeof names / sizeof names[0])];
    const std::vector<uint8_t> file(data + 1, data + size);
    const int before = sections(file);

    uint32_t replaced = 0;
    const std::vector<uint8_t> assigned = section_assign(file, name, &replaced);
    check(int(replaced) == before);
    std::string got;
    const int r = named(assigned, got);
    if (before > 0) {
        // Every header of the file now names the palette.
        check(r == before);
        check(got == name);
        check(sections(assigned) == before);
    } else if (r == 1) {
        check(got == name);
        check(section_remove(assigned, nullptr) == file);
    } else {
        // Only where the file's last bytes and the appended block make a header together.
        check(sections(assigned) > 1);
    }

    uint32_t removed = 0;
    const std::vector<uint8_t> bare = section_remove(file, &removed);
    check(sections(bare) == 0);
    check((removed == 0) == (before == 0));
    check(removed != 0 || bare == file);
    check(bare.size() <= file.size());
    return 0;
}
