// Printing a message: the job record, and the PrintSpooler that runs each job
// on a thread of its own.
//
//   qp::PrintSpooler spooler(base, list, [main](qp::PrintOutcome o) {
//     main.Post(Message::Numbered(kPrintEndedMessage, o));     // on the job's thread
//   });
//   qp::PrintJob job = qp::MakePrintJob(record, list, registry, fonts.PrintingFont(), choice);
//   if (!spooler.Start(std::move(job))) ShowCouldNotPrint();
//   ...                                           // on the window thread, for kPrintEnded:
//   spooler.JoinFinished();
//
// A job, on its thread: checks that the queue exists ("device context"), opens
// the page device, a PDF writer at 300 pixels per inch, with the queue's
// default page size, drawn inside the queue's unprintable margins, or 12 mm
// on every side of a device that has none ("presentation space"), sets the
// printing font, reads the message's lines
// through the message base's text reader (one text-file turn, the entry's text
// location read under the list's edit lock within it), paginates, creates the
// CUPS job ("start"), draws the pages of the range, and hands the document to
// CUPS ("end"). For "PDF file" the pages are drawn straight into the chosen
// file and the CUPS steps are left out. The page is drawn into a PDF for CUPS
// because that is what Qt's own printer engine hands to CUPS too, but Qt drops
// CUPS's answer to the submission; submitting the document through libcups
// ourselves lets a refused job be told to the user.
//
// Which failure gives which text (PrintOutcome::error):
//   the queue is not known to CUPS                 "Error creating the device context."
//   the page device cannot be opened (a temporary  "Error creating the presentation space."
//   file, or the chosen PDF file, cannot be made)
//   CUPS refuses to create the job (the queue      "Error starting the print job."
//   rejects jobs, the scheduler is gone)
//   the PDF cannot be finished, or CUPS does not   "Error ending the print job."
//   take the document (the job is then cancelled)
//
// Threads. Start, JoinFinished, Running and the destructor on one thread (the
// window thread). `finished` runs on the job's thread as its last act and must
// hand over to the window thread (post) rather than touch a window. A job
// holds a text-file turn only while it reads the lines and sends nothing to a
// window then. Any number of jobs may run at once. The destructor joins what
// is left (a job always ends by itself).
#pragma once

#include <QFont>
#include <QMarginsF>
#include <QPageSize>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "msgbase/message_base.h"
#include "msgbase/message_list.h"
#include "msgbase/registry.h"
#include "msgbase/view.h"
#include "print/page_layout.h"
#include "reading/display_text.h"
#include "store/font_record.h"
#include "util/ending_threads.h"

namespace qp {

inline constexpr char kDeviceContextError[] = "Error creating the device context.";
inline constexpr char kPresentationSpaceError[] = "Error creating the presentation space.";
inline constexpr char kStartJobError[] = "Error starting the print job.";
inline constexpr char kEndJobError[] = "Error ending the print job.";
inline constexpr char kCouldNotPrint[] = "An error occurred while trying to print";

// Where the pages go: a CUPS queue, or a PDF file.
struct PrintTarget {
  std::string queue{};          // empty: the PDF file
  std::string pdf_file{};       // with an empty queue
  std::string document_name{};  // the job's title: the queue's description
  QPageSize page_size{QPageSize::A4};
  // The queue's unprintable edges, in points: the page is drawn inside them,
  // so the frame is not lost to a printer that cannot print to the edge.
  // None (all zero, as a PDF queue or the PDF file has): PageMargins.
  QMarginsF margins{};
};

// The margin kept on every side of a page whose device has no unprintable
// edges, so that the text does not run to the paper's edge.
inline constexpr double kNoMarginDeviceMarginMm = 12.0;

// The margins, in points, a page is drawn inside: the device's own, or
// kNoMarginDeviceMarginMm on every side when it reports none (all zero).
QMarginsF PageMargins(const QMarginsF& device_margins);

// What the dialog asked for.
struct PrintChoice {
  PrintTarget target{};
  std::int64_t first_page = 1;
  std::int64_t last_page = 99;
};

struct PrintJob {
  PrintTarget target{};
  EntryPtr message{};  // its text is read on the job's thread
  PrintHeader header{};
  TextOrigin board_origin = TextOrigin::kQwk;
  QFont font{};
  std::int64_t first_page = 1;
  std::int64_t last_page = 99;
};

// The job for the message at the record's position, on the window thread:
// the header fields as the reader shows them, the printing font in effect
// (an empty face name: the system's fixed-pitch font, standing in for the
// printer's own).
PrintJob MakePrintJob(const ViewRecord& record, const Registry& registry,
                      const FontSlot& printing_font, const PrintChoice& choice);
QFont PrintingQFont(const FontSlot& slot);

// The page and font metrics a job is laid out in (what its thread measures).
PageMetrics JobPageMetrics(const PrintJob& job);

struct PrintOutcome {
  std::string error{};  // one of the texts above; empty: printed
  int cups_job = 0;     // the CUPS job's number, 0 for none
  int pages = 0;        // pages drawn
};

// Calls a test makes to learn where a job stands; on the job's thread.
struct PrintHooks {
  // The CUPS job has been created (not for a PDF file).
  std::function<void(const PrintJob& job, int cups_job)> job_created{};
  // Every page of the range is drawn; the document is not handed over yet
  // (cups_job 0 for a PDF file).
  std::function<void(const PrintJob& job, int cups_job)> pages_drawn{};
};

class PrintSpooler {
 public:
  PrintSpooler(MessageBase& base, MessageList& list, std::function<void(PrintOutcome)> finished);
  ~PrintSpooler();
  PrintSpooler(const PrintSpooler&) = delete;
  PrintSpooler& operator=(const PrintSpooler&) = delete;

  // Before the first Start.
  void SetHooksForTesting(PrintHooks hooks) { hooks_ = std::move(hooks); }

  // Starts the job on a new thread; false when the thread cannot be started
  // (nothing is printed).
  bool Start(PrintJob job);

  // Joins the threads whose job has ended; returns how many.
  std::size_t JoinFinished() { return jobs_.JoinFinished(); }
  // Jobs whose thread has not been joined yet.
  std::size_t Running() const { return jobs_.Running(); }

 private:
  PrintOutcome Print(const PrintJob& job) const;

  MessageBase& base_;
  MessageList& list_;
  const std::function<void(PrintOutcome)> finished_;
  PrintHooks hooks_;

  EndingThreads jobs_;  // declared last: joined before the members above go
};

}  // namespace qp
