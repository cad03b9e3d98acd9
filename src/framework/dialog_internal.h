// Inside a Dialog: its Qt window, its controls by id, and the paths by which user
// actions reach the dialog procedure. Shared by dialog*.cpp only.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <map>
#include <memory>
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
  Dialog::Impl* impl_;  // null once the Dialog has let go of this window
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

struct ControlState {
  ControlKind kind;
  QWidget* widget;  // owned by the dialog window
  unsigned style;
  int limit;
};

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
  int in_proc = 0;  // calls into the procedure now running (they nest)
  int result = kIdCancel;
  int cancel_id = kIdCancel;  // the command Escape gives
  QPointer<DialogWindow> window;
  std::map<int, ControlState> controls;

  // Counts a call into the procedure for its scope.
  struct InProc {
    explicit InProc(Impl& impl) : impl_(impl) { ++impl_.in_proc; }
    ~InProc() { --impl_.in_proc; }
    Impl& impl_;
  };

  void Notify(int id, qp::fw::Notify what);
  // A push button, a posted command or Escape.
  void OnCommand(int id, std::any& payload);
  void ScheduleDeletion();
  void OnWindowGone();
  // The id of the control that is or contains `w`, or kNoId.
  int IdOf(const QWidget* w) const;
  // Creates the widgets and layouts of the template (dialog_layout.cpp).
  void Build(std::string_view title);

  const ControlState* Find(int id) const;
  ControlState* Find(int id);
};

}  // namespace qp::fw
