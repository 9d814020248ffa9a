#include "workflow_ui/record_wizard.h"

namespace workflow_ui {

void draw_record_wizard(ui::UiState&, paint::Painter&, float, float, const PageEnvironment&, ui::RecordsViewState&,
                        const workflow::WorkflowState&) {}
int form_field_sort_key(const workflow::WorkflowRow&) { return 2; }
std::vector<workflow::WorkflowRow> keep_rows_of_step(std::vector<workflow::WorkflowRow> rows,
                                                     const workflow::WorkflowState&) {
    return rows;
}
void remove_cadet_summary_rows(std::vector<workflow::SummaryRow>&) {}

}  // namespace workflow_ui
