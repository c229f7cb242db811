// Detours and call-site rewrites against the stand-in game's code at its fixed addresses,
// under Wine: every entry kind is set up, installed, called through its handler and its
// trampoline, and removed; every refusal and every injected failure leaves the game's
// bytes as they were. Also the build gate and the entry diagnostic on the intact build.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "entry/report_text.h"
#include "harness.h"
#include "os/os_layer.h"
#include "patching/detour_bytes.h"
#include "patching/entry_gate_win32.h"
#include "patching/entry_signatures.h"
#include "patching/guarded_read_win32.h"
#include "patching/native_detour_win32.h"
#include "patching_game.h"

using game::addr;
using game::code;

// Handlers for the detours, one per kind. Each is entered by the jump at the game's entry
// with the caller's stack and registers, calls the game's routine through its trampoline
// with them unchanged, keeps the result and returns it to the caller:
//   pop the caller's return address, call the trampoline (which sees the same arguments
//   at the same places and removes them itself if its convention says so), push the
//   return address back and return. ECX and EDX are passed through untouched.
struct Pass {
    uint32_t trampoline;
    uint32_t calls;
    uint32_t return_address;
    uint32_t result;
    uint32_t ecx;
};
extern "C" Pass pass_state[11];
Pass pass_state[11];

asm(R"(
    .macro PASS k
    .text
    .globl _pass_\k
_pass_\k:
    movl %ecx, _pass_state + 20 * \k + 16
    incl _pass_state + 20 * \k + 4
    popl _pass_state + 20 * \k + 8
    call *(_pass_state + 20 * \k)
    movl %eax, _pass_state + 20 * \k + 12
    pushl _pass_state + 20 * \k + 8
    ret
    .endm
    PASS 1
    PASS 2
    PASS 3
    PASS 4
    PASS 5
    PASS 6
    PASS 7
    PASS 8
    PASS 9
    PASS 10
)");
extern "C" void pass_1(), pass_2(), pass_3(), pass_4(), pass_5(), pass_6(), pass_7(), pass_8(),
    pass_9(), pass_10();
static void (*const pass_handlers[11])() = {nullptr, pass_1, pass_2, pass_3, pass_4, pass_5,
                                            pass_6, pass_7, pass_8, pass_9, pass_10};

namespace {

constexpr uint32_t window = 16;   // bytes compared around each entry

struct Snapshot {
    uint8_t bytes[window];
};

Snapshot snap(uint32_t address) {
    Snapshot s;
    std::memcpy(s.bytes, code(address), window);
    return s;
}

bool same(const Snapshot &a, uint32_t address) {
    return std::memcmp(a.bytes, code(address), window) == 0;
}

EntrySignature row_of(uint32_t kind) {
    EntrySignature row{};
    entry_signature(kind, &row);
    return row;
}

const game::Routine &routine_of(uint32_t kind) { return game::routines[kind - 1]; }

// The game's code pages start execute-read, as in the real executable.
void make_code_read_only() {
    for (uint32_t kind = 1; kind <= 10; ++kind) {
        DWORD old = 0;
        VirtualProtect(code(row_of(kind).address), 1, PAGE_EXECUTE_READ, &old);
    }
}

uint32_t state_of(const void *p) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) != sizeof info) return 0xFFFFFFFF;
    return info.State;
}

// Fault injection: counters of the module's system services, and which call fails.
struct Faults {
    int allocs, frees, protects, flushes, queries;
    int fail_alloc;           // 1: every allocation fails
    int fail_protect_at;      // fail the n-th protection change (1-based), 0: never
    int fail_flush_at;        // fail the n-th flush
    int fail_query_after_write;     // fail page checks once the code was made writable
    int change_byte_after_write;    // another writer changes the jump before it is read back
    uint32_t watched;         // target of the install under test
    void *last_block;
    void *freed_block;
};
Faults faults;

