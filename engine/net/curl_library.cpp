/*
 * Turns a library file name into a table of libcurl function pointers ready for use. OpenCurl
 * looks the name up in its map and on a first request runs Load, which opens the library, resolves
 * the symbols and then runs libcurl's global start-up. Callers get a plain pointer that the map
 * keeps owning.
 */
#include "engine/net/curl_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/log.h"

namespace engine {

namespace {

std::unique_ptr<CurlLibrary> Load(const char* libraryName) {
    // Never closed: curl and its TLS library keep process-wide state and exit handlers.
    void* handle = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        LogWarning("web: the web client library {} could not be loaded ({}); requests will fail", libraryName,
                   why ? why : "unknown error");
        return nullptr;
    }
    auto lib = std::make_unique<CurlLibrary>();
    const char* missing = nullptr;
// For easy_init this fills lib->easy_init from the symbol curl_easy_init. Only the first absent
// symbol is kept, for the log line.
#define WW_CURL_LOOKUP(name)                                                         \
    lib->name = reinterpret_cast<decltype(lib->name)>(::dlsym(handle, "curl_" #name)); \
    if (!lib->name && !missing) missing = "curl_" #name;
    WW_CURL_FUNCTIONS(WW_CURL_LOOKUP)
#undef WW_CURL_LOOKUP
    if (missing) {
        LogWarning("web: the web client library {} lacks {}; requests will fail", libraryName, missing);
        return nullptr;
    }
    // Must follow the check for missing symbols, since global_init and easy_strerror are called
    // through the table.
    if (CURLcode code = lib->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        LogWarning("web: the web client library {} did not start ({}); requests will fail", libraryName,
                   lib->easy_strerror(code));
        return nullptr;
    }
    return lib;
}

}  // namespace

const CurlLibrary* OpenCurl(const char* libraryName) {
    static std::mutex mu;
    static std::map<std::string, std::unique_ptr<CurlLibrary>, std::less<>> opened;  // failures kept as nullptr
    std::lock_guard lock(mu);
    auto it = opened.find(libraryName);
    // Load runs with mu held, so a second thread asking for the same name waits and gets the same
    // entry.
    if (it == opened.end()) it = opened.emplace(libraryName, Load(libraryName)).first;
    return it->second.get();
}

}  // namespace engine
