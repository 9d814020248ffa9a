#pragma once
// Where the panel is and whom to trust for it. The program's endpoint is
// fixed at build time (the CMake cache variables OSTREL_PANEL_ORIGIN and
// OSTREL_PANEL_EXTRA_CA); nothing read at run time changes it (but for a
// loopback panel's port in a test build), and TLS certificate and host name
// verification is always on.

#include <chrono>
#include <string>

namespace api {

// The API prefix every API path is relative to.
inline constexpr const char* api_prefix = "/api/companion/v1";
// Sent as the User-Agent of every request.
inline constexpr const char* user_agent = "Ostrel Companion/1.3.1";

// How long a JSON answer (at most 2 MiB) may take from the end of the
// request to its last byte: the stall limits alone let a panel that drips
// one byte a second hold a worker for ever. Media bodies are streamed by
// their callers and keep the stall limits only.
inline constexpr std::chrono::milliseconds default_answer_time_limit = std::chrono::minutes(2);

struct PanelEndpoint {
    // "https://" and the host, with ":port" when it is not 443; no path.
    std::string origin;
    // PEM certificates trusted in addition to the system's CAs (a
    // development panel's CA); empty for none.
    std::string extra_ca_pem;
    // Tests shorten it to see a dripping answer cut without waiting minutes.
    std::chrono::milliseconds answer_time_limit = default_answer_time_limit;

    // The endpoint this program was built for.
    static const PanelEndpoint& built_in();
};

}  // namespace api
