// The main window hands a view record from window to window: Select
// Conference, the reader, End of messages, the Conference Index, the folders
// and the search.
#include <gtest/gtest.h>

#include "app/main_window.h"
#include "print/print_job.h"
#include "qwk/qwk_export.h"
#include "resources/aux_templates.h"
#include "resources/print_templates.h"
#include "resources/reading_templates.h"
#include "testing/main_window_fixture.h"
#include "testing/test_support.h"
#include "util/runner.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::testing::DialogScript;
using testing::Await;
using testing::MainWindowTest;
using testing::TempDir;

constexpr int kSelectConference = 4020, kConferenceList = 4019;
constexpr int kNext = 2001, kIndexButton = 4012, kConferenceListButton = 4021;

// The reader's script that checks the message shown and goes on with `then`.
DialogScript Reader(std::string subject) {
  return std::move(DialogScript(res::kReaderDialogId).Inspect([subject](Dialog& d) {
    EXPECT_EQ(d.Text(res::kReaderSubject), subject);
  }));
}

class MainWindowReadingTest : public MainWindowTest {
 protected:
  EntryPtr Find(std::string_view subject) {
    for (std::size_t i = 0; i < session_->list.Count(); ++i) {
      EntryPtr e = session_->list.At(i);
      if (e && e->Subject.View() == subject) return e;
    }
    return nullptr;
  }
};

TEST_F(MainWindowReadingTest, ReadingGoesFromConferenceToConferenceThroughTheirWindows) {
  Seed(1, {Message(1, 1, 5, "One"), Message(1, 3, 7, "Two"), Message(1, 3, 8, "Three")});
  Open();
  // Conference 1; past its only message End of messages continues with
  // conference 3; its index chooses the second message; Quit goes back to
  // the conference list, which is still open.
  user_->Expect(DialogScript(kSelectConference)
                    .Select(kConferenceList, 0)
                    .Press(fw::kIdOk)
                    // Back in the list (a window manager activates it again;
                    // offscreen, nobody does), where the reading ended.
                    .Inspect([](Dialog& d) { d.widget()->activateWindow(); })
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.SelectedItem(kConferenceList), 1); })
                    .Press(fw::kIdCancel));
  user_->Expect(Reader("One").Press(kNext));
  user_->Expect(DialogScript(res::kEndOfMessagesDialogId)
                    .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kProcessAndContinue)); })
                    .Press(fw::kIdOk));
  user_->Expect(Reader("Three").Press(kIndexButton));  // sorted by subject
  user_->Expect(DialogScript(res::kConferenceIndexDialogId)
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.ItemCount(res::kIndexList), 2); })
                    .Select(res::kIndexList, 1)
                    .Press(fw::kIdOk));
  user_->Expect(Reader("Two").Press(res::kReaderQuit));
  Choose(600);
  EXPECT_EQ(user_->dialogs_run(),
            (std::vector<int>{kSelectConference, 1000, 4063, 1000, 3001, 1000}));
  // "One" was passed without a mark: its conference's default (Expire), then
  // processed. Conference 3 was left by Quit: not processed.
  EntryPtr one = Find("One");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->ArchiveOption, 4);
  EXPECT_TRUE(one->IsArchived());
  EXPECT_FALSE(Find("Two")->IsArchived());
}

TEST_F(MainWindowReadingTest, AReplyReadAndPassedInOutgoingIsStillExportedAfterProcessing) {
  // Passing a reply in the Outgoing view gave it its conference's default,
  // here Discard, and processing at End of messages deleted a reply that was
  // never sent.
  MessageEntry reply = Message(1, 1, 0, "My reply");
  reply.SetOutgoing(true);
  Seed(1, {reply});
  Open();
  session_->registry.Write(
      [](BbsTable& t) { t.Find(1)->conferences.Find(1)->ArchiveOption = kArchiveDiscard; });
  user_->Expect(DialogScript(kSelectConference)
                    .Select(kConferenceList, 0)
                    .Press(fw::kIdOk)
                    .Press(fw::kIdCancel));
  user_->Expect(Reader("My reply").Press(kNext));
  user_->Expect(
      DialogScript(res::kEndOfMessagesDialogId).Check(res::kProcessAndQuit).Press(fw::kIdOk));
  Choose(701);
  EXPECT_EQ(user_->dialogs_run(), (std::vector<int>{kSelectConference, 1000, 4063}));
  const EntryPtr e = Find("My reply");
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->IsDeleted());
  EXPECT_TRUE(e->IsOutgoing());
  EXPECT_EQ(e->ArchiveOption, kArchiveNone);
  const std::vector<EntryPtr> to_send = OutgoingInExportOrder(session_->list, 1);
  ASSERT_EQ(to_send.size(), 1u);
  EXPECT_EQ(to_send[0], e);
}

