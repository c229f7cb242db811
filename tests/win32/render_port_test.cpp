// Render arena, drawport binding and snapshots under Wine, against drawports laid out in
// this program's own memory: bottom-up bitmaps with origins and padded rows, fields at
// their limits, pixel memory whose first or last byte or a middle page cannot be read.
#include <windows.h>

#include <cstring>

#include "harness.h"
#include "os/os_layer.h"
#include "render/native_actor_capture.h"
#include "render/port_layout.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/win32_native_port_bridge.h"

namespace {

// Commit state and protection change by whole 4 KiB pages, so the tests place their readable
// limits on multiples of this.
constexpr uint32_t page = 0x1000;

// The drawport fields and the bind take addresses as 32-bit values, which hold a whole pointer in
// this i686 program.
uint32_t addr(const void *p) { return uint32_t(uintptr_t(p)); }

// Reserved addresses cannot be read until they are committed, which gives the tests memory that is
// known to be unreadable.
uint8_t *reserve(uint32_t size) {
    return static_cast<uint8_t *>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

// VirtualAlloc returns the base of the first page it commits, so comparing the result with `at`
// works for page-aligned addresses.
uint8_t *commit(uint8_t *at, uint32_t size) {
    return static_cast<uint8_t *>(VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE));
}

// Windows hands the pages out zero-filled, so drawport fields that a test does not set read as 0.
uint8_t *block(uint32_t size) {
    return static_cast<uint8_t *>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// MEM_RELEASE needs a size of 0 and the base address of the reservation, so pass the pointer from
// `reserve` or `block`, not one inside it.
void release(void *p) {
    if (p) VirtualFree(p, 0, MEM_RELEASE);
}

// A game drawport: the 168-byte block the bind reads, in its own committed page.
struct Drawport {
    uint8_t *bytes;

    // The block owns its own page but not the pixels at `bits`, which the test releases itself.
    // Byte 4, the screen flag, stays 0 unless a test sets it.
    explicit Drawport(uint32_t bits, int32_t width, int32_t height, int32_t rowbytes,
                      uint32_t size, int32_t origin_x = 0, int32_t origin_y = 0)
        : bytes(block(page)) {
        put(0x0C, uint32_t(origin_x));
        put(0x10, uint32_t(origin_y));
        put(0x14, uint32_t(width));
        put(0x18, uint32_t(height));
        put(0x1C, uint32_t(rowbytes));
        put(0x20, size);
        put(0x94, bits);
    }
    ~Drawport() { release(bytes); }
    // A copy would release the same page a second time in its destructor.
    Drawport(const Drawport &) = delete;
    Drawport &operator=(const Drawport &) = delete;

    // Tests also call this between two binds to change a single field of a live drawport.
    void put(uint32_t offset, uint32_t value) { std::memcpy(bytes + offset, &value, 4); }
    uint32_t address() const { return addr(bytes); }
};

// The comparison covers the raw bytes of the whole struct, so a change to any one field makes the
// layouts differ.
int layouts_equal(const PortLayout &a, const PortLayout &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Nine distinct values, so that a refused bind that writes to its output shows up in
// `layouts_equal`.
constexpr PortLayout sentinel{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};

// The counters are indexed by failure code and keep adding up, so tests that expect exact counts
// clear them first.
void clear_errors() { std::memset(render_state.snapshot_errors, 0, sizeof render_state.snapshot_errors); }

// Arena allocation through the OS layer, recorded.
uint32_t alloc_calls, free_calls;
// The hooks below store the arguments of their latest call here; tests zero the call counters
// before they use them.
SIZE_T alloc_size;
DWORD alloc_type, alloc_protect, free_type;
LPVOID freed;

LPVOID WINAPI recording_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    ++alloc_calls;
    alloc_size = size;
    alloc_type = type;
    alloc_protect = protect;
    return VirtualAlloc(at, size, type, protect);
}

// The attempt is counted although no memory is requested, so a test can tell one failed call from
// a retry.
LPVOID WINAPI failing_alloc(LPVOID, SIZE_T, DWORD, DWORD) {
    ++alloc_calls;
    return nullptr;
}

BOOL WINAPI recording_free(LPVOID at, SIZE_T size, DWORD type) {
    ++free_calls;
    freed = at;
    free_type = type;
    return VirtualFree(at, size, type);
}

// The entries point at the plane pointers themselves, so they show the current values after an
// allocation or a release. Their order has to match the offset list in the arena test.
uint8_t *const *planes_in_order[] = {
    &render_state.raw,           &render_state.before,        &render_state.after,
    &render_state.indices,       &render_state.owner,         &render_state.relay_indices,
    &render_state.relay_owner,   &render_state.cloth_mask,    &render_state.cloth_value,
    &render_state.prim_before,   &render_state.prim_after,
};

int every_plane_null() {
    int all = render_state.arena == nullptr;
    for (uint8_t *const *plane : planes_in_order) all &= *plane == nullptr;
    return all;
}

}  // namespace

TEST_CASE(arena_is_one_zeroed_allocation_carved_at_the_plane_offsets) {
    // The gaps between offsets are the plane sizes: 0x10E0000 for `raw`, 0x870000 for the next
    // eight and 0x40000 for `prim_before`. `prim_after` takes the same 0x40000 up to the arena's
    // end at 0x54E0000.
    const uint32_t offsets[] = {0,         0x10E0000, 0x1950000, 0x21C0000, 0x2A30000, 0x32A0000,
                                0x3B10000, 0x4380000, 0x4BF0000, 0x5460000, 0x54A0000};
    alloc_calls = free_calls = 0;
    // The recording functions have to be in place before `alloc_buffers` runs, or the counters
    // below would stay at 0.
    os.virtual_alloc = recording_alloc;
    os.virtual_free = recording_free;
    CHECK_EQ(alloc_buffers(), 1);
    CHECK_EQ(alloc_calls, 1u);
    CHECK_EQ(alloc_size, SIZE_T(0x54E0000));
    CHECK_EQ(alloc_type, DWORD(MEM_RESERVE | MEM_COMMIT));
    CHECK_EQ(alloc_protect, DWORD(PAGE_READWRITE));
    CHECK(render_state.arena != nullptr);
    if (render_state.arena == nullptr) return;
    for (uint32_t p = 0; p < 11; ++p)
        CHECK_EQ(uint32_t(*planes_in_order[p] - render_state.arena), offsets[p]);
    // Zero-filled and writable to its last byte.
    const uint32_t *words = reinterpret_cast<const uint32_t *>(render_state.arena);
    uint32_t nonzero = 0;
    for (uint32_t i = 0; i < 0x54E0000 / 4; ++i) nonzero += words[i] != 0;
    CHECK_EQ(nonzero, 0u);
    // Offset 0x54A0000 plus 0x3FFFF is 0x54DFFFF, the last byte of the arena.
    render_state.prim_after[0x3FFFF] = 1;
    // The address is saved first because `free_buffers` clears the pointer that the check below
    // compares with.
    uint8_t *arena = render_state.arena;
    free_buffers();
    CHECK_EQ(free_calls, 1u);
    CHECK(freed == arena);
    CHECK_EQ(free_type, DWORD(MEM_RELEASE));
    CHECK(every_plane_null());
    free_buffers();   // nothing left to release
    CHECK_EQ(free_calls, 1u);
    os_reset();
}

TEST_CASE(failed_arena_allocation_leaves_every_plane_null) {
    alloc_calls = 0;
    os.virtual_alloc = failing_alloc;
    CHECK_EQ(alloc_buffers(), 0);
    CHECK_EQ(alloc_calls, 1u);
    // This also catches offsets added to a null base, which would leave `before` at 0x10E0000
    // instead of null.
    CHECK(every_plane_null());
    os_reset();
}

TEST_CASE(bind_fills_the_layout_from_the_drawport) {
    uint8_t *pixels = block(page);
    // The bitmap starts 16 bytes into the page, so the pixel address need not be page-aligned. The
    // negative origin goes through an unsigned field and must come back as -5.
    Drawport port(addr(pixels) + 16, 30, 20, 32, 640, -5, 7);
    PortLayout out = sentinel;
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(port.address(), &out), 1);
    const PortLayout expected{addr(pixels) + 16, 640, 30, 20, 32, 1, -5, 7, port.address()};
    CHECK(layouts_equal(out, expected));
    // Bytes of the block the bind does not read play no part.
    std::memset(port.bytes + 0x24, 0xFF, 0x94 - 0x24);
    std::memset(port.bytes + 0x98, 0xFF, 168 - 0x98);
    // These bytes lie on either side of the screen flag at byte 4, which stays 0 because a nonzero
    // flag makes the bind refuse.
    port.bytes[0] = port.bytes[5] = 0xFF;
    PortLayout again = sentinel;
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(port.address(), &again), 1);
    CHECK(layouts_equal(again, expected));
    release(pixels);
}

