/*
 * Carries wrenchway links from a new start to a running game and on to that game's subscribers.
 * The new start derives the socket path from the data folder and hands its link over; the running
 * game must have called Listen, after which OnInput accepts connections, reads one line from each
 * and passes it through Receive, ParseDeepLink and Deliver. Both sides must derive the path from
 * the same folder to meet. The handlers, the held link and the open connections are shared by
 * these calls without a mutex, so they belong on one thread.
 */
#include "engine/platform/deep_links.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/platform/platform.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScheme = "wrenchway";
constexpr size_t kMaxPending = 8;          // connections being read at once
constexpr int kAcceptsPerFrame = 8;        // a flood is spread over frames, never a stall
constexpr auto kReadTimeout = std::chrono::seconds(2);
// An idle socket is looked at this often (wall time): a headless run makes thousands of frames a
// second and a syscall each would cost more than the frame. A waiting hand-over stays queued in the
// socket's backlog, and while connections come in the socket is looked at every frame.
constexpr auto kIdlePoll = std::chrono::milliseconds(20);
constexpr int kLogLinesPerSecond = 20;

// Only `a` is lowered, so `b` must already be lower case: "WrenchWay" matches "wrenchway", but
// with the arguments swapped it would not.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// The value becomes part of the socket name, so two separate processes must compute the same one
// for the same folder. std::hash makes no such promise between runs.
uint64_t Fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

bool FillAddress(const fs::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string& p = path.native();
    // sun_path is a fixed array that must also hold the closing zero, hence >= and the size() + 1
    // below. A longer path is refused, since a shortened one would name a different socket.
    if (p.empty() || p.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    return true;
}

// A socket that blocks for at most `timeout` on connect, send and receive.
int ClientSocket(std::chrono::milliseconds timeout) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval tv{};
    // Whole seconds and the remainder go in separate fields: 900 ms becomes tv_sec 0 and tv_usec
    // 900000. On Linux the send timeout also bounds connect on a Unix socket.
    tv.tv_sec = timeout.count() / 1000;
    tv.tv_usec = (timeout.count() % 1000) * 1000;
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// False only when nothing listens at `path` any more (the game that made it has ended). A game too
// busy to take the connection in time still counts as there.
bool SomeoneListens(const fs::path& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return false;
    int fd = ClientSocket(std::chrono::milliseconds(500));
    // Without a descriptor nothing can be learnt, so the answer is yes: on a no, Listen would
    // unlink a socket that may still be in use.
    if (fd < 0) return true;
    const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    close(fd);
    return !refused;
}

// The folder holding the socket must be ours alone: a folder of another user, or one others can
// enter, could let them take links meant for us or plant a socket of their own.
bool PrivateFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir.parent_path(), ec);
    // EEXIST is no failure here, because the checks below judge whatever already has that name.
    // They use lstat so that a symbolic link is seen as a link and refused, not followed.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        LogError("deep links: folder {} cannot be created: {}", dir.string(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
        LogError("deep links: {} is not a folder of this user; links from other starts are not taken", dir.string());
        return false;
    }
    // 077 covers the group and other bits: mode 0755 leaves 055 and leads to the chmod, while 0700
    // leaves 0 and passes as it is.
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
        LogError("deep links: folder {} cannot be made private", dir.string());
        return false;
    }
    return true;
}

// MSG_NOSIGNAL keeps a sender that has already left from ending the game with SIGPIPE, and
// MSG_DONTWAIT keeps a full buffer from holding up the frame. The answer is a courtesy, so its
// loss is ignored.
void Reply(int fd, std::string_view text) { (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT); }

}  // namespace

std::string DeepLink::QueryForLog() const {
    return query.empty() ? std::string("(no query)") : Platform::Printable(query);
}

