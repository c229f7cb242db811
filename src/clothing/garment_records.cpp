/*
 * Works out the kind of each ball of one figure and caches the answer in ClothingState. The ball
 * kinds and garment bytes of the figure's data first split the balls into body and stock-garment
 * balls. Then the flat vector and after it the AddBall vector are walked, and their records claim
 * garment balls for a named kind. Game memory is copied through the reader's guarded read, so a
 * failed read ends in a counter. Both walks share one claimed array, which is how a ball claimed
 * twice is noticed across them.
 */
#include "clothing/garment_records.h"

#include <cstring>

#include "clothing/figure_layout.h"

namespace {

// Copied with memcpy because a word may lie at an offset that is not aligned for uint32_t.
uint32_t word_at(const uint8_t *bytes, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

int read_word(const GarmentReader *reader, uint32_t address, uint32_t *value) {
    return reader->read(address, value, sizeof *value);
}

// Raises the counter of one reason together with the total, so garment_rejects sums the refused
// records and vectors.
void reject(ClothingState *s, uint32_t &counter) {
    ++counter;
    ++s->garment_rejects;
}

// The counts, the ball kinds and the garment bytes of the figure's data; T on success.
struct FigureBalls {
    uint32_t data;
    uint32_t body;
    uint32_t total;
    uint32_t list;
};

int read_figure(const GarmentReader *reader, uint32_t figure, FigureBalls *out,
                uint32_t *kinds, uint8_t *garment_bytes) {
    uint32_t counts[2];
    if (!read_word(reader, figure + figure_field::data, &out->data) || out->data == 0) return 0;
    if (!reader->read(out->data + figure_data::body_balls, counts, sizeof counts)) return 0;
    const uint32_t n = counts[0], m = counts[1];
    // Comparing m with the room left after n keeps n + m from wrapping: a huge m is refused here,
    // before the total sizes the reads below.
    if (n < 1 || n > figure_ball_capacity || m > figure_ball_capacity - n) return 0;
    out->body = n;
    out->total = n + m;
    if (!read_word(reader, out->data + figure_data::garment_list, &out->list)) return 0;
    if (!reader->read(out->data + figure_data::ball_kinds, kinds, out->total * 4)) return 0;
    std::memset(garment_bytes, 0, out->total);
    // A figure without a garment list still succeeds, with the zeroes set above as its garment
    // bytes.
    return out->list == 0 ||
           reader->read(out->list + garment_list::ball_bytes, garment_bytes, out->total);
}

// The class word and the chain record -> garment object -> figure object -> figure data.
bool record_belongs(const GarmentReader *reader, const uint8_t *record, uint32_t class_word,
                    uint32_t data) {
    if (word_at(record, garment_record::class_word) != class_word) return false;
    uint32_t figure = 0, figure_data_address = 0;
    return read_word(reader, word_at(record, garment_record::object) + garment_record::object_figure,
                     &figure) &&
           figure != 0 && read_word(reader, figure + figure_field::data, &figure_data_address) &&
           figure_data_address == data;
}

const char *record_name(const uint8_t *record) {
    return reinterpret_cast<const char *>(record + garment_record::name);
}

void walk_flat(ClothingState *s, const GarmentReader *reader, const uint8_t *record,
               const FigureBalls &f, uint8_t *claimed) {
    ++s->flat_records;
    const uint32_t list = word_at(record, garment_record::flat_list);
    const uint32_t count = word_at(record, garment_record::flat_entries);
    // The count is bounded before it is multiplied, so the read length stays within
    // figure_ball_capacity entries.
    if (count > figure_ball_capacity || (count != 0 && list == 0) ||
        (count != 0 && !reader->read(list, s->entries, count * garment_entry_size))) {
        reject(s, s->garment_bad_range);
        return;
    }
    const uint8_t kind = reader->garment_kind(record_name(record));
    for (uint32_t e = 0; e < count; ++e) {
        const uint32_t ball = word_at(s->entries, e * garment_entry_size);
        // One bad ball number costs only its entry; the rest of the record still claims, and
        // garment_rejects stays as it is.
        if (ball >= f.total) ++s->garment_bad_range;
        else garment_claim(s, ball, kind, claimed);
    }
}

void walk_add(ClothingState *s, const GarmentReader *reader, const uint8_t *record,
              const FigureBalls &f, uint8_t *claimed) {
    ++s->add_records;
    const uint32_t extra = f.total - f.body;
    const uint32_t count = word_at(record, garment_record::add_count);
    const uint32_t first = word_at(record, garment_record::add_first);
    // first is tested before the subtraction, which would wrap otherwise. With 5 extra balls and
    // first 3, a count of 1 or 2 passes and 3 is refused; first 5 leaves no room for any count.
    if (first > extra || count < 1 || count > extra - first) {
        reject(s, s->garment_bad_range);
        return;
    }
    const uint8_t kind = reader->garment_kind(record_name(record));
    // AddBall numbers count from the first extra ball: with 60 body balls, first 3 and count 2
    // claim balls 63 and 64.
    for (uint32_t i = 0; i < count; ++i) garment_claim(s, f.body + first + i, kind, claimed);
}

// One record vector of the garment list: its records in order.
void walk_vector(ClothingState *s, const GarmentReader *reader, uint32_t first, uint32_t count,
                 bool flat, const FigureBalls &f, uint8_t *claimed) {
    if (count == 0) return;
    if (count > garment_list::most_records || first == 0) {
        reject(s, s->garment_bad_vector);
        return;
    }
    const uint32_t size = flat ? garment_record::flat_size : garment_record::add_size;
    const uint32_t class_word = flat ? garment_record::flat_class : garment_record::add_class;
    uint8_t record[garment_record::add_size];
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader->read(first + i * size, record, size)) {
            reject(s, s->garment_bad_record);
            continue;
        }
        // Tested before the owner check, so a free slot counts as no refusal.
        if (word_at(record, garment_record::object) == 0) continue;   // an empty slot
        if (!record_belongs(reader, record, class_word, f.data)) {
            reject(s, s->garment_bad_record);
            continue;
        }
        if (flat) walk_flat(s, reader, record, f, claimed);
        else walk_add(s, reader, record, f, claimed);
    }
}

}  // namespace

