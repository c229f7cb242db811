/*
 * Builds and holds the state that the fixed-address routines work on: the live palette, one screen
 * and the 8-bit offscreen drawports, with the BMP reading and writing around them. game_start runs
 * the set-up in order and stops at the first failure with a message. The screen lives in a single
 * static record whose DC and drawport are published through global words, so there is one at most,
 * and the DC word also tells whether it exists.
 */
#include "game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "writer_map.h"

namespace wg {

namespace {

struct Screen {
    HBITMAP bitmap = nullptr;
    // The bitmap the DC held at first. It has to be selected back before ours is deleted, because
    // GDI does not delete a bitmap that is still selected into a DC.
    HGDIOBJ previous = nullptr;
    // Memory of the DIB section: it goes away with the bitmap and is not freed separately.
    uint32_t *pixels = nullptr;
    int width = 0, height = 0;
    Drawport port{};
};
Screen screen;

}  // namespace

// The index wraps at 256, so 257 reads entry 1.
uint32_t live_colour(uint32_t index) {
    return bgr_colour(live_palette() + 4 * (index & 0xFF));
}

// Stored blue first: 0x112233 becomes the bytes 33 22 11 00.
void set_live_colour(uint32_t index, uint32_t rgb) {
    uint8_t *e = live_palette() + 4 * (index & 0xFF);
    e[0] = uint8_t(rgb);
    e[1] = uint8_t(rgb >> 8);
    e[2] = uint8_t(rgb >> 16);
    e[3] = 0;
}

int load_palette_resource() {
    HRSRC info = FindResourceA(nullptr, "PALETTE", "BMP");
    if (!info) return 0;
    DWORD size = SizeofResource(nullptr, info);
    HGLOBAL block = LoadResource(nullptr, info);
    const uint8_t *bmp = block ? static_cast<const uint8_t *>(LockResource(block)) : nullptr;
    // 54 bytes are the 14-byte file header plus a 40-byte info header, which the reads at offsets
    // 14 and 46 need.
    if (!bmp || size < 54 || bmp[0] != 'B' || bmp[1] != 'M') return 0;
    uint32_t header = le32(bmp + 14);
    uint32_t count = le32(bmp + 46);
    // A colour count of 0 in a BMP header stands for the full table, 256 at 8 bits.
    if (count == 0) count = 256;
    if (header < 40 || count > 256 || 14 + header + 4 * count > size) return 0;
    // Cleared only after the checks, so a rejected resource leaves the live palette as it was.
    for (uint32_t i = 0; i < 256; ++i) set_live_colour(i, 0);
    const uint8_t *table = bmp + 14 + header;
    for (uint32_t i = 0; i < count; ++i)
        set_live_colour(i, bgr_colour(table + 4 * i));
    return int(count);
}

bool screen_create(int width, int height) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    // A bad size returns before this and keeps the current screen; a failure after it leaves no
    // screen at all.
    screen_destroy();
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
        return false;
    }
    screen.previous = SelectObject(dc, bitmap);
    screen.bitmap = bitmap;
    screen.pixels = static_cast<uint32_t *>(bits);
    screen.width = width;
    screen.height = height;
    std::memset(screen.pixels, 0, size_t(width) * height * 4);
    // The zeroed port has null bits: the screen's pixels are 32-bit and are reached through the DC
    // or screen_pixels, not through this drawport.
    std::memset(&screen.port, 0, sizeof screen.port);
    screen.port.screen = 1;
    screen.port.width = width;
    screen.port.height = height;
    // Published last, once the record is complete, so that no earlier failure leaves these words
    // pointing at a half-built screen.
    screen_dc() = dc;
    screen_drawport() = &screen.port;
    return true;
}

// Does nothing without a screen, so it can be called twice. The global words are cleared before
// the objects behind them go.
void screen_destroy() {
    HDC dc = screen_dc();
    if (!dc) return;
    screen_dc() = nullptr;
    screen_drawport() = nullptr;
    SelectObject(dc, screen.previous);
    DeleteObject(screen.bitmap);
    DeleteDC(dc);
    screen = Screen{};
}

int screen_width() { return screen.width; }
int screen_height() { return screen.height; }

// Null when there is no screen, which screen_write_bmp turns into false.
uint32_t *screen_pixels() {
    GdiFlush();   // let GDI finish drawing into the DIB before the pixels are touched
    return screen.pixels;
}

