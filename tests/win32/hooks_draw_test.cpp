// The stage draw and baby draw hooks in process, under Wine, against the stand-in game's
// own routines at their fixed addresses: the installation sequence puts the detours on
// the stage draw, BabySprite::Draw and XCopyBits, the test's actors are drawn by calling
// the game's stage draw, and the game's dispatch slots for the two routines are the
// test's actor painters. Each case reads the owner planes and counters directly.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../tools/fixture_writer.h"
#include "entry/entry_state.h"
#include "entry/trace_log.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/game_slots.h"
#include "harness.h"
#include "identity_test_files.h"
#include "installed_game.h"
#include "os/os_layer.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "palettes/toy_state.h"
#include "patching/patch_state.h"
#include "patching/render_install.h"
#include "present/present_state.h"
#include "render/baby_draw_hook.h"
#include "render/native_actor_capture.h"
#include "render/render_arena.h"
#include "render/render_state.h"
#include "render/stage_draw_hook.h"

namespace {

std::string work;          // game folder of the test, without separator
std::string log_file;

// ---------------------------------------------------------------------------------------
// Actors. Every sprite object the test draws is described here by its address; the game's
// stage draw and baby draw slots look the object up and do what it says.

enum Behaviour {
    paints,        // fills its box with its pattern
    baby_self,     // the stage draw draws the sprite itself as a baby (a direct baby draw)
    holds_baby,    // paints its box, then draws `inner` as a baby (not direct)
    draws_sprite,  // calls the stage draw for `inner` from inside its own stage draw
};

struct Actor {
    uint32_t object;
    Behaviour behaviour;
    WgRect box;             // drawport coordinates; empty: draws nothing
    uint8_t base;           // pattern indices base .. base + 7
    uint32_t inner;         // baby or sprite drawn from inside this actor's drawing
    Drawport *baby_port;    // drawport its baby is drawn into; null: the stage draw's
    int no_port;            // its baby is drawn with a null drawport
    int shift_origin;       // as a baby: moves the drawport's origin while it draws
    int hide_page;          // as a baby: makes a page inside the drawport's pixels unreadable
};

Actor actors[64];
int actor_count = 0;

Actor *actor_of(uint32_t object) {
    for (int i = 0; i < actor_count; ++i)
        if (actors[i].object == object) return &actors[i];
    return nullptr;
}

Actor &add_actor(uint32_t object, Behaviour behaviour, WgRect box, uint8_t base) {
    Actor &a = actors[actor_count++];
    a = Actor{object, behaviour, box, base, 0, nullptr, 0, 0, 0};
    return a;
}

// The pattern of an actor: its top-left pixel is the key index, the one beside it a system
// colour, the rest cycle through base .. base + 7.
uint8_t pattern(const Actor &a, int x, int y) {
    if (x == a.box.left && y == a.box.top) return 253;
    if (x == a.box.left + 1 && y == a.box.top) return 5;
    return uint8_t(a.base + ((x + y) & 7));
}

uint8_t *pixel(Drawport *port, int x, int y) {
    return port->bits + size_t(port->height - 1 - (y + port->origin_y)) * port->row_bytes +
           (x + port->origin_x);
}

void paint(Drawport *port, const Actor &a) {
    for (int y = a.box.top; y < a.box.bottom; ++y)
        for (int x = a.box.left; x < a.box.right; ++x)
            if (x >= 0 && y >= 0 && x < port->width && y < port->height)
                *pixel(port, x, y) = pattern(a, x, y);
}

// What the game's routines passed on to the slots.
struct StageCall {
    int calls;
    uint32_t stage, sprite, v;
    Drawport *port;
    int baby_result;        // what the game's BabySprite::Draw returned to it
};
struct BabyCall {
    int calls;
    uint32_t baby, a1, a2, a4;
    Drawport *port;
};
StageCall stage_seen;
BabyCall baby_seen;

constexpr uint32_t arg1 = 0x11111111, arg2 = 0x22222222, arg4 = 0x44444444;

int baby_result_of(uint32_t baby) { return int(0xB0B00000u ^ baby); }

int call_baby_draw(uint32_t object, Drawport *port) {
    return wgcall::at<wgcall::BabyDrawFn>(wgmap::baby_draw)(reinterpret_cast<void *>(object),
                                                            arg1, arg2, port, arg4);
}

void call_stage_draw(uint32_t sprite, Drawport *port);

Drawport *baby_target(const Actor &a, Drawport *port) {
    return a.no_port ? nullptr : a.baby_port ? a.baby_port : port;
}

void __cdecl stage_slot(uint32_t stage, uint32_t sprite, Drawport *port, uint32_t v) {
    ++stage_seen.calls;
    stage_seen.stage = stage;
    stage_seen.sprite = sprite;
    stage_seen.port = port;
    stage_seen.v = v;
    Actor *a = actor_of(sprite);
    if (!a) return;
    switch (a->behaviour) {
    case paints: paint(port, *a); break;
    case baby_self:
        stage_seen.baby_result = call_baby_draw(sprite, baby_target(*a, port));
        break;
    case holds_baby:
        paint(port, *a);
        stage_seen.baby_result = call_baby_draw(a->inner, baby_target(*a, port));
        break;
    case draws_sprite:
        paint(port, *a);
        call_stage_draw(a->inner, port);
        break;
    }
}

// A page wholly inside a drawport's pixels turned PAGE_NOACCESS while the page check is
// made to report it readable: only the read of the pixels themselves can notice.
uint8_t *hidden_page = nullptr;

SIZE_T WINAPI query_reports_readable(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    const SIZE_T got = VirtualQuery(at, info, size);
    info->State = MEM_COMMIT;
    info->Protect = PAGE_READWRITE;
    return got;
}

void hide_inner_page(Drawport *port) {
    const uintptr_t first = (uintptr_t(port->bits) + 0xFFF) & ~uintptr_t(0xFFF);
    DWORD old = 0;
    if (first + 0x1000 > uintptr_t(port->bits) + port->alloc_size) return;
    hidden_page = reinterpret_cast<uint8_t *>(first);
    VirtualProtect(hidden_page, 0x1000, PAGE_NOACCESS, &old);
    os.virtual_query = query_reports_readable;
}

void show_hidden_page() {
    DWORD old = 0;
    if (hidden_page) VirtualProtect(hidden_page, 0x1000, PAGE_READWRITE, &old);
    hidden_page = nullptr;
    os.virtual_query = VirtualQuery;
}

int __cdecl baby_slot(uint32_t baby, uint32_t a1, uint32_t a2, Drawport *port, uint32_t a4) {
    ++baby_seen.calls;
    baby_seen.baby = baby;
    baby_seen.a1 = a1;
    baby_seen.a2 = a2;
    baby_seen.port = port;
    baby_seen.a4 = a4;
    if (Actor *a = actor_of(baby)) {
        if (port && !port->screen && port->bits) paint(port, *a);
        if (a->shift_origin && port) port->origin_x += a->shift_origin;
        if (a->hide_page && port) hide_inner_page(port);
        if (a->inner) call_baby_draw(a->inner, port);
    }
    return baby_result_of(baby);
}

uint8_t stage_object[64];
constexpr uint32_t stage_v = 0x76767676;

void call_stage_draw(uint32_t sprite, Drawport *port) {
    wgcall::at<wgcall::StageDrawFn>(wgmap::stage_draw)(
        stage_object, reinterpret_cast<void *>(uintptr_t(sprite)), port, stage_v);
}

// ---------------------------------------------------------------------------------------
// Sprite objects: 0x4010 bytes apart, so that consecutive objects use different sprite
// cache slots; each starts with a class word in the game image and carries the name
// window at +0x3B51.

constexpr uint32_t object_stride = 0x4010;
constexpr uint32_t pool_objects = 48;
uint8_t *pool = nullptr;
uint32_t pool_used = 0;
constexpr uint32_t game_class = 0x6C0000;   // a method table address inside the game image

uint32_t new_object(uint32_t klass = game_class) {
    if (pool_used == pool_objects) {
        std::printf("    object pool exhausted\n");
        ExitProcess(3);
    }
    uint8_t *p = pool + size_t(pool_used++) * object_stride;
    std::memset(p, 0, object_stride);
    std::memcpy(p, &klass, 4);
    return uint32_t(uintptr_t(p));
}

// A name window, filled with 'x' where nothing else is put.
struct Window {
    uint8_t b[96];
    Window() { std::memset(b, 'x', sizeof b); }
    Window &put(int at, const std::string &text, bool terminate = false) {
        std::memcpy(b + at, text.data(), text.size());
        if (terminate) b[at + text.size()] = 0;
        return *this;
    }
    Window &byte(int at, uint8_t v) {
        b[at] = v;
        return *this;
    }
};

Window tagged(const std::string &name_and_digits) {
    return Window().byte(7, 0x01).put(8, name_and_digits, true);
}

void set_window(uint32_t object, const Window &w, uint32_t readable = 96) {
    std::memcpy(reinterpret_cast<uint8_t *>(object) + name_window_offset, w.b, readable);
}

// An object whose name window can be read only for its first `readable` bytes: the page
// after them is inaccessible.
uint32_t edge_object(uint32_t readable) {
    static uint8_t *region = nullptr;
    static uint32_t next = 0;
    uint8_t *page_pair = nullptr;
    if (!region) {
        region = static_cast<uint8_t *>(VirtualAlloc(nullptr, 0x40000, MEM_RESERVE | MEM_COMMIT,
                                                     PAGE_READWRITE));
        for (uint32_t at = 0x8000; at <= 0x40000; at += 0x8000) {
            DWORD old = 0;
            VirtualProtect(region + at - 0x1000, 0x1000, PAGE_NOACCESS, &old);
        }
    }
    page_pair = region + next;   // 0x7000 readable bytes, then an inaccessible page
    next += 0x8000;
    uint8_t *object = page_pair + 0x7000 - name_window_offset - readable;
    const uint32_t klass = game_class;
    std::memcpy(object, &klass, 4);
    return uint32_t(uintptr_t(object));
}

// ---------------------------------------------------------------------------------------
// Per-case state.

constexpr int stage_w = 64, stage_h = 48;
constexpr uint8_t stage_fill = 1;
Drawport *stage = nullptr;
Drawport *second = nullptr;

void fresh() {
    fresh_render_state();
    identity_state = {};
    toy_state = {};
    present_state = {};
    palette_state.palette_count = 0;
    actor_count = 0;
    pool_used = 0;
    stage_seen = {};
    baby_seen = {};
    wg::drawport_destroy(stage);
    wg::drawport_destroy(second);
    stage = wg::drawport_create(stage_w, stage_h, stage_fill);
    second = wg::drawport_create(stage_w, stage_h, stage_fill);
    DeleteFileA(log_file.c_str());
}

uint8_t owner_at(int x, int y) { return render_state.owner[y * render_state.layout.width + x]; }
uint8_t index_at(int x, int y) {
    return render_state.indices[y * render_state.layout.width + x];
}

// Number of box pixels whose owner is `id` (key pixels must have none).
int owned_in(const WgRect &box, uint8_t id) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) n += owner_at(x, y) == id;
    return n;
}

