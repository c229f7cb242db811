/*
 * Takes the palette out of an executable's bytes in steps that each need the one before: parse the
 * image, find the bitmap resource, read its bytes, and have wg12_stock_palette check them and fill
 * *stock. The first step to fail puts its reason in *why and ends with 0.
 */
#include "stock.h"

#include "formats.h"
#include "patching/image_file.h"

int stock_from_executable(const std::vector<uint8_t> &exe, palette_t *stock, std::string *why) {
    ImageFile image;
    const auto refuse = [&](const std::string &text) {
        if (why) *why = text;
        return 0;
    };
    if (exe.size() > 0xFFFFFFFFu || !wgimg_parse(exe.data(), uint32_t(exe.size()), &image, nullptr))
        return refuse("Wigglings.exe is not a 32-bit Windows program");
    uint32_t address = 0, size = 0;
    if (!wgimg_resource(&image, "BMP", "PALETTE", &address, &size))
        return refuse("Wigglings.exe has no \"PALETTE\" bitmap resource");
    // The size comes from the file itself. One larger than the whole file leaves the vector empty,
    // as a size of 0 does, so it is refused before memory is set aside for it.
    std::vector<uint8_t> bytes(size <= exe.size() ? size : 0);
    if (bytes.empty() || !wgimg_read(&image, address, bytes.data(), size))
        return refuse("the \"PALETTE\" resource of Wigglings.exe cannot be read");
    StockRead read{};
    if (!wg12_stock_palette(bytes.data(), size, stock, &read)) {
        switch (read.result) {
            case StockResult::table_invalid:
                return refuse("the \"PALETTE\" resource of Wigglings.exe is refused: " + bmp_check_text(read.bmp.check));
            case StockResult::short_table:
                return refuse("the \"PALETTE\" resource of Wigglings.exe has fewer than 256 colours");
            case StockResult::key_colour:
                return refuse("entry 253 of the \"PALETTE\" resource of Wigglings.exe is not magenta");
            default: break;
        }
        return refuse("the \"PALETTE\" resource of Wigglings.exe cannot be read");
    }
    return 1;
}
