// The reply editor's Import and the external programs it runs: the tagline
// program, the spell checker and the editor program, each on a worker thread
// that posts its end to the editor.
#include <system_error>

#include "framework/file_dialogs.h"
#include "framework/message_box.h"
#include "resources/reading_templates.h"
#include "store/taglines.h"
#include "ui/reply_editor_proc.h"

namespace qp::editor {
namespace {

constexpr char kTaglineTitle[] = "Tagline management";
constexpr char kSpellCheckerTitle[] = "Spell Checker";
constexpr char kEditorTitle[] = "Message editor";

// The last line gets its line end too, so whatever is typed or inserted behind the text starts on
// a new line: {"a", "b"} gives "a\nb\n", and no lines give an empty text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Removes `path` when it is there; a failure is told, naming the file.
void RemoveIfThere(const std::filesystem::path& path) {
  // Given an error_code, remove does not throw, and a path with nothing at it is no error, so the
  // box comes up just for a removal that failed.
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) fw::ErrorBox(path.string() + " could not be deleted: " + error.message());
}

}  // namespace

// Runs on a worker, so failures are gathered in the result for ProgramEnded to show on the GUI
// thread. A failed write returns at once with written and ran both false: the program is not
// started, and ProgramEnded then leaves the reply's header and text as they are.
ProgramEnd RunJob(const ProgramJob& job, MessageBase& base, MessageList& list,
                  SessionRunner& runner) {
  ProgramEnd end;
  end.id = job.id;
  if (job.original) {
    TextLines lines;
    MessageEntry m;
    {
      // The entry is copied and its text read within one turn on the text file; the block ends
      // that turn before the exchange files are written.
      MessageBase::Turn turn = base.OpenTextFile();
      m = list.Copy(*job.original);
      (void)base.ReadMessageText(turn, m, lines);
    }
    const Status s = WriteExchangeFiles(job.dir / kOriginalHeaderFile,
                                        {m.ToName.Str(), m.FromName.Str(), m.Subject.Str()},
                                        job.dir / job.original_name, lines);
    if (!s.ok()) {
      end.errors.push_back("The message could not be handed to the program: " + s.message());
      return end;
    }
  }
  if (job.write_reply) {
    const Status s = WriteExchangeFiles(job.dir / kReplyHeaderFile, job.reply_header,
                                        job.dir / job.reply_name, job.reply_lines);
    if (!s.ok()) {
      end.errors.push_back("The reply could not be handed to the program: " + s.message());
      return end;
    }
  }
  // A job with nothing to write (4080) gets here too, so true means that no write failed, not that
  // there are files.
  end.written = true;
  // Taken after the editor's own writing: only the program's changes count.
  end.reply_stamp = StampOf(job.dir / job.reply_name);
  // Has to come before the program starts: TakeProgramTagline is later handed this earlier state
  // of the tagline files.
  const ProgramTaglineFiles before =
      job.take_tagline ? ProgramTaglineFilesIn(job.dir) : ProgramTaglineFiles{};
  end.ran =
      RunProgram(
          runner, job.title, job.words, job.dir,
          [&](std::string_view text) { end.errors.emplace_back(text); }, RunOptions{.quiet = false})
          .ok();
  if (end.ran && job.take_tagline) {
    Result<std::string> tagline = TakeProgramTagline(job.dir, before);
    if (tagline.ok()) {
      end.tagline = std::move(tagline.value());
    } else {
      end.errors.push_back("The tagline program's result could not be read: " +
                           tagline.status().message());
    }
  }
  return end;
}

// ---- Import (4030) -------------------------------------------------------------------

void ReplyEditorProc::Import(fw::Dialog& d) {
  const std::optional<std::string> file =
      fw::OpenFileDialog(d.widget(), {.kind = fw::FileDialogKind::kOpen,
                                      .title = "Import",
                                      .directory = s_.data_dir.string(),
                                      .pattern = ""});
  if (!file) return;
  const Result<TextLines> lines = ReadTextFileLines(*file);
  if (!lines.ok()) {
    fw::ErrorBox("The file could not be imported: " + lines.status().message());
    return;
  }
  // The reply's board decides how the file's bytes are read: for a code page 437 board, byte 0x81
  // is shown as a u with diaeresis.
  const TextOrigin origin = ReplyOrigin();
  std::vector<std::string> shown;
  for (const std::string& line : lines.value()) shown.push_back(FileLineToShown(line, origin));
  d.InsertText(res::kEditorText, Joined(shown));
}

// ---- Tag -------------------------------------------------------------------------------

void ReplyEditorProc::Tag(fw::Dialog& d) {
  // Without a tagline program the choice is made here and now from the tagline file, with no
  // worker and no completion command.
  if (s_.config.TaglineProgram.empty()) {
    RandomTag(d);
    return;
  }
  // Exchange files go along in 4030 only, since Start takes the reply's lines from the text area,
  // which 4080 does not have.
  Start(d, kTaglineProgramEnded, kTaglineTitle, s_.config.TaglineProgram.View(), !external_, true);
}

