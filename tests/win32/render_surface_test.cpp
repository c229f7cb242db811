// Working surfaces under Wine: reset, the exchange of the current and spare surfaces,
// selection and preservation with the spare allocated on first need (and its failure
// injected), and the preserve / draw / select sequence over drawports in this program's
// memory, captured with the module's own snapshot and capture kernels.
#include <windows.h>

#include <cstring>

#include "harness.h"
#include "os/os_layer.h"
#include "render/native_actor_capture.h"
#include "render/native_frame_core.h"
#include "render/port_layout.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/working_surface.h"

namespace {

constexpr uint32_t page = 0x1000;

uint32_t addr(const void *p) { return uint32_t(uintptr_t(p)); }

uint8_t *block(uint32_t size) {
    return static_cast<uint8_t *>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// Allocation of the spare through the OS layer, counted; failures on demand.
uint32_t alloc_calls;
SIZE_T alloc_size;
bool alloc_fails;

LPVOID WINAPI spare_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    ++alloc_calls;
    alloc_size = size;
    if (alloc_fails) return nullptr;
    return VirtualAlloc(at, size, type, protect);
}

// Starts every case from a process-start state with a fresh arena; the spare allocation,
// once made, is released here so that each case sees its first need again.
void fresh() {
    free_buffers();
    if (render_state.spare_arena) VirtualFree(render_state.spare_arena, 0, MEM_RELEASE);
    std::memset(&render_state, 0, sizeof render_state);
    os_reset();
    os.virtual_alloc = spare_alloc;
    alloc_fails = false;
    alloc_calls = 0;
    CHECK_EQ(alloc_buffers(), 1);
    alloc_calls = 0;
}

constexpr PortLayout layout_a{0x100000, 0x4000, 64, 64, 64, 1, 0, 0, 0xA000};

// A current surface that belongs to `port` and holds `claimed` owned pixels.
void own_surface(uint32_t port, uint32_t claimed) {
    render_state.layout = layout_a;
    render_state.layout.port = port;
    render_state.stage_port = port;
    render_state.claimed = claimed;
    render_state.actor_rows = RowRange{3, 9};
}

// A 64 x 48 drawport with a padded, bottom-up bitmap that the test draws into.
struct GamePort {
    static constexpr int32_t width = 64, height = 48, stride = 68;
    uint8_t *bytes = block(page);
    uint8_t *pixels = block(stride * height);

    GamePort(uint8_t background) {
        const uint32_t fields[] = {0, 0, uint32_t(width), uint32_t(height), uint32_t(stride),
                                   uint32_t(stride * height)};
        std::memcpy(bytes + 0x0C, fields, sizeof fields);
        const uint32_t bits = addr(pixels);
        std::memcpy(bytes + 0x94, &bits, 4);
        std::memset(pixels, background, stride * height);
    }
    ~GamePort() {
        VirtualFree(bytes, 0, MEM_RELEASE);
        VirtualFree(pixels, 0, MEM_RELEASE);
    }
    uint32_t address() const { return addr(bytes); }
    // Fills drawport rows y0..y1 (top-down) columns x0..x1 with `index`.
    void draw(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) {
        for (int32_t y = y0; y <= y1; ++y)
            std::memset(pixels + (height - 1 - y) * stride + x0, index, x1 - x0 + 1);
    }
};

// What a draw hook does: re-initialise the current surface for the drawport, or keep it
// when it already describes that drawport, then capture a draw with owner `value`.
int draw_into(GamePort &port, uint8_t value, void (*paint)(GamePort &)) {
    RenderState &s = render_state;
    select_surface(port.address());
    PortLayout bound{};
    if (s.stage_port != port.address()) {
        preserve_surface(port.address());
        if (!view(port.address(), &bound, s.indices)) return 0;
        s.layout = bound;
        s.stage_port = port.address();
        std::memset(s.owner, 0, GamePort::width * GamePort::height);
        s.claimed = 0;
        s.actor_rows = RowRange{0, -1};
    }
    if (!view(port.address(), &bound, s.before)) return 0;
    paint(port);
    if (!view(port.address(), &bound, s.after)) return 0;
    s.claimed = uint32_t(wg17_capture_rows(s.owner, s.indices, s.before, s.after,
                                           GamePort::width, GamePort::height, value,
                                           &s.actor_rows));
    return 1;
}

uint32_t owned_by(const uint8_t *owner, uint8_t value) {
    uint32_t n = 0;
    for (int32_t i = 0; i < GamePort::width * GamePort::height; ++i) n += owner[i] == value;
    return n;
}

}  // namespace

