// The build settings file (TOML), as --config may name any file.
#include "engine/platform/build_settings.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const engine::BuildSettings s = engine::BuildSettings::Parse(fuzz::Text(data, size), "fuzz.toml");
    (void)s.SocialPage("facebook");
    (void)s.PrivacyPolicyPage("Korbel");
    return 0;
}
