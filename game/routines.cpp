// Bodies of the fixed-address routines. Each is __cdecl and receives the routine's object
// (for methods) followed by the routine's own arguments; fixed_map.S calls it through the
// slot named beside it. The garment records' release accepts its arguments only.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "camera.h"
#include "game.h"
#include "figure_layers.h"
#include "game_calls.h"
#include "garment_map.h"
#include "garments.h"
#include "textures.h"
#include "world.h"
#include "writer_map.h"

namespace wg {
namespace {

struct Span { int sx, sy, dx, dy, w, h; };

// Clips a w x h transfer from bitmap position (sx, sy) of a sw x sh source to (dx, dy) of a
// dw x dh destination.
bool clip(int sx, int sy, int dx, int dy, int w, int h, int sw, int sh, int dw, int dh,
          Span &out) {
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (w > sw - sx) w = sw - sx;
    if (h > sh - sy) h = sh - sy;
    if (w > dw - dx) w = dw - dx;
    if (h > dh - dy) h = dh - dy;
    out = {sx, sy, dx, dy, w, h};
    return w > 0 && h > 0;
}

// Copies the source rectangle to the destination rectangle's top-left corner (the smaller
// of the two sizes) between two offscreen drawports; where the source holds `key` (0..255;
// -1 for none) the destination stays as it is. 0 for a destination without pixels.
int copy_rect(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect, int key) {
    if (!has_pixels(src) || !has_pixels(dst) || !srect || !drect) return 0;
    int w = srect->right - srect->left, h = srect->bottom - srect->top;
    int dw = drect->right - drect->left, dh = drect->bottom - drect->top;
    if (dw < w) w = dw;
    if (dh < h) h = dh;
    Span s;
    if (!clip(srect->left + src->origin_x, srect->top + src->origin_y,
              drect->left + dst->origin_x, drect->top + dst->origin_y, w, h, src->width,
              src->height, dst->width, dst->height, s))
        return 1;
    writer_copy(src, dst, s.sx, s.sy, s.dx, s.dy, s.w, s.h, key);
    for (int i = 0; i < s.h; ++i) {
        const uint8_t *from = drawport_row(src, s.sy + i) + s.sx;
        uint8_t *to = drawport_row(dst, s.dy + i) + s.dx;
        if (key < 0) {
            std::memmove(to, from, size_t(s.w));
            continue;
        }
        for (int j = 0; j < s.w; ++j)
            if (from[j] != key) to[j] = from[j];
    }
    if (key >= 0) garment_map_copy(src, dst, s.sx, s.sy, s.dx, s.dy, s.w, s.h, uint8_t(key));
    return 1;
}

// Drawport::XCopyBits: copies the source rectangle to the destination rectangle's top-left
// corner (the smaller of the two sizes). Into the screen drawport the indices become live
// palette colours in the screen DC. Mode bit 0 makes index 253 of the source transparent.
int __cdecl xcopy_bits(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect,
                       int32_t mode) {
    if (!has_pixels(src) || !dst || !srect || !drect) return 0;
    int w = srect->right - srect->left, h = srect->bottom - srect->top;
    int dw = drect->right - drect->left, dh = drect->bottom - drect->top;
    if (dw < w) w = dw;
    if (dh < h) h = dh;
    bool keyed = mode & 1;
    Span s;
    if (dst->screen) {
        if (!screen_dc() || dst != screen_drawport()) return 0;
        if (!clip(srect->left + src->origin_x, srect->top + src->origin_y, drect->left,
                  drect->top, w, h, src->width, src->height, screen_width(), screen_height(), s))
            return 1;
        if (!keyed && src->row_bytes % 4 == 0) {
            // The stage is a bottom-up DIB whose colour table is the live palette.
            struct {
                BITMAPINFOHEADER head;
                RGBQUAD colours[256];
            } info;
            std::memset(&info.head, 0, sizeof info.head);
            info.head.biSize = sizeof info.head;
            info.head.biWidth = src->row_bytes;
            info.head.biHeight = src->height;
            info.head.biPlanes = 1;
            info.head.biBitCount = 8;
            info.head.biCompression = BI_RGB;
            info.head.biClrUsed = 256;
            std::memcpy(info.colours, live_palette(), sizeof info.colours);
            int lines = SetDIBitsToDevice(screen_dc(), s.dx, s.dy, DWORD(s.w), DWORD(s.h), s.sx,
                                          src->height - s.sy - s.h, 0, UINT(src->height), src->bits,
                                          reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
            return lines > 0;
        }
        uint32_t *px = screen_pixels();
        if (!px) return 0;
        for (int i = 0; i < s.h; ++i) {
            const uint8_t *from = drawport_row(src, s.sy + i) + s.sx;
            uint32_t *to = px + size_t(s.dy + i) * screen_width() + s.dx;
            for (int j = 0; j < s.w; ++j)
                if (!keyed || from[j] != 253) to[j] = live_colour(from[j]);
        }
        return 1;
    }
    return copy_rect(src, dst, srect, drect, keyed ? 253 : -1);
}

// Drawport::FillRect: fills the rectangle (drawport coordinates) with one index.
void __cdecl fill_rect(Drawport *port, const WgRect *rect, uint32_t index) {
    if (!port || !rect) return;
    uint8_t v = uint8_t(index);
    Span s;
    if (port->screen) {
        uint32_t *px = screen_pixels();
        if (!px || port != screen_drawport()) return;
        if (!clip(rect->left, rect->top, rect->left, rect->top, rect->right - rect->left,
                  rect->bottom - rect->top, screen_width(), screen_height(), screen_width(),
                  screen_height(), s))
            return;
        for (int i = 0; i < s.h; ++i)
            for (int j = 0; j < s.w; ++j)
                px[size_t(s.dy + i) * screen_width() + s.dx + j] = live_colour(v);
        return;
    }
    if (!has_pixels(port)) return;
    int x = rect->left + port->origin_x, y = rect->top + port->origin_y;
    if (!clip(x, y, x, y, rect->right - rect->left, rect->bottom - rect->top, port->width,
              port->height, port->width, port->height, s))
        return;
    for (int i = 0; i < s.h; ++i) {
        writer_fill(port, s.dy + i, s.dx, s.dx + s.w, v);
        std::memset(drawport_row(port, s.dy + i) + s.dx, v, size_t(s.w));
    }
}

// The copy loops of the filmstrip renderer: h rows of w bytes; within a row the source is
// read forwards (direction 1) or backwards (-1); after a row the source advances by
// direction * w + source skip and the destination by w + destination skip.
void __cdecl key_copy(const uint8_t *src, uint8_t *dst, uint32_t key, int32_t w, int32_t h,
                      int32_t src_skip, int32_t dst_skip, int32_t direction) {
    uint8_t k = uint8_t(key);
    writer_copy_loop(src, dst, k, w, h, src_skip, dst_skip, direction);
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t j = 0; j < w; ++j) {
            uint8_t c = src[direction * j];
            if (c != k) dst[j] = c;
        }
        src += direction * w + src_skip;
        dst += w + dst_skip;
    }
}

void __cdecl plain_copy(const uint8_t *src, uint8_t *dst, int32_t w, int32_t h, int32_t src_skip,
                        int32_t dst_skip, int32_t direction) {
    writer_copy_loop(src, dst, -1, w, h, src_skip, dst_skip, direction);
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t j = 0; j < w; ++j) dst[j] = src[direction * j];
        src += direction * w + src_skip;
        dst += w + dst_skip;
    }
}

