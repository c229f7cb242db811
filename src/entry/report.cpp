// The status report: header, every counter row in its fixed order, and the detail
// sections, rebuilt from scratch on every call and written over the previous log.
#include <cstring>

#include "chair/chair_state.h"
#include "clothing/clothing_state.h"
#include "entry/entry_state.h"
#include "entry/file_names.h"
#include "entry/file_writer.h"
#include "entry/report_text.h"
#include "entry/trace_log.h"
#include "outline/outline_state.h"
#include "palettes/identity_state.h"
#include "palettes/palette_table.h"
#include "palettes/toy_state.h"
#include "patching/patch_state.h"
#include "photo/photo_state.h"
#include "present/present_state.h"
#include "render/render_state.h"
#include "texture/texture_state.h"
#include "version.h"

namespace {

// Row holds an address and not a value, so a fixed number needs an object to point at; rows 116
// and 167 point here and therefore print 0 in each report.
constexpr uint32_t report_zero = 0;
constexpr uint32_t report_capacity_value = plane_capacity;

// dec sends a row through line, hex through loghex, which pads to eight digits: 0x1A2B comes out
// as 0x00001A2B. Both forms fit in value_width, so changing a row's form does not upset the size
// check.
enum Form { dec, hex };

// The fixed texts of the header and the detail sections.
constexpr char header_title[] = "Chromaweavers v" CW_VERSION_MAJOR "\r\n";
// The leading line break ends the status line, since flushlog adds no other break after the
// status.
constexpr char header_palette[] = "\r\nLast loaded palette: ";
constexpr char line_end[] = "\r\n";
// text_length measures these labels for the size bounds further down, so a reworded label changes
// the bounds by itself. A label added to a section must be added to that section's bound too.
constexpr char film_address[] = "Scoped filmstrip return address: ";
constexpr char film_count[] = "Call count: ";
constexpr char unmatched_pointer[] = "Unmatched baby pointer: ";
constexpr char unmatched_window[] = "Name window bytes: ";
constexpr char baby_label[] = "Baby: ";
constexpr char baby_word[] = " [save word ";
constexpr char baby_arrow[] = "] => ";
constexpr char baby_ambiguous[] = "ambiguous / stock";
constexpr char baby_stock[] = "stock";
constexpr char garment_label[] = "Garment: ";
constexpr char toy_label[] = "Toy: ";
constexpr char custom_end[] = " => custom\r\n";
constexpr char stock_end[] = " => stock or unresolved\r\n";

// Runs as the details of row 80. Each site takes two lines, its return address in hex and its call
// count in decimal, and longest_film_site counts exactly these two.
void report_film_sites() {
    // The count is checked against the capacity as well, so a count that has run past the table
    // cannot lead to a read beyond its last entry. The section also stays within
    // film_site_capacity entries, the number longest_report multiplies by. The loops of the other
    // sections keep the same pair of tests.
    for (uint32_t i = 0; i < chair_state.film_site_count && i < film_site_capacity; ++i) {
        loghex(film_address, chair_state.film_sites[i].return_address);
        line(film_count, chair_state.film_sites[i].count);
    }
}

void report_unmatched() {
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < render_state.unknown_count && i < unknown_capacity; ++i) {
        const UnknownBaby &baby = render_state.unknown[i];
        loghex(unmatched_pointer, baby.object);
        logstr(unmatched_window);
        // Brings the stored length into the range 0 to 96 before it bounds the index k: -1 becomes
        // 0 and prints no bytes, 40 stays 40, and 200 becomes 96. The limit must not exceed the
        // size of window, from which longest_unmatched takes its room.
        int32_t length = baby.length < 0 ? 0 : baby.length > 96 ? 96 : baby.length;
        for (int32_t k = 0; k < length; ++k) {
            // Prints one byte as two hex digits and a space, upper half first: 0x4F picks
            // hex_digits[4] and hex_digits[15] and gives "4F ". The fourth element is the
            // terminator that logstr needs. These three characters are the factor 3 in
            // longest_unmatched.
            char pair[4] = {hex_digits[baby.window[k] >> 4], hex_digits[baby.window[k] & 0xF], ' ', '\0'};
            logstr(pair);
        }
        logstr(line_end);
    }
}

