/*
 * Shows the messages of a view one at a time in a dialog and carries out commands on the one
 * shown. Buttons, menu choices and many keys meet in Do, which stores the expiry date before it
 * acts; a move also stores the archive mark, changes the position and shows the next message.
 * View, position and text live in the caller's ViewRecord. A function key's program runs on a
 * worker thread that reports back by posting a command, and until that arrives the reader swallows
 * other commands and keys.
 */
#include "ui/reader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "framework/dialog.h"
#include "framework/menu.h"
#include "framework/message_box.h"
#include "framework/wait.h"
#include "reading/display_text.h"
#include "reading/quoting_files.h"
#include "reading/reader_logic.h"
#include "resources/reader_menu.h"
#include "resources/reading_templates.h"
#include "ui/aux_dialogs.h"
#include "ui/font_dialog.h"
#include "ui/reader_tagline.h"
#include "util/cp437.h"
#include "util/file.h"

namespace qp {
namespace {

// The reader's commands: button, menu and key numbers. Shared with the
// templates and the main window: never renumber.
constexpr int kNextMessage = 2001;
constexpr int kPreviousMessage = 2002;
constexpr int kNextThread = 2008;
constexpr int kPreviousThread = 2009;
constexpr int kDiscardThread = 5005;
constexpr int kPrint = 2010;
constexpr int kConferenceList = 4021;
constexpr int kAddTagline = 5020;
constexpr int kLaunchBrowser = 4301;
constexpr int kFileInFolder = 4302;
constexpr int kIndex = 4012;
constexpr int kRespond = 2003;
constexpr int kNewMessage = 704;
// The framework's own Cancel number, so that cancelling the dialog runs through the same steps as
// Quit.
constexpr int kEscape = fw::kIdCancel;
constexpr int kAddFilter = 5027;
constexpr int kQuit = 2004;
// Posted by the worker that ran a function key's program, when it has ended.
// The reader's own: no template or menu uses it.
constexpr int kFunctionKeyEnded = 5030;

constexpr std::size_t kSelectedLength = 255;       // a selection as the reader takes it
constexpr std::size_t kReplySelectedLength = 128;  // the part a reply gets
constexpr std::size_t kProgramWordLength = 127;    // a program name or argument
constexpr char kExternalTitle[] = "Quillpost External Function";
constexpr std::chrono::seconds kNoteTime{4};  // how long a note stays

class ReaderProc final : public fw::DialogProc {
 public:
  // Keeps references to all three arguments, so the caller must keep them alive as long as this
  // object.
  ReaderProc(ViewRecord& record, const ReaderServices& services, ReaderExit& exit)
      : record_(record), s_(services), exit_(exit) {}

  void Init(fw::Dialog& d) override {
    // Posting the choice sends it through Command like a button press, so the check for a running
    // program applies to the menu too.
    popup_ = std::make_unique<fw::Menu>(resources::kReaderPopupMenu, [ref = d.ref()](int id) {
      ref.Post(fw::Message::Command(id));
    });
    Show(d);
  }

  // Destroying a std::thread that is still joinable ends the process, so the destructor waits for
  // the program however long it runs.
  ~ReaderProc() override {
    // Only when the window went while a program ran: it has posted its end
    // or is about to.
    if (program_.joinable()) program_.join();
  }

  void Activated(fw::Dialog& d) override { d.SetFocus(res::kReaderText); }

  bool Command(fw::Dialog& d, int id, std::any& payload) override {
    // This has to stand before the busy check. The reader stays busy until FunctionKeyEnded clears
    // run_, so the other order would swallow the one command that can free it.
    if (id == kFunctionKeyEnded) {
      // The pointer form of any_cast gives null for a payload of another type instead of throwing.
      if (auto* end = std::any_cast<FunctionKeyEnd>(&payload)) FunctionKeyEnded(d, *end);
      return true;
    }
    if (busy()) return true;  // a function-key program runs
    Do(d, id);
    return true;  // the reader closes itself
  }

  bool ContextMenu(fw::Dialog&, int) override {
    if (!busy()) popup_->PopupAtPointer();
    return true;
  }

  bool Key(fw::Dialog& d, const fw::KeyPress& k) override;

