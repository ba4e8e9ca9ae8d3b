// The rendered bank kept on disk between runs, so a start-up maps 6 MB instead of synthesizing.
// The file name carries the synthesis code's version (a hash of this folder, made at configure
// time): any change to the code that makes the sounds starts a new file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "content/sounds/sound_bank.h"
#include "content/sounds/sound_parts.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"

#ifndef WW_SYNTH_VERSION
#define WW_SYNTH_VERSION "dev"
#endif

namespace content::sounds {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'W', 'W', 'B', 'A', 'N', 'K', '0', '2'};
constexpr uint64_t kMaxSamples = 64ull << 20;  // far above the bank's size; a bad count stops here
// Samples start on an even offset: the clips read them in place as 16-bit values.
constexpr uint64_t kSampleAlign = alignof(int16_t);

uint64_t PaddingBefore(uint64_t at) { return (kSampleAlign - at % kSampleAlign) % kSampleAlign; }

template <class T>
void Put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

struct Reader {
    std::span<const std::byte> file;
    uint64_t at = 0;
    uint64_t left() const { return file.size() - at; }
    template <class T>
    bool Get(T& v) {
        return Bytes(&v, sizeof v);
    }
    bool Bytes(void* to, uint64_t n) {
        if (left() < n) return false;
        std::memcpy(to, file.data() + at, n);
        at += n;
        return true;
    }
};

// The bank from the file, or false when it is missing, damaged or not exactly the catalogue. Every
// clip is a view of the mapped file: its samples cost memory only once something reads them.
bool ReadCache(const fs::path& file, engine::SoundBank& bank, std::string& why) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        why = "no cache yet";
        return false;
    }
    std::string mapWhy;
    std::shared_ptr<const engine::MappedFile> mapped = engine::MappedFile::Open(file, mapWhy);
    if (!mapped) {
        why = "cannot be read (" + mapWhy + ")";
        return false;
    }
    Reader r{mapped->bytes()};
    char magic[8];
    uint32_t count = 0;
    if (!r.Bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0 || !r.Get(count) || count != Catalogue().size()) {
        why = "not a sound cache of this game";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLen = 0, rate = 0, channels = 0;
        uint64_t n = 0;
        if (!r.Get(nameLen) || nameLen > 64) break;
        std::string name(nameLen, '\0');
        if (!r.Bytes(name.data(), nameLen) || !r.Get(rate) || !r.Get(channels) || !r.Get(n) || n > kMaxSamples) break;
        const uint64_t pad = PaddingBefore(r.at);
        if (pad + n * sizeof(int16_t) > r.left()) break;
        r.at += pad;
        std::span<const int16_t> pcm(reinterpret_cast<const int16_t*>(r.file.data() + r.at), size_t(n));
        r.at += n * sizeof(int16_t);
        bank.Add(engine::AudioClip::View(std::move(name), mapped, pcm, int(rate), int(channels)));
    }
    for (const ClipInfo& c : Catalogue())
        if (!bank.Has(c.name) || r.left() != 0) {
            why = "damaged or incomplete";
            return false;
        }
    // Reading the headers mapped the samples around them too: none is needed yet.
    mapped->Drop();
    return true;
}

bool WriteCache(const fs::path& file, const engine::SoundBank& bank, std::string& why) {
    std::string out(kMagic, 8);
    Put(out, uint32_t(Catalogue().size()));
    for (const ClipInfo& c : Catalogue()) {
        const engine::AudioClip* clip = bank.Has(c.name) ? bank.Get(c.name).get() : nullptr;
        if (!clip) {
            why = std::string("the bank lacks ") + c.name;
            return false;
        }
        Put(out, uint32_t(clip->name().size()));
        out += clip->name();
        Put(out, uint32_t(clip->sampleRate()));
        Put(out, uint32_t(clip->channels()));
        Put(out, uint64_t(clip->pcm().size()));
        out.append(PaddingBefore(out.size()), '\0');
        out.append(reinterpret_cast<const char*>(clip->pcm().data()), clip->pcm().size() * sizeof(int16_t));
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // Written aside and renamed, so a reader never sees half a file.
    const fs::path tmp = file.string() + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f || !f.write(out.data(), std::streamsize(out.size())) || !f.flush()) {
            why = "cannot write " + tmp.string();
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        why = ec.message();
        fs::remove(tmp, ec);
        return false;
    }
    // Files of earlier synthesis versions are of no further use.
    for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
        const std::string n = e.path().filename().string();
        if (e.path() != file && n.rfind("sound_bank-", 0) == 0 && e.path().extension() == ".bin") fs::remove(e.path(), ec);
    }
    return true;
}

struct Loaded {
    engine::SoundBank bank;
    bool synthesized = false;        // nothing usable was on disk: write the file once all is made
    std::vector<std::string> notes;  // logged by the main thread: the log is not shared across threads
};