TEST_CASE(reset_forgets_the_surface_and_the_relay_drawport) {
    fresh();
    own_surface(0xA000, 50);
    render_state.relay_port = 0xC000;
    render_state.relay_claimed = 12;
    uint8_t *indices = render_state.indices, *owner = render_state.owner;
    reset();
    CHECK_EQ(render_state.port_resets, 1u);
    CHECK_EQ(render_state.stage_port, 0u);
    CHECK_EQ(render_state.claimed, 0u);
    CHECK_EQ(render_state.actor_rows.first, 0);
    CHECK_EQ(render_state.actor_rows.last, -1);
    CHECK_EQ(render_state.relay_port, 0u);
    CHECK_EQ(render_state.relay_claimed, 0u);
    // Layout and planes stay.
    CHECK_EQ(render_state.layout.port, 0xA000u);
    CHECK(render_state.indices == indices && render_state.owner == owner);
    reset();
    CHECK_EQ(render_state.port_resets, 2u);
}

TEST_CASE(swap_exchanges_every_field_by_pointer) {
    fresh();
    own_surface(0xA000, 50);
    uint8_t other_planes[2];
    render_state.spare_layout = PortLayout{1, 2, 3, 4, 5, 0, 7, 8, 0xB000};
    render_state.spare_port = 0xB000;
    render_state.spare_claimed = 9;
    render_state.spare_rows = RowRange{1, 2};
    render_state.spare_indices = &other_planes[0];
    render_state.spare_owner = &other_planes[1];
    uint8_t *indices = render_state.indices, *owner = render_state.owner;
    ColumnSpan *columns = render_state.columns, *spare_columns = render_state.spare_columns;
    CHECK(columns != nullptr && spare_columns != nullptr && columns != spare_columns);
    swap_surface();
    CHECK(render_state.columns == spare_columns && render_state.spare_columns == columns);
    CHECK_EQ(render_state.surface_switches, 1u);
    CHECK_EQ(render_state.stage_port, 0xB000u);
    CHECK_EQ(render_state.claimed, 9u);
    CHECK_EQ(render_state.actor_rows.first, 1);
    CHECK_EQ(render_state.actor_rows.last, 2);
    CHECK(std::memcmp(&render_state.layout, &(const PortLayout &)PortLayout{1, 2, 3, 4, 5, 0, 7, 8, 0xB000},
                      sizeof(PortLayout)) == 0);
    CHECK(render_state.indices == &other_planes[0] && render_state.owner == &other_planes[1]);
    CHECK_EQ(render_state.spare_port, 0xA000u);
    CHECK_EQ(render_state.spare_claimed, 50u);
    CHECK_EQ(render_state.spare_rows.first, 3);
    CHECK_EQ(render_state.spare_rows.last, 9);
    CHECK(std::memcmp(&render_state.spare_layout, &layout_a, 32) == 0);
    CHECK(render_state.spare_indices == indices && render_state.spare_owner == owner);
    swap_surface();
    CHECK_EQ(render_state.surface_switches, 2u);
    CHECK_EQ(render_state.stage_port, 0xA000u);
    CHECK(render_state.indices == indices);
}

TEST_CASE(select_swaps_only_for_the_drawport_held_in_the_spare) {
    struct Case {
        const char *name;
        uint32_t drawport;
        bool spare_exists;
        uint32_t switches;
    } cases[] = {
        {"spare drawport", 0xB000, true, 1},
        {"drawport 0", 0, true, 0},
        {"current drawport", 0xA000, true, 0},
        {"neither current nor spare", 0xD000, true, 0},
        {"no spare allocation", 0xB000, false, 0},
    };
    for (const Case &c : cases) {
        fresh();
        own_surface(0xA000, 5);
        static uint8_t spare[2];
        render_state.spare_port = 0xB000;
        render_state.spare_claimed = 3;
        render_state.spare_arena = c.spare_exists ? spare : nullptr;
        select_surface(c.drawport);
        if (render_state.surface_switches != c.switches) std::printf("  case: %s\n", c.name);
        CHECK_EQ(render_state.surface_switches, c.switches);
        CHECK_EQ(render_state.stage_port, c.switches ? 0xB000u : 0xA000u);
        render_state.spare_arena = nullptr;   // not ours to release
    }
    // A spare drawport of 0 is never selected, even when it equals the argument.
    fresh();
    static uint8_t spare[2];
    render_state.spare_arena = spare;
    select_surface(0);
    CHECK_EQ(render_state.surface_switches, 0u);
    render_state.spare_arena = nullptr;
}