// PhotoSave: writes a packed DIB held in a global memory block as a BMP file.
int __cdecl photo_save(HGLOBAL photo, const char *file) {
    SIZE_T size = photo ? GlobalSize(photo) : 0;
    const uint8_t *dib = size >= 40 ? static_cast<const uint8_t *>(GlobalLock(photo)) : nullptr;
    if (!dib) return 0;
    BITMAPINFOHEADER head;
    std::memcpy(&head, dib, sizeof head);
    uint32_t colours = head.biBitCount <= 8 ? (head.biClrUsed ? head.biClrUsed : 1u << head.biBitCount) : 0;
    uint32_t offset = 14 + head.biSize + 4 * colours;
    BITMAPFILEHEADER file_head{};
    file_head.bfType = 0x4D42;
    file_head.bfSize = DWORD(14 + size);
    file_head.bfOffBits = offset;
    int ok = 0;
    HANDLE out = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD n1 = 0, n2 = 0;
        ok = WriteFile(out, &file_head, 14, &n1, nullptr) && n1 == 14 &&
             WriteFile(out, dib, DWORD(size), &n2, nullptr) && n2 == size;
        ok = CloseHandle(out) && ok;
    }
    GlobalUnlock(photo);
    return ok;
}

// Picture memory objects.
uint32_t __cdecl mem_size(MemObject *m) { return m->size; }
uint8_t *__cdecl mem_lock(MemObject *m, uint32_t, uint32_t) {
    ++m->locks;
    return m->data;
}
void __cdecl mem_unlock(MemObject *m) { --m->locks; }

