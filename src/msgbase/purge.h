// PurgeThread: removes deleted messages from memory and saves the index in
// the background.
//
// Each pass waits `interval` (about five minutes in the program), then
// empties the slot of every entry with Deleted set and saves the index.
// Stop() ends the wait at once, ends a running pass between two slots, and
// returns only when the thread has ended, so pack and verify never run
// beside a pass. Start() after Stop() runs a new thread.
//
//   qp::PurgeThread purge(base, list);
//   purge.Start();
//   ...
//   purge.Stop();   // before pack, verify and the final index save
//
// Threads: Start, Stop and running() are never called by two threads at
// once; whoever stops the thread joins it. In the desktop program the
// session starts it on the window thread as the main window is created
// (Session::OpenMessageBase). The pack and verification workers stop it and
// start it again around their work (PurgePause), on their own thread, one
// at a time behind the import gate. The window thread stops it when the
// main window closes, once no worker runs any more (before it offers to
// export), and again in Session::SaveAll and the session's destructor. The
// pass runs on the purge thread and uses the list and the base by their
// own rules (message_list.h, message_base.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"

namespace qp {

class PurgeThread {
 public:
  static constexpr std::chrono::milliseconds kDefaultInterval{5 * 60 * 1000};

  PurgeThread(MessageBase& base, MessageList& list,
              std::chrono::milliseconds interval = kDefaultInterval);
  ~PurgeThread();  // stops the thread
  PurgeThread(const PurgeThread&) = delete;
  PurgeThread& operator=(const PurgeThread&) = delete;

  void Start();
  void Stop();
  bool running() const;

  // One pass without the wait: empties the slots of deleted entries and
  // saves the index. Returns the number of entries removed. Used by the
  // thread; callable directly while the thread is stopped.
  std::size_t PurgeOnce();

 private:
  void Run();
  // A pass; an interruptible one ends early, without saving, on Stop().
  std::size_t Pass(bool interruptible);
  bool StopRequested() const;

  MessageBase& base_;
  MessageList& list_;
  const std::chrono::milliseconds interval_;

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mutex_
  // Started and joined by Start and Stop, which no two threads call at once
  // (see above); running() reads it on the same terms.
  std::thread thread_;
};

}  // namespace qp
