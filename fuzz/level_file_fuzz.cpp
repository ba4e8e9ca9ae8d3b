// Level files as a designer (or a damaged disk) might leave them.
#include "content/levels/level_loader.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    if (auto level = content::levels::ParseLevel(fuzz::Text(data, size), "mode2_level05.json", &error))
        (void)content::levels::ToJson(*level);
    return 0;
}
