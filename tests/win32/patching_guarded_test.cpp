// Guarded reads under Wine: readable memory is copied whole; reserved, decommitted,
// inaccessible, guard and freed pages give 0 without a fault, guard pages keep their
// guard, and pages that change under a read (freed by another thread) give 0, not a crash.
#include <windows.h>

#include <cstring>

#include "harness.h"
#include "os/os_layer.h"
#include "patching/guarded_read_win32.h"
#include "patching/page_checks.h"
#include "render/native_frame_core.h"

namespace {

constexpr uint32_t page = 0x1000;

uint32_t addr(const void *p) { return uint32_t(uintptr_t(p)); }

int query_calls = 0;
SIZE_T WINAPI counting_query(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    ++query_calls;
    return VirtualQuery(at, info, size);
}

SIZE_T WINAPI failing_query(LPCVOID, PMEMORY_BASIC_INFORMATION, SIZE_T) { return 0; }

void fill(uint8_t *p, uint32_t n, uint8_t seed) {
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(seed + i * 7);
}

// Two reserved pages; the tests commit them as each case needs.
uint8_t *reserve_two_pages() {
    return static_cast<uint8_t *>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE, PAGE_NOACCESS));
}

int commit(uint8_t *p, uint32_t n, DWORD protect) {
    return VirtualAlloc(p, n, MEM_COMMIT, protect) == p;
}

DWORD protect_of(const void *p) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) != sizeof info) return 0xFFFFFFFF;
    return info.Protect;
}

DWORD state_of(const void *p) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) != sizeof info) return 0xFFFFFFFF;
    return info.State;
}

}  // namespace

TEST_CASE(address_zero_safe_makes_no_system_call_safe_read_checks) {
    uint8_t buffer[16];
    os.virtual_query = counting_query;
    query_calls = 0;
    CHECK_EQ(safe(0, buffer, 4), 0);
    CHECK_EQ(query_calls, 0);
    CHECK_EQ(safe_read(0, buffer, 4), 0);
    CHECK(query_calls >= 1);
    os_reset();
}

TEST_CASE(readable_memory_is_copied_whole) {
    uint8_t *p = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 3 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    CHECK(p != nullptr);
    if (!p) return;
    fill(p, 3 * page, 3);
    DWORD old = 0;
    CHECK(VirtualProtect(p + 2 * page, page, PAGE_READONLY, &old));   // a second region
    static uint8_t out[3 * page + 1];
    const struct { uint32_t offset, length; } reads[] = {
        {0, 1}, {5, 4}, {17, 168}, {page - 3, 7}, {page - 100, page + 200}, {0, 3 * page},
        {2 * page - 1, 2}, {3 * page - 1, 1},
    };
    for (const auto &r : reads) {
        std::memset(out, 0, sizeof out);
        CHECK_EQ(safe(addr(p + r.offset), out, r.length), 1);
        CHECK(std::memcmp(out, p + r.offset, r.length) == 0);
        CHECK_EQ(out[r.length], 0);   // nothing past the length
        std::memset(out, 0, sizeof out);
        CHECK_EQ(safe_read(addr(p + r.offset), out, r.length), 1);
        CHECK(std::memcmp(out, p + r.offset, r.length) == 0);
    }
    // Code of the program itself (execute-read).
    uint8_t code[16];
    CHECK_EQ(safe(addr(reinterpret_cast<const void *>(&safe_read)), code, sizeof code), 1);
    CHECK(std::memcmp(code, reinterpret_cast<const void *>(&safe_read), sizeof code) == 0);
    VirtualFree(p, 0, MEM_RELEASE);
}

