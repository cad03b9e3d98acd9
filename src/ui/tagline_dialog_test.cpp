/*
 * Drives the tagline dialog with scripted input and checks the controls, the message boxes and the
 * bytes left on disk. A test prepares the tagline file in its own temporary directory, queues file
 * dialog answers and a dialog script on a ScriptedUser, and then calls Run. The script has to be
 * queued first, because Run returns only after the dialog has closed. Inspect steps look at the
 * dialog between actions; the checks after Run look at the files and at what the user object
 * recorded.
 */
#include "ui/tagline_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "resources/settings_templates.h"
#include "store/taglines.h"
#include "testing/test_support.h"

namespace qp {
namespace {

using fw::BoxKind;
using fw::Dialog;
using fw::kIdCancel;
using fw::kIdOk;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::ReadAll;
using testing::TempDir;

constexpr int kList = res::kTaglineList;
constexpr int kEntry = res::kTaglineEntry;
constexpr int kAdd = res::kTaglineAdd;
constexpr int kUpdate = res::kTaglineUpdate;
constexpr int kDelete = res::kTaglineDelete;

// Reads the display form of the taglines, which differs from the stored bytes when a tagline is
// not UTF-8.
std::vector<std::string> Items(const Dialog& d) {
  std::vector<std::string> items;
  for (int i = 0; i < d.ItemCount(kList); ++i) items.push_back(d.ItemText(kList, i));
  return items;
}

// The state the user sees after choosing a tagline (or none).
void ExpectChosen(const Dialog& d, int item, const std::string& entry) {
  EXPECT_EQ(d.SelectedItem(kList), item);
  EXPECT_EQ(d.Text(kEntry), entry);
  EXPECT_FALSE(d.IsEnabled(kAdd));
  EXPECT_FALSE(d.IsEnabled(kUpdate));
  // Delete needs only a selection, so unlike Add and Update it is on as soon as an item is chosen.
  EXPECT_EQ(d.IsEnabled(kDelete), item >= 0);
}

class TaglineDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { fw::testing::TestApplication(); }

  std::filesystem::path File() const { return dir_ / kTaglinesFile; }
  void WriteFile(const std::vector<std::string>& taglines) {
    // ASSERT_TRUE leaves the function without a value when it fails, so this helper has to return
    // void.
    ASSERT_TRUE(WriteTaglines(File(), taglines).ok());
  }
  // Calls value() without a check, so it suits only tests where the file is there and readable.
  std::vector<std::string> FileTaglines() const { return ReadTaglines(File()).value(); }
  void Run() { RunTaglineMaintenanceDialog(dir_.path(), nullptr); }

  TempDir dir_;
};

TEST_F(TaglineDialogTest, EveryTaglineIsShownAndOkKeepsThemAll) {
  // The list used to stop at the first 1,024 taglines, and OK then wrote the
  // file with those alone.
  std::vector<std::string> taglines;
  // The numbers run from 0 to 1099, so the last of the 1100 items reads "Saying 1099".
  for (int i = 0; i < 1100; ++i) taglines.push_back("Saying " + std::to_string(i));
  taglines[5] = "Caf\xE9 au lait";  // not UTF-8: shown as Latin-1, its bytes kept
  WriteFile(taglines);
  // Raw bytes are kept for comparison, so that a change of encoding or line ends would show as
  // well.
  const std::vector<unsigned char> before = ReadAll(File());

  ScriptedUser user;
  user.Expect(DialogScript(res::kTaglineMaintenanceDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.ItemCount(kList), 1100);
                    EXPECT_EQ(d.ItemText(kList, 1099), "Saying 1099");
                    // The stored byte E9 is U+00E9 in Latin-1, which takes the two bytes C3 A9 in
                    // UTF-8. The comparison after Run proves that this display form does not reach
                    // the file.
                    EXPECT_EQ(d.ItemText(kList, 5), "Caf\xC3\xA9 au lait");
                    EXPECT_EQ(d.TextLimit(kEntry), 64);
                    EXPECT_EQ(d.FocusId(), kList);
                    ExpectChosen(d, 0, "Saying 0");
                  })
                  .Key({fw::kKeyEnter})  // on a tagline: edit it
                  .Inspect([](Dialog& d) { EXPECT_EQ(d.FocusId(), kEntry); })
                  .Press(kIdOk));
  Run();
  EXPECT_EQ(ReadAll(File()), before);
}