// Apart from the deliberate limit under test, a case keeps its other fields acceptable, so a
// refusal points to one rule. The short allocation shows that the size must cover rowbytes times
// height: 5199 bytes are refused for 50 rows of 104, although the last visible pixel ends at byte
// 5196.
TEST_CASE(bind_field_limits_in_live_memory) {
    // 64 MiB of committed pixel memory (never touched, so it costs nothing).
    const uint32_t span = 0x4000000;
    uint8_t *pixels = block(span);
    CHECK(pixels != nullptr);
    if (!pixels) return;
    const uint32_t bits = addr(pixels);
    const uint32_t top = bits + span;   // allocations are placed to end right here
    struct Case {
        const char *name;
        uint8_t screen;
        int32_t width, height, rowbytes;
        uint32_t size;
        int expected;
    } cases[] = {
        {"plain", 0, 640, 480, 640, 640 * 480, 1},
        {"screen flag", 1, 640, 480, 640, 640 * 480, 0},
        {"screen flag 0x80", 0x80, 640, 480, 640, 640 * 480, 0},
        {"rowbytes = width", 0, 641, 3, 641, 641 * 3, 1},
        {"rowbytes = width - 1", 0, 641, 3, 640, 641 * 3, 0},
        {"rowbytes 0x8000", 0, 641, 3, 0x8000, 0x8000 * 3, 1},
        {"rowbytes 0x8001", 0, 641, 3, 0x8001, 0x8001 * 3, 0},
        {"width 8192", 0, 8192, 2, 8192, 8192 * 2, 1},
        {"width 8193", 0, 8193, 2, 8193, 8193 * 2, 0},
        {"width 0", 0, 0, 2, 16, 32, 0},
        {"height 8192", 0, 4, 8192, 4, 4 * 8192, 1},
        {"height 8193", 0, 4, 8193, 4, 4 * 8193, 0},
        {"height 0", 0, 4, 0, 4, 16, 0},
        {"allocation exact", 0, 100, 50, 104, 104 * 50, 1},
        {"allocation one short", 0, 100, 50, 104, 104 * 50 - 1, 0},
        {"allocation 0x4000000", 0, 1024, 1024, 1024, 0x4000000, 1},
        {"allocation 0x4000001", 0, 1024, 1024, 1024, 0x4000001, 0},
    };
    for (const Case &c : cases) {
        // The allocation starts where its last byte is the last committed byte (or, for
        // sizes over 64 MiB, at the start of the reservation).
        const uint32_t start = c.size <= span ? top - c.size : bits;
        // The 0x4000000 case fills the region exactly, because `top - c.size` is then `bits`
        // itself.
        Drawport port(start, c.width, c.height, c.rowbytes, c.size);
        port.bytes[4] = c.screen;
        PortLayout out = sentinel;
        const int got = wg14_bind_live_indexed_xdrawport(port.address(), &out);
        if (got != c.expected) std::printf("  case: %s\n", c.name);
        CHECK_EQ(got, c.expected);
        // An accepted drawport must report its own values, and a refused one must leave the output
        // as it was.
        if (c.expected)
            CHECK(out.bits == start && out.size == c.size && out.width == c.width &&
                  out.height == c.height && out.stride == c.rowbytes && out.bottom_up == 1);
        else
            CHECK(layouts_equal(out, sentinel));
    }
    release(pixels);
}