int box_pixels(const WgRect &b) { return (b.right - b.left) * (b.bottom - b.top); }

std::string log_status() { return status_line(read_file(log_file)); }

const WgRect baby_box = {10, 10, 30, 20};

// ---------------------------------------------------------------------------------------
// Identification.

struct IdCase {
    const char *what;
    Window window;
    uint32_t readable;      // window bytes that can be read (96: all)
    uint8_t palette_id;     // owner id the baby's pixels get
    uint32_t exact, nearby, fail;
    bool listed;            // recorded in `unknown`
};

TEST_CASE(babies_are_identified_by_tagged_name_and_field_matches) {
    const IdCase cases[] = {
        {"tagged name", tagged("Bob 0042"), 96, 3, 1, 0, 0, false},
        {"tagged name, other letter case", tagged("bOB 0042"), 96, 3, 1, 0, 0, false},
        {"tagged name not registered, field match ignored",
         tagged("Zed 0001").put(0, "Bob").byte(3, 0), 96, 0, 0, 0, 1, true},
        {"field at 8 after a length byte", Window().byte(7, 3).put(8, "Bob"), 96, 3, 1, 0, 0,
         false},
        {"field at 3 after a length byte", Window().byte(2, 6).put(3, "Robert"), 96, 4, 0, 1, 0,
         false},
        {"length byte counting the terminator", Window().byte(7, 4).put(8, "Bob", true), 96, 3,
         1, 0, 0, false},
        {"unregistered longer name after Bob's length + 1", Window().byte(7, 4).put(8, "Bob"), 96,
         0, 0, 0, 1, true},
        {"registered longer name keeps its own palette", Window().byte(7, 4).put(8, "Bobs"), 96,
         6, 1, 0, 0, false},
        {"fields at 8 and 3: the first pass decides",
         Window().byte(2, 3).put(3, "Ann").byte(7, 3).put(8, "Bob"), 96, 3, 1, 0, 0, false},
        {"two entries in the second pass", Window().byte(2, 3).put(3, "Ann").byte(9, 6).put(10, "Robert"),
         96, 0, 0, 0, 1, true},
        {"one entry twice in the second pass",
         Window().byte(0, 3).put(1, "Ann").byte(11, 3).put(12, "Ann"), 96, 5, 0, 1, 0, false},
        {"ambiguous registry entry", tagged("Cid 0007"), 96, 0, 1, 0, 0, false},
        {"terminator after the name at 7", Window().byte(6, 'y').put(7, "Bob").byte(10, 0), 96,
         3, 0, 1, 0, false},
        {"same bytes, only 10 readable", Window().byte(6, 'y').put(7, "Bob").byte(10, 0), 10, 0,
         0, 0, 1, true},
        {"nothing readable", tagged("Bob 0042"), 0, 0, 0, 0, 1, true},
    };
    for (const IdCase &c : cases) {
        fresh();
        add_registry("Ann", 5);
        add_registry("Bob", 3);
        add_registry("Robert", 4);
        add_registry("Cid", 9, 1);
        add_registry("Bobs", 6);
        const uint32_t object = c.readable == 96 ? new_object() : edge_object(c.readable);
        set_window(object, c.window, c.readable);
        add_actor(object, baby_self, baby_box, 40);
        call_stage_draw(object, stage);

        const RenderState &s = render_state;
        const int before_failures = harness::current_failures;
        CHECK_EQ(s.direct_baby_captures, 1u);
        CHECK_EQ(int(owner_at(baby_box.left + 3, baby_box.top + 3)), int(c.palette_id));
        CHECK_EQ(owned_in(baby_box, c.palette_id), box_pixels(baby_box) - (c.palette_id ? 1 : 0));
        CHECK_EQ(s.exact_matches, c.exact);
        CHECK_EQ(s.nearby_matches, c.nearby);
        CHECK_EQ(s.name_fail, c.fail);
        CHECK_EQ(s.unknown_count, c.listed ? 1u : 0u);
        if (c.listed) {
            CHECK_EQ(s.unknown[0].object, object);
            CHECK_EQ(s.unknown[0].length, int32_t(c.readable));
            CHECK(std::memcmp(s.unknown[0].window, c.window.b, c.readable) == 0);
        }
        CHECK_EQ(uint32_t(s.scope_id), 0u);   // restored after the capture
        CHECK_EQ(s.scope_baby, 0u);
        if (harness::current_failures != before_failures) std::printf("    case: %s\n", c.what);
    }
}

