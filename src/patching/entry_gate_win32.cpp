/*
 * Decides whether the running executable is the expected build, and logs the details of its
 * entries. game_memory lets wg_check_site read game addresses through safe, which reports an
 * unreadable range as failure. build_gate stops at the first mismatch, while gate_diagnostic walks
 * the same kinds without judging them, logging expected and live bytes and, for a branch, where it
 * leads.
 */
#include "patching/entry_gate_win32.h"

#include <windows.h>

#include "entry/file_names.h"
#include "entry/report_text.h"
#include "entry/trace_log.h"
#include "os/os_layer.h"
#include "patching/detour_bytes.h"
#include "patching/entry_signatures.h"
#include "patching/guarded_read_win32.h"

constexpr uint32_t sig_capacity = 8;

static int read_game(const void *, uint32_t address, void *out, uint32_t length) {
    return safe(address, out, length);
}

const CodeSource game_memory = {read_game, nullptr};

uint32_t game_base() { return uint32_t(uintptr_t(GetModuleHandleA(nullptr))); }

int sig(uint32_t address, const uint8_t *expected, uint32_t length) {
    if (expected == nullptr || length < 1 || length > sig_capacity) return 0;
    return wg_check_site(game_memory, {Expect::bytes, address, length, expected, 0, nullptr}, nullptr);
}

static void log_bytes(const uint8_t *bytes, uint32_t length) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < length; ++i) {
        // High nibble first, so 0xE8 prints as E8 and a space; the final zero ends the string for
        // logstr.
        char pair[4] = {hex[bytes[i] >> 4], hex[bytes[i] & 0xF], ' ', '\0'};
        logstr(pair);
    }
}

// The result says whether the live bytes could be read and logged, not whether they match:
// differing bytes still give 1.
int entry_diagnostic(uint32_t address, const uint8_t *expected, uint32_t length) {
    if (expected == nullptr || length < 1 || length > sig_capacity) return 0;
    loghex("Entry address: ", address);
    uint8_t live[sig_capacity];
    if (!safe(address, live, length)) {
        logstr("Entry read failed\r\n");
        return 0;
    }
    logstr("Expected / actual bytes: ");
    log_bytes(expected, length);
    logstr(" / ");
    log_bytes(live, length);
    logstr("\r\n");
    // The length test protects the displacement: with fewer than 5 bytes read, part of live[1] to
    // live[4] would be uninitialised.
    if ((live[0] == op_call || live[0] == op_jump) && length >= branch_size) {
        uint32_t destination = branch_destination(live, address);
        loghex("Existing branch target: ", destination);
        HMODULE module = nullptr;
        // The lookup leaves the module's reference count unchanged, so no release is due. A
        // destination outside every loaded module ends the report here, still with 1.
        if (!os.get_module_handle_ex(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     reinterpret_cast<LPCSTR>(uintptr_t(destination)), &module) ||
            module == nullptr)
            return 1;
        char name[path_capacity];
        if (module_file_name(module, name) == 0) return 1;   // none, or cut short
        logstr("Branch target module: ");
        logname(name);
        logstr("\r\n");
    }
    return 1;
}

int build_gate() {
    // The base is compared first because the entries are checked at fixed addresses, which fit the
    // game only when it is loaded at game_image_base.
    if (game_base() != game_image_base) return 0;
    for (uint32_t kind : gate_kinds) {
        SiteExpectation entry;
        if (!entry_expectation(kind, &entry) || !wg_check_site(game_memory, entry, nullptr)) return 0;
    }
    return 1;
}

void gate_diagnostic() {
    log_reset();
    loghex("Executable base: ", game_base());
    for (uint32_t kind : gate_kinds) {
        EntrySignature row;
        // A kind without a signature is skipped, and a failed read does not stop the remaining
        // entries from being logged.
        if (entry_signature(kind, &row)) entry_diagnostic(row.address, row.expected, row.length);
    }
}
