// A 32-bit Windows executable or module file held in memory, read at the addresses its
// sections would have once loaded at its preferred base: the headers from address 0 of the
// image, each section's file bytes from its address, and zeros for the rest of a section,
// as the system's loader fills it. Lets the check tool run the module's checks of game
// memory over the executable file on disk. Platform-free.
#pragma once
#include <cstdint>

constexpr uint32_t image_section_capacity = 96;

struct ImageSection {
    char name[9];
    uint32_t rva;
    uint32_t virtual_size;   // as the loader maps it: the raw size when the header says 0,
                             // in whole units of the section alignment
    uint32_t raw_offset;
    uint32_t raw_size;
    uint32_t stored;         // bytes that come from the file; the rest of the section is 0
};

// Why a file is not an image that can be read this way.
enum class ImageFault : uint8_t {
    none,
    not_mz,          // no "MZ" header
    no_pe,           // no "PE\0\0" signature where the header points
    not_i386,        // a machine other than i386
    not_pe32,        // an optional header other than PE32
    headers_cut,     // the headers or the section table run past the end of the file
    too_many_sections,
    section_cut,     // a section's file bytes run past the end of the file
};

struct ImageFile {
    const uint8_t *bytes;
    uint32_t size;
    uint32_t image_base;
    uint32_t image_size;
    uint32_t headers_size;
    uint16_t characteristics;       // of the file header
    uint16_t dll_characteristics;   // of the optional header
    uint32_t section_alignment;
    uint32_t export_rva;            // the export directory (data directory 0), 0 when none
    uint32_t export_size;
    uint32_t resource_rva;          // the resource directory (data directory 2), 0 when none
    uint32_t resource_size;
    uint32_t section_count;
    ImageSection sections[image_section_capacity];
};

constexpr uint16_t image_relocs_stripped = 0x0001;   // file header characteristics
constexpr uint16_t image_dynamic_base = 0x0040;      // optional header DLL characteristics

// Parses the headers of the file image of `size` bytes at `bytes`, which must stay in
// place while `image` is used. 1, or 0 with the reason in *fault (which may be null).
int wgimg_parse(const uint8_t *bytes, uint32_t size, ImageFile *image, ImageFault *fault);

// Copies `length` bytes at the address `address` of the image loaded at its preferred
// base into `out`; 1 only when every byte lies in the headers or in a section.
int wgimg_read(const ImageFile *image, uint32_t address, void *out, uint32_t length);

// Finds the resource of type `type` named `name` (both names, compared without regard to
// the case of A..Z), in its first language, as the system's resource lookup does: 1 with
// the address of its bytes in the image (at the preferred base) and their size, 0 when the
// image has no such resource or its resource directory cannot be read.
int wgimg_resource(const ImageFile *image, const char *type, const char *name, uint32_t *address,
                   uint32_t *size);

// Finds the export named `name` (compared exactly, as the system's lookup by name does): 1
// with the address it gives in the image at its preferred base, 0 when the image exports no
// such name or its export directory cannot be read.
int wgimg_export(const ImageFile *image, const char *name, uint32_t *address);