// Writes one line for each registry entry: an unambiguous one named Rex with save_word 12 and
// palette_id 0 gives "Baby: Rex [save word 12] => stock".
void report_registered() {
    for (uint32_t i = 0; i < identity_state.registry_count && i < registry_capacity; ++i) {
        const RegistryEntry &entry = identity_state.registry[i];
        char name[name_utf8_capacity];
        logstr(baby_label);
        logname(name_utf8(entry.name, name, sizeof name));
        logstr(baby_word);
        number(entry.save_word);
        logstr(baby_arrow);
        // The order of the tests matters. An ambiguous entry prints "ambiguous / stock" even when
        // it has a palette_id, then a palette_id of 0 prints "stock", and only an entry that
        // passes both tests shows its palette_name. Swapping the tests would report an ambiguous
        // entry with palette_id 0 as plain stock.
        logstr(entry.ambiguous ? baby_ambiguous : entry.palette_id == 0 ? baby_stock : entry.palette_name);
        logstr(line_end);
    }
}

// A Row has room for one details function, so this one joins the two baby sections that follow row
// 125. The unmatched entries come first.
void report_babies() {
    report_unmatched();
    report_registered();
}

void report_garments() {
    for (uint32_t i = 0; i < clothing_state.garment_count && i < garment_capacity; ++i) {
        char name[name_utf8_capacity];
        logstr(garment_label);
        logname(name_utf8(clothing_state.garment_cache[i].name, name, sizeof name));
        // Only a kind above 1 counts as custom: kind 2 prints " => custom", while 0 and 1 share "
        // => stock or unresolved", so the report does not tell these two apart.
        logstr(clothing_state.garment_cache[i].kind > 1 ? custom_end : stock_end);
    }
}

void report_toys() {
    for (uint32_t i = 0; i < toy_state.toy_count && i < toy_capacity; ++i) {
        logstr(toy_label);
        // The path goes to logname as stored, without name_utf8, which is why longest_toy has no
        // utf8_growth factor. Converting it here would require that factor there.
        logname(toy_state.toy_cache[i].path);
        logstr(toy_state.toy_cache[i].palette_id != 0 ? custom_end : stock_end);
    }
}

// One line of the report and where its number comes from. flushlog reads *value while it writes,
// so the table itself stays constant while the counters move, and each report shows the values of
// that moment. value must point at a uint32_t with static storage and may not be null, since it is
// dereferenced without a test.
struct Row {
    const char *label;
    const uint32_t *value;
    Form form;
    void (*details)();   // detail section printed right after this row, if any
};

