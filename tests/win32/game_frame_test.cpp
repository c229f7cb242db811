// The game's frame as the routines at the fixed addresses see it.
//   game_frame_test SCENE-TOY-FOLDER COMPANION
// This program holds the game's fixed-address code and its world. Every slot of interest is
// wrapped by a recorder that notes the routine's object, arguments and return address (the
// address the fixed routine returns to, which is what code patched into the routine sees)
// and then runs the game's own body. Scenes run in this process through the scene language.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bridge_paint.h"
#include "game/game.h"
#include "game/game_calls.h"
#include "game/game_map.h"
#include "game/garment_map.h"
#include "game/garments.h"
#include "game/scene.h"
#include "game/stock_palette.h"
#include "game/toys.h"
#include "game/world.h"
#include "harness.h"
#include "test_files.h"

namespace {

uint32_t addr(const void *p) { return uint32_t(uintptr_t(p)); }

const char *companion = nullptr;   // the companion's file

struct Call {
    int slot;
    uint32_t self;
    uint32_t arg[7];
    uint32_t ret;          // return address of the fixed routine
    int stage_depth;       // stage draws running when the routine was entered
    int baby_depth;        // baby draws running
};
std::vector<Call> calls;
void *orig[WG_SLOT_COUNT];
int stage_depth, baby_depth;

// The return address of the fixed routine that called the recorder (its frame is EBP-based).
#define ROUTINE_RETURN() \
    (reinterpret_cast<const uint32_t *>(static_cast<const uint32_t *>(__builtin_frame_address(0))[0])[1])

void note(int slot, uint32_t self, std::initializer_list<uint32_t> args, uint32_t ret) {
    Call c{slot, self, {}, ret, stage_depth, baby_depth};
    int i = 0;
    for (uint32_t a : args) c.arg[i++] = a;
    calls.push_back(c);
}

template <typename Fn> Fn original(int slot) { return reinterpret_cast<Fn>(orig[slot]); }

extern "C" {
__attribute__((noinline)) void __cdecl rec_stage(Stage *s, void *sprite, Drawport *p, uint32_t v) {
    note(WG_SLOT_STAGE_DRAW, addr(s), {addr(sprite), addr(p), v}, ROUTINE_RETURN());
    ++stage_depth;
    original<decltype(&rec_stage)>(WG_SLOT_STAGE_DRAW)(s, sprite, p, v);
    --stage_depth;
}
__attribute__((noinline)) int __cdecl rec_baby(BabySprite *b, uint32_t a1, uint32_t a2, Drawport *p,
                                               uint32_t a4) {
    note(WG_SLOT_BABY_DRAW, addr(b), {a1, a2, addr(p), a4}, ROUTINE_RETURN());
    ++baby_depth;
    int r = original<decltype(&rec_baby)>(WG_SLOT_BABY_DRAW)(b, a1, a2, p, a4);
    --baby_depth;
    return r;
}
__attribute__((noinline)) int __cdecl rec_xcopy(Drawport *s, Drawport *d, const WgRect *sr,
                                                const WgRect *dr, int32_t mode) {
    note(WG_SLOT_XCOPY_BITS, addr(s), {addr(d), addr(sr), addr(dr), uint32_t(mode)}, ROUTINE_RETURN());
    // Rectangles are read while the call runs: keep copies.
    Call &c = calls.back();
    c.arg[4] = uint32_t(sr->left) | uint32_t(sr->top) << 16;
    c.arg[5] = uint32_t(sr->right) | uint32_t(sr->bottom) << 16;
    c.arg[6] = std::memcmp(sr, dr, sizeof *sr) == 0;
    return original<decltype(&rec_xcopy)>(WG_SLOT_XCOPY_BITS)(s, d, sr, dr, mode);
}
__attribute__((noinline)) void __cdecl rec_fill(Drawport *p, const WgRect *r, uint32_t index) {
    note(WG_SLOT_FILL_RECT, addr(p), {addr(r), uint32_t(r->left), uint32_t(r->top), index},
         ROUTINE_RETURN());
    original<decltype(&rec_fill)>(WG_SLOT_FILL_RECT)(p, r, index);
}
__attribute__((noinline)) void __cdecl rec_texture(Figure *f, DrawBlock *b, uint32_t v1, uint32_t v2,
                                                   uint32_t ball) {
    note(WG_SLOT_BALL_TEXTURE, addr(f), {addr(b), v1, v2, ball}, ROUTINE_RETURN());
    original<decltype(&rec_texture)>(WG_SLOT_BALL_TEXTURE)(f, b, v1, v2, ball);
}
__attribute__((noinline)) int __cdecl rec_circle(Drawport *p, DrawBlock *b) {
    note(WG_SLOT_CIRCLE, addr(p), {addr(b)}, ROUTINE_RETURN());
    return original<decltype(&rec_circle)>(WG_SLOT_CIRCLE)(p, b);
}
__attribute__((noinline)) void __cdecl rec_paint(Figure *f, Drawport *p, uint32_t ball, DrawBlock *b,
                                                 uint32_t v1, uint32_t v2) {
    note(WG_SLOT_PAINT_PASS, addr(f), {addr(p), ball, addr(b), v1, v2}, ROUTINE_RETURN());
    original<decltype(&rec_paint)>(WG_SLOT_PAINT_PASS)(f, p, ball, b, v1, v2);
}
__attribute__((noinline)) void __cdecl rec_line(Figure *f, Drawport *p, uint32_t v, Pose *pose,
                                                uint32_t index, int32_t *position) {
    note(WG_SLOT_LINE, addr(f), {addr(p), v, addr(pose), index, addr(position)}, ROUTINE_RETURN());
    original<decltype(&rec_line)>(WG_SLOT_LINE)(f, p, v, pose, index, position);
}
__attribute__((noinline)) void __cdecl rec_polygon(Figure *f, Drawport *p, uint32_t v, Pose *pose,
                                                   uint32_t index, int32_t *position) {
    note(WG_SLOT_POLYGON, addr(f), {addr(p), v, addr(pose), index, addr(position)}, ROUTINE_RETURN());
    original<decltype(&rec_polygon)>(WG_SLOT_POLYGON)(f, p, v, pose, index, position);
}
__attribute__((noinline)) void __cdecl rec_composite(Drawport *src, Drawport *dst, const WgRect *sr,
                                                     const WgRect *dr, uint32_t key, uint32_t v1,
                                                     uint32_t v2) {
    note(WG_SLOT_COMPOSITE, addr(src), {addr(dst), addr(sr), addr(dr), key, v1, v2},
         ROUTINE_RETURN());
    original<decltype(&rec_composite)>(WG_SLOT_COMPOSITE)(src, dst, sr, dr, key, v1, v2);
}
__attribute__((noinline)) void __cdecl rec_film(FilmSprite *s, int32_t frame, Drawport *p, uint32_t v1,
                                                uint32_t v2, uint32_t v3, uint32_t flags) {
    note(WG_SLOT_FILMSTRIP, addr(s), {uint32_t(frame), addr(p), v1, v2, v3, flags}, ROUTINE_RETURN());
    original<decltype(&rec_film)>(WG_SLOT_FILMSTRIP)(s, frame, p, v1, v2, v3, flags);
}
__attribute__((noinline)) void __cdecl rec_key(const uint8_t *src, uint8_t *dst, uint32_t key, int32_t w,
                                               int32_t h, int32_t ss, int32_t ds, int32_t dir) {
    note(WG_SLOT_KEY_COPY, addr(src), {addr(dst), key, uint32_t(w), uint32_t(h), uint32_t(ss),
                                       uint32_t(ds), uint32_t(dir)}, ROUTINE_RETURN());
    original<decltype(&rec_key)>(WG_SLOT_KEY_COPY)(src, dst, key, w, h, ss, ds, dir);
}
__attribute__((noinline)) void __cdecl rec_plain(const uint8_t *src, uint8_t *dst, int32_t w, int32_t h,
                                                 int32_t ss, int32_t ds, int32_t dir) {
    note(WG_SLOT_PLAIN_COPY, addr(src), {addr(dst), uint32_t(w), uint32_t(h), uint32_t(ss),
                                         uint32_t(ds), uint32_t(dir)}, ROUTINE_RETURN());
    original<decltype(&rec_plain)>(WG_SLOT_PLAIN_COPY)(src, dst, w, h, ss, ds, dir);
}
}

void record_all() {
    wg::install_dispatch();
    for (int i = 0; i < WG_SLOT_COUNT; ++i) orig[i] = wg::slot(i);
    wg::slot(WG_SLOT_STAGE_DRAW) = reinterpret_cast<void *>(rec_stage);
    wg::slot(WG_SLOT_BABY_DRAW) = reinterpret_cast<void *>(rec_baby);
    wg::slot(WG_SLOT_XCOPY_BITS) = reinterpret_cast<void *>(rec_xcopy);
    wg::slot(WG_SLOT_FILL_RECT) = reinterpret_cast<void *>(rec_fill);
    wg::slot(WG_SLOT_BALL_TEXTURE) = reinterpret_cast<void *>(rec_texture);
    wg::slot(WG_SLOT_CIRCLE) = reinterpret_cast<void *>(rec_circle);
    wg::slot(WG_SLOT_PAINT_PASS) = reinterpret_cast<void *>(rec_paint);
    wg::slot(WG_SLOT_LINE) = reinterpret_cast<void *>(rec_line);
    wg::slot(WG_SLOT_POLYGON) = reinterpret_cast<void *>(rec_polygon);
    wg::slot(WG_SLOT_COMPOSITE) = reinterpret_cast<void *>(rec_composite);
    wg::slot(WG_SLOT_FILMSTRIP) = reinterpret_cast<void *>(rec_film);
    wg::slot(WG_SLOT_KEY_COPY) = reinterpret_cast<void *>(rec_key);
    wg::slot(WG_SLOT_PLAIN_COPY) = reinterpret_cast<void *>(rec_plain);
}

// Runs scene text in this process on a fresh world and a 320 x 240 screen.
bool scene(const char *text) {
    wg::world_reset();
    CHECK(wg::screen_create(320, 240));
    wgscene::Scene s;
    std::string error;
    bool ok = wgscene::parse("test.scene", text, s, error) && wgscene::run(s, error);
    if (!ok) std::printf("    scene: %s\n", error.c_str());
    return ok;
}

// Calls of one routine from the last scene, optionally only those after the first n.
std::vector<Call> of(int slot, size_t after = 0) {
    std::vector<Call> out;
    for (size_t i = after; i < calls.size(); ++i)
        if (calls[i].slot == slot) out.push_back(calls[i]);
    return out;
}

HMODULE module_of(uint32_t address) {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<const char *>(uintptr_t(address)), &m);
    return m;
}