// A holder sprite takes the fast path from its second draw on and draws a new unidentified
// baby every time: the first eight are listed once each (also when seen again) and every
// new one rewrites the report; the ninth and tenth only count.
TEST_CASE(unknown_babies_are_listed_once_up_to_eight) {
    fresh();
    add_registry("Bob", 3);
    const uint32_t holder = new_object();
    Actor &h = add_actor(holder, holds_baby, {0, 0, 0, 0}, 0);
    uint32_t babies[10];
    for (int i = 0; i < 10; ++i) {
        babies[i] = new_object();
        set_window(babies[i], tagged("Nobody" + std::to_string(i) + " 0001"));
        add_actor(babies[i], paints, {2 * i, 30, 2 * i + 2, 32}, 60);
    }
    for (int i = 0; i < 10; ++i) {
        h.inner = babies[i];
        call_stage_draw(holder, stage);
        const uint32_t listed = i < 8 ? uint32_t(i + 1) : 8u;
        CHECK_EQ(render_state.unknown_count, listed);
        if (i >= 1 && i < 8) {
            const std::string log = read_file(log_file);
            CHECK_STR(log_status(), "Unrelated draw; deferred screen path checked");
            CHECK_EQ(occurrences(log, "Unmatched baby pointer: "), size_t(i + 1));
        }
        if (i == 0) {
            // Seen again while the list has room: still listed once.
            call_stage_draw(holder, stage);
            CHECK_EQ(render_state.unknown_count, 1u);
            CHECK_EQ(render_state.name_fail, 2u);
        }
        if (i == 7) DeleteFileA(log_file.c_str());
    }
    CHECK_STR(read_file(log_file), "<missing>");   // a full list rewrites nothing
    h.inner = babies[0];
    call_stage_draw(holder, stage);
    CHECK_EQ(render_state.name_fail, 12u);
    CHECK_EQ(render_state.unknown_count, 8u);
    for (int i = 0; i < 8; ++i) {
        CHECK_EQ(render_state.unknown[i].object, babies[i]);
        CHECK_EQ(render_state.unknown[i].length, 96);
    }
    CHECK_EQ(render_state.fast_draws, 11u);
    CHECK_EQ(render_state.nested_baby_captures, 12u);
}

