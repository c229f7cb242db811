// Pictures of the usable palettes: each palette's 256 colours as a 16 x 16 grid (index i
// at column i % 16, row i / 16) beside the same grid of the game's own palette, with the
// entries the module never changes (0 to 9 and 246 to 255) framed, written as PNG.
#include <windows.h>

#include "check.h"
#include "entry/file_names.h"
#include "palettes/palette_table.h"
#include "reasons.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include "stb_image_write.h"

namespace {

constexpr int cell = 16;                       // pixels per entry, the last row and column the grid line
constexpr int grid = 16 * cell;
constexpr int margin = 8;
constexpr int gap = 24;
constexpr int width = margin + grid + gap + grid + margin;
constexpr int height = margin + grid + margin;
constexpr uint32_t background = 0x00303030;
constexpr uint32_t grid_line = 0x00202020;

bool fixed_entry(uint32_t index) { return index < 10 || index > 245; }

// Black or white, whichever stands out against the colour.
uint32_t contrast(uint32_t colour) {
    const uint32_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    return r * 299 + g * 587 + b * 114 > 128000 ? 0x00000000 : 0x00FFFFFF;
}

void put(std::vector<uint8_t> &rgb, int x, int y, uint32_t colour) {
    uint8_t *p = &rgb[size_t(y * width + x) * 3];
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

void draw_grid(std::vector<uint8_t> &rgb, int left, const palette_t &colours) {
    for (uint32_t i = 0; i < 256; ++i) {
        const int x0 = left + int(i % 16) * cell, y0 = margin + int(i / 16) * cell;
        const uint32_t frame = contrast(colours[i]);
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const bool line = x == cell - 1 || y == cell - 1;
                // Fixed entries carry a frame one pixel inside the cell.
                const bool framed = fixed_entry(i) && !line && (x == 2 || y == 2 || x == cell - 4 || y == cell - 4) &&
                                    x >= 2 && y >= 2 && x <= cell - 4 && y <= cell - 4;
                put(rgb, x0 + x, y0 + y, line ? grid_line : framed ? frame : colours[i]);
            }
    }
}

void append(void *context, void *data, int size) {
    auto &png = *static_cast<std::vector<uint8_t> *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    png.insert(png.end(), bytes, bytes + size);
}

bool write_file(const std::string &file, const std::vector<uint8_t> &bytes) {
    const HANDLE h = open_file(file.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(h);
    return ok;
}

// Makes the folder unless it is there; why not, in words, when it cannot be had.
bool make_folder(const std::string &folder, std::string &why) {
    wchar_t wide[wide_path_capacity];
    if (!wide_path(folder.c_str(), wide)) {
        why = "its path cannot be used (" + too_long_text() + ", or not a path)";
        return false;
    }
    if (CreateDirectoryW(wide, nullptr)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    why = attributes != INVALID_FILE_ATTRIBUTES ? "a file of that name is in the way"
          : error == ERROR_PATH_NOT_FOUND       ? "the folder it goes into does not exist, or is a file"
          : error == ERROR_ACCESS_DENIED        ? "access is denied"
                                                : "the system refused it (error " + std::to_string(error) + ")";
    return false;
}

}  // namespace

Pictures write_pictures(const CheckContext &c, const std::string &folder) {
    Pictures result{false, "", 0, 0};
    for (const PaletteFile &p : c.palette_files) result.usable += p.usable ? 1 : 0;
    result.folder_made = make_folder(folder, result.why);
    if (!result.folder_made) return result;
    const std::string into = folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
    for (const PaletteFile &p : c.palette_files) {
        if (!p.usable) continue;
        std::vector<uint8_t> rgb(size_t(width) * height * 3);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) put(rgb, x, y, background);
        draw_grid(rgb, margin, p.colours);
        draw_grid(rgb, margin + grid + gap, palette_state.stock);
        std::vector<uint8_t> png;
        if (stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3) &&
            write_file(into + p.name + ".png", png))
            ++result.written;
    }
    return result;
}
