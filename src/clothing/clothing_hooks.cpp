#include "clothing/clothing_hooks.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "clothing/cloth_paths.h"
#include "clothing/clothing_state.h"
#include "clothing/figure_layout.h"
#include "clothing/garment_palette.h"
#include "entry/entry_state.h"
#include "os/kernel_paths.h"
#include "patching/guarded_read_win32.h"
#include "patching/patch_state.h"
#include "render/port_layout.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"

// cloth_circle: ECX the drawport, the draw block on the stack (removed on return). EBP
// still holds the frame of the game routine whose call reached the handler.
asm(R"(
    .text
    .p2align 4
    .globl _cloth_circle
_cloth_circle:
    pushl %ebp
    pushl 8(%esp)
    pushl %ecx
    call _cloth_circle_body
    addl $12, %esp
    ret $4
)");

namespace {

using TextureRoutine = void(__thiscall *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using CircleRoutine = int(__thiscall *)(uint32_t, uint32_t);
using PaintRoutine = void(__thiscall *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t);
using LineRoutine = void(__thiscall *)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t);
// The companion's chained circle handler: a plain function, the caller removes its three
// arguments (drawport, draw block, the game routine's frame pointer).
using ChainedCircle = int(__cdecl *)(uint32_t, uint32_t, uint32_t);

template <typename Routine> Routine routine(uint32_t address) {
    return reinterpret_cast<Routine>(uintptr_t(address));
}

constexpr int32_t ball_margin = 8;        // circles, paint passes and lines at least
constexpr int32_t line_size_margin = 12;  // added to a line's endpoint ball size
constexpr int32_t widest_margin = 128;
constexpr int32_t coordinate_limit = 32768;

int read_box(uint32_t block, GameRect *box) {
    return safe(block + draw_block::box, box, sizeof *box);
}

// Nothing of the baby is custom: a stock baby drawn by its own stage draw whose figure has
// no custom garment.
bool all_stock() {
    const RenderState &s = render_state;
    return s.scope_id == 0 && !clothing_state.has_custom_cloth && s.scope_baby == s.scope_sprite;
}

// The layout of the drawport a primitive draws into: the stage of the draw, or a scratch
// drawport of the figure being drawn.
int choose_layout(uint32_t drawport) {
    ClothingState &c = clothing_state;
    if (drawport == c.cloth_port.port) {
        c.prim_port = c.cloth_port;
        return 1;
    }
    uint32_t scratch[2] = {0, 0};
    PortLayout bound;
    if (drawport != 0 && figure_scratch_ports(scratch) && is_scratch_port(drawport, scratch) &&
        wg14_bind_live_indexed_xdrawport(drawport, &bound)) {
        ++c.cloth_scratch;
        c.prim_port = bound;
        return 1;
    }
    ++c.cloth_port_miss;
    return 0;
}

// Clears every mark left by earlier draws.
void clear_marks() {
    ClothingState &c = clothing_state;
    const GameRect &d = c.mask_dirty;
    for (int32_t r = d.top; r < d.bottom; ++r)
        std::memset(render_state.cloth_mask + size_t(r) * size_t(c.mask_dirty_width) + size_t(d.left),
                    0, size_t(d.right - d.left));
    c.mask_dirty = GameRect{0, 0, 0, 0};
}

void note_marks(const PrimitiveArea &area) {
    ClothingState &c = clothing_state;
    GameRect &d = c.mask_dirty;
    const GameRect marked{area.stage_x, area.stage_y, area.stage_x + area.width,
                          area.stage_y + area.height};
    if (d.right <= d.left) {
        d = marked;
        c.mask_dirty_width = c.cloth_port.width;
        return;
    }
    d = GameRect{std::min(d.left, marked.left), std::min(d.top, marked.top),
                 std::max(d.right, marked.right), std::max(d.bottom, marked.bottom)};
}

// 1 when a mark can lie in the area: inside the rectangle this draw's garment primitives
// marked.
bool may_hold_marks(const PrimitiveArea &area) {
    const ClothingState &c = clothing_state;
    return area.stage_x < c.cloth_right && area.stage_x + area.width > c.cloth_left &&
           area.stage_y <= c.cloth_last && area.stage_y + area.height > c.cloth_first;
}

// The part of the area that can hold a mark of this draw: inside the rectangle of the marks
// its primitives left (those of earlier draws were cleared when the first opened). 0 when
// none is left.
bool marked_part(const PrimitiveArea &area, PrimitiveArea *part) {
    const GameRect &d = clothing_state.mask_dirty;
    const int32_t left = std::max(area.stage_x, d.left);
    const int32_t right = std::min(area.stage_x + area.width, d.right);
    const int32_t top = std::max(area.stage_y, d.top);
    const int32_t bottom = std::min(area.stage_y + area.height, d.bottom);
    if (left >= right || top >= bottom) return false;
    *part = PrimitiveArea{area.column + left - area.stage_x, area.row + top - area.stage_y,
                          right - left, bottom - top, left, top};
    return true;
}

bool in_range(int32_t v) { return v >= -coordinate_limit && v <= coordinate_limit; }

void grow(GameRect *box, int32_t margin) {
    box->left -= margin;
    box->top -= margin;
    box->right += margin;
    box->bottom += margin;
}

// Lines and polygons: the kind from their endpoints, the capture around the routine.
void line_like(int is_polygon, uint32_t figure, uint32_t drawport, uint32_t v, uint32_t pose,
               uint32_t index, uint32_t position) {
    ClothingState &c = clothing_state;
    int32_t kind = -1;
    int opened = 0;
    PrimitiveArea capture{};
    GameRect box{};
    if (cloth_scope()) {
        kind = endpoints(figure, pose, index, position, is_polygon, &box);
        if (kind != -1) {
            if (kind != 0) ++(is_polygon ? c.cloth_polys : c.cloth_lines);
            opened = prim_begin(drawport, &box, 0, kind, &capture);
        }
    }
    routine<LineRoutine>(is_polygon ? cloth_routine::polygon : cloth_routine::line)(
        figure, drawport, v, pose, index, position);
    prim_end(drawport, &capture, kind, opened);
}

// The h rows of a capture rectangle where the game keeps them: the rectangle's lowest row
// in memory, the stride between rows and the h * stride bytes from the lowest row that a
// guarded read checks. 0 unless they lie inside the drawport's pixels and fit the staging
// limit.
struct Rows {
    uint32_t lowest;
    int64_t stride;
    uint32_t bytes;
};

int rows_of(const PortLayout &p, const PrimitiveArea &capture, Rows *rows) {
    uint32_t offset = 0, bytes = 0;
    if (!port_row_block(p, int64_t(capture.row) + capture.height - 1, capture.height,
                        raw_capacity, &offset, &bytes))
        return 0;
    *rows = Rows{p.bits + offset, p.stride, bytes};
    return 1;
}

const uint8_t *row_address(const Rows &rows, const PrimitiveArea &capture, int32_t i) {
    return reinterpret_cast<const uint8_t *>(uintptr_t(rows.lowest)) +
           (capture.height - 1 - i) * rows.stride + capture.column;
}

struct RowCopy {
    Rows rows;
    const PrimitiveArea *capture;
    uint8_t *destination;
    int32_t first, last;   // the rows copied
};

int copy_rows(void *context) {
    const RowCopy &c = *static_cast<const RowCopy *>(context);
    const int32_t width = c.capture->width;
    // Row i + 1 lies one stride below row i in memory.
    kernel_paths.cloth_copy_rows(ClothRows{c.destination + size_t(c.first) * size_t(width),
                                           row_address(c.rows, *c.capture, c.first),
                                           -int32_t(c.rows.stride), width,
                                           c.last - c.first + 1});
    return 1;
}

// The marks of a closed capture, its after rows compared where the game keeps them.
struct RowMarks {
    Rows rows;
    const PrimitiveArea *capture;
    uint8_t kind;
    int32_t changed;
};

int mark_rows(void *context) {
    RowMarks &m = *static_cast<RowMarks *>(context);
    const ClothingState &c = clothing_state;
    RenderState &s = render_state;
    const int32_t first = c.prim_first_row, width = m.capture->width;
    m.changed = mark_delta_stepped(s.prim_before + size_t(first) * size_t(width),
                                   row_address(m.rows, *m.capture, first),
                                   -int32_t(m.rows.stride), width, c.prim_last_row - first + 1,
                                   s.cloth_mask, s.cloth_value, c.cloth_port.width,
                                   c.prim_stage_x, c.prim_stage_y + first, m.kind);
    return 1;
}

}  // namespace

