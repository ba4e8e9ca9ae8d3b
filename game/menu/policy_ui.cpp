/*
 * Turns the chosen account into a settings key, looks up that key's policy page and hands the
 * address to the platform; a missing key or page ends the press with nothing opened.
 */
#include "game/menu/policy_ui.h"

#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"

namespace game {

std::string_view PolicyUI::AccountKey(Accounts account) {
    switch (account) {
        case Accounts::Korbel: return "Korbel";
        case Accounts::OrvantaStudios: return "OrvantaStudios";
        case Accounts::Drusel: return "Drusel";
        case Accounts::Mirrow: return "Mirrow";
        case Accounts::Elbrin: return "Mirrow";  // the two accounts share one page
        case Accounts::Quorin: return "Quorin";
        case Accounts::Hestle: return "Hestle";
        case Accounts::Ulvane: return "Hestle";  // likewise
        case Accounts::Nimtho: return "Nimtho";
        case Accounts::None: break;
    }
    // Reached for None and for a number outside the enum; the empty key is what stops
    // PrivacyPolicyBtn.
    return {};
}

void PolicyUI::PrivacyPolicyBtn() {
    const std::string_view key = AccountKey(accountName);
    if (key.empty()) {
        // None is a valid unset choice and stays silent; a value such as 42 matches no account and
        // is logged.
        if (accountName != Accounts::None)
            engine::LogWarning("PolicyUI: unknown account {}; no policy opened", int(accountName));
        return;
    }
    const std::string url = engine::BuildSettings::Current().PrivacyPolicyPage(key);
    if (url.empty()) {
        engine::LogWarning("No privacy-policy page is configured for {}", key);
        return;
    }
    engine::Platform::OpenURL(url);
}

}  // namespace game
