#include "ui/reply_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "framework/dialog.h"
#include "framework/scripted_user.h"
#include "framework/wait.h"
#include "reading/quoting_files.h"
#include "resources/reading_templates.h"
#include "store/taglines.h"
#include "testing/board_fixture.h"
#include "testing/faulty_disk.h"
#include "testing/recording_runner.h"
#include "testing/test_support.h"
#include "util/file_ops.h"

namespace qp {
namespace {

using fw::Dialog;
using fw::KeyPress;
using fw::testing::DialogScript;
using fw::testing::ScriptedUser;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteAll;

constexpr int k4030 = res::kReplyEditorDialogId;
constexpr int k4080 = res::kExternalEditorDialogId;
// The clock is held at this moment for the whole of each test, so stored dates and the date in a
// quote header can be compared exactly.
constexpr DateTimeParts kToday{2026, 12, 16, 10, 30, 0};
constexpr int kSoupBbs = 3;

KeyPress Alt(char key) { return KeyPress{.key = key, .alt = true}; }
KeyPress Ctrl(char key) { return KeyPress{.key = key, .ctrl = true}; }

// A program for the editor to run. The program's working directory is the
// data directory; here the script goes to the directory it lies in.
void MakeScript(const std::filesystem::path& path, const std::string& body) {
  // The bodies name the exchange files without a directory, so the change of directory has to come
  // first. The script's arguments are still there for the body as $1 and $2.
  testing::WriteScript(path, "cd \"$(dirname \"$0\")\" || exit 1\n" + body);
}

std::string Title(Dialog& d) { return d.widget()->windowTitle().toStdString(); }

using fw::testing::AwaitGui;

// The services hold references to the fixture's members, so a test can change the configuration,
// the quotes or the templates at any time before a run, and the editor sees it.
class ReplyEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made.
    fw::testing::TestApplication();
    base_.Create();
    // Conference 3 is on both boards under different names, while 4 and 7 are on one board each.
    // The tests of the boxes and routes rest on this.
    testing::AddBbs(registry_, 1, "MYBBS", {{3, "Chat"}, {4, "Sales"}});
    testing::AddBbs(registry_, 2, "OTHER", {{3, "Talk"}, {7, "Misc"}});
    registry_.Write([](BbsTable& t) {
      t.Find(1)->UserName = "Ann Writer";
      // With this setting, quotes left in the buffer go into the text as 4030 opens. Tests that
      // want them to stay there switch it off.
      t.Find(1)->AutoQuote = true;
      t.Find(2)->UserName = "Ann W";
      // The third board, the one whose text is kept in UTF-8 instead of code page 437.
      BbsEntry soup;
      soup.BbsNumber = kSoupBbs;
      soup.Kind = kKindSoup;
      soup.BbsId = kSoupBbsId;
      soup.UserName = "ann@example.org";
      soup.conferences.Add(1, "comp.lang", false, true, 4);
      t.Insert(std::move(soup));
    });
    config_ = ConfigRecord::Defaults();
    // The editor calls this after it has taken in a program's end; AwaitEnds waits on the list it
    // fills.
    services_.program_ended = [this](int command) { ended_.push_back(command); };
  }

  // A received message of board 1, conference 3, in the list.
  EntryPtr Source(std::string_view subject = "Re: Hello", TextLines lines = {"Hi Ann,", "Bye"}) {
    // Message 17, conference 3, board 1: the title "Reply to #17", the box texts and the default
    // route of the replies come from these.
    MessageEntry e = MakeEntry(17, 3, 1);
    e.FromName = "John Q Public";
    e.ToName = "Ann Writer";
    e.Subject = subject;
    e.Date = PackDate({2026, 12, 1, 8, 5, 4});
    // This is the list's own entry, not a copy, so a change made through it is what the editor
    // meets. Each call stores one more message.
    return list_.At(base_.StoreMessage(list_, std::move(e), lines));
  }

  EditorExit Run(const EntryPtr& source, DialogScript script) {
    // The script has to be queued first, since RunReplyEditor is modal and does not return until
    // the dialog is closed.
    user_.Expect(std::move(script));
    return RunReplyEditor(source, services_, nullptr);
  }

  // The messages stored as outgoing, in list order.
  std::vector<EntryPtr> Outgoing() const {
    std::vector<EntryPtr> out;
    list_.ForEach([&](std::size_t at, const MessageEntry& e) {
      if (e.IsOutgoing()) out.push_back(list_.At(at));
    });
    return out;
  }
  TextLines TextOf(const MessageEntry& e) {
    TextLines lines;
    // Fails the test when the text cannot be read in full, so a short read is not mistaken for a
    // short message.
    EXPECT_TRUE(base_.ReadMessageText(e, lines).whole());
    return lines;
  }
  // An unchanged size shows that nothing was added to the index on disk, which the list in memory
  // alone could not show.
  std::uintmax_t IndexSize() const { return std::filesystem::file_size(base_.IndexPath()); }
  std::filesystem::path File(const std::string& name) const { return dir_.path() / name; }

  // The services with another runner.
  EditorServices With(SessionRunner& runner) {
    // Built on the same members as services_, with no address book and no folders. The listener is
    // passed on, so AwaitEnds works with the other runner as well. The caller keeps the result
    // alive during the run.
    return EditorServices{list_,       base_,   registry_,  config_,
                          fonts_,      quotes_, templates_, runner,
                          dir_.path(), {},      nullptr,    services_.program_ended};
  }

  // The external-editor variant on `source`: Edit runs a script with `body`
  // (its first argument the reply file), then Save.
  EditorExit EditAndSave(const EntryPtr& source, const std::string& body) {
    MakeScript(File("editor.sh"), body);
    // %R becomes the script's $1. A program set here is also what makes the editor open 4080
    // instead of 4030.
    config_.EditorProgram = File("editor.sh").string() + " %R";
    DialogScript script(k4080);
    script.Press(res::kEditorEdit);
    // The wait is needed: Save is disabled in 4080 until the program's end has been taken in.
    AwaitEnds(script, 1).Press(res::kEditorSave);
    return Run(source, script);
  }

  // Waits, inside a script step, until the editor has taken in `count`
  // program ends.
  DialogScript& AwaitEnds(DialogScript& script, std::size_t count) {
    // The count is of all ends since the test began, not of new ones, so a second wait in the same
    // test has to ask for 2.
    return script.Inspect(
        [this, count](Dialog&) { ASSERT_TRUE(AwaitGui([&] { return ended_.size() >= count; })); });
  }

  // The order of the members matters: the base is built on the directory, and the services bind
  // references to the members above them.
  testing::ScopedClock clock_{kToday};
  TempDir dir_;
  MessageBase base_{dir_.path()};
  MessageList list_;
  Registry registry_;
  ConfigRecord config_;
  FontStore fonts_;
  QuoteBuffer quotes_;
  HeaderTemplates templates_;
  PosixSessionRunner runner_;
  EditorServices services_{list_,   base_,      registry_, config_,    fonts_,
                           quotes_, templates_, runner_,   dir_.path()};
  ScriptedUser user_;
  std::vector<int> ended_;  // the program ends the editor has taken in
};

// ---- opening ------------------------------------------------------------------------

TEST_F(ReplyEditorTest, AReplyGoesToTheSenderWithTheSubjectKeptExactly) {
  // No "Re: " is added to "Hello", none is doubled, and the inner and trailing spaces of the third
  // subject survive.
  for (const char* subject : {"Re: Hello", "Hello", "re:  spaced  "}) {
    SCOPED_TRACE(subject);
    const EntryPtr source = Source(subject);
    Run(source, DialogScript(k4030)
                    .Inspect([&](Dialog& d) {
                      EXPECT_EQ(Title(d), "Reply to #17       MYBBS    3:   Chat");
                      EXPECT_EQ(d.Text(res::kEditorTo), "John Q Public");
                      EXPECT_EQ(d.Text(res::kEditorSubject), subject);
                      EXPECT_EQ(d.Text(res::kEditorBbsBox), "MYBBS");
                      EXPECT_EQ(d.Text(res::kEditorConferenceBox), "3  Chat");
                      EXPECT_FALSE(d.IsChecked(res::kEditorPrivate));
                      EXPECT_EQ(d.Text(res::kEditorTag), "");
                      // The board quotes automatically, but the buffer is empty, so not even a
                      // header goes in.
                      EXPECT_EQ(d.FullText(res::kEditorText), "");
                      EXPECT_EQ(d.FocusId(), res::kEditorText);
                    })
                    .Press(res::kEditorAbort));
  }
  EXPECT_TRUE(user_.boxes().empty());  // untouched: no question
}