TEST_F(MainWindowReadingTest, AFiledMessageStaysInItsFolderAfterTheNextMoveAndProcessing) {
  // Filing set Keep while the reader still showed Discard; the next move
  // wrote Discard back and processing deleted the filed message.
  Seed(1, {Message(1, 1, 5, "One"), Message(1, 1, 6, "Two")});
  Open();
  ASSERT_TRUE(session_->folders.Add(dir_.path(), "Recipes").ok());
  user_->Expect(DialogScript(kSelectConference)
                    .Select(kConferenceList, 0)
                    .Press(fw::kIdOk)
                    .Press(fw::kIdCancel));
  user_->Expect(Reader("One")
                    .Key({.key = 'd'})
                    .Press(4302)  // File in folder
                    .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kReaderKeep)); })
                    .Press(kNext)
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kReaderSubject), "Two"); })
                    .Press(kNext));
  user_->Expect(
      DialogScript(res::kFolderSelectionDialogId).Select(res::kFolderList, 0).Press(fw::kIdOk));
  user_->Expect(
      DialogScript(res::kEndOfMessagesDialogId).Check(res::kProcessAndQuit).Press(fw::kIdOk));
  Choose(600);
  const EntryPtr one = Find("One");
  ASSERT_NE(one, nullptr);
  EXPECT_FALSE(one->IsDeleted());
  EXPECT_TRUE(one->IsInFolder());
  EXPECT_EQ(one->ArchiveOption, kArchiveKeep);
  EXPECT_EQ(BuildFolderView(session_->list, one->FolderNumber).size(), 1u);
}

TEST_F(MainWindowReadingTest, TheReadersConferenceListReturnsToTheOpenListOrOpensRecent) {
  Seed(1, {Message(1, 1, 5, "One"), Message(1, 3, 7, "Two")});
  Open();
  // From a reader opened in the conference list, that list is where the user
  // is back: no second one opens.
  user_->Expect(DialogScript(kSelectConference)
                    .Select(kConferenceList, 0)
                    .Press(fw::kIdOk)
                    .Press(fw::kIdCancel));
  user_->Expect(Reader("One").Press(kConferenceListButton));
  Choose(600);
  EXPECT_EQ(user_->dialogs_run(), (std::vector<int>{kSelectConference, 1000}));

  // From a folder's reader, the Recent conference list opens (with
  // conference 3: a filed message is in no conference view).
  ASSERT_TRUE(session_->folders.Add(dir_.path(), "Recipes").ok());
  FileInFolder(session_->list, *Find("One"), 1);
  user_->Expect(DialogScript(res::kFolderSelectionDialogId).Press(fw::kIdOk));
  user_->Expect(Reader("One").Press(kConferenceListButton));
  user_->Expect(DialogScript(kSelectConference)
                    .Inspect([](Dialog& d) {
                      ASSERT_EQ(d.ItemCount(kConferenceList), 1);
                      EXPECT_EQ(d.ItemText(kConferenceList, 0), "3  Chat");
                    })
                    .Press(fw::kIdCancel));
  Choose(403);
  ASSERT_TRUE(Await([&] { return user_->dialogs_run().size() == 5; }));
  EXPECT_EQ(user_->dialogs_run().back(), kSelectConference);
}

