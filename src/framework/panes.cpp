/*
 * Builds and runs a three-pane window part: a tree beside a table above a text, with a note bar on
 * top that can be dismissed. The owner pushes content in through calls such as SetTree, SetTable
 * and SetText, and hears about choices through the Handlers it sets. The table holds no text of
 * its own; its model asks the owner's function for each cell when the view needs it. One event
 * filter sees the keys of all panes first, moves the focus on Tab and offers other keys to the
 * owner. While `filling` is set, changes of the current node or row are not reported, so a refill
 * is told once at its end.
 */
#include "framework/panes.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "framework/dialog_internal.h"

namespace qp::fw {
namespace {

// Rows whose cells the owner gives when the view asks for them.
class CellModel final : public QAbstractTableModel {
 public:
  explicit CellModel(std::vector<std::string> headers) : headers_(std::move(headers)) {}

  // The begin and end calls must enclose both assignments, so that the view never pairs the old
  // row count with the new cell function. The reset also drops the view's current row, without a
  // signal.
  void Reset(int rows, std::function<std::string(int, int)> cell) {
    beginResetModel();
    rows_ = rows;
    cell_ = std::move(cell);
    endResetModel();
  }
  // Clamps the range to the rows that exist: with 5 rows, Changed(-2, 9) announces rows 0 to 4,
  // and Changed(7, 9) announces nothing. The row count stays as it was; adding or removing rows
  // takes a Reset.
  void Changed(int first, int last) {
    if (rows_ == 0) return;
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, columnCount({}) - 1));
  }
  // Gives an empty text when no cell function is set or the row is out of range. The column is
  // passed on unchecked, so the owner's function must cope with any column it is asked for.
  std::string Cell(int row, int column) const {
    if (!cell_ || row < 0 || row >= rows_) return {};
    return cell_(row, column);
  }

  // A flat table: a valid parent is a cell, and cells have no children, so Qt expects 0 here and
  // in columnCount.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Accessible text is the same as the text shown, so a screen reader gets the cell's content.
    // Every other role gets an empty value and so the view's defaults.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return ToQ(Cell(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    if (section < 0 || section >= static_cast<int>(headers_.size())) return {};
    return ToQ(headers_[static_cast<std::size_t>(section)]);
  }

 private:
  std::vector<std::string> headers_;
  int rows_ = 0;
  std::function<std::string(int, int)> cell_;
};

// Catches the keys of a pane before the pane handles them.
class KeyFilter final : public QObject {
 public:
  using Handler = std::function<bool(QObject* target, QKeyEvent* event)>;
  // `handler` acts on a key press, and its true keeps the key from the pane. `claims` only says
  // whether a key is wanted, and is asked earlier, when Qt is about to look for a shortcut.
  KeyFilter(Handler handler, Handler claims)
      : handler_(std::move(handler)), claims_(std::move(claims)) {}

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) return handler_(target, static_cast<QKeyEvent*>(event));
    // A list coming into the focus makes its first line current when none
    // is; here only the user chooses (Down, a click), since choosing a line
    // shows a message or makes a board current.
    if (event->type() == QEvent::FocusIn) {
      auto* view = qobject_cast<QAbstractItemView*>(target);
      if (view != nullptr && !view->currentIndex().isValid()) {
        // The event stops here and never reaches the view, so the repaint that goes with gaining
        // the focus has to be asked for.
        view->viewport()->update();
        return true;
      }
    }
    // A key the pane claims comes to it as a key press instead of running a
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride &&
        claims_(target, static_cast<QKeyEvent*>(event))) {
      // Accepting the override tells Qt not to run a shortcut; the same key then arrives as a
      // KeyPress and goes through the first branch.
      event->accept();
      return true;
    }
    return false;
  }

 private:
  Handler handler_;
  Handler claims_;
};

QStringList ToQList(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& t : texts) list.append(ToQ(t));
  return list;
}

}  // namespace

