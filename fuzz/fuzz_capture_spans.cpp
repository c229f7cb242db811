// Fuzzes capture and re-verification with their column spans against the plain per-pixel
// rules, restated here. Input: width (1..160) and height (1..8) bytes, the owner value, a
// flag byte (bit 0: the after rows run backwards through memory, as a bottom-up bitmap read
// in place; bit 1: capture with spans; bit 2: re-verify with spans), the stride padding,
// the first and last row to re-verify, two span bytes per row, then pixel bytes (each
// pixel's byte decides, bit by bit, which planes agree, so that quiet blocks are common).
// Owners start only inside their row's span, as the kernels require; afterwards every
// owner must still lie inside its span. Every processor path is run and must leave the same
// planes and spans. Planes are allocated at exactly their sizes.
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "palettes/independent_palette.h"
#include "reference/each_kernel_path.h"
#include "render/native_frame_core.h"

namespace {

constexpr uint8_t alphabet[4] = {0, 17, 18, uint8_t(key_index)};

struct Planes {
    std::vector<uint8_t> owner, indices, before, after, live;
};

bool inside_spans(const std::vector<uint8_t> &owner, const ColumnSpan *spans, int32_t width,
                  int32_t height) {
    for (int32_t r = 0; r < height; ++r) {
        const ColumnSpan s = spans[r];
        if (s.begin < 0 || s.end > width) return false;
        const ColumnSpan owned = owned_span(owner.data() + size_t(r) * width, width);
        if (owned.end > owned.begin && (owned.begin < s.begin || owned.end > s.end)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const int32_t width = int32_t(1 + in.take(1) % 160), height = int32_t(1 + in.take(1) % 8);
    const uint8_t value = uint8_t(in.take(1));
    const uint32_t flags = in.take(1);
    const int32_t stride = width + int32_t(in.take(1) % 32);
    const int32_t first = int32_t(in.take(1) % uint32_t(height));
    const int32_t last = first - 1 + int32_t(in.take(1) % uint32_t(height - first + 1));
    std::vector<ColumnSpan> spans(static_cast<size_t>(height));
    for (ColumnSpan &s : spans) {
        int32_t a = int32_t(in.take(1) % uint32_t(width + 1)), b = int32_t(in.take(1) % uint32_t(width + 1));
        if (a > b) std::swap(a, b);
        s = {int16_t(a), int16_t(b)};
    }
    const size_t rest = in.left();
    const uint8_t *pixels = in.rest();

    const size_t area = size_t(width) * size_t(height);
    const size_t after_size = size_t(height - 1) * size_t(stride) + size_t(width);
    const size_t live_size = last >= first ? size_t(last - first) * size_t(stride) + size_t(width) : 1;
    Planes p{std::vector<uint8_t>(area), std::vector<uint8_t>(area), std::vector<uint8_t>(area),
             std::vector<uint8_t>(after_size, 0xEE), std::vector<uint8_t>(live_size, 0xEE)};
    const bool backwards = flags & 1;
    // Row r of the after rows, and of the live rows (first..last, the last row first).
    const auto after_at = [&](int32_t r) { return size_t(backwards ? height - 1 - r : r) * size_t(stride); };
    const auto live_at = [&](int32_t r) { return size_t(last - r) * size_t(stride); };
    for (int32_t r = 0; r < height; ++r)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(r) * width + x;
            const uint8_t c = rest ? pixels[i % rest] : uint8_t(i * 73);
            const uint8_t before = alphabet[c & 3];
            p.before[i] = before;
            p.after[after_at(r) + x] = c & 0x10 ? before : alphabet[c >> 2 & 3];
            p.indices[i] = c & 0x20 ? before : alphabet[c >> 4 & 3];
            const bool in_span = x >= spans[size_t(r)].begin && x < spans[size_t(r)].end;
            p.owner[i] = in_span && (c & 0x40) ? uint8_t(1 + (c >> 1) % 200) : 0;
        }

    // Capture: the kernel (with or without spans) against the rule pixel by pixel.
    Planes want = p;
    int32_t want_count = 0;
    RowRange want_rows{height, -1};
    for (int32_t r = 0; r < height; ++r) {
        int32_t row_count = 0;
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(r) * width + x;
            const uint8_t a = want.after[after_at(r) + x];
            uint8_t o = want.owner[i];
            if (want.indices[i] != want.before[i]) o = 0;
            if (want.before[i] != a) o = value;
            if (a == key_index) o = 0;
            want.owner[i] = o;
            want.indices[i] = a;
            row_count += o != 0;
        }
        if (row_count) {
            if (want_rows.last < 0) want_rows.first = r;
            want_rows.last = r;
            want_count += row_count;
        }
    }
    // Every processor path gives the rule's planes, and the spans the first path leaves.
    const bool capture_spans = flags & 2;
    const uint8_t *after_top = p.after.data() + after_at(0);
    const Planes given = p;
    const std::vector<ColumnSpan> given_spans = spans;
    std::vector<ColumnSpan> first_spans;
    each_kernel_path([&](uint32_t path) {
        p = given;
        spans = given_spans;
        RowRange rows{};
        const int32_t count = capture_rows_stepped(
            p.owner.data(), p.indices.data(), p.before.data(), after_top,
            backwards ? -stride : stride, width, height, value, &rows,
            capture_spans ? spans.data() : nullptr);
        check(count == want_count && rows.first == want_rows.first &&
              rows.last == want_rows.last);
        check(p.owner == want.owner && p.indices == want.indices);
        if (path == kernel_path_sse2) first_spans = spans;
        for (size_t r = 0; r < spans.size(); ++r)
            check(spans[r].begin == first_spans[r].begin && spans[r].end == first_spans[r].end);
    });
    if (capture_spans) check(inside_spans(p.owner, spans.data(), width, height));
    else for (ColumnSpan &s : spans) s = {0, int16_t(width)};

    // Re-verification of rows first..last against live rows.
    for (int32_t r = first; r <= last; ++r)
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(r) * width + x;
            const uint8_t c = rest ? pixels[(i + 11) % rest] : uint8_t(i * 37);
            p.live[live_at(r) + x] = c & 0x80 ? p.indices[i] : alphabet[c >> 5 & 3];
        }
    std::vector<uint8_t> plain = p.owner, reference = p.owner;
    int32_t kept_want = 0;
    RowRange kept_rows{last + 1, -1};
    for (int32_t r = first; r <= last; ++r) {
        int32_t row_kept = 0;
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = size_t(r) * width + x;
            if (reference[i] == 0) continue;
            const uint8_t b = p.live[live_at(r) + x];
            if (b != p.indices[i] || b == key_index) reference[i] = 0;
            else ++row_kept;
        }
        if (row_kept) {
            if (kept_rows.last < 0) kept_rows.first = r;
            kept_rows.last = r;
            kept_want += row_kept;
        }
    }
    const uint8_t *live_top = p.live.data();   // row `last`, the first in memory
    RowRange spanned_rows{first, last}, plain_rows{first, last};
    const bool reconcile_spans = flags & 4;
    const int32_t kept = reconcile_rows_spanned(p.owner.data(), p.indices.data(), live_top, width, stride,
                                                &spanned_rows, reconcile_spans ? spans.data() : nullptr);
    const int32_t kept_plain = wg17_reconcile_rows(plain.data(), p.indices.data(), live_top, width, stride,
                                                   &plain_rows);
    check(kept == kept_want && kept_plain == kept_want);
    check(spanned_rows.first == kept_rows.first && spanned_rows.last == kept_rows.last);
    check(plain_rows.first == kept_rows.first && plain_rows.last == kept_rows.last);
    check(p.owner == reference && plain == reference);
    check(inside_spans(p.owner, spans.data(), width, height));
    return 0;
}
