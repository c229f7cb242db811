// The clothing capture's row kernels as each processor path runs them (kernel_paths.cloth_…):
// the copy of a primitive's rows before its routine, the marks it leaves and the merge of one
// row's marked columns into the owner plane. Every path gives the same bytes, marks, owners
// and counts. Platform-free.
#pragma once
#include <cstdint>

// `height` rows of `width` bytes: row i from from + i * from_step, packed into `to`.
struct ClothRows {
    uint8_t *to;
    const uint8_t *from;
    int32_t from_step;
    int32_t width;
    int32_t height;
};

void cloth_copy_rows_sse2(const ClothRows &rows);
void cloth_copy_rows_avx512(const ClothRows &rows);

// A primitive's rectangle, width x height: row i of `after` at after + i * after_step, of
// `before` at before + i * width, of the marks at mask and value + i * stage_width (the
// rectangle's top-left pixel on the stage).
struct ClothMarks {
    const uint8_t *before;
    const uint8_t *after;
    int32_t after_step;
    int32_t width;
    int32_t height;
    uint8_t *mask;
    uint8_t *value;
    int32_t stage_width;
    uint8_t kind;   // 0: a body primitive, which only takes marks back
};

// One row's marked columns, `width` of them from the pointers on.
struct ClothMergeRow {
    uint8_t *owner;
    const uint8_t *indices;
    const uint8_t *before;
    const uint8_t *mask;
    const uint8_t *value;
    int32_t width;
    uint8_t scope_id;
};

// What a row's merge did, counted over its marked pixels.
struct ClothMerged {
    int32_t given_begin;   // the columns given a garment palette, empty as {width, 0}
    int32_t given_end;
    int32_t gained;        // owned pixels after less owned pixels before
    int32_t owned_after;   // 1 when a marked pixel is owned after the merge
    uint32_t excluded;     // owners taken back
    uint32_t garment;      // pixels given a garment palette
};

// Each returns the pixels marked or taken back.
int32_t cloth_marks_sse2(const ClothMarks &marks);
int32_t cloth_marks_avx512(const ClothMarks &marks);

void cloth_merge_row_sse2(const ClothMergeRow &row, ClothMerged *merged);
void cloth_merge_row_avx512(const ClothMergeRow &row, ClothMerged *merged);
