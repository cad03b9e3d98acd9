// "Print Message" (dialog 5050): the printer queue and the pages to print.
//
//   std::vector<qp::PrintQueue> queues = qp::SystemQueues();
//   if (auto choice = qp::RunPrintDialog(queues, owner)) spooler.Start(MakePrintJob(..., *choice));
//
// The printer list shows the queues in the reverse of the order they are
// given in (SystemQueues gives them in Qt's order), each by its description
// with line feeds made blanks (by its name when it has no description), the
// default queue selected; then one more entry, "PDF file", which asks for a
// file name and prints into that PDF. Enter on an entry (or a double click)
// is OK for it. The page fields start at "1" and "99";
// a text that is not a whole decimal number (blanks around it aside) reads
// as 0. OK with no entry selected tells the user to pick a queue or the
// "PDF file" entry and leaves the dialog open; a file dialog cancelled leaves
// it open too.
//
// GUI thread only.
#pragma once

#include <QPageSize>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "print/print_job.h"

class QWidget;

namespace qp {

inline constexpr char kPdfFileEntry[] = "PDF file";

struct PrintQueue {
  std::string name{};
  std::string description{};
  bool is_default = false;
  QPageSize page_size{QPageSize::A4};
  QMarginsF margins{};  // the printer's minimum margins, in points
};

// The CUPS queues as Qt lists them, in its order.
std::vector<PrintQueue> SystemQueues();

// A page field's text as a number; 0 for anything but a decimal number.
std::int64_t PageNumberOf(std::string_view text);

// Runs the dialog; nullopt when cancelled. A PDF file is printed on the
// default queue's page size, or A4 without a default queue.
std::optional<PrintChoice> RunPrintDialog(const std::vector<PrintQueue>& queues, QWidget* owner);

}  // namespace qp