TEST_F(ReplyEditorTest, PrivacyFollowsThePrivateSourceButNotForANewMessage) {
  const EntryPtr source = Source();
  // The flag is set on the list's entry after it was stored, so the editor has to read it from the
  // entry it is given.
  source->SetPrivate(true);
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) { EXPECT_TRUE(d.IsChecked(res::kEditorPrivate)); })
                  .Press(res::kEditorAbort));

  // A new message: a copy of the message shown, with the request's flag.
  auto request = std::make_shared<MessageEntry>(*source);
  request->SetNewMessage(true);
  Run(request, DialogScript(k4030)
                   .Inspect([](Dialog& d) {
                     EXPECT_EQ(Title(d), "New message");
                     // Although the copy still names John Q Public as its sender, a new message is
                     // addressed to all and starts with no subject and no privacy. Of the source,
                     // the board and conference are what remains.
                     EXPECT_EQ(d.Text(res::kEditorTo), "All");
                     EXPECT_EQ(d.Text(res::kEditorSubject), "");
                     EXPECT_FALSE(d.IsChecked(res::kEditorPrivate));
                     EXPECT_EQ(d.Text(res::kEditorConferenceBox), "3  Chat");
                   })
                   .Type(res::kEditorText, "Hello all")
                   .Press(res::kEditorSave));
  // The flag is cleared on the entry that was passed in, here the copy, so the list's own entry
  // was not touched.
  EXPECT_FALSE(request->IsNewMessage());
  const std::vector<EntryPtr> out = Outgoing();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->ToName.View(), "All");
  EXPECT_EQ(out[0]->Subject.View(), "");
  EXPECT_FALSE(out[0]->IsPrivate());
}

TEST_F(ReplyEditorTest, TheEmailRouteAndTheReplyAddressWhichIsEmptiedInTheSource) {
  const EntryPtr source = Source();
  // Changed through the list's edit function, the way the editor itself empties the address.
  list_.Edit(*source, [](MessageEntry& m) {
    m.ReplyAddress = "joe@example.org";
    m.ReplyViaBbs = 2;
    m.ReplyViaConference = 7;
  });
  source->SetPrivate(true);
  Run(source, DialogScript(k4030)
                  .Inspect([&](Dialog& d) {
                    // Already empty while the dialog is open, not just after Save: the address is
                    // taken out as the editor opens.
                    EXPECT_TRUE(source->ReplyAddress.empty());
                    EXPECT_EQ(d.Text(res::kEditorTo), "joe@example.org");
                    // The route beats the source's own place, which was board 1, conference 3.
                    EXPECT_EQ(d.Text(res::kEditorBbsBox), "OTHER");
                    EXPECT_EQ(d.Text(res::kEditorConferenceBox), "7  Misc");
                    EXPECT_TRUE(d.IsChecked(res::kEditorPrivate));
                  })
                  .Type(res::kEditorText, "Answer")
                  .Press(res::kEditorSave));
  const std::vector<EntryPtr> out = Outgoing();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->BbsNumber, 2);
  EXPECT_EQ(out[0]->ConferenceNumber, 7);
  EXPECT_EQ(out[0]->ToName.View(), "joe@example.org");
  // The author is the user name of the board the reply goes to, "Ann W" on board 2, not "Ann
  // Writer" of board 1.
  EXPECT_EQ(out[0]->FromName.View(), "Ann W");
  EXPECT_TRUE(out[0]->IsPrivate());
}

TEST_F(ReplyEditorTest, ARouteToABoardOfAnotherCodePageKeepsTheNames) {
  // A code page 437 sender answered by e-mail through the SOUP source.
  const EntryPtr source = Source(
      "Gr\x81\xE1"
      "e");
  // In code page 437 the bytes 0x81 and 0xE1 are u with diaeresis and sharp s. The subject's
  // literal is split before its "e", which is a hexadecimal digit and would otherwise be read as
  // part of the escape.
  list_.Edit(*source, [](MessageEntry& m) {
    m.FromName = "J\x81rgen";
    m.ReplyViaBbs = kSoupBbs;
    m.ReplyViaConference = 1;
  });
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) {
                    // The names are decoded by the source's code page, not by that of the board in
                    // the box. Read as UTF-8, a lone 0x81 would not be a character.
                    EXPECT_EQ(d.Text(res::kEditorTo), "J\xC3\xBCrgen");
                    EXPECT_EQ(d.Text(res::kEditorSubject),
                              "Gr\xC3\xBC\xC3\x9F"
                              "e");
                    EXPECT_EQ(d.Text(res::kEditorBbsBox), "Usenet");
                  })
                  .Press(res::kEditorSave));
  ASSERT_EQ(Outgoing().size(), 1u);
  // The target board keeps UTF-8, so the one byte 0x81 is stored as the two bytes C3 BC, and no
  // character is lacking that would call for a notice.
  EXPECT_EQ(Outgoing()[0]->ToName.View(), "J\xC3\xBCrgen");
  EXPECT_EQ(Outgoing()[0]->FromName.View(), "ann@example.org");
  EXPECT_TRUE(user_.boxes().empty());
}

TEST_F(ReplyEditorTest, ANewMessageTakesNoRouteLeftOnItsCopy) {
  const EntryPtr source = Source();
  auto request = std::make_shared<MessageEntry>(*source);
  // Board 2 and its conference 7 both exist, so the boxes would show them if the route were
  // followed.
  request->ReplyViaBbs = 2;
  request->ReplyViaConference = 7;
  request->SetNewMessage(true);
  Run(request, DialogScript(k4030)
                   .Inspect([](Dialog& d) {
                     EXPECT_EQ(d.Text(res::kEditorBbsBox), "MYBBS");
                     EXPECT_EQ(d.Text(res::kEditorConferenceBox), "3  Chat");
                   })
                   .Press(res::kEditorAbort));
}

TEST_F(ReplyEditorTest, EnterInAFieldNeitherSavesNorCloses) {
  const EntryPtr source = Source();
  // Answers the question at Abort: the line end typed into the text area counts as a change.
  user_.AnswerYes();
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) { d.SetFocus(res::kEditorTo); })
                  .Key(KeyPress{.key = fw::kKeyEnter})
                  .Inspect([](Dialog& d) {
                    EXPECT_FALSE(d.dismissed());
                    d.SetFocus(res::kEditorText);
                  })
                  .Key(KeyPress{.key = fw::kKeyEnter})
                  .Inspect([](Dialog& d) {
                    EXPECT_FALSE(d.dismissed());
                    // In the text area the same key is an ordinary line break.
                    EXPECT_EQ(d.FullText(res::kEditorText), "\n");
                  })
                  .Press(res::kEditorAbort));
  EXPECT_TRUE(Outgoing().empty());
}

TEST_F(ReplyEditorTest, TheReplyingFontIsTakenOnceAndAppliedAfter) {
  const EntryPtr source = Source();
  // The first run finds no replying font on record and stores the one in use, which the next check
  // relies on.
  Run(source, DialogScript(k4030).Press(res::kEditorAbort));
  ASSERT_FALSE(fonts_.record().Replying.FaceName.empty());
  // A face and size that differ from what was taken show whether the second run applies the record
  // or takes the font again.
  fonts_.record().Replying.FaceName = "Serif";
  fonts_.record().Replying.PointSize = 14;
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) { EXPECT_EQ(d.Font(res::kEditorText).point_size, 14); })
                  .Press(res::kEditorAbort));
}

// ---- quotes ---------------------------------------------------------------------------

TEST_F(ReplyEditorTest, AutoQuoteWithTheDefaultHeader) {
  const EntryPtr source = Source();
  quotes_.QuoteWholeMessage("John Q Public", {"Hi Ann,", "Bye"});
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) {
                    // The quote mark is built from the sender's initials, J, Q and P. Header and
                    // quotes follow each other directly, and the text ends with a line end.
                    EXPECT_EQ(d.FullText(res::kEditorText),
                              "Quoting John Q Public to Ann Writer....\nJQP>Hi Ann,\nJQP>Bye\n");
                  })
                  .Press(res::kEditorAbort));  // untouched: closes without asking
  EXPECT_TRUE(quotes_.empty());                // the quotes are not put back
  EXPECT_TRUE(user_.boxes().empty());
}

