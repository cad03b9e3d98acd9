/*
 * Turns a message into drawn pages and delivers them to a CUPS queue or a PDF file. MakePrintJob
 * gathers the target, range, font and header fields; PrintSpooler::Start moves that job to a
 * thread of its own, where Print reads the text, paginates, draws and submits. Both targets are
 * drawn through a QPdfWriter, and an empty queue name selects the file. JobPageMetrics and Print
 * share the same writer and painter setup, so a layout measured beforehand matches the printed
 * one.
 */
#include "print/print_job.h"

#include <cups/cups.h>
#include <stdlib.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <system_error>
#include <utility>

#include "reading/reader_logic.h"

namespace qp {
namespace {

// Device pixels per inch of the drawn pages.
constexpr int kResolution = 300;

// The temporary PDF that carries a job to CUPS; removed when it goes.
class TempPdf {
 public:
  TempPdf() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quillpost-XXXXXX.pdf");
    if (ec) return;
    // The 4 is the length of ".pdf", the part after the Xs, and must change with that suffix.
    // mkstemps writes the chosen name into pattern itself.
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return;
    ::close(fd);
    // Set only once the file exists, so the destructor removes nothing but a file made here.
    path_ = pattern;
  }
  ~TempPdf() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // A copy would unlink the same file while the other object still uses it.
  TempPdf(const TempPdf&) = delete;
  TempPdf& operator=(const TempPdf&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // empty: none could be made
};

// Must run before a painter begins on the writer, so that the first page already has this size and
// these margins.
void SetUpWriter(QPdfWriter& writer, const PrintJob& job) {
  writer.setResolution(kResolution);
  writer.setPageSize(job.target.page_size);
  writer.setPageMargins(PageMargins(job.target.margins), QPageLayout::Point);
  writer.setTitle(QString::fromStdString(job.target.document_name));
  writer.setCreator(QStringLiteral("QuillPost"));
}

// The printing font and a one-pixel pen; the metrics the page is laid out in.
PageMetrics SetUpPainter(QPainter& painter, const QPdfWriter& writer, const PrintJob& job) {
  painter.setFont(job.font);
  painter.setPen(QPen(Qt::black, 0));
  // Taken from the painter after its font is set, so the sizes are in the writer's 300 pixels per
  // inch and not the screen's. Width and height below cover only the area inside the margins: A4
  // with 12 mm margins is about 2200 pixels wide.
  const QFontMetrics metrics = painter.fontMetrics();
  return PageMetrics{.width = writer.width(),
                     .height = writer.height(),
                     .char_width = metrics.averageCharWidth(),
                     .char_height = metrics.height()};
}

void Paint(QPainter& painter, const std::vector<DrawOp>& ops) {
  for (const DrawOp& op : ops) {
    switch (op.kind) {
      case DrawOp::Kind::kRoundedBox:
        painter.setBrush(Qt::NoBrush);
        // Rounding 10 x 10 is the corner ellipse's full size: radius 5.
        painter.drawRoundedRect(QRectF(op.x1, op.y1, op.x2 - op.x1, op.y2 - op.y1), 5, 5);
        break;
      case DrawOp::Kind::kFilledBox:
        // A QRect built from two points includes both corners: x1 = 10 and x2 = 12 fill three
        // pixels.
        painter.fillRect(QRect(QPoint(op.x1, op.y1), QPoint(op.x2, op.y2)), Qt::black);
        break;
      case DrawOp::Kind::kText:
        // The point is the left end of the baseline, not the top of the text. Nothing wraps here;
        // Print's clip cuts a long line.
        painter.drawText(QPoint(op.x1, op.y1), QString::fromUtf8(op.text));
        break;
    }
  }
}

// Hands the finished PDF to the created CUPS job as its one document.
bool SendDocument(const std::string& queue, int cups_job, const std::string& name,
                  const std::string& pdf) {
  QFile file(QString::fromStdString(pdf));
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), cups_job, name.c_str(), CUPS_FORMAT_PDF,
                        1) != HTTP_STATUS_CONTINUE) {
    return false;
  }
  bool written = true;
  while (written && !file.atEnd()) {
    const QByteArray chunk = file.read(64 * 1024);
    // A failed read also gives an empty chunk, perhaps without reaching the end; leaving here
    // avoids an endless loop, and file.error() below makes it a failure.
    if (chunk.isEmpty()) break;
    written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(),
                                   static_cast<std::size_t>(chunk.size())) == HTTP_STATUS_CONTINUE;
  }
  // The request is finished either way, so that the connection stays usable.
  const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str()) == IPP_STATUS_OK;
  return written && finished && file.error() == QFileDevice::NoError;
}