// Texture path: the picture in the memory object is ready to convert.
int __cdecl picture_open(MemObject *m, PictureLoad *load) {
    return m && load && load->destination && wgcall::mem_size(m) >= 40;
}
uint8_t *__cdecl picture_buffer(MemObject *, PictureLoad *load) { return load->destination; }
void __cdecl picture_done(MemObject *, PictureLoad *load) { ++load->conversions; }

// Convert: the picture held by the memory object (a packed DIB) as live palette indices.
void __cdecl convert(uint8_t *destination, MemObject *m) {
    uint32_t size = wgcall::mem_size(m);
    const uint8_t *dib = wgcall::mem_lock(m);
    if (!dib) return;
    if (destination) wgtexture::convert_picture(destination, dib, size);
    wgcall::mem_unlock(m);
}

// ------------------------------------------------------------------------------------------
// Drawing into drawports. Coordinates are drawport coordinates: column x + origin_x, row
// y + origin_y of the bitmap.

// Fills columns [x0, x1) of drawport row y with one index.
void span(Drawport *p, int y, int x0, int x1, uint8_t index) {
    int r = y + p->origin_y;
    if (r < 0 || r >= p->height) return;
    x0 += p->origin_x;
    x1 += p->origin_x;
    if (x0 < 0) x0 = 0;
    if (x1 > p->width) x1 = p->width;
    if (x0 >= x1) return;
    writer_fill(p, r, x0, x1, index);
    std::memset(drawport_row(p, r) + x0, index, size_t(x1 - x0));
}

void put(Drawport *p, int x, int y, uint8_t index) {
    int c = x + p->origin_x, r = y + p->origin_y;
    if (c < 0 || r < 0 || c >= p->width || r >= p->height) return;
    writer_fill(p, r, c, c + 1, index);
    drawport_row(p, r)[c] = index;
}

// Stamps a pattern whose index 253 leaves the pixel as it is.
void stamp(Drawport *p, int x, int y, const uint8_t *pattern, int w, int h) {
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            if (pattern[i * w + j] != 253) put(p, x + j, y + i, pattern[i * w + j]);
}

struct Point { int x, y; };

// Where a ball of the figure lies: figure position plus the pose's ball position.
Point ball_point(const Pose *pose, const int32_t *position, uint32_t ball) {
    const BallPosition &b = pose->positions[ball];
    return {position[0] + b.x, position[1] + b.y};
}

// Stage::DrawActor: the world draws the actor the sprite belongs to, or the sprite's own
// draw method is called when it belongs to no actor.
void __cdecl stage_draw(Stage *stage, void *sprite, Drawport *port, uint32_t v) {
    if (!sprite || !port) return;
    world_stage_draw(stage, sprite, port, v);
}

// Figure::Prepare: nothing to prepare; the blocks are made per ball by the texture routine.
void __cdecl figure_prepare(Figure *, Drawport *) {}