TEST_F(ReplyEditorTest, AutoQuoteWithOneOfTwoTemplates) {
  const std::filesystem::path hdr = dir_.path() / "hdr";
  std::filesystem::create_directory(hdr);
  // One template has carriage returns and an upper-case extension, the other plain line ends and a
  // lower-case one; both have to be found and read.
  WriteAll(hdr / "ONE.HDR", "In %C%, %FROM% wrote:\r\n");
  // %D% comes out as 12/16/26, the day on the test's clock, and not as 1 December, the source's
  // date.
  WriteAll(hdr / "two.hdr", "%T%, on %D%\n\n%S%\n");
  templates_.Find(hdr);
  ASSERT_EQ(templates_.names().size(), 2u);
  const EntryPtr source = Source();
  quotes_.QuoteWholeMessage("John Q Public", {"Hi"});
  std::string text;
  // The template is chosen at random, so the text is only collected here and then compared with
  // both possible results.
  Run(source, DialogScript(k4030)
                  .Inspect([&](Dialog& d) { text = d.FullText(res::kEditorText); })
                  .Press(res::kEditorAbort));
  // A template's lines each end; one more line end leaves an empty line.
  EXPECT_TRUE(text == "In Chat, John Q Public wrote:\n\nJQP>Hi\n" ||
              text == "Ann Writer, on 12/16/26\n\nRe: Hello\n\nJQP>Hi\n")
      << text;
}

TEST_F(ReplyEditorTest, NoAutoQuoteWithoutTheBoardsSettingOrQuotes) {
  registry_.Write([](BbsTable& t) { t.Find(1)->AutoQuote = false; });
  const EntryPtr source = Source();
  quotes_.QuoteWholeMessage("John Q Public", {"Hi"});
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) { EXPECT_EQ(d.FullText(res::kEditorText), ""); })
                  .Press(res::kEditorAbort));
  // The quotes were not used up, so Alt+Q can still insert them.
  EXPECT_FALSE(quotes_.empty());
}

TEST_F(ReplyEditorTest, AltQInsertsTheQuotesAndAltHTheHeaderAtTheCursor) {
  // The default header ended without a line end: the quotes inserted behind
  // it ran into it ("...to Ann Writer....JQP>one").
  registry_.Write([](BbsTable& t) { t.Find(1)->AutoQuote = false; });
  const EntryPtr source = Source();
  // The selection is split at its line ends, and each of the two lines gets its own "JQP>".
  quotes_.QuoteSelection("John Q Public", "one\ntwo");
  // One key is given in upper and one in lower case, so both forms have to work. The header comes
  // first because each is inserted where the cursor stands.
  Run(source, DialogScript(k4030)
                  .Type(res::kEditorText, "Hello\n")
                  .Key(Alt('H'))
                  .Key(Alt('q'))
                  .Type(res::kEditorText, "My answer")
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.FullText(res::kEditorText),
                              "Hello\nQuoting John Q Public to Ann Writer....\nJQP>one\nJQP>two\n"
                              "My answer");
                  })
                  .Press(res::kEditorSave));
  // Alt+Q takes the quotes out of the buffer, as the automatic quoting does.
  EXPECT_TRUE(quotes_.empty());
  ASSERT_EQ(Outgoing().size(), 1u);
  // The typed text has no line end at its end, so the stored one stops at "My answer" without the
  // extra line of one space that a final line end brings.
  EXPECT_EQ(TextOf(*Outgoing()[0]), (TextLines{"Hello", "Quoting John Q Public to Ann Writer....",
                                               "JQP>one", "JQP>two", "My answer"}));
}

TEST_F(ReplyEditorTest, AHeaderTemplateThatCannotBeReadIsAnErrorAndTheEditorGoesOn) {
  // The bug: a template that could not be read ended the program, and the
  // reply with it.
  const std::filesystem::path hdr = dir_.path() / "hdr";
  std::filesystem::create_directory(hdr);
  // The directory entry is there, so the template gets listed, but opening it fails.
  std::filesystem::create_symlink("gone", hdr / "BROKEN.HDR");  // nothing to read behind it
  templates_.Find(hdr);
  const EntryPtr source = Source();
  quotes_.QuoteWholeMessage("John Q Public", {"Hi"});
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) {
                    // The quotes come without their header.
                    EXPECT_EQ(d.FullText(res::kEditorText), "JQP>Hi\n");
                  })
                  .Key(Alt('H'))
                  .Type(res::kEditorText, "still here")
                  .Press(res::kEditorSave));
  // One box comes from the quoting at opening, the other from Alt+H. Both name the template that
  // failed.
  ASSERT_EQ(user_.boxes().size(), 2u);
  for (const fw::BoxRequest& box : user_.boxes()) {
    EXPECT_EQ(box.kind, fw::BoxKind::kError);
    EXPECT_NE(box.text.find("BROKEN.HDR"), std::string::npos) << box.text;
  }
  ASSERT_EQ(Outgoing().size(), 1u);
  EXPECT_EQ(TextOf(*Outgoing()[0]), (TextLines{"JQP>Hi", "still here"}));
}

// ---- the boxes ------------------------------------------------------------------------

TEST_F(ReplyEditorTest, ChoosingABoardKeepsTheConferenceNumberWithTheNewName) {
  const EntryPtr source = Source();
  // The steps go from conference 3, which both boards have, to conference 4, which the second
  // board lacks. The number is kept both times; just the name is looked up anew.
  Run(source, DialogScript(k4030)
                  .Inspect([](Dialog& d) {
                    ASSERT_EQ(d.ItemCount(res::kEditorBbsBox), 3);
                    EXPECT_EQ(d.ItemText(res::kEditorBbsBox, 0), "MYBBS");
                    EXPECT_EQ(d.ItemText(res::kEditorBbsBox, 1), "OTHER");
                    EXPECT_EQ(d.ItemText(res::kEditorBbsBox, 2), "Usenet");
                    ASSERT_EQ(d.ItemCount(res::kEditorConferenceBox), 2);
                    EXPECT_EQ(d.ItemText(res::kEditorConferenceBox, 1), "4  Sales");
                  })
                  .Select(res::kEditorBbsBox, 1)
                  .Inspect([](Dialog& d) {
                    // Conference 3 is "Talk" on the other board.
                    EXPECT_EQ(d.Text(res::kEditorConferenceBox), "3  Talk");
                    ASSERT_EQ(d.ItemCount(res::kEditorConferenceBox), 2);
                    EXPECT_EQ(d.ItemText(res::kEditorConferenceBox, 1), "7  Misc");
                  })
                  .Select(res::kEditorBbsBox, 0)
                  .Select(res::kEditorConferenceBox, 1)
                  .Select(res::kEditorBbsBox, 1)
                  .Inspect([](Dialog& d) {
                    // Conference 4 has no name there.
                    EXPECT_EQ(d.Text(res::kEditorConferenceBox), "4  ");
                  })
                  .Type(res::kEditorText, "x")
                  .Press(res::kEditorSave));
  const std::vector<EntryPtr> out = Outgoing();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->BbsNumber, 2);
  // A number without a name on the board is stored as it is, not replaced by a conference that
  // exists there.
  EXPECT_EQ(out[0]->ConferenceNumber, 4);
  // The author follows the board chosen in the box, not the one the editor opened with.
  EXPECT_EQ(out[0]->FromName.View(), "Ann W");
}

TEST_F(ReplyEditorTest, ATypedConferenceTextGivesItsNumberOrZero) {
  const EntryPtr source = Source();
  // The number is read from the start of the text: "12  Anything" gives 12. "Chat" starts with no
  // digit and gives 0, although conference 3 has that name.
  for (const auto& [typed, number] :
       {std::pair<std::string, std::int32_t>{"12  Anything", 12}, {"Chat", 0}}) {
    Run(source,
        DialogScript(k4030).SetText(res::kEditorConferenceBox, typed).Press(res::kEditorSave));
    ASSERT_FALSE(Outgoing().empty());
    // Each round stores one more message, so the last is the one from this round.
    EXPECT_EQ(Outgoing().back()->ConferenceNumber, number) << typed;
  }
}

