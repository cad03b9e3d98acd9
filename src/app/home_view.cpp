#include "app/home_view.h"

#include <algorithm>

#include "reading/display_text.h"
#include "reading/reader_logic.h"
#include "util/text.h"

namespace qp {

namespace {

enum TreeColumn { kTreeName, kTreeRecent, kTreeNew, kTreePersonal, kTreeOutgoing };
enum TableColumn { kMark, kNumber, kFrom, kTo, kSubject, kDate };

const fw::Panes::Layout kLayout{
    .tree_columns = {"Board", "Recent", "New", "Personal", "Outgoing"},
    .table_columns = {"Mark", "Number", "From", "To", "Subject", "Date"},
    .table_widths = {4, 8, 18, 18, 0, 20},
    .tree_name = "Boards",
    .table_name = "Messages",
    .text_name = "Message",
};

constexpr char kOutgoingKey[] = "out";
constexpr char kPersonalKey[] = "personal";
constexpr char kFoldersKey[] = "folders";

std::string Number(std::int32_t n) { return std::to_string(n); }

// The mark column: the archive option's letter, else a dot for an unread
// message.
std::string MarkText(const MessageEntry& e) {
  const std::string_view letter = ArchiveMarkLetter(e.ArchiveOption);
  if (!letter.empty()) return std::string(letter);
  return e.ReadDate == 0 && !e.IsOutgoing() && !e.IsChronicle() ? "\u2022" : "";
}

std::uint16_t OptionOfLetter(int key) {
  switch (key) {
    case 'D':
      return kArchiveDiscard;
    case 'K':
      return kArchiveKeep;
    case 'E':
      return kArchiveExpire;
    default:
      return kArchiveNone;
  }
}

bool Unread(const MessageEntry& e) {
  return e.ReadDate == 0 && !e.IsOutgoing() && !e.IsChronicle() && !e.IsDeleted();
}

}  // namespace

HomeView::HomeView(Session& session, fw::FrameWindow& window, Services services)
    : session_(session), window_(window), services_(std::move(services)), panes_(kLayout) {
  panes_.SetHandlers({
      .node_changed = [this](const std::string& key) { NodeChanged(key); },
      .row_changed = [this](int row) { RowChanged(row); },
      .header_clicked = [this](int column) { SortBy(column); },
      .key = [this](fw::Panes::Pane pane, const fw::KeyPress& key) { return Key(pane, key); },
      .claims =
          [](fw::Panes::Pane pane, const fw::KeyPress& key) {
            if (pane != fw::Panes::Pane::kTable || !(key.ctrl || key.alt)) return false;
            if (OptionOfLetter(key.key) != kArchiveNone) return true;
            return key.alt && !key.ctrl && (key.key == 'B' || key.key == 'P');
          },
      .note_dismissed =
          [this] {
            if (services_.arrivals_dismissed) services_.arrivals_dismissed();
          },
  });
  window_.SetClient(panes_.TakeWidget());
  panes_.SetSortColumn(kNumber);
  FillTree();
  ShowCurrentBoard();
  panes_.Focus(fw::Panes::Pane::kTree);
}

HomeView::~HomeView() {
  if (counter_.joinable()) counter_.join();
}

// ---- counts --------------------------------------------------------------------

void HomeView::Refresh() {
  count_all_pending_ = true;
  StartCount();
  FillTree();
  std::optional<std::size_t> keep;
  const int row = panes_.CurrentRow();
  if (view_ && row >= 0 && static_cast<std::size_t>(row) < view_->size())
    keep = view_->positions()[static_cast<std::size_t>(row)];
  ListNode(node_, keep);
}

void HomeView::Stored() {
  count_added_pending_ = true;
  StartCount();
}

void HomeView::StartCount() {
  if (counter_.joinable()) return;  // the next round starts when this one ends
  const bool all = count_all_pending_ || !counts_;
  if (!all && !count_added_pending_) return;
  count_all_pending_ = false;
  count_added_pending_ = false;
  round_counts_all_ = all;
  const std::size_t from = all ? 0 : counts_->counted_to;
  CountRules rules =
      CountRulesOf(session_.registry.Snapshot(), session_.config.EmailAddress.View());
  const fw::WindowRef self = window_.ref();
  counter_ = std::thread([this, self, from, rules = std::move(rules)] {
    auto counts = std::make_shared<BaseCounts>(CountMessages(session_.list, rules, from));
    self.Post(fw::Message::Numbered(kCountsReadyMessage, std::move(counts)));
  });
}

void HomeView::CountsReady(std::shared_ptr<BaseCounts> counts) {
  if (counter_.joinable()) counter_.join();
  if (!counts) return;
  if (round_counts_all_ || !counts_) {
    counts_ = std::move(counts);
  } else {
    auto sum = std::make_shared<BaseCounts>(*counts_);
    sum->Add(*counts);
    counts_ = std::move(sum);
  }
  FillTree();
  StartCount();
}

// ---- the tree ------------------------------------------------------------------

std::string HomeView::BoardKey(std::int32_t bbs) { return "b" + std::to_string(bbs); }

std::string HomeView::ConferenceKey(std::int32_t bbs, std::int32_t conference) {
  return BoardKey(bbs) + "/c" + std::to_string(conference);
}

HomeView::NodeRef HomeView::Parse(const std::string& key) {
  using K = NodeRef::Kind;
  if (key == kOutgoingKey) return {K::kOutgoing};
  if (key == kPersonalKey) return {K::kPersonal};
  if (key == kFoldersKey) return {K::kFolders};
  if (key.size() > 1 && key[0] == 'f')
    return {K::kFolder, 0, static_cast<std::int32_t>(TextToInt(key.substr(1)))};
  if (key.size() > 1 && key[0] == 'b') {
    const std::size_t slash = key.find("/c");
    const auto bbs = static_cast<std::int32_t>(TextToInt(key.substr(1, slash - 1)));
    if (slash == std::string::npos) return {K::kBoard, bbs};
    return {K::kConference, bbs, static_cast<std::int32_t>(TextToInt(key.substr(slash + 2)))};
  }
  return {};
}

TextOrigin HomeView::OriginOfBoard(std::int32_t bbs) const {
  const auto at = origins_.find(bbs);
  return at == origins_.end() ? TextOrigin::kQwk : at->second;
}

void HomeView::FillTree() {
  const BbsTable boards = session_.registry.Snapshot();
  const BaseCounts none;
  const BaseCounts& c = counts_ ? *counts_ : none;
  // Before the first count has ended the counts are not known: blanks.
  auto count = [&](std::int32_t n) { return counts_ ? Number(n) : std::string(); };
  std::vector<fw::Panes::Node> nodes;
  origins_.clear();
  for (const auto& board : boards.entries()) {
    origins_[board->BbsNumber] = OriginOf(board.get());
    const auto counted = c.boards.find(board->BbsNumber);
    const BoardCounts& b = counted == c.boards.end() ? BoardCounts{} : counted->second;
    std::string name = DisplayText(board->BbsId.View(), OriginOf(board.get()));
    const std::string title = DisplayText(BoardTitle(*board), OriginOf(board.get()));
    if (title != name) name += "  " + title;
    const std::string key = BoardKey(board->BbsNumber);
    nodes.push_back({key,
                     "",
                     {name, count(b.totals.recent), count(b.totals.unread),
                      count(b.totals.personal), count(b.outgoing)}});
    for (const auto& [number, m] : b.conferences) {
      if (m.recent == 0 && m.personal == 0) continue;
      const std::string shown = DisplayText(board->conferences.Name(number), OriginOf(board.get()));
      nodes.push_back({ConferenceKey(board->BbsNumber, number),
                       key,
                       {ConferenceText(number, shown), Number(m.recent), Number(m.unread),
                        Number(m.personal), ""}});
    }
  }
  nodes.push_back({kOutgoingKey, "", {"Outgoing", "", "", "", count(c.outgoing)}});
  nodes.push_back(
      {kPersonalKey,
       "",
       {"Personal", "", count(c.personal.unread_personal), count(c.personal.personal), ""}});
  nodes.push_back({kFoldersKey, "", {"Folders", "", "", "", ""}});
  for (const Folder& f : session_.folders.folders()) {
    const auto n = c.folders.find(f.Number);
    const std::int32_t held = n == c.folders.end() ? 0 : n->second;
    nodes.push_back({"f" + std::to_string(f.Number),
                     kFoldersKey,
                     {FileLineToShown(f.Description.View(), TextOrigin::kQwk) +
                          (counts_ ? "  (" + Number(held) + ")" : std::string()),
                      "", "", "", ""}});
  }
  panes_.SetTree(nodes);
}

void HomeView::ShowCurrentBoard() {
  const std::int32_t bbs = session_.current_bbs;
  std::string text = "No board chosen";
  session_.registry.Read([&](const BbsTable& boards) {
    if (const BbsEntry* b = boards.Find(bbs)) {
      text = "Board: " + DisplayText(b->BbsId.View(), OriginOf(b));
      const std::string title = DisplayText(BoardTitle(*b), OriginOf(b));
      if (title != DisplayText(b->BbsId.View(), OriginOf(b))) text += " (" + title + ")";
    }
  });
  window_.SetStatusText(text);
}

void HomeView::NodeChanged(const std::string& key) {
  const NodeRef node = Parse(key);
  // Choosing a board (or a conference of one) makes it current for the view
  // commands and Search.
  if ((node.kind == NodeRef::Kind::kBoard || node.kind == NodeRef::Kind::kConference) &&
      session_.current_bbs != node.bbs) {
    session_.current_bbs = node.bbs;
    ShowCurrentBoard();
  }
  ListNode(node, std::nullopt);
}

// ---- the messages --------------------------------------------------------------

void HomeView::ListNode(const NodeRef& node, std::optional<std::size_t> keep_position) {
  using K = NodeRef::Kind;
  node_ = node;
  MessageList& list = session_.list;
  const Registry& registry = session_.registry;
  const ConfigRecord& config = session_.config;
  std::unique_ptr<View> view;
  switch (node.kind) {
    case K::kConference:
      view_kind_ = ViewKind::kRecent;
      view = std::make_unique<View>(
          BuildConferenceView(ViewKind::kRecent, list, registry, config, node.number, node.bbs));
      break;
    case K::kBoard:
      view_kind_ = ViewKind::kRecent;
      view = std::make_unique<View>(
          BuildBoardView(ViewKind::kRecent, list, registry, config, node.bbs, sort_));
      break;
    case K::kOutgoing:
      view_kind_ = ViewKind::kOutgoing;
      view = std::make_unique<View>(
          BuildBoardView(ViewKind::kOutgoing, list, registry, config, 0, sort_));
      break;
    case K::kPersonal:
      view_kind_ = ViewKind::kPersonal;
      view = std::make_unique<View>(
          BuildBoardView(ViewKind::kPersonal, list, registry, config, 0, sort_));
      break;
    case K::kFolder:
      view_kind_ = ViewKind::kFolder;
      view = std::make_unique<View>(BuildFolderView(list, node.number));
      break;
    case K::kFolders:
    case K::kNone:
      view = std::make_unique<View>(list, sort_);
      break;
  }
  if (view->key() != sort_) view->Resort(sort_);
  view_ = std::move(view);
  int current = -1;
  if (keep_position) {
    const auto& p = view_->positions();
    const auto at = std::find(p.begin(), p.end(), *keep_position);
    if (at != p.end()) current = static_cast<int>(at - p.begin());
  }
  panes_.SetTable(
      static_cast<int>(view_->size()), [this](int row, int column) { return Cell(row, column); },
      current);
  if (current < 0) panes_.SetText("");
}

std::string HomeView::Cell(int row, int column) const {
  const EntryPtr e = view_ ? view_->MessageAt(static_cast<std::size_t>(row)) : nullptr;
  if (!e) return {};
  const TextOrigin origin = OriginOfBoard(e->BbsNumber);
  switch (column) {
    case kMark:
      return MarkText(*e);
    case kNumber:
      return Number(e->MessageNumber);
    case kFrom:
      return DisplayField(e->FromName.View(), origin);
    case kTo:
      return DisplayField(e->ToName.View(), origin);
    case kSubject:
      return DisplayField(e->Subject.View(), origin);
    case kDate:
      return DateText(e->Date);
    default:
      return {};
  }
}

void HomeView::RowChanged(int row) {
  if (!view_ || row < 0) {
    panes_.SetText("");
    return;
  }
  ShowMessage(view_->MessageAt(static_cast<std::size_t>(row)));
  panes_.TableRowsChanged(row, row);
}

void HomeView::ShowMessage(const EntryPtr& e) {
  if (!e) {
    panes_.SetText("");
    return;
  }
  const TextOrigin origin = OriginOfBoard(e->BbsNumber);
  std::string shown;
  shown += "From:    " + DisplayField(e->FromName.View(), origin) + "\n";
  shown += "To:      " + DisplayField(e->ToName.View(), origin) + "\n";
  shown += "Subject: " + DisplayField(e->Subject.View(), origin) + "\n";
  shown += "Date:    " + DateText(e->Date) + "\n\n";
  TextLines lines;
  const TextRead read = session_.base.ReadMessageText(*e, lines);
  shown += ShownMessageText(lines, origin);
  if (!read.whole()) shown += "\n[" + read.problem + "]\n";
  panes_.SetText(shown);
  if (MarkShownAsRead(session_.list, *e)) {
    count_all_pending_ = true;
    StartCount();
  }
}

void HomeView::SortBy(int column) {
  static constexpr SortKey kKeys[] = {SortKey::kNumber, SortKey::kNumber,  SortKey::kFrom,
                                      SortKey::kTo,     SortKey::kSubject, SortKey::kDate};
  if (column < 0 || column > kDate || column == kMark) return;
  sort_ = kKeys[column];
  panes_.SetSortColumn(column);
  std::optional<std::size_t> keep;
  const int row = panes_.CurrentRow();
  if (view_ && row >= 0) keep = view_->positions()[static_cast<std::size_t>(row)];
  ListNode(node_, keep);
}

// ---- keys ----------------------------------------------------------------------

bool HomeView::Key(fw::Panes::Pane pane, const fw::KeyPress& key) {
  using P = fw::Panes::Pane;
  const bool plain = !key.ctrl && !key.alt;
  if (plain && key.key == ' ') {
    if (panes_.CurrentRow() >= 0 && panes_.PageText()) return true;
    NextUnread();
    return true;
  }
  if (plain && (key.key == 'N' || key.key == 'n' || key.key == 'P' || key.key == 'p')) {
    const int row = panes_.CurrentRow();
    const bool next = key.key == 'N' || key.key == 'n';
    const int to = row < 0 ? 0 : row + (next ? 1 : -1);
    if (to >= 0 && to < panes_.TableRows()) panes_.SelectRow(to);
    return true;
  }
  if (key.key == fw::kKeyEnter && plain) {
    if (pane == P::kTree) {
      const NodeRef node = Parse(panes_.CurrentNode());
      if (node.kind == NodeRef::Kind::kFolders || node.kind == NodeRef::Kind::kNone) return false;
      OpenConference(node);
      return true;
    }
    const int row = panes_.CurrentRow();
    if (row < 0) return false;
    OpenReaderAt(static_cast<std::size_t>(row));
    return true;
  }
  if (pane != P::kTable || !(key.ctrl || key.alt)) return false;
  if (const std::uint16_t option = OptionOfLetter(key.key); option != kArchiveNone) {
    Mark(option, !key.ctrl);
    return true;
  }
  if (key.alt && !key.ctrl && key.key == 'B') {
    if (view_ && !view_->empty() && services_.bulk_mark) {
      services_.bulk_mark(*view_);
      Refresh();
    }
    return true;
  }
  if (key.alt && !key.ctrl && key.key == 'P') {
    Process();
    return true;
  }
  return false;
}

void HomeView::Mark(std::uint16_t option, bool move) {
  const int row = panes_.CurrentRow();
  if (!view_ || row < 0) return;
  const EntryPtr e = view_->MessageAt(static_cast<std::size_t>(row));
  if (!e) return;
  const DateTimeParts now = CurrentClock().Now();
  session_.list.Edit(*e, [&](MessageEntry& m) {
    m.ArchiveOption = option;
    if (option == kArchiveExpire && m.ExpiryDate == 0) m.ExpiryDate = DefaultExpiryDate(now);
  });
  panes_.TableRowsChanged(row, row);
  if (move && row + 1 < panes_.TableRows()) panes_.SelectRow(row + 1);
}

void HomeView::Process() {
  if (!view_ || view_->empty()) return;
  ProcessView(*view_);
  Refresh();
}

// ---- reading -------------------------------------------------------------------

void HomeView::OpenReaderAt(std::size_t at) {
  if (!view_ || at >= view_->size() || !services_.open_reader) return;
  auto record = std::make_shared<ViewRecord>();
  record->view = std::make_unique<View>(*view_);
  record->position = at;
  record->context.kind = view_kind_;
  if (node_.kind == NodeRef::Kind::kConference) {
    // End of messages goes on into the board's next conference.
    record->context.conferences = BuildConferenceList(
        ViewKind::kRecent, session_.list, session_.registry, session_.config, node_.bbs);
    const auto& numbers = record->context.conferences.numbers;
    const auto it = std::find(numbers.begin(), numbers.end(), node_.number);
    record->context.selected =
        it == numbers.end() ? 0 : static_cast<std::size_t>(it - numbers.begin());
  } else {
    record->context.conferences = OneConferenceList(node_.bbs);
  }
  services_.open_reader(record);
  Refresh();
  // The reader may have moved on: the message it left on stays selected
  // when it is listed here.
  if (record->view && record->position < record->view->size()) {
    const std::size_t left_on = record->view->positions()[record->position];
    const auto& p = view_->positions();
    const auto it = std::find(p.begin(), p.end(), left_on);
    if (it != p.end()) panes_.SelectRow(static_cast<int>(it - p.begin()));
  }
}

void HomeView::OpenConference(const NodeRef& node) {
  if (Parse(panes_.CurrentNode()).kind != node.kind) return;
  if (!view_ || view_->empty()) return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < view_->size(); ++i) {
    const EntryPtr e = view_->MessageAt(i);
    if (e && Unread(*e)) {
      at = i;
      break;
    }
  }
  OpenReaderAt(at);
}

