#pragma once
// libcurl opened when the web client first needs it rather than linked: a run that fetches
// nothing never maps it, nor the TLS, HTTP/2, Kerberos and LDAP libraries it pulls in (about
// 25 libraries and 6 MB resident).
#include <curl/curl.h>

namespace engine {

// The functions the web client calls, one line each.
#define WW_CURL_FUNCTIONS(X)                                                                       \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror)   \
    X(multi_init) X(multi_cleanup) X(multi_setopt) X(multi_add_handle) X(multi_remove_handle)    \
    X(multi_perform) X(multi_info_read) X(multi_poll) X(multi_wakeup) X(slist_append)            \
    X(slist_free_all)

struct CurlLibrary {
#define WW_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    WW_CURL_FUNCTIONS(WW_CURL_MEMBER)
#undef WW_CURL_MEMBER
};

// The library the game is built against (Debian's libcurl4, 7.85 or later for the protocol lists).
inline constexpr const char* kCurlLibraryName = "libcurl.so.4";

// The library's functions, opened and globally initialised on the first call for that name and
// kept for the life of the process. nullptr when it cannot be opened or lacks a function; the
// reason is logged once.
const CurlLibrary* OpenCurl(const char* libraryName = kCurlLibraryName);

}  // namespace engine
