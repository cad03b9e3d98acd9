/*
 * Drives the folder dialogs with scripted users and checks the returned number, the folder table,
 * the messages and, in places, the table as loaded again from disk. A test queues its answers to
 * message boxes and a script for each dialog before it opens the selection dialog. When New or
 * Edit is pressed, the description dialog runs inside that step, so its script is queued second
 * and the outer script carries on once it has closed. Rows in the scripts count from 0 while
 * folder numbers start at 1.
 */
#include "ui/folder_dialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "msgbase/view.h"
#include "resources/aux_templates.h"
#include "testing/board_fixture.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::TempDir;

// The descriptions in the order shown, read from the dialog rather than the table, so that a list
// that was not refilled is noticed.
std::vector<std::string> Items(const Dialog& d) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(res::kFolderList); ++i)
    items.push_back(d.ItemText(res::kFolderList, i));
  return items;
}

// The numbers in table order, which shows both which folders remain and where a new one was put.
std::vector<std::int32_t> Numbers(const FolderTable& folders) {
  std::vector<std::int32_t> numbers;
  for (const Folder& f : folders.folders()) numbers.push_back(f.Number);
  return numbers;
}

// Folders 1 "Recipes", 2 "Friends", 3 "Work" in FOLDERS.QP of a fresh
// directory.
class FolderDialogsTest : public ::testing::Test {
 protected:
  // The order of the names matters: added to an empty table they get the numbers 1, 2 and 3 and
  // take the rows 0, 1 and 2.
  void SetUp() override {
    fw::testing::TestApplication();
    for (const char* name : {"Recipes", "Friends", "Work"})
      ASSERT_TRUE(folders_.Add(dir_.path(), name).ok());
  }

  // Adds a new message to the list and files it in `folder`. The message's number is one more than
  // the count before it is added, so the first gets 1.
  EntryPtr Filed(std::int32_t folder) {
    const EntryPtr e =
        list_.At(list_.Append(MakeEntry(static_cast<std::int32_t>(list_.Count() + 1), 0, 1)));
    FileInFolder(list_, *e, folder);
    return e;
  }

  std::int32_t Run() { return RunFolderSelectionDialog(services_, nullptr); }

  TempDir dir_;
  FolderTable folders_;
  MessageList list_;
  // Must stay below the three members it uses: members are initialized in the order they are
  // declared, and dir_.path() is called here.
  FolderServices services_{folders_, dir_.path(), list_};
};

TEST_F(FolderDialogsTest, ChoosingAFolder) {
  // Row and result differ by one, so returning the row by mistake would fail. The double click has
  // no OK step, since it closes the dialog itself, and Cancel gives 0 although a folder was
  // selected first.
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> choose;
    std::int32_t result;
  } cases[] = {
      {"OK on the first", [](DialogScript& s) { s.Press(kIdOk); }, 1},
      {"OK on another", [](DialogScript& s) { s.Select(res::kFolderList, 2).Press(kIdOk); }, 3},
      {"double click", [](DialogScript& s) { s.Activate(res::kFolderList, 1); }, 2},
      {"Cancel", [](DialogScript& s) { s.Select(res::kFolderList, 1).Press(kIdCancel); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    DialogScript script(res::kFolderSelectionDialogId);
    // Checked ahead of the case's own steps, so each case starts from the first folder selected
    // and both buttons on.
    script.Inspect([](Dialog& d) {
      EXPECT_EQ(Items(d), (std::vector<std::string>{"Recipes", "Friends", "Work"}));
      EXPECT_EQ(d.SelectedItem(res::kFolderList), 0);
      EXPECT_EQ(d.FocusId(), res::kFolderList);
      EXPECT_TRUE(d.IsEnabled(res::kFolderEdit));
      EXPECT_TRUE(d.IsEnabled(res::kFolderDelete));
    });
    c.choose(script);
    user.Expect(script);
    EXPECT_EQ(Run(), c.result);
  }
}

TEST_F(FolderDialogsTest, OkInAnEmptyListGivesNoFolderAndFilingThenDoesNothing) {
  FolderTable empty;
  // Pairs an empty table with the fixture's message list, which the filing below uses.
  FolderServices services{empty, dir_.path(), list_};
  ScriptedUser user;
  user.Expect(DialogScript(res::kFolderSelectionDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.ItemCount(res::kFolderList), 0);
                    EXPECT_FALSE(d.IsEnabled(res::kFolderEdit));
                    EXPECT_FALSE(d.IsEnabled(res::kFolderDelete));
                  })
                  .Press(kIdOk));
  const std::int32_t chosen = RunFolderSelectionDialog(services, nullptr);
  EXPECT_EQ(chosen, 0);
  const EntryPtr e = list_.At(list_.Append(MakeEntry(1, 0, 1)));
  FileInFolder(list_, *e, chosen);
  EXPECT_FALSE(e->IsInFolder());
  // Still None, so filing with 0 changed neither the flag nor the archive option.
  EXPECT_EQ(e->ArchiveOption, kArchiveNone);
}