bool write_rgb_bmp(const char *path, int width, int height, const uint32_t *pixels) {
    // BMP rows are padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const uint32_t row = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t image = row * uint32_t(height);
    uint8_t head[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) head[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));   // bottom-up: the file's last row is the top row
    head[26] = 1;
    head[28] = 24;
    put32(34, image);
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head;
    // Starts as zeros and the loop writes only 3 * width bytes, so the padding stays 0.
    std::vector<uint8_t> line(row, 0);
    for (int y = height - 1; ok && y >= 0; --y) {
        const uint32_t *src = pixels + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            line[3 * size_t(x)] = uint8_t(src[x]);
            line[3 * size_t(x) + 1] = uint8_t(src[x] >> 8);
            line[3 * size_t(x) + 2] = uint8_t(src[x] >> 16);
        }
        ok = std::fwrite(line.data(), 1, row, f) == row;
    }
    // fclose comes first so that the file is closed even after a failed write, and an error while
    // flushing also counts as failure. A partial file is left in place.
    return std::fclose(f) == 0 && ok;
}

bool screen_write_bmp(const char *path) {
    const uint32_t *px = screen_pixels();
    return px && write_rgb_bmp(path, screen.width, screen.height, px);
}

// The size limit keeps alloc_size at 64 MiB or less. calloc leaves the origin at 0,0, and a width
// of 5 gives rows of 8 bytes.
Drawport *drawport_create(int width, int height, uint8_t fill) {
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return nullptr;
    Drawport *port = static_cast<Drawport *>(std::calloc(1, sizeof(Drawport)));
    if (!port) return nullptr;
    port->width = width;
    port->height = height;
    port->row_bytes = (width + 3) & ~3;
    port->alloc_size = uint32_t(port->row_bytes) * uint32_t(height);
    port->bits = static_cast<uint8_t *>(std::malloc(port->alloc_size));
    if (!port->bits) {
        std::free(port);
        return nullptr;
    }
    std::memset(port->bits, fill, port->alloc_size);
    writer_port_created(port);
    return port;
}

void drawport_destroy(Drawport *port) {
    if (!port) return;
    // Reported while the port and its bits still exist, mirroring writer_port_created, which runs
    // once both are set up.
    writer_port_destroyed(port);
    std::free(port->bits);
    std::free(port);
}

bool read_whole_file(const std::string &path, std::vector<uint8_t> &out) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buffer[65536];
    size_t n;
    // The size is tested before each append, so `out` can pass the limit by up to one buffer; that
    // excess is how a too large file is noticed. On failure `out` may hold part of the file.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && out.size() <= (64u << 20))
        out.insert(out.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f) && out.size() <= (64u << 20);
    std::fclose(f);
    return ok;
}

bool palette_bitmap(const std::string &name, uint32_t *colours, std::string &error) {
    const std::string file = "Resource\\Palettes\\" + name + ".bmp";
    std::vector<uint8_t> bmp;
    if (!read_whole_file(file, bmp)) {
        error = "cannot read " + file;
        return false;
    }
    const uint32_t header = bmp.size() >= 54 ? le32(bmp.data() + 14) : 0;
    uint32_t count = bmp.size() >= 54 ? le32(bmp.data() + 46) : 0;
    if (count == 0) count = 256;
    // The length test stands first, so the header bytes are not indexed in a shorter file.
    // `colours` is untouched on failure.
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || bmp[28] != 8 || header < 40 ||
        count > 256 || 14 + header + 4 * count > bmp.size()) {
        error = file + " is not an 8-bit palette bitmap";
        return false;
    }
    const uint8_t *table = bmp.data() + 14 + header;
    // Writes all 256 entries whatever the count, so the caller's array must hold that many.
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = i < count ? bgr_colour(table + 4 * i) : 0;
    return true;
}

const char *game_start(int screen_w, int screen_h) {
    install_dispatch();
    if (load_palette_resource() == 0) return "the PALETTE resource is missing or unreadable";
    // A repeated start keeps the existing object and only rebuilds the screen. The depth of 32
    // matches the DIB that screen_create makes.
    if (!game_object()) {
        GameObject *game = static_cast<GameObject *>(std::calloc(1, sizeof(GameObject)));
        if (!game) return "out of memory";
        game->display_depth = 32;
        game_object() = game;
    }
    if (!screen_create(screen_w, screen_h)) return "the screen could not be created";
    return nullptr;
}

}  // namespace wg