// The widgets are owned through Qt's parent links from `root`, so the raw pointers here own
// nothing. They stay usable after TakeWidget for as long as the new owner keeps the widget alive.
struct Panes::Impl {
  Handlers handlers;
  std::unique_ptr<QWidget> root;  // until taken
  QWidget* client = nullptr;
  QWidget* note_bar = nullptr;
  QLabel* note = nullptr;
  QPushButton* dismiss = nullptr;
  QSplitter* outer = nullptr;
  QSplitter* right = nullptr;
  QTreeWidget* tree = nullptr;
  QTableView* table = nullptr;
  QPointer<CellModel> model;  // null once its table is gone
  QPlainTextEdit* text = nullptr;
  std::unique_ptr<KeyFilter> filter;
  // Finds a tree item by its node key; the tree owns the items. The transparent comparison lets a
  // string_view be looked up without making a string.
  std::map<std::string, QTreeWidgetItem*, std::less<>> nodes;
  bool filling = false;  // SetTree or SetTable at work: no handler is told

  // Anything that is not one of the three panes gives kNone, the Dismiss button included, which is
  // how its keys are kept from the owner's handlers.
  Pane PaneOf(const QObject* o) const {
    if (o == tree) return Pane::kTree;
    if (o == table) return Pane::kTable;
    if (o == text) return Pane::kText;
    return Pane::kNone;
  }
  QWidget* WidgetOf(Pane p) const {
    switch (p) {
      case Pane::kTree:
        return tree;
      case Pane::kTable:
        return table;
      case Pane::kText:
        return text;
      case Pane::kNone:
        break;
    }
    return nullptr;
  }
  // Each item carries its key as user data in column 0. No item gives the empty string, which is
  // also how "no current node" is reported.
  std::string KeyOf(const QTreeWidgetItem* item) const {
    return item == nullptr ? std::string() : ToUtf8(item->data(0, Qt::UserRole).toString());
  }

  // Tab order: tree, table, text, then the note's button when it shows.
  void MoveFocus(QObject* from, bool back) {
    std::vector<QWidget*> order = {tree, table, text};
    // isHidden tells whether the bar itself was hidden, whatever the state of the window around
    // it, so the order is right even before the window is shown.
    if (!note_bar->isHidden()) order.push_back(dismiss);
    auto at = std::find(order.begin(), order.end(), from);
    const std::size_t i = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
    const std::size_t n = order.size();
    // Steps round the ring. With three entries, going back from the tree gives (0 + 3 - 1) % 3 =
    // 2, the text, and forward from the text (2 + 1) % 3 = 0, the tree. Adding n before
    // subtracting keeps the unsigned index from wrapping below zero.
    order[back ? (i + n - 1) % n : (i + 1) % n]->setFocus(Qt::TabFocusReason);
  }

  bool Key(QObject* target, QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
      // Tab with Ctrl or Alt is not a move between panes and is passed on.
      if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
      // Going back may arrive as Backtab or as Tab with Shift held, so both are accepted.
      MoveFocus(target,
                event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) != 0);
      return true;
    }
    const Pane pane = PaneOf(target);
    if (pane == Pane::kNone || !handlers.key) return false;
    const std::optional<KeyPress> key = KeyFromQt(*event);
    // A key that KeyFromQt cannot express is left to the widget, as is one the owner's handler
    // turns down with false.
    return key && handlers.key(pane, *key);
  }

  // Answers for the same targets and keys as Key but must not act, as the key press itself is
  // still to come.
  bool Claims(QObject* target, QKeyEvent* event) const {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) return true;
    const Pane pane = PaneOf(target);
    if (pane == Pane::kNone || !handlers.claims) return false;
    const std::optional<KeyPress> key = KeyFromQt(*event);
    return key && handlers.claims(pane, *key);
  }
};