TEST_F(FolderDialogsTest, FilingSetsTheFolderTheFlagAndKeep) {
  const EntryPtr e = Filed(2);
  EXPECT_TRUE(e->IsInFolder());
  EXPECT_EQ(e->FolderNumber, 2);
  EXPECT_EQ(e->ArchiveOption, kArchiveKeep);
}

TEST_F(FolderDialogsTest, NewFolderIsSavedAndSelected) {
  ScriptedUser user;
  user.Expect(DialogScript(res::kFolderSelectionDialogId)
                  .Press(res::kFolderNew)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d).back(),
                              "F\xC3\xBC"
                              "r sp\xC3\xA4ter");
                    // Row 3 is the fourth and last, so the new folder is selected in place of row
                    // 0, where the dialog started.
                    EXPECT_EQ(d.SelectedItem(res::kFolderList), 3);
                  })
                  .Press(kIdOk));
  user.Expect(DialogScript(res::kFolderDescriptionDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.Text(res::kFolderDescriptionEntry), "");
                    EXPECT_EQ(d.TextLimit(res::kFolderDescriptionEntry), 64);
                    EXPECT_EQ(d.FocusId(), res::kFolderDescriptionEntry);
                  })
                  .Type(res::kFolderDescriptionEntry,
                        "F\xC3\xBC"
                        "r sp\xC3\xA4ter")
                  .Press(kIdOk));
  // OK is pressed without another selection, so the result is the new folder's number, one above
  // the highest of 1, 2 and 3.
  EXPECT_EQ(Run(), 4);
  // A second table reads the same directory with no save in between, which shows that adding the
  // folder wrote it to disk.
  FolderTable reloaded;
  EXPECT_EQ(reloaded.Load(dir_.path()), "");
  EXPECT_EQ(Numbers(reloaded), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(reloaded.Description(4),
            "F\xC3\xBC"
            "r sp\xC3\xA4ter");
}

TEST_F(FolderDialogsTest, NewWithoutADescriptionAddsNothing) {
  // Two ways to end up without a description: OK on an empty entry, and Cancel after text was
  // typed, which must be dropped. Neither adds a folder, so both passes start with three.
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    ScriptedUser user;
    user.Expect(DialogScript(res::kFolderSelectionDialogId)
                    .Press(res::kFolderNew)
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.ItemCount(res::kFolderList), 3); })
                    .Press(kIdCancel));
    DialogScript description(res::kFolderDescriptionDialogId);
    description.Type(res::kFolderDescriptionEntry, cancel ? "Typed" : "");
    user.Expect(description.Press(cancel ? kIdCancel : kIdOk));
    Run();
    EXPECT_EQ(folders_.size(), 3u);
  }
}

TEST_F(FolderDialogsTest, NewOnAFullTableAsksNothingAndSaysWhy) {
  // SetUp has already added three, so the 252 added here bring the table to 255.
  for (int i = 4; i <= 255; ++i)
    ASSERT_TRUE(folders_.Add(dir_.path(), "F" + std::to_string(i)).ok());
  ScriptedUser user;
  user.Expect(DialogScript(res::kFolderSelectionDialogId).Press(res::kFolderNew).Press(kIdCancel));
  Run();
  EXPECT_EQ(folders_.size(), 255u);
  ASSERT_EQ(user.boxes().size(), 1u);
  EXPECT_EQ(user.boxes()[0].caption, "New folder");
  EXPECT_NE(user.boxes()[0].text.find("255 folders"), std::string::npos);
  // Only the selection dialog ran, so the limit was checked before a description was asked for.
  EXPECT_EQ(user.dialogs_run(), std::vector<int>{res::kFolderSelectionDialogId});
}

