// The link parser, and the link service between the command line, the socket and its receivers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/deep_links.h"

namespace fs = std::filesystem;
using engine::DeepLink;
using engine::DeepLinkService;

namespace {

// Tests the parser with a table of texts, then a DeepLinkService fed by direct Receive calls or by
// clients on a Unix socket in a temporary folder. A link passes from the service to the receiver
// that the fixture's Listen subscribes, which appends its query to got; what got cannot show, such
// as why a link was dropped, is read from the captured log. Tests that expect links through the
// socket open it first, then connect, then run frames before they look at got.
TEST(DeepLinkParser, TableOfOddLinks) {
    struct Row {
        std::string text;
        bool ok;
        std::string query;  // when ok
    };
    // The text before the filler is 19 bytes long, so the whole link is exactly 2048 bytes, the
    // longest accepted. Its question mark is at index 18, where the expected query starts.
    const std::string longQuery = "wrenchway://garage?" + std::string(2048 - 19, 'a');
    // In the row with #x?car_3 the fragment starts before the question mark, so the link is valid
    // but has no query. The row with an embedded zero byte passes its length, 26, because a plain
    // literal would end at the zero and become a valid link.
    const Row rows[] = {
        {"wrenchway://garage?car_2", true, "?car_2"},
        {"wrenchway://?unlock_all", true, "?unlock_all"},
        {"WrenchWay://garage?car_1", true, "?car_1"},             // a scheme's letter case does not matter
        {"wrenchway://garage?Car_1", true, "?Car_1"},             // the query's does; kept as received
        {"wrenchway://garage?car_2&ref=mail", true, "?car_2&ref=mail"},
        {"wrenchway://garage?car%5F2", true, "?car%5F2"},         // never decoded
        {"wrenchway://garage?car_3#top", true, "?car_3"},
        {"wrenchway://garage#x?car_3", true, ""},
        {"wrenchway://garage", true, ""},
        {"wrenchway://a/b/c??car_1", true, "??car_1"},
        {longQuery, true, longQuery.substr(18)},
        {longQuery + "a", false, ""},                               // 2049 bytes
        {"", false, ""},
        {"garage?car_2", false, ""},
        {"http://garage?car_2", false, ""},
        {"wrenchwayx://garage?car_2", false, ""},
        {"wrenchway:garage?car_2", false, ""},
        {"wrenchway:/garage?car_2", false, ""},
        {"wrenchway://garage?car_2 ", false, ""},
        {"wrenchway://garage?car_2\nwrenchway://garage?car_3", false, ""},
        {std::string("wrenchway://garage?car_2\0x", 26), false, ""},
        {"wrenchway://garage?car_\xc3\xa9", false, ""},
        {"\x1b[31mwrenchway://garage?car_2", false, ""},
        {":", false, ""},
    };
    for (const Row& r : rows) {
        std::string why;
        auto link = engine::ParseDeepLink(r.text, &why);
        // Cut to 60 characters so that the 2048-byte rows do not swamp a failure message.
        SCOPED_TRACE(r.text.substr(0, 60));
        ASSERT_EQ(link.has_value(), r.ok) << why;
        if (link) {
            EXPECT_EQ(link->query, r.query);
            // The address keeps the whole text, including a fragment that the query leaves out:
            // for ?car_3#top the query is ?car_3 and the address still ends in #top.
            EXPECT_EQ(link->address, r.text);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}

// A short private runtime folder per test, as the session manager would give one.
class LinkService : public ::testing::Test {
protected:
    LinkService() {
        char tmpl[] = "/tmp/ww-links-XXXXXX";
        // mkdtemp writes the final name into its argument, which therefore has to be a writable
        // array and not a literal.
        runtime = mkdtemp(tmpl);
        // Set before the socket path is asked for, so that the path is worked out with this test's
        // folder in the environment.
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        socket = engine::DeepLinkSocketPath(runtime / "data");
    }
    ~LinkService() override {
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor. The folder goes before eng and its services, since members are destroyed
        // after this body.
        fs::remove_all(runtime, ec);
    }
    // Subscribes a receiver that records each link and, like the menu's, may stop after one.
    void Listen(DeepLinkService& s, bool once) {
        // The callback reads id from the fixture when it runs, not when it is created. That works
        // because a waiting link is delivered at a later frame, after Subscribe has returned and
        // id is set.
        id = s.Subscribe([this, once](DeepLinkService& sender, const DeepLink& l) {
            got.push_back(l.query);
            if (once) sender.Unsubscribe(id);
        });
    }
    // Raw bytes on the socket, as a foreign or broken client would send them.
    static int Connect(const fs::path& path) {
        // The leading colons are needed: inside this class the plain name socket means the path
        // member.
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        // On failure the descriptor is closed here and -1 returned; on success the caller owns it
        // and has to close it.
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    fs::path runtime, socket;
    engine::Engine eng;
    DeepLinkService::Id id = 0;
    std::vector<std::string> got;
    engine::log::Capture log;
};

TEST_F(LinkService, TheLinkThatOpenedTheGameWaitsForTheFirstReceiverOnly) {
    auto& s = *eng.AddService(std::make_unique<DeepLinkService>());
    // True means that the link is well formed, not that it will be delivered: the next call also
    // returns true although its link is dropped.
    EXPECT_TRUE(s.Receive("wrenchway://garage?car_2", "command line"));
    EXPECT_TRUE(s.Receive("wrenchway://garage?car_3", "command line"));  // a second one is not held
    EXPECT_FALSE(s.Receive("mailto:x", "command line"));
    EXPECT_TRUE(log.Contains("deep link: ?car_2 -> held until the menu listens"));
    EXPECT_TRUE(log.Contains("deep link: ?car_3 -> ignored, an earlier link is waiting"));
    EXPECT_TRUE(log.Contains("deep link rejected (the scheme is not wrenchway), from the command line: \"mailto:x\""));
    Listen(s, true);
    EXPECT_TRUE(got.empty());  // handed over at the next frame, never inside Subscribe
    eng.Frame();
    EXPECT_EQ(got, std::vector<std::string>{"?car_2"});
    // The receiver unsubscribed from inside its own callback, so the service has to cope with its
    // list changing during delivery.
    EXPECT_EQ(s.subscriberCount(), 0u);
    s.Receive("wrenchway://garage?car_4", "socket");
    Listen(s, true);
    eng.Frame();
    EXPECT_EQ(got.size(), 1u);  // once someone has listened, links meet only live receivers
    EXPECT_TRUE(log.Contains("deep link: ?car_4 -> ignored, nothing is listening"));
}

TEST_F(LinkService, HandOverOverTheSocketReachesTheReceiverAndRaisesTheWindow) {
    auto& s = *eng.AddService(std::make_unique<DeepLinkService>());
    ASSERT_TRUE(s.Listen(socket));
    struct stat st {};
    ASSERT_EQ(stat(socket.c_str(), &st), 0);
    // Only the owning user may open the socket or enter its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(socket.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int raised = 0;
    s.onHandOver = [&] { ++raised; };
    Listen(s, false);
    bool handed = false;
    // The client has a thread of its own so that this one can go on running frames while the
    // hand-over is in progress.
    std::thread client([&] { handed = engine::HandOverDeepLink(socket, "wrenchway://garage?car_3"); });
    for (int i = 0; i < 2000 && got.empty(); ++i) {
        eng.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Joining comes before handed is read, because the client thread writes it without a lock.
    client.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(got, std::vector<std::string>{"?car_3"});
    EXPECT_EQ(raised, 1);
}

TEST_F(LinkService, BadSocketTrafficIsLoggedAndOnlyOneLinkPerConnectionCounts) {
    auto& s = *eng.AddService(std::make_unique<DeepLinkService>());
    ASSERT_TRUE(s.Listen(socket));
    Listen(s, false);
    // 5020 bytes with the newline, well past the 2048 limit.
    const std::string tooLong = "wrenchway://garage?" + std::string(5000, 'x') + "\n";
    const std::string several = "wrenchway://garage?car_1\nwrenchway://garage?car_2\nwrenchway://garage?car_3\n";
    // The length is explicit because the first byte is zero; without it the string would be empty.
    // Three stray bytes, 24 of link and the newline make 28.
    const std::string binary("\x00\xff\x01wrenchway://garage?car_4\n", 28);
    std::vector<int> fds;
    for (const std::string* msg : {&tooLong, &several, &binary}) {
        int fd = Connect(socket);
        ASSERT_GE(fd, 0);
        // MSG_NOSIGNAL turns a closed peer into a failed send; otherwise SIGPIPE could end the
        // whole test process.
        ASSERT_EQ(send(fd, msg->data(), msg->size(), MSG_NOSIGNAL), ssize_t(msg->size()));
        fds.push_back(fd);
    }
    fds.push_back(Connect(socket));  // connects and says nothing: dropped after a while, not waited for
    for (int i = 0; i < 20; ++i) eng.Frame();
    EXPECT_EQ(got, std::vector<std::string>{"?car_1"});
    EXPECT_TRUE(log.Contains("deep link rejected (too long: more than 2048 bytes), from the socket"));
    EXPECT_TRUE(log.Contains("deep link rejected (a space, control character or non-ASCII byte), from the socket"));
    // The client ends stay open until the checks are done, so the silent connection is still there
    // during all 20 frames.
    for (int fd : fds) close(fd);
}

TEST_F(LinkService, AFloodOfHandOversNeitherStallsAFrameNorFloodsTheLog) {
    auto& s = *eng.AddService(std::make_unique<DeepLinkService>());
    ASSERT_TRUE(s.Listen(socket));
    Listen(s, true);
    std::thread flood([&] {
        for (int i = 0; i < 300; ++i) {
            int fd = Connect(socket);
            // A refused connection is simply skipped, so 300 is an upper limit on the links sent,
            // not an exact count.
            if (fd < 0) continue;
            const std::string msg = "wrenchway://garage?car_" + std::to_string(1 + i % 4) + "\n";
            (void)send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
            close(fd);
        }
    });
    for (int i = 0; i < 400; ++i) {
        eng.Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    flood.join();
    // Frames after the join let the service work through connections still queued when the flood
    // ended.
    for (int i = 0; i < 200; ++i) eng.Frame();
    // The receiver stops after its first link, so the rest of the flood finds nobody listening.
    EXPECT_EQ(got.size(), 1u);
    // Longer than the one-second window of the log limit, so that the next link starts a new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    s.Receive("wrenchway://garage?car_1", "socket");  // the next line after a quiet second sums up the rest
    // With a line for every link the flood could log about 300; staying under 150 shows that many
    // were only counted.
    EXPECT_LT(log.Count("deep link: "), 150);
    EXPECT_TRUE(log.Contains("more links in the last second, not logged one by one"));
}

TEST_F(LinkService, StaleSocketIsReplacedLiveOneAndRegularFileAreLeftAlone) {
    {
        DeepLinkService first;
        ASSERT_TRUE(first.Listen(socket));
        // A game that died leaves its socket file behind: copy the path aside and put it back.
        fs::rename(socket, runtime / "kept.sock");
    }
    fs::rename(runtime / "kept.sock", socket);
    EXPECT_FALSE(engine::HandOverDeepLink(socket, "wrenchway://garage?car_1"));  // nobody answers there

    auto& s = *eng.AddService(std::make_unique<DeepLinkService>());
    ASSERT_TRUE(s.Listen(socket));
    EXPECT_TRUE(log.Contains("replaced the stale socket"));

    // Plays a second game next to s, which holds the live socket.
    DeepLinkService second;
    EXPECT_FALSE(second.Listen(socket));
    EXPECT_TRUE(log.Contains("another game already takes links"));

    const fs::path other = engine::DeepLinkSocketPath(runtime / "other-data");
    ASSERT_NE(other, socket);  // another data folder is another game
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before the next checks.
    std::ofstream(other) << "not a socket";
    EXPECT_FALSE(engine::HandOverDeepLink(other, "wrenchway://garage?car_1"));
    EXPECT_FALSE(second.Listen(other));
    EXPECT_TRUE(log.Contains("is not a socket; it is left alone"));
    EXPECT_TRUE(fs::is_regular_file(other));
}

}  // namespace