TEST_F(ReplyEditorTest, SaveWhenTheBbsBoxNamesNoBoardIsANotice) {
  const EntryPtr source = Source();
  // Taken before the run, so that the check at the end covers the refused Save and the Abort
  // together.
  const std::uintmax_t index_size = IndexSize();
  user_.AnswerYes();  // "Discard this message?"
  const EditorExit exit = Run(source, DialogScript(k4030)
                                          .SetText(res::kEditorBbsBox, "NOSUCH")
                                          .Press(res::kEditorSave)
                                          .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                                          .Press(res::kEditorAbort));
  EXPECT_EQ(exit, EditorExit::kAborted);
  // The notice from Save comes first and uses up no answer; the question at Abort gets the Yes.
  ASSERT_EQ(user_.boxes().size(), 2u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kNotice);
  EXPECT_NE(user_.boxes()[0].text.find("NOSUCH"), std::string::npos);
  EXPECT_TRUE(Outgoing().empty());
  EXPECT_EQ(IndexSize(), index_size);
}

TEST_F(ReplyEditorTest, TheAddressBookGivesAddresseeBoardAndConference) {
  const EntryPtr source = Source();
  std::vector<std::optional<AddressEntry>> answers;
  AddressEntry joe;
  joe.Name = "Joe";
  joe.Address = "joe@example.org";
  joe.BbsNumber = 2;
  joe.ConferenceNumber = 7;
  // Handed out from the front: the first press finds nothing chosen, the second gets the entry.
  answers = {std::nullopt, joe};
  // Set on the fixture's services before the run. The list of answers is captured by reference and
  // shrinks by one with each press.
  services_.address_book = [&](QWidget*) {
    std::optional<AddressEntry> a = answers.front();
    answers.erase(answers.begin());
    return a;
  };
  Run(source, DialogScript(k4030)
                  .Press(res::kEditorAddressBook)  // cancelled: nothing changes
                  .Inspect([](Dialog& d) {
                    EXPECT_EQ(d.Text(res::kEditorTo), "John Q Public");
                    EXPECT_EQ(d.Text(res::kEditorBbsBox), "MYBBS");
                  })
                  .Press(res::kEditorAddressBook)
                  .Inspect([](Dialog& d) {
                    // The address goes into the field, not the name "Joe".
                    EXPECT_EQ(d.Text(res::kEditorTo), "joe@example.org");
                    EXPECT_EQ(d.Text(res::kEditorBbsBox), "OTHER");
                    EXPECT_EQ(d.Text(res::kEditorConferenceBox), "7  Misc");
                  })
                  .Press(res::kEditorSave));
  ASSERT_EQ(Outgoing().size(), 1u);
  EXPECT_EQ(Outgoing()[0]->ToName.View(), "joe@example.org");
  EXPECT_EQ(Outgoing()[0]->BbsNumber, 2);
  EXPECT_EQ(Outgoing()[0]->ConferenceNumber, 7);
  // The author changes along with the board that the entry brought.
  EXPECT_EQ(Outgoing()[0]->FromName.View(), "Ann W");
}

// ---- Save and Abort ---------------------------------------------------------------------

TEST_F(ReplyEditorTest, SaveStoresTheExactLinesAndFlagsInTheIndexToo) {
  const EntryPtr source = Source();
  const std::size_t count = list_.Count();
  // Each field the user can edit gets a value unlike the one it opened with, so a value taken from
  // the source would be noticed.
  const EditorExit exit = Run(source, DialogScript(k4030)
                                          .SetText(res::kEditorTo, "Johnny")
                                          .SetText(res::kEditorSubject, "Lunch?")
                                          .SetText(res::kEditorTag, "A tagline")
                                          .Check(res::kEditorPrivate)
                                          .Type(res::kEditorText, "Hello\n\n  indented\nBye\n")
                                          .Press(res::kEditorSave));
  EXPECT_EQ(exit, EditorExit::kSaved);
  ASSERT_EQ(list_.Count(), count + 1);

  // What a restart reads back.
  MessageList loaded;
  // A fresh list filled from the disk, so the checks below cover the stored index record and not
  // just the entry in memory.
  base_.LoadIndex(loaded);
  // The source and the reply, which comes second.
  ASSERT_EQ(loaded.Count(), 2u);
  const MessageEntry& e = *loaded.At(1);
  EXPECT_TRUE(e.IsOutgoing());
  EXPECT_TRUE(e.IsPrivate());
  EXPECT_FALSE(e.IsDeleted());
  EXPECT_EQ(e.BbsNumber, 1);
  EXPECT_EQ(e.ConferenceNumber, 3);
  // An outgoing message has no number of its own; the source's 17 must not be carried over.
  EXPECT_EQ(e.MessageNumber, 0);
  EXPECT_EQ(e.FolderNumber, 0);
  EXPECT_EQ(e.ToName.View(), "Johnny");
  EXPECT_EQ(e.FromName.View(), "Ann Writer");
  EXPECT_EQ(e.Subject.View(), "Lunch?");
  // On an outgoing message this field holds the tagline.
  EXPECT_EQ(e.ReplyAddress.View(), "A tagline");
  // The moment of saving by the test's clock, not the source's date.
  EXPECT_EQ(e.Date, PackDate(kToday));
  EXPECT_EQ(e.ReadDate, 0u);
  EXPECT_EQ(e.ExpiryDate, 0u);
  // The empty line and the leading spaces are kept. The text ended with a line end, so a last line
  // follows, stored as a single space.
  EXPECT_EQ(TextOf(e), (TextLines{"Hello", "", "  indented", "Bye", " "}));
}

TEST_F(ReplyEditorTest, CtrlSSavesInBothVariants) {
  const EntryPtr source = Source();
  // Upper case here and lower case in the second run, so both forms of the key are covered.
  Run(source, DialogScript(k4030).Type(res::kEditorText, "x").Key(Ctrl('S')));
  MakeScript(File("editor.sh"), "printf 'written elsewhere\\n' > \"$1\"\n");
  config_.EditorProgram = File("editor.sh").string() + " %R";
  DialogScript script(k4080);
  script.Press(res::kEditorEdit);
  // Ctrl+S has to wait for the program's end too, since saving is held until then.
  AwaitEnds(script, 1).Key(Ctrl('s'));
  Run(source, script);
  ASSERT_EQ(Outgoing().size(), 2u);
  EXPECT_EQ(TextOf(*Outgoing()[1]), (TextLines{"written elsewhere"}));
}

// Ctrl+S with the disk full used to end the program, and the reply was
// lost. Now the reply stays in the editor, the box says why, and once there
// is room Ctrl+S saves it.
TEST_F(ReplyEditorTest, AFullDiskKeepsTheReplyInTheEditorUntilItCanBeSaved) {
  const EntryPtr source = Source();
  const std::size_t count = list_.Count();
  // Made outside the script so that the steps can share it and ask later whether the failure
  // really happened.
  testing::FailingOps full(1, ENOSPC);
  // Optional, so one step can put the failing file operations in place and a later one can take
  // them away while the dialog stays open.
  std::optional<ScopedFileOps> disk;
  const EditorExit exit =
      Run(source, DialogScript(k4030)
                      .Type(res::kEditorText, "Keep me")
                      .Inspect([&](Dialog&) { disk.emplace(full); })
                      .Key(Ctrl('S'))
                      .Inspect([&](Dialog& d) {
                        // Room is made again before the checks, so the Ctrl+S that follows meets a
                        // working disk.
                        disk.reset();
                        EXPECT_TRUE(full.failed());
                        EXPECT_FALSE(d.dismissed());
                        EXPECT_NE(d.Text(res::kEditorText).find("Keep me"), std::string::npos);
                        // A failed Save must leave no entry in the list, or the second one would
                        // store the reply twice.
                        EXPECT_EQ(list_.Count(), count);
                      })
                      .Key(Ctrl('S')));
  EXPECT_EQ(exit, EditorExit::kSaved);
  // The single box belongs to the first attempt; the second saves without a word.
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kError);
  EXPECT_NE(user_.boxes()[0].text.find("No space left on device"), std::string::npos)
      << user_.boxes()[0].text;
  ASSERT_EQ(Outgoing().size(), 1u);
  EXPECT_EQ(TextOf(*Outgoing()[0]), (TextLines{"Keep me"}));
  MessageList loaded;  // and the index holds it once
  base_.LoadIndex(loaded);
  EXPECT_EQ(loaded.Count(), count + 1);
}

