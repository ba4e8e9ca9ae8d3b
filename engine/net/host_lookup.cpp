#include "engine/net/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace engine {

namespace {

// The client library reads these; with one set it asks the proxy, not the resolver.
bool ProxyConfigured() {
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<long>(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The plain host name of an http(s) address; empty when it is anything else (IPv6 literal,
// percent-encoded or international name, odd port): those are left to the client library.
std::string PlainHost(std::string_view url) {
    size_t start = url.find("://");
    if (start == std::string_view::npos) return {};
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority.substr(0, authority.find(':'));
    if (host.size() < authority.size()) {
        std::string_view port = authority.substr(host.size() + 1);
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            (!port.empty() && std::atoi(std::string(port).c_str()) > 65535))
            return {};
    }
    if (host.empty()) return {};
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return {};
    // The client library answers localhost names itself.
    std::string_view bare = host.back() == '.' ? host.substr(0, host.size() - 1) : host;
    if (EndsWithNoCase(bare, "localhost") && (bare.size() == 9 || bare[bare.size() - 10] == '.')) return {};
    return std::string(host);
}

struct Answer {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool found = false;
};

}  // namespace

HostLookup LookUpHost(std::string_view url, double timeLimitSeconds, const std::atomic<bool>& stop,
                      std::string* host) {
    if (ProxyConfigured()) return HostLookup::NotChecked;
    std::string name = PlainHost(url);
    if (name.empty()) return HostLookup::NotChecked;
    if (host) *host = name;

    // Detached: getaddrinfo cannot be cancelled, and a caller that gives up must not wait for it.
    auto answer = std::make_shared<Answer>();
    std::thread([answer, name] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        bool found = ::getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0;
        if (list) ::freeaddrinfo(list);
        std::lock_guard lock(answer->mu);
        answer->done = true;
        answer->found = found;
        answer->cv.notify_all();
    }).detach();

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeLimitSeconds)));
    std::unique_lock lock(answer->mu);
    while (!answer->done) {
        if (stop) return HostLookup::Stopped;
        if (Clock::now() >= deadline) return HostLookup::TimedOut;
        answer->cv.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(50)));
    }
    return answer->found ? HostLookup::Resolves : HostLookup::Fails;
}

}  // namespace engine
