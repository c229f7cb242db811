/*
 * Reads a 32-bit PE file held in memory as if it were mapped at its preferred base. wgimg_parse
 * must succeed first: it checks the headers and the section table against the file's size and
 * fills the ImageFile that the other calls work from. wgimg_read turns an address into a relative
 * one and gathers the bytes part by part from headers and sections. The resource and export
 * lookups fetch their tables through that same read, so a damaged offset ends in a failed read and
 * not in an access outside the file.
 */
#include "patching/image_file.h"

#include <cstring>

#include "patching/detour_bytes.h"

namespace {

constexpr uint32_t dos_header = 0x40;
constexpr uint32_t pe_pointer = 0x3C;
constexpr uint32_t file_header_size = 20;
constexpr uint32_t section_header_size = 40;
constexpr uint16_t machine_i386 = 0x014C;
constexpr uint16_t magic_pe32 = 0x010B;
constexpr uint32_t optional_pe32_min = 96;   // up to and including the data directory count
constexpr uint32_t export_directory = 0;     // indices among the data directories
constexpr uint32_t resource_directory = 2;
constexpr uint32_t export_header = 40;       // of the export directory table
constexpr uint32_t export_name_limit = 256;  // longest export name compared
constexpr uint32_t export_count_limit = 0x10000;   // names looked through
constexpr uint32_t directory_header = 16;    // of a resource directory table
constexpr uint32_t directory_entry = 8;
constexpr uint32_t high_bit = 0x80000000u;

// Built from single bytes, so `p` needs no alignment; the low byte comes first, as PE files store
// it.
uint16_t rd16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// The sum is taken in 64 bits: an offset near 4 GiB plus a length would wrap in 32 bits and pass
// as small.
bool fits(uint64_t offset, uint64_t length, uint32_t size) { return offset + length <= size; }

// A section's size in memory: whole units of the section alignment, when it is a power of
// two the loader could use.
uint32_t mapped_size(uint32_t size, uint32_t alignment) {
    // An alignment that fails the test leaves the size as it is; the mask below works only for
    // powers of two.
    if (alignment == 0 || alignment > 0x10000 || (alignment & (alignment - 1)) != 0) return size;
    // Size 0x1234 with alignment 0x1000: 0x1234 + 0xFFF = 0x2233, masked to 0x2000.
    const uint64_t rounded = (uint64_t(size) + alignment - 1) & ~uint64_t(alignment - 1);
    return rounded > 0xFFFFFFFFull ? size : uint32_t(rounded);
}

int refuse(ImageFault *fault, ImageFault why) {
    if (fault) *fault = why;
    return 0;
}

// Bytes of the image at relative address `rva`, at most `length`, into out; how many were
// copied (0 when `rva` lies in no part of the image).
uint32_t read_part(const ImageFile &img, uint32_t rva, uint8_t *out, uint32_t length) {
    // The headers are tried before the sections, so they win where a section's addresses overlap
    // them. wgimg_parse has cut headers_size to the file's size, which keeps the copy inside the
    // file.
    if (rva < img.headers_size) {
        const uint32_t n = length < img.headers_size - rva ? length : img.headers_size - rva;
        std::memcpy(out, img.bytes + rva, n);
        return n;
    }
    for (uint32_t i = 0; i < img.section_count; ++i) {
        const ImageSection &s = img.sections[i];
        // Written as a difference because s.rva + s.virtual_size could wrap. The first section in
        // table order that holds the address is used.
        if (rva < s.rva || rva - s.rva >= s.virtual_size) continue;
        const uint32_t at = rva - s.rva;
        const uint32_t n = length < s.virtual_size - at ? length : s.virtual_size - at;
        // With stored 0x200 and virtual_size 0x1000, four bytes at offset 0x1FE are two from the
        // file and then two zeros. The file offsets stay in bounds because wgimg_parse checked
        // raw_offset plus stored.
        for (uint32_t k = 0; k < n; ++k)
            out[k] = at + k < s.stored ? img.bytes[s.raw_offset + at + k] : 0;
        return n;
    }
    return 0;
}

}  // namespace

