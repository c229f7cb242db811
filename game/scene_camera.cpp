/*
 * Runs the scene commands that drive the camera and check what it made. The commands that set
 * things up turn a step's parsed arguments into camera calls, and a photo has to exist before the
 * photo checks can pass. Those checks share one path: open_photo locks the camera's last photo, a
 * bottom-up DIB in global memory, and validates its header, photo_colour reads single pixels
 * top-down, and close_photo unlocks the block. Colours are compared as 0x00RRGGBB, and a failed
 * comparison returns false with a message giving the first difference.
 */
#include "scene_camera.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera.h"
#include "game.h"
#include "game_calls.h"
#include "world.h"

namespace wgscene {
namespace {

// The scene's photo, locked: its header read, its rows found.
struct PhotoView {
    // The camera's handle: it is locked and unlocked here, not freed.
    HGLOBAL block = nullptr;
    const uint8_t *dib = nullptr;
    SIZE_T size = 0;
    BITMAPINFOHEADER head{};
    // Stays 0 for a 24-bit photo, whose rows follow the header directly.
    uint32_t colours = 0;    // colour-table entries
    uint32_t offset = 0;     // of the rows
    uint32_t stride = 0;
};

// A null dib means nothing is locked, so a second call does nothing. Pointers into the photo must
// not be used afterwards.
void close_photo(PhotoView &v) {
    if (v.dib) GlobalUnlock(v.block);
    v.dib = nullptr;
}

// Locks the photo; false with a message when there is none or its pixels cannot be read.
bool open_photo(PhotoView &v, const char *command, std::string &error) {
    v.block = wg::camera_last_photo();
    v.size = v.block ? GlobalSize(v.block) : 0;
    // The size test comes before the lock because the 40 header bytes are copied out next. A
    // missing or too small block and a failed lock all end in the same message.
    v.dib = v.size >= 40 ? static_cast<const uint8_t *>(GlobalLock(v.block)) : nullptr;
    if (!v.dib) {
        error = format("%s: there is no photo (use: photo normal|background X Y WIDTH HEIGHT)",
                       command);
        return false;
    }
    std::memcpy(&v.head, v.dib, sizeof v.head);
    const int bits = v.head.biBitCount;
    // A biClrUsed of 0 stands for the full table of 256 colours in an 8-bit DIB.
    v.colours = bits == 8 ? (v.head.biClrUsed ? v.head.biClrUsed : 256) : 0;
    v.offset = v.head.biSize + 4 * v.colours;
    // DIB rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, and (15 + 3)
    // & ~3 gives 16.
    v.stride = (uint32_t(v.head.biWidth) * uint32_t(bits / 8) + 3) & ~3u;
    // The values derived above count only once this test has passed. The last part makes sure that
    // header, colour table and all rows lie inside the block, which photo_colour relies on because
    // it checks no bounds itself.
    if (v.head.biSize != 40 || (bits != 8 && bits != 24) || v.colours > 256 ||
        v.head.biWidth < 1 || v.head.biHeight < 1 ||
        uint64_t(v.offset) + uint64_t(v.stride) * uint32_t(v.head.biHeight) > v.size) {
        error = format("%s: the photo is no readable bottom-up 8- or 24-bit DIB", command);
        close_photo(v);
        return false;
    }
    return true;
}

// Colour of photo pixel (x, y), 0 the top row, as 0x00RRGGBB.
uint32_t photo_colour(const PhotoView &v, int x, int y) {
    // Rows are stored bottom-up, so in a photo 10 high the top row y = 0 is stored row 9.
    const uint8_t *row = v.dib + v.offset + size_t(v.head.biHeight - 1 - y) * v.stride;
    // The remainder keeps an index past a short colour table inside it: with 16 colours, index 20
    // reads entry 4. Table entries take 4 bytes, 24-bit pixels 3.
    const uint8_t *c = v.head.biBitCount == 8 ? v.dib + 40 + 4 * size_t(row[x] % v.colours)
                                              : row + 3 * size_t(x);
    return wg::bgr_colour(c);
}

}  // namespace

bool run_photo(const Step &s, std::string &error) {
    // The script gives a size but the rectangle wants edges: 10 20 100 50 becomes 10, 20, 110, 70.
    const WgRect rect{s.number[1], s.number[2], s.number[1] + s.number[3],
                      s.number[2] + s.number[4]};
    return wg::camera_photo(s.number[0] == 1, rect, error);
}

bool run_photoshot(const Step &s, std::string &error) {
    using PhotoSaveFn = int(__cdecl *)(HGLOBAL, const char *);
    HGLOBAL photo = wg::camera_last_photo();
    if (!photo) {
        error = "there is no photo (use: photo normal|background X Y WIDTH HEIGHT)";
        return false;
    }
    // The game's own function writes the file; a result other than 0 counts as success.
    if (wgcall::at<PhotoSaveFn>(wgmap::photo_save)(photo, s.text.c_str())) return true;
    error = format("cannot write %s", s.text.c_str());
    return false;
}

bool run_expectphoto(const Step &s, std::string &error) {
    PhotoView v;
    if (!open_photo(v, "expectphoto", error)) return false;
    const int x = s.number[0], y = s.number[1];
    bool ok = false;
    // The script's coordinates may be any numbers, so they are tested before photo_colour turns
    // them into an address.
    if (x < 0 || y < 0 || x >= v.head.biWidth || y >= v.head.biHeight) {
        error = format("expectphoto: (%d,%d) is outside the %dx%d photo", x, y,
                       int(v.head.biWidth), int(v.head.biHeight));
    } else {
        const uint32_t have = photo_colour(v, x, y), want = uint32_t(s.number[2]);
        ok = have == want;
        if (!ok)
            error = format("expectphoto: photo pixel (%d,%d) is %06X, expected %06X", x, y,
                           unsigned(have), unsigned(want));
    }
    close_photo(v);
    return ok;
}

// The documented layout of each depth: for 24 bits the module's photo (no colour table, the
// image size given, the block exactly its rows, zero row padding); for 8 bits the game's
// (the colour table of COLOURS entries, 256 by default).
bool run_expectphotoformat(const Step &s, std::string &error) {
    PhotoView v;
    if (!open_photo(v, "expectphotoformat", error)) return false;
    const int bits = s.number[0] == 0 ? 8 : 24;
    const int32_t w = s.number[1], h = s.number[2];
    // COLOURS is optional, and s.count tells whether it was given. The value matters for 8-bit
    // photos only.
    const uint32_t colours = s.count > 3 ? uint32_t(s.number[3]) : 256;
    const BITMAPINFOHEADER &head = v.head;
    std::string problem;
    if (head.biBitCount != bits)
        problem = format("has %d bits per pixel, expected %d", int(head.biBitCount), bits);
    else if (head.biWidth != w || head.biHeight != h)
        problem = format("is %dx%d, expected %dx%d", int(head.biWidth), int(head.biHeight), w, h);
    else if (head.biPlanes != 1 || head.biCompression != BI_RGB)
        problem = "has planes or compression other than 1 and none";
    else if (bits == 8 && v.colours != colours)
        problem = format("has %u colours, expected %u", unsigned(v.colours), unsigned(colours));
    // These checks need the width and height to match already, since the sizes and the padding
    // loop below are worked out from the script's w and h.
    if (problem.empty() && bits == 24) {
        const uint32_t image = v.stride * uint32_t(h);
        if (head.biSizeImage != image)
            problem = format("gives an image size of %u, expected %u", unsigned(head.biSizeImage),
                             unsigned(image));
        else if (wg::le32(v.dib + 24) | wg::le32(v.dib + 28) | wg::le32(v.dib + 32) |
                 wg::le32(v.dib + 36))
            problem = "has non-zero resolution or colour counts";
        else if (v.size != 40 + image)
            problem = format("is a block of %u bytes, expected %u", unsigned(v.size),
                             unsigned(40 + image));
        // The size check has passed, so every byte read is in the block. Padding starts after the
        // pixels: at width 5 only byte 15 of a 16-byte row is tested. Row 0 in the message is the
        // first stored, the bottom of the picture.
        for (int32_t r = 0; problem.empty() && r < h; ++r)
            for (uint32_t b = 3 * uint32_t(w); b < v.stride; ++b)
                if (v.dib[40 + size_t(r) * v.stride + b] != 0)
                    problem = format("has a padding byte that is not 0 in row %d", int(r));
    }
    close_photo(v);
    if (problem.empty()) return true;
    error = "expectphotoformat: the photo " + problem;
    return false;
}

bool run_expectphotoscreen(const Step &, std::string &error) {
    PhotoView v;
    if (!open_photo(v, "expectphotoscreen", error)) return false;
    // The camera makes the photo of the rectangle's part on the stage.
    WgRect r = wg::camera_last_rect();
    // A rectangle starting at -20 gives a photo whose column 0 is screen column 0. Right and
    // bottom need no clipping because the photo's own size is used.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    const int w = v.head.biWidth, h = v.head.biHeight;
    if (r.left < 0 || r.top < 0 || r.left + w > wg::screen_width() ||
        r.top + h > wg::screen_height()) {
        close_photo(v);
        error = "expectphotoscreen: the photo does not lie on the screen";
        return false;
    }
    long wrong = 0;
    int fx = 0, fy = 0;
    uint32_t fhave = 0, fwant = 0;
    const uint32_t *screen = wg::screen_pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t have = photo_colour(v, x, y);
            const size_t at = size_t(r.top + y) * size_t(wg::screen_width()) + size_t(r.left + x);
            const uint32_t want = screen[at] & 0xFFFFFF;
            // The count goes up only on a mismatch, and only the first one stores its position and
            // colours for the message.
            if (have != want && wrong++ == 0) fx = x, fy = y, fhave = have, fwant = want;
        }
    close_photo(v);
    if (wrong == 0) return true;
    error = format("expectphotoscreen: %ld photo pixels differ from the screen, the first at "
                   "(%d,%d): %06X, the screen's %06X",
                   wrong, fx, fy, unsigned(fhave), unsigned(fwant));
    return false;
}