// ---------------------------------------------------------------------------------------
// The capture bracket.

struct ScopeCase {
    const char *what;
    void (*setup)(uint32_t *sprite);
    uint32_t baby_calls, scope_matches, scope_misses, nested_calls, direct_captures,
        nested_captures, direct_rejects, port_rejects, actors;
    int baby_routine_calls;   // calls of the game's BabySprite::Draw
};

uint32_t make_baby(const char *tag, WgRect box, uint8_t base) {
    const uint32_t b = new_object();
    set_window(b, tagged(tag));
    add_actor(b, paints, box, base);
    return b;
}

TEST_CASE(baby_draws_are_counted_by_scope) {
    static const ScopeCase cases[] = {
        {"direct", [](uint32_t *s) {
             *s = make_baby("Bob 0001", baby_box, 40);
             actor_of(*s)->behaviour = baby_self;
         }, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1},
        {"held by another sprite", [](uint32_t *s) {
             *s = new_object();
             add_actor(*s, holds_baby, {0, 0, 0, 0}, 0).inner = make_baby("Bob 0001", baby_box, 40);
         }, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1},
        {"baby inside a baby", [](uint32_t *s) {
             const uint32_t inner = make_baby("Ann 0001", {40, 10, 50, 20}, 80);
             *s = make_baby("Bob 0001", baby_box, 40);
             actor_of(*s)->behaviour = baby_self;
             actor_of(*s)->inner = inner;
         }, 2, 1, 1, 0, 1, 0, 0, 0, 1, 2},
        {"direct, into another drawport", [](uint32_t *s) {
             *s = make_baby("Bob 0001", baby_box, 40);
             actor_of(*s)->behaviour = baby_self;
             actor_of(*s)->baby_port = second;
         }, 1, 1, 0, 0, 0, 0, 1, 0, 0, 1},
        {"held, into another drawport", [](uint32_t *s) {
             *s = new_object();
             Actor &h = add_actor(*s, holds_baby, {0, 0, 0, 0}, 0);
             h.inner = make_baby("Bob 0001", baby_box, 40);
             h.baby_port = second;
         }, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1},
        {"held, into no drawport", [](uint32_t *s) {
             *s = new_object();
             Actor &h = add_actor(*s, holds_baby, {0, 0, 0, 0}, 0);
             h.inner = make_baby("Bob 0001", baby_box, 40);
             h.no_port = 1;
         }, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1},
    };
    for (const ScopeCase &c : cases) {
        fresh();
        add_registry("Bob", 3);
        add_registry("Ann", 5);
        uint32_t sprite = 0;
        c.setup(&sprite);
        const int before_failures = harness::current_failures;
        call_stage_draw(sprite, stage);
        const RenderState &s = render_state;
        CHECK_EQ(s.baby_calls, c.baby_calls);
        CHECK_EQ(s.scope_matches, c.scope_matches);
        CHECK_EQ(s.scope_misses, c.scope_misses);
        CHECK_EQ(s.nested_baby_calls, c.nested_calls);
        CHECK_EQ(s.direct_baby_captures, c.direct_captures);
        CHECK_EQ(s.nested_baby_captures, c.nested_captures);
        CHECK_EQ(s.direct_baby_reject, c.direct_rejects);
        CHECK_EQ(s.nested_baby_port_reject, c.port_rejects);
        CHECK_EQ(s.actors, c.actors);
        CHECK_EQ(baby_seen.calls, c.baby_routine_calls);
        CHECK_EQ(stage_seen.calls, 1);
        CHECK_EQ(s.nested_busy, 0);
        CHECK_EQ(s.scope_baby, 0u);
        CHECK_EQ(s.in_draw, 0);
        if (harness::current_failures != before_failures) std::printf("    case: %s\n", c.what);
    }
}

// Draws the baby whose address `p` points at from another thread; leaves the game
// routine's result there.
DWORD WINAPI baby_on_thread(LPVOID p) {
    uint32_t *shared = static_cast<uint32_t *>(p);
    *shared = uint32_t(call_baby_draw(*shared, stage));
    return 0;
}

DWORD WINAPI stage_draw_on_thread(LPVOID p) {
    call_stage_draw(*static_cast<uint32_t *>(p), stage);
    return 0;
}

// The game's routine gets the arguments as the caller gave them, once, and its result
// comes back on every path.
TEST_CASE(baby_draw_runs_the_game_routine_once_with_its_arguments) {
    enum Path { captured, port_reject, outside_draw, inside_capture, other_thread, inactive };
    for (int path = captured; path <= inactive; ++path) {
        fresh();
        add_registry("Bob", 3);
        const uint32_t b = make_baby("Bob 0001", baby_box, 40);
        Actor &a = *actor_of(b);
        a.behaviour = baby_self;
        uint32_t expected_baby = b;
        int result = 0;
        if (path == port_reject) a.baby_port = second;
        if (path == inside_capture) {
            a.inner = make_baby("Ann 0001", {40, 10, 44, 14}, 80);
            expected_baby = a.inner;   // the last call the slot saw
        }
        if (path == inactive) patch_state.active = 0;
        if (path == outside_draw || path == inactive) {
            result = call_baby_draw(b, stage);
        } else if (path == other_thread) {
            uint32_t shared = b;
            HANDLE t = CreateThread(nullptr, 0, baby_on_thread, &shared, 0, nullptr);
            WaitForSingleObject(t, INFINITE);
            CloseHandle(t);
            result = int(shared);
        } else {
            call_stage_draw(b, stage);
            result = stage_seen.baby_result;
        }
        patch_state.active = 1;
        const int before_failures = harness::current_failures;
        CHECK_EQ(baby_seen.calls, path == inside_capture ? 2 : 1);
        CHECK_EQ(baby_seen.baby, expected_baby);
        CHECK_EQ(baby_seen.a1, arg1);
        CHECK_EQ(baby_seen.a2, arg2);
        CHECK(baby_seen.port == (path == port_reject ? second : stage));
        CHECK_EQ(baby_seen.a4, arg4);
        CHECK_EQ(result, baby_result_of(b));
        const uint32_t counted = path == other_thread || path == inactive ? 0u
                                 : path == inside_capture                  ? 2u
                                                                           : 1u;
        CHECK_EQ(render_state.baby_calls, counted);
        CHECK_EQ(render_state.actors, path == captured || path == inside_capture ? 1u : 0u);
        if (harness::current_failures != before_failures) std::printf("    path %d\n", path);
    }
}

