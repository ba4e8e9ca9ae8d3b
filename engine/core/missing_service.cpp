/*
 * Logs a lookup of an absent service once per pairing of service and user, so a caller that
 * repeats it does not flood the log.
 */
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/core/engine.h"

namespace engine {

void LogMissingService(const char* service, const char* user) {
    static std::mutex mutex;
    static std::set<std::pair<std::string, std::string>> reported;
    std::lock_guard lock(mutex);
    if (!reported.emplace(service, user).second) return;
    LogError("{}: no {} is installed; install it with the other services at start-up", user, service);
}

}  // namespace engine