LPVOID WINAPI fake_alloc(LPVOID at, SIZE_T size, DWORD type, DWORD protect) {
    ++faults.allocs;
    if (faults.fail_alloc) return nullptr;
    faults.last_block = VirtualAlloc(at, size, type, protect);
    return faults.last_block;
}
BOOL WINAPI fake_free(LPVOID at, SIZE_T size, DWORD type) {
    ++faults.frees;
    faults.freed_block = at;
    return VirtualFree(at, size, type);
}
BOOL WINAPI fake_protect(LPVOID at, SIZE_T size, DWORD protect, PDWORD old) {
    ++faults.protects;
    if (faults.protects == faults.fail_protect_at) return FALSE;
    return VirtualProtect(at, size, protect, old);
}
BOOL WINAPI fake_flush(HANDLE process, LPCVOID at, SIZE_T size) {
    ++faults.flushes;
    if (faults.flushes == faults.fail_flush_at) return FALSE;
    return FlushInstructionCache(process, at, size);
}
SIZE_T WINAPI fake_query(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    ++faults.queries;
    bool written = faults.protects >= 1 && addr(at) == faults.watched;
    if (written && faults.fail_query_after_write) return 0;
    if (written && faults.change_byte_after_write) {
        faults.change_byte_after_write = 0;
        code(faults.watched)[1] ^= 0x40;   // the jump now leads elsewhere
    }
    return VirtualQuery(at, info, size);
}

void inject() {
    std::memset(&faults, 0, sizeof faults);
    os.virtual_alloc = fake_alloc;
    os.virtual_free = fake_free;
    os.virtual_protect = fake_protect;
    os.flush_instruction_cache = fake_flush;
    os.virtual_query = fake_query;
}

void args_for(uint32_t kind, uint32_t *a) {
    for (int i = 0; i < 8; ++i) a[i] = 0x1000u * kind + 17u * uint32_t(i) + 1u;
}

// The object a method is called on; its contents do not matter to the recorders.
uint8_t object[64];

}  // namespace

TEST_CASE(stand_in_carries_every_expected_prologue) {
    make_code_read_only();
    for (uint32_t kind = 1; kind <= 10; ++kind) {
        EntrySignature row = row_of(kind);
        CHECK_EQ(sig(row.address, row.expected, row.length < 8 ? row.length : 8), 1);
        CHECK(std::memcmp(code(row.address), row.expected, row.length) == 0);
    }
    CHECK_EQ(game_base(), 0x400000u);
    CHECK_EQ(build_gate(), 1);
}