TEST_CASE(unusable_arguments_are_refused) {
    uint8_t buffer[32];
    static uint8_t source[64];
    CHECK_EQ(safe(addr(source), nullptr, 4), 0);
    CHECK_EQ(safe(addr(source), buffer, 0), 0);
    CHECK_EQ(safe(0xFFFFFFF0u, buffer, 32), 0);   // would wrap past the address space
    CHECK_EQ(safe(0xFFFFF000u, buffer, 4), 0);    // kernel space
    os.virtual_query = failing_query;
    CHECK_EQ(safe(addr(source), buffer, 4), 0);   // the page check itself failed
    os_reset();
    CHECK_EQ(safe(addr(source), buffer, 4), 1);
}

enum SecondPage { reserved, decommitted, no_access, guard, freed };

TEST_CASE(read_crossing_into_unreadable_page_fails_without_fault) {
    const struct { SecondPage kind; const char *name; } cases[] = {
        {reserved, "reserved"}, {decommitted, "decommitted"}, {no_access, "PAGE_NOACCESS"},
        {guard, "guard"}, {freed, "freed"},
    };
    for (const auto &c : cases) {
        std::printf("  case %s\n", c.name);
        uint8_t *p = nullptr;
        if (c.kind == freed) {
            // A 64 KiB region right behind which nothing is mapped: reserve two
            // allocation units, release them, and take back only the first.
            uint8_t *two = static_cast<uint8_t *>(
                VirtualAlloc(nullptr, 0x20000, MEM_RESERVE, PAGE_NOACCESS));
            CHECK(two != nullptr);
            VirtualFree(two, 0, MEM_RELEASE);
            uint8_t *one = static_cast<uint8_t *>(
                VirtualAlloc(two, 0x10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            CHECK(one == two);
            if (one != two) continue;
            p = one + 0x10000 - page;
            CHECK_EQ(state_of(one + 0x10000), DWORD(MEM_FREE));
        } else {
            p = reserve_two_pages();
            CHECK(p != nullptr);
            if (!p) continue;
            CHECK(commit(p, page, PAGE_READWRITE));
            if (c.kind == decommitted) {
                CHECK(commit(p + page, page, PAGE_READWRITE));
                p[page] = 0x5A;
                CHECK(VirtualFree(p + page, page, MEM_DECOMMIT));
            } else if (c.kind == no_access) {
                CHECK(commit(p + page, page, PAGE_NOACCESS));
            } else if (c.kind == guard) {
                CHECK(commit(p + page, page, PAGE_READWRITE | PAGE_GUARD));
            }
        }
        fill(p, page, 9);
        uint8_t out[64];
        const uint32_t starts[] = {addr(p + page - 1), addr(p + page - 32), addr(p + page)};
        for (uint32_t start : starts) {
            CHECK_EQ(safe(start, out, 64), 0);
            CHECK_EQ(safe_read(start, out, 64), 0);
        }
        CHECK_EQ(safe(addr(p + page - 64), out, 64), 1);   // up to the edge is fine
        CHECK(std::memcmp(out, p + page - 64, 64) == 0);
        if (c.kind == guard) {
            CHECK((protect_of(p + page) & PAGE_GUARD) != 0);   // the guard was not consumed
            // And it is live: a direct touch trips it (caught), which consumes it.
            CHECK_EQ(guarded_copy_ready(), 1);
            CHECK_EQ(guarded_copy(out, p + page, 4), 0);
            CHECK((protect_of(p + page) & PAGE_GUARD) == 0);
        }
        VirtualFree(c.kind == freed ? p + page - 0x10000 : p, 0, MEM_RELEASE);
    }
}

TEST_CASE(freed_region_fails) {
    uint8_t *p = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    CHECK(p != nullptr);
    fill(p, 2 * page, 1);
    uint8_t out[168];
    CHECK_EQ(safe(addr(p + 100), out, sizeof out), 1);
    CHECK(VirtualFree(p, 0, MEM_RELEASE));
    CHECK_EQ(safe(addr(p + 100), out, sizeof out), 0);
    CHECK_EQ(safe_read(addr(p), out, 4), 0);
}

TEST_CASE(copy_routine_turns_its_own_faults_into_zero) {
    CHECK_EQ(guarded_copy_ready(), 1);
    CHECK_EQ(guarded_copy_ready(), 1);   // registered once, stays ready
    uint8_t *p = reserve_two_pages();
    CHECK(p != nullptr);
    CHECK(commit(p, page, PAGE_READWRITE));
    fill(p, page, 4);
    uint8_t out[256];
    // Reads that run off the committed page, of every tail length, fail.
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 7u, 15u, 16u, 17u, 63u, 64u, 65u, 255u}) {
        CHECK_EQ(guarded_copy(out, p + page - n + 1, n), 0);
        CHECK_EQ(guarded_copy(out, p + page - n, n), 1);
        CHECK(std::memcmp(out, p + page - n, n) == 0);
    }
    // A destination that cannot be written is caught as well.
    DWORD old = 0;
    CHECK(VirtualProtect(p, page, PAGE_READONLY, &old));
    static const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CHECK_EQ(guarded_copy(p, src, 8), 0);
    CHECK_EQ(safe(addr(src), p, 8), 0);
    VirtualFree(p, 0, MEM_RELEASE);
}

