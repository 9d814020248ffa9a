#pragma once
// libcurl, opened on the first session instead of by the loader at every
// start: the library and the two dozen it needs (GnuTLS, Kerberos, LDAP,
// SSH, IDN …) were about a quarter of the loader's work before the first
// frame, for transfers that come later. Every libcurl call of this module
// goes through `curl()`.

#include <curl/curl.h>

#include <string>

namespace api::detail {

struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_pause) easy_pause = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// Opens libcurl and runs its global set-up, once for the process (callers
// on several threads wait for the first). False when the library or one of
// its functions is missing; `curl_load_error` then says what the loader said.
bool load_curl();
const std::string& curl_load_error();

// The opened library; only after `load_curl` returned true.
const CurlLibrary& curl();

}  // namespace api::detail
