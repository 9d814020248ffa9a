/*
 * Opens libcurl at run time and keeps its functions in one table for the process. The first call
 * to any of the three public functions does the loading, and later calls see the same stored
 * outcome. Callers check load_curl first, then either read the error text or make their calls
 * through the table.
 */
#include "api/curl_library.h"

#include <cassert>

#include "platform/shared_library.h"

namespace api::detail {

namespace {

struct CurlLoad {
    CurlLibrary library;
    bool ok = false;
    std::string error;
};

// The caller's pointer type decides the cast, so name and field must belong together; the compiler
// cannot notice a mismatched pair.
template <typename Function>
bool bind_symbol(const platform::SharedLibrary& opened, const char* name, Function& out, std::string& error) {
    out = reinterpret_cast<Function>(platform::find_symbol(opened, name));
    if (out == nullptr) error = std::string("libcurl has no ") + name;
    return out != nullptr;
}

CurlLoad open_curl() {
    CurlLoad loaded;
    auto opened = platform::open_shared_library("libcurl.so.4");
    if (!opened.ok()) {
        loaded.error = opened.error().message;
        return loaded;
    }
    CurlLibrary& c = loaded.library;
    std::string& e = loaded.error;
    // The chain stops at the first missing symbol, so the error names that one and the fields
    // after it stay null.
    const bool all = bind_symbol(*opened, "curl_global_init", c.global_init, e) &&
                     bind_symbol(*opened, "curl_easy_init", c.easy_init, e) &&
                     bind_symbol(*opened, "curl_easy_cleanup", c.easy_cleanup, e) &&
                     bind_symbol(*opened, "curl_easy_reset", c.easy_reset, e) &&
                     bind_symbol(*opened, "curl_easy_setopt", c.easy_setopt, e) &&
                     bind_symbol(*opened, "curl_easy_getinfo", c.easy_getinfo, e) &&
                     bind_symbol(*opened, "curl_easy_pause", c.easy_pause, e) &&
                     bind_symbol(*opened, "curl_easy_strerror", c.easy_strerror, e) &&
                     bind_symbol(*opened, "curl_multi_init", c.multi_init, e) &&
                     bind_symbol(*opened, "curl_multi_cleanup", c.multi_cleanup, e) &&
                     bind_symbol(*opened, "curl_multi_add_handle", c.multi_add_handle, e) &&
                     bind_symbol(*opened, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
                     bind_symbol(*opened, "curl_multi_perform", c.multi_perform, e) &&
                     bind_symbol(*opened, "curl_multi_poll", c.multi_poll, e) &&
                     bind_symbol(*opened, "curl_multi_wakeup", c.multi_wakeup, e) &&
                     bind_symbol(*opened, "curl_multi_info_read", c.multi_info_read, e) &&
                     bind_symbol(*opened, "curl_multi_strerror", c.multi_strerror, e) &&
                     bind_symbol(*opened, "curl_slist_append", c.slist_append, e) &&
                     bind_symbol(*opened, "curl_slist_free_all", c.slist_free_all, e);
    if (!all) return loaded;
    // Runs only once every symbol is bound, since a failure here is put into words by libcurl's
    // own easy_strerror.
    if (const CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        loaded.error = c.easy_strerror(code);
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

// Initialisation of a local static runs once, even when several threads arrive together. A failure
// is kept too: nothing tries again until the program restarts.
const CurlLoad& curl_load() {
    static const CurlLoad once = open_curl();
    return once;
}

}  // namespace

bool load_curl() { return curl_load().ok; }

const std::string& curl_load_error() { return curl_load().error; }

const CurlLibrary& curl() {
    // Checked only in builds with assertions; without them, a call after a failed load returns a
    // table that may hold null pointers.
    assert(curl_load().ok && "curl() follows a successful load_curl()");
    return curl_load().library;
}

}  // namespace api::detail