wg::Actor *act(const char *id) { return wg::world_actor(id); }
uint32_t sprite_of(const char *id) { return addr(wg::actor_sprite(act(id))); }

const char *const four_actors =
    "stage 320 240 147\n"
    "baby b1 20 30 Bella\n"
    "baby b2 120 40 Bob\n"
    "toy t1 200 150 Duck.toy\n"
    "sprite s1 250 20 block\n";

TEST_CASE(every_actor_is_drawn_once_a_frame_through_the_stage_draw) {
    record_all();
    calls.clear();
    CHECK(scene((std::string(four_actors) + "frame 3\n").c_str()));
    std::vector<Call> draws = of(WG_SLOT_STAGE_DRAW);
    CHECK_EQ(draws.size(), size_t(12));
    const char *order[4] = {"b1", "b2", "t1", "s1"};
    uint32_t stage = addr(wg::world_stage_port());
    for (size_t i = 0; i < draws.size(); ++i) {
        const Call &c = draws[i];
        CHECK_EQ(c.self, addr(wg::world_stage_object()));
        CHECK_EQ(c.arg[0], sprite_of(order[i % 4]));
        CHECK_EQ(c.arg[1], stage);
        CHECK_EQ(c.stage_depth, 0);
        CHECK(module_of(c.ret) == GetModuleHandleA(nullptr));
    }
    // Each baby is drawn by BabySprite::Draw inside its own stage draw, into the stage.
    std::vector<Call> babies = of(WG_SLOT_BABY_DRAW);
    CHECK_EQ(babies.size(), size_t(6));
    for (size_t i = 0; i < babies.size(); ++i) {
        CHECK_EQ(babies[i].self, sprite_of(i % 2 ? "b2" : "b1"));
        CHECK_EQ(babies[i].arg[2], stage);
        CHECK_EQ(babies[i].stage_depth, 1);
        CHECK_EQ(babies[i].baby_depth, 0);
    }
}