TEST_F(ReplyEditorTest, AbortStoresNothingAndAsksOnlyWhenSomethingChanged) {
  // The bug: Abort and Escape threw a reply away at once, however much had
  // been typed.
  const EntryPtr source = Source();
  // Measured once for all cases: none of them may add anything.
  const std::uintmax_t index_size = IndexSize();
  const std::size_t count = list_.Count();
  // Each case is one way of changing what the editor opened with, or no change at all, and one of
  // the two ways to leave.
  struct Case {
    const char* name;
    std::function<void(DialogScript&)> change;  // null: untouched
    bool escape;
  } cases[] = {
      {"untouched, Abort", nullptr, false},
      {"untouched, Escape", nullptr, true},
      {"typed", [](DialogScript& s) { s.Type(res::kEditorText, "x"); }, false},
      {"subject", [](DialogScript& s) { s.SetText(res::kEditorSubject, "other"); }, true},
      {"privacy", [](DialogScript& s) { s.Check(res::kEditorPrivate); }, false},
      {"board", [](DialogScript& s) { s.Select(res::kEditorBbsBox, 1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = user_.boxes().size();
    DialogScript script(k4030);
    // Adds a step to the script and does not close anything yet, so it can be used twice for the
    // cases that first answer No.
    auto abort = [&] {
      if (c.escape) {
        script.Key(KeyPress{.key = fw::kKeyEscape});
      } else {
        script.Press(res::kEditorAbort);
      }
    };
    if (c.change) {
      c.change(script);
      // The answers are used in order: No keeps the editor open at the first attempt, Yes lets the
      // second one close it.
      user_.AnswerNo().AnswerYes();
      abort();  // No: the editor stays
      script.Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); });
    }
    abort();
    EXPECT_EQ(Run(source, script), EditorExit::kAborted);
    // A changed reply is asked about at both attempts, an untouched one not at all.
    const std::size_t asked = c.change ? 2 : 0;
    // The boxes of earlier cases stay in the record, so each round counts from where it began.
    ASSERT_EQ(user_.boxes().size(), boxes + asked);
    for (std::size_t i = boxes; i < user_.boxes().size(); ++i) {
      EXPECT_EQ(user_.boxes()[i].text, "Discard this message?");
    }
  }
  EXPECT_EQ(list_.Count(), count);
  EXPECT_EQ(IndexSize(), index_size);
}

// ---- text and code pages ---------------------------------------------------------------

TEST_F(ReplyEditorTest, LongLinesAreStoredWithinTheLimit) {
  const EntryPtr source = Source();
  // Thirty words of five letters with their spaces and "end" make 183 characters, which break at
  // spaces. The 90 letters x after it hold no space and have to be cut inside.
  std::string paragraph;
  for (int i = 0; i < 30; ++i) paragraph += "word" + std::to_string(i % 10) + " ";
  paragraph += "end";
  Run(source, DialogScript(k4030)
                  .Type(res::kEditorText, paragraph + "\n" + std::string(90, 'x'))
                  .Press(res::kEditorSave));
  ASSERT_EQ(Outgoing().size(), 1u);
  std::string stored;
  for (const std::string& line : TextOf(*Outgoing()[0])) {
    // No stored line may be longer than 76 bytes, which are also characters on this board.
    EXPECT_LE(line.size(), 76u) << line;
    stored += line;
  }
  // A break can use up a space, so both sides are compared without spaces: that shows no letter
  // was lost, doubled or moved.
  std::erase(stored, ' ');
  std::string typed = paragraph + std::string(90, 'x');
  std::erase(typed, ' ');
  EXPECT_EQ(stored, typed);
}

TEST_F(ReplyEditorTest, TypedTextIsStoredInTheBoardsCodePage) {
  // A QWK board takes code page 437 ("€" and the emoji it lacks become "?",
  // told once per message); the SOUP source keeps UTF-8.
  struct Case {
    std::int32_t bbs;
    std::int32_t conference;
    std::string text, subject;
    std::string stored_line, stored_subject;
    // The first row has a lacking character in both the text and the subject and still expects one
    // notice, because it is given once per message.
    std::size_t notices;
  } cases[] = {
      {1, 3,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Caf\xC3\xA9 \xF0\x9F\x98\x80",
       "Gr\x81\xE1"
       "e ?",
       "Caf\x82 ?", 1},
      {1, 3,
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Caf\xC3\xA9",
       "Gr\x81\xE1"
       "e",
       "Caf\x82", 0},
      {kSoupBbs, 1,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Caf\xC3\xA9",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       "Caf\xC3\xA9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored_line);
    MessageEntry e = MakeEntry(1, c.conference, c.bbs);
    e.FromName = "Someone";
    // The source lies on the board under test, so the reply goes there without a choice in the
    // boxes.
    const EntryPtr source = list_.At(base_.StoreMessage(list_, std::move(e), {"x"}));
    const std::size_t boxes = user_.boxes().size();
    Run(source, DialogScript(k4030)
                    .SetText(res::kEditorSubject, c.subject)
                    .Type(res::kEditorText, c.text)
                    .Press(res::kEditorSave));
    const EntryPtr out = Outgoing().back();
    EXPECT_EQ(out->Subject.View(), c.stored_subject);
    EXPECT_EQ(TextOf(*out), (TextLines{c.stored_line}));
    // Counted from the start of the round; a converted text without a lacking character brings no
    // box.
    EXPECT_EQ(user_.boxes().size(), boxes + c.notices);
  }
}

TEST_F(ReplyEditorTest, ImportInsertsAFilesLinesAtTheCursor) {
  const EntryPtr source = Source();
  // The lines end in different ways, and the last has no line end at all, yet each has to come in
  // as one line.
  WriteAll(File("notes.txt"),
           "first\r\nGr\x81\xE1"
           "e\nlast");  // code page 437 bytes
  // The first choice stands for a cancelled dialog, which must leave the text as it was.
  user_.ChooseFile(std::nullopt).ChooseFile(File("notes.txt").string());
  Run(source, DialogScript(k4030)
                  .Type(res::kEditorText, "Top\n")
                  .Press(res::kEditorImport)  // cancelled
                  .Press(res::kEditorImport)
                  .Type(res::kEditorText, "Bottom")
                  .Inspect([](Dialog& d) {
                    // The imported lines sit between what was typed before and after. "last" got a
                    // line end, so "Bottom" starts a line of its own.
                    EXPECT_EQ(d.FullText(res::kEditorText),
                              "Top\nfirst\nGr\xC3\xBC\xC3\x9F"
                              "e\nlast\nBottom");
                  })
                  .Press(res::kEditorSave));
  ASSERT_EQ(user_.file_requests().size(), 2u);
  // The dialog opens in the data directory.
  EXPECT_EQ(user_.file_requests()[0].directory, dir_.path().string());
}

// ---- Tag ------------------------------------------------------------------------------

TEST_F(ReplyEditorTest, TagTakesARandomTaglineFromTheTaglineFile) {
  const EntryPtr source = Source();
  // With one tagline in the file, the random choice has just one result.
  ASSERT_TRUE(WriteTaglines(File("TAGLINES.QP"), {"Only this one"}).ok());
  Run(source, DialogScript(k4030)
                  .Press(res::kEditorTagButton)
                  .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kEditorTag), "Only this one"); })
                  .Press(res::kEditorSave));
  ASSERT_EQ(Outgoing().size(), 1u);
  EXPECT_EQ(Outgoing()[0]->ReplyAddress.View(), "Only this one");
}

TEST_F(ReplyEditorTest, TagWithoutATaglineIsANoticeAndTheTagStays) {
  // The bug: with no tagline the random choice divided by zero.
  const EntryPtr source = Source();
  // First the file is missing, then it is there but empty; both have to be handled alike.
  for (bool empty_file : {false, true}) {
    if (empty_file) WriteAll(File("TAGLINES.QP"), "");
    const std::size_t boxes = user_.boxes().size();
    // Setting the tagline changed the reply, so Abort asks.
    user_.AnswerYes();
    Run(source, DialogScript(k4030)
                    .SetText(res::kEditorTag, "kept")
                    .Press(res::kEditorTagButton)
                    .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kEditorTag), "kept"); })
                    .Press(res::kEditorAbort));
    // The notice about the taglines and the question at Abort.
    ASSERT_EQ(user_.boxes().size(), boxes + 2);
    EXPECT_EQ(user_.boxes()[boxes].kind, fw::BoxKind::kNotice);
    EXPECT_NE(user_.boxes()[boxes].text.find("TAGLINES.QP"), std::string::npos);
  }
}