int wgimg_parse(const uint8_t *bytes, uint32_t size, ImageFile *image, ImageFault *fault) {
    if (fault) *fault = ImageFault::none;
    if (!bytes || !image || size < dos_header || bytes[0] != 'M' || bytes[1] != 'Z')
        return refuse(fault, ImageFault::not_mz);
    const uint32_t pe = u32(bytes + pe_pointer);
    // Once this passes, pe + 4 + file_header_size lies within the file, so the 32-bit offsets
    // derived from it cannot wrap.
    if (!fits(pe, 4 + file_header_size, size) || std::memcmp(bytes + pe, "PE\0\0", 4) != 0)
        return refuse(fault, ImageFault::no_pe);
    const uint8_t *file = bytes + pe + 4;
    if (rd16(file) != machine_i386) return refuse(fault, ImageFault::not_i386);
    const uint32_t count = rd16(file + 2);
    const uint32_t optional_size = rd16(file + 16);
    const uint32_t optional = pe + 4 + file_header_size;
    // A header that is too short or cut is reported as not_pe32 if its magic can still be read and
    // differs, since that tells more than headers_cut.
    if (optional_size < optional_pe32_min || !fits(optional, optional_size, size))
        return refuse(fault, fits(optional, 2, size) && rd16(bytes + optional) != magic_pe32
                                 ? ImageFault::not_pe32
                                 : ImageFault::headers_cut);
    const uint8_t *opt = bytes + optional;
    if (rd16(opt) != magic_pe32) return refuse(fault, ImageFault::not_pe32);
    // Must come before the section loop, which writes one element of the fixed sections array per
    // table entry.
    if (count > image_section_capacity) return refuse(fault, ImageFault::too_many_sections);
    const uint32_t table = optional + optional_size;
    if (!fits(table, uint64_t(count) * section_header_size, size))
        return refuse(fault, ImageFault::headers_cut);

    // Filled locally and copied out only at the end, so a refused file leaves the caller's *image
    // untouched. Fields not set below stay 0, which the lookups take as "no such directory".
    ImageFile img{};
    img.bytes = bytes;
    img.size = size;
    img.characteristics = rd16(file + 18);
    img.image_base = u32(opt + 28);
    img.section_alignment = u32(opt + 32);
    img.image_size = u32(opt + 56);
    img.headers_size = u32(opt + 60);
    img.dll_characteristics = rd16(opt + 70);
    const uint32_t directories = u32(opt + 92);
    // Both the directory count and the optional header's size must cover the entry: index 0 needs
    // 96 + 8 = 104 bytes, the resource entry at index 2 needs 96 + 24 = 120.
    if (directories > export_directory && optional_size >= optional_pe32_min + 8 * (export_directory + 1)) {
        img.export_rva = u32(opt + 96 + 8 * export_directory);
        img.export_size = u32(opt + 100 + 8 * export_directory);
    }
    if (directories > resource_directory && optional_size >= optional_pe32_min + 8 * (resource_directory + 1)) {
        img.resource_rva = u32(opt + 96 + 8 * resource_directory);
        img.resource_size = u32(opt + 100 + 8 * resource_directory);
    }
    if (img.headers_size > size) img.headers_size = size;
    img.section_count = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *h = bytes + table + i * section_header_size;
        ImageSection &s = img.sections[i];
        std::memcpy(s.name, h, 8);
        s.name[8] = '\0';
        s.virtual_size = u32(h + 8);
        s.rva = u32(h + 12);
        s.raw_size = u32(h + 16);
        s.raw_offset = u32(h + 20);
        if (s.virtual_size == 0) s.virtual_size = s.raw_size;
        // Taken before the size is rounded up, so the bytes that the rounding adds read as 0.
        s.stored = s.raw_size < s.virtual_size ? s.raw_size : s.virtual_size;
        // A section without file bytes may carry any raw offset, as read_part never uses it then.
        if (s.stored != 0 && !fits(s.raw_offset, s.stored, size)) return refuse(fault, ImageFault::section_cut);
        s.virtual_size = mapped_size(s.virtual_size, img.section_alignment);
    }
    *image = img;
    return 1;
}

int wgimg_read(const ImageFile *image, uint32_t address, void *out, uint32_t length) {
    if (!image || !out || address < image->image_base) return 0;
    uint32_t rva = address - image->image_base;
    // The range may end exactly at 4 GiB; rva then wraps to 0 only when length has reached 0 and
    // the loop is over.
    if (uint64_t(rva) + length > 0x100000000ull) return 0;
    auto *to = static_cast<uint8_t *>(out);
    // Each round copies from one part, so a range may run from one section into an adjoining one.
    // With headers_size 0x400 and the first section at 0x1000, eight bytes at 0x3FC yield four and
    // then fail at 0x400, with those four already in `out`. A length of 0 succeeds without looking
    // at the image.
    while (length > 0) {
        const uint32_t n = read_part(*image, rva, to, length);
        if (n == 0) return 0;
        rva += n;
        to += n;
        length -= n;
    }
    return 1;
}

namespace {

// Reads `length` bytes at `offset` into the resource directory.
bool read_resource(const ImageFile &img, uint32_t offset, void *out, uint32_t length) {
    // Offsets in the directory are relative to its start, and its declared size bounds them even
    // where the section goes on.
    if (uint64_t(offset) + length > img.resource_size) return false;
    return wgimg_read(&img, img.image_base + img.resource_rva + offset, out, length) != 0;
}

// 1 when the entry's name, a counted UTF-16 string at `offset`, equals `name` (A..Z folded).
bool name_equals(const ImageFile &img, uint32_t offset, const char *name) {
    uint8_t count[2];
    if (!read_resource(img, offset, count, 2)) return false;
    const uint32_t length = rd16(count);
    // The stored count is in UTF-16 units, `name` is measured in bytes; each unit is then compared
    // with one byte.
    if (length != std::strlen(name)) return false;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t unit[2];
        if (!read_resource(img, offset + 2 + 2 * i, unit, 2)) return false;
        const uint32_t c = rd16(unit);
        const auto fold = [](uint32_t x) { return x >= 'a' && x <= 'z' ? x - 32 : x; };
        if (fold(c) != fold(uint8_t(name[i]))) return false;
    }
    return true;
}