// A baby drawn inside another baby's capture ends up with the outer baby's palette id.
TEST_CASE(a_baby_drawn_inside_a_capture_belongs_to_the_outer_baby) {
    fresh();
    add_registry("Bob", 3);
    add_registry("Ann", 5);
    const WgRect inner_box = {40, 10, 50, 20};
    const uint32_t inner = make_baby("Ann 0001", inner_box, 80);
    const uint32_t outer = make_baby("Bob 0001", baby_box, 40);
    actor_of(outer)->behaviour = baby_self;
    actor_of(outer)->inner = inner;
    call_stage_draw(outer, stage);
    CHECK_EQ(owned_in(inner_box, 3), box_pixels(inner_box) - 1);
    CHECK_EQ(owned_in(baby_box, 3), box_pixels(baby_box) - 1);
    CHECK_EQ(render_state.claimed, uint32_t(box_pixels(inner_box) + box_pixels(baby_box) - 2));
    CHECK_EQ(render_state.actor_rows.first, 10);
    CHECK_EQ(render_state.actor_rows.last, 19);
    CHECK_EQ(render_state.exact_matches, 1u);   // the inner baby is never identified
}

// Key pixels are never owned, system colours are (they keep the base colour only when
// presented), and an unidentified baby takes ownership away from what it overdraws.
TEST_CASE(an_unidentified_baby_takes_ownership_away) {
    fresh();
    add_registry("Bob", 3);
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    const WgRect over = {20, 15, 40, 25};
    const uint32_t stranger = make_baby("Nobody 0001", over, 100);
    actor_of(stranger)->behaviour = baby_self;
    call_stage_draw(bob, stage);
    CHECK_EQ(int(owner_at(baby_box.left, baby_box.top)), 0);       // key index
    CHECK_EQ(int(owner_at(baby_box.left + 1, baby_box.top)), 3);   // system colour 5
    CHECK_EQ(render_state.claimed, uint32_t(box_pixels(baby_box) - 1));
    call_stage_draw(stranger, stage);
    // Bob keeps what the stranger did not draw over.
    int kept = 0, lost = 0;
    for (int y = baby_box.top; y < baby_box.bottom; ++y)
        for (int x = baby_box.left; x < baby_box.right; ++x) {
            const bool covered = x >= over.left && y >= over.top;
            if (covered) lost += owner_at(x, y) == 0;
            else kept += owner_at(x, y) == 3;
        }
    CHECK_EQ(lost, 10 * 5);
    CHECK_EQ(kept, box_pixels(baby_box) - 10 * 5 - 1);
    CHECK_EQ(owned_in(over, 0), box_pixels(over));
    CHECK_EQ(render_state.claimed, uint32_t(kept));
}

// The whole surface is recounted after every capture, even when the baby drew nothing.
TEST_CASE(a_baby_that_changes_nothing_still_rebuilds_the_count) {
    fresh();
    add_registry("Bob", 3);
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    const uint32_t idle = make_baby("Bob 0002", {0, 0, 0, 0}, 0);
    actor_of(idle)->behaviour = baby_self;
    call_stage_draw(bob, stage);
    const uint32_t owned = render_state.claimed;
    CHECK_EQ(owned, uint32_t(box_pixels(baby_box) - 1));
    render_state.claimed = 12345;
    render_state.actor_rows = {3, 4};
    call_stage_draw(idle, stage);
    CHECK_EQ(render_state.direct_baby_captures, 2u);
    CHECK_EQ(render_state.claimed, owned);
    CHECK_EQ(render_state.actor_rows.first, baby_box.top);
    CHECK_EQ(render_state.actor_rows.last, baby_box.bottom - 1);
}

// A drawport whose geometry changes while the baby draws: nothing is attributed and the
// current surface is forgotten.
TEST_CASE(a_drawport_changed_during_the_draw_forgets_the_surface) {
    fresh();
    add_registry("Bob", 3);
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    const uint32_t mover = make_baby("Bob 0002", {40, 30, 50, 40}, 60);
    actor_of(mover)->behaviour = baby_self;
    actor_of(mover)->shift_origin = 1;
    call_stage_draw(bob, stage);
    CHECK_EQ(render_state.stage_port, uint32_t(uintptr_t(stage)));
    const uint32_t resets = render_state.port_resets;
    call_stage_draw(mover, stage);
    stage->origin_x = 0;
    CHECK_EQ(render_state.direct_baby_reject, 1u);
    CHECK_EQ(render_state.direct_baby_captures, 1u);
    CHECK_EQ(render_state.port_resets, resets + 1);
    CHECK_EQ(render_state.stage_port, 0u);
    CHECK_EQ(render_state.claimed, 0u);
    CHECK_EQ(baby_seen.calls, 2);
}

