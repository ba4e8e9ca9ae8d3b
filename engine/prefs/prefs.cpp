#include "engine/prefs/prefs.h"

namespace engine {
namespace {
PrefStore* g_current = nullptr;
}

void Prefs::Use(PrefStore* store) { g_current = store; }

PrefStore& Prefs::Store() {
    if (g_current) return *g_current;
    // Lets game code and tests run without any set-up; nothing in it is saved.
    static const std::unique_ptr<PrefStore> fallback = PrefStore::OpenInMemory();
    return *fallback;
}

}  // namespace engine