// The pixel cases move a 256-byte bitmap across a page boundary. Starting at page - 256 its last
// byte is at page - 1 and can be read; one byte later the last byte falls in the uncommitted page
// and the bind has to refuse.
TEST_CASE(bind_needs_both_ends_of_the_pixel_memory_and_the_whole_block) {
    // Two reserved pages, only the first committed.
    uint8_t *two = reserve(2 * page);
    CHECK(commit(two, page) == two);
    // Second page committed, first not.
    uint8_t *late = reserve(2 * page);
    CHECK(commit(late + page, page) == late + page);
    struct Case {
        const char *name;
        uint32_t bits;
        int expected;
    } cases[] = {
        {"last byte is the last committed byte", addr(two) + page - 256, 1},
        {"last byte in the uncommitted page", addr(two) + page - 255, 0},
        {"first byte is the first committed byte", addr(late) + page, 1},
        {"first byte in the uncommitted page", addr(late) + page - 1, 0},
    };
    for (const Case &c : cases) {
        Drawport port(c.bits, 16, 16, 16, 256);
        PortLayout out = sentinel;
        const int got = wg14_bind_live_indexed_xdrawport(port.address(), &out);
        if (got != c.expected) std::printf("  case: %s\n", c.name);
        CHECK_EQ(got, c.expected);
        // The output may differ from the sentinel exactly when the bind succeeds.
        CHECK(layouts_equal(out, sentinel) == !c.expected);
    }
    // The 168-byte block itself: unreadable, or running into an uncommitted page.
    PortLayout out = sentinel;
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(addr(two) + page, &out), 0);
    // The block ends on the last committed byte, so a bind that read more than 168 bytes would
    // fail here.
    uint8_t *edge = two + page - 168;
    std::memset(edge, 0, 168);
    // The two leading entries are skipped by the copy below, which writes six values from 0x0C:
    // origin 0, 0, then width, height, rowbytes 16 and size 256.
    const uint32_t fields[] = {0, 0, 0, 0, 16, 16, 16, 256};
    std::memcpy(edge + 0x0C, fields + 2, 6 * 4);
    // The pixels share the committed page with the block: they take its first 256 bytes, well
    // before the block at offset 3928.
    const uint32_t bits = addr(two);
    std::memcpy(edge + 0x94, &bits, 4);
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(addr(edge), &out), 1);
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(addr(edge) + 1, &out), 0);
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(0, &out), 0);
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(addr(edge), nullptr), 0);
    release(two);
    release(late);
}