int figure_scratch_ports(uint32_t (&ports)[2]) {
    const uint32_t figure = clothing_state.cloth_figure;
    return figure != 0 && safe(figure + figure_field::scratch, ports, sizeof ports);
}

int is_scratch_port(uint32_t drawport, const uint32_t (&ports)[2]) {
    return drawport != 0 && (drawport == ports[0] || drawport == ports[1]);
}

int cloth_scope() {
    const RenderState &s = render_state;
    return patch_state.clothes_ready && clothing_state.cloth_frame && patch_state.active &&
           s.in_draw && s.scope_baby != 0 && GetCurrentThreadId() == entry_state.thread_id;
}

void __thiscall cloth_texture(uint32_t figure, uint32_t block, uint32_t v1, uint32_t v2,
                              uint32_t ball) {
    routine<TextureRoutine>(cloth_routine::ball_texture)(figure, block, v1, v2, ball);
    if (!cloth_scope()) return;
    clothing_state.root_block = block;
    clothing_state.root_kind = cloth_kind(figure, int32_t(ball));
}

extern "C" int __cdecl cloth_circle_body(uint32_t drawport, uint32_t block, uint32_t frame) {
    ClothingState &c = clothing_state;
    int32_t kind = -1;
    if (cloth_scope()) {
        if (block == c.root_block) kind = c.root_kind;
        c.root_block = 0;
        c.root_kind = -1;
    }
    int opened = 0;
    PrimitiveArea capture{};
    GameRect box;
    if (kind >= 0 && read_box(block, &box)) {
        if (kind != 0) ++c.cloth_circles;
        opened = prim_begin(drawport, &box, ball_margin, kind, &capture);
    }
    int result;
    if (c.plus_circle != 0) {
        ++c.plus_circle_calls;
        result = routine<ChainedCircle>(c.plus_circle)(drawport, block, frame);
    } else {
        result = routine<CircleRoutine>(cloth_routine::circle)(drawport, block);
    }
    prim_end(drawport, &capture, kind, opened);
    return result;
}