TEST_CASE(filter_handles_only_faults_inside_the_copy_routine) {
    const DWORD begin = DWORD(uintptr_t(guarded_copy_begin));
    const DWORD end = DWORD(uintptr_t(guarded_copy_end));
    const DWORD failed = DWORD(uintptr_t(guarded_copy_failed));
    CHECK(begin < end && end <= failed);
    const struct { DWORD code, eip; LONG result; } cases[] = {
        {EXCEPTION_ACCESS_VIOLATION, begin, EXCEPTION_CONTINUE_EXECUTION},
        {EXCEPTION_ACCESS_VIOLATION, end - 1, EXCEPTION_CONTINUE_EXECUTION},
        {EXCEPTION_GUARD_PAGE, begin, EXCEPTION_CONTINUE_EXECUTION},
        {EXCEPTION_IN_PAGE_ERROR, begin, EXCEPTION_CONTINUE_EXECUTION},
        {EXCEPTION_ACCESS_VIOLATION, begin - 1, EXCEPTION_CONTINUE_SEARCH},
        {EXCEPTION_ACCESS_VIOLATION, end, EXCEPTION_CONTINUE_SEARCH},
        {EXCEPTION_ACCESS_VIOLATION, DWORD(uintptr_t(&safe_read)), EXCEPTION_CONTINUE_SEARCH},
        {EXCEPTION_INT_DIVIDE_BY_ZERO, begin, EXCEPTION_CONTINUE_SEARCH},
        {EXCEPTION_BREAKPOINT, begin, EXCEPTION_CONTINUE_SEARCH},
    };
    for (const auto &c : cases) {
        EXCEPTION_RECORD record = {};
        CONTEXT context = {};
        record.ExceptionCode = c.code;
        context.Eip = c.eip;
        EXCEPTION_POINTERS info = {&record, &context};
        CHECK_EQ(guarded_copy_filter(&info), c.result);
        CHECK_EQ(context.Eip, c.result == EXCEPTION_CONTINUE_EXECUTION ? failed : c.eip);
    }
    CHECK_EQ(guarded_copy_filter(nullptr), EXCEPTION_CONTINUE_SEARCH);
}