 private:
  // Callers test the result for null. It goes through the view, so nothing may call it after Quit
  // has reset the view.
  EntryPtr Current() const { return record_.view->MessageAt(record_.position); }

  // The board of the message: its text origin, BBS ID, conference name and
  // default archive option, read under the registry's lock.
  struct BoardFacts {
    TextOrigin origin = TextOrigin::kQwk;
    std::string bbs_id;
    std::string conference_name;
    std::uint8_t archive_default = kArchiveExpire;
    bool auto_quote = false;
  };
  // Returns copies, so nothing the caller holds points into the registry once the lock is
  // released. An unknown board or conference leaves the defaults above in place, such as
  // kArchiveExpire for the archive option.
  BoardFacts Facts(const MessageEntry& e) const {
    return s_.registry.Read([&](const BbsTable& boards) {
      BoardFacts f;
      const BbsEntry* bbs = boards.Find(e.BbsNumber);
      f.origin = OriginOf(bbs);
      if (bbs == nullptr) return f;
      f.bbs_id = bbs->BbsId.Str();
      f.auto_quote = bbs->AutoQuote;
      if (const ConferenceEntry* c = bbs->conferences.Find(e.ConferenceNumber)) {
        f.conference_name = c->Name.Str();
        f.archive_default = c->ArchiveOption;
      }
      return f;
    });
  }

  // A line of the message's text, and a field of the message (each field
  // chooses between code page 437 and UTF-8 on its own).
  std::string Shown(std::string_view bytes) const { return DisplayText(bytes, origin_); }
  // Fields go by the board's origin, while Shown uses the origin that ShowText settles from the
  // text itself.
  std::string ShownField(std::string_view bytes) const {
    return DisplayField(bytes, board_origin_);
  }

  void Show(fw::Dialog& d);
  void ShowText(fw::Dialog& d);
  void ShowTitle(fw::Dialog& d, const MessageEntry& e);
  void ShowArchiveOption(fw::Dialog& d, std::uint16_t option);
  void ApplyReadingFont(fw::Dialog& d);

  void Do(fw::Dialog& d, int id);
  void StoreExpiry(fw::Dialog& d);
  // Whether the reader is passing the message (a move, Index) or stays on
  // it (Quit, Conference list, Bulk mark): only a passed message takes its
  // conference's default when no mark is checked.
  enum class Passing { kNo, kYes };
  std::uint16_t CheckedOption(const fw::Dialog& d) const;
  void StoreArchiveOption(fw::Dialog& d, Passing passing);
  void Move(fw::Dialog& d, int id);
  void Leave(fw::Dialog& d, ReaderExit how);

  std::string Selected(const fw::Dialog& d) const {
    return CutCharacters(d.SelectedText(res::kReaderText), kSelectedLength);
  }
  void Reply(fw::Dialog& d, bool respond);
  void AddFilter(fw::Dialog& d);
  void AddTagline(fw::Dialog& d);
  void LaunchBrowser(fw::Dialog& d);
  void FileInFolder(fw::Dialog& d);
  void BulkMark(fw::Dialog& d);
  void ChronicleToOutgoing(fw::Dialog& d);
  void Quote(fw::Dialog& d, bool whole);
  // A function key's program runs on `program_`, which posts this at its end.
  struct FunctionKeyEnd {
    std::vector<std::string> errors;
  };
  // What the reader needs back when the program has ended.
  struct FunctionKeyRun {
    EntryPtr message;
    std::filesystem::path original;
    // Empty when the file has no stamp.
    std::optional<FileStamp> before;  // the original's stamp before the program ran
    std::optional<fw::WaitPointer> waiting;
  };
  // run_ doubles as the flag: it is filled before the thread starts and cleared when its end has
  // been handled.
  bool busy() const { return run_.has_value(); }
  void RunFunctionKey(fw::Dialog& d, int n);
  void FunctionKeyEnded(fw::Dialog& d, FunctionKeyEnd& end);

