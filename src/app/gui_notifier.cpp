#include "app/gui_notifier.h"

#include "app/commands.h"

namespace qp {

namespace {

fw::WindowRef RefFrom(const std::optional<std::any>& answer) {
  if (answer && answer->has_value()) {
    if (const auto* ref = std::any_cast<fw::WindowRef>(&*answer)) return *ref;
  }
  return {};
}

}  // namespace

void GuiNotifier::BusyBegin() { main_.Post(fw::Message::Command(cmd::kDisableMenus)); }

void GuiNotifier::BusyEnd() { main_.Post(fw::Message::Command(cmd::kEnableMenus)); }

void GuiNotifier::ProgressOpen() {
  progress_ = RefFrom(main_.Send(fw::Message::Command(cmd::kOpenProgress)));
}

void GuiNotifier::ProgressClose() {
  main_.Send(fw::Message::Command(cmd::kCloseProgress));
  progress_ = {};
}

void GuiNotifier::ProgressText(std::string_view text) {
  progress_.Send(fw::Message::Command(cmd::kSetProgressText, std::string(text)));
}

void GuiNotifier::ProgressPercent(int percent) {
  progress_.Post(fw::Message::Command(cmd::kSetPercent, percent));
}

void GuiNotifier::StatisticsOpen(const Statistics& counters) {
  statistics_ = RefFrom(main_.Send(fw::Message::Command(cmd::kOpenStatistics, counters)));
  statistics_.Send(fw::Message::Command(cmd::kDisableMenus));
  statistics_.Post(fw::Message::Command(cmd::kSetPercent, counters));
}

void GuiNotifier::StatisticsChanged(const Statistics& counters) {
  statistics_.Post(fw::Message::Command(cmd::kSetPercent, counters));
}

void GuiNotifier::StatisticsDone(const Statistics& counters) {
  statistics_.Post(fw::Message::Command(cmd::kSetPercent, counters));
  statistics_.Send(fw::Message::Command(cmd::kEnableMenus));
}

void GuiNotifier::Notice(std::string_view text) {
  main_.Send(fw::Message::Numbered(kShowNoticeMessage, std::string(text)));
}

void GuiNotifier::Error(std::string_view text) {
  main_.Send(fw::Message::Numbered(kShowErrorMessage, std::string(text)));
}

}  // namespace qp