TEST_CASE(every_kind_detours_calls_through_and_removes) {
    for (uint32_t kind = 1; kind <= 10; ++kind) {
        std::printf("  kind %u\n", kind);
        const game::Routine &r = routine_of(kind);
        EntrySignature row = row_of(kind);
        game::prepare(r);
        uint32_t a[8];
        args_for(kind, a);
        const uint32_t want = game::expected_result(r, object, a);
        Snapshot before = snap(row.address);
        const DWORD protect_before = game::protection(row.address);

        // The routine itself, not yet detoured.
        CHECK_EQ(game::call(r, row.address, object, a), want);
        CHECK(game::seen_matches(r, object, a));

        DetourRecord record = {};
        const void *handler = reinterpret_cast<const void *>(pass_handlers[kind]);
        CHECK_EQ(wg15_setup_detour(&record, kind, handler), 1);
        CHECK_EQ(record.target, row.address);
        CHECK_EQ(record.replacement, addr(handler));
        CHECK_EQ(record.length, row.length);
        CHECK(std::memcmp(record.saved, row.expected, row.length) == 0);
        CHECK(record.trampoline == nullptr);
        CHECK_EQ(record.installed, 0);
        CHECK(same(before, row.address));   // set-up writes nothing

        CHECK_EQ(wg15_install_detour(&record), 1);
        CHECK_EQ(record.installed, 1);
        CHECK(record.trampoline != nullptr);
        uint8_t *at = code(row.address);
        CHECK_EQ(at[0], 0xE9);
        CHECK_EQ(branch_destination(at, row.address), addr(handler));
        for (uint32_t i = 5; i < row.length; ++i) CHECK_EQ(at[i], 0x90);
        CHECK(std::memcmp(at + row.length, before.bytes + row.length, window - row.length) == 0);
        CHECK_EQ(game::protection(row.address), protect_before);   // protection restored
        const uint8_t *t = record.trampoline;
        CHECK(std::memcmp(t, row.expected, row.length) == 0);
        CHECK_EQ(jump_matches(t + row.length, addr(t) + row.length, row.address + row.length), 1);
        CHECK_EQ(t[row.length + 5], 0xCC);
        CHECK_EQ(game::protection(addr(t)), DWORD(PAGE_EXECUTE_READWRITE));
        // Installing it a second time is refused and changes nothing.
        Snapshot patched = snap(row.address);
        DetourRecord installed = record;
        CHECK_EQ(wg15_install_detour(&record), 0);
        CHECK(std::memcmp(&installed, &record, sizeof record) == 0);
        CHECK(same(patched, row.address));

        // A call of the game's entry reaches the handler, which runs the game's routine
        // through the trampoline with the same arguments and passes its result on.
        Pass &p = pass_state[kind];
        std::memset(&p, 0, sizeof p);
        p.trampoline = addr(record.trampoline);
        std::memset(&game::seen, 0, sizeof game::seen);
        uint32_t got = game::call(r, row.address, object, a);
        CHECK_EQ(got, want);
        CHECK_EQ(p.calls, 1u);
        CHECK_EQ(p.result, want);
        CHECK_EQ(game::seen.calls, 1);
        CHECK(game::seen_matches(r, object, a));
        if (r.thiscall) CHECK_EQ(p.ecx, addr(object));
        uint32_t b[8];
        args_for(kind + 20, b);   // and again with other arguments
        CHECK_EQ(game::call(r, row.address, object + 4, b),
                 game::expected_result(r, object + 4, b));
        CHECK(game::seen_matches(r, object + 4, b));
        CHECK_EQ(p.calls, 2u);

        CHECK_EQ(wg15_remove_detour(&record), 1);
        CHECK_EQ(record.installed, 0);
        CHECK(same(before, row.address));
        CHECK_EQ(game::protection(row.address), protect_before);
        CHECK(record.trampoline == t);   // kept

        // The entry runs the game's routine directly again; the handler is not reached.
        std::memset(&game::seen, 0, sizeof game::seen);
        CHECK_EQ(game::call(r, row.address, object, a), want);
        CHECK_EQ(p.calls, 2u);
        CHECK_EQ(game::seen.calls, 1);
        // A handler that kept the trampoline still runs the game's routine with it.
        std::memset(&game::seen, 0, sizeof game::seen);
        CHECK_EQ(game::call(r, addr(record.trampoline), object, b),
                 game::expected_result(r, object, b));
        CHECK_EQ(game::seen.calls, 1);
        CHECK(game::seen_matches(r, object, b));

        // A removed record is spent: neither set up nor installed again.
        DetourRecord spent = record;
        CHECK_EQ(wg15_install_detour(&record), 0);
        CHECK_EQ(wg15_setup_detour(&record, kind, handler), 0);
        CHECK(std::memcmp(&spent, &record, sizeof record) == 0);
        CHECK(same(before, row.address));
        CHECK_EQ(wg15_remove_detour(&record), 1);   // not installed: nothing to do
        CHECK(same(before, row.address));
    }
}

TEST_CASE(nine_byte_prologue_gives_one_jump_four_nops_and_fifteen_byte_trampoline) {
    EntrySignature row = row_of(8);
    CHECK_EQ(row.length, 9);
    Snapshot before = snap(row.address);
    DetourRecord record = {};
    CHECK_EQ(wg15_setup_detour(&record, 8, reinterpret_cast<const void *>(pass_8)), 1);
    CHECK_EQ(wg15_install_detour(&record), 1);
    const uint8_t *at = code(row.address);
    CHECK_EQ(jump_matches(at, row.address, addr(reinterpret_cast<const void *>(pass_8))), 1);
    const uint8_t nops[4] = {0x90, 0x90, 0x90, 0x90};
    CHECK(std::memcmp(at + 5, nops, 4) == 0);
    CHECK_EQ(at[9], before.bytes[9]);   // the instruction after the prologue is untouched
    const uint8_t *t = record.trampoline;
    CHECK(std::memcmp(t, film_sig, 9) == 0);
    CHECK_EQ(jump_matches(t + 9, addr(t) + 9, row.address + 9), 1);
    CHECK_EQ(t[14], 0xCC);
    for (uint32_t i = 15; i < trampoline_block_size; ++i) CHECK_EQ(t[i], 0);   // unused
    CHECK_EQ(wg15_remove_detour(&record), 1);
    CHECK(same(before, row.address));
}

