#include "workflow_ui/records_home.h"

namespace workflow_ui {

void draw_records_home(ui::UiState&, paint::Painter&, float, float, const PageEnvironment&, ui::RecordsViewState&,
                       const std::vector<settings::Entry>&, ui::Page) {}
void draw_records_list(ui::UiState&, paint::Painter&, paint::Rect, ui::RecordsViewState&,
                       const std::vector<const settings::Entry*>&, bool, std::string_view, std::string_view) {}
std::uint8_t record_status_class(std::string_view) { return 0; }
std::optional<workflow::ActionType> entry_training_type(const settings::Entry&) { return std::nullopt; }
bool filter_recent_records(std::uint8_t, std::string_view, const settings::Entry&) { return true; }

}  // namespace workflow_ui