// Closes a job that has no document (a page range that selects no page).
bool CloseEmptyJob(const std::string& queue, int cups_job) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (dest == nullptr) return false;
  bool closed = false;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    closed = cupsCloseDestJob(CUPS_HTTP_DEFAULT, dest, info, cups_job) == IPP_STATUS_OK;
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return closed;
}

// Asks CUPS anew on the job's thread, since a queue may have gone after the dialog listed it.
bool QueueExists(const std::string& queue) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (dest == nullptr) return false;
  cupsFreeDests(1, dest);
  return true;
}

}  // namespace

QMarginsF PageMargins(const QMarginsF& device_margins) {
  // Null means all four are zero, so a device with a single nonzero edge keeps its own values.
  // Otherwise 12 mm becomes 12 * 72 / 25.4, about 34 points.
  if (!device_margins.isNull()) return device_margins;
  constexpr double kPointsPerMm = 72.0 / 25.4;
  const double m = kNoMarginDeviceMarginMm * kPointsPerMm;
  return QMarginsF(m, m, m, m);
}

QFont PrintingQFont(const FontSlot& slot) {
  // The slot's point size is not used in this case; the system font keeps its own.
  if (slot.FaceName.empty()) return QFontDatabase::systemFont(QFontDatabase::FixedFont);
  QFont font(QString::fromUtf8(slot.FaceName.Str()));
  font.setPointSize(slot.PointSize > 0 ? slot.PointSize : kDefaultPointSize);
  return font;
}

// Repeats Print's setup on a writer into memory, just to measure; no page content is drawn.
PageMetrics JobPageMetrics(const PrintJob& job) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  SetUpWriter(writer, job);
  QPainter painter(&writer);
  const PageMetrics m = SetUpPainter(painter, writer, job);
  painter.end();
  return m;
}

PrintJob MakePrintJob(const ViewRecord& record, const Registry& registry,
                      const FontSlot& printing_font, const PrintChoice& choice) {
  PrintJob job;
  job.target = choice.target;
  job.first_page = choice.first_page;
  job.last_page = choice.last_page;
  job.font = PrintingQFont(printing_font);
  // Without a view, or with a position past its end, message stays null and the header keeps its
  // defaults.
  if (record.view && record.position < record.view->size())
    job.message = record.view->MessageAt(record.position);
  if (!job.message) return job;
  // The window thread makes the entry's edits itself, so it reads it as is.
  const MessageEntry& m = *job.message;
  // Copied out inside Read, because the board and conference pointers belong to the table and are
  // not used after it. An unknown board or conference leaves its name empty.
  std::string bbs_id, conference_name;
  job.board_origin = registry.Read([&](const BbsTable& boards) {
    const BbsEntry* bbs = boards.Find(m.BbsNumber);
    if (bbs != nullptr) {
      bbs_id = bbs->BbsId.Str();
      if (const ConferenceEntry* c = bbs->conferences.Find(m.ConferenceNumber))
        conference_name = c->Name.Str();
    }
    return OriginOf(bbs);
  });
  PrintHeader& h = job.header;
  h.message_number = m.MessageNumber;
  h.bbs_id = DisplayText(bbs_id, job.board_origin);
  h.conference_number = m.ConferenceNumber;
  h.conference_name = DisplayText(conference_name, job.board_origin);
  h.date = DateText(m.Date);
  h.to = DisplayField(m.ToName.View(), job.board_origin);
  h.from = DisplayField(m.FromName.View(), job.board_origin);
  h.subject = DisplayField(m.Subject.View(), job.board_origin);
  return job;
}

PrintSpooler::PrintSpooler(MessageBase& base, MessageList& list,
                           std::function<void(PrintOutcome)> finished)
    : base_(base), list_(list), finished_(std::move(finished)) {}

PrintSpooler::~PrintSpooler() = default;

bool PrintSpooler::Start(PrintJob job) {
  return jobs_.Start([this, job = std::move(job)](const EndingThreads::Done& done) {
    PrintOutcome outcome = Print(job);
    // Comes before finished_, so that a JoinFinished prompted by the outcome already counts this
    // thread as ended.
    done();
    if (finished_) finished_(std::move(outcome));
  });
}