TEST_CASE(babies_are_drawn_from_balls_through_the_call_sites) {
    record_all();
    calls.clear();
    CHECK(scene((std::string(four_actors) + "frame\n").c_str()));
    BabySprite *baby = static_cast<BabySprite *>(wg::actor_sprite(act("b1")));
    Figure *f = baby->figure;
    uint32_t stage = addr(wg::world_stage_port());
    const uint32_t figure = addr(f->scratch[0]);   // every primitive of a baby without garments
    const uint32_t line_returns[4] = {0x48BD07, 0x48BD55, 0x48BD8E, 0x48BDC7};
    int textures = 0, circles = 0, paints = 0, lines = 0, polygons = 0, composites = 0;
    uint32_t last_texture_block = 0;
    for (const Call &c : calls) {
        if (c.baby_depth != 1 || c.slot == WG_SLOT_BABY_DRAW) continue;
        if (c.self != addr(f) && c.slot != WG_SLOT_CIRCLE && c.slot != WG_SLOT_COMPOSITE)
            continue;   // the other baby
        switch (c.slot) {
        case WG_SLOT_BALL_TEXTURE:
            ++textures;
            CHECK_EQ(c.ret, 0x48D9C8u);
            CHECK(c.arg[3] < f->data->body_balls + f->data->extra_balls);
            CHECK_EQ(c.arg[0], addr(&f->blocks[c.arg[3]]));
            last_texture_block = c.arg[0];
            break;
        case WG_SLOT_CIRCLE: {
            if (c.arg[0] < addr(f->blocks) || c.arg[0] >= addr(f->blocks + figure_max_balls)) break;
            ++circles;
            CHECK_EQ(c.ret, 0x48D9F0u);
            CHECK_EQ(c.self, figure);
            CHECK_EQ(c.arg[0], last_texture_block);   // the block the texture call prepared
            const DrawBlock *b = reinterpret_cast<const DrawBlock *>(uintptr_t(c.arg[0]));
            CHECK(b->box.left < b->box.right && b->box.top < b->box.bottom);
            CHECK(b->index >= 10 && b->index <= 245);
            break;
        }
        case WG_SLOT_PAINT_PASS:
            ++paints;
            CHECK_EQ(c.ret, 0x48DA55u);
            CHECK_EQ(c.arg[0], figure);
            CHECK_EQ(c.arg[2], addr(&f->blocks[c.arg[1]]));
            break;
        case WG_SLOT_LINE:
        case WG_SLOT_POLYGON: {
            bool line = c.slot == WG_SLOT_LINE;
            line ? ++lines : ++polygons;
            if (line) CHECK_EQ(c.ret, line_returns[c.arg[3] & 3]);
            else CHECK_EQ(c.ret, 0x48BECFu);
            CHECK_EQ(c.arg[0], figure);
            CHECK_EQ(c.arg[2], addr(baby->pose));
            CHECK_EQ(c.arg[4], addr(f->position));
            CHECK(c.arg[3] <= 1199);
            // Endpoints are balls of the figure with positions in the pose.
            const uint32_t *ends = line ? &f->data->lines[c.arg[3]].from : f->data->polygons[c.arg[3]].corner;
            for (int e = 0; e < (line ? 2 : 4); ++e) CHECK(ends[e] < f->data->body_balls);
            break;
        }
        case WG_SLOT_COMPOSITE: {
            // Each scratch drawport is laid onto the stage at the baby's box, key 253, from
            // the first and the third composite site.
            if (c.self != addr(f->scratch[0]) && c.self != addr(f->scratch[1])) break;
            const bool first = c.self == addr(f->scratch[0]);
            ++composites;
            CHECK_EQ(c.ret, first ? 0x48C22Fu : 0x48C31Eu);
            CHECK_EQ(c.arg[0], stage);
            CHECK_EQ(c.arg[3], 253u);
            CHECK_EQ(f->scratch[0]->origin_x, -f->position[0]);
            break;
        }
        }
    }
    CHECK_EQ(textures, 11);
    CHECK_EQ(circles, 11);
    CHECK_EQ(paints, 11);
    CHECK_EQ(lines, 4);
    CHECK_EQ(polygons, 1);
    CHECK_EQ(composites, 2);
    // The figure as the clothing and outline passes read it.
    CHECK(f->data == *reinterpret_cast<FigureData **>(reinterpret_cast<uint8_t *>(f) + 0x184));
    CHECK(f->scratch[0] && f->scratch[1] && f->scratch[0] != f->scratch[1]);
    CHECK_EQ(f->position[0], 20);
    CHECK_EQ(f->position[1], 30);
    CHECK(baby->pose->positions == *reinterpret_cast<BallPosition **>(reinterpret_cast<uint8_t *>(baby->pose) + 0x67C));
    CHECK(f->data->garment_list == nullptr);
}

