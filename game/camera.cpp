/*
 * Takes photos through the game's camera routine and supplies the pieces of that routine written
 * here. camera_photo and camera_time prepare a drawport of the stage's size and a shot list, then
 * enter the routine through shoot. camera_begin lays down the scenery, camera_sprite hands out the
 * shots, make_dib turns the drawport into a DIB and camera_finish may alter it. The single rig
 * carries the format, the background flag and the last photo between these steps. Subject
 * selection works in the same way, with select_prepare filling the frame for the search.
 */
#include "camera.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game.h"
#include "game_calls.h"
#include "toys.h"
#include "world.h"
#include "writer_map.h"

namespace wg {
namespace {

// The rig owns port and photo and releases them itself. camera.port repeats port, and
// camera.subjects points into the subjects vector, so each must be set again when its source
// changes.
struct CameraRig {
    Camera camera{};
    Drawport *port = nullptr;        // the camera's drawport, the stage's size
    DibFormat format = DibFormat::standard;
    bool background = false;         // the photo being taken shows the scenery only
    bool drawing = false;
    HGLOBAL photo = nullptr;
    WgRect rect{};
    std::vector<uint32_t> subjects;  // the subject table: actor numbers
};
CameraRig rig;

bool ready_port(const Drawport *stage) {
    if (rig.port && rig.port->width == stage->width && rig.port->height == stage->height)
        return true;
    // A changed stage size replaces the drawport. If creation fails, port is null and the next
    // call tries again.
    drawport_destroy(rig.port);
    rig.port = drawport_create(stage->width, stage->height, 0);
    rig.camera.port = rig.port;
    return rig.port != nullptr;
}

// One shot per actor that has a stage draw of its own, in drawing order, with the arguments
// of its last stage draw.
bool fill_shots(std::string &error) {
    Camera &c = rig.camera;
    c.shot_count = 0;
    // The last frame run has the number count - 1, so after 7 frames this is 6; before the first
    // frame it stays 0 instead of wrapping.
    const uint32_t frame = world_frames_run() > 0 ? uint32_t(world_frames_run() - 1) : 0;
    for (int i = 0; i < world_actor_count(); ++i) {
        Actor *a = world_actor_at(i);
        if (actor_carried(a)) continue;
        // The seventeenth actor to be drawn fails the whole photo, rather than being left out of
        // it silently.
        if (c.shot_count == uint32_t(camera_max_shots)) {
            error = "the camera draws at most 16 actors";
            return false;
        }
        c.shots[c.shot_count++] = {actor_sprite(a), frame, uint32_t(actor_number(a)), rig.port, 0};
    }
    return true;
}

// One call of the camera routine.
HGLOBAL shoot(bool background, const WgRect &rect) {
    using CameraDrawFn = HGLOBAL(__thiscall *)(Camera *, uint32_t, const WgRect *, const uint8_t *);
    const uint8_t flag = background ? 1 : 0;
    // The former value is put back, not false, so a photo taken during another leaves the flag set
    // for the outer one.
    const bool outer = rig.drawing;
    rig.drawing = true;
    HGLOBAL photo = wgcall::at<CameraDrawFn>(wgmap::camera_draw)(&rig.camera, 0, &rect, &flag);
    rig.drawing = outer;
    return photo;
}

bool prepare(std::string &error) {
    const Drawport *stage = world_stage_port(error);
    if (!stage) return false;
    if (!ready_port(stage)) {
        error = "the camera's drawport could not be created";
        return false;
    }
    return fill_shots(error);
}

// A packed DIB header of a w x h picture with `bits` per pixel and `colours` table entries.
void put_header(uint8_t *dib, int w, int h, int bits, uint32_t colours, uint32_t image) {
    BITMAPINFOHEADER head{};
    head.biSize = 40;
    head.biWidth = w;
    // A positive height marks the rows as bottom-up, the order make_dib writes them in.
    head.biHeight = h;
    head.biPlanes = 1;
    head.biBitCount = WORD(bits);
    head.biCompression = BI_RGB;
    head.biSizeImage = image;
    head.biClrUsed = colours;
    std::memcpy(dib, &head, 40);
}

// What the writer map keeps of the photo being made from the camera's drawport: the writers
// and indices of its pixels, the colour the DIB gives each index, and whether the module
// may compose it.
void keep_writers(const Drawport *port, int x0, int y0, int w, int h) {
    const Writer *plane = writer_plane(port);
    if (!plane) return;
    WriterPhoto &photo = writer_photo_pending();
    photo = WriterPhoto{};
    photo.width = w;
    photo.height = h;
    photo.writers.resize(size_t(w) * size_t(h));
    photo.indices.resize(size_t(w) * size_t(h));
    // Rows are kept top-down here, the reverse of the DIB's order; camera_finish relies on this to
    // find the bottom row.
    for (int r = 0; r < h; ++r) {
        std::copy_n(plane + size_t(y0 + r) * size_t(port->width) + size_t(x0), w,
                    &photo.writers[size_t(r) * size_t(w)]);
        std::copy_n(drawport_row(port, y0 + r) + x0, w, &photo.indices[size_t(r) * size_t(w)]);
    }
    // The indices above are kept unreduced, so the colour table folds them as make_dib folds the
    // pixels: with 16 colours, index 37 gets the colour of 5.
    for (uint32_t i = 0; i < 256; ++i)
        photo.colours[i] = live_colour(rig.format == DibFormat::colours16 ? i % 16 : i);
    photo.night = wgtoys::night_state();
    photo.nested = world_in_stage_draw();
    photo.background = rig.background;
    photo.game_format = rig.format != DibFormat::standard;
    photo.valid = true;
}

}  // namespace

void camera_format(DibFormat format) { rig.format = format; }

bool camera_photo(bool background, const WgRect &rect, std::string &error) {
    if (!prepare(error)) return false;
    // Cleared before the shot so that a record left by an earlier one cannot be kept as belonging
    // to this photo.
    writer_photo_pending() = WriterPhoto{};
    HGLOBAL photo = shoot(background, rect);
    if (!photo) {
        error = "the camera returned no photo";
        return false;
    }
    // The old photo is freed only once a new one exists; after a failure the previous photo and
    // its rectangle still stand.
    if (rig.photo) GlobalFree(rig.photo);
    rig.photo = photo;
    rig.rect = rect;
    writer_photo_keep();
    return true;
}

// The handle stays the rig's: callers must not free it, and it ends with the next successful photo
// or camera_reset.
HGLOBAL camera_last_photo() { return rig.photo; }
WgRect camera_last_rect() { return rig.rect; }

bool camera_time(int count, double &ms, std::string &error) {
    if (!prepare(error)) return false;
    const WgRect whole{0, 0, rig.port->width, rig.port->height};
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    if (HGLOBAL first = shoot(false, whole)) GlobalFree(first);   // toys resolved, pages mapped
    QueryPerformanceCounter(&start);
    for (int i = 0; i < count; ++i)
        if (HGLOBAL photo = shoot(false, whole)) GlobalFree(photo);
    QueryPerformanceCounter(&end);
    // The mean per photo, freeing included: 50 photos in 200 ms give 4. The last kept photo is not
    // touched.
    ms = 1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart) / count;
    return true;
}