// Pages that change between the page check and the copy: the query reports them readable,
// then another thread frees or protects them before the copy runs.
namespace {

enum Change { change_free, change_noaccess, change_guard };
uint8_t *race_region = nullptr;
Change race_change = change_free;
int race_armed = 0;

DWORD WINAPI change_region(void *) {
    DWORD old = 0;
    if (race_change == change_free) return VirtualFree(race_region, 0, MEM_RELEASE);
    if (race_change == change_noaccess)
        return VirtualProtect(race_region, page, PAGE_NOACCESS, &old);
    return VirtualProtect(race_region, page, PAGE_READWRITE | PAGE_GUARD, &old);
}

SIZE_T WINAPI query_then_change(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    SIZE_T result = VirtualQuery(at, info, size);
    if (race_armed) {
        race_armed = 0;
        HANDLE thread = CreateThread(nullptr, 0, change_region, nullptr, 0, nullptr);
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
    return result;
}

}  // namespace

TEST_CASE(page_changed_by_another_thread_after_the_check_gives_zero) {
    const struct { Change change; const char *name; } cases[] = {
        {change_free, "freed"}, {change_noaccess, "PAGE_NOACCESS"}, {change_guard, "guard"},
    };
    for (const auto &c : cases) {
        std::printf("  case %s\n", c.name);
        race_region = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        CHECK(race_region != nullptr);
        fill(race_region, page, 2);
        race_change = c.change;
        race_armed = 1;
        os.virtual_query = query_then_change;
        uint8_t out[168];
        CHECK_EQ(safe(addr(race_region + 8), out, sizeof out), 0);
        os_reset();
        CHECK_EQ(race_armed, 0);   // the change did run between check and copy
        if (c.change == change_free) {
            CHECK_EQ(state_of(race_region), DWORD(MEM_FREE));
        } else {
            if (c.change == change_noaccess)   // now refused before any copy
                CHECK_EQ(safe(addr(race_region + 8), out, sizeof out), 0);
            VirtualFree(race_region, 0, MEM_RELEASE);
        }
    }
}

// A second thread frees and re-creates a region over and over while reads run on it.
namespace {

volatile LONG churn_stop = 0;
volatile LONG churn_cycles = 0;
uint8_t *churn_base = nullptr;
constexpr uint32_t churn_size = 0x10000;

DWORD WINAPI churn(void *) {
    while (!churn_stop) {
        if (VirtualAlloc(churn_base, churn_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE) ==
            churn_base) {
            std::memset(churn_base, 0x6B, churn_size);
            VirtualFree(churn_base, 0, MEM_RELEASE);
        }
        InterlockedIncrement(&churn_cycles);
    }
    return 0;
}

volatile LONG copy_faults = 0;
LONG CALLBACK count_copy_faults(EXCEPTION_POINTERS *info) {
    DWORD eip = info->ContextRecord->Eip;
    if (eip >= DWORD(uintptr_t(guarded_copy_begin)) && eip < DWORD(uintptr_t(guarded_copy_end)))
        InterlockedIncrement(&copy_faults);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

TEST_CASE(region_freed_by_another_thread_during_reads_never_crashes) {
    CHECK_EQ(guarded_copy_ready(), 1);
    // Registered after the copy filter, and first: it sees each fault, then passes it on.
    PVOID counter = AddVectoredExceptionHandler(1, count_copy_faults);
    churn_base = static_cast<uint8_t *>(
        VirtualAlloc(nullptr, churn_size, MEM_RESERVE, PAGE_NOACCESS));
    CHECK(churn_base != nullptr);
    VirtualFree(churn_base, 0, MEM_RELEASE);
    churn_stop = 0;
    churn_cycles = 0;
    copy_faults = 0;
    HANDLE thread = CreateThread(nullptr, 0, churn, nullptr, 0, nullptr);
    CHECK(thread != nullptr);
    static uint8_t out[churn_size];
    int ok = 0, refused = 0;
    // Bounded by count: enough reads to see both outcomes, whatever the machine's speed.
    for (int i = 0; i < 200000 && (ok == 0 || refused == 0 || i < 20000); ++i) {
        uint32_t length = (i & 1) ? churn_size : 168;
        if (safe(addr(churn_base), out, length)) {
            ++ok;
        } else {
            ++refused;
        }
    }
    churn_stop = 1;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    RemoveVectoredExceptionHandler(counter);
    std::printf("  %d reads copied, %d refused, %ld copy faults caught, %ld cycles\n", ok,
                refused, long(copy_faults), long(churn_cycles));
    CHECK(ok > 0);
    CHECK(refused > 0);
    CHECK(churn_cycles > 0);
}

HARNESS_MAIN()

// The one-pass snapshot copy: bottom-up rows straight into a packed top-down plane.
TEST_CASE(safe_pack_gives_the_reference_plane_for_random_geometry) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 300; ++round) {
        const uint32_t width = 1 + next() % 300;
        const uint32_t rows = 1 + next() % 40;
        const uint32_t stride = (width + 3) / 4 * 4 + 4 * (next() % 3);
        const uint32_t length = (rows - 1) * stride + width + next() % 8;
        uint8_t *bitmap = static_cast<uint8_t *>(VirtualAlloc(nullptr, length, MEM_COMMIT, PAGE_READWRITE));
        fill(bitmap, length, uint8_t(round));
        uint8_t *got = new uint8_t[width * rows];
        uint8_t *want = new uint8_t[width * rows];
        pack_bottom_up(want, bitmap, int32_t(width), int32_t(rows), int32_t(stride));
        ReadableSpan span{0, 0};
        CHECK_EQ(safe_pack(addr(bitmap), length, got, width, rows, stride, &span), 1);
        CHECK(std::memcmp(got, want, width * rows) == 0);
        delete[] got;
        delete[] want;
        VirtualFree(bitmap, 0, MEM_RELEASE);
    }
}

TEST_CASE(safe_pack_refuses_bad_pages_and_bad_geometry_without_writing) {
    uint8_t plane[2 * page];
    const DWORD bad[] = {PAGE_NOACCESS, PAGE_READWRITE | PAGE_GUARD};
    for (DWORD protect : bad) {
        uint8_t *p = reserve_two_pages();
        CHECK(commit(p, page, PAGE_READWRITE));
        CHECK(commit(p + page, page, protect));
        std::memset(plane, 0xEE, sizeof plane);
        CHECK_EQ(safe_pack(addr(p), 2 * page, plane, 64, 2, page, nullptr), 0);
        CHECK(plane[0] == 0xEE && plane[127] == 0xEE);
        if (protect & PAGE_GUARD) CHECK((protect_of(p + page) & PAGE_GUARD) != 0);
        VirtualFree(p, 0, MEM_RELEASE);
    }
    uint8_t *p = reserve_two_pages();
    CHECK(commit(p, page, PAGE_READWRITE));   // second page only reserved
    std::memset(plane, 0xEE, sizeof plane);
    CHECK_EQ(safe_pack(addr(p), 2 * page, plane, 64, 2, page, nullptr), 0);
    CHECK_EQ(plane[0], 0xEE);
    // Rows that would run past the checked range are refused before any read.
    CHECK_EQ(safe_pack(addr(p), page, plane, 64, 2, page, nullptr), 0);
    CHECK_EQ(safe_pack(addr(p), page, plane, 0, 2, 16, nullptr), 0);
    CHECK_EQ(safe_pack(addr(p), page, nullptr, 16, 2, 16, nullptr), 0);
    CHECK_EQ(safe_pack(addr(p), page, plane, 16, 2, 16, nullptr), 1);
    VirtualFree(p, 0, MEM_RELEASE);
}

SIZE_T WINAPI lying_query(LPCVOID at, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    SIZE_T got = VirtualQuery(at, info, size);
    info->State = MEM_COMMIT;
    info->Protect = PAGE_READWRITE;
    return got;
}

TEST_CASE(a_fault_inside_the_row_copy_gives_zero) {
    uint8_t *p = reserve_two_pages();
    CHECK(commit(p, page, PAGE_READWRITE));
    uint8_t plane[2 * page];
    // The page check is made to pass, so the copy itself runs into the reserved page.
    os.virtual_query = lying_query;
    for (uint32_t width : {1u, 15u, 16u, 63u, 64u, 100u}) {
        uint32_t start = addr(p) + page - width / 2;   // the row runs into the reserved page
        CHECK_EQ(safe_pack(start, page, plane, width, 1, width, nullptr), 0);
    }
    os_reset();
    const DWORD begin = DWORD(uintptr_t(guarded_pack_begin));
    const DWORD end = DWORD(uintptr_t(guarded_pack_end));
    CHECK(begin < end);
    VirtualFree(p, 0, MEM_RELEASE);
}

TEST_CASE(a_span_found_readable_is_not_queried_again) {
    uint8_t *p = static_cast<uint8_t *>(VirtualAlloc(nullptr, 4 * page, MEM_COMMIT, PAGE_READWRITE));
    os.virtual_query = counting_query;
    query_calls = 0;
    ReadableSpan span{0, 0};
    CHECK_EQ(range_readable_in(addr(p) + 100, 2 * page, &span), 1);
    const int first = query_calls;
    CHECK(first >= 1);
    CHECK_EQ(range_readable_in(addr(p) + 200, page, &span), 1);   // inside: no query
    CHECK_EQ(query_calls, first);
    CHECK_EQ(range_readable_in(addr(p) + 100, 2 * page, nullptr), 1);   // no span: queried
    CHECK(query_calls > first);
    ReadableSpan empty{0, 0};
    CHECK_EQ(range_readable_in(addr(p), 16, &empty), 1);
    VirtualFree(p, 0, MEM_RELEASE);
    // After the region is gone a new operation (a new span) finds it unreadable.
    ReadableSpan fresh{0, 0};
    CHECK_EQ(range_readable_in(addr(p), 16, &fresh), 0);
    os_reset();
}


// Within one hook call, pages found readable are not queried again, on that thread only,
// and not after the call; pages taken away meanwhile still give a failed read.
namespace {

struct ThreadCheck {
    uint32_t address, length;
    int readable, queries;
};

DWORD WINAPI check_on_another_thread(LPVOID context) {
    ThreadCheck &c = *static_cast<ThreadCheck *>(context);
    const int before = query_calls;
    c.readable = range_readable(c.address, c.length);
    c.queries = query_calls - before;
    return 0;
}

}  // namespace

TEST_CASE(pages_checked_in_a_hook_call_are_not_queried_again_in_it) {
    uint8_t *p =
        static_cast<uint8_t *>(VirtualAlloc(nullptr, 4 * page, MEM_COMMIT, PAGE_READWRITE));
    uint8_t *q = static_cast<uint8_t *>(VirtualAlloc(nullptr, page, MEM_COMMIT, PAGE_READWRITE));
    os.virtual_query = counting_query;
    query_calls = 0;
    uint8_t buffer[64];
    {
        const PageCheckScope call;
        CHECK_EQ(safe(addr(p) + 100, buffer, 64), 1);
        const int first = query_calls;
        CHECK(first >= 1);
        CHECK_EQ(safe(addr(p) + 3 * page, buffer, 64), 1);   // the same region: no query
        CHECK_EQ(range_readable(addr(p), 4 * page), 1);
        {
            const PageCheckScope nested;   // a hook called from inside the hook
            CHECK_EQ(safe(addr(p) + 5, buffer, 8), 1);
        }
        CHECK_EQ(query_calls, first);
        CHECK_EQ(safe(addr(q), buffer, 8), 1);   // another region is queried
        CHECK(query_calls > first);
        // Another thread asks the system itself.
        ThreadCheck other{addr(p), 64, 0, 0};
        HANDLE t = CreateThread(nullptr, 0, check_on_another_thread, &other, 0, nullptr);
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        CHECK_EQ(other.readable, 1);
        CHECK(other.queries >= 1);
        // Pages freed inside the call: the check passes from the record, the copy fails.
        VirtualFree(q, 0, MEM_RELEASE);
        CHECK_EQ(safe(addr(q), buffer, 8), 0);
    }
    // After the call the system is asked again.
    const int after = query_calls;
    CHECK_EQ(safe(addr(p) + 100, buffer, 64), 1);
    CHECK(query_calls > after);
    CHECK_EQ(range_readable(addr(q), 8), 0);
    os_reset();
    VirtualFree(p, 0, MEM_RELEASE);
}

// Kernels run under safe_call: they read the checked range in place, and a fault on it ends
// them with 0 while the caller's registers and locals come through intact.
namespace {

struct SumJob {
    const uint8_t *from;
    uint32_t length;
    uint32_t sum;
    int reached_end;
};

int sum_kernel(void *context) {
    SumJob &job = *static_cast<SumJob *>(context);
    job.sum = 0;
    for (uint32_t i = 0; i < job.length; ++i) job.sum += job.from[i];
    job.reached_end = 1;
    return 1;
}

int refusing_kernel(void *) { return 0; }

}  // namespace

TEST_CASE(safe_call_runs_the_kernel_over_readable_memory) {
    uint8_t *p = static_cast<uint8_t *>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT, PAGE_READWRITE));
    fill(p, 2 * page, 5);
    uint32_t want = 0;
    for (uint32_t i = 0; i < 2 * page; ++i) want += p[i];
    SumJob job{p, 2 * page, 0, 0};
    CHECK_EQ(safe_call(addr(p), 2 * page, nullptr, sum_kernel, &job), 1);
    CHECK_EQ(job.sum, want);
    CHECK_EQ(safe_call(addr(p), 2 * page, nullptr, refusing_kernel, nullptr), 0);
    // Refused before the kernel runs: no kernel, an empty range, an unreadable range.
    job.reached_end = 0;
    CHECK_EQ(safe_call(addr(p), 2 * page, nullptr, nullptr, &job), 0);
    CHECK_EQ(safe_call(addr(p), 0, nullptr, sum_kernel, &job), 0);
    os.virtual_query = failing_query;
    CHECK_EQ(safe_call(addr(p), 16, nullptr, sum_kernel, &job), 0);
    os_reset();
    CHECK_EQ(job.reached_end, 0);
    VirtualFree(p, 0, MEM_RELEASE);
}