TEST_CASE(set_up_refusals_change_nothing) {
    const void *handler = reinterpret_cast<const void *>(pass_1);
    Snapshot before = snap(stage_draw_entry);

    // A record already installed, and one already removed (trampoline kept).
    DetourRecord installed = {};
    CHECK_EQ(wg15_setup_detour(&installed, 1, handler), 1);
    CHECK_EQ(wg15_install_detour(&installed), 1);
    Snapshot patched = snap(stage_draw_entry);
    DetourRecord copy = installed;
    CHECK_EQ(wg15_setup_detour(&installed, 1, handler), 0);
    CHECK_EQ(wg15_setup_detour(&installed, 2, handler), 0);
    CHECK(std::memcmp(&copy, &installed, sizeof copy) == 0);
    CHECK(same(patched, stage_draw_entry));
    CHECK_EQ(wg15_remove_detour(&installed), 1);
    CHECK(same(before, stage_draw_entry));
    DetourRecord removed = installed;
    CHECK_EQ(wg15_setup_detour(&removed, 1, handler), 0);

    struct Case {
        const char *name;
        DetourRecord *record;
        uint32_t kind;
        const void *replacement;
    };
    DetourRecord fresh = {};
    const Case cases[] = {
        {"null record", nullptr, 1, handler},
        {"null replacement", &fresh, 1, nullptr},
        {"kind 0", &fresh, 0, handler},
        {"kind 11", &fresh, 11, handler},
        {"kind 0xFFFFFFFF", &fresh, 0xFFFFFFFF, handler},
    };
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        CHECK_EQ(wg15_setup_detour(c.record, c.kind, c.replacement), 0);
        DetourRecord zero = {};
        CHECK(std::memcmp(&fresh, &zero, sizeof zero) == 0);
    }
    for (uint32_t kind = 1; kind <= 10; ++kind) {   // no entry was touched
        EntrySignature row = row_of(kind);
        CHECK(std::memcmp(code(row.address), row.expected, row.length) == 0);
    }

    // Live bytes that differ from the table, at each position of a prologue.
    for (uint32_t kind : {1u, 5u, 8u}) {
        EntrySignature row = row_of(kind);
        for (uint32_t i = 0; i < row.length; ++i) {
            uint8_t changed = uint8_t(row.expected[i] ^ 0x01);
            CHECK(game::poke(row.address + i, &changed, 1));
            Snapshot altered = snap(row.address);
            DetourRecord record = {};
            CHECK_EQ(wg15_setup_detour(&record, kind, handler), 0);
            CHECK_EQ(record.target, 0u);
            CHECK(same(altered, row.address));
            CHECK(game::poke(row.address + i, row.expected + i, 1));
        }
    }
}

