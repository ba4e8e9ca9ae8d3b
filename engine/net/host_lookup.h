#pragma once
// The system resolver asked about an address's host before the web client library is opened: a
// request that can only fail at name lookup (no network, a placeholder host) then never maps the
// library and its TLS stack (about 8 MB resident).
#include <atomic>
#include <string>
#include <string_view>

namespace engine {

enum class HostLookup {
    Resolves,
    Fails,       // the resolver has no address for it: the client library would fail the same way
    TimedOut,    // no answer within the time limit
    Stopped,     // `stop` was raised while waiting
    NotChecked,  // a proxy is set, or the host is one the client library treats on its own
};

// `host` receives the host name when one is looked up. Waits at most `timeLimitSeconds`; the lookup
// itself runs on its own thread, so a slow resolver never holds the caller past the limit.
HostLookup LookUpHost(std::string_view url, double timeLimitSeconds, const std::atomic<bool>& stop,
                      std::string* host);

}  // namespace engine