// Garment files of the tests, written into a folder of their own.
std::string clothes;

void write_garments() {
    clothes = make_work_folder("garments") + "\\";
    CHECK(write_file(clothes + "Shirt.clo", "# a shirt\r\nflat 0 1 2 3 4\r\ncolour 40 41\r\n"
                                            "[Palette]\r\nRose\r\n"));
    CHECK(write_file(clothes + "Hat.clo", "addball\nball 32 6 9 over\nball 32 50 4 button\n"
                                          "colour 200 201\n"));
    CHECK(write_file(clothes + "Bad.clo", "flat 11\ncolour 40 41\n"));
    wg::garment_folder(clothes);
}

TEST_CASE(garments_are_worn_as_the_game_keeps_them) {
    write_garments();
    record_all();
    calls.clear();
    CHECK(scene(("stage 320 240 147\nbaby b1 20 30 Bella\ndress b1 Shirt.clo\n"
                 "dress b1 Hat.clo clothes\\HAT\nlook b1 1\nframe\ngarmentmap " + clothes +
                 "map.bmp\n").c_str()));
    BabySprite *baby = static_cast<BabySprite *>(wg::actor_sprite(act("b1")));
    Figure *f = baby->figure;
    FigureData *d = f->data;
    const GarmentList *list = d->garment_list;
    CHECK(list != nullptr);
    if (!list) return;
    // The flat record: its class, its name, its garment object back to this figure, its
    // ball list, and one garment byte per covered ball.
    CHECK_EQ(list->flat_count, 1u);
    const FlatRecord &shirt = list->flat[0];
    CHECK_EQ(shirt.method_table, wgmap::flat_record_class);
    CHECK_STR(shirt.name, "Shirt.clo");
    CHECK(shirt.garment && shirt.garment->figure == f);
    CHECK_EQ(shirt.ball_count, 5u);
    for (uint32_t i = 0; i < 5; ++i) CHECK_EQ(shirt.balls[i].ball, i);
    for (uint32_t b = 0; b < 13; ++b) CHECK_EQ(list->garment_ball[b], b < 5 ? 1 : 0);
    // The AddBall record: the run of extra balls it added, drawn over the figure or with it.
    CHECK_EQ(list->addball_count, 1u);
    const AddBallRecord &hat = list->addball[0];
    CHECK_EQ(hat.method_table, wgmap::addball_record_class);
    CHECK_STR(hat.name, "clothes\\HAT");
    CHECK(hat.garment && hat.garment->figure == f);
    CHECK_EQ(hat.first_ball, 0u);
    CHECK_EQ(hat.ball_count, 2u);
    CHECK_EQ(d->body_balls, 11u);
    CHECK_EQ(d->extra_balls, 2u);
    CHECK_EQ(d->ball_kind[11], 20u);
    CHECK_EQ(d->ball_kind[12], 19u);
    CHECK_EQ(baby->pose->ball_size[11], 9);
    // The garment's colours, kept through a new look; the torso between covered balls too.
    for (uint32_t b = 0; b < 5; ++b) CHECK_EQ(d->ball_index[b], 40);
    CHECK_EQ(d->ball_index[11], 200);
    CHECK_EQ(d->polygons[0].index, 40);
    CHECK(d->lines[0].index != 40);   // an arm: the hand is not covered
    // Ball 11 is drawn into the second scratch drawport, ball 12 with the figure into the
    // first.
    int over = 0, with = 0;
    for (const Call &c : of(WG_SLOT_CIRCLE)) {
        const DrawBlock *b = reinterpret_cast<const DrawBlock *>(uintptr_t(c.arg[0]));
        if (b == &f->blocks[11]) over += c.self == addr(f->scratch[1]);
        if (b == &f->blocks[12]) with += c.self == addr(f->scratch[0]);
    }
    CHECK_EQ(over, 1);
    CHECK_EQ(with, 1);
    // The game's own record of which garment drew what: dress numbers in order of dressing.
    const uint8_t *map = wg::garment_map();
    CHECK(map != nullptr);
    if (map) {
        CHECK_EQ(map[(30 + 6) * 320 + 20 + 32], 2);    // the hat over the head
        CHECK_EQ(map[(30 + 50) * 320 + 20 + 32], 2);   // its button ball on the belly
        CHECK_EQ(map[(30 + 62) * 320 + 20 + 32], 1);   // the shirt on the belly below it
        CHECK_EQ(map[(30 + 88) * 320 + 20 + 21], 0);   // a foot
    }
    CHECK_EQ(wg::garment_tag(f, 3), 1);
    const uint32_t arm[2] = {1, 5}, torso[4] = {1, 2, 4, 3};
    CHECK_EQ(wg::garment_tag(f, arm, 2), 0);
    CHECK_EQ(wg::garment_tag(f, torso, 4), 1);
}