TEST_CASE(install_refusals_change_nothing) {
    const void *handler = reinterpret_cast<const void *>(pass_2);
    EntrySignature row = row_of(2);
    Snapshot before = snap(row.address);
    DetourRecord good = {};
    CHECK_EQ(wg15_setup_detour(&good, 2, handler), 1);

    struct Case {
        const char *name;
        void (*spoil)(DetourRecord &);
    };
    const Case cases[] = {
        {"target 0", [](DetourRecord &r) { r.target = 0; }},
        {"replacement 0", [](DetourRecord &r) { r.replacement = 0; }},
        {"installed", [](DetourRecord &r) { r.installed = 1; }},
        {"trampoline set", [](DetourRecord &r) { r.trampoline = reinterpret_cast<uint8_t *>(&r); }},
        {"length 4", [](DetourRecord &r) { r.length = 4; }},
        {"length 10", [](DetourRecord &r) { r.length = 10; }},
        {"saved differs from live", [](DetourRecord &r) { r.saved[3] ^= 0x10; }},
    };
    inject();
    for (const Case &c : cases) {
        std::printf("  %s\n", c.name);
        DetourRecord record = good;
        c.spoil(record);
        DetourRecord spoiled = record;
        CHECK_EQ(wg15_install_detour(&record), 0);
        CHECK(std::memcmp(&spoiled, &record, sizeof record) == 0);
        CHECK(same(before, row.address));
    }
    CHECK_EQ(faults.allocs, 0);     // refused before any allocation
    CHECK_EQ(faults.protects, 0);   // and before any protection change
    CHECK_EQ(wg15_install_detour(nullptr), 0);
    os_reset();

    // The game's bytes change between set-up and install (another module patched the
    // entry): the install is refused without writing.
    uint8_t other[5];
    build_branch(other, op_jump, row.address, addr(&object));
    CHECK(game::poke(row.address, other, 5));
    Snapshot theirs = snap(row.address);
    inject();
    CHECK_EQ(wg15_install_detour(&good), 0);
    CHECK(same(theirs, row.address));
    CHECK_EQ(faults.allocs, 0);
    CHECK_EQ(faults.protects, 0);
    os_reset();
    CHECK(game::poke(row.address, before.bytes, 5));
    CHECK(same(before, row.address));
}

TEST_CASE(injected_failures_during_install_leave_the_original_bytes) {
    struct Case {
        const char *name;
        void (*arm)();
        bool allocates;   // a block was taken (and must be given back)
        int protects;     // protection changes made: 2 when the jump was written and undone
    };
    const Case cases[] = {
        {"VirtualAlloc fails", [] { faults.fail_alloc = 1; }, false, 0},
        {"trampoline flush fails", [] { faults.fail_flush_at = 1; }, true, 0},
        {"VirtualProtect fails", [] { faults.fail_protect_at = 1; }, true, 1},
        {"read-back cannot read", [] { faults.fail_query_after_write = 1; }, true, 2},
        {"read-back finds another jump", [] { faults.change_byte_after_write = 1; }, true, 2},
        {"entry flush fails", [] { faults.fail_flush_at = 2; }, true, 2},
    };
    for (uint32_t kind : {1u, 5u, 8u}) {
        EntrySignature row = row_of(kind);
        const void *handler = reinterpret_cast<const void *>(pass_handlers[kind]);
        for (const Case &c : cases) {
            std::printf("  kind %u: %s\n", kind, c.name);
            Snapshot before = snap(row.address);
            const DWORD protect_before = game::protection(row.address);
            DetourRecord record = {};
            CHECK_EQ(wg15_setup_detour(&record, kind, handler), 1);
            DetourRecord set_up = record;
            inject();
            faults.watched = row.address;
            c.arm();
            CHECK_EQ(wg15_install_detour(&record), 0);
            int protects = faults.protects;
            os_reset();
            CHECK(same(before, row.address));
            CHECK_EQ(game::protection(row.address), protect_before);
            CHECK(std::memcmp(&set_up, &record, sizeof record) == 0);   // still only set up
            if (c.allocates) {
                CHECK_EQ(faults.frees, 1);
                CHECK(faults.freed_block == faults.last_block);
                CHECK_EQ(state_of(faults.last_block), DWORD(MEM_FREE));
            } else {
                CHECK_EQ(faults.frees, 0);
            }
            CHECK_EQ(protects, c.protects);
            // Nothing was left behind: the same record installs cleanly afterwards.
            CHECK_EQ(wg15_install_detour(&record), 1);
            CHECK_EQ(jump_matches(code(row.address), row.address, addr(handler)), 1);
            CHECK_EQ(wg15_remove_detour(&record), 1);
            CHECK(same(before, row.address));
        }
    }
}

TEST_CASE(remove_refusals) {
    EntrySignature row = row_of(4);
    Snapshot before = snap(row.address);
    CHECK_EQ(wg15_remove_detour(nullptr), 0);
    DetourRecord never = {};
    CHECK_EQ(wg15_remove_detour(&never), 1);   // never installed
    CHECK(same(before, row.address));

    DetourRecord record = {};
    CHECK_EQ(wg15_setup_detour(&record, 4, reinterpret_cast<const void *>(pass_4)), 1);
    CHECK_EQ(wg15_install_detour(&record), 1);
    Snapshot patched = snap(row.address);
    inject();
    faults.fail_protect_at = 1;
    CHECK_EQ(wg15_remove_detour(&record), 0);   // the detour stays in place
    os_reset();
    CHECK_EQ(record.installed, 1);
    CHECK(same(patched, row.address));
    CHECK_EQ(wg15_remove_detour(&record), 1);
    CHECK(same(before, row.address));
}

