#pragma once
// Moves committed pages from a database's write-ahead log into the file on a thread of its own,
// so a preference write never waits for a checkpoint.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace engine {

class WalCheckpointer {
public:
    // Opens its own connection to `file`; null (and a log line) when it cannot, in which case the
    // caller keeps SQLite's automatic checkpoints.
    static std::unique_ptr<WalCheckpointer> Start(const std::string& file);
    ~WalCheckpointer();  // finishes a running checkpoint, then stops
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    void Wrote();  // a write was committed: checkpoint soon
    int checkpoints() const;

private:
    explicit WalCheckpointer(sqlite3* db);
    void Run();

    sqlite3* db_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::atomic<int> pending_{0};  // writes since the last checkpoint began
    int done_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace engine
