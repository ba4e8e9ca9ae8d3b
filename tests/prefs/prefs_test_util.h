#pragma once
#include "engine/core/log.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace prefs_test {

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ww-prefs-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool AnyLineHasBoth(const engine::log::Capture& cap, const std::string& a, const std::string& b) {
    for (const std::string& line : cap.Lines())
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
    return false;
}

// Makes a folder read-only for this process until destroyed or MakeWritable: a read-only bind
// mount when running as root (root ignores permission bits), else its permission bits.
// ok() is false when neither can be had (a test should then skip).
class ReadOnlyDir {
public:
    explicit ReadOnlyDir(const std::filesystem::path& dir) : dir_(dir) {
        if (::geteuid() == 0) {
            mounted_ = ::mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) == 0;
            if (mounted_ && ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                MakeWritable();
        } else {
            chmodded_ = ::chmod(dir_.c_str(), 0555) == 0;
        }
        ok_ = mounted_ || chmodded_;
    }
    ~ReadOnlyDir() { MakeWritable(); }
    bool ok() const { return ok_; }
    void MakeWritable() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        if (chmodded_) ::chmod(dir_.c_str(), 0755);
        mounted_ = chmodded_ = false;
    }

private:
    std::filesystem::path dir_;
    bool mounted_ = false, chmodded_ = false, ok_ = false;
};

}  // namespace prefs_test