Panes::Panes(const Layout& layout) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  // The filter is also the context of every connection: when the panes go
  // before their widgets (the frame keeps them), nothing calls here any more.
  m.filter = std::make_unique<KeyFilter>(
      [this](QObject* target, QKeyEvent* event) { return impl_->Key(target, event); },
      [this](QObject* target, QKeyEvent* event) { return impl_->Claims(target, event); });
  m.root = std::make_unique<QWidget>();
  m.client = m.root.get();
  auto* column = new QVBoxLayout(m.client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m.note_bar = new QWidget;
  auto* bar = new QHBoxLayout(m.note_bar);
  m.note = new QLabel;
  m.note->setWordWrap(true);
  // Plain text, so that markup characters in a note are shown as they are instead of being
  // rendered.
  m.note->setTextFormat(Qt::PlainText);
  m.note->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m.dismiss = new QPushButton(QStringLiteral("&Dismiss"));
  // The & in the label makes Alt+D press the button; the accessible name is given apart so that it
  // holds only the word.
  m.dismiss->setAccessibleName(QStringLiteral("Dismiss"));
  m.dismiss->setToolTip(QStringLiteral("Hide this note (Alt+D)"));
  bar->addWidget(m.note, 1);
  bar->addWidget(m.dismiss, 0, Qt::AlignTop);
  m.note_bar->setAccessibleName(QStringLiteral("What arrived"));
  // Hidden explicitly from the start, so that showing the window does not bring up an empty note.
  m.note_bar->hide();
  QObject::connect(m.dismiss, &QPushButton::clicked, m.filter.get(), [this] {
    // Hidden before the owner is told, so a handler that shows another note does not have it
    // hidden again.
    HideNote();
    if (impl_->handlers.note_dismissed) impl_->handlers.note_dismissed();
  });
  column->addWidget(m.note_bar);

  m.tree = new QTreeWidget;
  m.tree->setColumnCount(static_cast<int>(layout.tree_columns.size()));
  m.tree->setHeaderLabels(ToQList(layout.tree_columns));
  m.tree->setAccessibleName(ToQ(layout.tree_name));
  m.tree->setUniformRowHeights(true);
  m.tree->setTextElideMode(Qt::ElideRight);
  // The names take what they need (a long one scrolls); the counts are
  // narrow.
  m.tree->header()->setStretchLastSection(false);
  m.tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  for (int c = 1; c < m.tree->columnCount(); ++c)
    m.tree->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);

  m.model = new CellModel(layout.table_columns);
  m.table = new QTableView;
  m.table->setModel(m.model.data());
  // setModel does not take ownership. With the table as parent the model is deleted along with it,
  // and the QPointer in Impl then turns null.
  m.model->setParent(m.table);
  m.table->setAccessibleName(ToQ(layout.table_name));
  m.table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m.table->setSelectionMode(QAbstractItemView::SingleSelection);
  m.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab moves between panes in MoveFocus, not from cell to cell.
  m.table->setTabKeyNavigation(false);
  m.table->setTextElideMode(Qt::ElideRight);
  m.table->setWordWrap(false);
  m.table->verticalHeader()->hide();
  m.table->verticalHeader()->setDefaultSectionSize(m.table->fontMetrics().height() + 4);
  m.table->horizontalHeader()->setSectionsClickable(true);
  m.table->horizontalHeader()->setHighlightSections(false);
  m.table->horizontalHeader()->setStretchLastSection(false);
  m.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  const int character = m.table->fontMetrics().averageCharWidth();
  // A positive width counts characters, zero or less means the column stretches. With an average
  // character of 7 pixels, a width of 10 gives 7 * 10 + 12 = 82 pixels. Columns without an entry
  // keep the interactive mode set above.
  for (std::size_t c = 0; c < layout.table_widths.size(); ++c) {
    const int column = static_cast<int>(c);
    if (layout.table_widths[c] > 0) {
      m.table->horizontalHeader()->resizeSection(column, character * layout.table_widths[c] + 12);
    } else {
      m.table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
  }
  QObject::connect(m.table->horizontalHeader(), &QHeaderView::sectionClicked, m.filter.get(),
                   [this](int column) {
                     if (impl_->handlers.header_clicked) impl_->handlers.header_clicked(column);
                   });

  m.text = new QPlainTextEdit;
  m.text->setReadOnly(true);
  m.text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m.text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  m.text->setAccessibleName(ToQ(layout.text_name));
  // Must follow setReadOnly, which chooses interaction flags of its own. Keyboard selection is
  // added so that text can be marked and copied without a mouse.
  m.text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

  m.right = new QSplitter(Qt::Vertical);
  m.right->addWidget(m.table);
  m.right->addWidget(m.text);
  // Extra height is shared 2 to 3 between table and text when the window grows; the sizes set
  // below are only the start.
  m.right->setStretchFactor(0, 2);
  m.right->setStretchFactor(1, 3);
  m.right->setChildrenCollapsible(false);
  m.outer = new QSplitter(Qt::Horizontal);
  m.outer->addWidget(m.tree);
  m.outer->addWidget(m.right);
  m.outer->setStretchFactor(0, 1);
  m.outer->setStretchFactor(1, 3);
  m.outer->setChildrenCollapsible(false);
  // The tree's counts need room beside its names.
  m.outer->setSizes({380, 620});
  m.right->setSizes({260, 340});
  column->addWidget(m.outer, 1);
  m.client->setFocusProxy(m.tree);  // the panes are entered at the tree

  QObject::connect(m.tree, &QTreeWidget::currentItemChanged, m.filter.get(),
                   [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                     if (impl_->filling || !impl_->handlers.node_changed) return;
                     impl_->handlers.node_changed(impl_->KeyOf(item));
                   });
  // The selection model exists only once setModel has run, and a further setModel would replace it
  // and lose this connection. The signal is about rows: moving to another column of the same row
  // reports nothing.
  QObject::connect(m.table->selectionModel(), &QItemSelectionModel::currentRowChanged,
                   m.filter.get(), [this](const QModelIndex& current, const QModelIndex&) {
                     if (impl_->filling || !impl_->handlers.row_changed) return;
                     impl_->handlers.row_changed(current.isValid() ? current.row() : -1);
                   });

  // Dismiss gets the filter too, so that Tab can leave it again and go on round the panes.
  for (QWidget* w : {static_cast<QWidget*>(m.tree), static_cast<QWidget*>(m.table),
                     static_cast<QWidget*>(m.text), static_cast<QWidget*>(m.dismiss)}) {
    w->installEventFilter(m.filter.get());
  }
}