// Runs the steps in order and returns at the first that fails, with that step's text in error.
PrintOutcome PrintSpooler::Print(const PrintJob& job) const {
  PrintOutcome out;
  const PrintTarget& target = job.target;
  const bool to_queue = !target.queue.empty();

  // The device: the queue must be one CUPS knows.
  if (to_queue && !QueueExists(target.queue)) {
    out.error = kDeviceContextError;
    return out;
  }

  // The pages: a PDF, for CUPS or the user's file.
  std::optional<TempPdf> temp;
  // Lives until Print returns, so the file is still there for SendDocument and is removed on every
  // way out. A file the user chose is never unlinked.
  if (to_queue) temp.emplace();
  const std::string pdf = to_queue ? temp->path() : target.pdf_file;
  if (pdf.empty()) {
    out.error = kPresentationSpaceError;
    return out;
  }
  QPdfWriter writer(QString::fromStdString(pdf));
  SetUpWriter(writer, job);
  QPainter painter;
  if (!painter.begin(&writer)) {
    out.error = kPresentationSpaceError;
    return out;
  }
  const PageMetrics m = SetUpPainter(painter, writer, job);
  painter.setClipRect(QRect(0, 0, m.width, m.height));

  // The text, in one turn of the text file; the entry's text location is
  // read within it, under the edit lock.
  TextLines lines;
  // This block bounds the turn on the text file, which is over before any drawing or job
  // submission.
  if (job.message) {
    MessageBase::Turn turn = base_.OpenTextFile();
    const MessageEntry entry = list_.Copy(*job.message);
    (void)base_.ReadMessageText(turn, entry, lines);
  }
  const TextOrigin origin = OriginOfText(job.board_origin, lines);
  // Converted in full before drawing, since each page's span points into this vector; it must not
  // grow after that.
  std::vector<std::string> shown;
  shown.reserve(lines.size());
  for (const std::string& line : lines) shown.push_back(DisplayText(line, origin));
  // Covers the whole message, not just the range, because the pages are numbered against the full
  // count: 2 to 99 of three pages prints "Page 2 of 3" and "Page 3 of 3".
  const std::vector<PageLines> pages = Paginate(shown.size(), m);
  const int page_count = static_cast<int>(pages.size());

  if (to_queue) {
    out.cups_job = cupsCreateJob(CUPS_HTTP_DEFAULT, target.queue.c_str(),
                                 target.document_name.c_str(), 0, nullptr);
    // CUPS job numbers start above 0, so 0 means that the job was refused.
    if (out.cups_job == 0) {
      painter.end();
      out.error = kStartJobError;
      return out;
    }
    if (hooks_.job_created) hooks_.job_created(job, out.cups_job);
  }

  const PageRange range = PagesToPrint(job.first_page, job.last_page, pages.size());
  for (int p = range.first; p <= range.last; ++p) {
    // The writer already stands on a first page, so a new one is needed only between pages;
    // otherwise the output would open with a blank.
    if (p > range.first) writer.newPage();
    // Page numbers count from 1 and the vector from 0; at.end is one past the page's last line.
    const PageLines& at = pages[static_cast<std::size_t>(p - 1)];
    const std::span<const std::string> text(shown.data() + at.first, at.end - at.first);
    Paint(painter, LayOutPage(job.header, text, p, page_count, m));
    ++out.pages;
  }
  if (hooks_.pages_drawn) hooks_.pages_drawn(job, out.cups_job);

  // Finishes the PDF on disk, so it must precede SendDocument, which reads the file back by name.
  bool ended = painter.end();
  if (to_queue) {
    if (ended) {
      // With no page selected, the job is closed without a document, and the PDF is not sent.
      ended = range.empty() ? CloseEmptyJob(target.queue, out.cups_job)
                            : SendDocument(target.queue, out.cups_job, target.document_name, pdf);
    }
    // The job was created before drawing, so a failure here would leave it at the queue without
    // its complete document. The outcome still carries its number and the count of pages drawn.
    if (!ended) cupsCancelJob2(CUPS_HTTP_DEFAULT, target.queue.c_str(), out.cups_job, 0);
  }
  if (!ended) out.error = kEndJobError;
  return out;
}

}  // namespace qp