// Copies all colours out, so the caller holds no lock. On failure the outputs are left as they
// were.
bool photo_colours(const char *command, int &width, int &height, std::vector<uint32_t> &colours,
                   std::string &error) {
    PhotoView v;
    if (!open_photo(v, command, error)) return false;
    width = v.head.biWidth;
    height = v.head.biHeight;
    colours.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) colours[size_t(y) * size_t(width) + size_t(x)] = photo_colour(v, x, y);
    close_photo(v);
    return true;
}

bool run_camera(const Step &s, std::string &) {
    // The order must match the command's choice words standard|colours16|bits24|changed, because
    // number[0] is the position of the chosen word: bits24 is 2.
    const wg::DibFormat formats[] = {wg::DibFormat::standard, wg::DibFormat::colours16,
                                     wg::DibFormat::bits24, wg::DibFormat::changed};
    wg::camera_format(formats[s.number[0]]);
    return true;
}

bool run_phototime(const Step &s, std::string &error) {
    const int count = s.count > 0 ? s.number[0] : 100;
    double ms = 0;
    if (!wg::camera_time(count, ms, error)) return false;
    std::printf("Camera call of the whole stage %dx%d: %.3f ms (mean of %d)\n",
                wg::world_stage_port()->width, wg::world_stage_port()->height, ms, count);
    // Flushed so that the timing is out even if a later step ends the program.
    std::fflush(stdout);
    return true;
}

