// ColumnList: the list box with columns (dialog_template.h, "Columns").
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <algorithm>

#include "framework/dialog_internal.h"

namespace qp::fw {
namespace {

// What the last column asks for beyond the others, and what it keeps at
// least when the list is too narrow for all, in characters.
constexpr int kLastColumnWanted = 40;
constexpr int kLastColumnLeast = 12;
// A column made narrower keeps at least this many characters.
constexpr int kColumnLeast = 3;

QStringList Columns(const QString& text, int count) {
  QStringList parts = text.split(QLatin1Char(kColumnSeparator));
  if (parts.size() > count) {
    // The last column takes the rest; a tab inside a text is a blank there.
    const QStringList rest = parts.mid(count - 1);
    parts = parts.mid(0, count - 1);
    parts.append(rest.join(QLatin1Char(' ')));
  }
  while (parts.size() < count) parts.append(QString());
  return parts;
}

}  // namespace

ColumnList::ColumnList(QWidget* parent, std::span<const ListColumn> columns,
                       std::function<void()> on_enter)
    : QTreeWidget(parent), on_enter_(std::move(on_enter)) {
  setColumnCount(int(columns.size()));
  QStringList titles;
  for (const ListColumn& c : columns) {
    titles.append(ToQ(c.title));
    widths_.push_back(c.width);
  }
  setHeaderLabels(titles);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);  // a long list lays out at once
  setAllColumnsShowFocus(true);
  setTextElideMode(Qt::ElideRight);  // "…" where a text is cut
  header()->setStretchLastSection(true);
  header()->setSectionsMovable(false);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  ApplyWidths();
  // The last column follows the list's width; a drag on another's edge is the user's.
  connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
    if (!applying_ && column + 1 < columnCount()) user_widths_ = true;
  });
  // Not `itemActivated`: styles that activate on a single click would open what
  // the user only meant to select.
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { on_enter_(); });
}

void ColumnList::ApplyWidths() {
  if (user_widths_) return;
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // The cell's margins either side of its text.
  const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) +
                      fontMetrics().horizontalAdvance(QLatin1Char(' '));
  std::vector<int> wanted;
  int total = 0;
  for (int i = 0; i + 1 < int(widths_.size()); ++i) {
    wanted.push_back(widths_[std::size_t(i)] * digit + margins);
    total += wanted.back();
  }
  wanted_total_ = total;
  // The room beside the last column's few characters, a scroll bar counted in.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const int room = width() - 2 * frameWidth() - bar - kLastColumnLeast * digit;
  const bool shrink = isVisible() && total > room && total > 0;
  applying_ = true;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    int w = wanted[i];
    if (shrink) w = std::max(kColumnLeast * digit + margins, int(qint64(w) * room / total));
    setColumnWidth(int(i), w);
  }
  applying_ = false;
  updateGeometry();
}

void ColumnList::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  ApplyWidths();
}

QSize ColumnList::sizeHint() const {
  QSize hint = QTreeWidget::sizeHint();
  int wanted = wanted_total_;
  wanted += kLastColumnWanted * fontMetrics().horizontalAdvance(QLatin1Char('0'));
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  wanted += 2 * frameWidth() + bar;
  // What the screen leaves beside the dialog's frame and margins.
  const QScreen* s = screen();
  const int room = s != nullptr ? s->availableGeometry().width() - 80 : 560;
  hint.setWidth(std::max(hint.width(), std::min(wanted, room)));
  return hint;
}

QString ColumnList::RowText(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr) return {};
  QStringList parts;
  for (int i = 0; i < columnCount(); ++i) parts.append(item->text(i));
  return parts.join(QLatin1Char(kColumnSeparator));
}

void ColumnList::SetRowText(int row, const QString& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (item == nullptr) return;
  const QStringList parts = Columns(text, columnCount());
  for (int i = 0; i < columnCount(); ++i) item->setText(i, parts[i]);
}

void ColumnList::InsertRow(int row, const QString& text) {
  insertTopLevelItem(row, new QTreeWidgetItem(Columns(text, columnCount())));
}

void ColumnList::AppendRows(const std::vector<std::string>& texts) {
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(texts.size()));
  for (const std::string& text : texts)
    items.append(new QTreeWidgetItem(Columns(ToQ(text), columnCount())));
  addTopLevelItems(items);  // one insertion for the view to take in
}

void ColumnList::SetCurrentRow(int row) {
  QTreeWidgetItem* item = row < 0 ? nullptr : topLevelItem(row);
  if (item == nullptr) {
    clearSelection();
    setCurrentItem(nullptr);
    return;
  }
  setCurrentItem(item);
  scrollToItem(item);
}

void ColumnList::ActivateRow(int index) {
  SetCurrentRow(index);
  on_enter_();
}

void ColumnList::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && currentItem() != nullptr && currentItem()->isSelected()) {
    on_enter_();
    event->accept();  // not on to the dialog's default button
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void ColumnList::changeEvent(QEvent* event) {
  QTreeWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    user_widths_ = false;  // widths in characters of another font
    ApplyWidths();
  }
}

}  // namespace qp::fw
