// PurgePause: the purge thread stopped for the length of a scope.
//
// Pack and verify must not run beside a purge pass. Stop() returns only when
// the thread has ended; the thread is started again at the end of the scope
// when it was running before (a purge stopped for the program's close stays
// stopped).
//
//   {
//     qp::PurgePause pause(purge);
//     ... work on the message list and the text file ...
//   }   // the purge runs again
#pragma once

#include "msgbase/purge.h"

namespace qp {

class PurgePause {
 public:
  explicit PurgePause(PurgeThread& purge) : purge_(purge), was_running_(purge.running()) {
    purge_.Stop();
  }
  ~PurgePause() {
    if (was_running_) purge_.Start();
  }
  PurgePause(const PurgePause&) = delete;
  PurgePause& operator=(const PurgePause&) = delete;

 private:
  PurgeThread& purge_;
  const bool was_running_;
};

}  // namespace qp