bool run_candidates(const Step &s, std::string &) {
    int numbers[4] = {};
    // A step holds at most four words, which is the size of this array. With no ids the camera
    // gets a count of 0.
    for (int i = 0; i < s.count; ++i) numbers[i] = wg::actor_number(wg::world_actor(s.word[i]));
    wg::camera_candidates(numbers, s.count);
    return true;
}

bool run_subject(const Step &s, std::string &) {
    // The word none is tested before any actor lookup and becomes subject 0; run_expectsubject
    // maps it the same way.
    wg::camera_subject(
        s.word[0] == "none" ? 0 : uint32_t(wg::actor_number(wg::world_actor(s.word[0]))));
    return true;
}

bool run_select(const Step &, std::string &error) { return wg::camera_select_next(error); }

bool run_expectsubject(const Step &s, std::string &error) {
    const uint32_t want =
        s.word[0] == "none" ? 0 : uint32_t(wg::actor_number(wg::world_actor(s.word[0])));
    const uint32_t have = wg::camera_current_subject();
    if (have == want) return true;
    error = format("expectsubject: the camera's subject is %u, expected %s (%u)", unsigned(have),
                   s.word[0].c_str(), unsigned(want));
    return false;
}

// Compares the screen with a 24-bit BMP written by an earlier screenshot.
bool run_expectscreen(const Step &s, std::string &error) {
    std::vector<uint8_t> file;
    // Clearing the buffer lets the size test below reject an unreadable file too.
    if (!wg::read_whole_file(s.text, file)) file.clear();
    // 54 bytes are the 14-byte file header and the 40-byte info header; byte 28 holds the low byte
    // of the bits per pixel.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24) {
        error = format("expectscreen: %s is no 24-bit BMP", s.text.c_str());
        return false;
    }
    const int w = int(wg::le32(&file[18])), h = int(wg::le32(&file[22]));
    const uint32_t offset = wg::le32(&file[10]), row = (uint32_t(w) * 3 + 3) & ~3u;
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass. Afterwards
    // every pixel address in the loop lies inside the file.
    if (w != wg::screen_width() || h != wg::screen_height() ||
        uint64_t(offset) + uint64_t(row) * uint32_t(h) > file.size()) {
        error = format("expectscreen: %s is %dx%d, the screen %dx%d", s.text.c_str(), w, h,
                       wg::screen_width(), wg::screen_height());
        return false;
    }
    long wrong = 0;
    int fx = 0, fy = 0;
    const uint32_t *screen = wg::screen_pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The file's rows run bottom-up while the screen's run top-down, hence h - 1 - y.
            const uint8_t *c = &file[offset + size_t(h - 1 - y) * row + 3 * size_t(x)];
            const uint32_t want = wg::bgr_colour(c);
            if ((screen[size_t(y) * w + x] & 0xFFFFFF) != want && wrong++ == 0) fx = x, fy = y;
        }
    if (wrong == 0) return true;
    error = format("expectscreen: %ld screen pixels differ from %s, the first at (%d,%d)", wrong,
                   s.text.c_str(), fx, fy);
    return false;
}

}  // namespace wgscene
