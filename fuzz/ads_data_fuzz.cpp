// The remote advertising document, as any server (or a captive portal) may answer.
#include "fuzz/fuzz_input.h"
#include "game/services/load_xml.h"

using namespace game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ReadAdsData(fuzz::Text(data, size));
    return 0;
}
