#include "print/print_job.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "print/print_dialog.h"
#include "resources/print_templates.h"
#include "testing/board_fixture.h"
#include "testing/test_support.h"

namespace qp {
namespace {

namespace fs = std::filesystem;
using testing::Signal;
using testing::TempDir;

// The queue of the tests' own CUPS scheduler (scripts/private-cups.sh), which
// CTest starts for these tests and names in CUPS_SERVER: its socket, in the
// directory that also holds the printed jobs, printed/job_<id>.pdf, and the
// queue's PPD and backend. Only that scheduler is ever printed on or changed.
constexpr char kPdfQueue[] = "QuillPostPDF";

// The private scheduler's directory; empty unless CUPS_SERVER names a socket.
fs::path SchedulerDir() {
  const char* server = std::getenv("CUPS_SERVER");
  if (server == nullptr || server[0] != '/') return {};
  return fs::path(server).parent_path();
}

// Empty when the queue can be printed on, else why not.
std::string PrivateQueueProblem() {
  const fs::path dir = SchedulerDir();
  if (dir.empty()) {
    return "CUPS_SERVER does not name the socket of the tests' own scheduler; run these tests "
           "through ctest, which starts one (scripts/private-cups.sh)";
  }
  http_t* http =
      httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
  if (http == nullptr) return "no CUPS scheduler answers on " + std::string(cupsServer());
  cups_dest_t* dest = cupsGetNamedDest(http, kPdfQueue, nullptr);
  httpClose(http);
  if (dest == nullptr) return std::string("the scheduler has no queue ") + kPdfQueue;
  cupsFreeDests(1, dest);
  return {};
}

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int PdfPages(const fs::path& pdf) {
  const std::string info = Shell("pdfinfo " + Quoted(pdf) + " 2>/dev/null");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string PdfText(const fs::path& pdf, int first = 0, int last = 0) {
  std::string range;
  if (first > 0) range = " -f " + std::to_string(first) + " -l " + std::to_string(last);
  return Shell("pdftotext -layout" + range + " " + Quoted(pdf) + " - 2>/dev/null");
}

// Waits until CUPS has completed the job and returns the file the queue wrote
// for it (empty when the job did not complete).
fs::path WaitForPrintedFile(int job) {
  const std::string tag = "job_" + std::to_string(job);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool completed = false;
  while (!completed && std::chrono::steady_clock::now() < give_up) {
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kPdfQueue, 0, CUPS_WHICHJOBS_ALL);
    bool over = false;
    for (int i = 0; i < n; ++i) {
      if (jobs[i].id != job) continue;
      completed = jobs[i].state == IPP_JSTATE_COMPLETED;
      over = jobs[i].state >= IPP_JSTATE_STOPPED && !completed;
    }
    cupsFreeJobs(n, jobs);
    if (over) return {};
    if (!completed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!completed) return {};
  const fs::path pdf = SchedulerDir() / "printed" / (tag + ".pdf");
  return fs::exists(pdf) ? pdf : fs::path();
}

// Runs of blanks as one, none at a line's ends: pdftotext places words by
// their position, not by the blanks between them.
std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  return out;
}

// `what` (blanks squeezed) in `text`.
bool Has(const std::string& text, const std::string& what) {
  return Squeezed(text).find(Squeezed(what)) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  const std::string squeezed = Squeezed(text);
  for (auto at = squeezed.find(what); at != std::string::npos; at = squeezed.find(what, at + 1))
    ++n;
  return n;
}

// Page `page` of `pdf` rendered in grey at `dpi` by pdftoppm, one byte a
// pixel (255 white), row by row; the work file goes into `work`.
struct GreyPage {
  int width = 0;
  int height = 0;
  std::string pixels{};
  int At(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]);
  }
};
GreyPage Rendered(const fs::path& pdf, int page, int dpi, const fs::path& work) {
  const fs::path prefix = work / ("page-" + std::to_string(page));
  Shell("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
        std::to_string(page) + " -singlefile " + Quoted(pdf) + " " + Quoted(prefix));
  std::ifstream in(prefix.string() + ".pgm", std::ios::binary);
  std::string magic;
  int max = 0;
  GreyPage g;
  in >> magic >> g.width >> g.height >> max;
  in.get();  // the one blank after the header
  if (magic != "P5" || max != 255 || g.width <= 0 || g.height <= 0) return {};
  g.pixels.resize(static_cast<std::size_t>(g.width) * g.height);
  in.read(g.pixels.data(), static_cast<std::streamsize>(g.pixels.size()));
  return in ? g : GreyPage{};
}

class PrintJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fw::testing::TestApplication();
    base_.Create();
    testing::AddBbs(registry_, 1, "MYBBS", {{3, "Chat"}});
    record_.view = std::make_unique<View>(list_, SortKey::kNumber);
  }

  // Stores a message and makes it the record's current one.
  void Store(TextLines lines, std::string_view subject = "Plans for Friday") {
    MessageEntry e = MakeEntry(4711, 3, 1);
    e.Subject = subject;
    e.FromName = "John Q Public";
    e.ToName = "All";
    e.Date = PackDate({2026, 12, 1, 8, 5, 4});
    record_.view->Insert(base_.StoreMessage(list_, std::move(e), lines));
  }

  PrintJob Job(PrintTarget target, std::int64_t first = 1, std::int64_t last = 99) {
    return MakePrintJob(
        record_, registry_, FontSlot{},
        PrintChoice{.target = std::move(target), .first_page = first, .last_page = last});
  }
  static PrintTarget Queue(std::string name = kPdfQueue) {
    return PrintTarget{.queue = std::move(name), .document_name = "QuillPost test"};
  }
  PrintTarget PdfFile(const std::string& name) {
    return PrintTarget{.pdf_file = (dir_ / name).string(), .document_name = "PDF file"};
  }

  // Lines that fill `pages` pages of the job, numbered "Line 1" on.
  TextLines LinesFor(const PrintJob& job, int pages, int more = 0) {
    const PageMetrics m = JobPageMetrics(job);
    const int count = FirstPageCapacity(m) + (pages - 1) * LaterPageCapacity(m) + more;
    TextLines lines;
    for (int i = 1; i <= count; ++i) lines.push_back("Line " + std::to_string(i));
    return lines;
  }

  // Prints on a spooler of its own and waits for the job's end.
  PrintOutcome Print(PrintJob job, PrintHooks hooks = {}) {
    std::promise<PrintOutcome> ended;
    PrintSpooler spooler(base_, list_, [&](PrintOutcome o) { ended.set_value(std::move(o)); });
    spooler.SetHooksForTesting(std::move(hooks));
    EXPECT_TRUE(spooler.Start(std::move(job)));
    PrintOutcome outcome = ended.get_future().get();
    EXPECT_EQ(spooler.JoinFinished(), 1u);
    return outcome;
  }

  TempDir dir_;
  MessageBase base_{dir_.path()};
  MessageList list_;
  Registry registry_;
  ViewRecord record_;
};

// The tests that print on a queue; each fails when the queue is missing.
class PrintQueueTest : public PrintJobTest {
 protected:
  void SetUp() override {
    PrintJobTest::SetUp();
    const std::string problem = PrivateQueueProblem();
    ASSERT_TRUE(problem.empty()) << problem;
  }
};