// One primitive of a baby's drawing, watched for the garment map; what it writes is the
// garment's (or the body's) in the writer map.
template <typename Draw>
void primitive(Drawport *port, const WgRect &box, uint8_t dress, Draw draw) {
    garment_map_primitive_begin(port, box);
    const WriterContext writer = writer_begin_part(writer_dress_part(dress));
    draw();
    writer_end(writer);
    garment_map_primitive_end(port, dress);
}

// Each ball of the figure's layer (0 the figure, 1 the balls worn over it) with its texture,
// circle and paint pass, each through its call site, into `into`.
void draw_balls(Figure *f, int layer, Drawport *into, const WgRect &box, uint32_t a1,
                uint32_t a2) {
    const FigureData *data = f->data;
    const uint32_t balls = data->body_balls + data->extra_balls;
    for (uint32_t ball = 0; ball < balls && ball < uint32_t(figure_max_balls); ++ball) {
        if ((data->ball_kind[ball] == ball_kind_overlay) != (layer == 1)) continue;
        DrawBlock *block = &f->blocks[ball];
        const uint8_t dress = garment_tag(f, ball);
        wgcall::site_ball_texture(f, block, a1, a2, ball);
        primitive(into, box, dress, [&] { wgcall::site_circle(into, block); });
        primitive(into, box, dress, [&] { wgcall::site_paint(f, into, ball, block, a1, a2); });
    }
}

// BabySprite::Draw: the figure (the body polygon, the limbs and the balls) into the
// figure's first scratch drawport, laid onto the drawport; what the baby sits in; the balls
// worn over the figure into the second scratch drawport, laid on last (figure_layers.h);
// then whatever the world draws with the baby. A figure without scratch drawports draws
// straight into the drawport.
int __cdecl baby_draw(BabySprite *baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4) {
    if (!baby || !baby->figure || !baby->pose || !port) return 0;
    Figure *f = baby->figure;
    FigureData *data = f->data;
    if (!data) return 0;
    const WriterContext writer =
        writer_begin_baby(writer_map_kept() ? world_actor_number(baby) : 0);
    wgcall::figure_prepare(f, port);
    const WgRect box{f->position[0], f->position[1], f->position[0] + baby_box_width,
                     f->position[1] + baby_box_height};
    Drawport *figure = layer_port(f, 0, box);
    Drawport *into = figure ? figure : port;
    for (uint32_t i = 0; i < data->polygon_count; ++i)
        primitive(into, box, garment_tag(f, data->polygons[i].corner, 4), [&] {
            wgcall::site_polygon(f, into, a1, baby->pose, i, f->position);
        });
    for (uint32_t i = 0; i < data->line_count; ++i)
        primitive(into, box, garment_tag(f, &data->lines[i].from, 2), [&] {
            wgcall::site_line(int(i & 3), f, into, a1, baby->pose, i, f->position);
        });
    draw_balls(f, 0, into, box, a1, a2);
    if (figure) lay_layer(f, 0, port, box);
    world_baby_seated(baby, a1, a2, port, a4);
    Drawport *over = layer_port(f, 1, box);
    draw_balls(f, 1, over ? over : port, box, a1, a2);
    if (over) lay_layer(f, 1, port, box);
    world_baby_drawn(baby, a1, a2, port, a4);
    writer_tray_witnesses(port, box);
    writer_end(writer);
    return 1;
}