// flushlog walks this table from top to bottom, so the order here is the order in the log. Only
// rows 80, 125, 140 and 150 have a details function, and its section lands between that row and
// the next. Rows 50 to 53 show snapshot_errors[1] to [4]; element 0 has no row. The numbers behind
// the rows must be kept in step when a row is inserted.
constexpr Row rows[] = {
    {"Texture index hook installed: ", &patch_state.texture_hook, dec, nullptr},  // 1
    {"Texture import calls: ", &texture_state.texture_calls, dec, nullptr},  // 2
    {"Texture layout rejects: ", &texture_state.texture_rejects, dec, nullptr},  // 3
    {"Texture palette misses: ", &texture_state.texture_no_match, dec, nullptr},  // 4
    {"Matched texture palettes: ", &texture_state.texture_matches, dec, nullptr},  // 5
    {"Preserved texture pixels: ", &texture_state.texture_pixels, dec, nullptr},  // 6
    {"Last texture palette ID: ", &texture_state.texture_last_id, dec, nullptr},  // 7
    {"Photo hooks installed: ", &patch_state.photo_installed, dec, nullptr},  // 8
    {"Native camera calls: ", &photo_state.photo_calls, dec, nullptr},  // 9
    {"Photo selection fix installed: ", &patch_state.photo_selection_hook, dec, nullptr},  // 10
    {"Photo toy hook installed: ", &patch_state.photo_toy_hook, dec, nullptr},  // 11
    {"Photo custom toy draw calls: ", &photo_state.photo_toy_calls, dec, nullptr},  // 12
    {"Photo custom toy captures: ", &photo_state.photo_toy_captures, dec, nullptr},  // 13
    {"Photo toy capture rejects: ", &photo_state.photo_toy_rejects, dec, nullptr},  // 14
    {"Background photo skips: ", &photo_state.photo_bg_skips, dec, nullptr},  // 15
    {"Custom photo captures: ", &photo_state.photo_captures, dec, nullptr},  // 16
    {"Custom photo pixels: ", &photo_state.photo_pixels, dec, nullptr},  // 17
    {"Photo capture rejects: ", &photo_state.photo_rejects, dec, nullptr},  // 18
    {"Photo publish attempts: ", &photo_state.photo_publish_attempts, dec, nullptr},  // 19
    {"Custom RGB DIBs returned: ", &photo_state.photo_published, dec, nullptr},  // 20
    {"Photo publish mismatch: ", &photo_state.photo_publish_mismatch, dec, nullptr},  // 21
    {"Photo publish allocation failures: ", &photo_state.photo_publish_alloc_fail, dec, nullptr},  // 22
    {"Photo publish original free failures: ", &photo_state.photo_publish_free_fail, dec, nullptr},  // 23
    {"Photo draw bypasses: ", &photo_state.photo_draw_bypasses, dec, nullptr},  // 24
    {"Photo native bitmap calls: ", &photo_state.photo_make_calls, dec, nullptr},  // 25
    {"Photo native bitmap port misses: ", &photo_state.photo_make_misses, dec, nullptr},  // 26
    {"Photo no ownership: ", &photo_state.photo_no_owner, dec, nullptr},  // 27
    {"Photo invalid DIB: ", &photo_state.photo_header_reject, dec, nullptr},  // 28
    {"Photo invalid crop: ", &photo_state.photo_crop_reject, dec, nullptr},  // 29
    {"Photo no changed RGB: ", &photo_state.photo_no_rgb, dec, nullptr},  // 30
    {"Photo allocation/read rejects: ", &photo_state.photo_copy_reject, dec, nullptr},  // 31
    {"Photo snapshot lock busy: ", &photo_state.photo_lock_busy, dec, nullptr},  // 32
    {"Wigglings+ verified state reads: ", &present_state.night_state_reads, dec, nullptr},  // 33
    {"Wigglings+ daylight frames: ", &present_state.day_frames, dec, nullptr},  // 34
    {"Wigglings+ nighttime frames: ", &present_state.night_frames, dec, nullptr},  // 35
    {"Wigglings+ unknown-state fallback frames: ", &present_state.night_unknown, dec, nullptr},  // 36
    {"Wigglings+ observed display depth: ", &present_state.night_display_depth, dec, nullptr},  // 37
    {"Background restore copies: ", &present_state.background_copies, dec, nullptr},  // 38
    {"Background verified rows: ", &present_state.background_verified_rows, dec, nullptr},  // 39
    {"Background owner pixels cleared: ", &present_state.background_cleared, dec, nullptr},  // 40
    {"Background restore rejects: ", &present_state.background_rejects, dec, nullptr},  // 41
    {"Stage draws: ", &render_state.draws, dec, nullptr},  // 42
    {"Fast unrelated draws: ", &render_state.fast_draws, dec, nullptr},  // 43
    {"Fast rows checked: ", &present_state.fast_rows, dec, nullptr},  // 44
    {"Full actor snapshots: ", &render_state.full_draws, dec, nullptr},  // 45
    {"DIB creates: ", &present_state.dib_creates, dec, nullptr},  // 46
    {"DIB reuses: ", &present_state.dib_reuses, dec, nullptr},  // 47
    {"Validated stage ports: ", &render_state.ported, dec, nullptr},  // 48
    {"Stage read failures: ", &render_state.readfail, dec, nullptr},  // 49
    {"Snapshot layout rejects: ", &render_state.snapshot_errors[1], dec, nullptr},  // 50
    {"Snapshot pixel capacity rejects: ", &render_state.snapshot_errors[2], dec, nullptr},  // 51
    {"Snapshot raw capacity rejects: ", &render_state.snapshot_errors[3], dec, nullptr},  // 52
    {"Snapshot read rejects: ", &render_state.snapshot_errors[4], dec, nullptr},  // 53
    {"Pixel capacity: ", &report_capacity_value, dec, nullptr},  // 54
    {"Baby scope matches: ", &render_state.scope_matches, dec, nullptr},  // 55
    {"Baby scope misses: ", &render_state.scope_misses, dec, nullptr},  // 56
    {"BabySprite::Draw entries: ", &render_state.baby_calls, dec, nullptr},  // 57
    {"Actor captures: ", &render_state.actors, dec, nullptr},  // 58
    {"Direct baby captures: ", &render_state.direct_baby_captures, dec, nullptr},  // 59
    {"Direct baby rejects: ", &render_state.direct_baby_reject, dec, nullptr},  // 60
    {"Chair scratch copies: ", &chair_state.chair_scratch, dec, nullptr},  // 61
    {"Chair outside stage copies: ", &chair_state.chair_outside, dec, nullptr},  // 62
    {"Chair owned pixels cleared: ", &chair_state.chair_cleared, dec, nullptr},  // 63
    {"High chair hook installed: ", &patch_state.chair_installed, dec, nullptr},  // 64
    {"Outline ownership hooks installed: ", &patch_state.outline_installed, dec, nullptr},  // 65
    {"Outline composites seen: ", &outline_state.outline_calls, dec, nullptr},  // 66
    {"Outline composites verified: ", &outline_state.outline_verified, dec, nullptr},  // 67
    {"Outline composite rejects: ", &outline_state.outline_rejects, dec, nullptr},  // 68
    {"Outline false ownership removed: ", &outline_state.outline_removed, dec, nullptr},  // 69
    {"Outline same-index pixels recovered: ", &outline_state.outline_restored, dec, nullptr},  // 70
    {"Chair copy loop calls: ", &chair_state.chair_copy_calls, dec, nullptr},  // 71
    {"Chair mask pixels mapped: ", &chair_state.chair_mapped, dec, nullptr},  // 72
    {"Chair final ownership cleared: ", &chair_state.chair_final_cleared, dec, nullptr},  // 73
    {"Stock clothing tray pixels restored: ", &chair_state.stock_tray_count, dec, nullptr},  // 74
    {"Chair garment occlusion restored: ", &chair_state.chair_garment_restored, dec, nullptr},  // 75
    {"Chair outline pixels restored: ", &chair_state.chair_outline_restored, dec, nullptr},  // 76
    {"Chair color slots used: ", &chair_state.chair_colors.count, dec, nullptr},  // 77
    {"Chair mask allocation failures: ", &chair_state.chair_alloc_fail, dec, nullptr},  // 78
    {"Shared filmstrip calls: ", &chair_state.film_total, dec, nullptr},  // 79
    {"Scoped foreground filmstrip calls: ", &chair_state.chair_calls, dec, report_film_sites},  // 80
    {"Verified chair opaque pixels: ", &chair_state.chair_opaque, dec, nullptr},  // 81
    {"Chair mapping rejects: ", &chair_state.chair_reject, dec, nullptr},  // 82
    {"Nested baby calls: ", &render_state.nested_baby_calls, dec, nullptr},  // 83
    {"Nested baby captures: ", &render_state.nested_baby_captures, dec, nullptr},  // 84
    {"Nested baby port rejects: ", &render_state.nested_baby_port_reject, dec, nullptr},  // 85
    {"Nested baby snapshot rejects: ", &render_state.nested_baby_snapshot_reject, dec, nullptr},  // 86
    {"Port resets: ", &render_state.port_resets, dec, nullptr},  // 87
    {"Surface switches: ", &render_state.surface_switches, dec, nullptr},  // 88
    {"Surfaces preserved: ", &render_state.surface_preserved, dec, nullptr},  // 89
    {"Spare allocation failures: ", &render_state.spare_alloc_fail, dec, nullptr},  // 90
    {"Native XCopyBits calls: ", &present_state.copies, dec, nullptr},  // 91
    {"Nested screen copies: ", &present_state.nested_screen, dec, nullptr},  // 92
    {"Queued screen copies: ", &present_state.queued_screen, dec, nullptr},  // 93
    {"Deferred attempts: ", &present_state.deferred_attempt, dec, nullptr},  // 94
    {"Deferred successes: ", &present_state.deferred_success, dec, nullptr},  // 95
    {"Deferred drops: ", &present_state.deferred_drop, dec, nullptr},  // 96
    {"Native destination screen flag: ", &present_state.flagged, dec, nullptr},  // 97
    {"Source not captured: ", &present_state.source_miss, dec, nullptr},  // 98
    {"Relay attempts: ", &present_state.relay_attempts, dec, nullptr},  // 99
    {"Verified relay copies: ", &present_state.relay_success, dec, nullptr},  // 100
    {"Relay rejects: ", &present_state.relay_reject, dec, nullptr},  // 101
    {"Relay screen candidates: ", &present_state.relay_present, dec, nullptr},  // 102
    {"Matched screen candidates: ", &present_state.presents, dec, nullptr},  // 103
    {"Successful custom blits: ", &present_state.matches, dec, nullptr},  // 104
    {"Custom pixels submitted: ", &present_state.changed, dec, nullptr},  // 105
    {"Rejected candidates: ", &present_state.misses, dec, nullptr},  // 106
    {"Reject layout: ", &present_state.reject_layout, dec, nullptr},  // 107
    {"Reject rectangle: ", &present_state.reject_rect, dec, nullptr},  // 108
    {"Reject live palette: ", &present_state.reject_palette, dec, nullptr},  // 109
    {"Reject DIB: ", &present_state.reject_dib, dec, nullptr},  // 110
    {"Reject no changed pixels: ", &present_state.reject_empty, dec, nullptr},  // 111
    {"Reject BitBlt: ", &present_state.reject_blit, dec, nullptr},  // 112
    {"Offscreen edge candidates: ", &present_state.edge_candidates, dec, nullptr},  // 113
    {"Offscreen edge successes: ", &present_state.edge_success, dec, nullptr},  // 114
    {"Claimed pixels: ", &render_state.claimed, dec, nullptr},  // 115
    {"Other baby identities: ", &report_zero, dec, nullptr},  // 116
    {"Name read failures: ", &render_state.name_fail, dec, nullptr},  // 117
    {"Save or palette failures: ", &identity_state.save_fail, dec, nullptr},  // 118
    {"Stock baby registrations: ", &identity_state.stock_babies, dec, nullptr},  // 119
    {"Custom baby registrations: ", &identity_state.custom_babies, dec, nullptr},  // 120
    {"Registry full: ", &identity_state.cache_full, dec, nullptr},  // 121
    {"Adopted saves seen: ", &identity_state.saves_seen, dec, nullptr},  // 122
    {"Duplicate internal names: ", &identity_state.duplicate_names, dec, nullptr},  // 123
    {"Exact live name matches: ", &render_state.exact_matches, dec, nullptr},  // 124
    {"Nearby live name matches: ", &render_state.nearby_matches, dec, report_babies},  // 125
    {"Flat records: ", &clothing_state.flat_records, dec, nullptr},  // 126
    {"AddBall records: ", &clothing_state.add_records, dec, nullptr},  // 127
    {"Garment invalid vectors: ", &clothing_state.garment_bad_vector, dec, nullptr},  // 128
    {"Garment invalid records: ", &clothing_state.garment_bad_record, dec, nullptr},  // 129
    {"Garment invalid names: ", &clothing_state.garment_bad_name, dec, nullptr},  // 130
    {"Garment invalid ranges: ", &clothing_state.garment_bad_range, dec, nullptr},  // 131
    {"Garment file failures: ", &clothing_state.garment_file_fail, dec, nullptr},  // 132
    {"Garment palette failures: ", &clothing_state.garment_palette_fail, dec, nullptr},  // 133
    {"Stock primitive skips: ", &clothing_state.stock_primitives_skipped, dec, nullptr},  // 134
    {"Garment files read: ", &clothing_state.garment_reads, dec, nullptr},  // 135
    {"Garment palettes loaded: ", &clothing_state.garment_custom, dec, nullptr},  // 136
    {"Garment lookup rejects: ", &clothing_state.garment_rejects, dec, nullptr},  // 137
    {"Garment ball matches: ", &clothing_state.garment_matches, dec, nullptr},  // 138
    {"Garment conflicts: ", &clothing_state.garment_conflicts, dec, nullptr},  // 139
    {"Custom garment pixels: ", &clothing_state.garment_pixels, dec, report_garments},  // 140
    {"Toy module matches: ", &toy_state.toy_module_matches, dec, nullptr},  // 141
    {"Toy metadata reads: ", &toy_state.toy_reads, dec, nullptr},  // 142
    {"Toy palettes loaded: ", &toy_state.toy_custom, dec, nullptr},  // 143
    {"Toy lookup rejects: ", &toy_state.toy_reject, dec, nullptr},  // 144
    {"Toy captures: ", &render_state.toy_captures, dec, nullptr},  // 145
    {"Toy sidecars read: ", &toy_state.toy_sidecar_reads, dec, nullptr},  // 146
    {"Toy sidecar palettes loaded: ", &toy_state.toy_sidecar_custom, dec, nullptr},  // 147
    {"Toy file failures: ", &toy_state.toy_file_fail, dec, nullptr},  // 148
    {"Toy metadata failures: ", &toy_state.toy_bad_metadata, dec, nullptr},  // 149
    {"Toy palette failures: ", &toy_state.toy_palette_fail, dec, report_toys},  // 150
    {"Clothing hooks installed: ", &patch_state.clothes_ready, dec, nullptr},  // 151
    {"Wigglings+ chained clothing circles: ", &clothing_state.plus_circle_calls, dec, nullptr},  // 152
    {"Clothing conflict site: ", &patch_state.cloth_conflict_site, hex, nullptr},  // 153
    {"Clothing conflict target: ", &patch_state.cloth_conflict_target, hex, nullptr},  // 154
    {"Clothing circles: ", &clothing_state.cloth_circles, dec, nullptr},  // 155
    {"Clothing paint passes: ", &clothing_state.cloth_paints, dec, nullptr},  // 156
    {"Clothing lines: ", &clothing_state.cloth_lines, dec, nullptr},  // 157
    {"Clothing polygons: ", &clothing_state.cloth_polys, dec, nullptr},  // 158
    {"Body overlap checks: ", &clothing_state.cloth_body, dec, nullptr},  // 159
    {"Clothing changed pixels: ", &clothing_state.cloth_diff, dec, nullptr},  // 160
    {"Clothing pixels excluded: ", &clothing_state.cloth_excluded, dec, nullptr},  // 161
    {"Clothing primitive skips: ", &clothing_state.cloth_skips, dec, nullptr},  // 162
    {"Clothing flag read failures: ", &clothing_state.cloth_flag_fail, dec, nullptr},  // 163
    {"Clothing port mismatches: ", &clothing_state.cloth_port_miss, dec, nullptr},  // 164
    {"Mixed endpoints: ", &clothing_state.cloth_mixed, dec, nullptr},  // 165
    {"Verified scratch primitive ports: ", &clothing_state.cloth_scratch, dec, nullptr},  // 166
    {"Disabled: ", &report_zero, dec, nullptr},  // 167
    {"Last native source: ", &present_state.last_src, hex, nullptr},  // 168
    {"Last native destination: ", &present_state.last_dst, hex, nullptr},  // 169
    {"Screen drawport: ", &present_state.last_screen, hex, nullptr},  // 170
    {"Screen DC: ", &present_state.last_dc, hex, nullptr},  // 171
    {"Destination flag: ", &present_state.last_flag, dec, nullptr},  // 172
    {"Stage width: ", &render_state.last_w, dec, nullptr},  // 173
    {"Stage height: ", &render_state.last_h, dec, nullptr},  // 174
    {"Stage rowbytes: ", &render_state.last_stride, dec, nullptr},  // 175
    {"Stage allocation: ", &render_state.last_alloc, dec, nullptr},  // 176
    {"Stage indexed bits: ", &render_state.last_bits, hex, nullptr},  // 177
};

