// Paints the sample publisher's pictures into a folder: promo_pictures <folder>
#include <cstdio>

#include "content/promo/promo_pictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: promo_pictures <folder>\n");
        return 2;
    }
    return content::promo::WritePictures(argv[1]) ? 0 : 1;
}
