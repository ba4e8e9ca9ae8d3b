#pragma once
// Deep links: "wrenchway://..." addresses that open the game at a given place. A link reaches
// the game as its command-line argument (the desktop entry's handler line) or, when a game is
// already running with the same data folder, through a Unix domain socket that the new start
// hands it to before exiting.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

inline constexpr size_t kMaxDeepLinkBytes = 2048;

struct DeepLink {
    std::string address;  // the whole link, exactly as received
    std::string query;    // from the first '?' up to a '#' or the end, '?' included; empty when none

    std::string QueryForLog() const;  // the query cut short for a log line, "(no query)" when empty
};

// Strict: at most kMaxDeepLinkBytes, printable ASCII only (no spaces, controls or raw non-ASCII
// bytes), scheme "wrenchway" (letter case ignored, as for any scheme) followed by "//". The query is
// taken as received, never decoded. On rejection returns nothing and sets `why`.
std::optional<DeepLink> ParseDeepLink(std::string_view text, std::string* why = nullptr);

// Where a game listening for links with this data folder has its socket:
// $XDG_RUNTIME_DIR/wrenchway/link-<hash of the folder>.sock, or /tmp/wrenchway-<uid>/... when the
// runtime folder is not set. Only the path; nothing is created.
std::filesystem::path DeepLinkSocketPath(const std::filesystem::path& dataDir);

// Gives `link` to the game listening at `socket`. True when a game accepted the connection (it
// logs what it did with the link); false when nothing listens there (no file, a stale socket, not
// a socket at all). Waits at most about a second.
bool HandOverDeepLink(const std::filesystem::path& socket, std::string_view link);

// The link-received event of the running game. Every link is logged with what became of it;
// receivers log the action they take.
class DeepLinkService final : public EngineService {
public:
    using Handler = std::function<void(DeepLinkService& sender, const DeepLink& link)>;
    using Id = uint64_t;

    DeepLinkService() = default;
    ~DeepLinkService() override;
    DeepLinkService(const DeepLinkService&) = delete;
    DeepLinkService& operator=(const DeepLinkService&) = delete;

    // A link that arrived before anyone ever subscribed (the one that opened the game) is held
    // and handed to the first subscriber at the start of the next frame (never inside Subscribe,
    // so a handler may unsubscribe itself). Later links that find nobody listening are logged and
    // dropped.
    Id Subscribe(Handler handler);
    void Unsubscribe(Id id);
    size_t subscriberCount() const { return handlers_.size(); }

    // One raw link from `source` ("command line", "socket"): parsed, logged, delivered or held.
    // Returns true when the link was valid.
    bool Receive(std::string_view raw, std::string_view source);

    // Listens for hand-overs at `socket`. A stale socket left by a game that died is replaced; a
    // live one (another game) or anything that is not a socket is left alone and logged, and the
    // game runs without hand-overs. Only the same user may connect.
    bool Listen(const std::filesystem::path& socket);
    bool listening() const { return listenFd_ >= 0; }

    // Called after a valid link came in over the socket (the app raises its window).
    std::function<void()> onHandOver;

    void OnInput() override;  // hands over a held link; takes in waiting hand-overs, a bounded number per frame

private:
    struct Pending {
        int fd = -1;
        std::string data;
        std::chrono::steady_clock::time_point since;
    };
    bool Accept();  // true when a connection came in (more may be queued)
    bool ReadPending(Pending& p);  // true when the connection is finished
    void Deliver(const DeepLink& link);
    bool LogBudget();  // a flood of links is counted, not logged line by line

    std::vector<std::pair<Id, Handler>> handlers_;
    Id nextId_ = 1;
    bool everSubscribed_ = false;
    std::optional<DeepLink> held_;

    int listenFd_ = -1;
    std::filesystem::path socketPath_;
    uint64_t socketInode_ = 0;
    std::vector<Pending> pending_;
    std::chrono::steady_clock::time_point lastPoll_{};
    bool busy_ = false;  // the last look found connections: look again next frame

    std::chrono::steady_clock::time_point logWindow_{};
    int logLines_ = 0;
    uint64_t unlogged_ = 0;
};

}  // namespace engine
