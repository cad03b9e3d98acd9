// RecordingNotifier: a Notifier for tests that keeps, in order, what the work
// under test reported. Safe to call from the worker while the test reads it.
//
//   qp::testing::RecordingNotifier log(qp::testing::PercentEvents::kOnce);
//   qp::RunPack(base, list, purge, log);
//   EXPECT_EQ(log.events(), (std::vector<std::string>{"open", ..., "percents", "close"}));
//
// Events: "busy", "idle", "open" (Progress or Statistics opened), "close",
// "text <t>", "notice <t>", "error" (its text in errors()), "done"
// (Statistics). Percentages always go to percents(); whether they show among
// the events is the constructor's choice. Packet summaries go to
// summaries() only.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/notifier.h"

namespace qp::testing {

enum class PercentEvents {
  kNone,  // only in percents()
  kOnce,  // one "percents" event for a run of them
  kEach,  // "<p>%" for each
};

class RecordingNotifier : public Notifier {
 public:
  explicit RecordingNotifier(PercentEvents percent_events = PercentEvents::kNone)
      : percent_events_(percent_events) {}

  void BusyBegin() override { Add("busy"); }
  void BusyEnd() override { Add("idle"); }
  void ProgressOpen() override { Add("open"); }
  void ProgressClose() override { Add("close"); }
  void ProgressText(std::string_view t) override { Add("text " + std::string(t)); }
  void ProgressPercent(int p) override {
    std::lock_guard lock(mutex_);
    percents_.push_back(p);
    if (percent_events_ == PercentEvents::kEach) {
      events_.push_back(std::to_string(p) + "%");
    } else if (percent_events_ == PercentEvents::kOnce &&
               (events_.empty() || events_.back() != "percents")) {
      events_.push_back("percents");
    }
  }
  void StatisticsOpen(const Statistics& s) override {
    std::lock_guard lock(mutex_);
    events_.push_back("open");
    opened_with_ = s;
  }
  void StatisticsChanged(const Statistics& s) override {
    std::lock_guard lock(mutex_);
    last_changed_ = s;
  }
  void StatisticsDone(const Statistics& s) override {
    std::lock_guard lock(mutex_);
    events_.push_back("done");
    done_ = s;
  }
  void Notice(std::string_view t) override { Add("notice " + std::string(t)); }
  void Error(std::string_view t) override {
    std::lock_guard lock(mutex_);
    errors_.emplace_back(t);
    events_.push_back("error");
  }

  void PacketImported(const ImportSummary& s) override {
    std::lock_guard lock(mutex_);
    summaries_.push_back(s);
  }

  std::vector<std::string> events() const { return Get(events_); }
  std::vector<ImportSummary> summaries() const { return Get(summaries_); }
  std::vector<std::string> errors() const { return Get(errors_); }
  std::vector<int> percents() const { return Get(percents_); }
  // The last percentage told; -1 before the first.
  int last_percent() const {
    std::lock_guard lock(mutex_);
    return percents_.empty() ? -1 : percents_.back();
  }
  // How often the Progress dialog was closed.
  int closed() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& e : events_) n += e == "close" ? 1 : 0;
    return n;
  }
  Statistics opened_with() const { return Get(opened_with_); }
  Statistics last_changed() const { return Get(last_changed_); }
  Statistics done() const { return Get(done_); }

 private:
  void Add(std::string e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  template <typename T>
  T Get(const T& field) const {
    std::lock_guard lock(mutex_);
    return field;
  }

  const PercentEvents percent_events_;
  mutable std::mutex mutex_;
  std::vector<std::string> events_;       // guarded by mutex_
  std::vector<std::string> errors_;       // guarded by mutex_
  std::vector<int> percents_;             // guarded by mutex_
  std::vector<ImportSummary> summaries_;  // guarded by mutex_
  Statistics opened_with_;                // guarded by mutex_
  Statistics last_changed_;               // guarded by mutex_
  Statistics done_;                       // guarded by mutex_
};

}  // namespace qp::testing