TEST_CASE(same_on_bound_layouts) {
    uint8_t *pixels = block(page);
    Drawport port(addr(pixels), 40, 10, 40, 400, 3, 4);
    PortLayout a{}, b{};
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(port.address(), &a), 1);
    // 800 bytes still cover 10 rows of 40 and fit the page, so the second bind succeeds.
    port.put(0x20, 800);   // size only
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(port.address(), &b), 1);
    CHECK_EQ(same(&a, &b), 1);
    // Size was just shown not to matter to `same`, so the difference found below comes from the
    // origin.
    port.put(0x10, 5);     // origin_y only
    CHECK_EQ(wg14_bind_live_indexed_xdrawport(port.address(), &b), 1);
    CHECK_EQ(same(&a, &b), 0);
    release(pixels);
}

TEST_CASE(snapshot_of_a_3_by_2_drawport_with_4_byte_rows) {
    uint8_t *pixels = block(page);
    // The first four bytes are the bottom row; `x` and `y` are padding that must not reach the
    // plane.
    std::memcpy(pixels, "abcxdefy", 8);
    Drawport port(addr(pixels), 3, 2, 4, 8);
    uint8_t staging[16], plane[8];
    std::memset(plane, '#', sizeof plane);
    PortLayout out{};
    CHECK_EQ(wg17_snapshot_indexed_port(port.address(), &out, staging, sizeof staging, plane,
                                        sizeof plane),
             0);
    // The top row comes first and rows are packed to 3 bytes. The two `#` bytes past the 6 pixels
    // must stay, although the given capacity includes them.
    CHECK(std::memcmp(plane, "defabc##", 8) == 0);
    CHECK_EQ(out.width, 3);
    CHECK_EQ(out.stride, 4);
    release(pixels);
}

TEST_CASE(snapshot_converts_padded_bottom_up_rows_with_origins) {
    const int32_t width = 37, height = 11, stride = 40;
    uint8_t *pixels = block(page);
    // Neighbouring bytes differ by 13 and rows by 40 * 13 = 520, which is 8 modulo 256. Over 11
    // rows no column repeats a value, so a wrong row or a shifted column shows up.
    for (int32_t i = 0; i < stride * height; ++i) pixels[i] = uint8_t(i * 13 + 1);
    Drawport port(addr(pixels), width, height, stride, stride * height, -12, 30);
    static uint8_t staging[page], plane[page];
    PortLayout out{};
    // The plane capacity is exactly 37 * 11 = 407 bytes, without the padding of the rows.
    CHECK_EQ(wg17_snapshot_indexed_port(port.address(), &out, staging, sizeof staging, plane,
                                        width * height),
             0);
    uint32_t wrong = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            wrong += plane[y * width + x] != pixels[(height - 1 - y) * stride + x];
    CHECK_EQ(wrong, 0u);
    CHECK_EQ(out.origin_x, -12);
    CHECK_EQ(out.origin_y, 30);
    release(pixels);
}