TEST_CASE(preserve_leaves_unworthy_surfaces_alone) {
    struct Case {
        const char *name;
        uint32_t stage_port, claimed, drawport;
        int32_t photo;
    } cases[] = {
        {"own drawport", 0xA000, 50, 0xA000, 0},
        {"nothing claimed", 0xA000, 0, 0xB000, 0},
        {"no drawport", 0, 50, 0xB000, 0},
        {"photo in progress", 0xA000, 50, 0xB000, 1},
    };
    for (const Case &c : cases) {
        fresh();
        own_surface(c.stage_port, c.claimed);
        render_state.photo_in_progress = c.photo;
        preserve_surface(c.drawport);
        const bool untouched = render_state.surface_preserved == 0 &&
                               render_state.surface_switches == 0 && alloc_calls == 0 &&
                               render_state.spare_arena == nullptr &&
                               render_state.stage_port == c.stage_port &&
                               render_state.claimed == c.claimed;
        if (!untouched) std::printf("  case: %s\n", c.name);
        CHECK(untouched);
    }
}

TEST_CASE(first_preservation_allocates_the_spare_and_leaves_an_empty_surface) {
    fresh();
    own_surface(0xA000, 50);
    uint8_t *indices = render_state.indices, *owner = render_state.owner;
    preserve_surface(0xB000);
    CHECK_EQ(alloc_calls, 1u);
    CHECK_EQ(alloc_size, SIZE_T(0x10E0000));
    CHECK(render_state.spare_arena != nullptr);
    CHECK_EQ(render_state.surface_preserved, 1u);
    CHECK_EQ(render_state.surface_switches, 1u);
    CHECK_EQ(render_state.stage_port, 0u);
    CHECK_EQ(render_state.claimed, 0u);
    CHECK(render_state.indices == render_state.spare_arena);
    CHECK(render_state.owner == render_state.spare_arena + 0x870000);
    CHECK_EQ(render_state.spare_port, 0xA000u);
    CHECK_EQ(render_state.spare_claimed, 50u);
    CHECK(render_state.spare_indices == indices && render_state.spare_owner == owner);
    // The spare is made once: a second preservation swaps without allocating.
    render_state.stage_port = 0xB000;
    render_state.claimed = 7;
    preserve_surface(0xC000);
    CHECK_EQ(alloc_calls, 1u);
    CHECK_EQ(render_state.surface_preserved, 2u);
    CHECK_EQ(render_state.stage_port, 0xA000u);
    CHECK_EQ(render_state.spare_port, 0xB000u);
}

TEST_CASE(failed_spare_allocation_is_counted_per_attempt_and_retried) {
    fresh();
    own_surface(0xA000, 50);
    alloc_fails = true;
    preserve_surface(0xB000);
    preserve_surface(0xB000);
    CHECK_EQ(alloc_calls, 2u);
    CHECK_EQ(render_state.spare_alloc_fail, 2u);
    CHECK_EQ(render_state.surface_preserved, 0u);
    CHECK_EQ(render_state.surface_switches, 0u);
    CHECK(render_state.spare_arena == nullptr);
    CHECK(render_state.spare_indices == nullptr && render_state.spare_owner == nullptr);
    CHECK_EQ(render_state.stage_port, 0xA000u);   // not swapped away
    alloc_fails = false;
    preserve_surface(0xB000);
    CHECK_EQ(alloc_calls, 3u);
    CHECK_EQ(render_state.spare_alloc_fail, 2u);
    CHECK_EQ(render_state.surface_preserved, 1u);
    CHECK_EQ(render_state.spare_port, 0xA000u);
}