// A missing or an empty tagline file both arrive as kNotFound and are a notice; other failures are
// an error box. Either way the tagline already in the field stays.
void ReplyEditorProc::RandomTag(fw::Dialog& d) {
  const std::filesystem::path file = s_.data_dir / s_.config.TaglineFile.Str();
  Result<std::string> tagline = RandomTagline(file);
  if (!tagline.ok() && tagline.status().code() == StatusCode::kNotFound) {
    fw::Notice(d.widget(),
               "There is no tagline to choose from: " + file.string() +
                   " is missing or empty. Add taglines in Maintenance > Taglines.",
               kCaption);
    return;
  }
  if (!tagline.ok()) {
    fw::ErrorBox("No tagline could be read: " + tagline.status().message());
    return;
  }
  // Cut after the conversion, so the 64 are counted on the shown text and not on the file's bytes.
  d.SetText(res::kEditorTag,
            CutCharacters(FileLineToShown(tagline.value(), ReplyOrigin()), kFieldLength));
}

// ---- Spelling (4030) and Edit (4080) ----------------------------------------------------

void ReplyEditorProc::Spelling(fw::Dialog& d) {
  if (s_.config.SpellChecker.empty()) {
    fw::Notice(d.widget(),
               "No spell checker is set. Name one in Configure > Externals > Utilities.", kCaption);
    return;
  }
  Start(d, kSpellCheckerEnded, kSpellCheckerTitle, s_.config.SpellChecker.View(), true, false);
}

// Quotes waiting in the buffer are written as the reply file, which the program then opens. With
// an empty buffer the file is not touched, so a second Edit goes on with what the first one left.
void ReplyEditorProc::Edit(fw::Dialog& d) {
  if (!s_.quotes.empty()) {
    const TextOrigin origin = ReplyOrigin();
    std::vector<std::string> shown;
    const Result<QuoteHeader> header =
        MakeQuoteHeader(s_.templates, RandomTemplateIndex(s_.templates.names().size()),
                        SourceFields(), CurrentClock().Now(), origin);
    if (header.ok()) {
      // An empty line parts the header from the quotes: "Quoting ...", "", "JQP>Hi Ann,".
      shown = header->lines;
      shown.emplace_back();
    } else {
      // Told; the quotes go to the editor without it.
      fw::ErrorBox("The quote header could not be read from " + header.status().message());
    }
    shown.insert(shown.end(), s_.quotes.lines().begin(), s_.quotes.lines().end());
    TextLines lines;
    for (const std::string& line : shown) lines.push_back(ToBoard(d, line, origin).bytes);
    const std::filesystem::path file = s_.data_dir / s_.config.ReplyFileName.Str();
    const Status written = WriteExchangeFiles({}, {}, file, lines);
    if (!written.ok()) {
      // The quotes stay in the buffer for another try.
      fw::ErrorBox("The quotes could not be handed to the editor program: " + written.message());
      return;
    }
    (void)s_.quotes.TakeLines();
    // Set before the program has run: the quotes have left the buffer and are now in the reply
    // file, so there is a text to save or discard even if the program fails to start.
    ran_editor_ = true;
  }
  // No exchange here: Start would otherwise have the worker write the reply file anew, over the
  // quotes or the text of an earlier Edit.
  Start(d, kEditorProgramEnded, kEditorTitle, s_.config.EditorProgram.View(), false, false);
}

void ReplyEditorProc::WriteOriginalForPrograms() {
  TextLines lines;
  (void)s_.base.ReadMessageText(*source_, lines);
  const Status s =
      WriteExchangeFiles(s_.data_dir / kOriginalHeaderFile,
                         {source_->ToName.Str(), source_->FromName.Str(), source_->Subject.Str()},
                         s_.data_dir / s_.config.OriginalFileName.Str(), lines);
  if (!s.ok())
    fw::ErrorBox("The message could not be handed to the editor program: " + s.message());
}

// ---- the workers -----------------------------------------------------------------------

