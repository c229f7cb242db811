// The game's objects as they lie in memory (32-bit build). Other modules read some of these
// fields at fixed offsets, so the offsets are checked here.
#pragma once
#include <cstddef>
#include <cstdint>

struct WgRect {
    int32_t left, top, right, bottom;   // right and bottom exclusive
};

// An 8-bit bitmap the game draws into; rows are bottom-up: row y (0 = top) lies at byte
// (height - 1 - y) * row_bytes. A drawport coordinate c lies at bitmap column c + origin_x.
// The screen drawport has `screen` set and no pixels of its own: copies into it go to the
// screen DC through the live palette.
struct Drawport {
    uint32_t method_table;          // +0x00
    uint8_t screen;                 // +0x04 non-zero for the screen
    uint8_t reserved0[7];
    int32_t origin_x;               // +0x0C
    int32_t origin_y;               // +0x10
    int32_t width;                  // +0x14
    int32_t height;                 // +0x18
    int32_t row_bytes;              // +0x1C
    uint32_t alloc_size;            // +0x20 bytes of pixel memory
    uint8_t reserved1[0x94 - 0x24];
    uint8_t *bits;                  // +0x94
    uint8_t reserved2[0xA8 - 0x98];
};
static_assert(offsetof(Drawport, screen) == 0x04);
static_assert(offsetof(Drawport, origin_x) == 0x0C);
static_assert(offsetof(Drawport, width) == 0x14);
static_assert(offsetof(Drawport, alloc_size) == 0x20);
static_assert(offsetof(Drawport, bits) == 0x94);
static_assert(sizeof(Drawport) == 0xA8);

// Row y (0 the top) of a drawport's bitmap.
inline uint8_t *drawport_row(const Drawport *p, int y) {
    return p->bits + size_t(p->height - 1 - y) * size_t(p->row_bytes);
}

// Whether a drawport is an offscreen bitmap whose rows can be read and written.
inline bool has_pixels(const Drawport *p) {
    return p && !p->screen && p->bits && p->width > 0 && p->height > 0 &&
           p->row_bytes >= p->width;
}

// The game object whose address the game keeps at 0x7C4858.
struct GameObject {
    uint8_t reserved0[0x5AC];
    int32_t display_depth;          // +0x5AC bits per screen pixel
    uint8_t reserved1[0x5E4 - 0x5B0];
    uint32_t current_subject;       // +0x5E4 the camera's current subject
    uint8_t reserved2[0x600 - 0x5E8];
};
static_assert(offsetof(GameObject, display_depth) == 0x5AC);
static_assert(offsetof(GameObject, current_subject) == 0x5E4);

// One sprite drawn by the camera: the object and the four arguments of its draw method
// (method table entry at byte 0x84), the third being the drawport.
struct CameraShot {
    void *sprite;
    uint32_t arg1, arg2;
    Drawport *port;
    uint32_t arg4;
};

constexpr int camera_max_shots = 16;
constexpr int camera_max_candidates = 4;

struct Camera {
    uint32_t method_table;          // +0x00
    uint32_t reserved0[2];
    Drawport *port;                 // +0x0C the camera's drawport
    uint32_t shot_count;
    CameraShot shots[camera_max_shots];
    // Subject selection (Camera::SelectNext).
    int32_t candidate_count;
    int32_t candidates[camera_max_candidates];
    uint32_t *subjects;
    int32_t subject_count;
};
static_assert(offsetof(Camera, port) == 0x0C);

// The part of Camera::SelectNext's frame that its search loop uses, from frame -0x154.
struct SelectFrame {
    int32_t candidate_count;        // -0x154
    int32_t reserved0;              // -0x150
    int32_t candidates[4];          // -0x14C
    uint32_t subjects;              // -0x13C address of the subject table
    int32_t subject_count;          // -0x138
    int32_t reserved1[5];           // -0x134
    int32_t counter;                // -0x120
};
static_assert(offsetof(SelectFrame, candidates) == 0x154 - 0x14C);
static_assert(offsetof(SelectFrame, subjects) == 0x154 - 0x13C);
static_assert(offsetof(SelectFrame, subject_count) == 0x154 - 0x138);
static_assert(offsetof(SelectFrame, counter) == 0x154 - 0x120);