TEST_F(MainWindowReadingTest, PrintingRunsBesideTheReaderAndItsEndIsTold) {
  Seed(1, {Message(1, 1, 5, "One")});
  struct Case {
    const char* name;
    std::string file;
    fw::AlarmKind alarm;
    const char* error;  // the box's text; none without one
  };
  const Case cases[] = {
      {"printed", (dir_ / "one.pdf").string(), fw::AlarmKind::kNote, nullptr},
      {"the file cannot be made", (dir_ / "missing" / "one.pdf").string(), fw::AlarmKind::kError,
       kPresentationSpaceError},
  };
  Open();
  for (const Case& c : cases) {
    const std::size_t alarms = user_->alarms().size();
    const std::size_t boxes = user_->boxes().size();
    user_->Expect(DialogScript(kSelectConference)
                      .Select(kConferenceList, 0)
                      .Press(fw::kIdOk)
                      .Press(fw::kIdCancel));
    // Ctrl+P; "PDF file" is the list's last entry, whatever queues the
    // machine has.
    user_->Expect(Reader("One").Key({.key = 'P', .ctrl = true}).Press(2004));
    user_->Expect(DialogScript(res::kPrintMessageDialogId)
                      .Inspect([](Dialog& d) {
                        d.SelectItem(res::kPrinterList, d.ItemCount(res::kPrinterList) - 1);
                      })
                      .Press(fw::kIdOk));
    user_->ChooseFile(c.file);
    Choose(600);
    ASSERT_TRUE(Await([&] { return user_->alarms().size() > alarms; })) << c.name;
    EXPECT_EQ(user_->alarms().back(), c.alarm) << c.name;
    if (c.error == nullptr) {
      EXPECT_EQ(user_->boxes().size(), boxes) << c.name;
      EXPECT_TRUE(std::filesystem::exists(c.file)) << c.name;
      continue;
    }
    ASSERT_EQ(user_->boxes().size(), boxes + 1) << c.name;
    EXPECT_EQ(user_->boxes().back().caption, "Error");
    EXPECT_EQ(user_->boxes().back().text, c.error);
    EXPECT_EQ(user_->boxes().back().style, fw::kMbOk | fw::kMbInformation);
  }
}

TEST_F(MainWindowReadingTest, ReadFolderShowsTheChosenFoldersMessagesOrSaysThereAreNone) {
  Seed(1, {Message(1, 1, 5, "Filed"), Message(1, 3, 7, "Loose")});
  Open();
  ASSERT_TRUE(session_->folders.Add(dir_.path(), "Recipes").ok());
  ASSERT_TRUE(session_->folders.Add(dir_.path(), "Empty").ok());
  FileInFolder(session_->list, *Find("Filed"), 1);

  user_->Expect(
      DialogScript(res::kFolderSelectionDialogId)
          .Inspect([](Dialog& d) { EXPECT_EQ(d.ItemText(res::kFolderList, 0), "Recipes"); })
          .Press(fw::kIdOk));
  user_->Expect(Reader("Filed")
                    .Inspect([](Dialog& d) {
                      EXPECT_NE(d.widget()->windowTitle().toStdString().find("FOLDER: Recipes"),
                                std::string::npos);
                    })
                    .Press(res::kReaderQuit));
  Choose(403);

  user_->Expect(
      DialogScript(res::kFolderSelectionDialogId).Select(res::kFolderList, 1).Press(fw::kIdOk));
  Choose(403);
  EXPECT_EQ(user_->boxes().back().caption, "Folder");
  EXPECT_EQ(user_->boxes().back().text, "No messages.");

  // Cancel reads nothing; Configure > Folders maintains the same table.
  user_->Expect(DialogScript(res::kFolderSelectionDialogId).Press(fw::kIdCancel));
  Choose(403);
  user_->Expect(
      DialogScript(res::kFolderSelectionDialogId).Press(res::kFolderNew).Press(fw::kIdOk));
  user_->Expect(DialogScript(res::kFolderDescriptionDialogId)
                    .Type(res::kFolderDescriptionEntry, "Later")
                    .Press(fw::kIdOk));
  Choose(5250);
  EXPECT_EQ(session_->folders.Description(3), "Later");
  EXPECT_EQ(user_->dialogs_run(), (std::vector<int>{4116, 1000, 4116, 4116, 4116, 4121}));
}

class MainWindowReadingThreaded : public MainWindowReadingTest {};