// The offset the entry of the directory at `table` leads to: for `name` the named entry
// equal to it, for null the first entry; `subdirectory` says what it must lead to.
bool find_entry(const ImageFile &img, uint32_t table, const char *name, bool subdirectory, uint32_t *to) {
    uint8_t head[directory_header];
    if (!read_resource(img, table, head, sizeof head)) return false;
    const uint32_t named = rd16(head + 12), ids = rd16(head + 14);
    // Named entries precede those with numeric ids, so a search by name stops after the named
    // ones, while null takes whichever entry is first.
    const uint32_t count = name ? named : named + ids;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[directory_entry];
        if (!read_resource(img, table + directory_header + i * directory_entry, entry, sizeof entry)) return false;
        const uint32_t id = u32(entry), target = u32(entry + 4);
        // The high bit of the first word marks a name offset; without it the word is a numeric id,
        // which cannot match a name.
        if (name && ((id & high_bit) == 0 || !name_equals(img, id & ~high_bit, name))) continue;
        // The high bit of the second word marks a subdirectory. A matching entry of the wrong kind
        // ends the search; later entries are not tried.
        if (((target & high_bit) != 0) != subdirectory) return false;
        *to = target & ~high_bit;
        return true;
    }
    return false;
}

}  // namespace

int wgimg_resource(const ImageFile *image, const char *type, const char *name, uint32_t *address,
                   uint32_t *size) {
    if (!image || !type || !name || !address || !size || image->resource_rva == 0) return 0;
    uint32_t names = 0, languages = 0, data = 0;
    // The tree has three levels: type, name, language. Each call gives the table offset for the
    // next, starting at 0, and the last must lead to a data entry instead of a table.
    if (!find_entry(*image, 0, type, true, &names) || !find_entry(*image, names, name, true, &languages) ||
        !find_entry(*image, languages, nullptr, false, &data))
        return 0;
    // The data entry starts with the bytes' address relative to the image, not to the resource
    // directory, followed by their size.
    uint8_t entry[8];
    if (!read_resource(*image, data, entry, sizeof entry)) return 0;
    *address = image->image_base + u32(entry);
    *size = u32(entry + 4);
    return 1;
}

namespace {

// 1 when the NUL-terminated name at `rva` of the image is `name`.
bool export_name_is(const ImageFile &img, uint32_t rva, const char *name, uint32_t length) {
    // Room for the longest name and its NUL; wgimg_export has already refused a longer `length`.
    char found[export_name_limit + 1];
    if (!wgimg_read(&img, img.image_base + rva, found, length + 1)) return false;
    // The NUL is compared too, so looking for "draw" does not stop at "drawEx". A name that cannot
    // be read counts as different, and the search goes on.
    return std::memcmp(found, name, length) == 0 && found[length] == '\0';
}

}  // namespace

int wgimg_export(const ImageFile *image, const char *name, uint32_t *address) {
    if (!image || !name || !address || image->export_rva == 0) return 0;
    const uint32_t length = uint32_t(std::strlen(name));
    if (length == 0 || length > export_name_limit) return 0;
    const ImageFile &img = *image;
    uint8_t head[export_header];
    if (!wgimg_read(&img, img.image_base + img.export_rva, head, sizeof head)) return 0;
    const uint32_t functions = u32(head + 20), names = u32(head + 24);
    const uint32_t function_table = u32(head + 28), name_table = u32(head + 32), ordinal_table = u32(head + 36);
    // A linear search, so the names need not be sorted; the cap bounds the work when the count in
    // the header is damaged.
    for (uint32_t i = 0; i < names && i < export_count_limit; ++i) {
        uint8_t word[4], ordinal[2];
        if (!wgimg_read(&img, img.image_base + name_table + 4 * i, word, 4)) return 0;
        if (!export_name_is(img, u32(word), name, length)) continue;
        if (!wgimg_read(&img, img.image_base + ordinal_table + 2 * i, ordinal, 2)) return 0;
        // Names and functions are numbered separately: if name 5 has 2 in the ordinal table, its
        // address is entry 2 of the function table.
        const uint32_t index = rd16(ordinal);
        // An entry of 0 is an unused slot, and an address past 4 GiB cannot be given back in 32
        // bits; both fail the lookup.
        if (index >= functions || !wgimg_read(&img, img.image_base + function_table + 4 * index, word, 4) ||
            u32(word) == 0 || uint64_t(img.image_base) + u32(word) > 0xFFFFFFFFull)
            return 0;
        *address = img.image_base + u32(word);
        return 1;
    }
    return 0;
}