TEST_CASE(a_fault_inside_a_guarded_kernel_gives_zero_and_keeps_the_callers_state) {
    uint8_t *p = reserve_two_pages();
    CHECK(commit(p, page, PAGE_READWRITE));
    fill(p, page, 1);
    // The page check is made to pass, so the kernel runs into the reserved second page.
    os.virtual_query = lying_query;
    volatile uint32_t a = 0x11111111, b = 0x22222222, c = 0x33333333;
    uint32_t kept[8];
    for (uint32_t k = 0; k < 8; ++k) kept[k] = 0xA0000000u + k;
    for (int round = 0; round < 3; ++round) {
        SumJob job{p + page - 100, 200, 0, 0};
        CHECK_EQ(safe_call(addr(p), 2 * page, nullptr, sum_kernel, &job), 0);
        CHECK_EQ(job.reached_end, 0);
    }
    os_reset();
    CHECK_EQ(a, 0x11111111u);
    CHECK_EQ(b, 0x22222222u);
    CHECK_EQ(c, 0x33333333u);
    for (uint32_t k = 0; k < 8; ++k) CHECK_EQ(kept[k], 0xA0000000u + k);
    // The thread's guarded state is cleared again: a readable call still succeeds.
    SumJob ok{p, 16, 0, 0};
    CHECK_EQ(safe_call(addr(p), 16, nullptr, sum_kernel, &ok), 1);
    VirtualFree(p, 0, MEM_RELEASE);
}