// A memory object holding a picture: a packed 8-bit DIB without file header.
struct MemObject {
    uint32_t method_table;
    uint8_t *data;
    uint32_t size;
    int32_t locks;
};

// What one picture load converts into (the context of the texture path routines).
struct PictureLoad {
    uint8_t *destination;           // converted pixels, laid out like the DIB's rows
    uint32_t capacity;
    int32_t conversions;
};

// ------------------------------------------------------------------------------------------
// Sprites. Every sprite object begins with the address of its class's method table; entry
// 0x84 of that table is the sprite's draw method, a __thiscall taking (a1, a2, drawport, a4).
// The game's own classes keep their tables in the game image; a toy's sprite has its table
// inside the toy module that made it.

constexpr uint32_t sprite_draw_entry = 0x84;       // byte offset in a method table
constexpr int sprite_method_count = sprite_draw_entry / 4 + 1;

// A sprite drawn from a filmstrip (the game's own props and every toy): the draw method
// calls the filmstrip routine (0x4ABC89), which copies the frame with the copy loops.
struct Filmstrip {
    int32_t width;                  // +0x00 pixels per frame row
    int32_t height;                 // +0x04 rows per frame
    int32_t frames;                 // +0x08
    int32_t stride;                 // +0x0C bytes per pixel row (>= width)
    uint32_t key;                   // +0x10 transparent index of keyed frames (253)
    const uint8_t *pixels;          // +0x14 frame f, row r (0 = bottom): pixels + (f * height + r) * stride
};
static_assert(sizeof(Filmstrip) == 0x18);

constexpr uint32_t film_sprite_abi = 0x31534757;   // "WGS1"
constexpr uint32_t film_mirrored = 1;              // flags bit 0: the frame is drawn mirrored
constexpr uint32_t film_opaque = 2;                // flags bit 1: no key colour (plain copy)

struct FilmSprite {
    uint32_t method_table;          // +0x00
    uint32_t abi;                   // +0x04 film_sprite_abi
    int32_t x, y;                   // +0x08 drawport position of the frame's top-left pixel
    int32_t frame;                  // +0x10
    uint32_t flags;                 // +0x14 film_mirrored, film_opaque
    const Filmstrip *film;          // +0x18
    uint32_t reserved[9];           // +0x1C
};
static_assert(offsetof(FilmSprite, film) == 0x18);
static_assert(sizeof(FilmSprite) == 0x40);

// A baby is drawn from balls. Its figure object holds one draw block per ball, its figure
// data the tables of balls, lines and polygons, and its pose object where the balls are.
constexpr int figure_max_balls = 645;
constexpr int figure_max_lines = 1200;

// What the ball texture routine prepares and the circle and paint routines draw.
struct DrawBlock {
    uint32_t reserved0[8];          // +0x00
    WgRect box;                     // +0x20 drawport coordinates, right and bottom exclusive
    uint8_t index;                  // +0x30 the ball's colour
    uint8_t shade;                  // +0x31 its shading colour
    uint16_t ball;                  // +0x32
    uint32_t reserved1[3];          // +0x34
};
static_assert(offsetof(DrawBlock, box) == 0x20);
static_assert(sizeof(DrawBlock) == 0x40);

struct LineRecord {                 // 40 bytes, from figure data +0x453C
    uint32_t from, to;              // endpoint balls
    uint8_t index;                  // colour
    uint8_t reserved[31];
};
static_assert(sizeof(LineRecord) == 40);

struct PolygonRecord {              // 44 bytes, from figure data +0x10ED0
    uint32_t corner[4];             // corner balls, in order around the polygon
    uint8_t index;
    uint8_t reserved[27];
};
static_assert(sizeof(PolygonRecord) == 44);