TEST_CASE(three_detours_coexist_and_come_out_independently) {
    const uint32_t kinds[3] = {1, 5, 2};
    Snapshot before[3];
    for (int i = 0; i < 3; ++i) before[i] = snap(row_of(kinds[i]).address);
    for (int i = 0; i < 3; ++i) {
        hooks[i] = DetourRecord{};
        CHECK_EQ(wg15_setup_detour(&hooks[i], kinds[i],
                                   reinterpret_cast<const void *>(pass_handlers[kinds[i]])), 1);
    }
    CHECK_EQ(wg15_install_detour(&hooks[0]), 1);
    CHECK_EQ(wg15_install_detour(&hooks[1]), 1);
    inject();
    faults.fail_alloc = 1;
    CHECK_EQ(wg15_install_detour(&hooks[2]), 0);
    os_reset();
    // The two installed ones stay in place; the failed one left its entry alone.
    CHECK_EQ(code(stage_draw_entry)[0], 0xE9);
    CHECK_EQ(code(baby_draw_entry)[0], 0xE9);
    CHECK(same(before[2], xcopy_entry));
    CHECK_EQ(wg15_remove_detour(&hooks[1]), 1);
    CHECK_EQ(wg15_remove_detour(&hooks[0]), 1);
    for (int i = 0; i < 3; ++i) CHECK(same(before[i], row_of(kinds[i]).address));
    CHECK_EQ(build_gate(), 1);
    for (DetourRecord &h : hooks) h = DetourRecord{};
}

// A rewritten call site: the ball's circle call at 0x48D9EB inside a routine of the game.
namespace {

constexpr uint32_t circle_site = 0x48D9EB;
constexpr uint32_t circle_routine = 0x4A5B8B;
int circle_handler_calls = 0;
uint32_t circle_handler_self = 0, circle_handler_block = 0;

uint32_t __thiscall circle_handler(void *self, uint32_t block) {
    ++circle_handler_calls;
    circle_handler_self = addr(self);
    circle_handler_block = block;
    return 0x5EC0u + block;
}

}  // namespace

extern "C" uint32_t __thiscall wg_site_circle(void *self, uint32_t block);

