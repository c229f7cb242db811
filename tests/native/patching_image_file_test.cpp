// The executable file read at its loaded addresses: images built here with their headers,
// sections that hold file bytes, zeros and alignment, and the files refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "patching/image_file.h"
#include "../../tools/bmp_writer.h"

namespace {

// raw_size may be smaller than virtual_size, leaving a tail of zeros, or larger, leaving file
// padding that is not mapped.
struct Section {
    const char *name;
    uint32_t rva, virtual_size, raw_size;
    uint8_t fill;
};

using bmp_writer::put16;
using bmp_writer::put32;

// The signature takes 4 bytes and the file header 20, so the optional header starts at 0x98 and
// the section table at 0x98 + 224 = 0x178. Three rows of 40 bytes end at 0x1F0, well within the
// 0x400 bytes of headers.
constexpr uint32_t pe_at = 0x80;
constexpr uint32_t optional_at = pe_at + 24;
constexpr uint32_t table_at = optional_at + 224;
constexpr uint32_t headers = 0x400;

// A PE32 file for i386 at `base`; each section's file bytes are `fill` + their offset.
std::vector<uint8_t> image(uint32_t base, const std::vector<Section> &sections) {
    // Running file offset of the next section's bytes. It must grow in step with push_back below,
    // or the section rows would point at the wrong bytes.
    uint32_t raw = headers;
    std::vector<uint8_t> b(headers, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, pe_at);
    std::memcpy(&b[pe_at], "PE\0\0", 4);
    put16(b, pe_at + 4, 0x014C);
    put16(b, pe_at + 6, uint32_t(sections.size()));
    put16(b, pe_at + 20, 224);
    put16(b, pe_at + 22, 0x0103);   // relocations stripped, executable, 32-bit
    put16(b, optional_at, 0x010B);
    put32(b, optional_at + 28, base);
    put32(b, optional_at + 32, 0x1000);
    put32(b, optional_at + 60, headers);
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section &s = sections[i];
        const size_t h = table_at + 40 * i;
        std::memcpy(&b[h], s.name, std::strlen(s.name));
        put32(b, h + 8, s.virtual_size);
        put32(b, h + 12, s.rva);
        put32(b, h + 16, s.raw_size);
        // A section without file bytes gets a zero file pointer, as .bss does in the sample.
        put32(b, h + 20, s.raw_size ? raw : 0);
        for (uint32_t k = 0; k < s.raw_size; ++k) b.push_back(uint8_t(s.fill + k));
        raw += s.raw_size;
    }
    return b;
}

std::vector<uint8_t> sample() {
    // In the file .wgfix takes 0x400 to 0x2400 and .text 0x2400 to 0x2E00. In memory the three
    // sections adjoin: 0x1000, 0x4000 and 0x5000, ending at 0x6000 once .text is rounded up to its
    // page.
    return image(0x400000, {{".wgfix", 0x1000, 0x3000, 0x2000, 0x10},
                            {".text", 0x4000, 0x0800, 0x0A00, 0x80},
                            {".bss", 0x5000, 0x1000, 0, 0}});
}

TEST(ImageFile, ReadsHeadersSectionsAndZerosAtTheirAddresses) {
    const std::vector<uint8_t> file = sample();
    ImageFile img;
    ImageFault fault;
    ASSERT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, &fault), 1);
    EXPECT_EQ(fault, ImageFault::none);
    EXPECT_EQ(img.image_base, 0x400000u);
    EXPECT_EQ(img.section_count, 3u);
    EXPECT_STREQ(img.sections[1].name, ".text");
    EXPECT_EQ(img.characteristics & image_relocs_stripped, image_relocs_stripped);

    uint8_t b[8];
    // The headers are mapped at the image base itself, so a read there returns the start of the
    // file.
    ASSERT_EQ(wgimg_read(&img, 0x400000, b, 2), 1);
    EXPECT_EQ(b[0], 'M');
    ASSERT_EQ(wgimg_read(&img, 0x401005, b, 1), 1);
    EXPECT_EQ(b[0], 0x15);
    // Past the file bytes of the first section, within its size: zeros.
    ASSERT_EQ(wgimg_read(&img, 0x402FFE, b, 4), 1);
    // The sum is cut to a byte: 0x10 + 0x1FFE = 0x200E gives 0x0E, and the next byte is 0x0F.
    EXPECT_EQ(b[0], uint8_t(0x10 + 0x1FFE));
    EXPECT_EQ(b[1], uint8_t(0x10 + 0x1FFF));
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0);
    // A read across the boundary of two adjacent sections.
    ASSERT_EQ(wgimg_read(&img, 0x403FFF, b, 2), 1);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0x80);
    // .text holds 0x800 bytes of its 0xA00 in the file, and is mapped to a whole page.
    ASSERT_EQ(wgimg_read(&img, 0x4047FF, b, 2), 1);
    EXPECT_EQ(b[0], uint8_t(0x80 + 0x7FF));
    // The file holds 0x80 at this offset, since 0x80 + 0x800 wraps to 0x80. Reading zero therefore
    // proves that virtual_size, not raw_size, ends the file bytes.
    EXPECT_EQ(b[1], 0);
    // The last four bytes of the image, 0x405FFC to 0x405FFF; one address further the read fails.
    ASSERT_EQ(wgimg_read(&img, 0x405FFC, b, 4), 1);
    EXPECT_EQ(b[0] | b[1] | b[2] | b[3], 0);
}

