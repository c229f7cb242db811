// Pages found readable during one hook call. A hook that has had the system check a
// region's pages does not ask again for the same pages in the same call: on the game's
// thread the pages cannot go away under the hook without the guarded copy that reads them
// noticing (a fault there is a failed read, and a page made a guard page meanwhile loses
// its guard when read, as for pages changed between any check and its copy). The regions
// are forgotten when the outermost hook call ends.
#pragma once
#include <cstdint>

constexpr uint32_t checked_region_capacity = 16;

struct CheckedRegion {
    uint64_t begin;
    uint64_t end;
};

struct PageChecks {
    uint32_t thread;   // the thread whose hook call is open; 0 when none
    int32_t depth;     // hook calls open on it, nested
    CheckedRegion regions[checked_region_capacity];
    uint32_t count;    // regions in use
    uint32_t next;     // the one to replace when all are in use
};

// Opens (or, nested, joins) the current thread's hook call; each open has its close.
void open_page_checks();
void close_page_checks();

// 1 when [begin, end) lies in one region found readable in the current thread's open hook
// call.
int pages_checked(uint64_t begin, uint64_t end);

// Records [begin, end) as found readable, when the current thread has a hook call open.
void note_checked_pages(uint64_t begin, uint64_t end);

// A hook call's scope: opened at construction (when `open`), closed when it goes.
class PageCheckScope {
public:
    explicit PageCheckScope(bool open = true) : open_(open) {
        if (open_) open_page_checks();
    }
    ~PageCheckScope() {
        if (open_) close_page_checks();
    }
    PageCheckScope(const PageCheckScope &) = delete;
    PageCheckScope &operator=(const PageCheckScope &) = delete;

private:
    bool open_;
};
