#include "api/endpoint.h"

#include <cstddef>

#ifdef OSTREL_TEST_HOOKS
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#endif

namespace api {
namespace detail {
extern const char panel_extra_ca_pem[];
extern const std::size_t panel_extra_ca_pem_size;
}  // namespace detail

namespace {

#ifdef OSTREL_TEST_HOOKS
// Test builds only: the end-to-end tests run side by side, each against a
// development panel of its own on a free port (OSTREL_TEST_PANEL_PORT).
// Only a loopback origin's port moves; the host and the trusted CA stay.
// The Windows test build names loopback "localhost": Wine's certificate name
// check refuses an IP address.
std::string built_origin() {
    const std::string origin = OSTREL_PANEL_ORIGIN;
    const char* port_text = std::getenv("OSTREL_TEST_PANEL_PORT");
    if (!port_text) return origin;
    for (const std::string_view loopback : {"https://127.0.0.1:", "https://localhost:"}) {
        if (!origin.starts_with(loopback)) continue;
        const std::string_view text(port_text);
        unsigned port = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
        if (error != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return origin;
        return std::string(loopback) + std::to_string(port);
    }
    return origin;
}
#else
std::string built_origin() { return OSTREL_PANEL_ORIGIN; }
#endif

}  // namespace

const PanelEndpoint& PanelEndpoint::built_in() {
    static const PanelEndpoint endpoint{
        built_origin(),
        std::string(detail::panel_extra_ca_pem, detail::panel_extra_ca_pem_size),
    };
    return endpoint;
}

}  // namespace api