TEST_F(TaglineDialogTest, WithoutAFileTheListIsEmptyAndCancelWritesNothing) {
  ScriptedUser user;
  user.Expect(DialogScript(res::kTaglineMaintenanceDialogId)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.ItemCount(kList), 0);
                    ExpectChosen(d, fw::kNoItem, "");
                  })
                  .SetText(kEntry, "Typed")
                  .Inspect([](Dialog& d) {
                    // Adding needs only changed text, while updating also needs a selected
                    // tagline, and the list is empty here.
                    EXPECT_TRUE(d.IsEnabled(kAdd));
                    EXPECT_FALSE(d.IsEnabled(kUpdate));  // nothing to update
                  })
                  .Press(kIdCancel));
  Run();
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(TaglineDialogTest, EditsTakeEffectThroughOkAlone) {
  // Both rounds play the same edits and differ only in the closing button, so a difference in the
  // file comes from that button.
  for (const int close : {kIdOk, kIdCancel}) {
    SCOPED_TRACE(close);
    // Each round needs the file written afresh, since the OK round leaves just two taglines in it.
    WriteFile({"One", "Two", "Three"});
    ScriptedUser user;
    user.Expect(
        DialogScript(res::kTaglineMaintenanceDialogId)
            .Select(kList, 1)
            .Inspect([](Dialog& d) { ExpectChosen(d, 1, "Two"); })
            .SetText(kEntry, "Deux")
            .Inspect([](Dialog& d) {
              EXPECT_TRUE(d.IsEnabled(kAdd));
              EXPECT_TRUE(d.IsEnabled(kUpdate));
            })
            .Press(kUpdate)
            .Inspect([](Dialog& d) {
              EXPECT_EQ(Items(d), (std::vector<std::string>{"One", "Deux", "Three"}));
              ExpectChosen(d, 1, "Deux");
            })
            .SetText(kEntry, "Vier \xC3\xBC")
            .Press(kAdd)
            .Inspect([](Dialog& d) {
              EXPECT_EQ(d.ItemCount(kList), 4);
              // Three taglines were there before, so the added one lands at position 3 and becomes
              // the selection.
              ExpectChosen(d, 3, "Vier \xC3\xBC");
            })
            .Select(kList, 0)
            .Press(kDelete)  // the next tagline takes its place
            .Inspect([](Dialog& d) {
              EXPECT_EQ(Items(d), (std::vector<std::string>{"Deux", "Three", "Vier \xC3\xBC"}));
              // Deleting position 0 leaves three taglines, and 0 < 3 keeps the selection at 0, now
              // "Deux".
              ExpectChosen(d, 0, "Deux");
            })
            .Select(kList, 2)
            .Press(kDelete)  // the last: nothing is selected
            .Inspect([](Dialog& d) {
              EXPECT_EQ(Items(d), (std::vector<std::string>{"Deux", "Three"}));
              // Position 2 was the last of three; two remain, so no item takes its place.
              // ExpectChosen is not used because the entry field keeps its old text when the
              // selection goes away.
              EXPECT_EQ(d.SelectedItem(kList), fw::kNoItem);
              EXPECT_FALSE(d.IsEnabled(kDelete));
            })
            .Press(close));
    Run();
    const std::vector<std::string> expected = close == kIdOk
                                                  ? std::vector<std::string>{"Deux", "Three"}
                                                  : std::vector<std::string>{"One", "Two", "Three"};
    EXPECT_EQ(FileTaglines(), expected);
  }
}

TEST_F(TaglineDialogTest, ImportAddsTheLinesCutAndSelectsTheFirst) {
  WriteFile({"Old"});
  // The first line has 80 characters, above the limit of 64, and the second is below it, so one is
  // cut and the other must arrive whole.
  testing::WriteAll(dir_ / "sayings.txt", std::string(80, 'x') + "\r\nShort one\r\n");
  ScriptedUser user;
  // Answers are used in the order they are queued: the first Import press gets the cancel, the
  // second the file name.
  user.ChooseFile(std::nullopt);  // a cancelled file dialog does nothing
  user.ChooseFile("sayings.txt");
  user.Expect(DialogScript(res::kTaglineMaintenanceDialogId)
                  .Press(res::kTaglineImport)
                  .Inspect([](Dialog& d) { ExpectChosen(d, 0, "Old"); })
                  .Press(res::kTaglineImport)
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(Items(d),
                              (std::vector<std::string>{"Old", std::string(64, 'x'), "Short one"}));
                    // "Old" holds position 0, so the first imported line is at 1.
                    ExpectChosen(d, 1, std::string(64, 'x'));
                  })
                  .Press(kIdOk));
  Run();
  EXPECT_EQ(FileTaglines(), (std::vector<std::string>{"Old", std::string(64, 'x'), "Short one"}));
  // The cancelled dialog counts as a request too, so the import that went through is entry 1.
  ASSERT_EQ(user.file_requests().size(), 2u);
  EXPECT_EQ(user.file_requests()[1].kind, fw::FileDialogKind::kOpen);
  EXPECT_EQ(user.file_requests()[1].directory, dir_.path().string());
}