// The drawport's pixels become unreadable while the baby draws, and only the read of the
// pixels after the draw can tell: the capture stops at the fault, nothing is kept and the
// surface, part-updated, is forgotten; the game's routine ran once.
TEST_CASE(pixels_unreadable_after_the_draw_forget_the_surface) {
    fresh();
    add_registry("Bob", 3);
    Drawport *big = wg::drawport_create(200, 100, stage_fill);   // pixels over several pages
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    const uint32_t hider = make_baby("Bob 0002", {40, 30, 50, 40}, 60);
    actor_of(hider)->behaviour = baby_self;
    actor_of(hider)->hide_page = 1;
    call_stage_draw(bob, big);
    CHECK_EQ(render_state.stage_port, uint32_t(uintptr_t(big)));
    CHECK(render_state.claimed > 0);
    const uint32_t resets = render_state.port_resets;
    const uint32_t read_errors = render_state.snapshot_errors[snapshot_read];
    const int calls = baby_seen.calls;
    call_stage_draw(hider, big);
    const int hid = hidden_page != nullptr;
    show_hidden_page();
    CHECK(hid);
    CHECK_EQ(baby_seen.calls, calls + 1);
    CHECK_EQ(render_state.snapshot_errors[snapshot_read], read_errors + 1);
    CHECK_EQ(render_state.direct_baby_reject, 1u);
    CHECK_EQ(render_state.direct_baby_captures, 1u);
    CHECK_EQ(render_state.port_resets, resets + 1);
    CHECK_EQ(render_state.stage_port, 0u);
    CHECK_EQ(render_state.claimed, 0u);
    wg::drawport_destroy(big);
}

// ---------------------------------------------------------------------------------------
// The stage draw hook.

uint32_t make_painter(WgRect box, uint8_t base, uint32_t object = 0) {
    if (object == 0) object = new_object();
    add_actor(object, paints, box, base);
    return object;
}