TEST(ImageFile, ReadsOutsideTheImageFail) {
    const std::vector<uint8_t> file = sample();
    ImageFile img;
    // The fault pointer is optional and may be null.
    ASSERT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, nullptr), 1);
    uint8_t b[8];
    EXPECT_EQ(wgimg_read(&img, 0x3FFFFF, b, 1), 0);             // below the base
    // The headers end at 0x400 and the first section starts at 0x1000, so the gap between them
    // belongs to nothing and is not read as zeros.
    EXPECT_EQ(wgimg_read(&img, 0x400400, b, 1), 0);             // after the headers
    // One byte of the four lies past 0x406000, which fails the whole read.
    EXPECT_EQ(wgimg_read(&img, 0x405FFD, b, 4), 0);             // past the last section
    // 0xFFFFFFFE + 4 wraps to 2 in 32 bits, so a bounds check on the plain sum would take the end
    // for a low address.
    EXPECT_EQ(wgimg_read(&img, 0xFFFFFFFE, b, 4), 0);           // past the address space
    EXPECT_EQ(wgimg_read(&img, 0x401000, nullptr, 1), 0);
    EXPECT_EQ(wgimg_read(nullptr, 0x401000, b, 1), 0);
    EXPECT_EQ(wgimg_read(&img, 0x401000, b, 0), 1);
}

TEST(ImageFile, RefusesFilesThatAreNoI386Image) {
    // Each row spoils one field of an otherwise valid sample, so the reported fault can only come
    // from that field or from the cut.
    struct Bad {
        const char *what;
        size_t at;
        uint32_t value;
        int width;
        ImageFault fault;
        size_t cut = 0;   // the file ends there
    };
    // In the cut row the section count stays at 3, as in the sample. The file ends 100 bytes into
    // a table of 120, so the third row is incomplete. In the last row the file pointer of .text
    // lies far past the end.
    const Bad bad[] = {
        {"no MZ", 0, 'X', 1, ImageFault::not_mz},
        {"PE pointer past the end", 0x3C, 0x7FFFFFF0, 4, ImageFault::no_pe},
        {"no PE signature", pe_at + 1, 'X', 1, ImageFault::no_pe},
        {"x64 machine", pe_at + 4, 0x8664, 2, ImageFault::not_i386},
        {"PE32+ header", optional_at, 0x020B, 2, ImageFault::not_pe32},
        {"short optional header", pe_at + 20, 60, 2, ImageFault::headers_cut},
        {"too many sections", pe_at + 6, 97, 2, ImageFault::too_many_sections},
        {"section table past the end", pe_at + 6, 3, 2, ImageFault::headers_cut, table_at + 100},
        {"section bytes past the end", table_at + 40 + 20, 0x7FFFFF00, 4, ImageFault::section_cut},
    };
    for (const Bad &b : bad) {
        std::vector<uint8_t> file = sample();
        if (b.width == 1) file[b.at] = uint8_t(b.value);
        if (b.width == 2) put16(file, b.at, b.value);
        if (b.width == 4) put32(file, b.at, b.value);
        // The cut comes after the write, because the patched field must still exist when it is
        // written.
        if (b.cut) file.resize(b.cut);
        ImageFile img;
        ImageFault fault = ImageFault::none;
        EXPECT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, &fault), 0) << b.what;
        EXPECT_EQ(fault, b.fault) << b.what;
    }
    ImageFault fault;
    const uint8_t tiny[2] = {'M', 'Z'};
    // Two bytes are too few for the DOS header, and the result is not_mz although both letters are
    // right.
    EXPECT_EQ(wgimg_parse(tiny, 2, nullptr, &fault), 0);
    EXPECT_EQ(fault, ImageFault::not_mz);
}

