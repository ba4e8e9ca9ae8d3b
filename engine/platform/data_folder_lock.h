#pragma once
// One running game per data folder: two copies writing the same save would each play on with
// their own view of it. The lock is an advisory flock on "<folder>/wrenchway.lock", released by
// the kernel when the process ends in any way (a killed game never leaves a stale lock).
#include <filesystem>
#include <string>

namespace engine {

class DataFolderLock {
public:
    enum class Outcome { Held, Busy, Unavailable };

    // Busy: another process holds it (`message` says so, for the player). Unavailable: no lock
    // file can be had (a read-only folder); the game may run, and `message` says why.
    Outcome Acquire(const std::filesystem::path& folder, std::string& message);

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace engine
