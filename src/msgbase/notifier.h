// Notifier: how long work on the message base reports to whoever shows it.
//
// The core never talks to windows. Import, pack, verify, search and export
// call these from their worker threads; the desktop program turns each call
// into a command to its windows (menus disabled and enabled again, the
// Progress dialog opened, its text and percentage set, the Statistics dialog
// updated, a message box, a packet's summary). Every method may be called
// from any thread; the default implementations do nothing.
//
//   class Console : public qp::Notifier {
//     void ProgressText(std::string_view t) override { std::cerr << t << '\n'; }
//   };
#pragma once

#include <cstdint>
#include <string_view>

#include "msgbase/import_summary.h"

namespace qp {

// The verification counters, in the order they are shown.
struct Statistics {
  std::int32_t total = 0;
  std::int32_t missing = 0;
  std::int32_t recovered = 0;
  std::int32_t recent = 0;
  std::int32_t archived = 0;
  std::int32_t chronicle = 0;
  std::int32_t outgoing = 0;
  friend bool operator==(const Statistics&, const Statistics&) = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;

  // The busy-sensitive commands are to be disabled / enabled again.
  virtual void BusyBegin() {}
  virtual void BusyEnd() {}

  // The Progress dialog: open, close, its text, its percentage (0..100).
  virtual void ProgressOpen() {}
  virtual void ProgressClose() {}
  virtual void ProgressText(std::string_view /*text*/) {}
  virtual void ProgressPercent(int /*percent*/) {}

  // The Statistics dialog of a verification: opened on the counters, told
  // when they change, and when the verification has ended.
  virtual void StatisticsOpen(const Statistics& /*counters*/) {}
  virtual void StatisticsChanged(const Statistics& /*counters*/) {}
  virtual void StatisticsDone(const Statistics& /*counters*/) {}

  // Message boxes: a notice with OK, and an error ("Error!" with the alarm).
  virtual void Notice(std::string_view /*text*/) {}
  virtual void Error(std::string_view /*text*/) {}

  // An import has ended with one packet (whether it was imported or not):
  // what it brought. Told once per packet, after its Progress dialog has
  // closed and before its error box, if any.
  virtual void PacketImported(const ImportSummary& /*summary*/) {}
};

// Tells a notifier the percentage of a long piece of work, only when it has
// changed since the last one told.
class PercentReporter {
 public:
  explicit PercentReporter(Notifier& notifier) : notifier_(notifier) {}
  void Report(int percent) {
    if (percent == shown_) return;
    shown_ = percent;
    notifier_.ProgressPercent(percent);
  }

 private:
  Notifier& notifier_;
  int shown_ = -1;
};

}  // namespace qp