TEST_F(TaglineDialogTest, ExportWritesOneLinePerTaglineInListOrder) {
  WriteFile({"One", "Caf\xC3\xA9", "Three"});
  const std::filesystem::path out = dir_ / "out.txt";
  ScriptedUser user;
  user.ChooseFile(std::nullopt);  // cancelled: no file
  user.ChooseFile(out.string());
  user.Expect(DialogScript(res::kTaglineMaintenanceDialogId)
                  .Press(res::kTaglineExport)
                  .Inspect([&](Dialog&) { EXPECT_FALSE(std::filesystem::exists(out)); })
                  .Select(kList, 0)
                  .Press(kDelete)
                  .Press(res::kTaglineExport)
                  .Press(kIdCancel));
  Run();
  const std::vector<unsigned char> text = ReadAll(out);
  // "One" is missing although the tagline file still has it: the export takes the dialog's list,
  // not the file.
  EXPECT_EQ(std::string(text.begin(), text.end()), "Caf\xC3\xA9\r\nThree\r\n");
  EXPECT_EQ(user.file_requests()[1].kind, fw::FileDialogKind::kSave);
  EXPECT_EQ(FileTaglines().size(), 3u);  // Cancel: the deletion was not written
}

TEST_F(TaglineDialogTest, FileFailuresAreErrorBoxesNamingTheFileAndTheDialogStaysOpen) {
  // Each used to end the program through the fatal path, dropping every
  // change made in the dialog.
  const std::filesystem::path folder = dir_ / "a folder";
  std::filesystem::create_directory(folder);
  // One failing action: act queues the file dialog answer, if one is needed, and adds the steps
  // that trigger the failure; named is the path the error box must contain.
  struct Case {
    const char* name;
    std::function<void(ScriptedUser&, DialogScript&)> act;
    std::filesystem::path named;
  } cases[] = {
      {"import",
       [&](ScriptedUser& u, DialogScript& s) {
         // The chosen path is a directory, which cannot be read as a text file.
         u.ChooseFile(folder.string());
         s.Press(res::kTaglineImport);
       },
       folder},
      {"export",
       [&](ScriptedUser& u, DialogScript& s) {
         // The parent directory does not exist, so the output file cannot be created.
         u.ChooseFile((folder / "no such folder" / "out.txt").string());
         s.Press(res::kTaglineExport);
       },
       folder / "no such folder" / "out.txt"},
      {"OK",
       [&](ScriptedUser&, DialogScript& s) {
         // The tagline file turns into something that cannot be written.
         s.Inspect([&](Dialog&) {
           // Runs while the dialog is open, after the taglines were read. A directory then stands
           // at the file's path, so the write at OK fails.
           std::filesystem::remove(File());
           std::filesystem::create_directory(File());
         });
         s.Press(kIdOk);
       },
       File()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all clears a plain file as well as the directory the OK case puts in its place, so
    // the cases do not depend on their order.
    std::filesystem::remove_all(File());
    WriteFile({"One", "Two"});
    // A new user for each case keeps the count of boxes below to that case alone.
    ScriptedUser user;
    DialogScript script(res::kTaglineMaintenanceDialogId);
    // Makes an edit that exists only in the dialog, so the check after the failure can show that
    // it was not lost.
    script.SetText(kEntry, "New").Press(kAdd);
    c.act(user, script);
    script.Inspect([](Dialog& d) {
      // After a failed OK the dialog must still be open, or the Cancel queued below would have
      // nothing to close.
      EXPECT_FALSE(d.dismissed());
      EXPECT_EQ(Items(d), (std::vector<std::string>{"One", "Two", "New"}));
    });
    user.Expect(script.Press(kIdCancel));
    Run();
    ASSERT_EQ(user.boxes().size(), 1u);
    EXPECT_EQ(user.boxes()[0].kind, BoxKind::kError);
    EXPECT_NE(user.boxes()[0].text.find(c.named.string()), std::string::npos)
        << user.boxes()[0].text;
  }
}

TEST_F(TaglineDialogTest, ATaglineFileThatCannotBeReadIsAnErrorBoxAndNoDialog) {
  // The dialog would otherwise open empty, and OK would write over the
  // taglines the user could not see.
  std::filesystem::create_directory(File());
  // No dialog script is queued, because the read error has to end the run before a dialog opens.
  ScriptedUser user;
  Run();
  EXPECT_TRUE(user.dialogs_run().empty());
  ASSERT_EQ(user.boxes().size(), 1u);
  EXPECT_EQ(user.boxes()[0].kind, BoxKind::kError);
  EXPECT_NE(user.boxes()[0].text.find(File().string()), std::string::npos);
  // The directory is still in place, so the failed read did not lead to a new tagline file.
  EXPECT_TRUE(std::filesystem::is_directory(File()));
}

}  // namespace
}  // namespace qp