void ReplyEditorProc::Start(fw::Dialog& d, int completion, const char* title,
                            std::string_view command, bool exchange, bool take_tagline) {
  // All that depends on the dialog or the configuration is read here, on the GUI thread, because
  // the worker may not touch either.
  ProgramJob job;
  job.id = next_job_++;
  job.completion = completion;
  job.title = title;
  job.dir = s_.data_dir;
  job.original_name = s_.config.OriginalFileName.Str();
  job.reply_name = s_.config.ReplyFileName.Str();
  // Placeholders are filled in first and the words cut afterwards, so the limit of 127 holds for
  // each word as the program gets it, long file names included.
  job.words = ExpandCommandWords(command, job.original_name, job.reply_name);
  job.words.program = CutCharacters(job.words.program, kProgramWordLength);
  for (std::string& a : job.words.args) a = CutCharacters(a, kProgramWordLength);
  job.take_tagline = take_tagline;
  if (exchange) {
    // The text as it stands now goes to the program.
    const TextOrigin origin = ReplyOrigin();
    // A new message answers nothing, so its job has no original and RunJob skips ORIGHDR.QP and
    // the original's text.
    if (!new_message_) job.original = source_;
    job.write_reply = true;
    for (const std::string& line : TextToLines(d.DisplayedLines(res::kEditorText))) {
      job.reply_lines.push_back(ToBoard(d, line, origin).bytes);
    }
    // To, author, subject, in the order TakeReplyHeader reads them back. The author comes from the
    // reply, already in the board's bytes, and needs no conversion.
    job.reply_header = {FieldBytes(ToBoard(d, d.Text(res::kEditorTo), origin).bytes, origin),
                        reply_.FromName.Str(),
                        FieldBytes(ToBoard(d, d.Text(res::kEditorSubject), origin).bytes, origin)};
  }
  // In 4080 a second program could write the same reply file, so these stay off until
  // EnablePrograms finds no worker left. In 4030 they stay on, and two programs can run side by
  // side.
  if (external_) {
    for (int id : {res::kEditorSave, res::kEditorEdit, res::kEditorTagButton}) d.Enable(id, false);
  }
  // Copied out because the next statement moves the job into the thread.
  const int id = job.id;
  // The references are good for as long as the thread runs: the services outlive the call, and the
  // destructor joins what is left. The end goes through the dialog's reference as a posted
  // command.
  std::thread thread([job = std::move(job), ref = d.ref(), &base = s_.base, &list = s_.messages,
                      &runner = s_.runner] {
    ProgramEnd end = RunJob(job, base, list, runner);
    ref.Post(fw::Message::Command(job.completion, std::move(end)));
  });
  // The worker may be done already, but its command is handled on this same GUI thread, so
  // ProgramEnded cannot look for the entry before it is here.
  workers_.emplace(id, Worker{std::move(thread), title});
}

void ReplyEditorProc::ProgramEnded(fw::Dialog& d, int command, ProgramEnd& end) {
  // The entry goes before EnablePrograms is called below, which counts what is left in the map.
  if (auto it = workers_.find(end.id); it != workers_.end()) {
    it->second.thread.join();  // it has posted this as its last act
    workers_.erase(it);
  }
  for (const std::string& error : end.errors) fw::ErrorBox(error);
  if (end.ran && command == kTaglineProgramEnded) {
    d.SetText(res::kEditorTag,
              CutCharacters(FileLineToShown(end.tagline, ReplyOrigin()), kFieldLength));
  }
  if (end.ran && command == kEditorProgramEnded) ran_editor_ = true;
  // Done even when the program could not be started, since the files were written before that. The
  // text is reloaded only after a real run.
  if (!external_ && end.written) {
    RemoveIfThere(s_.data_dir / kOriginalHeaderFile);
    TakeReplyHeader();
    if (end.ran) ReloadReplyFile(d, end);
  }
  EnablePrograms(d);
  // Comes last, so the listener finds the worker joined, the results taken in and the buttons set.
  if (s_.program_ended) s_.program_ended(command);
}

// REPHDR.QP as a program left it: the reply's addressee, author and subject.
// The fields on screen stay; Save takes the addressee and subject from them.
void ReplyEditorProc::TakeReplyHeader() {
  // A program may delete the header; then the reply keeps its names and nothing is told.
  const std::filesystem::path file = s_.data_dir / kReplyHeaderFile;
  const Result<TextLines> lines = ReadTextFileLines(file);
  if (!lines.ok()) {
    if (lines.status().code() != StatusCode::kNotFound) {
      fw::ErrorBox("The reply's header could not be read back: " + lines.status().message());
    }
    return;
  }
  const TextOrigin origin = ReplyOrigin();
  // A line the file lacks counts as empty, so a file of two lines gives an empty subject.
  auto line = [&](std::size_t i) {
    const std::string text = i < lines->size() ? lines.value()[i] : std::string();
    return FieldBytes(FileLineToBoardText(text, origin).bytes, origin);
  };
  reply_.ToName = line(0);
  reply_.FromName = line(1);
  reply_.Subject = line(2);
  RemoveIfThere(file);
}

void ReplyEditorProc::ReloadReplyFile(fw::Dialog& d, const ProgramEnd& end) {
  const std::filesystem::path file = s_.data_dir / s_.config.ReplyFileName.Str();
  const std::optional<FileStamp> now = StampOf(file);
  // Without a change by the program the typed text stays exactly as it is; a reload would add a
  // line end to a last line that has none.
  if (!now || now == end.reply_stamp) return;
  // Whole lines: the area shows them as they are, and Save breaks them.
  const Result<TextLines> lines = ReadTextFileLines(file, kWholeLines);
  if (!lines.ok()) {
    fw::ErrorBox("The reply text could not be read back: " + lines.status().message());
    return;
  }
  const TextOrigin origin = ReplyOrigin();
  std::vector<std::string> shown;
  for (const std::string& line : lines.value()) shown.push_back(FileLineToShown(line, origin));
  d.SetText(res::kEditorText, Joined(shown));
}

void ReplyEditorProc::EnablePrograms(fw::Dialog& d) {
  // While one worker is still in the map the buttons stay off.
  if (!external_ || !workers_.empty()) return;
  for (int id : {res::kEditorSave, res::kEditorEdit, res::kEditorTagButton}) d.Enable(id);
}

}  // namespace qp::editor