// The filter goes with the panes; Qt drops a deleted event filter and the
// connections whose context it was.
Panes::~Panes() {
  // A table that outlives the panes asks nobody for its cells.
  if (impl_->model) impl_->model->Reset(0, {});
}

void Panes::SetHandlers(Handlers handlers) { impl_->handlers = std::move(handlers); }

// Hands the widget over to the caller, who then owns it. The pointer is given once: a second call
// returns null.
QWidget* Panes::TakeWidget() { return impl_->root.release(); }

// Items are matched by key and reused, so a refresh keeps what the view knows about them, such as
// whether they are expanded. A parent has to stand before its children in `nodes`, because it is
// looked up among the nodes already placed.
void Panes::SetTree(const std::vector<Node>& nodes) {
  Impl& m = *impl_;
  // Read before anything changes, to be compared at the end; the signals in between are held back
  // by `filling`.
  const std::string before = CurrentNode();
  m.filling = true;
  std::map<std::string, QTreeWidgetItem*, std::less<>> kept;
  for (const Node& n : nodes) {
    QTreeWidgetItem* item = nullptr;
    if (auto at = m.nodes.find(n.key); at != m.nodes.end()) {
      item = at->second;
      m.nodes.erase(at);
    }
    QTreeWidgetItem* parent = nullptr;
    if (!n.parent.empty()) {
      auto p = kept.find(n.parent);
      if (p == kept.end()) continue;  // its parent is not listed: neither is it
      parent = p->second;
    }
    if (item != nullptr && item->parent() != parent) {
      // Moved under another parent: made anew.
      delete item;
      item = nullptr;
    }
    if (item == nullptr) {
      item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m.tree);
      item->setData(0, Qt::UserRole, ToQ(n.key));
      // Top-level nodes are opened only when first made, so one the user has since closed stays
      // closed on the next refresh.
      if (parent == nullptr) item->setExpanded(true);
    }
    for (std::size_t c = 0; c < n.cells.size(); ++c) {
      const int column = static_cast<int>(c);
      const QString text = ToQ(n.cells[c]);
      // Setting only texts that differ spares the view needless updates when a refresh changes few
      // counts.
      if (item->text(column) != text) item->setText(column, text);
      if (c > 0) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    kept.emplace(n.key, item);
  }
  // What is left was not listed: children go with their parents.
  for (auto& [key, item] : m.nodes) {
    (void)key;
    bool parent_gone = false;
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) {
      if (m.nodes.count(m.KeyOf(p)) != 0) parent_gone = true;
    }
    if (!parent_gone) delete item;
  }
  m.nodes = std::move(kept);
  // Each parent's children stand in the order given.
  std::map<QTreeWidgetItem*, int> next_index;  // null: the top level
  for (const Node& n : nodes) {
    auto at = m.nodes.find(n.key);
    if (at == m.nodes.end()) continue;
    QTreeWidgetItem* item = at->second;
    QTreeWidgetItem* parent = item->parent();
    // Counts up separately for each parent, starting at 0. If the children stand as A, B, C and
    // are listed as C, A, B, then C moves from 2 to 0, after which A is found at 1 and B at 2 and
    // neither is touched.
    const int want = next_index[parent]++;
    const int index = parent ? parent->indexOfChild(item) : m.tree->indexOfTopLevelItem(item);
    if (index == want) continue;
    // Taking an item out of the tree loses its expanded state and its place as the current item,
    // so both are noted first and set again after the insertion.
    const bool expanded = item->isExpanded();
    const bool current = m.tree->currentItem() == item;
    if (parent != nullptr) {
      parent->insertChild(want, parent->takeChild(index));
    } else {
      m.tree->insertTopLevelItem(want, m.tree->takeTopLevelItem(index));
    }
    item->setExpanded(expanded);
    if (current) m.tree->setCurrentItem(item);
  }
  m.filling = false;
  // Compares keys and reports at most once, however many times the current item changed on the
  // way. `filling` is already off, so what the handler itself selects is reported as usual.
  if (CurrentNode() != before && m.handlers.node_changed) m.handlers.node_changed(CurrentNode());
}