TEST_CASE(view_at_the_plane_capacity_and_one_row_past_it) {
    CHECK_EQ(alloc_buffers(), 1);
    if (!render_state.arena) return;
    clear_errors();
    // 2048 x 4321 bytes: room for both drawports; rows numbered from the bottom.
    const uint32_t width = 2048, size = 2048 * 4321;
    uint8_t *pixels = block(size);
    // Each row is filled with the low byte of its number, so a plane byte tells which bitmap row
    // it came from.
    for (uint32_t row = 0; row < 4321; ++row) std::memset(pixels + row * width, row & 0xFF, width);
    {
        Drawport port(addr(pixels), 2048, 4320, 2048, 2048 * 4320);   // exactly 0x870000
        PortLayout out{};
        CHECK_EQ(view(port.address(), &out, render_state.before), 1);
        // Plane row y holds bitmap row 4319 - y.
        CHECK_EQ(render_state.before[0], uint8_t(4319 & 0xFF));
        CHECK_EQ(render_state.before[2047], uint8_t(4319 & 0xFF));
        CHECK_EQ(render_state.before[1 * 2048], uint8_t(4318 & 0xFF));
        // The last plane byte belongs to bitmap row 0.
        CHECK_EQ(render_state.before[0x870000 - 1], uint8_t(0));
        // Plane row 4000 holds bitmap row 4319 - 4000 = 319, filled with 63.
        CHECK_EQ(render_state.before[4000 * 2048 + 5], uint8_t(319 & 0xFF));
        for (uint32_t c = 1; c <= 4; ++c) CHECK_EQ(render_state.snapshot_errors[c], 0u);
    }
    {
        // One more row needs 2048 bytes beyond the plane's 0x870000 but still fits the larger
        // staging plane, so the plane capacity alone causes the refusal.
        Drawport port(addr(pixels), 2048, 4321, 2048, size);
        std::memset(render_state.after, 0x5A, 16);
        PortLayout out{};
        CHECK_EQ(view(port.address(), &out, render_state.after), 0);
        CHECK_EQ(render_state.snapshot_errors[2], 1u);
        CHECK_EQ(render_state.after[0], uint8_t(0x5A));   // the plane is not written
        CHECK_EQ(out.height, 4321);                       // the bind's layout stays
        PortLayout direct{};
        // Called directly, the snapshot returns the failure code that `view` turns into 0 and a
        // count.
        CHECK_EQ(wg17_snapshot_indexed_port(port.address(), &direct, render_state.raw,
                                            0x10E0000, render_state.after, 0x870000),
                 2);
    }
    release(pixels);
    free_buffers();
}

