#include "api/endpoint.h"

#include <cstddef>

namespace api {
namespace detail {
extern const char panel_extra_ca_pem[];
extern const std::size_t panel_extra_ca_pem_size;
}  // namespace detail

const PanelEndpoint& PanelEndpoint::built_in() {
    static const PanelEndpoint endpoint{
        OSTREL_PANEL_ORIGIN,
        std::string(detail::panel_extra_ca_pem, detail::panel_extra_ca_pem_size),
    };
    return endpoint;
}

}  // namespace api