// One frame of the sprite's filmstrip with its top-left pixel at drawport position (v1, v2),
// with the key-colour loop (key v3) or, for opaque sprites, the plain loop; mirrored sprites
// are read backwards. The frame's rows are bottom-up like the
// drawport's, so both advance forwards in memory, one row up the picture each time.
void film_frame(FilmSprite *sprite, int32_t frame, Drawport *port, uint32_t v1, uint32_t v2,
                uint32_t v3, uint32_t flags) {
    if (!sprite || !has_pixels(port)) return;
    const Filmstrip *film = sprite->film;
    if (!film || !film->pixels || film->width < 1 || film->height < 1 || film->frames < 1 ||
        film->stride < film->width)
        return;
    int16_t f16 = int16_t(frame);
    int f = f16 < 0 ? 0 : f16 % film->frames;
    int w = film->width, h = film->height;
    int x = int32_t(v1) + port->origin_x, y = int32_t(v2) + port->origin_y;
    int c0 = x < 0 ? 0 : x, c1 = x + w > port->width ? port->width : x + w;
    int r0 = y < 0 ? 0 : y, r1 = y + h > port->height ? port->height : y + h;
    if (c0 >= c1 || r0 >= r1) return;
    int cw = c1 - c0, ch = r1 - r0;
    bool mirrored = (flags & 0xFF) & film_mirrored;
    int direction = mirrored ? -1 : 1;
    // The lowest row of the block in the picture is the first in memory.
    int frame_row = h - 1 - (r1 - 1 - y);          // bottom-up row of the frame
    int frame_col = mirrored ? w - 1 - (c0 - x) : c0 - x;
    const uint8_t *src = film->pixels + (size_t(f) * h + frame_row) * size_t(film->stride) + frame_col;
    uint8_t *dst = drawport_row(port, r1 - 1) + c0;
    int32_t src_skip = film->stride - direction * cw;
    int32_t dst_skip = port->row_bytes - cw;
    if ((flags & 0xFF) & film_opaque)
        wgcall::plain_copy(src, dst, cw, ch, src_skip, dst_skip, direction);
    else
        wgcall::key_copy(src, dst, v3 & 0xFF, cw, ch, src_skip, dst_skip, direction);
}

// Sprite::Filmstrip: the frame, then whatever the world draws with the sprite. What it draws
// is written by the actor whose sprite it is (the sprite a baby sits in belongs to none: it
// is part of the baby's drawing).
void __cdecl filmstrip(FilmSprite *sprite, int32_t frame, Drawport *port, uint32_t v1,
                       uint32_t v2, uint32_t v3, uint32_t flags) {
    const int number = writer_map_kept() ? world_actor_number(sprite) : 0;
    WriterContext writer{};
    if (number) writer = writer_begin_actor(number);
    film_frame(sprite, frame, port, v1, v2, v3, flags);
    world_film_drawn(sprite, port);
    if (number) writer_end(writer);
}

// Figure::BallTexture: the ball's box (its position and size in the pose) and colours.
void __cdecl ball_texture(Figure *f, DrawBlock *block, uint32_t, uint32_t, uint32_t ball) {
    if (!f || !block || !f->data || ball >= uint32_t(figure_max_balls)) return;
    const Pose *pose = f->pose;
    if (!pose || !pose->positions) return;
    Point c = ball_point(pose, f->position, ball);
    int r = pose->ball_size[ball];
    block->box = {c.x - r, c.y - r, c.x + r + 1, c.y + r + 1};
    block->index = f->data->ball_index[ball];
    block->shade = f->data->ball_shade[ball];
    block->ball = uint16_t(ball);
}

// Drawport::Circle: the disc inside the block's box, in the block's colour.
int __cdecl circle(Drawport *port, DrawBlock *block) {
    if (!has_pixels(port) || !block) return 0;
    const WgRect &b = block->box;
    if (b.right <= b.left || b.bottom <= b.top) return 0;
    double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0;
    double rx = (b.right - b.left) / 2.0, ry = (b.bottom - b.top) / 2.0;
    for (int y = b.top; y < b.bottom; ++y) {
        double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1) continue;
        double half = rx * std::sqrt(1 - dy * dy);
        span(port, y, int(std::lround(cx - half)), int(std::lround(cx + half)), block->index);
    }
    return 1;
}