std::optional<DeepLink> ParseDeepLink(std::string_view text, std::string* why) {
    auto reject = [&](std::string reason) -> std::optional<DeepLink> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (text.empty()) return reject("empty");
    if (text.size() > kMaxDeepLinkBytes)
        return reject(fmt::format("too long: {} bytes, at most {}", text.size(), kMaxDeepLinkBytes));
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) return reject("a space, control character or non-ASCII byte");
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return reject("no scheme");
    if (!EqualsNoCase(text.substr(0, colon), kScheme)) return reject("the scheme is not wrenchway");
    // `colon` is a valid index, so colon + 1 is at most the size and substr cannot throw; a bare
    // "wrenchway:" yields an empty piece and is rejected.
    if (text.substr(colon + 1, 2) != "//") return reject("not of the form wrenchway://...");
    DeepLink link;
    link.address = std::string(text);
    // A '?' behind a '#' belongs to the fragment and starts no query: an ending of "a?x=1#b" gives
    // "?x=1", while "a#b?x=1" gives an empty query.
    const size_t q = text.find('?', colon);
    const size_t hash = text.find('#', colon);
    if (q != std::string_view::npos && (hash == std::string_view::npos || q < hash))
        link.query = std::string(text.substr(q, hash == std::string_view::npos ? std::string_view::npos : hash - q));
    return link;
}

fs::path DeepLinkSocketPath(const fs::path& dataDir) {
    fs::path base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::path(runtime).is_absolute())
        base = fs::path(runtime) / "wrenchway";
    else
        base = fs::temp_directory_path() / fmt::format("wrenchway-{}", getuid());
    std::error_code ec;
    // Different spellings of one folder, such as "data" and "./data", must give the same hash or
    // the two starts would miss each other. weakly_canonical also accepts a folder that does not
    // exist yet.
    fs::path folder = fs::weakly_canonical(fs::absolute(dataDir, ec), ec);
    if (ec) folder = dataDir;
    // The hash always prints as 16 hex digits, so a deep data folder cannot push the socket path
    // past the limit in FillAddress.
    return base / fmt::format("link-{:016x}.sock", Fnv1a(folder.string()));
}

