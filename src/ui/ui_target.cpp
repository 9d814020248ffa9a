/*
 * Holds the out-of-line special members and comparison of the target variant; two targets are
 * equal when they hold the same alternative with equal contents.
 */
#include "ui/ui_target.h"

namespace ui {

UiTarget::UiTarget() = default;
UiTarget::UiTarget(const UiTarget& other) = default;
UiTarget::UiTarget(UiTarget&& other) noexcept = default;
UiTarget& UiTarget::operator=(const UiTarget& other) = default;
UiTarget& UiTarget::operator=(UiTarget&& other) noexcept = default;
UiTarget::~UiTarget() = default;

bool UiTarget::operator==(const UiTarget& other) const { return m_value == other.m_value; }

}  // namespace ui