TEST_CASE(garment_files_that_cannot_be_worn_stop_the_scene) {
    write_garments();
    CHECK(!scene("stage 320 240 147\nbaby b1 20 30 Bella\ndress b1 Bad.clo\n"));
    CHECK(!scene("stage 320 240 147\nbaby b1 20 30 Bella\ndress b1 Missing.clo\n"));
    CHECK(!scene("stage 320 240 147\nsprite s1 20 30 block\ndress s1 Shirt.clo\n"));
    // Two garments over one ball: the game marks the ball as shared.
    CHECK(scene("stage 320 240 147\nbaby b1 20 30 Bella\ndress b1 Shirt.clo\ndress b1 Shirt.clo\n"));
    BabySprite *baby = static_cast<BabySprite *>(wg::actor_sprite(act("b1")));
    CHECK_EQ(wg::garment_tag(baby->figure, 0), wg::garment_shared);
    CHECK_EQ(baby->figure->data->garment_list->flat_count, 2u);
}

TEST_CASE(sprites_are_recognised_by_their_first_word) {
    record_all();
    calls.clear();
    CHECK(scene((std::string(four_actors) + "frame\n").c_str()));
    HMODULE game = GetModuleHandleA(nullptr), duck = GetModuleHandleA("Duck.toy");
    CHECK(duck != nullptr);
    auto first_word = [](const char *id) { return *static_cast<const uint32_t *>(wg::actor_sprite(act(id))); };
    CHECK(module_of(first_word("b1")) == game);
    CHECK(module_of(first_word("s1")) == game);
    CHECK(module_of(first_word("t1")) == duck);
    // The baby class's draw method is BabySprite::Draw.
    CHECK_EQ(reinterpret_cast<const uint32_t *>(uintptr_t(first_word("b1")))[0x84 / 4], 0x5887A0u);
    // The toy draws itself: its code calls the filmstrip routine, which copies with the
    // key-colour loop; the game's block is drawn with the plain loop.
    int toy_films = 0, prop_films = 0;
    for (const Call &c : of(WG_SLOT_FILMSTRIP)) {
        CHECK_EQ(c.arg[1], addr(wg::world_stage_port()));
        if (c.self == sprite_of("t1")) {
            ++toy_films;
            CHECK(module_of(c.ret) == duck);
            CHECK_EQ(c.arg[2], 200u);
            CHECK_EQ(c.arg[3], 150u);
        } else if (c.self == sprite_of("s1")) {
            ++prop_films;
            CHECK(module_of(c.ret) == game);
        }
    }
    CHECK_EQ(toy_films, 1);
    CHECK_EQ(prop_films, 1);
    CHECK_EQ(of(WG_SLOT_KEY_COPY).size(), size_t(1));
    CHECK_EQ(of(WG_SLOT_PLAIN_COPY).size(), size_t(1));
    for (const Call &c : of(WG_SLOT_KEY_COPY)) {
        CHECK_EQ(c.arg[1], 253u);
        CHECK_EQ(c.arg[2], 40u);    // the duck's width and height, wholly on the stage
        CHECK_EQ(c.arg[3], 32u);
        CHECK_EQ(c.arg[6], 1u);     // read forwards
    }
}

struct Copy { uint32_t src, dst, ret; WgRect r; bool same; int32_t mode; int depth, baby; };
std::vector<Copy> copies(size_t after = 0) {
    std::vector<Copy> out;
    for (const Call &c : of(WG_SLOT_XCOPY_BITS, after))
        out.push_back({c.self, c.arg[0], c.ret,
                       {int16_t(c.arg[4] & 0xFFFF), int16_t(c.arg[4] >> 16), int16_t(c.arg[5] & 0xFFFF),
                        int16_t(c.arg[5] >> 16)},
                       c.arg[6] != 0, int32_t(c.arg[3]), c.stage_depth, c.baby_depth});
    return out;
}

