/*
 * Lets the user pick a print target and a page range, and returns both as a PrintChoice.
 * SystemQueues turns Qt's printers into PrintQueue records, and RunPrintDialog hands such a list
 * to a PrintMessageProc. Its Init fills the list and ties each entry to its queue by an item
 * handle, which Command reads back on OK. The result travels through an optional owned by
 * RunPrintDialog, which stays empty until an OK has gone through completely.
 */
#include "print/print_dialog.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <charconv>

#include "framework/dialog.h"
#include "framework/file_dialogs.h"
#include "framework/message_box.h"
#include "resources/print_templates.h"
#include "util/text.h"

namespace qp {
namespace {

constexpr char kNoQueueNotice[] =
    "Select a printer, or the \"PDF file\" entry to print into a PDF file.";

// For display only: the queue itself is addressed by `q.name`, which stays unchanged.
std::string ShownDescription(const PrintQueue& q) {
  std::string text = q.description.empty() ? q.name : q.description;
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

class PrintMessageProc final : public fw::DialogProc {
 public:
  PrintMessageProc(const std::vector<PrintQueue>& queues, std::optional<PrintChoice>& choice)
      : queues_(queues), choice_(choice) {}

  void Init(fw::Dialog& d) override {
    d.Center();
    // Each queue goes on top of the ones before it.
    for (std::size_t i = 0; i < queues_.size(); ++i) {
      d.InsertItem(res::kPrinterList, 0, ShownDescription(queues_[i]));
      // Inserting at 0 reverses the list, so a row number is no queue index. The handle carries
      // index + 1: with three queues, row 0 has handle 3 and means queues_[2].
      d.SetItemHandle(res::kPrinterList, 0, static_cast<std::intptr_t>(i + 1));
    }
    const int pdf = d.AddItem(res::kPrinterList, kPdfFileEntry);
    d.SetItemHandle(res::kPrinterList, pdf, kPdfHandle);
    for (int i = 0; i < d.ItemCount(res::kPrinterList); ++i) {
      const std::intptr_t h = d.ItemHandle(res::kPrinterList, i);
      // The PDF entry's handle is negative, so `h > 0` must be tested before h - 1 is used as an
      // index.
      if (h > 0 && queues_[static_cast<std::size_t>(h - 1)].is_default)
        d.SelectItem(res::kPrinterList, i);
    }
    d.SetText(res::kStartingPage, "1");
    d.SetText(res::kEndingPage, "99");
    d.SetFocus(res::kPrinterList);
  }

  // Enter on a list entry, or a double click, is OK for that entry.
  void Control(fw::Dialog& d, int id, fw::Notify what) override {
    if (id == res::kPrinterList && what == fw::Notify::kEnter) d.Click(fw::kIdOk);
  }

  // Returning true keeps the dialog open, as after the notice or a cancelled file dialog; false
  // lets it close.
  bool Command(fw::Dialog& d, int id, std::any&) override {
    if (id != fw::kIdOk) return false;
    const int selected = d.SelectedItem(res::kPrinterList);
    if (selected == fw::kNoItem) {
      fw::Notice(d.widget(), kNoQueueNotice, "Print Message");
      return true;
    }
    PrintChoice choice;
    choice.first_page = PageNumberOf(d.Text(res::kStartingPage));
    choice.last_page = PageNumberOf(d.Text(res::kEndingPage));
    const std::intptr_t h = d.ItemHandle(res::kPrinterList, selected);
    if (h == kPdfHandle) {
      const std::optional<std::string> file = fw::SaveFileDialog(
          d.widget(),
          {.kind = fw::FileDialogKind::kSave, .title = "Print to PDF file", .pattern = "*.pdf"});
      if (!file) return true;
      choice.target.pdf_file = *file;
      choice.target.document_name = kPdfFileEntry;
      choice.target.page_size = DefaultPageSize();
    } else {
      const PrintQueue& q = queues_[static_cast<std::size_t>(h - 1)];
      choice.target.queue = q.name;
      choice.target.document_name = ShownDescription(q);
      choice.target.page_size = q.page_size;
      choice.target.margins = q.margins;
    }
    // Stored only once every step has succeeded, so a cancelled file dialog leaves no half-filled
    // choice behind.
    choice_ = std::move(choice);
    return false;
  }

 private:
  // Negative, so that it can't collide with the queue handles, which start at 1.
  static constexpr std::intptr_t kPdfHandle = -1;

  QPageSize DefaultPageSize() const {
    for (const PrintQueue& q : queues_)
      if (q.is_default) return q.page_size;
    return QPageSize(QPageSize::A4);
  }

  // Both are references to the caller's objects, which must outlive the dialog run.
  const std::vector<PrintQueue>& queues_;
  std::optional<PrintChoice>& choice_;
};

}  // namespace

std::vector<PrintQueue> SystemQueues() {
  std::vector<PrintQueue> queues;
  for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
    PrintQueue q;
    q.name = info.printerName().toStdString();
    q.description = info.description().toStdString();
    q.is_default = info.isDefault();
    const QPageSize size = info.defaultPageSize();
    // An invalid size leaves PrintQueue's A4 in place.
    if (size.isValid()) q.page_size = size;
    // The area the printer can reach, as its driver describes it.
    const QPrinter printer(info, QPrinter::HighResolution);
    QPageLayout layout = printer.pageLayout();
    // The units must be set before the margins are read, since minimumMargins() answers in the
    // layout's current units.
    layout.setUnits(QPageLayout::Point);
    q.margins = layout.minimumMargins();
    queues.push_back(std::move(q));
  }
  return queues;
}

std::int64_t PageNumberOf(std::string_view text) {
  text = Trim(text);
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Text left over ("12a"), an empty field and a number too big for 64 bits all give 0, but "-5"
  // gives -5. PagesToPrint raises a first page below 1 to 1, while a last page below 1 leaves no
  // pages.
  if (error != std::errc() || stop != end) return 0;
  return value;
}

std::optional<PrintChoice> RunPrintDialog(const std::vector<PrintQueue>& queues, QWidget* owner) {
  std::optional<PrintChoice> choice;
  PrintMessageProc proc(queues, choice);
  if (fw::RunDialog(res::kPrintMessageDialog, proc, owner) != fw::kIdOk) return std::nullopt;
  return choice;
}

}  // namespace qp
