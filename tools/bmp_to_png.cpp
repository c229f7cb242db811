// Host tool: turns BMP images into PNG with Debian's stb reader and writer.
//   bmp_to_png INPUT.bmp OUTPUT.png [INPUT.bmp OUTPUT.png ...]
#include <cstdio>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include "stb_image.h"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

int main(int argc, char **argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: bmp_to_png INPUT.bmp OUTPUT.png [INPUT.bmp OUTPUT.png ...]\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        int width = 0, height = 0, channels = 0;
        unsigned char *pixels = stbi_load(argv[i], &width, &height, &channels, 3);
        if (!pixels || !stbi_write_png(argv[i + 1], width, height, 3, pixels, width * 3)) {
            std::fprintf(stderr, "bmp_to_png: cannot turn %s into %s\n", argv[i], argv[i + 1]);
            status = 1;
        }
        stbi_image_free(pixels);
    }
    return status;
}
