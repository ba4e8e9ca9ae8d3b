// The remote more-games document.
#include "fuzz/fuzz_input.h"
#include "game/promo/more_games_document.h"

using namespace game;

// Only a crash or sanitizer report counts as a finding, so the result is dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)ReadMoreGames(fuzz::Text(data, size), "org.wrenchway.game");
    return 0;
}
