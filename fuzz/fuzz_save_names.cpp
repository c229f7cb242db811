// Fuzzes save matching and name equality. Input: the length of a name (one byte), the name
// (a NUL ends it early), then the save image. Names are equal exactly when they have the
// same length and every byte is the same once 'A'..'Z' are folded to lower case, restated
// here; equality is symmetric and reflexive. A save matches a name exactly when it has at
// least 4 bytes, its header name (from byte 2, at most 80 bytes read) is valid, and it
// equals the name. The save is allocated at exactly its size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "palettes/baby_names.h"

namespace {

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    const size_t name_length = in.take(1);
    const size_t left = in.left();
    const size_t cut = name_length < left ? name_length : left;
    const std::string name = std::string(reinterpret_cast<const char *>(in.rest()), cut).c_str();
    const size_t save_size = left - cut;
    std::unique_ptr<uint8_t[]> save(new uint8_t[save_size ? save_size : 1]);
    std::memcpy(save.get(), in.rest() + cut, save_size);

    char header[80];
    const bool valid = save_size >= 4 &&
                       wg17_live_name(save.get() + 2, uint32_t(save_size - 2), header, sizeof header);
    check(wg17_name_equal(name.c_str(), name.c_str()) == 1);
    if (valid) {
        const bool equal = same_name(header, name);
        check(wg17_name_equal(header, name.c_str()) == (equal ? 1 : 0));
        check(wg17_name_equal(name.c_str(), header) == (equal ? 1 : 0));
        check(wg17_save_matches(save.get(), uint32_t(save_size), name.c_str()) == (equal ? 1 : 0));
        check(wg17_save_matches(save.get(), uint32_t(save_size), header) == 1);
    } else {
        check(wg17_save_matches(save.get(), uint32_t(save_size), name.c_str()) == 0);
    }
    check(wg17_save_matches(nullptr, uint32_t(save_size), name.c_str()) == 0);
    check(wg17_save_matches(save.get(), uint32_t(save_size), nullptr) == 0);
    // Two names cut from the save itself.
    const std::string a(reinterpret_cast<const char *>(save.get()), save_size / 2);
    const std::string b(reinterpret_cast<const char *>(save.get()) + save_size / 2, save_size - save_size / 2);
    const std::string x = a.c_str(), y = b.c_str();
    check(wg17_name_equal(x.c_str(), y.c_str()) == (same_name(x, y) ? 1 : 0));
    return 0;
}