// ---- programs: spell checker, tagline program, editor program --------------------------

TEST_F(ReplyEditorTest, TheSpellCheckerSeesTheExchangeFilesAndItsChangesComeBack) {
  const EntryPtr source = Source("Re: Hello", {"Original line"});
  // The script first copies all it can see into one file, then rewrites the reply's header and
  // corrects the reply file. Moving a new file over the old one gives it another stamp, which is
  // what leads to the reload.
  MakeScript(File("spell.sh"),
             "cat ORIGHDR.QP ORIGINAL.MSG REPHDR.QP \"$2\" > seen.txt\n"
             "printf 'To Else\\r\\nFrom Else\\r\\nSubject Else\\r\\n' > REPHDR.QP\n"
             "sed 's/teh/the/' \"$2\" > fixed && mv fixed \"$2\"\n");
  config_.SpellChecker = (File("spell.sh").string() + " %O %R");
  DialogScript script(k4030);
  script.Type(res::kEditorText, "teh answer").Press(res::kEditorSpelling);
  AwaitEnds(script, 1)
      .Inspect([](Dialog& d) {
        // The text was typed without a line end and has one now, since it was reloaded line by
        // line from the file.
        EXPECT_EQ(d.FullText(res::kEditorText), "the answer\n");
        EXPECT_EQ(d.Text(res::kEditorTo), "John Q Public");  // the fields stay
      })
      .Press(res::kEditorSave);
  Run(source, script);
  // One end, and it is the spell checker's own command.
  EXPECT_EQ(ended_, (std::vector<int>{5026}));
  // Both headers run to, from, subject, so the names in the reply's are the other way round. Each
  // line ends with a carriage return and a line feed.
  EXPECT_EQ(testing::ReadText(File("seen.txt")),
            "Ann Writer\r\nJohn Q Public\r\nRe: Hello\r\n"  // ORIGHDR.QP
            "Original line\r\n"                             // ORIGINAL.MSG
            "John Q Public\r\nAnn Writer\r\nRe: Hello\r\n"  // REPHDR.QP
            "teh answer\r\n");                              // REPLY.MSG
  // Both headers are gone once the end has been taken in, well before Save.
  EXPECT_FALSE(std::filesystem::exists(File("ORIGHDR.QP")));
  EXPECT_FALSE(std::filesystem::exists(File("REPHDR.QP")));
  ASSERT_EQ(Outgoing().size(), 1u);
  const MessageEntry& out = *Outgoing()[0];
  // The line end from the reload brings the extra line of one space.
  EXPECT_EQ(TextOf(out), (TextLines{"the answer", " "}));
  // The author comes from REPHDR.QP; addressee and subject from the fields.
  EXPECT_EQ(out.FromName.View(), "From Else");
  EXPECT_EQ(out.ToName.View(), "John Q Public");
  EXPECT_EQ(out.Subject.View(), "Re: Hello");
}

TEST_F(ReplyEditorTest, AReplyFileTheProgramLeftAloneIsNotReloaded) {
  const EntryPtr source = Source();
  // This script reads the file and changes nothing, so its stamp stays the one taken just before
  // the start.
  MakeScript(File("look.sh"), "cat \"$1\" > /dev/null\n");
  config_.SpellChecker = (File("look.sh").string() + " %R");
  // At 108 characters the line is longer than a stored one may be. A reload would add a line end,
  // so an exact match shows that none took place.
  const std::string typed =
      "no line end, and a line the editor would break: " + std::string(60, 'y');
  DialogScript script(k4030);
  script.Type(res::kEditorText, typed).Press(res::kEditorSpelling);
  AwaitEnds(script, 1)
      .Inspect([&](Dialog& d) { EXPECT_EQ(d.FullText(res::kEditorText), typed); })
      .Press(res::kEditorSave);
  Run(source, script);
}

TEST_F(ReplyEditorTest, NoSpellCheckerSetIsANotice) {
  const EntryPtr source = Source();
  // Nothing was changed, so Abort closes without a question and the notice is the one box.
  Run(source, DialogScript(k4030).Press(res::kEditorSpelling).Press(res::kEditorAbort));
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kNotice);
  // No worker was started, so no end can come.
  EXPECT_TRUE(ended_.empty());
}

TEST_F(ReplyEditorTest, AProgramThatCannotBeStartedIsAnErrorAndTheTagStays) {
  const EntryPtr source = Source();
  config_.TaglineProgram = "no-such-tagline-program";
  DialogScript script(k4030);
  script.SetText(res::kEditorTag, "kept").Press(res::kEditorTagButton);
  // An end is posted for a program that did not start as well; without it the editor would hold
  // Save for good.
  AwaitEnds(script, 1)
      .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kEditorTag), "kept"); })
      .Press(res::kEditorSave);
  Run(source, script);
  // The failure is told once, and Save adds nothing to it.
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kError);
  EXPECT_NE(user_.boxes()[0].text.find("no-such-tagline-program"), std::string::npos);
  // The exchange files were taken back all the same.
  EXPECT_FALSE(std::filesystem::exists(File("ORIGHDR.QP")));
  EXPECT_FALSE(std::filesystem::exists(File("REPHDR.QP")));
  // The old tagline is not only still shown but is also what gets stored.
  EXPECT_EQ(Outgoing().at(0)->ReplyAddress.View(), "kept");
}

TEST_F(ReplyEditorTest, TheTaglineProgramLeavesTaglineJh3) {
  const EntryPtr source = Source();
  // The first command writes "ok" only if all four exchange files are there. The result is 70
  // characters long.
  MakeScript(File("tagprog.sh"),
             "test -f ORIGHDR.QP && test -f REPHDR.QP && test -f ORIGINAL.MSG && "
             "test -f REPLY.MSG && echo ok > seen.txt\n"
             "printf '%s\\r\\n' \"Carpe diem, from the program, and more than sixty-four "
             "characters long\" > TAGLINE.JH3\n");
  // No placeholder is given: the program finds the files by their fixed names in its working
  // directory.
  config_.TaglineProgram = File("tagprog.sh").string();
  DialogScript script(k4030);
  script.Type(res::kEditorText, "x").Press(res::kEditorTagButton);
  AwaitEnds(script, 1)
      .Inspect([](Dialog& d) {
        // Cut at 64 characters, which drops the last "s long".
        EXPECT_EQ(d.Text(res::kEditorTag),
                  "Carpe diem, from the program, and more than sixty-four character");
      })
      .Press(res::kEditorSave);
  Run(source, script);
  EXPECT_EQ(ended_, (std::vector<int>{5019}));
  EXPECT_EQ(testing::ReadText(File("seen.txt")), "ok\n");
  // The result file is removed when it is read, so a later run cannot take it for a new one.
  EXPECT_FALSE(std::filesystem::exists(File("TAGLINE.JH3")));
  EXPECT_FALSE(std::filesystem::exists(File("ORIGHDR.QP")));
  ASSERT_EQ(Outgoing().size(), 1u);
  EXPECT_EQ(Outgoing()[0]->ReplyAddress.View(),
            "Carpe diem, from the program, and more than sixty-four character");
}

TEST_F(ReplyEditorTest, ProgramsGetTheirWordsWithoutAShell) {
  // Each placeholder stays one argument, whatever it holds.
  const EntryPtr source = Source();
  // Records what it is asked to run and starts nothing, so the words can be checked one by one.
  testing::RecordingRunner recorder;
  const EditorServices services = With(recorder);
  // The file has to exist, since the bare name "spell" is looked up in the data directory.
  MakeScript(File("spell"), "");
  config_.SpellChecker = "spell -x %O;rm %R";
  // The change comes after the services were made and still counts, as they refer to the
  // configuration.
  config_.OriginalFileName = "ORIG MSG";
  user_.Expect(
      AwaitEnds(DialogScript(k4030).Press(res::kEditorSpelling), 1).Press(res::kEditorAbort));
  RunReplyEditor(source, services, nullptr);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].title, "Spell Checker");
  EXPECT_EQ(recorder.calls[0].program, File("spell"));
  // "%O;rm" stays one word. The space from the file name does not split it, and the semicolon is
  // an ordinary character without a shell.
  EXPECT_EQ(recorder.calls[0].args, (std::vector<std::string>{"-x", "ORIG MSG;rm", "REPLY.MSG"}));
}