// Two ranges read in place by one kernel: both are checked first and a fault on either
// ends the kernel with 0.
namespace {

struct PairJob {
    const uint8_t *a, *b;
    uint32_t length;
    uint32_t sum;
    int reached_end;
};

int pair_kernel(void *context) {
    PairJob &job = *static_cast<PairJob *>(context);
    job.sum = 0;
    for (uint32_t i = 0; i < job.length; ++i) job.sum += job.a[i] + job.b[i];
    job.reached_end = 1;
    return 1;
}

}  // namespace

TEST_CASE(safe_call_pair_guards_both_ranges) {
    uint8_t *a = static_cast<uint8_t *>(VirtualAlloc(nullptr, page, MEM_COMMIT, PAGE_READWRITE));
    uint8_t *b = reserve_two_pages();
    CHECK(commit(b, page, PAGE_READWRITE));
    fill(a, page, 3);
    fill(b, page, 7);
    uint32_t want = 0;
    for (uint32_t i = 0; i < page; ++i) want += a[i] + b[i];
    PairJob job{a, b, page, 0, 0};
    CHECK_EQ(safe_call_pair(addr(a), page, nullptr, addr(b), page, nullptr, pair_kernel, &job), 1);
    CHECK_EQ(job.sum, want);
    // Refused before the kernel runs when either range is unreadable or empty.
    job.reached_end = 0;
    CHECK_EQ(safe_call_pair(addr(a), page, nullptr, addr(b), 2 * page, nullptr, pair_kernel,
                            &job),
             0);
    CHECK_EQ(safe_call_pair(addr(b), 2 * page, nullptr, addr(a), page, nullptr, pair_kernel,
                            &job),
             0);
    CHECK_EQ(safe_call_pair(addr(a), page, nullptr, addr(b), 0, nullptr, pair_kernel, &job), 0);
    CHECK_EQ(job.reached_end, 0);
    // With the check made to pass, the kernel runs into the reserved page of the second
    // range, and of the first.
    os.virtual_query = lying_query;
    PairJob over{a, b + page - 100, 200, 0, 0};
    CHECK_EQ(safe_call_pair(addr(a), page, nullptr, addr(b), 2 * page, nullptr, pair_kernel,
                            &over),
             0);
    CHECK_EQ(over.reached_end, 0);
    PairJob first{b + page - 100, a, 200, 0, 0};
    CHECK_EQ(safe_call_pair(addr(b), 2 * page, nullptr, addr(a), page, nullptr, pair_kernel,
                            &first),
             0);
    CHECK_EQ(first.reached_end, 0);
    os_reset();
    VirtualFree(a, 0, MEM_RELEASE);
    VirtualFree(b, 0, MEM_RELEASE);
}

