// Host tool: writes the files of a fixture description under a folder, creating the
// folders they need, and lists them in a stamp file.
// Usage: fixture_writer <description> <game folder> <stamp file>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture_writer.h"

// Parses the whole description in memory before it writes anything, so a malformed line leaves the
// game folder untouched. The files then go out in description order, and the stamp file comes
// last. A write failure detected in the loop returns early, leaving earlier files in place and the
// stamp file unchanged.
int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fixture_writer <description> <game folder> <stamp file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed open sets failbit without eofbit and is caught here; an empty file passes and
    // yields an empty listing.
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "fixture_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<fixture_writer::File> files;
    std::string error;
    if (!fixture_writer::parse(description, files, error)) {
        std::fprintf(stderr, "fixture_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::string listing;
    for (const fixture_writer::File &file : files) {
        std::string relative = file.path;
        // Hosts where '\' is an ordinary character would otherwise create one file named
        // "Resource\Palettes\x.bmp" instead of nested folders.
        for (char &c : relative)
            if (c == '\\') c = '/';
        const std::filesystem::path target = std::filesystem::path(argv[2]) / relative;
        std::error_code ec;
        // With ec this does not throw on a filesystem error; a missing folder shows up as a failed
        // open below.
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(file.bytes.data()), std::streamsize(file.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "fixture_writer: cannot write %s\n", target.string().c_str());
            return 1;
        }
        // Keeps the '\' form from the description, not the converted path.
        listing += file.path + "\n";
    }
    std::ofstream(argv[3], std::ios::binary | std::ios::trunc) << listing;
    return 0;
}
