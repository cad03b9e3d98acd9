// CloseLater: closes file descriptors on a thread of its own.
//
// Closing the last descriptor of a deleted file gives its cached pages back
// to the system, which for a file of tens of megabytes takes milliseconds.
// A caller that deletes such a file (or renames another over it) holds a
// descriptor of it across the deletion and hands that here, so the pages
// go while the caller carries on.
//
//   const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
//   std::filesystem::remove(path, ec);
//   qp::CloseLater(fd);  // -1 is ignored
//
// A thread runs while there are descriptors to close and ends when there
// are none; it is joined by the next call that hands one over (or at exit,
// should it still be closing). Any thread may call these.
#pragma once

namespace qp {

// Closes `fd` soon; at once when no thread could be started.
void CloseLater(int fd);

// Returns once every descriptor handed over before the call is closed and
// the closing thread has ended (joined).
void WaitForLateCloses();

}  // namespace qp