// A resource section at 0x6000: type `type` (named), name `name` (named), one language,
// data "[Palette]\r\nRose\r\n"; an entry with an integer id comes first at each level.
std::vector<uint8_t> with_resources(const char *type, const char *name) {
    // Offsets in this block count from the start of the section, except for the data entry's
    // address. `type` has room for 15 characters before `name` begins, and `name` for 47 before
    // the data.
    std::vector<uint8_t> r(0x200, 0);
    const auto dir = [&](uint32_t at, uint32_t named, uint32_t ids) {
        put16(r, at + 12, named);
        put16(r, at + 14, ids);
    };
    // The top bit marks the kind of value. In the id it means the offset of a name string, and in
    // the target a further directory; without it they are an integer id and a data entry.
    const auto entry = [&](uint32_t at, uint32_t id, uint32_t target) {
        put32(r, at, id);
        put32(r, at + 4, target);
    };
    // Resource names are UTF-16 with a length in front and no terminator. Widening byte by byte is
    // right for ASCII only.
    const auto string = [&](uint32_t at, const char *text) {
        put16(r, at, uint32_t(std::strlen(text)));
        for (size_t i = 0; text[i]; ++i) put16(r, at + 2 + 2 * i, uint8_t(text[i]));
    };
    // A directory header takes 16 bytes and an entry 8, so the named entry lies at 0x10 and the
    // integer one at 0x18, names before ids.
    dir(0x00, 1, 1);
    entry(0x10, 0x80000000u | 0x100, 0x80000000u | 0x20);   // type by name -> 0x20
    entry(0x18, 2, 0x80000000u | 0x60);                     // RT_BITMAP by id: elsewhere
    dir(0x20, 1, 0);
    entry(0x30, 0x80000000u | 0x120, 0x80000000u | 0x40);   // name -> 0x40
    dir(0x40, 0, 1);
    entry(0x50, 0x409, 0x80);                               // language -> data entry 0x80
    dir(0x60, 0, 0);
    const std::string text = "[Palette]\r\nRose\r\n";
    // The data entry holds an address relative to the image base, 0x6180, not an offset into the
    // section.
    put32(r, 0x80, 0x6000 + 0x180);
    put32(r, 0x84, uint32_t(text.size()));
    string(0x100, type);
    string(0x120, name);
    std::memcpy(&r[0x180], text.data(), text.size());
    std::vector<uint8_t> file = image(0x10000000, {{".text", 0x1000, 0x1000, 0x200, 0x11}, {".rsrc", 0x6000, 0x200, 0x200, 0}});
    // .rsrc must stay the last section with file bytes, since its contents are written over the
    // final 0x200 bytes of the file.
    std::memcpy(&file[file.size() - 0x200], r.data(), r.size());
    put32(file, optional_at + 92, 16);                      // data directories
    // The directories start at offset 96 with 8 bytes each, and resources are number 2, hence +
    // 16. The size follows the address by 4.
    put32(file, optional_at + 96 + 16, 0x6000);             // the resource directory
    put32(file, optional_at + 100 + 16, 0x200);
    return file;
}

TEST(ImageFile, FindsNamedResourcesAsTheSystemDoes) {
    const std::vector<uint8_t> file = with_resources("TXT", "PALETTE");
    ImageFile img;
    ASSERT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, nullptr), 1);
    EXPECT_EQ(img.resource_rva, 0x6000u);
    uint32_t address = 0, size = 0;
    ASSERT_EQ(wgimg_resource(&img, "TXT", "PALETTE", &address, &size), 1);
    EXPECT_EQ(address, 0x10006180u);
    EXPECT_EQ(size, 17u);
    // The 18th byte stays zero and ends the text, because only the 17 bytes of the resource are
    // read.
    char text[18] = {};
    ASSERT_EQ(wgimg_read(&img, address, text, size), 1);
    EXPECT_STREQ(text, "[Palette]\r\nRose\r\n");
    EXPECT_EQ(wgimg_resource(&img, "txt", "Palette", &address, &size), 1);   // letter case ignored
    EXPECT_EQ(wgimg_resource(&img, "BMP", "PALETTE", &address, &size), 0);
    // One letter too many and one too few: a comparison that stopped at the shorter name would
    // accept one of these.
    EXPECT_EQ(wgimg_resource(&img, "TXT", "PALETTES", &address, &size), 0);
    EXPECT_EQ(wgimg_resource(&img, "TXT", "PALETT", &address, &size), 0);
    const std::vector<uint8_t> plain = sample();
    // The same `img` is parsed again, so the resource directory of the first file must not survive
    // in it.
    ASSERT_EQ(wgimg_parse(plain.data(), uint32_t(plain.size()), &img, nullptr), 1);
    EXPECT_EQ(wgimg_resource(&img, "TXT", "PALETTE", &address, &size), 0);   // no resource directory
}

