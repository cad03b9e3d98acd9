/*
 * Turns each kind of message box into a BoxRequest and has it answered in one place, ShowBox. The
 * helpers differ only in the kind, caption and style bits they pass, and in ErrorBox sounding the
 * alarm first. ShowBox returns a kMbid value whichever way the answer came, so callers need not
 * know whether a person gave it. Alarm makes the same choice between scripted, headless and real
 * use.
 */
#include "framework/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <cstdio>

#include "framework/interaction.h"

namespace qp::fw {
namespace {

QString Utf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const char* ButtonName(int id) {
  switch (id) {
    case kMbidOk:
      return "OK";
    case kMbidCancel:
      return "Cancel";
    case kMbidYes:
      return "Yes";
    default:
      return "No";
  }
}

int ShowBox(QWidget* owner, const BoxRequest& request) {
  // Asked before the headless check, so a scripted test on an offscreen platform still gives its
  // own answers.
  if (Interaction* i = CurrentInteraction()) return i->AnswerBox(request);
  if (IsHeadless()) {
    const int answer = HeadlessAnswer(request.style);
    const unsigned buttons = request.style & kMbButtonMask;
    // With OK as the only button the answer says nothing, so it is printed only for boxes that
    // offer a choice.
    if (buttons == kMbOk) {
      std::fprintf(stderr, "QuillPost: %s: %s\n", request.caption.c_str(), request.text.c_str());
    } else {
      std::fprintf(stderr, "QuillPost: %s: %s [answered %s]\n", request.caption.c_str(),
                   request.text.c_str(), ButtonName(answer));
    }
    std::fflush(stderr);
    return answer;
  }

  QMessageBox box(owner);
  // Blocks the program's other windows even when owner is null, as it is for Confirm and ErrorBox.
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowTitle(Utf8(request.caption));
  box.setText(Utf8(request.text));
  switch (request.style & kMbIconMask) {
    case kMbQuery:
      box.setIcon(QMessageBox::Question);
      break;
    case kMbWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case kMbInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case kMbError:
      box.setIcon(QMessageBox::Critical);
      break;
    default:
      break;
  }
  switch (request.style & kMbButtonMask) {
    case kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case kMbYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // Qt is asked for the button's role rather than its position, because the order of buttons
  // differs between platforms. For OK and Cancel this picks Cancel, for Yes and No it picks No.
  if ((request.style & kMbDefButton2) != 0) {
    const auto buttons = box.buttons();
    for (QAbstractButton* b : buttons) {
      const auto role = box.standardButton(b);
      if (role == QMessageBox::No || role == QMessageBox::Cancel) {
        box.setDefaultButton(static_cast<QPushButton*>(b));
        break;
      }
    }
  }
  switch (box.exec()) {
    case QMessageBox::Ok:
      return kMbidOk;
    case QMessageBox::Yes:
      return kMbidYes;
    case QMessageBox::No:
      return kMbidNo;
    default:
      return kMbidCancel;
  }
}

BoxRequest Request(BoxKind kind, std::string_view text, std::string_view caption, unsigned style) {
  // Copies both texts, so the request does not depend on the caller's buffers and c_str() gives
  // the terminated strings that fprintf needs.
  return BoxRequest{kind, std::string(caption), std::string(text), style};
}

}  // namespace

// Never gives Yes, so Question and Confirm return false when nobody can answer.
int HeadlessAnswer(unsigned style) {
  switch (style & kMbButtonMask) {
    case kMbOk:
      return kMbidOk;
    case kMbYesNo:
    case kMbYesNoCancel:
      return kMbidNo;
    default:
      return kMbidCancel;
  }
}

void Alarm(AlarmKind kind) {
  if (Interaction* i = CurrentInteraction()) {
    i->AlarmSounded(kind);
    return;
  }
  if (!IsHeadless()) QApplication::beep();
}

int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, unsigned style) {
  return ShowBox(owner, Request(BoxKind::kMessage, text, caption, style));
}

void Notice(QWidget* owner, std::string_view text, std::string_view caption) {
  ShowBox(owner, Request(BoxKind::kNotice, text, caption, kMbOk | kMbWarning));
}

bool Question(QWidget* owner, std::string_view text, std::string_view caption, bool no_by_default) {
  // Buttons, icon and default sit in separate bits: 0x04 | 0x10 is 0x14, and no_by_default makes
  // it 0x114. The masks in ShowBox take them apart again.
  const unsigned style = kMbYesNo | kMbQuery | (no_by_default ? kMbDefButton2 : 0);
  return ShowBox(owner, Request(BoxKind::kQuestion, text, caption, style)) == kMbidYes;
}

bool Confirm(std::string_view caption) { return Question(nullptr, "Are you sure?", caption); }

void ErrorBox(std::string_view text) {
  // Sounded first because ShowBox returns only after the box is answered.
  Alarm(AlarmKind::kError);
  ShowBox(nullptr, Request(BoxKind::kError, text, "Error!", kMbOk | kMbError));
}

void DebugBox(std::string_view text) {
  ShowBox(nullptr, Request(BoxKind::kDebug, text, "Debug", kMbOk | kMbWarning));
}

}  // namespace qp::fw