TEST_F(PrintQueueTest, AMessageOfThreePagesPrintsThroughTheQueueLaidOutPageByPage) {
  const PageMetrics m = JobPageMetrics(Job(Queue()));
  const int first = FirstPageCapacity(m), later = LaterPageCapacity(m);
  TextLines lines = LinesFor(Job(Queue()), 2, 1);
  // A line wider than the page (and short enough for the message base to keep
  // it one line), then one to show it was not wrapped.
  lines[2] = "CUT" + std::string(243, 'x') + "TAIL";
  ASSERT_GT(static_cast<int>(lines[2].size()) * m.char_width, m.width + 4 * m.char_width);
  lines[3] = "After the long line";
  Store(lines);

  const PrintOutcome out = Print(Job(Queue()));
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.pages, 3);
  const fs::path pdf = WaitForPrintedFile(out.cups_job);
  ASSERT_FALSE(pdf.empty()) << "job " << out.cups_job;
  EXPECT_EQ(PdfPages(pdf), 3);

  const std::string page1 = PdfText(pdf, 1, 1);
  EXPECT_TRUE(Has(page1, "#4711")) << page1;
  EXPECT_TRUE(Has(page1, "MYBBS"));
  EXPECT_TRUE(Has(page1, "3: Chat"));
  EXPECT_TRUE(Has(page1, "Date: Dec 1 2026  08:05:04"));
  EXPECT_TRUE(Has(page1, "To: All"));
  EXPECT_TRUE(Has(page1, "From: John Q Public"));
  EXPECT_TRUE(Has(page1, "Subj: Plans for Friday"));
  EXPECT_TRUE(Has(page1, "Page 1 of 3"));
  EXPECT_TRUE(Has(page1, "Line " + std::to_string(first) + "\n"));
  EXPECT_FALSE(Has(page1, "Line " + std::to_string(first + 1) + "\n"));
  // Cut at the page edge: the start is there, the end is not, and the next
  // line still begins a line of its own.
  EXPECT_TRUE(Has(page1, "CUTxxx"));
  EXPECT_FALSE(Has(page1, "TAIL"));
  EXPECT_TRUE(Has(page1, "\nAfter the long line"));

  for (int p = 2; p <= 3; ++p) {
    const std::string text = PdfText(pdf, p, p);
    EXPECT_TRUE(Has(text, "Page " + std::to_string(p) + " of 3")) << text;
    EXPECT_TRUE(Has(text, "Plans for Friday"));
    EXPECT_FALSE(Has(text, "From:"));
  }
  const std::string page2 = PdfText(pdf, 2, 2);
  EXPECT_TRUE(Has(page2, "Line " + std::to_string(first + 1) + "\n"));
  EXPECT_TRUE(Has(page2, "Line " + std::to_string(first + later) + "\n"));
  EXPECT_TRUE(Has(PdfText(pdf, 3, 3), "Line " + std::to_string(first + later + 1)));
}

TEST_F(PrintQueueTest, ThePageRangePrintsThePagesThatExist) {
  Store(LinesFor(Job(Queue()), 3));
  struct Case {
    std::int64_t first, last;
    std::vector<int> pages;
  };
  const Case cases[] = {{2, 99, {2, 3}}, {0, 1, {1}}, {3, 3, {3}}};
  for (const Case& c : cases) {
    const PrintOutcome out = Print(Job(Queue(), c.first, c.last));
    EXPECT_EQ(out.error, "");
    const fs::path pdf = WaitForPrintedFile(out.cups_job);
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(PdfPages(pdf), static_cast<int>(c.pages.size())) << c.first << ".." << c.last;
    const std::string text = PdfText(pdf);
    for (int p = 1; p <= 3; ++p) {
      const bool wanted = std::find(c.pages.begin(), c.pages.end(), p) != c.pages.end();
      EXPECT_EQ(Count(text, "Page " + std::to_string(p) + " of 3"), wanted ? 1u : 0u)
          << c.first << ".." << c.last << " page " << p;
    }
  }
}

TEST_F(PrintQueueTest, ARangeThatSelectsNoPageStartsAndEndsAnEmptyJob) {
  Store({"Only line"});
  int created = 0;
  const PrintOutcome out =
      Print(Job(Queue(), 2, 99), {.job_created = [&](const PrintJob&, int job) { created = job; }});
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.pages, 0);
  EXPECT_NE(created, 0);
  EXPECT_EQ(created, out.cups_job);
}

TEST_F(PrintQueueTest, SeventyPagesPrintWhole) {
  Store(LinesFor(Job(Queue()), 70));
  const PrintOutcome out = Print(Job(Queue()));
  EXPECT_EQ(out.error, "");
  const fs::path pdf = WaitForPrintedFile(out.cups_job);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(PdfPages(pdf), 70);
  EXPECT_TRUE(Has(PdfText(pdf, 70, 70), "Page 70 of 70"));
}