// An export section at 0x7000 naming `names` in order, the i-th export at 0x1000 + 0x10 * i
// (ordinals in reverse, so that a lookup must go through the ordinal table).
std::vector<uint8_t> with_exports(const std::vector<const char *> &names) {
    std::vector<uint8_t> e(0x200, 0);
    const uint32_t n = uint32_t(names.size());
    put32(e, 12, 0x7000 + 0x180);                  // the module's own name
    put32(e, 20, n);                               // functions
    put32(e, 24, n);                               // names
    put32(e, 28, 0x7000 + 0x40);                   // function table
    put32(e, 32, 0x7000 + 0x80);                   // name table
    put32(e, 36, 0x7000 + 0xC0);                   // ordinal table
    uint32_t text = 0x100;
    for (uint32_t i = 0; i < n; ++i) {
        put32(e, 0x40 + 4 * (n - 1 - i), 0x1000 + 0x10 * i);
        put32(e, 0x80 + 4 * i, 0x7000 + text);
        put16(e, 0xC0 + 2 * i, n - 1 - i);
        std::memcpy(&e[text], names[i], std::strlen(names[i]) + 1);
        text += uint32_t(std::strlen(names[i])) + 1;
    }
    std::memcpy(&e[0x180], "Module.toy", 11);
    std::vector<uint8_t> file = image(0x10000000, {{".text", 0x1000, 0x1000, 0x200, 0x11}, {".edata", 0x7000, 0x200, 0x200, 0}});
    std::memcpy(&file[file.size() - 0x200], e.data(), e.size());
    put32(file, optional_at + 92, 16);
    put32(file, optional_at + 96, 0x7000);
    put32(file, optional_at + 100, 0x200);
    return file;
}

TEST(ImageFile, FindsExportsByTheirExactNames) {
    const std::vector<uint8_t> file = with_exports({"GetLoadInfo", "GetSprite", "PaletteBridgeVersion"});
    ImageFile img;
    ASSERT_EQ(wgimg_parse(file.data(), uint32_t(file.size()), &img, nullptr), 1);
    EXPECT_EQ(img.export_rva, 0x7000u);
    uint32_t address = 0;
    ASSERT_EQ(wgimg_export(&img, "GetLoadInfo", &address), 1);
    EXPECT_EQ(address, 0x10001000u);
    ASSERT_EQ(wgimg_export(&img, "PaletteBridgeVersion", &address), 1);
    EXPECT_EQ(address, 0x10001020u);
    for (const char *absent : {"getloadinfo", "GetLoad", "GetLoadInfoX", "Module.toy", ""})
        EXPECT_EQ(wgimg_export(&img, absent, &address), 0) << absent;
    // An ordinal past the function table, and a directory past the image.
    std::vector<uint8_t> broken = file;
    put16(broken, broken.size() - 0x200 + 0xC0, 7);
    ASSERT_EQ(wgimg_parse(broken.data(), uint32_t(broken.size()), &img, nullptr), 1);
    EXPECT_EQ(wgimg_export(&img, "GetLoadInfo", &address), 0);
    EXPECT_EQ(wgimg_export(&img, "GetSprite", &address), 1);
    broken = file;
    put32(broken, optional_at + 96, 0x7F00);
    ASSERT_EQ(wgimg_parse(broken.data(), uint32_t(broken.size()), &img, nullptr), 1);
    EXPECT_EQ(wgimg_export(&img, "GetLoadInfo", &address), 0);
    const std::vector<uint8_t> plain = sample();
    ASSERT_EQ(wgimg_parse(plain.data(), uint32_t(plain.size()), &img, nullptr), 1);
    EXPECT_EQ(wgimg_export(&img, "GetLoadInfo", &address), 0);   // no export directory
}

}  // namespace