bool HandOverDeepLink(const fs::path& socketPath, std::string_view link) {
    struct stat st {};
    if (lstat(socketPath.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return false;
    sockaddr_un addr;
    if (!FillAddress(socketPath, addr)) return false;
    int fd = ClientSocket(std::chrono::milliseconds(900));
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;  // stale: the game that made it is gone
    }
    // One byte beyond the limit is kept on purpose. A 3000 byte link goes out as 2049 bytes and is
    // still rejected as too long, where a cut to 2048 could pass as a valid but different link.
    std::string msg(link.substr(0, kMaxDeepLinkBytes + 1));
    msg += '\n';
    for (size_t sent = 0; sent < msg.size();) {
        ssize_t n = send(fd, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    // Closes only the sending half: the game sees the end of the data, and its answer can still
    // arrive on the same descriptor.
    shutdown(fd, SHUT_WR);
    // The running game answers once it has read the link; waiting for that keeps the link from
    // being cut off when this process ends at once. A game too busy to answer still has it queued.
    char answer[32];
    ssize_t n = recv(fd, answer, sizeof answer - 1, 0);
    close(fd);
    if (n > 0) {
        std::string_view said(answer, size_t(n));
        if (said.back() == '\n') said.remove_suffix(1);
        LogInfo("deep link handed to the running game: {}", Platform::Printable(said));
    } else {
        LogInfo("deep link handed to the running game (no answer yet)");
    }
    return true;
}

// ---- the service ----

DeepLinkService::~DeepLinkService() {
    for (auto& p : pending_) close(p.fd);
    if (listenFd_ >= 0) {
        close(listenFd_);
        // Remove the socket only while it is still the one this game made.
        struct stat st {};
        if (lstat(socketPath_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && uint64_t(st.st_ino) == socketInode_)
            unlink(socketPath_.c_str());
    }
}

DeepLinkService::Id DeepLinkService::Subscribe(Handler handler) {
    const Id id = nextId_++;
    handlers_.emplace_back(id, std::move(handler));
    // Never goes back to false, so once the first subscriber has been there, a link that finds no
    // handler is dropped, not held.
    everSubscribed_ = true;
    return id;
}

void DeepLinkService::Unsubscribe(Id id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
}

// The result speaks only of the link's form: a valid link that ends up held or ignored in Deliver
// also returns true, and the sender is then told "ok".
bool DeepLinkService::Receive(std::string_view raw, std::string_view source) {
    std::string why;
    std::optional<DeepLink> link = ParseDeepLink(raw, &why);
    if (!link) {
        if (LogBudget())
            LogWarning("deep link rejected ({}), from the {}: \"{}\"", why, source, Platform::Printable(raw));
        return false;
    }
    Deliver(*link);
    return true;
}

void DeepLinkService::Deliver(const DeepLink& link) {
    if (!handlers_.empty()) {
        // Receivers log their own action; one may unsubscribe while the link is handed round.
        auto copy = handlers_;
        // The live list is searched again before each call, so a handler removed by an earlier one
        // is skipped. A handler added meanwhile is not in the copy and gets its first link next
        // time.
        for (auto& [id, handler] : copy)
            if (std::any_of(handlers_.begin(), handlers_.end(), [id = id](const auto& h) { return h.first == id; }))
                handler(*this, link);
        return;
    }
    // There is room for one link, and the first wins: a second that arrives before anyone
    // subscribes is logged as ignored.
    if (!everSubscribed_ && !held_) {
        held_ = link;
        if (LogBudget()) LogInfo("deep link: {} -> held until the menu listens", link.QueryForLog());
        return;
    }
    if (LogBudget())
        LogInfo("deep link: {} -> ignored, {}", link.QueryForLog(),
                held_ ? "an earlier link is waiting" : "nothing is listening");
}

// Counts in windows of one second. Of 50 requests in one window the first 20 return true and 30
// are only counted; the summary is written by the first request after the window ends, so a burst
// followed by silence stays unsummarised.
bool DeepLinkService::LogBudget() {
    const auto now = std::chrono::steady_clock::now();
    if (now - logWindow_ >= std::chrono::seconds(1)) {
        if (unlogged_ > 0) LogWarning("deep links: {} more links in the last second, not logged one by one", unlogged_);
        logWindow_ = now;
        logLines_ = 0;
        unlogged_ = 0;
    }
    if (logLines_ < kLogLinesPerSecond) {
        ++logLines_;
        return true;
    }
    ++unlogged_;
    return false;
}

bool DeepLinkService::Listen(const fs::path& socket) {
    sockaddr_un addr;
    if (!FillAddress(socket, addr)) {
        LogError("deep links: socket path {} is too long; links from other starts are not taken", socket.string());
        return false;
    }
    if (!PrivateFolder(socket.parent_path())) return false;
    struct stat st {};
    if (lstat(socket.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            LogError("deep links: {} is not a socket; it is left alone and links from other starts are not taken",
                     socket.string());
            return false;
        }
        // The probe has to come before the unlink, which would otherwise cut a running game off
        // from its hand-overs.
        if (SomeoneListens(socket)) {
            LogWarning("deep links: another game already takes links at {}", socket.string());
            return false;
        }
        unlink(socket.c_str());
        LogInfo("deep links: replaced the stale socket {} of a game that has ended", socket.string());
    }
    // Non-blocking, because Accept runs inside the frame and must return at once when no
    // connection waits.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The chain stops at the first failing call, so errno still belongs to it when logged. The
    // closing lstat fetches the inode by which the destructor recognises its own socket file.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(socket.c_str(), 0600) != 0 ||
        listen(fd, 16) != 0 || lstat(socket.c_str(), &st) != 0) {
        LogError("deep links: cannot listen at {}: {}", socket.string(), std::strerror(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    // The members are set only after every step has succeeded, so a listenFd_ of 0 or more implies
    // a valid path and inode for the destructor.
    listenFd_ = fd;
    socketPath_ = socket;
    socketInode_ = uint64_t(st.st_ino);
    LogInfo("deep links: listening at {}", socket.string());
    return true;
}

void DeepLinkService::OnInput() {
    if (held_ && !handlers_.empty()) {
        // The link is moved out and held_ cleared before delivery, so a handler that calls back
        // into the service does not find it still waiting.
        DeepLink link = std::move(*held_);
        held_.reset();
        Deliver(link);
    }
    if (listenFd_ < 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (pending_.empty() && !busy_ && now - lastPoll_ < kIdlePoll) return;
    lastPoll_ = now;
    // Accept stands first so that it runs on every look. busy_ is taken before finished
    // connections are erased, so the frame after any connection looks again without waiting for
    // kIdlePoll.
    busy_ = Accept() || !pending_.empty();
    std::erase_if(pending_, [this](Pending& p) {
        if (!ReadPending(p)) return false;
        // Pending does not close its descriptor itself, so it has to be closed here before the
        // entry is erased.
        close(p.fd);
        return true;
    });
}

bool DeepLinkService::Accept() {
    bool any = false;
    // Connections beyond either limit stay in the socket's backlog for a later frame.
    for (int i = 0; i < kAcceptsPerFrame && pending_.size() < kMaxPending; ++i) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return any;
        any = true;
        ucred cred{};
        socklen_t len = sizeof cred;
        // The kernel supplies these credentials, not the sender, so the user id compared here
        // cannot simply be claimed in the message.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
            if (LogBudget()) LogWarning("deep links: refused a connection from user {}", cred.uid);
            close(fd);
            continue;
        }
        pending_.push_back({fd, {}, std::chrono::steady_clock::now()});
    }
    return any;
}

bool DeepLinkService::ReadPending(Pending& p) {
    char buf[1024];
    bool ended = false;
    // Reading goes on at exactly kMaxDeepLinkBytes, so a link of full length can still get its
    // newline. With 1024 byte reads the buffer never grows past 2048 + 1024 = 3072 bytes.
    while (p.data.find('\n') == std::string::npos && p.data.size() <= kMaxDeepLinkBytes) {
        ssize_t n = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            p.data.append(buf, size_t(n));
            continue;
        }
        // Nothing more has arrived yet: the bytes so far stay in p.data, and reading resumes on a
        // later call.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        ended = true;  // the other side closed, or the connection failed
        break;
    }
    const size_t newline = p.data.find('\n');
    if (newline == std::string::npos && p.data.size() > kMaxDeepLinkBytes) {
        if (LogBudget())
            LogWarning("deep link rejected (too long: more than {} bytes), from the socket", kMaxDeepLinkBytes);
        Reply(p.fd, "rejected\n");
        return true;
    }
    if (newline == std::string::npos && !ended) {
        // The age counts from the accept, not from the last byte, so a sender that trickles data
        // cannot keep its place in pending_ indefinitely.
        if (std::chrono::steady_clock::now() - p.since < kReadTimeout) return false;
        if (LogBudget()) LogWarning("deep links: a hand-over sent no complete link within 2 s and was dropped");
        return true;
    }
    // One link per connection: what follows the first line is not looked at.
    std::string_view line(p.data);
    // When the sender closed without a newline, `newline` is npos and substr keeps all the data,
    // so the close also ends a link.
    line = line.substr(0, newline);
    if (line.empty() && ended && newline == std::string::npos) return true;  // connected and left
    const bool ok = Receive(line, "socket");
    Reply(p.fd, ok ? "ok\n" : "rejected\n");
    if (ok && onHandOver) onHandOver();
    return true;
}

}  // namespace engine
