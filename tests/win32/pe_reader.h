// Reads a 32-bit PE file (exe or dll) from disk: headers, section table, data directories,
// export names and imported DLL names, and maps virtual addresses to file bytes.
// Platform-free: it only reads the file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace pe {

// Loads a whole PE32 file into memory and answers questions about it from that one buffer. load()
// has to succeed first: it fills the header fields, the directories and the section list that the
// lookups use. A lookup turns an RVA into a file offset through offset_of_rva(), and the export
// and import walks then read their tables field by field with u32(). Returned pointers lead into
// the buffer and last until the next load().
struct Section {
    std::string name;
    uint32_t rva, virtual_size, raw_offset, raw_size, characteristics;
};

struct File {
    std::vector<uint8_t> bytes;
    std::string error;          // empty when the file was read and its headers make sense
    uint16_t machine = 0, characteristics = 0, dll_characteristics = 0;
    uint32_t image_base = 0, section_alignment = 0, entry_rva = 0;
    uint32_t dir_rva[16] = {}, dir_size[16] = {};
    std::vector<Section> sections;

    static constexpr int dir_export = 0, dir_import = 1, dir_basereloc = 5;

    uint16_t u16(size_t at) const { return at + 2 <= bytes.size() ? uint16_t(bytes[at] | bytes[at + 1] << 8) : 0; }
    // Little-endian. A field cut off by the end of the file reads as 0, so a truncated header
    // fails the signature comparisons in load().
    uint32_t u32(size_t at) const {
        return at + 4 <= bytes.size() ? uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                                 uint32_t(bytes[at + 3]) << 24) : 0;
    }

    bool load(const char *path) {
        bytes.clear();
        sections.clear();
        FILE *f = std::fopen(path, "rb");
        if (!f) return fail(std::string("cannot open ") + path);
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
        if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return fail("no MZ header");
        // The field at 0x3C gives the position of the PE signature. Four signature bytes and the
        // 20-byte file header follow, which puts the optional header at nt + 24.
        uint32_t nt = u32(0x3C);
        if (u32(nt) != 0x00004550) return fail("no PE signature");
        machine = u16(nt + 4);
        uint16_t count = u16(nt + 6);
        uint16_t optional_size = u16(nt + 20);
        characteristics = u16(nt + 22);
        uint32_t opt = nt + 24;
        // The fixed offsets below hold for PE32 only; the 64-bit layout has a wider image base,
        // which moves the directories.
        if (u16(opt) != 0x10B) return fail("not a PE32 optional header");
        entry_rva = u32(opt + 16);
        image_base = u32(opt + 28);
        section_alignment = u32(opt + 32);
        dll_characteristics = u16(opt + 70);
        uint32_t dirs = u32(opt + 92);
        // The directory count comes from the file, so it is capped at the 16 entries the arrays
        // hold.
        for (uint32_t i = 0; i < dirs && i < 16; ++i) {
            dir_rva[i] = u32(opt + 96 + 8 * i);
            dir_size[i] = u32(opt + 100 + 8 * i);
        }
        // The section table starts after the optional header's declared size, which need not match
        // the directories read above.
        uint32_t table = opt + optional_size;
        // The memcpy in the loop reads straight from the buffer and depends on this check.
        if (table + 40u * count > bytes.size()) return fail("section table outside the file");
        for (uint16_t i = 0; i < count; ++i) {
            uint32_t s = table + 40 * i;
            // The ninth byte ends a name that fills the whole 8-byte field, which carries no
            // terminator of its own.
            char name[9] = {};
            std::memcpy(name, &bytes[s], 8);
            sections.push_back({name, u32(s + 12), u32(s + 8), u32(s + 20), u32(s + 16), u32(s + 36)});
        }
        return true;
    }

    const Section *section(const char *name) const {
        for (const Section &s : sections)
            if (s.name == name) return &s;
        return nullptr;
    }

    // File offset of `length` bytes at an RVA, or -1 when they are not all in the file.
    long long offset_of_rva(uint32_t rva, uint32_t length) const {
        for (const Section &s : sections) {
            // Limited by raw_size, since bytes beyond it exist only in memory. With rva 0x1000,
            // raw_offset 0x400 and raw_size 0x200, four bytes at 0x1010 map to 0x410, but four at
            // 0x11FE end at 0x1202 and are refused. The 64-bit sums keep a large length from
            // wrapping.
            if (rva < s.rva || uint64_t(rva) + length > uint64_t(s.rva) + s.raw_size) continue;
            uint64_t at = uint64_t(s.raw_offset) + (rva - s.rva);
            if (at + length > bytes.size()) return -1;
            return (long long)at;
        }
        return -1;
    }

    // The file bytes of a virtual address range, or null.
    const uint8_t *at_va(uint32_t va, uint32_t length) const {
        if (va < image_base) return nullptr;
        long long at = offset_of_rva(va - image_base, length);
        return at < 0 ? nullptr : &bytes[size_t(at)];
    }
    const uint8_t *at_rva(uint32_t rva, uint32_t length) const {
        long long at = offset_of_rva(rva, length);
        return at < 0 ? nullptr : &bytes[size_t(at)];
    }

    std::string string_at_rva(uint32_t rva) const {
        std::string out;
        for (;;) {
            // Mapped one byte at a time, so a string may end exactly at the end of its section.
            // Without a terminator it is cut at 513 characters.
            const uint8_t *c = at_rva(rva++, 1);
            if (!c || !*c || out.size() > 512) return out;
            out += char(*c);
        }
    }

    std::vector<std::string> export_names() const {
        std::vector<std::string> names;
        if (!dir_rva[dir_export]) return names;
        uint32_t d = dir_rva[dir_export];
        const uint8_t *head = at_rva(d, 40);
        if (!head) return names;
        // Offset 24 holds the number of names and offset 32 the table of name RVAs. Exports by
        // ordinal alone are not in that table and so do not appear in the result.
        uint32_t count = u32(size_t(head - bytes.data()) + 24);
        uint32_t table = u32(size_t(head - bytes.data()) + 32);
        for (uint32_t i = 0; i < count && i < 4096; ++i) {
            const uint8_t *entry = at_rva(table + 4 * i, 4);
            if (!entry) break;
            names.push_back(string_at_rva(u32(size_t(entry - bytes.data()))));
        }
        return names;
    }

    std::vector<std::string> import_dlls() const {
        std::vector<std::string> names;
        // Descriptors are 20 bytes each, and one whose name RVA is 0 ends the list.
        for (uint32_t d = dir_rva[dir_import]; d; d += 20) {
            const uint8_t *desc = at_rva(d, 20);
            if (!desc) break;
            uint32_t name = u32(size_t(desc - bytes.data()) + 12);
            if (!name) break;
            names.push_back(string_at_rva(name));
            if (names.size() > 256) break;
        }
        return names;
    }

private:
    bool fail(const std::string &why) {
        error = why;
        return false;
    }
};

}  // namespace pe