TEST_CASE(call_site_rewrite_reaches_the_new_handler_and_restores) {
    game::Routine circle = {0, WG_SLOT_CIRCLE, 1, true};
    game::prepare(circle);
    uint8_t saved[5];
    CHECK_EQ(safe(circle_site, saved, 5), 1);
    CHECK_EQ(saved[0], 0xE8);
    CHECK_EQ(branch_destination(saved, circle_site), circle_routine);
    const DWORD protect_before = game::protection(circle_site);

    const uint32_t block = 0x2468;
    CHECK_EQ(wg_site_circle(object, block), game::result_of(addr(object), &block, 1));
    CHECK_EQ(game::seen.calls, 1);

    uint8_t patch[5];
    CHECK_EQ(build_branch(patch, op_call, circle_site, addr(reinterpret_cast<void *>(&circle_handler))), 1);
    CHECK_EQ(cloth_patch_write(circle_site, patch, nullptr), 1);
    CHECK(std::memcmp(code(circle_site), patch, 5) == 0);
    CHECK_EQ(game::protection(circle_site), protect_before);
    CHECK_EQ(wg_site_circle(object, block), 0x5EC0u + block);
    CHECK_EQ(circle_handler_calls, 1);
    CHECK_EQ(circle_handler_self, addr(object));
    CHECK_EQ(circle_handler_block, block);
    CHECK_EQ(game::seen.calls, 1);   // the game's circle routine was not reached

    CHECK_EQ(cloth_patch_write(circle_site, saved, nullptr), 1);
    CHECK(std::memcmp(code(circle_site), saved, 5) == 0);
    CHECK_EQ(wg_site_circle(object, block), game::result_of(addr(object), &block, 1));
    CHECK_EQ(game::seen.calls, 2);
    CHECK_EQ(circle_handler_calls, 1);

    // A failed protection change writes nothing; a failed flush is reported.
    inject();
    faults.fail_protect_at = 1;
    CHECK_EQ(cloth_patch_write(circle_site, patch, nullptr), 0);
    CHECK(std::memcmp(code(circle_site), saved, 5) == 0);
    std::memset(&faults, 0, sizeof faults);
    faults.fail_flush_at = 1;
    CHECK_EQ(cloth_patch_write(circle_site, patch, nullptr), 0);
    CHECK(std::memcmp(code(circle_site), patch, 5) == 0);   // written, not read back
    CHECK_EQ(faults.protects, 2);                          // protection put back
    os_reset();
    CHECK_EQ(cloth_patch_write(circle_site, saved, nullptr), 1);
    // With the site's own bytes given, a failed flush writes them back before the protection
    // goes back, so no second protection change is needed for it.
    inject();
    faults.fail_flush_at = 1;
    faults.fail_protect_at = 2;
    CHECK_EQ(cloth_patch_write(circle_site, patch, saved), 0);
    CHECK(std::memcmp(code(circle_site), saved, 5) == 0);
    os_reset();
    CHECK_EQ(cloth_patch_write(circle_site, saved, nullptr), 1);
    CHECK(std::memcmp(code(circle_site), saved, 5) == 0);
    CHECK_EQ(cloth_patch_write(0, saved, nullptr), 0);
    CHECK_EQ(cloth_patch_write(circle_site, nullptr, nullptr), 0);
}

TEST_CASE(signature_test_takes_one_to_eight_bytes) {
    const struct { uint32_t address; const uint8_t *expected; uint32_t length; int result; } cases[] = {
        {stage_draw_entry, stage_sig, 6, 1},
        {stage_draw_entry, stage_sig, 1, 1},
        {film_entry, film_sig, 8, 1},
        {film_entry, film_sig, 9, 0},         // more than 8
        {stage_draw_entry, stage_sig, 0, 0},
        {stage_draw_entry, xcopy_sig, 6, 0},  // last byte differs
        {stage_draw_entry + 1, stage_sig, 6, 0},
        {stage_draw_entry, nullptr, 6, 0},
        {0, stage_sig, 6, 0},
        {0x7FFE0000 + 0x10000, stage_sig, 6, 0},   // nothing mapped there
    };
    for (const auto &c : cases) CHECK_EQ(sig(c.address, c.expected, c.length), c.result);
}

TEST_CASE(build_gate_refuses_one_changed_byte_in_baby_draw) {
    EntrySignature baby = row_of(5);
    for (uint32_t i = 0; i < baby.length; ++i) {
        uint8_t changed = uint8_t(baby.expected[i] + 1);
        CHECK(game::poke(baby.address + i, &changed, 1));
        CHECK_EQ(build_gate(), 0);
        CHECK(game::poke(baby.address + i, baby.expected + i, 1));
    }
    CHECK_EQ(build_gate(), 1);

    uint8_t changed = 0xFD;
    CHECK(game::poke(baby.address + 6, &changed, 1));
    gate_diagnostic();
    CHECK_STR(report.msg,
              "Executable base: 0x00400000\r\n"
              "Entry address: 0x004F7687\r\n"
              "Expected / actual bytes: 55 8B EC 83 EC 78  / 55 8B EC 83 EC 78 \r\n"
              "Entry address: 0x005887A0\r\n"
              "Expected / actual bytes: 55 8B EC 51 89 4D FC  / 55 8B EC 51 89 4D FD \r\n"
              "Entry address: 0x0047A2D8\r\n"
              "Expected / actual bytes: 55 8B EC 83 EC 64  / 55 8B EC 83 EC 64 \r\n");
    CHECK(game::poke(baby.address + 6, baby.expected + 6, 1));
    CHECK_EQ(build_gate(), 1);
}

