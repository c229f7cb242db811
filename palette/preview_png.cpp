// The preview written as PNG through Debian's stb writer.
#include "preview.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#include "stb_image_write.h"

namespace {

// The writer may hand over its output in pieces, so each is added at the end; context is the
// vector preview_png passed in.
void append(void *context, void *data, int size) {
    auto &png = *static_cast<std::vector<uint8_t> *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    png.insert(png.end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> preview_png(const PreviewImage &image) {
    std::vector<uint8_t> png;
    // The rows have no padding, so the stride is width * 3. A failure drops whatever was already
    // appended.
    if (image.width <= 0 || image.height <= 0 ||
        !stbi_write_png_to_func(append, &png, image.width, image.height, 3, image.rgb.data(), image.width * 3))
        png.clear();
    return png;
}