TEST_CASE(view_failure_codes_are_counted) {
    CHECK_EQ(alloc_buffers(), 1);
    if (!render_state.arena) return;
    clear_errors();
    // An allocation of 0x10E0001 bytes for a 16 x 16 drawport: only the first page and
    // the two last ones committed, enough for it to bind.
    const uint32_t big = 0x10E0001;
    uint8_t *huge = reserve(big);
    CHECK(commit(huge, page) == huge);
    // These two pages hold the last byte of both allocations tried below: offset 0x10E0000 for the
    // oversized one and 0x10DFFFF for the one that fits.
    CHECK(commit(huge + 0x10DF000, 2 * page) == huge + 0x10DF000);
    // The 16 x 16 image needs 256 bytes, but the staging check goes by the whole allocation size,
    // which is one byte too large.
    Drawport oversized(addr(huge), 16, 16, 16, big);
    PortLayout out = sentinel;
    CHECK_EQ(view(oversized.address(), &out, render_state.before), 0);
    CHECK_EQ(render_state.snapshot_errors[3], 1u);
    // The bind succeeded before the capacity check refused, so the layout is already filled in.
    CHECK_EQ(out.size, big);
    // The raw plane's size exactly passes the capacity check; the read then fails on the
    // uncommitted middle.
    Drawport fits(addr(huge), 16, 16, 16, 0x10E0000);
    CHECK_EQ(view(fits.address(), &out, render_state.before), 0);
    CHECK_EQ(render_state.snapshot_errors[3], 1u);
    CHECK_EQ(render_state.snapshot_errors[4], 1u);

    // Pixel memory of three pages whose middle page is inaccessible: it binds (both ends
    // read), but the whole read fails; the destination keeps its bytes.
    uint8_t *holed = block(3 * page);
    DWORD old = 0;
    CHECK(VirtualProtect(holed + page, page, PAGE_NOACCESS, &old));
    // 64 * 192 bytes is exactly three pages, so the first and last bytes lie in the readable outer
    // pages.
    Drawport hole(addr(holed), 64, 192, 64, 3 * page);
    std::memset(render_state.after, 0x33, 64);
    CHECK_EQ(view(hole.address(), &out, render_state.after), 0);
    CHECK_EQ(render_state.snapshot_errors[4], 2u);
    // The top plane row would come from the third page, which is readable. It still must not
    // change, because nothing may be written to the plane until the whole read has succeeded.
    CHECK_EQ(render_state.after[0], uint8_t(0x33));
    CHECK_EQ(render_state.after[63], uint8_t(0x33));

    // Layout rejects: the screen, no drawport, a missing plane; the layout stays.
    uint8_t *pixels = block(page);
    Drawport screen(addr(pixels), 16, 16, 16, 256);
    screen.bytes[4] = 1;
    out = sentinel;
    CHECK_EQ(view(screen.address(), &out, render_state.before), 0);
    CHECK(layouts_equal(out, sentinel));
    CHECK_EQ(view(0, &out, render_state.before), 0);
    Drawport plain(addr(pixels), 16, 16, 16, 256);
    CHECK_EQ(view(plain.address(), &out, nullptr), 0);
    CHECK_EQ(view(plain.address(), nullptr, render_state.before), 0);
    // The four refusals above all count under code 1, including the missing output and the missing
    // plane.
    CHECK_EQ(render_state.snapshot_errors[1], 4u);
    CHECK(layouts_equal(out, sentinel));
    // A success must leave the counters as they were.
    CHECK_EQ(view(plain.address(), &out, render_state.before), 1);
    CHECK_EQ(render_state.snapshot_errors[1], 4u);
    CHECK_EQ(render_state.snapshot_errors[2], 0u);
    CHECK_EQ(render_state.snapshot_errors[3], 1u);
    CHECK_EQ(render_state.snapshot_errors[4], 2u);

    // Without the arena there is no staging plane.
    free_buffers();
    // The destination is a local buffer because `free_buffers` has cleared the arena planes; with
    // 16 * 16 bytes it is large enough, so the missing staging plane causes the refusal.
    uint8_t plane[256];
    CHECK_EQ(view(plain.address(), &out, plane), 0);
    CHECK_EQ(render_state.snapshot_errors[1], 5u);
    release(pixels);
    release(holed);
    release(huge);
}

TEST_CASE(snapshot_checks_the_capacities_it_is_given) {
    uint8_t *pixels = block(page);
    // Rows of 12 bytes hold 10 pixels, so staging needs 120 bytes and the plane 100.
    Drawport port(addr(pixels), 10, 10, 12, 120);
    static uint8_t staging[page], plane[page];
    PortLayout out{};
    struct Case {
        uint32_t staging_capacity, plane_capacity;
        int code;
    } cases[] = {{120, 100, 0}, {119, 100, 3}, {120, 99, 2}, {0, 0, 2}};
    // The last case, with both capacities 0, expects code 2, which fixes the order: the plane is
    // checked before staging.
    for (const Case &c : cases)
        CHECK_EQ(wg17_snapshot_indexed_port(port.address(), &out, staging, c.staging_capacity,
                                            plane, c.plane_capacity),
                 c.code);
    // The capacities are sufficient here, so code 1 comes from the null pointers alone.
    CHECK_EQ(wg17_snapshot_indexed_port(port.address(), &out, nullptr, 120, plane, 100), 1);
    CHECK_EQ(wg17_snapshot_indexed_port(port.address(), &out, staging, 120, nullptr, 100), 1);
    release(pixels);
}

HARNESS_MAIN()