TEST_F(FolderDialogsTest, TheNewNumberAfterADeletionIsAboveTheHighest) {
  ScriptedUser user;
  user.AnswerYes();  // Are you sure? (folder 1 holds no message: no second question)
  user.Expect(DialogScript(res::kFolderSelectionDialogId)
                  .Select(res::kFolderList, 0)
                  .Press(res::kFolderDelete)
                  .Press(res::kFolderNew)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d), (std::vector<std::string>{"Friends", "Work", "Later"}));
                  })
                  .Press(kIdOk));
  user.Expect(DialogScript(res::kFolderDescriptionDialogId)
                  .Type(res::kFolderDescriptionEntry, "Later")
                  .Press(kIdOk));
  EXPECT_EQ(Run(), 4);
  // Number 1 is free after the deletion but is not given out again: the highest left is 3, so the
  // new folder gets 4 and stands last.
  EXPECT_EQ(Numbers(folders_), (std::vector<std::int32_t>{2, 3, 4}));
  ASSERT_EQ(user.boxes().size(), 1u);
  EXPECT_EQ(user.boxes()[0].caption, "Delete folder");
  EXPECT_EQ(user.boxes()[0].text, "Are you sure?");
}

TEST_F(FolderDialogsTest, DeletingAFolderDiscardsOrReturnsItsMessages) {
  // The record and the registry serve only the conference view built at the end of each case.
  ConfigRecord config = ConfigRecord::Defaults();
  Registry registry;
  testing::AddBbs(registry, 1, "MYBBS", {{0, "Main"}});
  struct Case {
    const char* name;
    bool sure;
    bool discard;
  } cases[] = {
      {"No to Are you sure", false, false},
      {"discard", true, true},
      {"return to the views", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Directory, table and list are new for each case, because a deletion changes the folders and
    // the messages.
    TempDir dir;
    FolderTable folders;
    ASSERT_TRUE(folders.Add(dir.path(), "Keep").ok());
    ASSERT_TRUE(folders.Add(dir.path(), "Old").ok());
    MessageList list;
    FolderServices services{folders, dir.path(), list};
    std::vector<EntryPtr> filed;
    // Messages 1 and 3 go into folder 2, the one deleted below, and message 2 into folder 1, where
    // it must come through unchanged.
    for (std::int32_t folder : {2, 1, 2}) {
      filed.push_back(
          list.At(list.Append(MakeEntry(static_cast<std::int32_t>(list.Count() + 1), 0, 1))));
      FileInFolder(list, *filed.back(), folder);
    }
    ScriptedUser user;
    user.Answer(c.sure ? fw::kMbidYes : fw::kMbidNo);
    // Answers are queued in the order the questions come. After No to the first, Delete returns at
    // once, so a second answer would have no question to meet.
    if (c.sure) user.Answer(c.discard ? fw::kMbidYes : fw::kMbidNo);
    // Row 1 is folder 2, "Old".
    user.Expect(DialogScript(res::kFolderSelectionDialogId)
                    .Select(res::kFolderList, 1)
                    .Press(res::kFolderDelete)
                    .Inspect([&](Dialog& d) {
                      // Looks at the list right after Delete, while the dialog is still open. The
                      // Cancel that follows does not undo the deletion.
                      EXPECT_EQ(d.ItemCount(res::kFolderList), c.sure ? 1 : 2);
                      // After a deletion no folder is selected; No changes nothing.
                      EXPECT_EQ(d.SelectedItem(res::kFolderList), c.sure ? fw::kNoItem : 1);
                      EXPECT_EQ(d.IsEnabled(res::kFolderEdit), !c.sure);
                      EXPECT_EQ(d.IsEnabled(res::kFolderDelete), !c.sure);
                    })
                    .Press(kIdCancel));
    RunFolderSelectionDialog(services, nullptr);
    if (c.sure) {
      ASSERT_EQ(user.boxes().size(), 2u);
      EXPECT_EQ(user.boxes()[1].caption, "Delete folder");
      EXPECT_EQ(user.boxes()[1].text, "Discard messages in folder?");
    }
    const std::vector<std::int32_t> left =
        c.sure ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{1, 2};
    EXPECT_EQ(Numbers(folders), left);
    // Positions 0 and 2 are the messages of folder 2. Kept: not Deleted, in the folder, number 2.
    // Discarded: Deleted, with flag and number as before. Returned: not Deleted, flag cleared,
    // number 0.
    for (std::size_t i : {0u, 2u}) {
      const MessageEntry& e = *filed[i];
      EXPECT_EQ(e.IsDeleted(), c.discard) << i;
      EXPECT_EQ(e.IsInFolder(), !c.sure || c.discard) << i;
      EXPECT_EQ(e.FolderNumber, c.sure && !c.discard ? 0 : 2) << i;
    }
    EXPECT_TRUE(filed[1]->IsInFolder() && !filed[1]->IsDeleted());  // folder 1's message
    // Returned messages are read again where they came from (they kept Keep).
    const View recent = BuildConferenceView(ViewKind::kRecent, list, registry, config, 0, 1);
    // Two for the returned messages; filed or Deleted ones do not appear, and message 2 is still
    // filed in folder 1.
    EXPECT_EQ(recent.size(), c.sure && !c.discard ? 2u : 0u);
  }
}

TEST_F(FolderDialogsTest, EditGivesTheSelectedFolderANewDescription) {
  // `typed` and `after` are strings rather than literals because the last case builds its texts:
  // 70 letters go in and 64 must remain.
  struct Case {
    const char* name;
    std::string typed;
    int button;
    std::string after;
  } cases[] = {
      {"OK", "Cooking", kIdOk, "Cooking"},
      {"OK with nothing typed", "", kIdOk, "Friends"},
      {"Cancel", "Cooking", kIdCancel, "Friends"},
      {"at most 64 characters", std::string(70, 'z'), kIdOk, std::string(64, 'z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the description back, since the first case leaves "Cooking" behind. The argument is a
    // position, so 1 means folder number 2.
    folders_.SetDescription(1, "Friends");
    ScriptedUser user;
    user.Expect(DialogScript(res::kFolderSelectionDialogId)
                    .Select(res::kFolderList, 1)
                    .Press(res::kFolderEdit)
                    .Inspect([&](Dialog& d) {
                      EXPECT_EQ(d.ItemText(res::kFolderList, 1), c.after);
                      // Off after Cancel too, because Edit refills the list whatever the answer
                      // was. Selecting a row then turns both buttons on again.
                      EXPECT_FALSE(d.IsEnabled(res::kFolderEdit));
                      EXPECT_FALSE(d.IsEnabled(res::kFolderDelete));
                    })
                    .Select(res::kFolderList, 2)
                    .Inspect([](Dialog& d) {
                      EXPECT_TRUE(d.IsEnabled(res::kFolderEdit));
                      EXPECT_TRUE(d.IsEnabled(res::kFolderDelete));
                    })
                    .Press(kIdCancel));
    // The entry starts with the old description, so the script empties it before typing; otherwise
    // the case with nothing typed would confirm the old text unchanged.
    user.Expect(
        DialogScript(res::kFolderDescriptionDialogId)
            .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kFolderDescriptionEntry), "Friends"); })
            .SetText(res::kFolderDescriptionEntry, "")
            .Type(res::kFolderDescriptionEntry, c.typed)
            .Press(c.button));
    Run();
    // Description takes the folder's number, unlike SetDescription above, so 2 is the same folder
    // as position 1.
    EXPECT_EQ(folders_.Description(2), c.after);
  }
}

// Deleted folders must not come back at the next start, also when the last
// one goes.
TEST_F(FolderDialogsTest, DeletingEveryFolderLeavesNoneForTheNextStart) {
  ScriptedUser user;
  DialogScript script(res::kFolderSelectionDialogId);
  // Row 0 each time, because the remaining folders move up after a deletion. One Yes per folder is
  // enough: none holds messages, so the question about discarding does not come.
  for (int i = 0; i < 3; ++i) {
    user.AnswerYes();
    script.Select(res::kFolderList, 0).Press(res::kFolderDelete);
  }
  user.Expect(script.Press(kIdOk));
  // OK with nothing left to select gives 0.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(folders_.empty());
  // Deleting changes only the table in memory, so this save has to carry the now empty table to
  // the file that SetUp filled with three folders.
  EXPECT_TRUE(folders_.SaveAtExit(dir_.path()).ok());
  FolderTable next_start;
  EXPECT_EQ(next_start.Load(dir_.path()), "");
  EXPECT_TRUE(next_start.empty());
}

}  // namespace
}  // namespace qp