std::string Panes::CurrentNode() const { return impl_->KeyOf(impl_->tree->currentItem()); }

// Returns false for an unknown key and leaves the selection alone. The owner is told through the
// tree's signal, so choosing the node that is already current reports nothing, unlike SelectRow.
bool Panes::SelectNode(std::string_view key) {
  auto at = impl_->nodes.find(key);
  if (at == impl_->nodes.end()) return false;
  impl_->tree->setCurrentItem(at->second);
  return true;
}

void Panes::SetTable(int rows, std::function<std::string(int, int)> cell, int current) {
  Impl& m = *impl_;
  m.filling = true;
  m.model->Reset(rows, std::move(cell));
  // With no current row left, SelectRow below sees a real change even for the same row number as
  // before, so row_changed is called once through the signal. When `current` is out of range it is
  // called with -1 instead.
  m.table->setCurrentIndex(QModelIndex());
  m.filling = false;
  if (current >= 0 && current < rows) {
    SelectRow(current);
  } else if (m.handlers.row_changed) {
    m.handlers.row_changed(-1);
  }
}

// For new contents in the same rows; the current row and the scroll position stay. A different
// number of rows needs SetTable.
void Panes::TableRowsChanged(int first, int last) { impl_->model->Changed(first, last); }

int Panes::CurrentRow() const {
  const QModelIndex i = impl_->table->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void Panes::SelectRow(int row) {
  Impl& m = *impl_;
  if (row < 0 || row >= m.model->rowCount({})) return;
  const QModelIndex i = m.model->index(row, 0);
  // Has to be read before the row is set. Qt signals only a change of row, so when the row is
  // already current the handler is called directly below; in either case it is told once.
  const bool already = m.table->currentIndex().row() == row;
  m.table->setCurrentIndex(i);
  m.table->scrollTo(i);
  // Chosen again (after the rows were listed anew): shown again.
  if (already && m.handlers.row_changed) m.handlers.row_changed(row);
}

int Panes::TableRows() const { return impl_->model->rowCount({}); }

void Panes::SetSortColumn(int column) {
  QHeaderView* h = impl_->table->horizontalHeader();
  // Only the arrow in the header is set, and always ascending; no rows are sorted here. The order
  // is up to the owner, who learns of clicks through header_clicked. A negative column hides the
  // arrow.
  h->setSortIndicatorShown(column >= 0);
  if (column >= 0) h->setSortIndicator(column, Qt::AscendingOrder);
}

void Panes::SetText(std::string_view text) {
  impl_->text->setPlainText(ToQ(text));
  impl_->text->verticalScrollBar()->setValue(0);
}

// False means the end was already showing, or the text fits without scrolling. The scroll bar
// limits the value itself: with a maximum of 50 and a page of 20, a call at 40 stops at 50 and
// returns true, and the next returns false.
bool Panes::PageText() {
  QScrollBar* bar = impl_->text->verticalScrollBar();
  if (bar->value() >= bar->maximum()) return false;
  bar->setValue(bar->value() + bar->pageStep());
  return true;
}

void Panes::ShowNote(std::string_view text) {
  impl_->note->setText(ToQ(text));
  impl_->note_bar->show();
}

void Panes::HideNote() {
  // Asked before hiding, because Qt takes the focus away from a widget that is hidden. The tree
  // gets it only if the button had it, so a user working in another pane is not disturbed.
  const bool had_focus = impl_->dismiss->hasFocus();
  impl_->note_bar->hide();
  if (had_focus) impl_->tree->setFocus(Qt::OtherFocusReason);
}

bool Panes::NoteShowing() const { return !impl_->note_bar->isHidden(); }

std::string Panes::NoteText() const { return ToUtf8(impl_->note->text()); }

void Panes::Focus(Pane pane) {
  if (QWidget* w = impl_->WidgetOf(pane)) w->setFocus(Qt::OtherFocusReason);
}

// kNone also when the focus is on the Dismiss button, outside the panes or nowhere.
Panes::Pane Panes::Focused() const {
  const QWidget* w = QApplication::focusWidget();
  return impl_->PaneOf(w);
}

// Four numbers in the order SetSizes takes them: widths of the tree and the right side, then
// heights of the table and the text.
std::vector<int> Panes::Sizes() const {
  std::vector<int> sizes;
  for (int s : impl_->outer->sizes()) sizes.push_back(s);
  for (int s : impl_->right->sizes()) sizes.push_back(s);
  return sizes;
}

void Panes::SetSizes(const std::vector<int>& sizes) {
  // All or nothing: a list of another length, or with any size of zero or less, changes neither
  // splitter. The check runs through before the first one is set.
  if (sizes.size() != 4) return;
  for (int s : sizes) {
    if (s <= 0) return;
  }
  impl_->outer->setSizes({sizes[0], sizes[1]});
  impl_->right->setSizes({sizes[2], sizes[3]});
}

std::string Panes::TreeCell(std::string_view key, int column) const {
  auto at = impl_->nodes.find(key);
  return at == impl_->nodes.end() ? std::string() : ToUtf8(at->second->text(column));
}

// Asks the model and so the owner's function, not what is painted; a row out of range gives an
// empty text.
std::string Panes::TableCell(int row, int column) const { return impl_->model->Cell(row, column); }

std::string Panes::Text() const { return ToUtf8(impl_->text->toPlainText()); }

std::vector<std::string> Panes::TreeKeys() const {
  std::vector<std::string> keys;
  // Visits each node before its children, in the order the tree shows them, and includes those
  // under a collapsed parent.
  for (QTreeWidgetItemIterator it(impl_->tree); *it != nullptr; ++it) {
    keys.push_back(impl_->KeyOf(*it));
  }
  return keys;
}

// Delivers the key at once through the event filter, as a typed one would be, but without the
// shortcut step before it, so `claims` is not asked. sendEvent does not take ownership, so the
// event is freed here.
void Panes::PressKey(Pane pane, const KeyPress& key) {
  QWidget* w = impl_->WidgetOf(pane);
  if (w == nullptr) return;
  std::unique_ptr<QKeyEvent> event = KeyToQt(key);
  QApplication::sendEvent(w, event.get());
}

}  // namespace qp::fw