// Stops the build when a row is added or lost without this count being changed too. It checks only
// the number, so two swapped rows or a wrong value pointer pass.
static_assert(sizeof rows / sizeof rows[0] == 177);

// The longest report: every table full of its longest entries, every value at its widest.
// The buffer holds it whole, so that no row or detail line is ever dropped.
constexpr uint32_t text_length(const char *text) {
    // std::strlen is not constexpr, so the length is counted here at compile time. sizeof would
    // not do for Row::label, where it gives the size of the pointer. The terminator is not
    // counted: "\r\n" gives 2.
    uint32_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}
constexpr uint32_t longest(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Both forms reach ten at the largest uint32_t: 4294967295 and 0xFFFFFFFF. A row with a wider type
// would break the sums that use this width.
constexpr uint32_t value_width = 10;   // ten decimal digits, or "0x" and eight hex digits
constexpr uint32_t line_end_length = text_length(line_end);

constexpr uint32_t longest_rows() {
    uint32_t n = 0;
    // Takes each row at its full width whatever its form. "DIB creates: " has 13 characters, so
    // its row counts 13 + 10 + 2 = 25. The detail sections are not included; longest_report adds
    // them.
    for (const Row &row : rows) n += text_length(row.label) + value_width + line_end_length;
    return n;
}

// Mirrors the appends that flushlog makes before its loop, in the same order. The status counts
// 127, the length it is cut to, and palname counts its array size less the terminator, which holds
// as long as palname is terminated inside its array.
constexpr uint32_t longest_header = text_length(header_title) + status_capacity - 1 +
                                    text_length(header_palette) + sizeof palette_state.palname - 1 +
                                    line_end_length;
// One site gives 33 + 12 characters of labels plus two values with their line ends, 2 * (10 + 2),
// so 69 in all.
constexpr uint32_t longest_film_site = text_length(film_address) + text_length(film_count) +
                                       2 * (value_width + line_end_length);
// The first line is a label, a hex value and a line end; the second is a label, three characters
// for each byte of window and a line end. The whole size of window is counted, although
// report_unmatched prints at most 96 bytes of it.
constexpr uint32_t longest_unmatched = text_length(unmatched_pointer) + value_width + line_end_length +
                                       text_length(unmatched_window) +
                                       3 * sizeof render_state.unknown[0].window + line_end_length;
// A name that is no UTF-8 text comes out in UTF-8, at most three bytes for each of its own.
constexpr uint32_t utf8_growth = 3;
// The 5 is the room for save_word in decimal, enough up to 99999, so a wider save_word needs more
// here. The palette name has no growth factor because report_registered appends it unconverted.
// baby_stock is left out of the comparison since its 5 characters are fewer than the 17 of
// baby_ambiguous.
constexpr uint32_t longest_baby =
    text_length(baby_label) + utf8_growth * (sizeof identity_state.registry[0].name - 1) +
    text_length(baby_word) +
    5 + text_length(baby_arrow) +
    longest(sizeof identity_state.registry[0].palette_name - 1, text_length(baby_ambiguous)) +
    line_end_length;
// The two endings have 12 and 25 characters, so this is 25. Both already contain the line break,
// so the garment and toy bounds do not add line_end_length.
constexpr uint32_t longest_end = longest(text_length(custom_end), text_length(stock_end));
constexpr uint32_t longest_garment =
    text_length(garment_label) + utf8_growth * (sizeof clothing_state.garment_cache[0].name - 1) +
    longest_end;
constexpr uint32_t longest_toy =
    text_length(toy_label) + sizeof toy_state.toy_cache[0].path - 1 + longest_end;

// Adds up a report in which the tables are filled to capacity. This is a true bound only because
// the section loops stop at these same capacities, so a loop limit and its factor here have to
// change together. A new detail section needs its own term.
constexpr uint32_t longest_report =
    longest_header + longest_rows() + film_site_capacity * longest_film_site +
    unknown_capacity * longest_unmatched + registry_capacity * longest_baby +
    garment_capacity * longest_garment + toy_capacity * longest_toy;

// The last byte of msg is kept for the terminator, which leaves 0x80000 - 1 = 524287 characters.
// logstr drops a text that does not fit as a whole, so without this check a raised capacity or a
// longer label could make lines vanish from the log without an error.
static_assert(longest_report <= report_capacity - 1, "the report buffer holds the longest report");

}  // namespace

// Needs a non-null, terminated status. The text is put together in the single global buffer
// report, so two calls must not overlap. Counters are read one after another, so values that
// change meanwhile can disagree between rows.
void flushlog(const char *status) {
    char line_of_status[status_capacity];
    // strncpy writes no terminator when status has 127 characters or more, so the next line sets
    // one. The cut keeps the status within the room that longest_header allows: a status of 200
    // characters loses its last 73.
    std::strncpy(line_of_status, status, status_capacity - 1);
    line_of_status[status_capacity - 1] = '\0';
    // Has to come before the first append: logstr adds to what the buffer holds, and without the
    // reset each report would follow the previous one until the buffer was full.
    log_reset();
    logstr(header_title);
    logstr(line_of_status);
    logstr(header_palette);
    logstr(palette_state.palname);
    logstr(line_end);
    for (const Row &row : rows) {
        if (row.form == hex) loghex(row.label, *row.value);
        else line(row.label, *row.value);
        if (row.details) row.details();
    }
    hand_report(entry_state.logpath, report.msg, report.loglen);
}