void HomeView::NextUnread() {
  // In the list shown, after the selected message.
  if (view_) {
    const int row = panes_.CurrentRow();
    for (std::size_t i = row < 0 ? 0 : static_cast<std::size_t>(row) + 1; i < view_->size(); ++i) {
      const EntryPtr e = view_->MessageAt(i);
      if (e && Unread(*e)) {
        panes_.SelectRow(static_cast<int>(i));
        return;
      }
    }
  }
  // Then in the next conference, in the tree's order, that has unread ones.
  if (!counts_) return;
  const std::vector<std::string> keys = panes_.TreeKeys();
  const std::string current = panes_.CurrentNode();
  auto from = std::find(keys.begin(), keys.end(), current);
  from = from == keys.end() ? keys.begin() : from + 1;
  for (auto k = from; k != keys.end(); ++k) {
    const NodeRef node = Parse(*k);
    if (node.kind != NodeRef::Kind::kConference) continue;
    const auto board = counts_->boards.find(node.bbs);
    if (board == counts_->boards.end()) continue;
    const auto conference = board->second.conferences.find(node.number);
    if (conference == board->second.conferences.end() || conference->second.unread == 0) continue;
    panes_.SelectNode(*k);  // lists it
    for (std::size_t i = 0; view_ && i < view_->size(); ++i) {
      const EntryPtr e = view_->MessageAt(i);
      if (e && Unread(*e)) {
        panes_.SelectRow(static_cast<int>(i));
        break;
      }
    }
    panes_.Focus(fw::Panes::Pane::kTable);
    return;
  }
  window_.SetStatusText("No more unread messages.");
}

void HomeView::ShowArrivals(const std::vector<std::string>& lines) {
  if (lines.empty()) {
    panes_.HideNote();
    return;
  }
  std::string text;
  for (const std::string& l : lines) {
    if (!text.empty()) text += '\n';
    text += l;
  }
  panes_.ShowNote(text);
}

}  // namespace qp
