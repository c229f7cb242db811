// A small test harness for the Windows test programs: each program is one ctest test,
// runs its cases in order and ends with the line "N passed, N failed".
#pragma once
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>

namespace harness {

using case_fn = void (*)();
struct Case { const char *name; case_fn fn; };

// These three are constant-initialized, so they are ready before any Register constructor runs.
// Being inline, they are shared by every source file of the program. There is room for 512 cases.
inline Case cases[512];
inline int case_count = 0;
// Failed checks of the running case only; run_all clears it before each case.
inline int current_failures = 0;

// Constructed as a static object, so a case is listed before main starts; within one source file,
// cases run in the order they are written.
struct Register {
    Register(const char *name, case_fn fn) { cases[case_count++] = {name, fn}; }
};

inline void fail(const char *file, int line, const char *what) {
    std::printf("  %s:%d: check failed: %s\n", file, line, what);
    ++current_failures;
}

// A case counts once however many of its checks fail: three failed checks in one case still add 1
// to failed. The result serves as the exit code, 0 only if no case failed.
inline int run_all() {
    int passed = 0, failed = 0;
    for (int i = 0; i < case_count; ++i) {
        current_failures = 0;
        cases[i].fn();
        if (current_failures == 0) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAILED %s\n", cases[i].name);
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace harness

// The forward declaration lets Register take the function's address before its body; the last line
// is left open so that the braces after the macro become that body.
#define TEST_CASE(name)                                               \
    static void name();                                               \
    static harness::Register name##_registered(#name, name);          \
    static void name()

// A failed check is recorded and the case carries on, so code that depends on the condition needs
// its own return.
#define CHECK(cond) \
    do { if (!(cond)) harness::fail(__FILE__, __LINE__, #cond); } while (0)

// Each operand is evaluated once and compared in its own type; the casts serve only the message,
// where an int of -1 shows as 0xFFFFFFFFFFFFFFFF.
#define CHECK_EQ(a, b)                                                                    \
    do {                                                                                  \
        auto cw_a = (a); auto cw_b = (b);                                                 \
        if (!(cw_a == cw_b)) {                                                            \
            std::printf("  %s:%d: %s == %s failed: 0x%llX vs 0x%llX\n", __FILE__, __LINE__, \
                        #a, #b, (unsigned long long)cw_a, (unsigned long long)cw_b);      \
            ++harness::current_failures;                                                  \
        }                                                                                 \
    } while (0)

// Compares text, not addresses, so char pointers work too, but must not be null.
#define CHECK_STR(a, b)                                                                   \
    do {                                                                                  \
        std::string cw_a = (a); std::string cw_b = (b);   /* copies outlive temporaries */ \
        if (cw_a != cw_b) {                                                               \
            std::printf("  %s:%d: %s == %s failed:\n    \"%s\"\n    \"%s\"\n", __FILE__,   \
                        __LINE__, #a, #b, cw_a.c_str(), cw_b.c_str());                    \
            ++harness::current_failures;                                                  \
        }                                                                                 \
    } while (0)

#define HARNESS_MAIN() \
    int main() { return harness::run_all(); }
