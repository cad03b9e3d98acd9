// ImportGate: one import at a time, the others queued behind it in the order
// they were started.
//
// QWK and SOUP imports pass the same gate, so a second import started while
// one runs waits for it instead of running over it. busy() is the import
// busy flag the rest of the program reads.
//
//   qp::ImportGate::Pass pass = gate.Enter();   // waits for its turn
//   ... import ...
//                                               // next import starts here
//
// Threads: any thread may call any function.
#pragma once

#include <mutex>

#include "util/fifo_lock.h"

namespace qp {

class ImportGate {
 public:
  // Held from Enter to the end of the import; letting it go lets the next
  // import in.
  using Pass = std::unique_lock<FifoLock>;

  // Waits until every import started earlier has ended.
  Pass Enter() { return Pass(lock_); }

  // True while an import runs or waits.
  bool busy() const { return lock_.Requested() > 0; }

 private:
  FifoLock lock_;
};

}  // namespace qp
