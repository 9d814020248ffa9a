// The baseline both upload benchmarks measure against: libcurl's plain PUT
// of a whole file to the panel's bench sink, read from disk as it goes.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace bench_upload {

using Clock = std::chrono::steady_clock;

// The steady clock keeps system time changes out of the figure; 1500 ms comes back as 1.5.
inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Blocks until the transfer ends. Each call uses a new handle, so its time includes connecting and
// the TLS handshake.
inline bool plain_put(const std::string& origin, const std::string& ca_pem, const std::string& token,
                      const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    CURL* curl = curl_easy_init();
    const std::string url = origin + "/api/companion/v1/bench/blob";
    curl_blob ca{const_cast<char*>(ca_pem.data()), ca_pem.size(), CURL_BLOB_COPY};
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // An empty value removes the header, so libcurl does not hold the body back waiting for a 100
    // Continue.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &ca);
    // libcurl keeps only the pointer, so the list must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(std::filesystem::file_size(path)));
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    // Discards the answer's body, which would otherwise go to stdout among the result lines;
    // returning less than s * n would abort the transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fclose(file);
    // CURLE_OK alone also covers HTTP errors such as 404.
    return code == CURLE_OK && status == 200;
}

}  // namespace bench_upload