TEST_CASE(preserve_draw_select_sequence_over_two_drawports) {
    fresh();
    GamePort a(30), b(40);
    // A baby (palette 5) drawn into A.
    CHECK_EQ(draw_into(a, 5, [](GamePort &p) { p.draw(4, 10, 19, 29, 100); }), 1);
    CHECK_EQ(render_state.claimed, 16u * 20u);
    CHECK_EQ(render_state.actor_rows.first, 10);
    CHECK_EQ(render_state.actor_rows.last, 29);
    const PortLayout layout_of_a = render_state.layout;
    uint8_t *planes_of_a = render_state.owner;
    // A toy (palette 7) drawn into B: A moves into the spare on the way.
    CHECK_EQ(draw_into(b, 7, [](GamePort &p) { p.draw(0, 0, 9, 4, 120); }), 1);
    CHECK_EQ(render_state.surface_preserved, 1u);
    CHECK_EQ(render_state.stage_port, b.address());
    CHECK_EQ(render_state.claimed, 50u);
    CHECK_EQ(owned_by(render_state.owner, 7), 50u);
    CHECK_EQ(owned_by(render_state.owner, 5), 0u);
    CHECK_EQ(render_state.spare_port, a.address());
    CHECK(render_state.spare_owner == planes_of_a);
    // Back to A: its planes, layout, count and rows return; B's go to the spare.
    const uint32_t switches = render_state.surface_switches;
    select_surface(a.address());
    CHECK_EQ(render_state.surface_switches, switches + 1);
    CHECK_EQ(render_state.stage_port, a.address());
    CHECK(render_state.owner == planes_of_a);
    CHECK_EQ(same(&render_state.layout, &layout_of_a), 1);
    CHECK_EQ(render_state.claimed, 320u);
    CHECK_EQ(render_state.actor_rows.first, 10);
    CHECK_EQ(render_state.actor_rows.last, 29);
    CHECK_EQ(owned_by(render_state.owner, 5), 320u);
    CHECK_EQ(owned_by(render_state.owner, 7), 0u);
    CHECK_EQ(render_state.spare_port, b.address());
    CHECK_EQ(render_state.spare_claimed, 50u);
    CHECK_EQ(owned_by(render_state.spare_owner, 7), 50u);
    // A second selection of A does nothing.
    select_surface(a.address());
    CHECK_EQ(render_state.surface_switches, switches + 1);
    // Drawing into A again keeps its surface and adds to it.
    CHECK_EQ(draw_into(a, 5, [](GamePort &p) { p.draw(40, 40, 41, 41, 101); }), 1);
    CHECK_EQ(render_state.claimed, 324u);
    CHECK_EQ(render_state.actor_rows.last, 41);
    CHECK_EQ(render_state.surface_preserved, 1u);
    // Only the most recently preserved surface survives: a third drawport pushes A into
    // the spare and B's surface, brought back, is overwritten for it.
    GamePort c(50);
    CHECK_EQ(draw_into(c, 9, [](GamePort &p) { p.draw(1, 1, 2, 2, 130); }), 1);
    CHECK_EQ(render_state.surface_preserved, 2u);
    CHECK_EQ(render_state.stage_port, c.address());
    CHECK_EQ(render_state.claimed, 4u);
    CHECK_EQ(render_state.spare_port, a.address());
    CHECK_EQ(render_state.spare_claimed, 324u);
    select_surface(b.address());   // B is gone
    CHECK_EQ(render_state.stage_port, c.address());
}

HARNESS_MAIN()

// Which rows of the current surface can hold owned pixels in a range of columns: the row
// range and the column spans rebuilt from the owner plane tell, for presentation to skip.
TEST_CASE(row_range_and_column_spans_tell_where_owned_pixels_can_be) {
    fresh();
    own_surface(0xA000, 0);
    std::memset(render_state.owner, 0, 64 * 64);
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 40; ++x) render_state.owner[y * 64 + x] = 2;
    render_state.owner[15 * 64 + 5] = 7;
    render_state.actor_rows = RowRange{10, 19};
    rebuild_columns(0, 63);
    CHECK_EQ(render_state.columns[12].begin, 30);
    CHECK_EQ(render_state.columns[12].end, 40);
    CHECK_EQ(render_state.columns[15].begin, 5);
    CHECK_EQ(render_state.columns[15].end, 40);
    CHECK_EQ(render_state.columns[9].end, 0);
    const struct { int row, x, width, owns; } cases[] = {
        {12, 0, 64, 1}, {12, 39, 1, 1}, {12, 40, 24, 0}, {12, 0, 30, 0}, {12, 29, 2, 1},
        {15, 0, 6, 1},  {9, 0, 64, 0},  {20, 0, 64, 0},  {19, 35, 1, 1},
    };
    for (const auto &c : cases) {
        std::printf("  row %d, columns %d..%d\n", c.row, c.x, c.x + c.width - 1);
        CHECK_EQ(surface_row_owns(c.row, c.x, c.width), c.owns);
    }
    // Every row of the current surface is a candidate once the spans are gone.
    render_state.columns = nullptr;
    CHECK_EQ(surface_row_owns(12, 50, 4), 1);
    CHECK_EQ(surface_row_owns(25, 0, 64), 0);   // still outside the row range
}