TEST_F(PrintJobTest, ThePdfFileGetsTheSamePages) {
  Store(LinesFor(Job(PdfFile("x.pdf")), 2, 1));
  const PrintOutcome out = Print(Job(PdfFile("message.pdf")));
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.cups_job, 0);
  const fs::path pdf = dir_ / "message.pdf";
  EXPECT_EQ(PdfPages(pdf), 3);
  const std::string text = PdfText(pdf);
  EXPECT_TRUE(Has(text, "Subj: Plans for Friday")) << text;
  EXPECT_TRUE(Has(text, "Page 3 of 3"));
}

TEST_F(PrintQueueTest, EachFailingStepHasItsText) {
  Store({"A line"});
  // Two more queues: one that takes no jobs, and one that is removed while
  // its job is being drawn.
  constexpr char kRejecting[] = "QuillPostRejecting";
  constexpr char kRemoved[] = "QuillPostRemoved";
  const fs::path dir = SchedulerDir();
  const auto add = [&](const std::string& queue) {
    Shell("lpadmin -p " + queue + " -v quillpost-pdf:" + Quoted(dir / "printed") + " -P " +
          Quoted(dir / "conf" / "quillpost-pdf.ppd") + " -E >/dev/null 2>&1");
  };
  add(kRejecting);
  Shell(std::string("cupsreject ") + kRejecting);
  add(kRemoved);
  struct Case {
    const char* name;
    PrintTarget target;
    PrintHooks hooks;
    const char* error;
  };
  const Case cases[] = {
      {"no such queue", Queue("QuillPostNoSuchQueue"), {}, kDeviceContextError},
      {"the PDF file cannot be made", PdfFile("missing/dir/x.pdf"), {}, kPresentationSpaceError},
      {"the queue rejects jobs", Queue(kRejecting), {}, kStartJobError},
      {"the queue is gone when the document is sent",
       Queue(kRemoved),
       {.pages_drawn = [&](const PrintJob&, int) { Shell(std::string("lpadmin -x ") + kRemoved); }},
       kEndJobError},
  };
  for (const Case& c : cases) EXPECT_EQ(Print(Job(c.target), c.hooks).error, c.error) << c.name;
  Shell(std::string("lpadmin -x ") + kRejecting + " >/dev/null 2>&1");
  Shell(std::string("lpadmin -x ") + kRemoved + " >/dev/null 2>&1");
}