TEST_F(MainWindowReadingThreaded, TheSearchResultOpensInTheIndexAndItsChoiceInTheReader) {
  Seed(1, {Message(1, 1, 1, "Apple pie"), Message(1, 1, 2, "Pear tart"),
           Message(1, 1, 3, "Plum jam")});
  Open();
  user_->Expect(DialogScript(5170).SetText(5153, "apple;pear").Check(5158).Press(fw::kIdOk));
  user_->Expect(DialogScript(res::kConferenceIndexDialogId)
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.ItemCount(res::kIndexList), 2); })
                    .Press(fw::kIdCancel));
  Choose(5152);
  ASSERT_TRUE(Await([&] { return user_->dialogs_run().size() == 2; }));

  // Two semicolons: the empty term ends the list, only "apple" is looked for.
  user_->Expect(DialogScript(5170).SetText(5153, "apple;;pear").Check(5158).Press(fw::kIdOk));
  user_->Expect(DialogScript(res::kConferenceIndexDialogId)
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.ItemCount(res::kIndexList), 1); })
                    .Activate(res::kIndexList, 0));
  user_->Expect(Reader("Apple pie").Press(res::kReaderQuit));
  Choose(5152);
  ASSERT_TRUE(Await([&] { return user_->dialogs_run().size() == 5; }));
  EXPECT_EQ(user_->dialogs_run(), (std::vector<int>{5170, 3001, 5170, 3001, 1000}));

  // A search that finds nothing says so.
  user_->Expect(DialogScript(5170).SetText(5153, "cherry").Check(5158).Press(fw::kIdOk));
  Choose(5152);
  ASSERT_TRUE(Await([&] { return !user_->boxes().empty(); }));
  EXPECT_EQ(user_->boxes().back().text, "No messages.");
}

// From the reader, R opens the editor with the auto-quote; the reply saved
// with Ctrl+S goes out with the export into the board's reply packet.
TEST_F(MainWindowReadingThreaded, AReplyWrittenInTheReaderIsExported) {
  Seed(1, {Message(1, 1, 5, "Question")});
  Open();
  session_->registry.Write([](BbsTable& boards) { boards.Find(1)->AutoQuote = true; });
  user_->Expect(DialogScript(kSelectConference).Press(fw::kIdOk).Press(fw::kIdCancel));
  user_->Expect(Reader("Question").Key({.key = 'r'}).Press(res::kReaderQuit));
  user_->Expect(DialogScript(res::kReplyEditorDialogId)
                    .Inspect([](Dialog& d) {
                      const std::string text = d.FullText(res::kEditorText);
                      EXPECT_NE(text.find("Quoting SENDER"), std::string::npos) << text;
                      EXPECT_NE(text.find("S>Body of Question"), std::string::npos) << text;
                    })
                    .Type(res::kEditorText, "My answer.")
                    .Key({.key = 'S', .ctrl = true}));
  Choose(600);
  ASSERT_EQ(session_->list.Count(), 2u);
  const EntryPtr reply = session_->list.At(1);
  EXPECT_TRUE(reply->IsOutgoing());
  EXPECT_EQ(reply->ToName.View(), "SENDER");
  EXPECT_EQ(reply->Subject.View(), "Question");

  Choose(4074);
  ASSERT_TRUE(Await([&] { return proc_->running_workers() == 0 && reply->IsChronicle(); }));
  const std::filesystem::path rep = dir_ / "out" / "BBS1.REP";
  ASSERT_TRUE(std::filesystem::exists(rep));
  TempDir unpacked;
  PosixSessionRunner runner;
  const auto r =
      RunProgram(runner, "Uncompress",
                 CommandWords{"unzip", {"-qq", rep.string(), "-d", unpacked.path().string()}},
                 dir_.path(), nullptr);
  ASSERT_TRUE(r.ok() && r.value() == 0);
  const auto bytes = testing::ReadAll(unpacked / "BBS1.MSG");
  const std::string msg(bytes.begin(), bytes.end());
  EXPECT_NE(msg.find("Question"), std::string::npos);
  EXPECT_NE(msg.find("My answer."), std::string::npos);
}

}  // namespace
}  // namespace qp