TEST_CASE(stage_draws_it_does_not_bracket_only_run_the_game_routine) {
    fresh();
    const uint32_t painter = make_painter({0, 0, 4, 4}, 30);
    // A null sprite.
    call_stage_draw(0, stage);
    CHECK_EQ(stage_seen.calls, 1);
    CHECK_EQ(stage_seen.sprite, 0u);
    // Another thread.
    uint32_t shared = painter;
    HANDLE t = CreateThread(nullptr, 0, stage_draw_on_thread, &shared, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    CHECK_EQ(stage_seen.calls, 2);
    CHECK_EQ(stage_seen.sprite, painter);
    // A stage draw inside a stage draw: only the outer one is bracketed.
    const uint32_t outer = new_object();
    add_actor(outer, draws_sprite, {10, 0, 14, 4}, 50).inner = painter;
    call_stage_draw(outer, stage);
    CHECK_EQ(stage_seen.calls, 4);
    CHECK_EQ(render_state.draws, 1u);
    CHECK_EQ(render_state.full_draws, 1u);
    CHECK(sprites[sprite_slot(painter)].object != painter);
    CHECK(sprite_slot(outer) != sprite_slot(painter));
    // Not yet active.
    patch_state.active = 0;
    call_stage_draw(painter, stage);
    patch_state.active = 1;
    CHECK_EQ(stage_seen.calls, 5);
    CHECK_EQ(render_state.draws, 1u);
    // Every call reached the game's routine with the arguments as given.
    CHECK_EQ(stage_seen.stage, uint32_t(uintptr_t(stage_object)));
    CHECK(stage_seen.port == stage);
    CHECK_EQ(stage_seen.v, stage_v);
}

TEST_CASE(a_sprite_of_the_game_takes_the_fast_path_from_its_second_draw) {
    fresh();
    const uint32_t painter = make_painter({0, 0, 4, 4}, 30);
    call_stage_draw(painter, stage);
    CHECK_EQ(render_state.full_draws, 1u);
    CHECK_EQ(render_state.ported, 1u);
    const SpriteSlot &slot = sprites[sprite_slot(painter)];
    CHECK_EQ(slot.object, painter);
    CHECK_EQ(slot.key, game_class);
    CHECK_EQ(uint32_t(slot.toy_id), 0u);
    for (int i = 0; i < 3; ++i) call_stage_draw(painter, stage);
    CHECK_EQ(render_state.fast_draws, 3u);
    CHECK_EQ(render_state.full_draws, 1u);
    CHECK_EQ(render_state.draws, 4u);
    CHECK_EQ(stage_seen.calls, 4);
    CHECK_EQ(render_state.in_draw, 0);
    CHECK_EQ(render_state.scope_sprite, 0u);
    // The first stage drawport that could be read, for the report.
    CHECK_EQ(render_state.last_w, uint32_t(stage_w));
    CHECK_EQ(render_state.last_h, uint32_t(stage_h));
    CHECK_EQ(render_state.last_stride, uint32_t(stage->row_bytes));
    CHECK_EQ(render_state.last_alloc, stage->alloc_size);
    CHECK_EQ(render_state.last_bits, uint32_t(uintptr_t(stage->bits)));
    call_stage_draw(painter, second);
    CHECK_EQ(render_state.last_bits, uint32_t(uintptr_t(stage->bits)));
}

TEST_CASE(sprites_sharing_a_cache_slot_evict_each_other) {
    fresh();
    // Two objects 0x1000 apart share bits 4 to 11 of their addresses.
    static uint8_t *region = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 0x10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    const uint32_t a = uint32_t(uintptr_t(region + 0x230)), b = a + 0x1000;
    std::memcpy(region + 0x230, &game_class, 4);
    std::memcpy(region + 0x1230, &game_class, 4);
    CHECK_EQ(sprite_slot(a), sprite_slot(b));
    make_painter({0, 0, 4, 4}, 30, a);
    make_painter({8, 0, 12, 4}, 40, b);
    for (int i = 0; i < 3; ++i) {
        call_stage_draw(a, stage);
        call_stage_draw(b, stage);
    }
    CHECK_EQ(render_state.full_draws, 6u);
    CHECK_EQ(render_state.fast_draws, 0u);
    // A sprite whose first word cannot be read is never cached.
    static uint8_t *closed = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    const uint32_t unreadable = uint32_t(uintptr_t(closed + 0x40));
    make_painter({20, 0, 24, 4}, 50, unreadable);
    for (int i = 0; i < 3; ++i) call_stage_draw(unreadable, stage);
    CHECK_EQ(render_state.full_draws, 9u);
    CHECK_EQ(render_state.fast_draws, 0u);
    CHECK(sprites[sprite_slot(unreadable)].object != unreadable);
}

// A sprite that is no toy takes ownership away from what it draws over on the same
// surface: on its first (full) draw by capture with owner id 0, later (fast) by the
// re-verification of the owned rows.
TEST_CASE(other_sprites_clear_what_they_overdraw) {
    fresh();
    add_registry("Bob", 3);
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    call_stage_draw(bob, stage);
    const int bob_owned = box_pixels(baby_box) - 1;
    // Placed so that none of its pixels repeats what Bob drew there.
    const WgRect first = {11, 11, 15, 13};
    const uint32_t painter = make_painter(first, 120);
    call_stage_draw(painter, stage);
    CHECK_EQ(render_state.full_draws, 2u);
    CHECK_EQ(owned_in(first, 0), box_pixels(first));
    CHECK_EQ(int(index_at(13, 12)), int(pattern(*actor_of(painter), 13, 12)));  // recorded
    CHECK_EQ(render_state.claimed, uint32_t(bob_owned - box_pixels(first)));
    // Moved, drawn again: the fast path.
    const WgRect moved = {21, 15, 25, 17};
    actor_of(painter)->box = moved;
    call_stage_draw(painter, stage);
    CHECK_EQ(render_state.fast_draws, 1u);
    CHECK_EQ(owned_in(moved, 0), box_pixels(moved));
    CHECK_EQ(render_state.claimed, uint32_t(bob_owned - 2 * box_pixels(first)));
}

// A baby draw that was entered but refused still makes the stage draw re-verify instead
// of capturing: the recorded indices of the sprite's own pixels stay as they were.
TEST_CASE(a_refused_baby_draw_still_takes_the_reverification_path) {
    fresh();
    add_registry("Bob", 3);
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    call_stage_draw(bob, stage);
    const uint8_t recorded = index_at(12, 12);
    const uint32_t holder = new_object();
    Actor &h = add_actor(holder, holds_baby, {11, 11, 13, 13}, 200);
    h.inner = make_baby("Bob 0002", {40, 30, 44, 34}, 60);
    h.baby_port = second;
    call_stage_draw(holder, stage);
    CHECK_EQ(render_state.nested_baby_port_reject, 1u);
    CHECK_EQ(render_state.full_draws, 2u);
    CHECK_EQ(int(index_at(12, 12)), int(recorded));   // not captured
    CHECK_EQ(int(owner_at(12, 12)), 0);               // re-verified away
    CHECK_EQ(int(owner_at(15, 15)), 3);
}

// ---------------------------------------------------------------------------------------
// Toys.

HMODULE toy_cobalt = nullptr, toy_plain = nullptr;
uint32_t cobalt_sprite = 0, plain_sprite = 0;
uint32_t cobalt_colour = 0x2050C0;

uint32_t toy_sprite(HMODULE module) {
    using SpriteFn = const void *(*)(int);
    auto fn = reinterpret_cast<SpriteFn>(reinterpret_cast<void *>(GetProcAddress(module, "ToySprite")));
    return fn ? uint32_t(uintptr_t(fn(0))) : 0;
}

bool load_toys() {
    const std::string toyz = work + "\\Resource\\Toyz\\";
    const std::string from = CW_TOY_DIR;
    if (!CopyFileA((from + "\\toy_resource.toy").c_str(), (toyz + "Cobalt Ball.toy").c_str(), FALSE) ||
        !CopyFileA((from + "\\toy_plain.toy").c_str(), (toyz + "Plain Ball.toy").c_str(), FALSE))
        return false;
    if (!write_file(work + "\\Resource\\Palettes\\Cobalt.bmp",
                    fixture_writer::palette_bitmap(cobalt_colour)))
        return false;
    toy_cobalt = LoadLibraryA((toyz + "Cobalt Ball.toy").c_str());
    toy_plain = LoadLibraryA((toyz + "Plain Ball.toy").c_str());
    cobalt_sprite = toy_cobalt ? toy_sprite(toy_cobalt) : 0;
    plain_sprite = toy_plain ? toy_sprite(toy_plain) : 0;
    return cobalt_sprite && plain_sprite;
}

TEST_CASE(a_toy_with_a_palette_owns_what_it_draws_every_time) {
    fresh();
    CHECK(cobalt_sprite != 0);
    if (!cobalt_sprite) return;
    const WgRect box = {30, 20, 40, 30};
    make_painter(box, 70, cobalt_sprite);
    call_stage_draw(cobalt_sprite, stage);
    CHECK_EQ(palette_state.palette_count, 1u);
    CHECK_EQ(render_state.toy_captures, 1u);
    CHECK_EQ(owned_in(box, 1), box_pixels(box) - 1);
    CHECK_EQ(render_state.stage_port, uint32_t(uintptr_t(stage)));
    CHECK_STR(log_status(), "Actor capture present; waiting for native screen copy");
    CHECK_EQ(uint32_t(sprites[sprite_slot(cobalt_sprite)].toy_id), 1u);
    actor_of(cobalt_sprite)->box = {32, 20, 42, 30};
    call_stage_draw(cobalt_sprite, stage);
    CHECK_EQ(render_state.full_draws, 2u);
    CHECK_EQ(render_state.fast_draws, 0u);
    CHECK_EQ(render_state.toy_captures, 2u);
    CHECK_EQ(owned_in({32, 20, 42, 30}, 1), 100 - 1);
    // What it drew before stays owned, except its key pixel.
    CHECK_EQ(owned_in({30, 20, 32, 30}, 1), 20 - 1);
    CHECK_EQ(toy_state.toy_module_matches, 1u);    // resolved once, then cached
}

TEST_CASE(a_toy_without_a_palette_is_a_plain_sprite) {
    fresh();
    CHECK(plain_sprite != 0);
    if (!plain_sprite) return;
    make_painter({30, 20, 40, 30}, 70, plain_sprite);
    call_stage_draw(plain_sprite, stage);
    call_stage_draw(plain_sprite, stage);
    CHECK_EQ(render_state.full_draws, 1u);
    CHECK_EQ(render_state.fast_draws, 1u);
    CHECK_EQ(render_state.toy_captures, 0u);
    CHECK_EQ(render_state.claimed, 0u);
    CHECK_EQ(toy_state.toy_module_matches, 1u);   // a toy module, without a palette
    CHECK_EQ(uint32_t(sprites[sprite_slot(plain_sprite)].toy_id), 0u);
}

// A sprite with a toy's class that turns out to draw itself as a baby is cached as no toy:
// from then on it takes the fast path, and the baby hook attributes its pixels.
TEST_CASE(a_toy_class_sprite_drawn_as_a_baby_is_cached_as_no_toy) {
    fresh();
    if (!cobalt_sprite) return;
    add_registry("Bob", 3);
    const uint32_t key = *reinterpret_cast<const uint32_t *>(uintptr_t(cobalt_sprite));
    const uint32_t b = new_object(key);
    set_window(b, tagged("Bob 0001"));
    add_actor(b, baby_self, baby_box, 40);
    call_stage_draw(b, stage);
    CHECK_EQ(render_state.full_draws, 1u);
    CHECK_EQ(sprites[sprite_slot(b)].key, key);
    CHECK_EQ(uint32_t(sprites[sprite_slot(b)].toy_id), 0u);
    call_stage_draw(b, stage);
    CHECK_EQ(render_state.fast_draws, 1u);
    CHECK_EQ(render_state.toy_captures, 0u);
    CHECK_EQ(render_state.direct_baby_captures, 2u);
    CHECK_EQ(owned_in(baby_box, 3), box_pixels(baby_box) - 1);
}

// A toy drawn into another drawport makes it the current surface; the owned surface it
// replaces waits in the spare until the game draws into its drawport again.
TEST_CASE(a_toy_in_another_drawport_moves_the_surface_to_the_spare) {
    fresh();
    if (!cobalt_sprite) return;
    add_registry("Bob", 3);
    const uint32_t bob = make_baby("Bob 0001", baby_box, 40);
    actor_of(bob)->behaviour = baby_self;
    call_stage_draw(bob, stage);
    const WgRect box = {30, 20, 40, 30};
    make_painter(box, 70, cobalt_sprite);
    call_stage_draw(cobalt_sprite, second);
    CHECK_EQ(render_state.stage_port, uint32_t(uintptr_t(second)));
    CHECK_EQ(render_state.spare_port, uint32_t(uintptr_t(stage)));
    CHECK_EQ(render_state.surface_preserved, 1u);
    CHECK_EQ(owned_in(box, 1), box_pixels(box) - 1);
    CHECK_EQ(owned_in(baby_box, 0), box_pixels(baby_box));
    // Back to the stage: its planes come back from the spare.
    const uint32_t painter = make_painter({0, 40, 2, 42}, 30);
    call_stage_draw(painter, stage);
    CHECK_EQ(render_state.stage_port, uint32_t(uintptr_t(stage)));
    CHECK_EQ(owned_in(baby_box, 3), box_pixels(baby_box) - 1);
    CHECK_EQ(render_state.claimed, uint32_t(box_pixels(baby_box) - 1));
}

// ---------------------------------------------------------------------------------------
// When the stage draw rewrites the report.

TEST_CASE(the_report_is_rewritten_on_the_first_and_every_2000th_draw) {
    fresh();
    const uint32_t painter = make_painter({0, 0, 4, 4}, 30);
    call_stage_draw(painter, stage);
    CHECK_STR(log_status(), "Waiting for actor capture");
    DeleteFileA(log_file.c_str());
    for (int i = 2; i < 2000; ++i) call_stage_draw(painter, stage);
    CHECK_STR(read_file(log_file), "<missing>");
    call_stage_draw(painter, stage);
    CHECK_EQ(render_state.draws, 2000u);
    CHECK_STR(log_status(), "Unrelated draw; deferred screen path checked");
    // The first nested baby capture, and nothing for the second.
    add_registry("Bob", 3);
    const uint32_t holder = new_object();
    add_actor(holder, holds_baby, {0, 0, 0, 0}, 0).inner = make_baby("Bob 0001", baby_box, 40);
    DeleteFileA(log_file.c_str());
    call_stage_draw(holder, stage);
    CHECK_STR(log_status(), "Nested baby draw reconciled with host foreground");
    DeleteFileA(log_file.c_str());
    call_stage_draw(holder, stage);   // fast path now, second nested capture
    CHECK_EQ(render_state.nested_baby_captures, 2u);
    CHECK_STR(read_file(log_file), "<missing>");
}

int setup() {
    work = start_game_in_folder("cw_hooks_", 320, 240);
    if (work.empty()) return 0;
    log_file = entry_state.logpath;
    wg::slot(WG_SLOT_STAGE_DRAW) = reinterpret_cast<void *>(&stage_slot);
    wg::slot(WG_SLOT_BABY_DRAW) = reinterpret_cast<void *>(&baby_slot);
    pool = static_cast<uint8_t *>(VirtualAlloc(nullptr, pool_objects * object_stride,
                                               MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!install_module(work)) return 0;
    if (!load_toys()) std::printf("toy fixtures could not be loaded\n");
    return 1;
}

}  // namespace

int main() {
    if (!setup()) return 1;
    const int result = harness::run_all();
    if (toy_cobalt) FreeLibrary(toy_cobalt);
    if (toy_plain) FreeLibrary(toy_plain);
    remove_tree(work);
    return result;
}
