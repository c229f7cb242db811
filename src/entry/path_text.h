// File names as the module keeps them (UTF-8) and as the system takes them (UTF-16 in the
// long-path form), and the printable form in which names go into the trace and the log.
// Platform-free.
#pragma once
#include <cstdint>

// UTF-8 text (a lone surrogate may stand encoded as three bytes, as the system allows in
// file names) to UTF-16 with a terminator. Returns the units written without the
// terminator, or -1 when the text is not well formed or does not fit in capacity units.
int32_t wgpath_to_wide(const char *text, uint16_t *out, uint32_t capacity);

// The `length` UTF-16 units of text to UTF-8 with a terminator; a lone surrogate becomes
// its three-byte form, so that the name converts back unchanged. Returns the bytes written
// without the terminator, or -1 when they do not fit in capacity bytes (text may be null
// when length is 0).
int32_t wgpath_from_wide(const uint16_t *text, uint32_t length, char *out, uint32_t capacity);

// Decodes `text` of another encoding (the game's ANSI code page, say) into UTF-16 with a
// terminator: the units written without it, or -1 when the text cannot be decoded or does
// not fit in capacity units.
using TextDecoder = int32_t (*)(const char *text, uint16_t *out, uint32_t capacity);

// A name the game keeps, as UTF-8 in `out` (capacity bytes): the name itself when it is
// UTF-8 text already, else the name decoded by `decode` and encoded as UTF-8. Returns the
// bytes written without the terminator, or -1 (and `out` empty) when neither applies or the
// result does not fit. A path is converted part by part: joined with a UTF-8 folder, the
// result is UTF-8 throughout.
int32_t wgpath_name_utf8(const char *name, TextDecoder decode, char *out, uint32_t capacity);

// The long form of a full path of `length` units: "\\?\" before a drive path ("C:\..."),
// "\\?\UNC\" in place of the two separators of a network path ("\\server\share\..."); a
// path already in a device or long form ("\\?\", "\\.\") is kept. Returns the units written
// without the terminator, or -1 for any other path or when it does not fit.
int32_t wgpath_long_form(const uint16_t *full, uint32_t length, uint16_t *out, uint32_t capacity);

// Copies text to out (capacity bytes, always terminated) with every byte of a control
// character (0x01..0x1F, 0x7F, and U+0080..U+009F) and every byte that is not part of
// well-formed UTF-8 text written as '?', so that a name can never start a line of its own.
// Each byte of text gives one byte of out; a text that does not fit is cut before the first
// character that does not. Returns the bytes written (and taken) without the terminator.
uint32_t wgpath_printable(const char *text, char *out, uint32_t capacity);
