// The reply editor's dialog procedure, shared by its two source files:
// reply_editor.cpp (opening, the boxes, keys, Save and Abort) and
// reply_editor_programs.cpp (Import, Tag, Spelling, Edit and the worker
// threads that run the programs). Only those two include this.
//
// Threads. The procedure lives on the GUI thread. A worker gets a ProgramJob
// (a copy of all it needs) and hands back a ProgramEnd in its completion
// command; it shares nothing else with the procedure, so no member here is
// touched by two threads. The message list and the message base, which a
// worker reads for the original's text, have their own locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/dialog.h"
#include "reading/display_text.h"
#include "reading/quoting_files.h"
#include "ui/reply_editor.h"
#include "ui/reply_text.h"
#include "util/cp437.h"
#include "util/file.h"

namespace qp::editor {

// The completions the workers post. Shared with the help and command tables:
// never renumber.
inline constexpr int kTaglineProgramEnded = 5019;
inline constexpr int kSpellCheckerEnded = 5026;
inline constexpr int kEditorProgramEnded = 5017;
inline constexpr int kAbortCommand = 2004;

inline constexpr std::size_t kFieldLength = 64;         // To, Subject, tagline
inline constexpr std::size_t kProgramWordLength = 127;  // a program name or argument
inline constexpr char kCaption[] = "Enter reply";

// A field of at most kFieldLength characters in the board's bytes: a UTF-8
// text is cut where a character ends (a code page 437 byte is a character).
inline std::string FieldBytes(const std::string& bytes, TextOrigin origin) {
  if (origin == TextOrigin::kSoup) return std::string(CutUtf8(bytes, kFieldLength));
  return bytes.substr(0, kFieldLength);
}

// What a worker needs, copied on the GUI thread before it starts.
struct ProgramJob {
  int id = 0;
  int completion = 0;  // the command posted at the end
  std::string title;   // the program's window title
  CommandWords words;
  std::filesystem::path dir;
  std::string original_name;
  std::string reply_name;
  // The source message, for ORIGHDR.QP and the original's text; null: none
  // written (a new message, or 4080).
  EntryPtr original{};
  // REPHDR.QP and the reply file, written before the program runs (4030).
  bool write_reply = false;
  ExchangeHeader reply_header{};
  TextLines reply_lines{};
  bool take_tagline = false;
};

// What a worker hands back in its completion command.
struct ProgramEnd {
  int id = 0;
  bool written = false;  // the exchange files it was to write are written
  bool ran = false;      // the program was started and has ended
  std::vector<std::string> errors;
  // The reply file's stamp just before the program started; none: no file.
  std::optional<FileStamp> reply_stamp;
  std::string tagline;  // the tagline program's result, as it left it
};

// Runs a job on the calling thread: writes the exchange files, runs the
// program, takes its tagline.
ProgramEnd RunJob(const ProgramJob& job, MessageBase& base, MessageList& list,
                  SessionRunner& runner);

class ReplyEditorProc final : public fw::DialogProc {
 public:
  ReplyEditorProc(const EntryPtr& source, const EditorServices& services, bool external);
  ~ReplyEditorProc() override;  // joins what still runs

  void Init(fw::Dialog& d) override;
  void Activated(fw::Dialog& d) override;
  bool Command(fw::Dialog& d, int id, std::any& payload) override;
  void Control(fw::Dialog& d, int id, fw::Notify what) override;
  bool Key(fw::Dialog& d, const fw::KeyPress& k) override;

  EditorExit exit() const { return exit_; }

 private:
  // A board as the editor needs it, read under the registry's lock.
  struct Board {
    std::string id;         // as shown
    std::string user_name;  // as stored
    TextOrigin origin = TextOrigin::kQwk;
    bool auto_quote = false;
    std::vector<std::pair<std::int32_t, std::string>> conferences;  // names as shown
    std::string ConferenceName(std::int32_t number) const;
  };
  Board BoardOf(std::int32_t bbs_number) const;
  TextOrigin ReplyOrigin() const { return BoardOf(reply_.BbsNumber).origin; }
  std::string Shown(std::string_view source_bytes) const {
    return DisplayField(source_bytes, source_origin_);
  }

  // What the user can change; an Abort asks first when it differs from what
  // the editor opened with.
  struct Snapshot {
    std::string text, to, subject, tag, bbs, conference;
    bool is_private = false;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  Snapshot Take(const fw::Dialog& d) const;

  // reply_editor.cpp
  void FillReply();
  void ShowTitle(fw::Dialog& d);
  void FillBbsList(fw::Dialog& d);
  void ShowBoard(fw::Dialog& d);
  void ChooseBbs(fw::Dialog& d, std::int32_t bbs_number);
  void ChooseFromAddressBook(fw::Dialog& d);
  void ApplyReplyingFont(fw::Dialog& d);
  QuoteFields SourceFields() const;
  void AutoQuote(fw::Dialog& d);
  void InsertQuotes(fw::Dialog& d);
  enum class HeaderInserted { kNone, kDefault, kTemplate };
  HeaderInserted InsertHeader(fw::Dialog& d);
  bool HeldByPrograms(fw::Dialog& d);
  // Save: the board the BBS box names, and in 4080 the reply's text as the
  // user sees it (none, and the user told why, when there is none yet).
  struct SaveBoard {
    std::int32_t number = 0;
    std::string user_name;
    TextOrigin origin = TextOrigin::kQwk;
  };
  std::optional<SaveBoard> BoardNamed(const std::string& shown_id) const;
  std::optional<std::vector<std::string>> ExternalReplyText(fw::Dialog& d, TextOrigin origin);
  void Save(fw::Dialog& d);
  void Abort(fw::Dialog& d);
  // 4080: the reply file left by an earlier reply goes aside at opening; the
  // reply and original files go at Save and Abort.
  void SetAsideLeftReplyFile(fw::Dialog& d);
  void RemoveExchangeFiles();
  // A shown text in the board's bytes; tells the user, once per message,
  // when a character became "?".
  BoardText ToBoard(fw::Dialog& d, std::string_view shown, TextOrigin origin);
  void TellLacking(fw::Dialog& d);

  // reply_editor_programs.cpp
  void Import(fw::Dialog& d);
  void Tag(fw::Dialog& d);
  void RandomTag(fw::Dialog& d);
  void Spelling(fw::Dialog& d);
  void Edit(fw::Dialog& d);
  void WriteOriginalForPrograms();
  // Fills a job for `command` and starts its worker.
  void Start(fw::Dialog& d, int completion, const char* title, std::string_view command,
             bool exchange, bool take_tagline);
  void ProgramEnded(fw::Dialog& d, int command, ProgramEnd& end);
  void TakeReplyHeader();
  void ReloadReplyFile(fw::Dialog& d, const ProgramEnd& end);
  void EnablePrograms(fw::Dialog& d);

  const EntryPtr source_;
  const EditorServices& s_;
  const bool external_;  // 4080
  bool new_message_ = false;
  TextOrigin source_origin_ = TextOrigin::kQwk;
  MessageEntry reply_;
  std::string shown_to_, shown_subject_;  // what "To:" and "Subj:" open with
  Snapshot opened_;
  bool ran_editor_ = false;      // 4080: the editor program has run, or quotes were written
  bool told_lacking_ = false;    // the "?" notice has been given for this message
  bool updating_boxes_ = false;  // the editor itself is filling the BBS and conference boxes
  EditorExit exit_ = EditorExit::kAborted;

  struct Worker {
    std::thread thread;
    std::string title;
  };
  std::map<int, Worker> workers_;  // running programs, by job id
  int next_job_ = 1;
};

}  // namespace qp::editor