void garment_claim(ClothingState *state, uint32_t ball, uint8_t kind, uint8_t *claimed) {
    uint8_t &flag = state->cloth_flags[ball];
    if (flag == kind_body) return;   // a record cannot make a body ball a garment ball
    // The ball stays claimed, so a third claim is one more conflict and cannot give it a custom
    // kind again.
    if (claimed[ball]) {
        ++state->garment_conflicts;
        flag = kind_stock;
        return;
    }
    claimed[ball] = 1;
    flag = kind;
    if (kind >= kind_first_custom) ++state->garment_matches;
}

int wg18_load_cloth_flags(ClothingState *state, const GarmentReader *reader, uint32_t figure) {
    ClothingState *s = state;
    if (figure == s->cloth_figure && s->cloth_ball_count != 0) return 1;
    // The cached result is dropped before anything is read, so a failure leaves no ball described.
    s->cloth_figure = 0;
    s->cloth_ball_count = 0;
    s->has_custom_cloth = 0;

    FigureBalls f{};
    uint32_t kinds[figure_ball_capacity];
    uint8_t garment_bytes[figure_ball_capacity];
    if (!read_figure(reader, figure, &f, kinds, garment_bytes)) {
        ++s->cloth_flag_fail;
        return 0;
    }
    for (uint32_t i = 0; i < f.total; ++i) {
        const bool garment = kinds[i] == figure_data::garment_ball_kind ||
                             kinds[i] == figure_data::overlay_ball_kind || garment_bytes[i] != 0;
        s->cloth_flags[i] = garment ? kind_stock : kind_body;
    }

    uint8_t claimed[figure_ball_capacity] = {};
    uint8_t vectors[garment_list::vectors_size];
    if (f.list != 0) {
        // Failing to read the vectors is no failure of the load: garment balls then stay stock.
        if (!reader->read(f.list, vectors, sizeof vectors)) {
            reject(s, s->garment_bad_vector);
        } else {
            walk_vector(s, reader, word_at(vectors, garment_list::flat_first),
                        word_at(vectors, garment_list::flat_count), true, f, claimed);
            walk_vector(s, reader, word_at(vectors, garment_list::add_first),
                        word_at(vectors, garment_list::add_count), false, f, claimed);
        }
    }

    // Done after both walks, since a conflict may have turned a custom ball back to stock.
    for (uint32_t i = 0; i < f.total; ++i)
        if (s->cloth_flags[i] >= kind_first_custom) s->has_custom_cloth = 1;
    s->cloth_ball_count = f.total;
    s->cloth_figure = figure;
    return 1;
}