bool camera_drawing() { return rig.drawing; }
Drawport *camera_port() { return rig.port; }

void camera_candidates(const int *numbers, int count) {
    Camera &c = rig.camera;
    c.candidate_count = count;
    // Each number is stored less one, so 3 becomes 2, and slots past count are zeroed.
    for (int i = 0; i < camera_max_candidates; ++i)
        c.candidates[i] = i < count ? numbers[i] - 1 : 0;
}

void camera_subject(uint32_t number) {
    if (game_object()) game_object()->current_subject = number;
}

uint32_t camera_current_subject() { return game_object() ? game_object()->current_subject : 0; }

bool camera_select_next(std::string &error) {
    if (world_actor_count() == 0) {
        error = "no actors to select from";
        return false;
    }
    rig.subjects.clear();
    for (int i = 0; i < world_actor_count(); ++i)
        rig.subjects.push_back(uint32_t(actor_number(world_actor_at(i))));
    // Taken after the loop, because push_back may move the vector's storage.
    rig.camera.subjects = rig.subjects.data();
    rig.camera.subject_count = int32_t(rig.subjects.size());
    wgcall::at<wgcall::SelectNextFn>(wgmap::select_next)(&rig.camera);
    return true;
}

void camera_reset() {
    if (rig.photo) GlobalFree(rig.photo);
    drawport_destroy(rig.port);
    // A fresh rig also sets the format back to standard and drops the camera's pointers to the
    // freed drawport and the old subject table.
    rig = CameraRig{};
}

// ------------------------------------------------------------------------------------------
// Camera::Draw, in three parts around its sprite loop and its bitmap call: the set-up draws
// the scenery into the camera's drawport.

int __cdecl camera_begin(Camera *camera, uint32_t, const WgRect *rect, const uint8_t *background,
                         Drawport **port, WgRect *crop) {
    if (!camera || !camera->port || !rect) return 0;
    *port = camera->port;
    *crop = *rect;
    // Remembered for the rest of the shot: camera_sprite then gives out no sprites, and
    // keep_writers records it. A null pointer counts as false.
    rig.background = background && *background;
    if (Drawport *scenery = world_backdrop()) {
        const WgRect whole{0, 0, scenery->width, scenery->height};
        wgcall::xcopy_bits(scenery, camera->port, &whole, &whole, 0);
    }
    return 1;
}