  ViewRecord& record_;
  const ReaderServices& s_;
  ReaderExit& exit_;
  std::unique_ptr<fw::Menu> popup_;
  TextOrigin board_origin_ = TextOrigin::kQwk;  // of the board of the message shown
  TextOrigin origin_ = TextOrigin::kQwk;        // of the text of the message shown
  std::vector<int> years_;                      // the year spin button's values
  std::thread program_;                         // a function key's program
  std::optional<FunctionKeyRun> run_;           // set while it runs
};

// ---- showing a message ----------------------------------------------------------

void ReaderProc::Show(fw::Dialog& d) {
  const EntryPtr e = Current();
  MessageEntry none;
  const PackedDate default_expiry = DefaultExpiryDate(CurrentClock().Now());
  // A reply not yet sent keeps the mark and date it has: reading it must
  // never set it up to be deleted.
  const bool outgoing = e && e->IsOutgoing();
  // A date of 0 means none was set yet. The default is stored at once, so the date on screen and
  // the one in the entry agree.
  if (e && e->ExpiryDate == 0 && !outgoing) {
    s_.messages.Edit(*e, [&](MessageEntry& m) { m.ExpiryDate = default_expiry; });
  }
  const MessageEntry& m = e ? *e : none;
  // ShownField, ShowTitle and ShowText all read this member, so it has to be set for the new
  // message before they run.
  board_origin_ = Facts(m).origin;

  TextRead read;
  // Emptied first, so that the text of the message before never stays under a new header.
  record_.text.clear();
  if (e) {
    fw::WaitPointer busy;
    read = s_.base.ReadMessageText(m, record_.text);
  }

  d.SetText(res::kReaderTo, ShownField(m.ToName.View()));
  d.SetText(res::kReaderFrom, ShownField(m.FromName.View()));
  d.SetText(res::kReaderSubject, ShownField(m.Subject.View()));
  d.SetText(res::kReaderDate, DateText(m.Date));
  ShowTitle(d, m);
  ShowArchiveOption(d, m.ArchiveOption);

  // An outgoing reply without a date shows the default here, but the entry itself keeps its 0.
  const DateTimeParts expiry = UnpackDate(m.ExpiryDate != 0 ? m.ExpiryDate : default_expiry);
  years_ = ExpiryYears(CurrentClock().Now().year, expiry.year);
  std::vector<std::string> year_texts;
  for (int y : years_) year_texts.push_back(std::to_string(y));
  // The values go in before the index, which counts within them.
  d.SetSpinValues(res::kReaderExpiryYear, year_texts);
  // Spin positions count from 0, so day 15 is position 14; StoreExpiry adds the 1 again.
  d.SetSpinIndex(res::kReaderExpiryDay, expiry.day - 1);
  d.SetSpinIndex(res::kReaderExpiryMonth, expiry.month - 1);
  // This counts on the years following one another without a gap: with 2026 as the first value,
  // 2028 is position 2.
  d.SetSpinIndex(res::kReaderExpiryYear, expiry.year - years_.front());
  for (int id : {res::kReaderExpiryDay, res::kReaderExpiryMonth, res::kReaderExpiryYear}) {
    d.Enable(id, !outgoing);
  }

  ShowText(d);
  ApplyReadingFont(d);
  // The callback runs only when MarkShownAsRead returns true. Marking comes after the message is
  // on screen and before a notice can hold things up.
  if (e && MarkShownAsRead(s_.messages, *e) && s_.marked_read) s_.marked_read();
  if (read.code == TextReadCode::kNoBlock) {
    // Verification looks for a block that has moved and mends the entry.
    fw::Notice(d.widget(),
               read.problem + " Maintenance > Verify Text File looks for it in the text file.",
               "Read Message");
  } else if (!read.whole()) {
    fw::Notice(d.widget(), read.problem, "Read Message");
  }
}

void ReaderProc::ShowText(fw::Dialog& d) {
  // Set before the text is shown and kept for later: quoting and the filter dialog read the
  // selection or lines by this origin.
  origin_ = OriginOfText(board_origin_, record_.text);
  d.SetText(res::kReaderText, ShownMessageText(record_.text, board_origin_));
  d.SetCursorPosition(res::kReaderText, 0);
}

// Needs board_origin_ of the same message, which Show sets first. Folder number 0 stands for no
// folder, so no description is looked up for it.
void ReaderProc::ShowTitle(fw::Dialog& d, const MessageEntry& e) {
  const BoardFacts f = Facts(e);
  TitleParts parts;
  parts.message_number = e.MessageNumber;
  parts.bbs_id = DisplayText(f.bbs_id, board_origin_);
  parts.conference_number = e.ConferenceNumber;
  parts.conference_name = DisplayText(f.conference_name, board_origin_);
  parts.folder_number = e.FolderNumber;
  if (e.FolderNumber != 0) parts.folder_description = s_.folders.Description(e.FolderNumber);
  parts.is_private = e.IsPrivate();
  d.SetTitle(ReaderTitle(parts, record_.position, record_.view->size()));
}

// An option that is none of the three clears all the buttons, which CheckedOption then reads back
// as kArchiveNone.
void ReaderProc::ShowArchiveOption(fw::Dialog& d, std::uint16_t option) {
  d.SetChecked(res::kReaderDiscard, option == kArchiveDiscard);
  d.SetChecked(res::kReaderKeep, option == kArchiveKeep);
  d.SetChecked(res::kReaderExpire, option == kArchiveExpire);
}

// Runs for each message shown. While the reading slot has no face name, the first call also stores
// the text area's own font in it.
void ReaderProc::ApplyReadingFont(fw::Dialog& d) {
  ApplyFontSlot(s_.fonts.record().Reading, d, res::kReaderText);
}

// ---- commands -------------------------------------------------------------------

void ReaderProc::Do(fw::Dialog& d, int id) {
  // Comes before the switch because a command may move to another message or drop the view, and
  // the date on screen belongs to the message shown now. It runs even for a number the switch does
  // not know.
  StoreExpiry(d);
  switch (id) {
    case kNextMessage:
    case kPreviousMessage:
    case kNextThread:
    case kPreviousThread:
    case kDiscardThread:
      Move(d, id);
      break;
    case kPrint:
      if (s_.print) s_.print(record_, d.widget());
      break;
    case kConferenceList:
      // Stored before the service is called, so that it finds the mark the user has checked.
      StoreArchiveOption(d, Passing::kNo);
      if (s_.conference_list) s_.conference_list();
      Leave(d, ReaderExit::kConferenceList);
      break;
    case kIndex:
      StoreArchiveOption(d, Passing::kYes);
      if (s_.index) s_.index(record_);
      Leave(d, ReaderExit::kIndex);
      break;
    case kAddTagline:
      AddTagline(d);
      break;
    case kLaunchBrowser:
      LaunchBrowser(d);
      break;
    case kFileInFolder:
      FileInFolder(d);
      break;
    case kRespond:
      Reply(d, true);
      break;
    case kNewMessage:
      Reply(d, false);
      break;
    case kAddFilter:
      AddFilter(d);
      break;
    case kEscape:
    case kQuit:
      // The mark must be stored while the view still exists, as StoreArchiveOption looks up the
      // current message in it.
      StoreArchiveOption(d, Passing::kNo);
      record_.view.reset();
      Leave(d, ReaderExit::kQuit);
      break;
    default:
      break;
  }
}

void ReaderProc::StoreExpiry(fw::Dialog& d) {
  const EntryPtr e = Current();
  // The year list is empty until a message has been shown. Outgoing replies have their date
  // buttons disabled, and their date is left alone here as well.
  if (!e || years_.empty() || e->IsOutgoing()) return;
  const int day = d.SpinIndex(res::kReaderExpiryDay) + 1;
  const int month = d.SpinIndex(res::kReaderExpiryMonth) + 1;
  // A negative position is raised to 0 before the conversion; as an unsigned number, -1 would
  // become huge and the next line would pick the last year instead of the first.
  const std::size_t at = static_cast<std::size_t>(std::max(0, d.SpinIndex(res::kReaderExpiryYear)));
  const int year = years_[std::min(at, years_.size() - 1)];
  s_.messages.Edit(
      *e, [&](MessageEntry& m) { m.ExpiryDate = WithExpiryDay(m.ExpiryDate, day, month, year); });
}

std::uint16_t ReaderProc::CheckedOption(const fw::Dialog& d) const {
  if (d.IsChecked(res::kReaderKeep)) return kArchiveKeep;
  if (d.IsChecked(res::kReaderDiscard)) return kArchiveDiscard;
  if (d.IsChecked(res::kReaderExpire)) return kArchiveExpire;
  // No mark checked is a case of its own: the callers then keep the old mark or work one out from
  // the conference's default.
  return kArchiveNone;
}

void ReaderProc::StoreArchiveOption(fw::Dialog& d, Passing passing) {
  const EntryPtr e = Current();
  if (!e) return;
  const std::uint16_t checked = CheckedOption(d);
  // Only a message passed gets its conference's default, and never a reply
  // not yet sent: its mark is the one the user checks.
  if (passing == Passing::kNo || e->IsOutgoing()) {
    // With nothing checked the entry keeps the mark it has, rather than being set to kArchiveNone.
    if (checked != kArchiveNone)
      s_.messages.Edit(*e, [&](MessageEntry& m) { m.ArchiveOption = checked; });
    return;
  }
  // Read before the edit starts, so the registry's lock is not taken inside it.
  const std::uint8_t conference_default = Facts(*e).archive_default;
  s_.messages.Edit(*e, [&](MessageEntry& m) {
    m.ArchiveOption = ArchiveOptionOnLeaving(checked, m.ArchiveOption, conference_default);
  });
}

void ReaderProc::Move(fw::Dialog& d, int id) {
  // Must come before the position changes, or the mark on screen would be stored in the next
  // message.
  StoreArchiveOption(d, Passing::kYes);
  const View& view = *record_.view;
  std::size_t at = record_.position;
  switch (id) {
    case kNextMessage:
      // May step one past the last message, which the check below takes as the end of the view.
      // Going back from the first message just shows it again.
      ++at;
      break;
    case kPreviousMessage:
      if (at > 0) --at;
      break;
    case kNextThread:
      at = NextThread(view, at);
      break;
    case kPreviousThread:
      at = PreviousThread(view, at);
      break;
    case kDiscardThread:
      at = DiscardThread(s_.messages, view, at);
      break;
    default:
      return;
  }
  record_.position = at;
  if (at < view.size()) {
    Show(d);
    return;
  }
  // Brought back onto the last message, so that the record holds a valid position when the service
  // and the caller look at it.
  record_.position = view.size() - 1;
  if (s_.end_of_messages) s_.end_of_messages(record_);
  Leave(d, ReaderExit::kEndOfMessages);
}

// The dialog is dismissed with the same number whatever the reason; the caller learns the reason
// through exit_, which is why it is set first.
void ReaderProc::Leave(fw::Dialog& d, ReaderExit how) {
  record_.text.clear();
  exit_ = how;
  d.Dismiss(kQuit);
}

void ReaderProc::Reply(fw::Dialog& d, bool respond) {
  const EntryPtr e = Current();
  if (!e) return;
  // Carries the entry itself and a copy of it. Marking the request as a new message below changes
  // the copy only, not the message being read.
  ReplyRequest request{e, *e, {}};
  if (respond) {
    // Automatic quoting happens only when nothing has been quoted yet, so a passage the user
    // picked is not followed by the whole message.
    if (s_.quotes.empty() && Facts(*e).auto_quote) {
      std::vector<std::string> lines;
      for (const std::string& line : record_.text) lines.push_back(Shown(line));
      s_.quotes.QuoteWholeMessage(ShownField(e->FromName.View()), lines);
    }
    // Selected has already cut the text to 255 characters; a reply gets at most the first 128 of
    // them.
    request.selected = CutCharacters(Selected(d), kReplySelectedLength);
  } else {
    request.entry.SetNewMessage(true);
  }
  if (s_.reply) s_.reply(std::move(request));
}

void ReaderProc::AddFilter(fw::Dialog& d) {
  const EntryPtr e = Current();
  if (!e || !s_.add_filter) return;
  const std::string selected = Selected(d);  // before the dialog takes the focus
  AddFilterFromMessage(s_.filters, s_.add_filter(d.widget()), *e, selected, origin_);
}

void ReaderProc::AddTagline(fw::Dialog& d) {
  const std::string tagline = RunAddTaglineDialog(Selected(d), d.widget());
  if (tagline.empty()) return;
  const Status s = AppendTagline(s_.data_dir / s_.config.TaglineFile.Str(), tagline);
  if (!s.ok()) fw::ErrorBox("The tagline could not be added to " + s.message());
}

void ReaderProc::LaunchBrowser(fw::Dialog& d) {
  const std::string program = s_.config.BrowserProgram.Str();
  if (program.empty()) {
    fw::Notice(d.widget(),
               "No web browser is set. Name one in Configure > Externals > Utilities "
               "(xdg-open opens the desktop's browser).",
               "Launch browser");
    return;
  }
  // An empty selection is allowed: the browser is then launched with an empty argument.
  const std::string argument = CutCharacters(Selected(d), kProgramWordLength);
  if (!argument.empty() && argument.front() == '-') {
    // The browser would read it as one of its options.
    fw::Notice(d.widget(), "A text that begins with \"-\" is not handed to the browser.",
               "Launch browser");
    return;
  }
  if (s_.launch_browser) s_.launch_browser(program, argument);
}

void ReaderProc::FileInFolder(fw::Dialog& d) {
  const EntryPtr e = Current();
  if (!e || !s_.select_folder) return;
  const std::int32_t folder = s_.select_folder(d.widget());
  // Folder number 0 means that none was chosen, and the message stays as it is.
  if (folder == 0) return;
  e->SetInFolder(true);
  s_.messages.Edit(*e, [&](MessageEntry& m) {
    m.ArchiveOption = kArchiveKeep;
    m.FolderNumber = folder;
  });
  // On screen too: the next move stores what the buttons show.
  ShowArchiveOption(d, kArchiveKeep);
  ShowTitle(d, *e);
}

void ReaderProc::BulkMark(fw::Dialog& d) {
  if (!s_.bulk_mark) return;
  // The mark checked on this message counts as marked already.
  StoreArchiveOption(d, Passing::kNo);
  s_.bulk_mark(record_, d.widget());
  // The bulk mark may have changed this message as well. Without showing its new mark, the next
  // move would store the old one from the buttons.
  if (const EntryPtr e = Current()) ShowArchiveOption(d, e->ArchiveOption);
}

void ReaderProc::ChronicleToOutgoing(fw::Dialog& d) {
  const EntryPtr e = Current();
  if (!e || !e->IsChronicle()) return;
  if (!fw::Question(d.widget(), "Move message to outgoing file?", "Chronicle")) return;
  // Once the entry is outgoing, StoreExpiry leaves its date alone and StoreArchiveOption no longer
  // gives it the conference's default.
  e->SetChronicle(false);
  e->SetOutgoing(true);
}

void ReaderProc::Quote(fw::Dialog& d, bool whole) {
  const EntryPtr e = Current();
  if (!e) return;
  const std::string author = ShownField(e->FromName.View());
  // Counted before and after, as the buffer may already hold quotes: with 3 lines before and 5
  // after, the note gets 2 new lines and 5 in all.
  const std::size_t before = s_.quotes.lines().size();
  if (whole) {
    std::vector<std::string> lines;
    for (const std::string& line : record_.text) lines.push_back(Shown(line));
    s_.quotes.QuoteWholeMessage(author, lines);
  } else {
    s_.quotes.QuoteSelection(author, Selected(d));
  }
  // Quoting shows nothing else: the note says what the reply will get.
  const std::size_t in_all = s_.quotes.lines().size();
  d.SetTextFor(res::kReaderNote, QuotedNote(in_all - before, in_all), kNoteTime);
}

// Writes the message to files, starts the key's program on a worker thread and returns at once;
// FunctionKeyEnded does the rest. A key without a command, or no current message, does nothing.
void ReaderProc::RunFunctionKey(fw::Dialog& d, int n) {
  const std::string command = s_.config.FunctionKeys[static_cast<std::size_t>(n)].Str();
  const EntryPtr e = Current();
  if (command.empty() || !e) return;
  const std::string original_name = s_.config.OriginalFileName.Str();
  const std::filesystem::path original = s_.data_dir / original_name;
  const Status written = WriteExchangeFiles(s_.data_dir / kOriginalHeaderFile,
                                            {e->ToName.Str(), e->FromName.Str(), e->Subject.Str()},
                                            original, record_.text);
  if (!written.ok()) {
    fw::ErrorBox("The message could not be handed to the function key's program: " +
                 written.message());
    return;
  }
  CommandWords words = ExpandCommandWords(command, original_name, s_.config.ReplyFileName.Str());
  words.program = CutCharacters(words.program, kProgramWordLength);
  for (std::string& a : words.args) a = CutCharacters(a, kProgramWordLength);

  // The reader takes no command until the program has ended; the window
  // stays alive meanwhile.
  run_.emplace();
  run_->message = e;
  run_->original = original;
  // Taken after the files are written and before the program starts, so a different stamp later
  // means the file was changed in between.
  run_->before = StampOf(original);
  run_->waiting.emplace();
  // The thread gets its own copies of the words and the directory and does not touch the reader's
  // members. The runner is held by reference and must outlive the thread, which the destructor's
  // join ensures only while the services themselves live.
  program_ = std::thread([words = std::move(words), dir = s_.data_dir, &runner = s_.runner,
                          ref = d.ref()] {
    FunctionKeyEnd end;
    (void)RunProgram(
        runner, kExternalTitle, words, dir,
        [&](std::string_view text) { end.errors.emplace_back(text); }, RunOptions{.quiet = false});
    ref.Post(fw::Message::Command(kFunctionKeyEnded, std::move(end)));
  });
}

// Takes in what the program left behind: errors are shown first, then a changed file replaces the
// message's stored text. The screen follows only when that has succeeded.
void ReaderProc::FunctionKeyEnded(fw::Dialog& d, FunctionKeyEnd& end) {
  if (program_.joinable()) program_.join();  // posting this was its last act
  if (!run_) return;
  // Copied out because the reset below destroys run_. The reset comes before the error boxes, so
  // the wait pointer is gone and the reader accepts commands again when they appear.
  const EntryPtr message = run_->message;
  const std::filesystem::path original = run_->original;
  const std::optional<FileStamp> before = run_->before;
  run_.reset();
  for (const std::string& text : end.errors) fw::ErrorBox(text);

  // An equal stamp means the program left the text as it was, so nothing is read or stored.
  const auto after = StampOf(original);
  // A program that deleted the file has not given the message a new text.
  if (!after || after == before) return;
  Result<TextLines> lines = ReadTextFileLines(original);
  if (!lines.ok()) {
    fw::ErrorBox("The function key's program left a text that cannot be read: " +
                 lines.status().message());
    return;
  }
  // Stored before record_.text is touched: if this fails, the screen and the entry both still have
  // the old text.
  if (Status s = s_.base.TryReplaceMessageText(s_.messages, *message, lines.value()); !s.ok()) {
    fw::ErrorBox("The message's new text could not be stored: " + s.message() +
                 ". The message keeps its old text.");
    return;
  }
  // An error box may have been open since run_ was cleared, so the message is compared again. If
  // another is shown by now, its text must not be overwritten.
  if (message != Current()) return;
  record_.text = std::move(lines.value());
  ShowText(d);
}

// ---- keys -----------------------------------------------------------------------

// What a key does: a command of the reader, or a mark checked (and then,
// with Ctrl, the next message), or one of the actions without a command.
struct ReaderKey {
  enum class Modifier { kNone, kCtrl, kAlt };
  enum class Action {
    kCommand,
    kCheck,
    kCheckAndNext,
    kBulkMark,
    kChronicle,
    kQuoteSelection,
    kQuoteWhole,
    kPopup
  };
  int key;
  Modifier modifier;
  Action action;
  // Stays at kNoId for the actions that need no number, such as the popup menu.
  int id = fw::kNoId;  // the command, or the radio button checked
};

// Key and modifier must both match exactly, so plain D and Ctrl+D are separate entries. Letters
// stand in upper case, and the caller has to convert them first. The result points into a static
// table and stays valid.
const ReaderKey* FindReaderKey(int key, ReaderKey::Modifier modifier) {
  using A = ReaderKey::Action;
  using M = ReaderKey::Modifier;
  static const ReaderKey kKeys[] = {
      {fw::kKeyF12, M::kNone, A::kPopup},
      {fw::kKeyDelete, M::kNone, A::kCommand, kDiscardThread},
      // Marks.
      {'D', M::kNone, A::kCheck, res::kReaderDiscard},
      {'K', M::kNone, A::kCheck, res::kReaderKeep},
      {'E', M::kNone, A::kCheck, res::kReaderExpire},
      {'D', M::kCtrl, A::kCheckAndNext, res::kReaderDiscard},
      {'K', M::kCtrl, A::kCheckAndNext, res::kReaderKeep},
      {'E', M::kCtrl, A::kCheckAndNext, res::kReaderExpire},
      {'B', M::kNone, A::kBulkMark},
      // Moves.
      {'N', M::kNone, A::kCommand, kNextMessage},
      {'P', M::kNone, A::kCommand, kPreviousMessage},
      {'.', M::kNone, A::kCommand, kNextThread},
      {'*', M::kNone, A::kCommand, kNextThread},
      {',', M::kNone, A::kCommand, kPreviousThread},
      {'/', M::kNone, A::kCommand, kPreviousThread},
      {'I', M::kNone, A::kCommand, kIndex},
      // Answering, filing, quoting.
      {'R', M::kNone, A::kCommand, kRespond},
      {'C', M::kNone, A::kCommand, kNewMessage},
      {'F', M::kNone, A::kCommand, kFileInFolder},
      {'T', M::kNone, A::kCommand, kAddTagline},
      {'X', M::kNone, A::kChronicle},
      {'Q', M::kAlt, A::kQuoteSelection},
      {'Q', M::kCtrl, A::kQuoteWhole},
      {'P', M::kCtrl, A::kCommand, kPrint},
      {'F', M::kCtrl, A::kCommand, kAddFilter},
  };
  for (const ReaderKey& k : kKeys)
    if (k.key == key && k.modifier == modifier) return &k;
  return nullptr;
}

bool ReaderProc::Key(fw::Dialog& d, const fw::KeyPress& k) {
  if (busy()) return true;
  // std::toupper is defined only for values that fit an unsigned char, so larger key codes pass
  // through unchanged.
  const int key = k.key < 0x80 ? std::toupper(k.key) : k.key;
  // Covers F2 to F9, which become the function keys 1 to 8.
  if (key >= fw::kKeyF1 + 1 && key <= fw::kKeyF1 + 8 && !k.ctrl && !k.alt) {
    RunFunctionKey(d, key - fw::kKeyF1);  // F2 is function key 1
    return true;
  }
  // Without this line Ctrl would win in the choice below, and Ctrl+Alt+D would act like Ctrl+D.
  if (k.ctrl && k.alt) return false;
  const ReaderKey* found = FindReaderKey(key, k.ctrl  ? ReaderKey::Modifier::kCtrl
                                              : k.alt ? ReaderKey::Modifier::kAlt
                                                      : ReaderKey::Modifier::kNone);
  if (found == nullptr) return false;
  switch (found->action) {
    case ReaderKey::Action::kCommand:
      Do(d, found->id);
      break;
    case ReaderKey::Action::kCheck:
      // Only the button changes here; the entry gets the mark when a move or another command
      // stores it.
      d.SetChecked(found->id);
      break;
    case ReaderKey::Action::kCheckAndNext:
      // Checked before the move, because Move stores the mark it finds on the buttons for the
      // message being left.
      d.SetChecked(found->id);
      Do(d, kNextMessage);
      break;
    case ReaderKey::Action::kBulkMark:
      BulkMark(d);
      break;
    case ReaderKey::Action::kChronicle:
      ChronicleToOutgoing(d);
      break;
    case ReaderKey::Action::kQuoteSelection:
      Quote(d, false);
      break;
    case ReaderKey::Action::kQuoteWhole:
      Quote(d, true);
      break;
    case ReaderKey::Action::kPopup:
      popup_->PopupAtPointer();
      break;
  }
  return true;
}

}  // namespace

ReaderExit RunReader(ViewRecord& record, const ReaderServices& services, QWidget* owner) {
  // Stands as the result when the dialog ends without passing through Leave.
  ReaderExit exit = ReaderExit::kQuit;
  ReaderProc proc(record, services, exit);
  fw::RunDialog(res::kReaderDialog, proc, owner);
  return exit;
}

// Gives the caller the reader's dialog procedure without running a dialog. The exit reason is
// written through the reference when the reader leaves, so that variable has to outlive the
// returned object.
std::unique_ptr<fw::DialogProc> MakeReaderProc(ViewRecord& record, const ReaderServices& services,
                                               ReaderExit& exit) {
  return std::make_unique<ReaderProc>(record, services, exit);
}

}  // namespace qp