TEST(PageMarginsTest, AreTheDevicesOwnOrTwelveMillimetresWhenItHasNone) {
  const double mm12 = 12 * 72 / 25.4;
  struct Case {
    const char* name;
    QMarginsF device, page;
  };
  const Case cases[] = {
      {"none", {}, {mm12, mm12, mm12, mm12}},
      {"a printer's own", {14.2, 12.5, 14.2, 12.5}, {14.2, 12.5, 14.2, 12.5}},
      {"one side only", {0, 0, 0, 3}, {0, 0, 0, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(PageMargins(c.device), c.page) << c.name;
}

// A device that reports no margins (the PDF queue, a PDF file) had the
// page drawn to the paper's very edge: the frame on it, the text touching it.
// Now nothing is drawn within 12 mm of any edge, and a long line is cut there.
TEST_F(PrintQueueTest, ADeviceWithoutMarginsKeepsTwelveMillimetresOnEverySide) {
  std::optional<PrintQueue> pdf_queue;
  for (const PrintQueue& q : SystemQueues())
    if (q.name == kPdfQueue) pdf_queue = q;
  ASSERT_TRUE(pdf_queue);
  ASSERT_TRUE(pdf_queue->margins.isNull()) << "the PDF queue reports margins";
  PrintTarget queue = Queue();
  queue.page_size = pdf_queue->page_size;
  queue.margins = pdf_queue->margins;

  TextLines lines = LinesFor(Job(queue), 2);
  lines[0] = std::string(240, 'W');  // wider than the page, one line of the base
  const PageMetrics m = JobPageMetrics(Job(queue));
  ASSERT_GT(240 * m.char_width, m.width);
  Store(lines);
  struct Case {
    const char* name;
    PrintTarget target;
  };
  const Case cases[] = {{"the PDF queue", queue}, {"a PDF file", PdfFile("margins.pdf")}};
  constexpr int kDpi = 50;
  // Whole pixels inside the margin, of a pen that may fall on its border.
  const int margin = static_cast<int>(kNoMarginDeviceMarginMm / 25.4 * kDpi) - 1;
  for (const Case& c : cases) {
    const PrintOutcome out = Print(Job(c.target));
    ASSERT_EQ(out.error, "") << c.name;
    const fs::path pdf =
        c.target.queue.empty() ? fs::path(c.target.pdf_file) : WaitForPrintedFile(out.cups_job);
    ASSERT_EQ(PdfPages(pdf), 2) << c.name;
    for (int p = 1; p <= 2; ++p) {
      const GreyPage g = Rendered(pdf, p, kDpi, dir_.path());
      ASSERT_GT(g.width, 2 * margin) << c.name;
      int in_margin = 0, inside = 0;
      for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
          if (g.At(x, y) == 255) continue;
          const bool edge =
              x < margin || y < margin || x >= g.width - margin || y >= g.height - margin;
          ++(edge ? in_margin : inside);
        }
      }
      EXPECT_EQ(in_margin, 0) << c.name << ", page " << p;
      EXPECT_GT(inside, 0) << c.name << ", page " << p;
    }
  }
}

TEST_F(PrintQueueTest, TheDialogOffersTheSystemsQueuesWithTheDefaultSelected) {
  const std::vector<PrintQueue> queues = SystemQueues();
  const char* default_queue = cupsGetDefault();
  ASSERT_NE(default_queue, nullptr);
  fw::testing::ScriptedUser user;
  user.Expect(fw::testing::DialogScript(res::kPrintMessageDialogId)
                  .Inspect([&](fw::Dialog& d) {
                    const int n = d.ItemCount(res::kPrinterList);
                    ASSERT_EQ(n, static_cast<int>(queues.size()) + 1);
                    EXPECT_EQ(d.ItemText(res::kPrinterList, n - 1), kPdfFileEntry);
                    EXPECT_NE(d.SelectedItem(res::kPrinterList), fw::kNoItem);
                  })
                  .Press(fw::kIdOk));
  const std::optional<PrintChoice> choice = RunPrintDialog(queues, nullptr);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->target.queue, default_queue);
}

// Two prints at once, as the reader allows: the first is held after drawing
// its pages until the second has ended, so both run side by side; every
// thread is joined once its end has arrived.
TEST_F(PrintJobTest, ASecondPrintRunsBesideTheFirstThreaded) {
  Store({"One", "Two"});
  Signal first_held, one_ended, both_ended;
  std::mutex mu;
  int ended = 0;  // guarded by mu
  PrintSpooler spooler(base_, list_, [&](PrintOutcome o) {
    EXPECT_EQ(o.error, "");
    std::lock_guard lock(mu);
    if (++ended == 1) one_ended.Raise();
    if (ended == 2) both_ended.Raise();
  });
  spooler.SetHooksForTesting({.pages_drawn = [&](const PrintJob& job, int) {
    if (!job.target.pdf_file.ends_with("first.pdf")) return;
    first_held.Raise();
    one_ended.Wait();
  }});
  ASSERT_TRUE(spooler.Start(Job(PdfFile("first.pdf"))));
  first_held.Wait();
  ASSERT_TRUE(spooler.Start(Job(PdfFile("second.pdf"))));
  one_ended.Wait();
  // The second has ended and the first is still held or finishing.
  EXPECT_EQ(PdfPages(dir_ / "second.pdf"), 1);
  both_ended.Wait();
  spooler.JoinFinished();
  EXPECT_EQ(spooler.Running(), 0u);
  EXPECT_EQ(PdfPages(dir_ / "first.pdf"), 1);
}

}  // namespace
}  // namespace qp