void __thiscall cloth_paint(uint32_t figure, uint32_t drawport, uint32_t ball, uint32_t block,
                            uint32_t v1, uint32_t v2) {
    ClothingState &c = clothing_state;
    int32_t kind = -1;
    int opened = 0;
    PrimitiveArea capture{};
    GameRect box;
    if (cloth_scope()) {
        kind = cloth_kind(figure, int32_t(ball));
        if (kind != -1 && read_box(block, &box)) {
            if (kind != 0) ++c.cloth_paints;
            opened = prim_begin(drawport, &box, ball_margin, kind, &capture);
        }
    }
    routine<PaintRoutine>(cloth_routine::paint_pass)(figure, drawport, ball, block, v1, v2);
    prim_end(drawport, &capture, kind, opened);
}

void __thiscall cloth_line(uint32_t figure, uint32_t drawport, uint32_t v, uint32_t pose,
                           uint32_t index, uint32_t position) {
    line_like(0, figure, drawport, v, pose, index, position);
}

void __thiscall cloth_polygon(uint32_t figure, uint32_t drawport, uint32_t v, uint32_t pose,
                              uint32_t index, uint32_t position) {
    line_like(1, figure, drawport, v, pose, index, position);
}

int32_t endpoints(uint32_t figure, uint32_t pose, uint32_t index, uint32_t position,
                  int is_polygon, GameRect *box) {
    const ClothingState &c = clothing_state;
    const uint32_t n = is_polygon ? 4 : 2;
    if (index > figure_data::last_line || !load_cloth_flags(figure)) return -1;
    if (all_stock()) return -1;
    uint32_t data = 0, table = 0;
    uint32_t balls[4];
    int32_t at[2];
    const uint32_t record = is_polygon ? figure_data::polygons + index * figure_data::polygon_size
                                       : figure_data::lines + index * figure_data::line_size;
    if (!safe(figure + figure_field::data, &data, sizeof data) || data == 0 ||
        !safe(data + record, balls, n * sizeof balls[0]) ||
        !safe(pose + pose_field::positions, &table, sizeof table) || table == 0 ||
        !safe(position, at, sizeof at) || !in_range(at[0]) || !in_range(at[1]))
        return -1;

    int32_t margin = ball_margin;
    uint32_t garments = 0;
    bool differ = false;
    uint8_t first = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t ball = balls[k];
        int16_t xy[2];
        if (ball >= c.cloth_ball_count ||
            !safe(table + ball * pose_field::position_size, xy, sizeof xy))
            return -1;
        const uint8_t kind = c.cloth_flags[ball];
        if (kind != 0) ++garments;
        if (k == 0) first = kind;
        else if (kind != first) differ = true;
        int16_t size;
        if (!is_polygon &&
            safe(pose + pose_field::ball_sizes + ball * 2, &size, sizeof size))
            margin = std::max<int32_t>(margin, size + line_size_margin);
        const int32_t x = xy[0] + at[0], y = xy[1] + at[1];
        if (k == 0) {
            *box = GameRect{x, y, x + 1, y + 1};
        } else {
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x + 1);
            box->bottom = std::max(box->bottom, y + 1);
        }
    }
    grow(box, std::min(margin, widest_margin));
    if (garments == 0) return kind_body;
    if (garments == n) return differ ? kind_stock : first;
    ++clothing_state.cloth_mixed;
    return kind_body;
}