namespace {

uint32_t gate_reads[3];
SIZE_T WINAPI gate_query(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    for (int i = 0; i < 3; ++i)
        if (addr(at) == row_of(gate_kinds[i]).address) ++gate_reads[i];
    return VirtualQuery(at, info, size);
}

}  // namespace

TEST_CASE(build_gate_checks_in_order_and_stops_at_the_first_mismatch) {
    const struct { uint32_t broken_kind; uint32_t reads[3]; } cases[] = {
        {0, {1, 1, 1}},   // nothing broken: all three read
        {1, {1, 0, 0}},
        {5, {1, 1, 0}},
        {2, {1, 1, 1}},
    };
    for (const auto &c : cases) {
        EntrySignature row{};
        uint8_t changed = 0;
        if (c.broken_kind) {
            row = row_of(c.broken_kind);
            changed = uint8_t(row.expected[2] ^ 0xFF);
            CHECK(game::poke(row.address + 2, &changed, 1));
        }
        std::memset(gate_reads, 0, sizeof gate_reads);
        os.virtual_query = gate_query;
        CHECK_EQ(build_gate(), c.broken_kind ? 0 : 1);
        os_reset();
        for (int i = 0; i < 3; ++i) CHECK_EQ(gate_reads[i], c.reads[i]);
        if (c.broken_kind) CHECK(game::poke(row.address + 2, row.expected + 2, 1));
    }
}

namespace {

BOOL WINAPI no_module(DWORD, LPCSTR, HMODULE *out) {
    *out = nullptr;
    return FALSE;
}

}  // namespace

TEST_CASE(entry_diagnostic_text) {
    // A relative call and a jump at an entry, leading into this program, into memory of
    // no module, and with the module look-up failing; an entry that cannot be read.
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    uint8_t *loose = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 0x1000, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    const uint32_t inside = addr(reinterpret_cast<void *>(&circle_handler));
    EntrySignature row = row_of(10);
    Snapshot before = snap(row.address);
    struct Case {
        uint8_t opcode;
        uint32_t destination;
        bool fail_lookup;
        bool names_module;
    };
    const Case cases[] = {
        {op_jump, inside, false, true},
        {op_call, inside, false, true},
        {op_jump, addr(loose), false, false},
        {op_jump, inside, true, false},
    };
    for (const Case &c : cases) {
        uint8_t branch[5];
        build_branch(branch, c.opcode, row.address, c.destination);
        CHECK(game::poke(row.address, branch, 5));
        if (c.fail_lookup) os.get_module_handle_ex = no_module;
        log_reset();
        CHECK_EQ(entry_diagnostic(row.address, row.expected, row.length), 1);
        os_reset();
        char want[2048];
        int n = std::snprintf(want, sizeof want,
                              "Entry address: 0x004768DC\r\n"
                              "Expected / actual bytes: 55 8B EC 83 EC 18  / %02X %02X %02X %02X "
                              "%02X 18 \r\n"
                              "Existing branch target: 0x%08X\r\n",
                              branch[0], branch[1], branch[2], branch[3], branch[4],
                              c.destination);
        if (c.names_module)
            std::snprintf(want + n, sizeof want - n, "Branch target module: %s\r\n", exe);
        CHECK_STR(report.msg, want);
        CHECK(game::poke(row.address, before.bytes, 5));
    }
    VirtualFree(loose, 0, MEM_RELEASE);

    log_reset();
    CHECK_EQ(entry_diagnostic(0, stage_sig, 6), 0);
    CHECK_STR(report.msg, "Entry address: 0x00000000\r\nEntry read failed\r\n");
    log_reset();
    CHECK_EQ(entry_diagnostic(film_entry, film_sig, 8), 1);
    CHECK_STR(report.msg, "Entry address: 0x004ABC89\r\n"
                          "Expected / actual bytes: 55 8B EC 81 EC A4 01 00  / "
                          "55 8B EC 81 EC A4 01 00 \r\n");
    log_reset();
    CHECK_EQ(entry_diagnostic(film_entry, film_sig, 9), 0);   // more than 8 bytes
    CHECK_EQ(entry_diagnostic(film_entry, nullptr, 6), 0);
    CHECK_STR(report.msg, "");
}

HARNESS_MAIN()