Loaded LoadOrBuild(const fs::path& file) {
    Loaded out;
    std::string why;
    if (!file.empty() && ReadCache(file, out.bank, why)) {
        out.notes.push_back("sound bank read from " + file.string());
        return out;
    }
    if (!file.empty() && why != "no cache yet") out.notes.push_back("sound cache " + file.string() + " " + why + "; synthesizing");
    out.bank = BuildSoundBank();
    out.synthesized = true;
    return out;
}

// On a worker: a failure here is left for the player's own request to meet (and report) again.
void Prepare(const engine::SoundBank& bank, const char* name) {
    try {
        if (bank.Has(name)) bank.Get(name)->Prepare();
    } catch (...) {
    }
}

// The process's bank and the workers that fill it. The bank is handed out before its music loops
// are made; the workers are joined at exit, before the bank goes.
struct Loader {
    std::promise<Loaded> promise;
    std::shared_future<Loaded> bank = promise.get_future().share();
    std::promise<bool> playsPromise;  // whether the sound output plays samples, once it is open
    std::shared_future<bool> plays = playsPromise.get_future().share();
    std::thread worker, mission;
    std::once_flag started, missionStarted, logged, outputKnown;
    std::mutex notesMutex;
    std::vector<std::string> lateNotes;  // from the workers after the bank was handed out

    void OutputKnown(bool playsSamples) {
        std::call_once(outputKnown, [&] { playsPromise.set_value(playsSamples); });
    }
    ~Loader() {
        OutputKnown(false);  // a worker still waiting to hear has nothing more to do
        if (worker.joinable()) worker.join();
        if (mission.joinable()) mission.join();
    }
    void Note(std::string n) {
        std::lock_guard lock(notesMutex);
        lateNotes.push_back(std::move(n));
    }
};

Loader& TheLoader() {
    static Loader loader;
    return loader;
}

}  // namespace

fs::path SoundCacheFile() {
    fs::path dir;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) dir = fs::path(xdg);  // relative values are invalid
    else if (home && *home) dir = fs::path(home) / ".cache";
    else return {};
    return dir / "wrenchway" / ("sound_bank-" WW_SYNTH_VERSION ".bin");
}

engine::SoundBank LoadOrBuildSoundBank(const fs::path& cacheFile) {
    Loaded l = LoadOrBuild(cacheFile);
    for (const std::string& n : l.notes) engine::LogInfo("{}", n);
    if (l.synthesized && !cacheFile.empty()) {
        std::string why;
        if (!WriteCache(cacheFile, l.bank, why)) engine::LogInfo("sound cache not written ({})", why);
    }
    return std::move(l.bank);
}

void StartLoadingBank() {
    Loader& l = TheLoader();
    std::call_once(l.started, [&l] {
        l.worker = std::thread([&l, file = SoundCacheFile()] {
            Loaded loaded;
            try {
                // Clips from the file know their lengths at once; their samples are read below,
                // and only for a run whose sound output plays them.
                loaded = LoadOrBuild(file);
            } catch (...) {
                l.promise.set_exception(std::current_exception());  // Bank() rethrows it on the main thread
                return;
            }
            const bool write = loaded.synthesized && !file.empty();
            l.promise.set_value(std::move(loaded));
            const engine::SoundBank& bank = l.bank.get().bank;
            if (write) {  // the file needs every clip, music too
                Prepare(bank, kMenuMusic);
                Prepare(bank, kIngameMusic);
                std::string why;
                if (!WriteCache(file, bank, why)) l.Note("sound cache not written (" + why + ")");
                return;
            }
            if (engine::Platform::Headless() || !l.plays.get()) return;
            // Music last: the menu's loop now; the in-game loop waits for a mission.
            for (const ClipInfo& c : Catalogue())
                if (!MadeWhenNeeded(c.name)) Prepare(bank, c.name);
            Prepare(bank, kMenuMusic);
        });
    });
}

void SoundOutputOpened(bool playsSamples) {
    StartLoadingBank();
    TheLoader().OutputKnown(playsSamples);
}

void PrepareMissionSounds() {
    Loader& l = TheLoader();
    StartLoadingBank();
    if (engine::Platform::Headless()) return;  // nothing plays it; it is made if asked for
    std::call_once(l.missionStarted, [&l] {
        l.mission = std::thread([&l] {
            if (l.plays.get()) Prepare(l.bank.get().bank, kIngameMusic);
        });
    });
}

const engine::SoundBank& Bank() {
    Loader& l = TheLoader();
    StartLoadingBank();
    const Loaded& loaded = l.bank.get();
    std::call_once(l.logged, [&] {
        for (const std::string& n : loaded.notes) engine::LogInfo("{}", n);
    });
    if (std::unique_lock lock(l.notesMutex, std::try_to_lock); lock && !l.lateNotes.empty()) {
        for (const std::string& n : l.lateNotes) engine::LogInfo("{}", n);
        l.lateNotes.clear();
    }
    return loaded.bank;
}

}  // namespace content::sounds
