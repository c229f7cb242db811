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