bool same_rect(const WgRect &a, const WgRect &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_CASE(restores_come_from_the_two_background_sites_and_changes_reach_the_screen) {
    record_all();
    calls.clear();
    CHECK(scene((std::string(four_actors) + "frame\n").c_str()));
    uint32_t stage = addr(wg::world_stage_port()), backdrop = addr(wg::world_backdrop());
    uint32_t screen = addr(wg::screen_drawport());
    CHECK_EQ(reinterpret_cast<const uint8_t *>(wg::screen_drawport())[4], 1);   // the screen flag
    CHECK_EQ(reinterpret_cast<const uint8_t *>(wg::world_stage_port())[4], 0);
    // The first frame shows the whole stage.
    std::vector<Copy> first = copies();
    CHECK_EQ(first.size(), size_t(1));
    if (!first.empty()) {
        CHECK_EQ(first[0].dst, screen);
        CHECK(same_rect(first[0].r, WgRect{0, 0, 320, 240}));
    }

    // Two actors move: their old places are restored from the scenery (return address
    // 0x4F5772), then their old and new places go to the screen.
    size_t mark = calls.size();
    std::string error;
    wgscene::Scene more;
    // Ids declared by another scene are not known to this one's parser.
    CHECK(!wgscene::parse("more", "velocity b1 5 0\n", more, error));
    CHECK(error.find("is not an actor declared before") != std::string::npos);
    wg::actor_velocity(act("b1"), 5, 0);
    wg::actor_velocity(act("t1"), -3, 2);
    CHECK(wg::world_frames(2, error));
    std::vector<Copy> later = copies(mark);
    int restores = 0, to_screen = 0;
    for (const Copy &c : later) {
        CHECK_EQ(c.depth, 0);
        if (c.ret == 0x4F5772) {
            ++restores;
            CHECK_EQ(c.src, backdrop);
            CHECK_EQ(c.dst, stage);
            CHECK_EQ(c.mode, 0);
            CHECK(c.same);
        } else {
            ++to_screen;
            CHECK_EQ(c.src, stage);
            CHECK_EQ(c.dst, screen);
            CHECK(c.same);
            CHECK(module_of(c.ret) == GetModuleHandleA(nullptr));
        }
    }
    CHECK_EQ(restores, 4);
    CHECK(to_screen >= 2);

    // Through the relay: every rectangle goes from the stage into the relay drawport, then
    // from there to the screen.
    wg::world_relay(true);
    mark = calls.size();
    CHECK(wg::world_frames(1, error));
    later = copies(mark);
    uint32_t relay = addr(wg::world_relay_port());
    CHECK(relay != 0 && relay != stage);
    int pairs = 0;
    for (size_t i = 0; i + 1 < later.size(); ++i) {
        if (later[i].src != stage || later[i].dst != relay) continue;
        ++pairs;
        CHECK_EQ(later[i + 1].src, relay);
        CHECK_EQ(later[i + 1].dst, screen);
        CHECK(same_rect(later[i].r, later[i + 1].r));
    }
    CHECK(pairs >= 1);
    for (const Copy &c : later) CHECK(c.dst != screen || c.src == relay);

    // Saved areas: each actor's area is saved before it is drawn and put back from there
    // (return address 0x4F58A2) before the next frame's draws.
    wg::world_relay(false);
    wg::world_restore(wg::Restore::saved);
    CHECK(wg::world_frames(1, error));
    mark = calls.size();
    CHECK(wg::world_frames(1, error));
    later = copies(mark);
    int saved = 0, saves = 0;
    for (const Copy &c : later) {
        if (c.ret == 0x4F58A2) {
            ++saved;
            CHECK(c.src != stage && c.src != backdrop && c.src != screen);
            CHECK_EQ(c.dst, stage);
            CHECK_EQ(c.mode, 0);
        }
        if (c.src == stage && c.dst != screen) ++saves;
    }
    CHECK_EQ(saved, 4);
    CHECK_EQ(saves, 4);
}

TEST_CASE(screen_copies_from_inside_a_draw) {
    record_all();
    calls.clear();
    CHECK(scene((std::string(four_actors) +
                 "nested b1 copy\nnested t1 twice\nnested b2 other\nnested s1 change\n"
                 "frame\n").c_str()));
    uint32_t stage = addr(wg::world_stage_port()), screen = addr(wg::screen_drawport());
    int b1 = 0, t1 = 0, b2 = 0, s1 = 0;
    uint32_t drawing = 0;
    for (const Call &c : calls) {
        if (c.slot == WG_SLOT_STAGE_DRAW) drawing = c.arg[0];
        if (c.slot != WG_SLOT_XCOPY_BITS || c.stage_depth != 1 || c.arg[0] != screen) continue;
        if (drawing == sprite_of("b1")) {
            ++b1;
            CHECK_EQ(c.self, stage);
            CHECK_EQ(c.baby_depth, 1);   // at the end of the baby's own drawing
        } else if (drawing == sprite_of("t1")) {
            ++t1;
            CHECK_EQ(c.self, stage);
        } else if (drawing == sprite_of("b2")) {
            ++b2;
            CHECK_EQ(c.self, addr(wg::world_backdrop()));
        } else if (drawing == sprite_of("s1")) {
            ++s1;
        }
    }
    CHECK_EQ(b1, 1);
    CHECK_EQ(t1, 2);
    CHECK_EQ(b2, 1);
    CHECK_EQ(s1, 1);
    // "change": after its copy, inside the same stage draw, one pixel of the copied
    // rectangle is filled with another index.
    int changed = 0;
    bool copied = false;
    drawing = 0;
    for (const Call &c : calls) {
        if (c.slot == WG_SLOT_STAGE_DRAW) drawing = c.arg[0], copied = false;
        if (drawing != sprite_of("s1") || c.stage_depth != 1) continue;
        if (c.slot == WG_SLOT_XCOPY_BITS && c.arg[0] == screen) copied = true;
        if (c.slot == WG_SLOT_FILL_RECT && copied) {
            ++changed;
            CHECK_EQ(c.self, stage);
            CHECK_EQ(c.arg[1], 262u);   // the middle of the block at 250,20, 24 x 24
            CHECK_EQ(c.arg[2], 32u);
        }
    }
    CHECK_EQ(changed, 1);
}

TEST_CASE(babies_drawn_into_another_drawport_or_inside_another_draw) {
    record_all();
    calls.clear();
    CHECK(scene("stage 320 240 147\n"
                "drawport portrait 64 96 0\n"
                "baby b1 20 30 Bella\nbaby b2 120 40 Bob\nbaby b3 200 40 fern\n"
                "toy t1 200 150 Duck.toy\nbaby b4 210 140 Daisy Mae\n"
                "via b1 portrait\ncarry b2 b3\ncarry t1 b4\nframe\n"));
    uint32_t stage = addr(wg::world_stage_port()), portrait = addr(wg::world_drawport("portrait"));
    std::vector<Call> draws = of(WG_SLOT_STAGE_DRAW);
    CHECK_EQ(draws.size(), size_t(3));   // b1, b2 (with b3), t1 (with b4)
    for (const Call &c : of(WG_SLOT_BABY_DRAW)) {
        if (c.self == sprite_of("b1")) {
            CHECK_EQ(c.arg[2], portrait);
            CHECK_EQ(c.stage_depth, 1);
        } else if (c.self == sprite_of("b3")) {   // inside b2's own drawing
            CHECK_EQ(c.arg[2], stage);
            CHECK_EQ(c.baby_depth, 1);
        } else if (c.self == sprite_of("b4")) {   // inside the toy's stage draw
            CHECK_EQ(c.arg[2], stage);
            CHECK_EQ(c.stage_depth, 1);
            CHECK_EQ(c.baby_depth, 0);
        } else {
            CHECK_EQ(c.self, sprite_of("b2"));
            CHECK_EQ(c.baby_depth, 0);
        }
    }
    CHECK_EQ(of(WG_SLOT_BABY_DRAW).size(), size_t(4));
    // The portrait is laid onto the stage inside b1's stage draw, key colour transparent.
    bool laid = false;
    for (const Copy &c : copies())
        if (c.src == portrait && c.dst == stage && c.depth == 1 && c.mode == 1) laid = true;
    CHECK(laid);
    // The portrait drawport maps stage coordinates through its origin.
    const Drawport *p = wg::world_drawport("portrait");
    CHECK_EQ(p->origin_x, -20);
    CHECK_EQ(p->origin_y, -30);
}

// What the drawings leave on a stage of index 147: babies colours 10..245 and a few system
// colours, toys their own colours; nobody writes the key index 253.
TEST_CASE(drawings_use_colours_10_to_245_system_colours_in_places_and_never_the_key) {
    record_all();
    CHECK(scene("stage 320 240 147\nbaby b1 20 30 Bella\nbaby b2 120 30 Bob\nbaby b3 200 30 fern\n"
                "toy t1 20 160 Duck.toy\ntoy t2 120 160 Kite.toy\ntoy t3 200 160 Top.toy\n"
                "toy t4 260 160 Boat.toy\nframe\n"));
    const Drawport *p = wg::world_stage_port();
    struct Area { const char *id; int colours, system, key; };
    Area areas[] = {{"b1", 0, 0, 0}, {"b2", 0, 0, 0}, {"b3", 0, 0, 0}, {"t1", 0, 0, 0},
                    {"t2", 0, 0, 0}, {"t3", 0, 0, 0}, {"t4", 0, 0, 0}};
    for (Area &a : areas) {
        WgRect r = wg::actor_rect(act(a.id));
        for (int y = r.top; y < r.bottom && y < p->height; ++y)
            for (int x = r.left; x < r.right && x < p->width; ++x) {
                uint8_t v = p->bits[size_t(p->height - 1 - y) * p->row_bytes + x];
                if (v == 147) continue;
                if (v == 253) ++a.key;
                else if (v >= 10 && v <= 245) ++a.colours;
                else ++a.system;
            }
        CHECK_EQ(a.key, 0);
        CHECK(a.colours > 200);
        if (a.id[0] == 'b') CHECK(a.system >= 20);   // eyes, mouth, button
    }
    CHECK(areas[4].system > 0);   // the kite's black cross
}

TEST_CASE(name_windows_in_each_form) {
    record_all();
    CHECK(scene("baby b1 0 0 Bella\nbaby b2 0 0 Bella\nbaby b3 0 0 Bella\nbaby b4 0 0 Bella\n"
                "window b2 length 3\nwindow b3 plain 8\nwindow b4 none\n"));
    auto window = [](const char *id) {
        return static_cast<const uint8_t *>(wg::actor_sprite(act(id))) + 0x3B51;
    };
    const uint8_t *w = window("b1");
    CHECK_EQ(w[7], 1);
    CHECK(std::memcmp(w + 8, "Bella 0001", 11) == 0);   // with its NUL
    w = window("b2");
    CHECK_EQ(w[2], 5);
    CHECK(std::memcmp(w + 3, "Bella", 5) == 0);
    CHECK(w[8] >= 0x20);
    w = window("b3");
    CHECK(std::memcmp(w + 8, "Bella", 6) == 0);
    CHECK(w[7] != 5 && w[7] != 6 && w[7] != 1);
    w = window("b4");
    bool letters = false;
    for (int i = 0; i < 96; ++i) letters = letters || (w[i] >= 'A' && w[i] <= 'z');
    CHECK(!letters);
    // The baby's number goes into the tagged name's four digits.
    CHECK(scene("baby b1 0 0 A\nbaby b2 0 0 B\nbaby b3 0 0 C\n"));
    CHECK(std::memcmp(window("b3") + 8, "C 0003", 7) == 0);
}

TEST_CASE(stage_drawports_have_the_layout_other_modules_bind) {
    record_all();
    struct Size { int w, h; uint32_t row_bytes; };
    const Size sizes[] = {{640, 480, 640}, {641, 481, 644}, {1024, 768, 1024}, {2048, 4320, 2048}};
    for (const Size &z : sizes) {
        char text[160];
        std::snprintf(text, sizeof text, "stage %d %d 147\nfill 3 5 1 1 249\nbaby b1 10 10 Bella\nframe\n",
                      z.w, z.h);
        CHECK(scene(text));
        const uint8_t *port = reinterpret_cast<const uint8_t *>(wg::world_stage_port());
        auto field = [&](int at) { uint32_t v; std::memcpy(&v, port + at, 4); return v; };
        CHECK_EQ(port[4], 0);
        CHECK_EQ(field(0x0C), 0u);
        CHECK_EQ(field(0x10), 0u);
        CHECK_EQ(field(0x14), uint32_t(z.w));
        CHECK_EQ(field(0x18), uint32_t(z.h));
        CHECK_EQ(field(0x1C), z.row_bytes);
        CHECK_EQ(field(0x20), z.row_bytes * uint32_t(z.h));
        const uint8_t *bits = reinterpret_cast<const uint8_t *>(uintptr_t(field(0x94)));
        CHECK(bits != nullptr);
        if (bits) CHECK_EQ(bits[size_t(z.h - 1 - 5) * z.row_bytes + 3], 249);   // bottom-up
    }
    CHECK_EQ(size_t(2048) * 4320, size_t(0x870000));
}

TEST_CASE(the_screen_copy_turns_indices_into_live_colours) {
    record_all();
    CHECK(scene("stage 40 30 0\n"));
    Drawport *stage = wg::world_stage_port();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) stage->bits[size_t(29 - y) * stage->row_bytes + x] = uint8_t(x * 7 + y * 13);
    // Some live colours that are not the stock ones.
    for (uint32_t i = 0; i < 256; i += 5) wg::set_live_colour(i, 0x123456u + i * 0x010203u);
    struct Case { int sx, sy, w, h, dx, dy; };
    const Case cases[] = {{0, 0, 40, 30, 0, 0}, {5, 7, 10, 4, 100, 50}, {30, 20, 20, 20, 310, 230},
                          {0, 0, 8, 8, -3, -2}};
    for (const Case &c : cases) {
        CHECK(wg::screen_create(320, 240));
        CHECK_EQ(wg::world_copy(c.sx, c.sy, c.w, c.h, c.dx, c.dy), 1);
        const uint32_t *px = wg::screen_pixels();
        int wrong = 0, checked = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                int sx = x - c.dx + c.sx, sy = y - c.dy + c.sy;
                bool inside = x >= c.dx && y >= c.dy && x < c.dx + c.w && y < c.dy + c.h && sx < 40 &&
                              sy < 30 && sx >= 0 && sy >= 0;
                uint32_t want = inside ? wg::live_colour(uint8_t(sx * 7 + sy * 13)) : 0;
                if ((px[y * 320 + x] & 0xFFFFFF) != want) ++wrong;
                checked += inside;
            }
        if (wrong) std::printf("    copy %d,%d %dx%d to %d,%d: %d pixels wrong\n", c.sx, c.sy, c.w, c.h,
                               c.dx, c.dy, wrong);
        CHECK_EQ(wrong, 0);
        CHECK(checked > 0);
    }
    for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, wgpal::stock_colour(i));
}

