// Message boxes and the alarm.
//
//   if (qp::fw::Question(owner, "Would you like to export them now?", "QuillPost")) Export();
//   qp::fw::Notice(owner, "No packets found.", "Import");
//   qp::fw::ErrorBox("Archiver not found.");   // the error alarm, caption "Error!"
//
// Who answers, in this order: the scripted user of a test when one is installed
// (interaction.h); on a headless platform (offscreen, or no display) nobody: the box
// is written to standard error and answered at once, questions with No; otherwise
// the user, in an application-modal box. All functions run on the GUI thread.
// Texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace qp::fw {

// Message box styles and results, numbered as the program's message boxes have always
// been numbered (notices use 0x20, questions 0x14). Shared constants; never renumber.
inline constexpr unsigned kMbOk = 0x0000;
inline constexpr unsigned kMbOkCancel = 0x0001;
inline constexpr unsigned kMbYesNoCancel = 0x0003;
inline constexpr unsigned kMbYesNo = 0x0004;
inline constexpr unsigned kMbButtonMask = 0x000F;
inline constexpr unsigned kMbQuery = 0x0010;
inline constexpr unsigned kMbWarning = 0x0020;
inline constexpr unsigned kMbInformation = 0x0030;
inline constexpr unsigned kMbError = 0x0040;
inline constexpr unsigned kMbIconMask = 0x00F0;
// The second button (No, Cancel) is the default one, which Enter presses.
inline constexpr unsigned kMbDefButton2 = 0x0100;

inline constexpr int kMbidOk = 1;
inline constexpr int kMbidCancel = 2;
inline constexpr int kMbidYes = 6;
inline constexpr int kMbidNo = 7;

enum class BoxKind { kMessage, kNotice, kQuestion, kError, kDebug };

// What a message box asks; also what the scripted user records.
struct BoxRequest {
  BoxKind kind = BoxKind::kMessage;
  std::string caption{};
  std::string text{};
  unsigned style = kMbOk;
};

enum class AlarmKind { kNote, kWarning, kError };

// Sounds the alarm (the system beep).
void Alarm(AlarmKind kind = AlarmKind::kError);

// A box with the buttons and icon of `style`; returns the id of the button pressed.
int MessageBox(QWidget* owner, std::string_view text, std::string_view caption, unsigned style);
// OK and the warning icon.
void Notice(QWidget* owner, std::string_view text, std::string_view caption);
// Yes and No and the question icon; true for Yes. With `no_by_default`, No is
// the default button (for a question whose Yes loses something).
bool Question(QWidget* owner, std::string_view text, std::string_view caption,
              bool no_by_default = false);
// Question "Are you sure?" with the given caption.
bool Confirm(std::string_view caption);
// The error alarm, then OK and the error icon under the caption "Error!".
void ErrorBox(std::string_view text);
// OK and the warning icon under the caption "Debug".
void DebugBox(std::string_view text);

// The headless answer to a box: the button a box of this style takes when nobody can
// answer it (OK, Cancel or No).
int HeadlessAnswer(unsigned style);

}  // namespace qp::fw
