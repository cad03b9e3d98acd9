// Inside a Dialog: its Qt window, its controls by id, and the paths by which user
// actions reach the dialog procedure. Shared by dialog*.cpp only. GUI thread only.
#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QTreeWidget>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialog.h"

namespace qp::fw {

inline QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string ToUtf8(const QString& s) {
  const QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The Qt window of a dialog: Escape and the close button become the cancel command.
class DialogWindow : public QDialog {
 public:
  DialogWindow(Dialog::Impl* impl, QWidget* owner) : QDialog(owner), impl_(impl) {}
  ~DialogWindow() override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  QPoint last_context_pos_;                // the last pop-up request seen,
  QPointer<QWidget> last_context_widget_;  // and where
  Dialog::Impl* impl_;                     // null once the Dialog has let go of this window

 protected:
  bool event(QEvent* event) override;
};

// A spin button over a list of texts (or plain numbers when the list is empty).
class ValueSpin : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  void SetValues(std::vector<QString> values);
  const std::vector<QString>& values() const { return values_; }
  // The value whose text is `text`, or the current value when there is none.
  int ValueOf(const QString& text) const { return valueFromText(text); }

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;

 private:
  std::vector<QString> values_;
};

// A list box: as wide as its longest item (up to the screen), and activated by a
// double click or by Enter on its current item. Enter that activates goes no
// further, so the dialog's default button does not fire as well.
class ListBox : public QListWidget {
 public:
  ListBox(QWidget* parent, std::function<void()> on_enter);
  ~ListBox() override;
  QSize sizeHint() const override;
  // Makes row `index` current and activates it, as a double click does.
  void ActivateRow(int index);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int WidestItemWidth() const;

  std::function<void()> on_enter_;
  mutable int content_width_ = -1;  // the widest item's, -1 when to be measured again
};

// A list box with columns (dialog_template.h, "Columns"): a row of column titles
// over the items, each column as wide as the template says in characters of the
// list's font, and a text too long for its column cut with "…". Activated like a
// ListBox. Rows are addressed by index, as in a ListBox.
class ColumnList : public QTreeWidget {
 public:
  ColumnList(QWidget* parent, std::span<const ListColumn> columns, std::function<void()> on_enter);
  QSize sizeHint() const override;
  int count() const { return topLevelItemCount(); }
  // The row's columns joined by kColumnSeparator; SetRowText and InsertRow take
  // that form (a text with fewer columns leaves the rest empty; the last column
  // takes what is beyond it, tabs made blanks).
  QString RowText(int row) const;
  void SetRowText(int row, const QString& text);
  void InsertRow(int row, const QString& text);
  void AppendRows(const std::vector<std::string>& texts);
  QTreeWidgetItem* Row(int row) const { return topLevelItem(row); }
  void SetCurrentRow(int row);  // -1: none
  void ActivateRow(int index);
  // The widths from the template, in the list's font; in a list too narrow for
  // them and some of the last column, the columns give up room in proportion to
  // their widths. Once the user has dragged a column's edge the widths are the
  // user's, until the font changes.
  void ApplyWidths();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<int> widths_;  // characters; 0 for the last column
  std::function<void()> on_enter_;
  int wanted_total_ = 0;      // the columns but the last, at the template's widths
  bool applying_ = false;     // ApplyWidths is setting the widths
  bool user_widths_ = false;  // the user has dragged a column's edge
};

// A multi-line edit: it asks for room for kTextColumns by kTextRows characters of
// its font (message text is laid out for 80 columns), and can be made smaller.
class TextArea : public QPlainTextEdit {
 public:
  static constexpr int kTextColumns = 80;
  static constexpr int kTextRows = 20;
  using QPlainTextEdit::QPlainTextEdit;
  QSize sizeHint() const override;
};

// Cuts a multi-line edit's text to `limit` characters (0: none); true when it cut.
// What does not fit goes from the end of the text just added, [added_from,
// added_to), when that holds enough, else from the end of the text. Counts in the
// document, so that a keystroke never copies the text.
bool CutToLimit(QPlainTextEdit* edit, int limit, int added_from = 0, int added_to = 0);

// A label's, tip's or frame's text as an accessible name: without the mnemonic
// mark, the closing colon and blanks around it.
QString PlainName(std::string_view text);

struct ControlState {
  ControlKind kind;
  QWidget* widget;  // owned by the dialog window
  unsigned style;
  int limit;
  // Its accessible name while it shows no text of its own (dialog_template.h):
  // a static or group box whose text is set empty takes it.
  QString name{};
};

// What the layer does with a control of one kind: how it makes the widget, and how
// the control's text is set and read. One row per ControlKind (dialog_kinds.cpp).
struct KindOps {
  QWidget* (*make)(Dialog::Impl& impl, const qp::fw::Control& c, QWidget* parent);
  void (*set_text)(ControlState& c, const QString& text);
  QString (*text)(const ControlState& c);
};
const KindOps& OpsOf(ControlKind kind);

struct Dialog::Impl {
  Dialog* self = nullptr;
  int template_id = 0;
  std::span<const qp::fw::Control> controls_template;
  DialogProc* proc = nullptr;
  std::unique_ptr<DialogProc> owned_proc;  // modeless dialogs only
  bool modal = true;
  bool initialised = false;  // notifications flow once Init has returned
  bool dismissed = false;
  bool deletion_scheduled = false;
  bool center_on_show = false;      // Center() before the window was shown
  bool activation_pending = false;  // an Activated call is queued
  int in_proc = 0;                  // calls into the procedure now running (they nest)
  int result = kIdCancel;
  int cancel_id = kIdCancel;  // the command Escape gives
  QPointer<DialogWindow> window;
  // The controls but the button row, in the window's outer layout; wrapped in a
  // scroll area when they would not fit on the screen (PrepareToShow).
  QWidget* content = nullptr;
  std::map<int, ControlState> controls;
  // How often each control's text has been set: a note (SetTextFor) is taken
  // away only while its text is the last one set.
  std::map<int, unsigned> text_generation;
  std::vector<QWidget*> widgets;  // one per control of the template, in its order

  // Counts a call into the procedure for its scope.
  struct InProc {
    explicit InProc(Impl& impl) : impl_(impl) { ++impl_.in_proc; }
    ~InProc() { --impl_.in_proc; }
    Impl& impl_;
  };

  void Notify(int id, qp::fw::Notify what);
  // A push button, a posted command or Escape.
  void OnCommand(int id, std::any& payload);
  // The window became active: queues one call of the procedure's Activated.
  void OnActivated();
  // F1 or a kHelp button: the help for control `id` (kNoId: the window's).
  void ShowHelp(int id);
  void ScheduleDeletion();
  void OnWindowGone();
  // Gives the window the size its content asks for, within the screen's free
  // area (the controls scroll when even their smallest size does not fit), and
  // centres it when asked to; then shows it (modeless) or leaves that to exec
  // (modal).
  void PrepareToShow();
  // The id of the control that is or contains `w`, or kNoId.
  int IdOf(const QWidget* w) const;
  // Creates the widgets and layouts of the template (dialog_layout.cpp).
  void Build(std::string_view title);

  const ControlState* Find(int id) const;
  ControlState* Find(int id);
  // Find for the by-id helpers: an id the template does not have is reported as the
  // procedure's fault (dialog.h) and gives null.
  const ControlState* Lookup(int id, const char* operation) const;
  ControlState* Lookup(int id, const char* operation);
};

}  // namespace qp::fw
