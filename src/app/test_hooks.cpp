#include "app/test_hooks.h"

#include <string>
#include <variant>

#include "core/json.h"
#include "core/json_file.h"
#include "core/overloaded.h"
#include "platform/env.h"

namespace app {

std::string describe_target(const ui::UiTarget& target) {
    namespace t = ui::target;
    namespace a = ui::app_action;
    if (const auto* page = target.get<t::GoToPage>()) return "page:" + std::to_string(static_cast<int>(page->page));
    if (const auto* palette = target.get<t::Palette>())
        return "palette:" + std::to_string(static_cast<int>(palette->command.kind));
    const auto* action = target.get<t::Action>();
    if (!action) return "target:" + std::to_string(target.tag());
    return std::visit(core::Overloaded{
                          [](const a::Workflow& w) {
                              std::string text = "workflow:" + std::to_string(static_cast<int>(w.message.kind));
                              if (const std::string* payload = w.message.text())
                                  text += ":" + *payload;
                              else if (auto number = w.message.number())
                                  text += ":" + std::to_string(*number);
                              else if (auto type = w.message.action_type())
                                  text += ":" + std::to_string(static_cast<int>(*type));
                              else if (auto operation = w.message.operation())
                                  text += ":" + std::to_string(static_cast<int>(*operation));
                              return text;
                          },
                          [](const a::RecordsView& r) { return "records:" + std::to_string(r.command.kind); },
                          [&](const auto&) { return "action:" + std::to_string(action->action.index()); },
                      },
                      action->action);
}

void publish_hit_regions(const ui::UiState& ui, double scale) {
#ifdef OSTREL_TEST_HOOKS
    const auto path = platform::env_var("OSTREL_TEST_HIT_REGIONS");
    if (!path || path->empty()) return;
    core::Json regions = core::Json::array();
    for (const ui::HitRegion& region : ui.hit_regions) {
        regions.push_back(core::Json{{"target", describe_target(region.target)},
                                     {"x", region.x * scale},
                                     {"y", region.y * scale},
                                     {"width", region.width * scale},
                                     {"height", region.height * scale}});
    }
    auto text = core::dump_json(regions, core::JsonForm::Compact);
    // Frames repeat their regions: the file changes only with them.
    static std::string last;
    if (!text.ok() || *text == last) return;
    if (core::write_file_atomically(*path, *text).ok()) last = std::move(*text);
#else
    (void)ui;
    (void)scale;
#endif
}

}  // namespace app
