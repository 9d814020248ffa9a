/*
 * Accepts a path exactly when api::panel_page_url can build a URL from it.
 */
#include "api/header_values.h"
#include "workflow/record_permissions.h"

namespace workflow {

bool is_accepted_panel_path(std::string_view path) { return api::panel_page_url(path).ok(); }

}  // namespace workflow