struct GarmentList;

struct FigureData {
    uint32_t reserved0[2];
    uint32_t body_balls;            // +0x08 N
    uint32_t extra_balls;           // +0x0C M (garment balls), N + M <= 645
    uint8_t reserved1[0x74 - 0x10];
    uint32_t ball_kind[figure_max_balls];   // +0x74 (19 and 20 mark garment balls)
    uint8_t reserved2[0x1000 - 0x74 - 4 * figure_max_balls];
    uint8_t ball_index[figure_max_balls];   // +0x1000 colour of each ball
    uint8_t ball_shade[figure_max_balls];   // +0x1285 shading colour of each ball
    uint8_t ball_paint[figure_max_balls];   // +0x150A paint pattern of each ball (0 none)
    uint8_t hair;                   // +0x178F colour of the face pattern's hair
    uint8_t reserved3[0x3EC8 - 0x1790];
    GarmentList *garment_list;      // +0x3EC8 0: no garments
    uint8_t reserved4[0x453C - 0x3ECC];
    LineRecord lines[figure_max_lines];     // +0x453C
    uint8_t reserved5[0x10ED0 - 0x453C - 40 * figure_max_lines];
    PolygonRecord polygons[8];      // +0x10ED0
    uint32_t line_count;
    uint32_t polygon_count;
};
static_assert(offsetof(FigureData, body_balls) == 0x08);
static_assert(offsetof(FigureData, ball_kind) == 0x74);
static_assert(offsetof(FigureData, garment_list) == 0x3EC8);
static_assert(offsetof(FigureData, lines) == 0x453C);
static_assert(offsetof(FigureData, polygons) == 0x10ED0);

// Ball kinds of garment balls: drawn with the figure, or over the finished figure.
constexpr uint32_t ball_kind_body = 1;
constexpr uint32_t ball_kind_garment = 19;
constexpr uint32_t ball_kind_overlay = 20;

struct BallPosition {               // 10 bytes per ball
    int16_t x, y;                   // relative to the figure position
    int16_t z;
    int16_t reserved[2];
};
static_assert(sizeof(BallPosition) == 10);

struct Pose {
    uint32_t method_table;
    uint8_t reserved0[0x170 - 4];
    int16_t ball_size[figure_max_balls];    // +0x170 radius of each ball
    uint8_t reserved1[2];
    BallPosition *positions;        // +0x67C
};
static_assert(offsetof(Pose, ball_size) == 0x170);
static_assert(offsetof(Pose, positions) == 0x67C);

struct Figure {
    uint32_t method_table;          // +0x00
    Pose *pose;                     // +0x04 where the balls are
    uint32_t reserved0[2];
    int32_t position[2];            // +0x10 drawport x and y added to every ball position
    uint8_t reserved1[0x184 - 0x18];
    FigureData *data;               // +0x184
    uint8_t reserved2[0x200 - 0x188];
    DrawBlock blocks[figure_max_balls];     // +0x200 one per ball
    uint8_t reserved3[0xD904 - 0x200 - figure_max_balls * sizeof(DrawBlock)];
    Drawport *scratch[2];           // +0xD904 the figure's scratch drawports
    uint32_t reserved4;
};
static_assert(offsetof(Figure, position) == 0x10);
static_assert(offsetof(Figure, data) == 0x184);
static_assert(offsetof(Figure, scratch) == 0xD904);

// The box a baby is drawn in: its top-left corner is the figure position.
constexpr int baby_box_width = 64, baby_box_height = 96;

// ------------------------------------------------------------------------------------------
// Garments, as loaded from garment files (".clo" under "Resource\Clothes\"). A figure's
// garment list holds two vectors of records and one byte per ball. A flat record lists body
// balls that the garment covers (and colours); an AddBall record names a run of the extra
// balls the garment added to the figure. Each record's garment object leads back to the
// figure object that wears it.
struct GarmentObject {
    uint32_t method_table;          // +0x00
    uint32_t reserved0[2];
    Figure *figure;                 // +0x0C the figure wearing the garment
};
static_assert(offsetof(GarmentObject, figure) == 0x0C);

