#include "patching/entry_signatures.h"

int entry_signature(uint32_t kind, EntrySignature *out) {
    if (out == nullptr || kind < 1 || kind > entry_kind_count) return 0;
    *out = entry_signatures[kind - 1];
    return 1;
}