TEST_F(ReplyEditorTest, AnExchangeFileThatCannotBeWrittenIsAnErrorAndNoProgramRuns) {
  // The bug: an exchange file that could not be written ended the program,
  // and the reply with it.
  const EntryPtr source = Source();
  testing::RecordingRunner recorder;
  const EditorServices services = With(recorder);
  MakeScript(File("spell"), "");
  config_.SpellChecker = "spell %R";
  // A directory of that name makes writing the reply file fail, whoever runs the test.
  std::filesystem::create_directory(File("REPLY.MSG"));  // not a file
  // The wait ends even though nothing was run, because a failed write posts its end like any other
  // job.
  user_.Expect(
      AwaitEnds(DialogScript(k4030).Type(res::kEditorText, "kept").Press(res::kEditorSpelling), 1)
          .Inspect([](Dialog& d) { EXPECT_EQ(d.FullText(res::kEditorText), "kept"); })
          .Press(res::kEditorSave));
  RunReplyEditor(source, services, nullptr);
  // The job stopped at the failed write, before the runner was called.
  EXPECT_TRUE(recorder.calls.empty());
  ASSERT_EQ(user_.boxes().size(), 1u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kError);
  EXPECT_NE(user_.boxes()[0].text.find("REPLY.MSG"), std::string::npos);
  // The text area is what 4030 saves, so the file that could not be written does not stand in the
  // way.
  EXPECT_EQ(Outgoing().size(), 1u);
}

// ---- the external-editor variant (4080) ---------------------------------------------

TEST_F(ReplyEditorTest, TheExternalEditorRoundTrip) {
  const EntryPtr source = Source("Re: Hello", {"Original line"});
  quotes_.QuoteWholeMessage("John Q Public", {"Hi Ann,"});
  // The copy keeps what the program found when it started; the appended line plays the user's
  // answer.
  MakeScript(File("editor.sh"),
             "cp \"$2\" before.txt\n"
             "printf 'My answer\\r\\n' >> \"$2\"\n");
  config_.EditorProgram = File("editor.sh").string() + " %O %R";
  DialogScript script(k4080);
  script
      .Inspect([&](Dialog& d) {
        // This dialog has no text area, so the focus begins on Edit.
        EXPECT_FALSE(d.Has(res::kEditorText));
        EXPECT_EQ(d.FocusId(), res::kEditorEdit);
        // The message answered, for the editor program.
        EXPECT_EQ(testing::ReadText(File("ORIGHDR.QP")),
                  "Ann Writer\r\nJohn Q Public\r\nRe: Hello\r\n");
        // Both files of the message answered are there before Edit is pressed; here they are
        // written at opening and not by a worker.
        EXPECT_EQ(testing::ReadText(File("ORIGINAL.MSG")), "Original line\r\n");
      })
      .Press(res::kEditorEdit);
  AwaitEnds(script, 1)
      .Inspect([](Dialog& d) {
        // All three were off while the program ran.
        for (int id : {res::kEditorSave, res::kEditorEdit, res::kEditorTagButton}) {
          EXPECT_TRUE(d.IsEnabled(id)) << id;
        }
      })
      .Press(res::kEditorSave);
  EXPECT_EQ(Run(source, script), EditorExit::kSaved);
  EXPECT_TRUE(quotes_.empty());
  // In the file an empty line parts the default header from the quotes; in the text area of 4030
  // they follow each other directly.
  EXPECT_EQ(testing::ReadText(File("before.txt")),
            "Quoting John Q Public to Ann Writer....\r\n\r\nJQP>Hi Ann,\r\n");
  ASSERT_EQ(Outgoing().size(), 1u);
  EXPECT_EQ(TextOf(*Outgoing()[0]),
            (TextLines{"Quoting John Q Public to Ann Writer....", "", "JQP>Hi Ann,", "My answer"}));
  // Save clears both files away, so the next reply does not find them.
  EXPECT_FALSE(std::filesystem::exists(File("REPLY.MSG")));
  EXPECT_FALSE(std::filesystem::exists(File("ORIGINAL.MSG")));
}

TEST_F(ReplyEditorTest, SaveWithoutAReplyFileIsANoticeAndTheEditorStays) {
  const EntryPtr source = Source();
  // Any program would do: it opens 4080 but is not started, as Edit is not pressed.
  config_.EditorProgram = "true";
  user_.AnswerYes();
  Run(source, DialogScript(k4080)
                  .SetText(res::kEditorSubject, "changed")
                  .Press(res::kEditorSave)
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .Press(res::kEditorAbort));
  // The notice from Save, then the question at Abort, which the changed subject calls for.
  ASSERT_EQ(user_.boxes().size(), 2u);
  EXPECT_EQ(user_.boxes()[0].kind, fw::BoxKind::kNotice);
  EXPECT_NE(user_.boxes()[0].text.find("REPLY.MSG"), std::string::npos);
  EXPECT_TRUE(Outgoing().empty());
}

TEST_F(ReplyEditorTest, TheExternalVariantConvertsAUtf8ReplyFileToCodePage437) {
  const EntryPtr source = Source();
  // A line the editor program wrote in UTF-8, and a quote in the board's bytes.
  EditAndSave(source, "printf 'Gr\\303\\274\\303\\237e\\r\\nJQP>Caf\\202\\r\\n' > \"$1\"\n");
  ASSERT_EQ(Outgoing().size(), 1u);
  // The first line came as UTF-8 and is converted; the second holds 0x82, which is no UTF-8 by
  // itself, and is kept as code page 437. Both kinds can stand in one file.
  EXPECT_EQ(TextOf(*Outgoing()[0]), (TextLines{"Gr\x81\xE1"
                                               "e",
                                               "JQP>Caf\x82"}));
}

TEST_F(ReplyEditorTest, TheExternalEditorsLongLinesAreBrokenWithoutLoss) {
  // A paragraph typed as one line in the user's editor lost everything
  // after byte 255, and the cut could split a UTF-8 character.
  const EntryPtr source = Source();
  // Each word with its space is 6 characters but 8 bytes in UTF-8, so the paragraph is 243
  // characters and 323 bytes long.
  std::string paragraph;
  for (int i = 0; i < 40; ++i)
    paragraph +=
        "gr\xC3\xBC\xC3\x9F"
        "e ";  // "grüße " forty times
  paragraph += "end";
  WriteAll(File("paragraph.txt"), paragraph + "\r\nshort line\r\n");
  EditAndSave(source, "cp paragraph.txt \"$1\"\n");
  ASSERT_EQ(Outgoing().size(), 1u);
  const TextLines stored = TextOf(*Outgoing()[0]);
  // At 76 characters a line the 243 need four lines at least, and the short line comes on top.
  ASSERT_GE(stored.size(), 4u);
  EXPECT_EQ(stored.back(), "short line");
  std::string joined;
  for (std::size_t i = 0; i + 1 < stored.size(); ++i) {
    EXPECT_LE(stored[i].size(), 76u) << i;  // code page 437: a byte a character
    // A break took the place of one space, so joining the lines with one space has to give the
    // paragraph back exactly.
    joined += (i == 0 ? "" : " ") + stored[i];
  }
  std::string expected;
  for (int i = 0; i < 40; ++i)
    expected +=
        "gr\x81\xE1"
        "e ";
  EXPECT_EQ(joined, expected + "end");
}

TEST_F(ReplyEditorTest, AnAbortedExternalReplyNeverBecomesTheNextOnesText) {
  // Abort left REPLY.MSG behind, and Save never checked that the editor ran
  // for this reply: the next reply's Save sent the aborted text to another
  // addressee.
  const EntryPtr first = Source("First");
  const EntryPtr second = Source("Second");
  // The program would write a text for the first reply, which must not turn up in the second.
  MakeScript(File("editor.sh"), "printf 'Aborted text\\r\\n' > \"$1\"\n");
  config_.EditorProgram = File("editor.sh").string() + " %R";
  DialogScript script(k4080);
  script.Press(res::kEditorEdit);
  AwaitEnds(script, 1).Press(res::kEditorAbort);
  user_.AnswerYes();  // "Discard this message?"
  EXPECT_EQ(Run(first, script), EditorExit::kAborted);
  // Abort removes the file that the program wrote.
  EXPECT_FALSE(std::filesystem::exists(File("REPLY.MSG")));

  // A file left by a reply the program never finished is kept aside, and
  // Save before Edit stores nothing.
  WriteAll(File("REPLY.MSG"), "Left over\r\n");
  user_.AnswerYes();
  // Edit is not pressed here, so the file that lay there before is the only text that Save could
  // find.
  Run(second, DialogScript(k4080)
                  .Press(res::kEditorSave)
                  .Inspect([](Dialog& d) { EXPECT_FALSE(d.dismissed()); })
                  .SetText(res::kEditorSubject, "changed")
                  .Press(res::kEditorAbort));
  EXPECT_TRUE(Outgoing().empty());
  EXPECT_EQ(testing::ReadText(File("REPLY.OLD")), "Left over\r\n");
  // The first box is the question of the first run, the next tells of the file put aside, and the
  // third is the refused Save. More may follow from the second Abort.
  ASSERT_GE(user_.boxes().size(), 3u);
  EXPECT_NE(user_.boxes()[1].text.find("REPLY.OLD"), std::string::npos);
  EXPECT_NE(user_.boxes()[2].text.find("Edit first"), std::string::npos);
}