// Figure::PaintPass: shading on the ball's lower right, and the ball's own pattern: the face
// (hair, eyes in system black and white, a mouth in system dark red) or a button.
void __cdecl paint_pass(Figure *f, Drawport *port, uint32_t ball, DrawBlock *block, uint32_t,
                        uint32_t) {
    if (!f || !f->data || !has_pixels(port) || !block || ball >= uint32_t(figure_max_balls)) return;
    uint8_t pattern = f->data->ball_paint[ball];
    if (pattern == 0) return;
    const WgRect &b = block->box;
    int r = (b.right - b.left - 1) / 2;
    int cx = b.left + r, cy = b.top + r;
    if (r < 2) return;
    int inner = r * r, shift = r / 3 + 1;
    for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) {
            int sx = x + shift, sy = y + shift;
            if (x * x + y * y <= inner && sx * sx + sy * sy > inner)
                put(port, cx + x, cy + y, block->shade);
        }
    if (pattern == 2) {   // face
        uint8_t hair = f->data->hair;
        for (int y = -r; y < -r / 2; ++y)
            for (int x = -r; x <= r; ++x)
                if (x * x + y * y <= inner) put(port, cx + x, cy + y, hair);
        static const uint8_t eye[9] = {253, 0, 253, 0, 255, 0, 253, 0, 253};
        stamp(port, cx - r / 2 - 1, cy - 2, eye, 3, 3);
        stamp(port, cx + r / 2 - 1, cy - 2, eye, 3, 3);
        static const uint8_t mouth[10] = {1, 253, 253, 253, 1, 253, 1, 1, 1, 253};
        stamp(port, cx - 2, cy + r / 2, mouth, 5, 2);
    } else if (pattern == 3) {   // button
        static const uint8_t button[9] = {253, 7, 253, 7, 248, 7, 253, 7, 253};
        stamp(port, cx - 1, cy - 1, button, 3, 3);
    }
}

// Figure::Line: a limb, as thick as its thinner end ball, between the line's two balls.
void __cdecl line(Figure *f, Drawport *port, uint32_t, Pose *pose, uint32_t index,
                  int32_t *position) {
    if (!f || !f->data || !has_pixels(port) || !pose || !pose->positions || !position ||
        index >= uint32_t(figure_max_lines))
        return;
    const LineRecord &l = f->data->lines[index];
    if (l.from >= uint32_t(figure_max_balls) || l.to >= uint32_t(figure_max_balls)) return;
    Point a = ball_point(pose, position, l.from), b = ball_point(pose, position, l.to);
    int rad = pose->ball_size[l.from] < pose->ball_size[l.to] ? pose->ball_size[l.from]
                                                              : pose->ball_size[l.to];
    rad = rad * 2 / 3 + 1;
    int x0 = (a.x < b.x ? a.x : b.x) - rad, x1 = (a.x > b.x ? a.x : b.x) + rad;
    int y0 = (a.y < b.y ? a.y : b.y) - rad, y1 = (a.y > b.y ? a.y : b.y) + rad;
    double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            double ex = x - (a.x + t * dx), ey = y - (a.y + t * dy);
            if (ex * ex + ey * ey <= double(rad) * rad) put(port, x, y, l.index);
        }
}

// Figure::Polygon: the convex polygon through its four corner balls.
void __cdecl polygon(Figure *f, Drawport *port, uint32_t, Pose *pose, uint32_t index,
                     int32_t *position) {
    if (!f || !f->data || !has_pixels(port) || !pose || !pose->positions || !position ||
        index >= 8)
        return;
    const PolygonRecord &g = f->data->polygons[index];
    Point p[4];
    int x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (int i = 0; i < 4; ++i) {
        if (g.corner[i] >= uint32_t(figure_max_balls)) return;
        p[i] = ball_point(pose, position, g.corner[i]);
        x0 = p[i].x < x0 ? p[i].x : x0;
        x1 = p[i].x > x1 ? p[i].x : x1;
        y0 = p[i].y < y0 ? p[i].y : y0;
        y1 = p[i].y > y1 ? p[i].y : y1;
    }
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int sign = 0;
            bool inside = true;
            for (int i = 0; i < 4 && inside; ++i) {
                const Point &u = p[i], &w = p[(i + 1) & 3];
                long cross = long(w.x - u.x) * (y - u.y) - long(w.y - u.y) * (x - u.x);
                int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
                if (s && sign && s != sign) inside = false;
                if (s) sign = s;
            }
            if (inside) put(port, x, y, g.index);
        }
}

