// HomeView: the main window's client area, where the user sees what waits
// where and reads it.
//
// Three panes (framework/panes.h):
//   Boards    every board (its ID and name) and under it its conferences that
//             hold messages, with Recent, New (unread) and Personal counts and
//             the board's Outgoing; then Outgoing, Personal (of all boards)
//             and Folders (each folder with its count).
//   Messages  the messages of the chosen node: mark, number, from, to,
//             subject, date; a click on a column's header sorts by it.
//   Message   the selected message as the reader shows it. Showing it marks
//             it read (MarkShownAsRead).
// Above them a note tells what the last imports brought, until dismissed.
//
// Keys: Tab and Shift+Tab between the panes; Enter on a conference or a
// message opens the reader there; Space pages the message, then goes to the
// next unread message, on into the next conference with unread messages; N
// and P the next and previous message; in Messages Ctrl+D/K/E mark the
// message Discard, Keep or Expire (Alt+D/K/E also move down), Alt+B bulk
// marks and Alt+P processes the list.
//
// The counts are counted on a thread of their own, one round at a time, and
// arrive as kCountsReadyMessage, on which the thread is joined; the window
// thread never waits for a count. A store of the message base (an import's
// batch) asks for the new messages only to be counted and added; any other
// change (Refresh) counts the whole base again.
//
// GUI thread only, except the stored observer it installs on the base.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/session.h"
#include "framework/frame_window.h"
#include "framework/panes.h"
#include "msgbase/base_counts.h"
#include "msgbase/view.h"
#include "reading/display_text.h"

namespace qp {

inline constexpr int kCountsReadyMessage = 9009;  // std::shared_ptr<BaseCounts>: a round ended
inline constexpr int kBaseStoredMessage = 9010;   // none: a store added messages

class HomeView {
 public:
  using RecordPtr = std::shared_ptr<ViewRecord>;
  struct Services {
    // Opens the reader on the record (modal); the view is refreshed after.
    std::function<void(const RecordPtr&)> open_reader;
    // Bulk mark messages on a view.
    std::function<void(View&)> bulk_mark;
    // The user dismissed the note of what arrived.
    std::function<void()> arrivals_dismissed;
  };

  HomeView(Session& session, fw::FrameWindow& window, Services services);
  // Joins a count still running.
  ~HomeView();
  HomeView(const HomeView&) = delete;
  HomeView& operator=(const HomeView&) = delete;

  // Counts the whole base again and lists the chosen node's messages anew
  // (after a reader, a process, pack, verify, filing, an export, an import).
  void Refresh();
  // The main window's messages for the view.
  void CountsReady(std::shared_ptr<BaseCounts> counts);
  void Stored();

  // The import summaries to show, newest last; empty hides the note.
  void ShowArrivals(const std::vector<std::string>& lines);

  // Splitter sizes, to keep between runs.
  std::vector<int> PaneSizes() const { return panes_.Sizes(); }
  void SetPaneSizes(const std::vector<int>& sizes) { panes_.SetSizes(sizes); }

  fw::Panes& panes() { return panes_; }
  // The counts shown (none before the first round ended).
  const BaseCounts* counts() const { return counts_.get(); }
  bool counting() const { return counter_.joinable(); }

 private:
  // What a tree node stands for.
  struct NodeRef {
    enum class Kind { kNone, kBoard, kConference, kOutgoing, kPersonal, kFolders, kFolder };
    Kind kind = Kind::kNone;
    std::int32_t bbs = 0;
    std::int32_t number = 0;  // conference or folder
  };
  static NodeRef Parse(const std::string& key);
  static std::string BoardKey(std::int32_t bbs);
  static std::string ConferenceKey(std::int32_t bbs, std::int32_t conference);

  void StartCount();
  void FillTree();
  void NodeChanged(const std::string& key);
  void ListNode(const NodeRef& node, std::optional<std::size_t> keep_position);
  void RowChanged(int row);
  void ShowMessage(const EntryPtr& e);
  std::string Cell(int row, int column) const;
  bool Key(fw::Panes::Pane pane, const fw::KeyPress& key);
  void SortBy(int column);
  void Mark(std::uint16_t option, bool move);
  void OpenReaderAt(std::size_t position);
  void OpenConference(const NodeRef& node);
  void NextUnread();
  void Process();
  void ShowCurrentBoard();
  TextOrigin OriginOfBoard(std::int32_t bbs) const;

  Session& session_;
  fw::FrameWindow& window_;
  Services services_;
  fw::Panes panes_;

  std::thread counter_;                 // the running round, if any
  bool count_all_pending_ = false;      // a whole count is asked for
  bool count_added_pending_ = false;    // messages were stored since the last round
  bool round_counts_all_ = false;       // the running round counts the whole base
  std::shared_ptr<BaseCounts> counts_;  // the last round's, or null

  NodeRef node_;                // the node whose messages are listed
  std::unique_ptr<View> view_;  // its messages
  ViewKind view_kind_ = ViewKind::kRecent;
  SortKey sort_ = SortKey::kNumber;
  std::map<std::int32_t, TextOrigin> origins_;  // by board, from the last tree fill
};

}  // namespace qp
