/*
 * Runs the dialog in which a reply or a new message is written, and stores the result in the
 * message base. The text comes either from the dialog's own text box or from a file written by an
 * external program; RunReplyEditor picks the mode and it stays fixed while the dialog lives. Init
 * builds reply_ from the source message, fills the boxes from it and keeps a snapshot in opened_.
 * Choices of board and conference then update reply_, until Save converts the texts to the board's
 * bytes and stores them, or Abort drops them. While workers_ holds a running program, both are
 * refused.
 */
#include "ui/reply_editor.h"

#include <cctype>
#include <system_error>

#include "framework/message_box.h"
#include "reading/reader_logic.h"
#include "resources/reading_templates.h"
#include "ui/reply_editor_proc.h"
#include "util/cp437.h"
#include "util/text.h"

namespace qp {
namespace editor {

ReplyEditorProc::ReplyEditorProc(const EntryPtr& source, const EditorServices& services,
                                 bool external)
    : source_(source), s_(services), external_(external) {}

ReplyEditorProc::~ReplyEditorProc() {
  // Only when the dialog went while a program still ran (its owner closed):
  // the close is otherwise held until every program has ended.
  for (auto& [id, worker] : workers_) worker.thread.join();
}

// Yields the name of the first conference with this number, or an empty string when the board has
// none, so callers can show a number without a name.
std::string ReplyEditorProc::Board::ConferenceName(std::int32_t number) const {
  for (const auto& [n, name] : conferences) {
    if (n == number) return name;
  }
  return {};
}

ReplyEditorProc::Board ReplyEditorProc::BoardOf(std::int32_t bbs_number) const {
  // Copies what the dialog needs while inside Read, so that no pointer into the registry is kept
  // afterwards. An unknown board number gives a Board with only its origin set, hence an empty id
  // and no conferences.
  return s_.registry.Read([&](const BbsTable& boards) {
    Board b;
    const BbsEntry* bbs = boards.Find(bbs_number);
    b.origin = OriginOf(bbs);
    if (bbs == nullptr) return b;
    b.id = DisplayText(bbs->BbsId.View(), b.origin);
    b.user_name = bbs->UserName.Str();
    b.auto_quote = bbs->AutoQuote;
    for (const ConferenceEntry& c : bbs->conferences.entries()) {
      b.conferences.emplace_back(c.ConferenceNumber, DisplayText(c.Name.View(), b.origin));
    }
    return b;
  });
}

ReplyEditorProc::Snapshot ReplyEditorProc::Take(const fw::Dialog& d) const {
  Snapshot s;
  // With an external editor the text lives in a file, so the snapshot leaves it empty; Abort
  // therefore also looks at ran_editor_ to tell whether something was written.
  if (!external_) s.text = d.FullText(res::kEditorText);
  s.to = d.Text(res::kEditorTo);
  s.subject = d.Text(res::kEditorSubject);
  s.tag = d.Text(res::kEditorTag);
  s.bbs = d.Text(res::kEditorBbsBox);
  s.conference = d.Text(res::kEditorConferenceBox);
  s.is_private = d.IsChecked(res::kEditorPrivate);
  return s;
}

// ---- opening ----------------------------------------------------------------------

void ReplyEditorProc::Init(fw::Dialog& d) {
  source_origin_ = BoardOf(source_->BbsNumber).origin;
  FillReply();
  ShowTitle(d);
  d.SetChecked(res::kEditorPrivate, !new_message_ && source_->IsPrivate());
  d.SetText(res::kEditorTo, shown_to_);
  d.SetText(res::kEditorSubject, shown_subject_);
  FillBbsList(d);
  ShowBoard(d);
  if (external_) {
    SetAsideLeftReplyFile(d);
    if (!new_message_) WriteOriginalForPrograms();
  } else {
    AutoQuote(d);
    ApplyReplyingFont(d);
  }
  // Taken last, after the header and quotes are in, so that text put there by the editor itself
  // does not count as a change when Abort compares.
  opened_ = Take(d);
}

void ReplyEditorProc::SetAsideLeftReplyFile(fw::Dialog& d) {
  // Each reply starts with a file of its own. One left by an earlier reply
  // that was neither saved nor aborted (the program ended in between) is
  // kept aside for the user, never taken for this reply's text.
  std::filesystem::path file = s_.data_dir / s_.config.ReplyFileName.Str();
  std::error_code error;
  // A failing check also reads as "not there" and ends quietly. The error_code overloads keep a
  // file system error from throwing out of the dialog's opening.
  if (!std::filesystem::exists(file, error)) return;
  std::filesystem::path aside = file;
  // Replaces the extension instead of adding one: a reply file called REPLY.TXT would become
  // REPLY.OLD. The rename replaces an .OLD file already there, so just the latest leftover is
  // kept.
  aside.replace_extension(".OLD");
  std::filesystem::rename(file, aside, error);
  if (error) {
    fw::ErrorBox(file.string() +
                 " was left by an earlier reply and could not be renamed: " + error.message());
    return;
  }
  fw::Notice(d.widget(),
             "An earlier reply's text was left in " + file.string() + "; it is kept as " +
                 aside.string() + ".",
             kCaption);
}

// Builds reply_ and the shown addressee and subject that Init puts in the boxes. It also changes
// the stored source message: the new-message mark or the reply address is used up here, so a
// second reply to the same message starts differently.
void ReplyEditorProc::FillReply() {
  reply_ = MakeEntry(0, source_->ConferenceNumber, source_->BbsNumber);
  // Must be read before the Edit below clears the mark; from here on new_message_ is what the
  // other methods go by.
  new_message_ = source_->IsNewMessage();
  // A new message goes where the message shown is; a route left on its copy
  // from an earlier reply is not for it.
  if (!new_message_ && source_->ReplyViaBbs != 0) {
    reply_.BbsNumber = source_->ReplyViaBbs;
    reply_.ConferenceNumber = source_->ReplyViaConference;
  }
  // Follows the route above, since the author's name is the user name held on the board the reply
  // goes to, not on the one the source came from.
  reply_.FromName = BoardOf(reply_.BbsNumber).user_name;
  if (new_message_) {
    reply_.ToName = "All";
    shown_to_ = "All";
    s_.messages.Edit(*source_, [](MessageEntry& m) { m.SetNewMessage(false); });
    return;
  }
  std::string to;
  s_.messages.Edit(*source_, [&](MessageEntry& m) {
    if (m.ReplyAddress.empty()) {
      to = m.FromName.Str();
    } else {
      // The address serves one reply: it is taken and cleared in the same Edit, and the next reply
      // to this message falls back to FromName.
      to = m.ReplyAddress.Str();
      m.ReplyAddress = "";
    }
  });
  // As the user will see them: the route may lead to a board of another
  // code page.
  shown_to_ = Shown(to);
  shown_subject_ = Shown(source_->Subject.View());
  const TextOrigin origin = ReplyOrigin();
  reply_.ToName = FieldBytes(ToBoardText(shown_to_, origin).bytes, origin);
  reply_.Subject = FieldBytes(ToBoardText(shown_subject_, origin).bytes, origin);
}

void ReplyEditorProc::ShowTitle(fw::Dialog& d) {
  if (new_message_) {
    d.SetTitle("New message");
    return;
  }
  const Board board = BoardOf(source_->BbsNumber);
  TitleParts parts;
  parts.message_number = source_->MessageNumber;
  parts.bbs_id = board.id;
  parts.conference_number = source_->ConferenceNumber;
  parts.conference_name = board.ConferenceName(source_->ConferenceNumber);
  parts.folder_number = source_->FolderNumber;
  if (source_->FolderNumber != 0 && s_.folders != nullptr) {
    parts.folder_description = s_.folders->Description(source_->FolderNumber);
  }
  parts.is_private = source_->IsPrivate();
  std::string line = TitleLine(parts);
  // Drops trailing blanks: for "ab  " the last other character is at 1, so erasing starts at 2. If
  // the line is all blanks, npos + 1 wraps to 0 and the whole line goes, without an exception.
  line.erase(line.find_last_not_of(' ') + 1);
  d.SetTitle("Reply to " + line);
}

// The BBS box's list: every board in registry order, its number as the
// item's handle. Filled once; choosing only moves the selection.
void ReplyEditorProc::FillBbsList(fw::Dialog& d) {
  const auto boards = s_.registry.Read([](const BbsTable& table) {
    std::vector<std::pair<std::int32_t, std::string>> all;
    for (const auto& bbs : table.entries()) {
      all.emplace_back(bbs->BbsNumber, DisplayText(bbs->BbsId.View(), OriginOf(bbs.get())));
    }
    return all;
  });
  for (const auto& [number, id] : boards) {
    const int at = d.AddItem(res::kEditorBbsBox, id);
    d.SetItemHandle(res::kEditorBbsBox, at, number);
  }
}

// Both boxes show the reply's board and conference; the conference keeps its
// number when the board changes, with the name it has there (or none).
void ReplyEditorProc::ShowBoard(fw::Dialog& d) {
  // Refilling the boxes can raise the same notifications as a user's choice. Control ignores them
  // while this is set; otherwise it could read a conference number from a half-filled box back
  // into reply_.
  updating_boxes_ = true;
  const Board board = BoardOf(reply_.BbsNumber);
  int bbs_item = fw::kNoItem;
  for (int i = 0; i < d.ItemCount(res::kEditorBbsBox); ++i) {
    if (d.ItemHandle(res::kEditorBbsBox, i) == reply_.BbsNumber) bbs_item = i;
  }
  d.SelectItem(res::kEditorBbsBox, bbs_item);
  // The text is set besides the selection because the board may not be in the list; the box then
  // shows no item and an empty id. The conference box below is handled likewise and still shows
  // its number.
  d.SetText(res::kEditorBbsBox, board.id);

  d.ClearItems(res::kEditorConferenceBox);
  int conference_item = fw::kNoItem;
  for (const auto& [number, name] : board.conferences) {
    const int at = d.AddItem(res::kEditorConferenceBox, ConferenceText(number, name));
    if (number == reply_.ConferenceNumber) conference_item = at;
  }
  d.SelectItem(res::kEditorConferenceBox, conference_item);
  d.SetText(res::kEditorConferenceBox,
            ConferenceText(reply_.ConferenceNumber, board.ConferenceName(reply_.ConferenceNumber)));
  updating_boxes_ = false;
}

// Moves the reply to another board. The author changes with it, as each board has its own user
// name, while the conference number is kept.
void ReplyEditorProc::ChooseBbs(fw::Dialog& d, std::int32_t bbs_number) {
  reply_.BbsNumber = bbs_number;
  reply_.FromName = BoardOf(bbs_number).user_name;
  ShowBoard(d);
}

void ReplyEditorProc::ChooseFromAddressBook(fw::Dialog& d) {
  if (!s_.address_book) return;
  const std::optional<AddressEntry> entry = s_.address_book(d.widget());
  if (!entry || entry->Name.empty()) return;
  d.SetText(res::kEditorTo, entry->Address.View());
  // Set before ChooseBbs, which redraws the conference box from reply_; the other way round the
  // box would keep showing the old conference, and Save reads the number from that box.
  reply_.ConferenceNumber = entry->ConferenceNumber;
  ChooseBbs(d, entry->BbsNumber);
  reply_.ToName = ToBoardText(d.Text(res::kEditorTo), ReplyOrigin()).bytes;
}

void ReplyEditorProc::ApplyReplyingFont(fw::Dialog& d) {
  FontSlot& slot = s_.fonts.record().Replying;
  // An empty slot takes over the font the text box has now, and writes it to the shared font
  // record, so later uses find a complete entry.
  if (slot.FaceName.empty()) {
    const fw::FontChoice shown = d.Font(res::kEditorText);
    slot.FaceName = shown.family;
    slot.PointSize = shown.point_size;
    // Decoded and encoded again around the change of the face name, so the slot's other attributes
    // are carried over.
    FontAttributes attributes = FontAttributes::Decode(slot.Attributes);
    attributes.FaceName = shown.family;
    attributes.Encode(slot.Attributes);
  }
  fw::FontChoice font;
  font.family = slot.FaceName.Str();
  font.point_size = slot.PointSize;
  d.SetFont(res::kEditorText, font);
}

// ---- quotes -----------------------------------------------------------------------

QuoteFields ReplyEditorProc::SourceFields() const {
  QuoteFields f;
  f.from = Shown(source_->FromName.View());
  f.to = Shown(source_->ToName.View());
  f.subject = Shown(source_->Subject.View());
  f.conference =
      std::string(Trim(BoardOf(source_->BbsNumber).ConferenceName(source_->ConferenceNumber)));
  return f;
}

void ReplyEditorProc::AutoQuote(fw::Dialog& d) {
  if (s_.quotes.empty() || !BoardOf(reply_.BbsNumber).auto_quote) return;
  // A header that cannot be read is told; the quotes come without it. A
  // template's header is set off by an empty line; the one-line default is
  // followed by the quotes on the next line.
  if (InsertHeader(d) == HeaderInserted::kTemplate) d.InsertText(res::kEditorText, "\n");
  InsertQuotes(d);
}

void ReplyEditorProc::InsertQuotes(fw::Dialog& d) {
  std::string text;
  for (const std::string& line : s_.quotes.TakeLines()) text += line + "\n";
  d.InsertText(res::kEditorText, text);
}

// Inserts a header from a randomly picked template, or the default line, and reports which,
// because AutoQuote adds a blank line only after a template. Lines "A" and "B" go in as "A\nB\n";
// the extra "\n" then leaves one empty line before the quotes. If the header cannot be made,
// nothing is inserted.
ReplyEditorProc::HeaderInserted ReplyEditorProc::InsertHeader(fw::Dialog& d) {
  const Result<QuoteHeader> header =
      MakeQuoteHeader(s_.templates, RandomTemplateIndex(s_.templates.names().size()),
                      SourceFields(), CurrentClock().Now(), ReplyOrigin());
  if (!header.ok()) {
    fw::ErrorBox("The quote header could not be read from " + header.status().message());
    return HeaderInserted::kNone;
  }
  // Every header line ends its own line, the default one too: quotes
  // inserted behind it never run into it.
  std::string text;
  for (const std::string& line : header->lines) text += line + '\n';
  d.InsertText(res::kEditorText, text);
  return header->from_template ? HeaderInserted::kTemplate : HeaderInserted::kDefault;
}

// ---- commands and keys ----------------------------------------------------------------

void ReplyEditorProc::Activated(fw::Dialog& d) {
  if (!external_) {
    d.SetFocus(res::kEditorText);
  } else if (d.IsEnabled(res::kEditorEdit)) {
    d.SetFocus(res::kEditorEdit);
  }
}

bool ReplyEditorProc::Command(fw::Dialog& d, int id, std::any& payload) {
  switch (id) {
    case res::kEditorSave:
      Save(d);
      return true;
    case res::kEditorAbort:
    case kAbortCommand:
      Abort(d);
      return true;
    case res::kEditorAddressBook:
      ChooseFromAddressBook(d);
      return true;
    case res::kEditorImport:
      // A command that does not belong to the current mode is swallowed: it does nothing, yet
      // counts as handled.
      if (!external_) Import(d);
      return true;
    case res::kEditorSpelling:
      if (!external_) Spelling(d);
      return true;
    case res::kEditorTagButton:
      Tag(d);
      return true;
    case res::kEditorEdit:
      if (external_) Edit(d);
      return true;
    case kTaglineProgramEnded:
    case kSpellCheckerEnded:
    case kEditorProgramEnded:
      // The pointer form of any_cast gives null for a payload of another type instead of throwing,
      // so such a command is ignored.
      if (auto* end = std::any_cast<ProgramEnd>(&payload)) ProgramEnded(d, id, *end);
      return true;
    default:
      return false;
  }
}

void ReplyEditorProc::Control(fw::Dialog& d, int id, fw::Notify what) {
  if (updating_boxes_) return;
  if (id == res::kEditorBbsBox && what == fw::Notify::kSelected) {
    const int at = d.SelectedItem(res::kEditorBbsBox);
    // Typed text may match no item. The board is then left as it is here, and Save looks it up by
    // its text.
    if (at != fw::kNoItem) {
      ChooseBbs(d, static_cast<std::int32_t>(d.ItemHandle(res::kEditorBbsBox, at)));
    }
  } else if (id == res::kEditorConferenceBox) {
    // Read from the text rather than the selection, so a typed number counts as much as a chosen
    // item.
    reply_.ConferenceNumber = ConferenceNumberOf(d.Text(res::kEditorConferenceBox));
  }
}

bool ReplyEditorProc::Key(fw::Dialog& d, const fw::KeyPress& k) {
  // Letters match in either case: 's' (0x73) becomes 'S' (0x53). Codes from 0x80 up skip toupper,
  // which is defined only for unsigned char values and EOF.
  const int key = k.key < 0x80 ? std::toupper(k.key) : k.key;
  // Ctrl+S works in both modes; the Alt keys below insert into the text box and so exist only with
  // the built-in editor. Ctrl and Alt held together match neither.
  if (k.ctrl && !k.alt && key == 'S') {
    Save(d);
    return true;
  }
  if (external_ || !k.alt || k.ctrl) return false;
  if (key == 'Q') {
    InsertQuotes(d);
    return true;
  }
  if (key == 'H') {
    InsertHeader(d);
    return true;
  }
  return false;
}

// ---- Save and Abort -----------------------------------------------------------------

bool ReplyEditorProc::HeldByPrograms(fw::Dialog& d) {
  if (workers_.empty()) return false;
  std::string names;
  for (const auto& [id, worker] : workers_) {
    if (names.find(worker.title) != std::string::npos) continue;
    names += (names.empty() ? "" : ", ") + worker.title;
  }
  fw::Notice(d.widget(),
             "A program is still running (" + names +
                 "). The reply can be saved or aborted once it has ended.",
             kCaption);
  return true;
}

void ReplyEditorProc::TellLacking(fw::Dialog& d) {
  // The notice comes once per dialog, however many texts or attempts to save lack characters.
  if (told_lacking_) return;
  told_lacking_ = true;
  fw::Notice(d.widget(),
             "This board's code page (437) lacks some of the characters of this message; "
             "each of them is stored as \"?\".",
             kCaption);
}

BoardText ReplyEditorProc::ToBoard(fw::Dialog& d, std::string_view shown, TextOrigin origin) {
  BoardText t = ToBoardText(shown, origin);
  if (t.lacking) TellLacking(d);
  return t;
}

// Finds the board by its id exactly as displayed, upper and lower case included. If two boards
// show the same id, the first in registry order wins.
std::optional<ReplyEditorProc::SaveBoard> ReplyEditorProc::BoardNamed(
    const std::string& shown_id) const {
  return s_.registry.Read([&](const BbsTable& boards) -> std::optional<SaveBoard> {
    for (const auto& bbs : boards.entries()) {
      const TextOrigin origin = OriginOf(bbs.get());
      if (DisplayText(bbs->BbsId.View(), origin) == shown_id) {
        return SaveBoard{bbs->BbsNumber, bbs->UserName.Str(), origin};
      }
    }
    return std::nullopt;
  });
}

std::optional<std::vector<std::string>> ReplyEditorProc::ExternalReplyText(fw::Dialog& d,
                                                                           TextOrigin origin) {
  const std::filesystem::path file = s_.data_dir / s_.config.ReplyFileName.Str();
  // Whether Edit has run decides this, not whether the file exists.
  if (!ran_editor_) {
    // A file there now was left by another reply (an aborted one): it is
    // never this reply's text.
    fw::Notice(d.widget(),
               "There is no reply text yet: " + file.string() +
                   " has not been written for this reply. Write the reply with Edit first.",
               kCaption);
    return std::nullopt;
  }
  Result<TextLines> read = ReadTextFileLines(file, kWholeLines);
  if (!read.ok() && read.status().code() == StatusCode::kNotFound) {
    fw::Notice(d.widget(),
               "There is no reply text yet: " + file.string() +
                   " does not exist. Write the reply with Edit first.",
               kCaption);
    return std::nullopt;
  }
  if (!read.ok()) {
    fw::ErrorBox("The reply text could not be read: " + read.status().message());
    return std::nullopt;
  }
  // A paragraph typed as one line is broken as the built-in editor breaks it.
  std::vector<std::string> shown;
  shown.reserve(read.value().size());
  // Converted before breaking, so BreakLongLines works on the text as shown and not on the file's
  // bytes.
  for (const std::string& line : read.value()) shown.push_back(FileLineToShown(line, origin));
  return BreakLongLines(shown);
}

// Checks first, then fills reply_, then stores; the dialog closes and the files go only once
// storing has worked. Each attempt reads the boxes afresh, so a failed save can be repeated after
// further edits.
void ReplyEditorProc::Save(fw::Dialog& d) {
  if (HeldByPrograms(d)) return;
  const std::string bbs_text = d.Text(res::kEditorBbsBox);
  const std::optional<SaveBoard> board = BoardNamed(bbs_text);
  if (!board) {
    fw::Notice(d.widget(),
               "\"" + bbs_text + "\" names no board. Choose the board from the BBS list.",
               kCaption);
    return;
  }
  // The text first: in 4080 it may not be there yet.
  const std::optional<std::vector<std::string>> shown =
      external_ ? ExternalReplyText(d, board->origin)
                : std::optional(TextToLines(d.DisplayedLines(res::kEditorText)));
  // The reason was already told by ExternalReplyText, and reply_ has not been touched yet.
  if (!shown) return;
  bool lacking = false;
  // Collects the lacking flag over the lines and all the fields, so the user gets one notice after
  // the conversion instead of being interrupted in the middle of it.
  auto to_board = [&](std::string_view text) {
    BoardText t = ToBoardText(text, board->origin);
    lacking |= t.lacking;
    return std::move(t.bytes);
  };
  TextLines lines;
  lines.reserve(shown->size());
  for (const std::string& line : *shown) lines.push_back(to_board(line));

  // BoardNamed goes by the box's text, so this differs from reply_ when an id was typed without
  // choosing an item.
  if (board->number != reply_.BbsNumber) {
    // Typed into the box rather than chosen: the author is that board's user.
    reply_.BbsNumber = board->number;
    reply_.FromName = board->user_name;
  }
  reply_.ConferenceNumber = ConferenceNumberOf(d.Text(res::kEditorConferenceBox));
  reply_.ToName = FieldBytes(to_board(d.Text(res::kEditorTo)), board->origin);
  reply_.Subject = FieldBytes(to_board(d.Text(res::kEditorSubject)), board->origin);
  // On the reply this field carries the text of the tag box, whereas FillReply reads the same
  // field of the source message as the address to answer.
  reply_.ReplyAddress = FieldBytes(to_board(d.Text(res::kEditorTag)), board->origin);
  reply_.SetOutgoing(true);
  reply_.Date = PackedNow();
  reply_.ReadDate = 0;
  reply_.ExpiryDate = 0;
  reply_.SetPrivate(d.IsChecked(res::kEditorPrivate));
  if (lacking) TellLacking(d);

  if (Result<std::size_t> stored = s_.base.TryStoreMessage(s_.messages, reply_, lines);
      !stored.ok()) {
    // A full or read-only disk: the reply stays in the editor, to be saved
    // again once there is room (or copied away).
    fw::ErrorBox("The reply could not be saved: " + stored.status().message() +
                 ". It stays in the editor.");
    return;
  }
  exit_ = EditorExit::kSaved;
  d.Dismiss(res::kEditorSave);
  // Not before the store has succeeded: until then the reply file holds the only copy of the text
  // written in the external program.
  if (external_) RemoveExchangeFiles();
}

void ReplyEditorProc::RemoveExchangeFiles() {
  for (const std::string& name :
       {s_.config.ReplyFileName.Str(), s_.config.OriginalFileName.Str()}) {
    std::error_code error;
    // A missing file is no error to remove, so a new message, for which no original was written,
    // passes quietly. A failure with one file is told and the other is still tried.
    std::filesystem::remove(s_.data_dir / name, error);
    if (error) {
      fw::ErrorBox((s_.data_dir / name).string() + " could not be deleted: " + error.message());
    }
  }
}

void ReplyEditorProc::Abort(fw::Dialog& d) {
  if (HeldByPrograms(d)) return;
  // An untouched reply closes without a question. Once the external program has run, the question
  // always comes, because opened_ cannot show a change in the file.
  if ((ran_editor_ || Take(d) != opened_) &&
      !fw::Question(d.widget(), "Discard this message?", kCaption)) {
    return;
  }
  // Never stored: the mark only keeps this copy from ever being taken for a
  // message to send.
  reply_.SetDeleted(true);
  exit_ = EditorExit::kAborted;
  d.Dismiss(res::kEditorAbort);
  // The text thrown away never comes back as another reply's.
  if (external_) RemoveExchangeFiles();
}

}  // namespace editor

EditorExit RunReplyEditor(const EntryPtr& source, const EditorServices& services, QWidget* owner) {
  // An empty EditorProgram setting selects the built-in editor. The same flag picks the dialog
  // template and the mode of the proc, so the two must be passed in step.
  const bool external = !services.config.EditorProgram.empty();
  editor::ReplyEditorProc proc(source, services, external);
  fw::RunDialog(external ? res::kExternalEditorDialog : res::kReplyEditorDialog, proc, owner);
  // Read after RunDialog has returned. Save and Abort set the result; if the dialog went away by
  // another path, exit_ still has its initial value.
  return proc.exit();
}

}  // namespace qp