int prim_begin(uint32_t drawport, const GameRect *box, int32_t margin, int32_t kind,
               PrimitiveArea *capture) {
    ClothingState &c = clothing_state;
    if (c.prim_busy) return 0;   // drawn inside another primitive's routine
    if (kind == 0 && !c.cloth_touched) return 0;
    if (all_stock()) {
        ++c.stock_primitives_skipped;
        return 0;
    }
    if (!cloth_scope() || !choose_layout(drawport)) return 0;
    if (!c.cloth_active) {
        clear_marks();
        c.cloth_active = 1;
    }
    if (!wg18_map_primitive(box, margin, &c.prim_port, &c.cloth_port, primitive_limit, capture)) {
        ++c.cloth_skips;
        return 0;
    }
    // A body primitive only takes marks back: of its rows, those from the first to the last
    // that hold a mark are enough.
    int32_t first = 0, last = capture->height - 1;
    if (kind == 0) {
        PrimitiveArea part;
        if (!may_hold_marks(*capture) || !marked_part(*capture, &part) ||
            !wg18_marked_rows(render_state.cloth_mask, c.cloth_port.width, &part, &first, &last))
            return 0;   // nothing to take back
        first += part.stage_y - capture->stage_y;
        last += part.stage_y - capture->stage_y;
    }
    if (!prim_read(drawport, capture, render_state.prim_before, first, last)) {
        ++c.cloth_skips;
        return 0;
    }
    c.prim_first_row = first;
    c.prim_last_row = last;
    c.prim_stage_x = capture->stage_x;
    c.prim_stage_y = capture->stage_y;
    c.prim_busy = 1;
    return 1;
}

void prim_end(uint32_t drawport, const PrimitiveArea *capture, int32_t kind, int opened) {
    ClothingState &c = clothing_state;
    if (!opened) return;
    c.prim_busy = 0;
    // The rectangle as the routine left it, read where the game keeps it under the same
    // checks as prim_read, and compared with prim_before as it is read.
    const PortLayout &p = c.prim_port;
    RowMarks job{{}, capture, uint8_t(kind), 0};
    if (drawport != p.port || !rows_of(p, *capture, &job.rows)) {
        ++c.cloth_skips;
        return;
    }
    const uint32_t rows = uint32_t(c.prim_last_row - c.prim_first_row + 1);
    ++c.prim_compares;
    c.prim_rows += rows;
    c.prim_pixels += rows * uint32_t(capture->width);
    if (!safe_call(job.rows.lowest, job.rows.bytes, nullptr, mark_rows, &job)) {
        // A fault part-way through the comparison keeps the marks of the rows compared
        // before it: the next clear must reach them.
        if (kind != 0) note_marks(*capture);
        ++c.cloth_skips;
        return;
    }
    if (kind == 0) {
        ++c.cloth_body;
        return;
    }
    if (job.changed == 0) return;
    note_marks(*capture);
    c.cloth_diff += uint32_t(job.changed);
    c.cloth_touched = 1;
    c.cloth_first = std::min(c.cloth_first, c.prim_stage_y);
    c.cloth_last = std::max(c.cloth_last, c.prim_stage_y + capture->height - 1);
    c.cloth_left = std::min(c.cloth_left, c.prim_stage_x);
    c.cloth_right = std::max(c.cloth_right, c.prim_stage_x + capture->width);
}

int prim_read(uint32_t drawport, const PrimitiveArea *capture, uint8_t *destination,
              int32_t first, int32_t last) {
    const PortLayout &p = clothing_state.prim_port;
    Rows rows;
    if (drawport != p.port || !rows_of(p, *capture, &rows)) return 0;
    if (last < 0) last = capture->height - 1;
    if (first < 0 || first > last || last >= capture->height) return 0;
    // The h rows are checked as one guarded read of h * stride bytes would check them, and
    // only the rectangle's columns are copied.
    RowCopy job{rows, capture, destination, first, last};
    return safe_call(rows.lowest, rows.bytes, nullptr, copy_rows, &job);
}
