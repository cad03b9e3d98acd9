/*
 * Runs the print dialog under a scripted user and checks both what it shows and the PrintChoice it
 * returns. Each test first queues its script, and its file answers where it needs them, and only
 * then calls RunPrintDialog, which works through that script. The tests cover the printer list,
 * the page fields, Enter on a row, the PDF entry and a system without queues.
 */
#include "print/print_dialog.h"

#include <gtest/gtest.h>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "resources/print_templates.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;

std::vector<std::string> Items(Dialog& d) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(res::kPrinterList); ++i)
    items.push_back(d.ItemText(res::kPrinterList, i));
  return items;
}

// Given queues_, the dialog lists them in reverse with the PDF entry after them, so the row
// numbers used below are gamma 0, beta 1, alpha 2 and PDF file 3.
class PrintDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::testing::TestApplication(); }

  // As the system lists them: the default one in the middle.
  const std::vector<PrintQueue> queues_{
      {.name = "alpha", .description = "Alpha laser"},
      {.name = "beta",
       .description = "Beta\nsecond floor",
       .is_default = true,
       .page_size = QPageSize(QPageSize::Letter)},
      {.name = "gamma", .description = ""},
  };
};

TEST_F(PrintDialogTest, ListsQueuesInReverseWithTheDefaultSelectedAndThePdfFileLast) {
  ScriptedUser user;
  user.Expect(DialogScript(res::kPrintMessageDialogId)
                  .Inspect([](Dialog& d) {
                    // gamma has an empty description, so its name stands in; the line break in
                    // beta's description becomes a blank.
                    EXPECT_EQ(Items(d), (std::vector<std::string>{"gamma", "Beta second floor",
                                                                  "Alpha laser", "PDF file"}));
                    EXPECT_EQ(d.SelectedItem(res::kPrinterList), 1);
                    EXPECT_EQ(d.Text(res::kStartingPage), "1");
                    EXPECT_EQ(d.Text(res::kEndingPage), "99");
                  })
                  .Press(fw::kIdOk));
  const std::optional<PrintChoice> choice = RunPrintDialog(queues_, nullptr);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->target.queue, "beta");
  EXPECT_EQ(choice->target.document_name, "Beta second floor");
  // Beta's own size, which differs from the A4 a PrintTarget starts with.
  EXPECT_EQ(choice->target.page_size, QPageSize(QPageSize::Letter));
  EXPECT_EQ(choice->first_page, 1);
  EXPECT_EQ(choice->last_page, 99);
}

TEST_F(PrintDialogTest, PageFieldsReadAsDecimalNumbersElseZero) {
  // The whole text must be one number, blanks around it aside: "12abc" and "1.5" give 0, not 12 or
  // 1, while a minus sign is kept.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"7", 7}, {" 12 ", 12}, {"-3", -3}, {"abc", 0}, {"12abc", 0}, {"", 0}, {"1.5", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(PageNumberOf(text), number) << text;

  ScriptedUser user;
  user.Expect(DialogScript(res::kPrintMessageDialogId)
                  .Select(res::kPrinterList, 2)
                  .SetText(res::kStartingPage, "2")
                  .SetText(res::kEndingPage, "two")
                  .Press(fw::kIdOk));
  const std::optional<PrintChoice> choice = RunPrintDialog(queues_, nullptr);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->target.queue, "alpha");
  EXPECT_EQ(choice->first_page, 2);
  // An unreadable field does not keep OK from closing the dialog; it arrives as 0.
  EXPECT_EQ(choice->last_page, 0);
}

TEST_F(PrintDialogTest, EnterOnAQueuePrintsOnIt) {
  // Enter in the list went to the list alone, so the dialog stayed open.
  ScriptedUser user;
  // No button is pressed here, so a returned choice shows that activating the row is enough.
  user.Expect(DialogScript(res::kPrintMessageDialogId).Activate(res::kPrinterList, 0));
  const std::optional<PrintChoice> choice = RunPrintDialog(queues_, nullptr);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->target.queue, "gamma");
}

TEST_F(PrintDialogTest, PdfFileAsksForTheFileAndTakesTheDefaultQueuesPageSize) {
  ScriptedUser user;
  user.ChooseFile(std::nullopt);  // cancelled: the dialog stays
  user.ChooseFile("/tmp/message.pdf");
  // Each OK takes one of the two queued file answers, in order; the check between them shows that
  // the first left the dialog open.
  user.Expect(DialogScript(res::kPrintMessageDialogId)
                  .Select(res::kPrinterList, 3)
                  .Press(fw::kIdOk)
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .Press(fw::kIdOk));
  const std::optional<PrintChoice> choice = RunPrintDialog(queues_, nullptr);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->target.queue, "");
  EXPECT_EQ(choice->target.pdf_file, "/tmp/message.pdf");
  EXPECT_EQ(choice->target.page_size, QPageSize(QPageSize::Letter));
  // Stops here on a wrong count, as the next line indexes the list.
  ASSERT_EQ(user.file_requests().size(), 2u);
  EXPECT_EQ(user.file_requests()[0].kind, fw::FileDialogKind::kSave);
}

TEST_F(PrintDialogTest, WithoutQueuesOkAsksForThePdfFileEntryAndCancelPrintsNothing) {
  ScriptedUser user;
  user.Expect(DialogScript(res::kPrintMessageDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d), std::vector<std::string>{"PDF file"});
                    EXPECT_EQ(d.SelectedItem(res::kPrinterList), fw::kNoItem);
                  })
                  .Press(fw::kIdOk)
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .Press(fw::kIdCancel));
  EXPECT_FALSE(RunPrintDialog({}, nullptr));
  // One box, for the OK with no row selected; Cancel adds none.
  ASSERT_EQ(user.boxes().size(), 1u);
  EXPECT_NE(user.boxes()[0].text.find("\"PDF file\""), std::string::npos);
}

}  // namespace
}  // namespace qp