CameraShot *__cdecl camera_sprite(Camera *camera, uint32_t index) {
    if (rig.background || !camera) return nullptr;
    // The index is held to the array's size as well as shot_count, so the pointer returned lies
    // within shots.
    return index < camera->shot_count && index < uint32_t(camera_max_shots) ? &camera->shots[index]
                                                                           : nullptr;
}

HGLOBAL __cdecl camera_finish(Camera *, HGLOBAL photo) {
    if (rig.format == DibFormat::changed && photo) {
        if (uint8_t *dib = static_cast<uint8_t *>(GlobalLock(photo))) {
            // 1064 is 40 header bytes plus 256 table entries of 4, which holds because this format
            // is written with the full 256 colours.
            dib[1064] ^= 1;   // the bottom row's first pixel
            GlobalUnlock(photo);
            WriterPhoto &kept = writer_photo_pending();
            // The same change in the top-down record: in a picture 4 wide and 3 high the bottom
            // row starts at index 2 * 4 = 8.
            if (kept.valid) kept.indices[size_t(kept.height - 1) * size_t(kept.width)] ^= 1;
        }
    }
    return photo;
}

// Drawport::MakeDib: the crop rectangle (clipped to the drawport) as a packed DIB in a
// moveable global memory block, bottom-up, in the camera's format.
HGLOBAL __cdecl make_dib(Drawport *port, const WgRect *crop) {
    if (!port || port->screen || !port->bits || !crop) return nullptr;
    // The origin moves the crop into the drawport's own coordinates before clipping: a crop from 0
    // to 100 with origin -10 in a drawport 80 wide becomes 0 to 80.
    const int x0 = std::max(crop->left + port->origin_x, 0);
    const int y0 = std::max(crop->top + port->origin_y, 0);
    const int x1 = std::min(crop->right + port->origin_x, port->width);
    const int y1 = std::min(crop->bottom + port->origin_y, port->height);
    if (x0 >= x1 || y0 >= y1) return nullptr;
    const int w = x1 - x0, h = y1 - y0;
    const bool rgb = rig.format == DibFormat::bits24;
    const uint32_t colours = rgb ? 0 : rig.format == DibFormat::colours16 ? 16 : 256;
    // DIB rows are padded to a multiple of 4 bytes: width 5 takes 8 bytes with indices and 16 with
    // 24 bits. The zeroed block keeps the padding 0.
    const uint32_t stride = rgb ? (3 * uint32_t(w) + 3) & ~3u : (uint32_t(w) + 3) & ~3u;
    const uint32_t offset = 40 + 4 * colours;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, offset + stride * uint32_t(h));
    uint8_t *dib = block ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
    if (!dib) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    put_header(dib, w, h, rgb ? 24 : 8, colours, stride * uint32_t(h));
    std::memcpy(dib + 40, live_palette(), 4 * colours);
    for (int r = 0; r < h; ++r) {
        const uint8_t *from = drawport_row(port, y1 - 1 - r) + x0;
        uint8_t *to = dib + offset + size_t(r) * stride;
        if (colours == 256) {
            std::memcpy(to, from, size_t(w));
            continue;
        }
        for (int k = 0; k < w; ++k) {
            if (rgb) {
                const uint32_t c = live_colour(from[k]);
                // A 24-bit pixel is stored blue first: 0x112233 becomes the bytes 33, 22, 11.
                to[3 * k] = uint8_t(c);
                to[3 * k + 1] = uint8_t(c >> 8);
                to[3 * k + 2] = uint8_t(c >> 16);
            } else {
                // The table has just 16 entries in this case, so index 37 is folded to 5.
                to[k] = uint8_t(from[k] % colours);
            }
        }
    }
    GlobalUnlock(block);
    if (writer_map_kept()) keep_writers(port, x0, y0, w, h);
    return block;
}

// Camera::SelectNext: the search loop reads the candidates from the frame filled here.
int __cdecl select_prepare(Camera *camera, SelectFrame *frame) {
    // Subjects are set by camera_select_next, which has to come first; otherwise 0 is returned and
    // the frame is left untouched.
    if (!camera || !camera->subjects || !game_object()) return 0;
    frame->candidate_count = camera->candidate_count;
    for (int i = 0; i < camera_max_candidates; ++i) frame->candidates[i] = camera->candidates[i];
    // The frame borrows the table as a 32-bit address, so rig.subjects must not change while the
    // search runs.
    frame->subjects = uint32_t(uintptr_t(camera->subjects));
    frame->subject_count = camera->subject_count;
    return 1;
}

// Nothing to release, as select_prepare allocates nothing.
void __cdecl select_done(Camera *, SelectFrame *) {}

}  // namespace wg