// A fault on memory outside the range the call declared is not the guard's to take: it
// reaches the next handler (here one that makes the page readable and retries).
namespace {

uint8_t *outside_page = nullptr;
volatile LONG outside_faults = 0;

LONG CALLBACK open_outside_page(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *r = info->ExceptionRecord;
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || r->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = r->ExceptionInformation[1];
    if (at < uintptr_t(outside_page) || at >= uintptr_t(outside_page) + page)
        return EXCEPTION_CONTINUE_SEARCH;
    DWORD old = 0;
    VirtualProtect(outside_page, page, PAGE_READWRITE, &old);
    InterlockedIncrement(&outside_faults);
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

TEST_CASE(a_guarded_kernel_faulting_outside_its_range_is_passed_on) {
    CHECK_EQ(guarded_copy_ready(), 1);
    uint8_t *declared = static_cast<uint8_t *>(VirtualAlloc(nullptr, page, MEM_COMMIT, PAGE_READWRITE));
    outside_page = static_cast<uint8_t *>(VirtualAlloc(nullptr, page, MEM_COMMIT, PAGE_NOACCESS));
    outside_faults = 0;
    PVOID opener = AddVectoredExceptionHandler(0, open_outside_page);   // after the guard's
    SumJob job{outside_page, 64, 0, 0};
    CHECK_EQ(safe_call(addr(declared), page, nullptr, sum_kernel, &job), 1);
    CHECK_EQ(job.reached_end, 1);
    CHECK_EQ(outside_faults, 1L);
    RemoveVectoredExceptionHandler(opener);
    VirtualFree(outside_page, 0, MEM_RELEASE);
    VirtualFree(declared, 0, MEM_RELEASE);
}
