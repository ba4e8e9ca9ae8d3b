#pragma once
// Opens the privacy policy of the publisher account this build is made for.
#include <string_view>

#include "engine/core/object.h"

namespace game {

class PolicyUI final : public engine::Component {
    WW_COMPONENT(PolicyUI)
public:
    enum class Accounts : int {
        None = 0,
        Korbel = 1,
        OrvantaStudios = 2,
        Drusel = 3,
        Mirrow = 4,
        Elbrin = 5,
        Quorin = 6,
        Hestle = 7,
        Ulvane = 8,
        Nimtho = 9,
    };
    Accounts accountName = Accounts::None;

    void PrivacyPolicyBtn();

    // The account whose page the build settings list for this one; empty for None and unknown values.
    static std::string_view AccountKey(Accounts account);

    WW_METHODS(WW_METHOD(PolicyUI, PrivacyPolicyBtn))
};

}  // namespace game
