// MainWindow: the procedure of the program's one top-level window.
//
// It opens the message base when the window is created, carries out every
// menu command, starts the workers (imports, pack, verify, search), turns
// their reports into the Progress and Statistics dialogs and the
// busy-sensitive menu state, and offers to export outgoing messages before
// the window closes. The data it works on is the Session's.
//
//   qp::Session session(".");
//   auto notices = session.LoadSettings();
//   qp::MainWindow proc(session, {.arguments = args, .notices = notices});
//   qp::fw::FrameWindow window("QuillPost", proc, &qp::resources::kMainMenu);
//   qp::fw::RunMessageLoop();
//   session.SaveAll();
//
// Workers never touch a window: they report through a GuiNotifier, which
// sends and posts the main window's commands. The GUI thread never blocks on
// a worker; Quit and the close wait for every running worker with a wait that
// keeps handling messages.
#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "framework/dialog.h"
#include "framework/frame_window.h"
#include "framework/help.h"
#include "msgbase/notifier.h"
#include "msgbase/view.h"
#include "qwk/qwk_import.h"

namespace qp {

// The payload of the reply command (5012): the message replied to and up to
// 128 characters the user had selected in it.
struct ReplyRequest {
  EntryPtr message;
  std::string selected_text;
};

class MainWindow final : public fw::WindowProc {
 public:
  struct Options {
    std::vector<std::string> arguments;  // the command line, program name excluded
    std::vector<std::string> notices;    // start-up notices to show first
    std::function<void()> on_created;    // closes the logo window
    fw::HelpWindow* help = nullptr;      // none: the help commands do nothing
    // Runs when the window has closed; none: the message loop ends.
    std::function<void()> on_closed;
  };

  MainWindow(Session& session, Options options);
  ~MainWindow() override;

  void SetHelp(fw::HelpWindow* help) { options_.help = help; }

  // fw::WindowProc
  void Create(fw::FrameWindow& window) override;
  void Command(fw::FrameWindow& window, int id, std::any& payload) override;
  std::any Message(fw::FrameWindow& window, int id, std::any& payload) override;
  bool CloseRequested(fw::FrameWindow& window) override;
  void Closed(fw::FrameWindow& window) override;

  // Runs `work` on a worker thread that Quit and the close wait for.
  // Exclusive workers (imports, pack, verify) change the message base as a
  // whole and never run beside each other or beside the export.
  enum class Kind { kShared, kExclusive };
  void StartWorker(Kind kind, std::function<void(Notifier&)> work);

  // What tests look at.
  bool menus_disabled() const { return disabled_depth_ > 0; }
  int running_workers() const { return running_.load(); }
  // The last view handed to the reader (5010) and the last search result
  // (5006), kept for the windows that show them.
  ViewRecord* last_reader_view() const { return last_reader_view_; }
  std::shared_ptr<ViewRecord> last_search_result() const { return last_search_result_; }

 private:
  void WaitForWorkers();
  void SetBusy(bool busy);
  void SelectBbs();
  void ViewCommand(ViewKind kind, const char* caption, const char* empty_text);
  void Search();
  QwkServices Services(Notifier& notifier);
  void ImportOneQwk();
  void ImportSoup();
  void ImportAllQwk();
  void Export();
  void ReplyToMessage(const ReplyRequest& request);
  bool HasOutgoingMessages();
  fw::WindowRef OpenProgress();
  void CloseProgress();
  fw::WindowRef OpenStatistics(const Statistics& counters);
  void ShowHelp(int item);
  void ProductInformation();
  QWidget* owner();

  Session& session_;
  Options options_;
  fw::FrameWindow* window_ = nullptr;
  int disabled_depth_ = 0;           // 5003 minus 5004 received
  std::atomic<int> running_{0};      // workers started and not yet ended
  std::atomic<int> exclusive_{0};    // of those, the exclusive ones
  std::vector<std::thread> workers_;  // joined when they have ended
  fw::WindowRef progress_;
  fw::WindowRef statistics_;
  ViewRecord* last_reader_view_ = nullptr;
  std::shared_ptr<ViewRecord> last_search_result_;
};

// Menu items whose windows come with later work: shown, never enabled.
bool IsUnavailableCommand(int id);

}  // namespace qp