TEST_F(ReplyEditorTest, TheExternalVariantsTaglineProgramWritesNoExchangeFiles) {
  const EntryPtr source = Source();
  config_.EditorProgram = "true";
  // The directory is listed before the result is written. The result goes by another file name
  // than in the 4030 test; both are accepted.
  MakeScript(File("tagprog.sh"), "ls > seen.txt\nprintf 'From the program\\n' > TAGLINE.REP\n");
  config_.TaglineProgram = File("tagprog.sh").string();
  DialogScript script(k4080);
  script.Press(res::kEditorTagButton);
  AwaitEnds(script, 1)
      .Inspect([](Dialog& d) { EXPECT_EQ(d.Text(res::kEditorTag), "From the program"); })
      .Press(res::kEditorAbort);
  // The tagline taken from the program is a change, so Abort asks. The answer only has to be
  // queued before the run.
  user_.AnswerYes();
  Run(source, script);
  const std::string seen = testing::ReadText(File("seen.txt"));
  // Just the reply's files are looked for: this dialog writes those of the original when it opens,
  // so they may be in the list.
  EXPECT_EQ(seen.find("REPLY.MSG"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("REPHDR.QP"), std::string::npos) << seen;
}

// ---- threads ---------------------------------------------------------------------------

// A runner whose programs run until the test lets them end, one for each
// ReleaseOne, in no particular order.
class HeldRunner final : public SessionRunner {
 public:
  // Called on the editor's worker threads, possibly two at once, so everything it touches is under
  // the lock. It records the title before it waits, which is how a test learns that the program
  // has started.
  Result<RunOutcome> Run(std::string_view title, const std::filesystem::path&,
                         const std::vector<std::string>&, const RunOptions&) override {
    std::unique_lock lock(mutex_);
    titles_.emplace_back(title);
    // Each release lets one program through. With two waiting and one release, the first to wake
    // makes it 1 finished of 1 released, and the other goes on waiting.
    cv_.wait(lock, [&] { return released_ > finished_; });
    ++finished_;
    return RunOutcome{};
  }
  // Asked from the GUI thread while workers add titles, hence the lock.
  std::size_t started() {
    std::lock_guard lock(mutex_);
    return titles_.size();
  }
  void ReleaseOne() {
    {
      std::lock_guard lock(mutex_);
      // A count and not a flag, so a release that comes before the program waits is not lost.
      ++released_;
    }
    // All are woken, and the condition picks which one may go on.
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> titles_;  // guarded by mutex_
  std::size_t finished_ = 0;         // guarded by mutex_
  std::size_t released_ = 0;         // guarded by mutex_
};

// The same fixture under its own suite name, so a filter can select the tests that hold programs
// open.
class ReplyEditorThreaded : public ReplyEditorTest {};

TEST_F(ReplyEditorThreaded, SaveAndAbortAreHeldWhileAProgramRuns) {
  const EntryPtr source = Source();
  HeldRunner held;
  const EditorServices services = With(held);
  MakeScript(File("spell"), "");
  config_.SpellChecker = "spell %R";
  DialogScript script(k4030);
  // The step after the start waits until the worker is inside the runner; only then do Abort and
  // Save meet a running program.
  script.Type(res::kEditorText, "text")
      .Press(res::kEditorSpelling)
      .Inspect([&](Dialog&) { ASSERT_TRUE(AwaitGui([&] { return held.started() == 1; })); })
      .Press(res::kEditorAbort)
      .Press(res::kEditorSave)
      .Inspect([&](Dialog& d) {
        EXPECT_FALSE(d.dismissed());
        // One box for each refused button. Abort does not ask about discarding, although text was
        // typed, since the running program comes first.
        ASSERT_EQ(user_.boxes().size(), 2u);
        EXPECT_NE(user_.boxes()[0].text.find("Spell Checker"), std::string::npos);
        EXPECT_TRUE(ended_.empty());
        // Comes after the checks: the list of ends has to be still empty while they are made.
        held.ReleaseOne();
      });
  // The same Save that was refused goes through once the end is in.
  AwaitEnds(script, 1).Press(res::kEditorSave);
  user_.Expect(std::move(script));
  EXPECT_EQ(RunReplyEditor(source, services, nullptr), EditorExit::kSaved);
  EXPECT_EQ(Outgoing().size(), 1u);
}

TEST_F(ReplyEditorThreaded, TheExternalEditorDisablesSaveEditAndTagUntilItEnds) {
  const EntryPtr source = Source();
  HeldRunner held;
  const EditorServices services = With(held);
  // An empty file under the name the configuration gives, since the held runner does not start
  // anything.
  MakeScript(File("editor"), "");
  config_.EditorProgram = "editor %R";
  DialogScript script(k4080);
  script.Press(res::kEditorEdit).Inspect([&](Dialog& d) {
    // Ensures that the worker is in the runner before the buttons are looked at and the reply file
    // is written.
    ASSERT_TRUE(AwaitGui([&] { return held.started() == 1; }));
    // In 4080 these are switched off, whereas 4030 leaves its buttons on and refuses with a box.
    for (int id : {res::kEditorSave, res::kEditorEdit, res::kEditorTagButton}) {
      EXPECT_FALSE(d.IsEnabled(id)) << id;
    }
    WriteAll(File("REPLY.MSG"), "from before\r\n");  // as the editor program would
    held.ReleaseOne();
  });
  AwaitEnds(script, 1).Press(res::kEditorSave);
  user_.Expect(std::move(script));
  EXPECT_EQ(RunReplyEditor(source, services, nullptr), EditorExit::kSaved);
  // The text is read from the file at Save, as 4080 has no other place for it.
  EXPECT_EQ(TextOf(*Outgoing().at(0)), (TextLines{"from before"}));
}

TEST_F(ReplyEditorThreaded, TwoProgramsAtOnceAreEachTakenInAndJoined) {
  // The spell checker still runs when the tagline program starts; the
  // tagline program ends first.
  const EntryPtr source = Source();
  HeldRunner held;
  const EditorServices services = With(held);
  // Both settings name the same file; the two ends are told apart by the command that each job
  // posts.
  MakeScript(File("prog"), "");
  config_.SpellChecker = "prog";
  config_.TaglineProgram = "prog";
  DialogScript script(k4030);
  script.Press(res::kEditorSpelling)
      .Inspect([&](Dialog&) { ASSERT_TRUE(AwaitGui([&] { return held.started() == 1; })); })
      .Press(res::kEditorTagButton)
      .Inspect([&](Dialog&) {
        // Two started means that the second did not wait for the first. One of them is then let
        // go, and which one is left open.
        ASSERT_TRUE(AwaitGui([&] { return held.started() == 2; }));
        held.ReleaseOne();
      });
  // The second release waits until the editor has taken in the first end, so a worker is joined
  // while the other still runs.
  AwaitEnds(script, 1).Inspect([&](Dialog&) { held.ReleaseOne(); });
  // Two ends in all; Save would be refused while one of the programs was still running.
  AwaitEnds(script, 2).Press(res::kEditorSave);
  user_.Expect(std::move(script));
  EXPECT_EQ(RunReplyEditor(source, services, nullptr), EditorExit::kSaved);
  // Sorted first, because either program may have ended first.
  std::sort(ended_.begin(), ended_.end());
  EXPECT_EQ(ended_, (std::vector<int>{5019, 5026}));
}

}  // namespace
}  // namespace qp