// Drawport::Composite: the source rectangle onto the destination rectangle, leaving the
// destination where the source holds the key index.
void __cdecl composite(Drawport *src, Drawport *dst, const WgRect *srect, const WgRect *drect,
                       uint32_t key, uint32_t, uint32_t) {
    copy_rect(src, dst, srect, drect, int(key & 0xFF));
}
// Drawport::MaskedComposite: the source rectangle onto the destination rectangle, and where
// the source holds the key index the mask rectangle's pixels; the destination stays where
// both hold it.
void __cdecl masked_composite(Drawport *src, Drawport *dst, Drawport *mask, const WgRect *srect,
                              const WgRect *drect, const WgRect *mrect, uint32_t key, uint32_t,
                              uint32_t) {
    copy_rect(mask, dst, mrect, drect, int(key & 0xFF));
    copy_rect(src, dst, srect, drect, int(key & 0xFF));
}
void __cdecl record_release(void *, uint32_t) {}

template <typename Fn> void *slot_value(Fn fn) { return reinterpret_cast<void *>(fn); }

}  // namespace

void install_dispatch() {
    void *table[WG_SLOTS_USED] = {};
    table[WG_SLOT_STAGE_DRAW] = slot_value(stage_draw);
    table[WG_SLOT_XCOPY_BITS] = slot_value(xcopy_bits);
    table[WG_SLOT_FIGURE_PREPARE] = slot_value(figure_prepare);
    table[WG_SLOT_FILL_RECT] = slot_value(fill_rect);
    table[WG_SLOT_BABY_DRAW] = slot_value(baby_draw);
    table[WG_SLOT_KEY_COPY] = slot_value(key_copy);
    table[WG_SLOT_PLAIN_COPY] = slot_value(plain_copy);
    table[WG_SLOT_FILMSTRIP] = slot_value(filmstrip);
    table[WG_SLOT_CAMERA_BEGIN] = slot_value(camera_begin);
    table[WG_SLOT_CAMERA_SPRITE] = slot_value(camera_sprite);
    table[WG_SLOT_CAMERA_FINISH] = slot_value(camera_finish);
    table[WG_SLOT_PHOTO_SAVE] = slot_value(photo_save);
    table[WG_SLOT_MAKE_DIB] = slot_value(make_dib);
    table[WG_SLOT_BALL_TEXTURE] = slot_value(ball_texture);
    table[WG_SLOT_PAINT_PASS] = slot_value(paint_pass);
    table[WG_SLOT_LINE] = slot_value(line);
    table[WG_SLOT_POLYGON] = slot_value(polygon);
    table[WG_SLOT_CIRCLE] = slot_value(circle);
    table[WG_SLOT_COMPOSITE] = slot_value(composite);
    table[WG_SLOT_MASKED_COMPOSITE] = slot_value(masked_composite);
    table[WG_SLOT_MEM_SIZE] = slot_value(mem_size);
    table[WG_SLOT_MEM_LOCK] = slot_value(mem_lock);
    table[WG_SLOT_MEM_UNLOCK] = slot_value(mem_unlock);
    table[WG_SLOT_PICTURE_OPEN] = slot_value(picture_open);
    table[WG_SLOT_PICTURE_BUFFER] = slot_value(picture_buffer);
    table[WG_SLOT_PICTURE_DONE] = slot_value(picture_done);
    table[WG_SLOT_CONVERT] = slot_value(convert);
    table[WG_SLOT_SELECT_PREPARE] = slot_value(select_prepare);
    table[WG_SLOT_SELECT_DONE] = slot_value(select_done);
    table[WG_SLOT_FLAT_RELEASE] = slot_value(record_release);
    table[WG_SLOT_ADDBALL_RELEASE] = slot_value(record_release);
    for (int i = 0; i < WG_SLOT_COUNT; ++i) slot(i) = i < WG_SLOTS_USED ? table[i] : nullptr;
}

}  // namespace wg