struct BallListEntry {              // 48 bytes
    uint32_t ball;                  // +0x00
    uint8_t reserved[44];
};
static_assert(sizeof(BallListEntry) == 48);

constexpr uint32_t garment_name_size = 0xC8 - 0x08;

struct FlatRecord {                 // class 0x6C9DA4
    uint32_t method_table;          // +0x00
    uint32_t reserved0;
    char name[garment_name_size];   // +0x08 the garment file as the game knows it
    GarmentObject *garment;         // +0xC8 0: an empty slot
    uint8_t reserved1[0xE0 - 0xCC];
    BallListEntry *balls;           // +0xE0
    uint32_t ball_count;            // +0xE4
    uint8_t reserved2[272 - 0xE8];
};
static_assert(offsetof(FlatRecord, name) == 0x08);
static_assert(offsetof(FlatRecord, garment) == 0xC8);
static_assert(offsetof(FlatRecord, balls) == 0xE0);
static_assert(offsetof(FlatRecord, ball_count) == 0xE4);
static_assert(sizeof(FlatRecord) == 272);

struct AddBallRecord {              // class 0x6C9DC4
    uint32_t method_table;          // +0x00
    uint32_t reserved0;
    char name[garment_name_size];   // +0x08
    GarmentObject *garment;         // +0xC8
    uint8_t reserved1[0x104 - 0xCC];
    uint32_t ball_count;            // +0x104 C
    uint32_t reserved2;
    uint32_t first_ball;            // +0x10C F, counted from the first extra ball
    uint8_t reserved3[296 - 0x110];
};
static_assert(offsetof(AddBallRecord, garment) == 0xC8);
static_assert(offsetof(AddBallRecord, ball_count) == 0x104);
static_assert(offsetof(AddBallRecord, first_ball) == 0x10C);
static_assert(sizeof(AddBallRecord) == 296);

constexpr int garment_max_records = 64;   // per vector

struct GarmentList {
    FlatRecord *flat;               // +0x00 first flat record
    uint32_t flat_count;            // +0x04
    uint32_t reserved0;
    AddBallRecord *addball;         // +0x0C first AddBall record
    uint32_t addball_count;         // +0x10
    uint32_t reserved1;
    uint8_t garment_ball[figure_max_balls];   // +0x18 non-zero: a ball of a garment
};
static_assert(offsetof(GarmentList, addball) == 0x0C);
static_assert(offsetof(GarmentList, garment_ball) == 0x18);

// The name window holds the baby's name as the game keeps it; its tagged form is the byte
// 0x01 at window offset 7, then from offset 8 the name, a blank, four digits and a NUL.
constexpr uint32_t baby_window_offset = 0x3B51;
constexpr uint32_t baby_window_size = 96;

struct BabySprite {
    uint32_t method_table;          // +0x00 the baby class: entry 0x84 is BabySprite::Draw
    Figure *figure;                 // +0x04
    Pose *pose;                     // +0x08
    int32_t number;                 // +0x0C the game's number for the baby
    uint8_t reserved0[baby_window_offset - 0x10];
    uint8_t name_window[baby_window_size];  // +0x3B51
    uint8_t reserved1[0x3BC0 - baby_window_offset - baby_window_size];
};
static_assert(offsetof(BabySprite, name_window) == 0x3B51);
static_assert(sizeof(BabySprite) == 0x3BC0);

// The object of Stage::DrawActor.
struct Stage {
    uint32_t method_table;
    Drawport *port;                 // +0x04 the stage drawport
    Drawport *backdrop;             // +0x08 the scenery the stage background restores come from
    uint32_t reserved[5];
};