// A long run that paints keeps only the paints still waiting and the last that ran, so
// that what the game holds does not grow with the frames. (No module is loaded: the
// companion's paints reach no bridge, and are kept all the same.)
TEST_CASE(paints_that_ran_are_let_go) {
    HMODULE plus = LoadLibraryA(companion);
    CHECK(plus != nullptr);
    std::string text = "stage 64 48 147\nsprite holder 10 10 block\nsprite other 30 10 block\nframe\n";
    for (int i = 0; i < 200; ++i)
        text += "paint holder 0 0 8 8 ramp 1 none\npaint other 8 0 8 8 ramp 1 none\n"
                "paint none 0 0 4 4 solid 9 none\nframe\n";
    text += "paint holder 0 0 8 8 ramp 1 none\n";   // waits for the next frame
    CHECK(scene(text.c_str()));
    CHECK_EQ(wgpaint::paints_kept(), size_t(2));
    if (plus) FreeLibrary(plus);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::printf("usage: game_frame_test SCENE-TOY-FOLDER COMPANION\n");
        return 2;
    }
    companion = argv[2];
    wg::install_dispatch();
    for (uint32_t i = 0; i < 256; ++i) wg::set_live_colour(i, wgpal::stock_colour(i));
    static GameObject game{};
    game.display_depth = 32;
    wg::game_object() = &game;
    std::string folder = argv[1];
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    wgtoys::load_folder(folder);
    return harness::run_all();
}
