// Links from the command line or another start of the game.
#include "engine/platform/deep_links.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    (void)engine::ParseDeepLink(fuzz::Text(data, size), &why);
    return 0;
}
