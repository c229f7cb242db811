// Fuzzes the outline kernels against their rules as stated (tests/reference): the marks of a
// plain and a mask pass, then the filter over a rectangle taken from the input, which may lie
// partly or wholly off the stage (then nothing may change). Input: stage width (1..96) and
// height (1..24), the rectangle's dst_x, dst_y, width and height (16 bits each, signed),
// scope id, flags (bit 0: the clothing plane is given; bit 1: the second composite is
// masked), then pixel bytes. Planes and marks are allocated at exactly their sizes; the
// column spans must hold every owner afterwards.
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "outline/outline_core.h"
#include "reference/outline_reference.h"
#include "reference/span_reference.h"

namespace {

constexpr uint8_t alphabet[4] = {40, 41, 90, 253};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const int32_t w = int32_t(1 + in.take(1) % 96), h = int32_t(1 + in.take(1) % 24);
    Transfer rect{0, 0, int16_t(in.take(2)), int16_t(in.take(2)), int16_t(in.take(2)),
                  int16_t(in.take(2))};
    const uint8_t scope = uint8_t(in.take(1) % 4);
    const uint32_t flags = in.take(1);
    const size_t rest = in.left();
    const uint8_t *bytes = in.rest();
    auto byte = [&](size_t i) { return rest ? bytes[i % rest] : uint8_t(i * 37); };

    const size_t n = size_t(w) * size_t(h);
    OutlinePlane owner(n), indices(n), before(n), cloth(n), cloth_value(n);
    for (size_t p = 0; p < n; ++p) {
        const uint8_t c = byte(p);
        before[p] = alphabet[c & 3];
        indices[p] = c & 4 ? before[p] : alphabet[c >> 3 & 3];
        owner[p] = indices[p] == 253 || (c & 0x20) ? 0 : uint8_t(c % 3 ? 1 + c % 4 : 90);
        cloth[p] = c & 0x40 ? uint8_t(1 + c % 6) : 0;
        cloth_value[p] = c & 0x80 ? indices[p] : alphabet[c & 3];
    }
    const bool fits = rect.dst_x >= 0 && rect.dst_y >= 0 && rect.width > 0 && rect.height > 0 &&
                      rect.dst_x + rect.width <= w && rect.dst_y + rect.height <= h;
    const size_t area = fits ? size_t(rect.width) * size_t(rect.height) : 1;
    OutlinePlane marks(area), values(area), source(area), drawn(area), mask(area);
    for (size_t k = 0; k < area; ++k) {
        const uint8_t c = byte(n + k);
        source[k] = alphabet[c & 3];
        drawn[k] = c & 4 ? source[k] : alphabet[c >> 3 & 3];
        mask[k] = alphabet[c >> 5 & 3];
    }
    OutlinePlane ref_marks = marks, ref_values = values;
    wg24_outline_record(marks.data(), values.data(), source.data(), drawn.data(), int32_t(area), 0);
    reference_record(ref_marks, ref_values, source, drawn, false);
    if (flags & 2) {
        wg24_outline_record(marks.data(), values.data(), mask.data(), drawn.data(), int32_t(area), 1);
        reference_record(ref_marks, ref_values, mask, drawn, true);
    }
    check(marks == ref_marks && values == ref_values);

    RowRange rows;
    std::vector<ColumnSpan> spans = owned_spans(owner, w, h, &rows);
    int32_t claimed = 0;
    for (uint8_t o : owner) claimed += o != 0;
    const OutlinePlane *given = flags & 1 ? &cloth : nullptr;
    OutlinePlane ref_owner = owner;
    uint32_t removed = 7, restored = 7, ref_removed = 7, ref_restored = 7;
    const int32_t got = wg24_outline_filter(owner.data(), indices.data(), before.data(),
                                            given ? cloth.data() : nullptr, cloth_value.data(), w,
                                            h, &rect, marks.data(), values.data(), scope, claimed,
                                            &rows, spans.data(), &removed, &restored);
    if (!fits) {
        check(got == claimed && owner == ref_owner && removed == 7 && restored == 7);
        return 0;
    }
    const int32_t want = reference_filter(ref_owner, indices, before, given, cloth_value, w, rect,
                                          marks, values, scope, claimed, ref_removed, ref_restored);
    check(owner == ref_owner && got == want && removed == ref_removed && restored == ref_restored);
    check(spans_hold(owner, w, h, rows, spans));
    return 0;
}
