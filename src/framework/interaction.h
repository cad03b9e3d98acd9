// The seam between the window layer and whoever answers it instead of a person.
//
// Message boxes, file and font dialogs, the alarm and modal dialogs ask the installed
// `Interaction` first; modeless dialogs and faults of dialog procedures (an unknown
// control id) are reported to it. Tests install one (scripted_user.h); the program
// never does.
//
//   class Recorder : public qp::fw::Interaction { ... };
//   Recorder r;
//   qp::fw::ScopedInteraction scope(&r);   // until the end of the scope
//
// Also here: whether the platform is headless, the condition under which no box
// waits for anybody (message_box.h).
#pragma once

#include <optional>
#include <string>

#include "framework/file_dialogs.h"
#include "framework/message_box.h"

namespace qp::fw {

class Dialog;

class Interaction {
 public:
  virtual ~Interaction() = default;
  // Returns the id of the button pressed (kMbidOk, kMbidYes, ...).
  virtual int AnswerBox(const BoxRequest& request) = 0;
  virtual std::optional<std::string> AnswerFile(const FileRequest& request) = 0;
  virtual std::optional<FontChoice> AnswerFont(const FontRequest& request) = 0;
  virtual void AlarmSounded(AlarmKind kind) = 0;
  // A modal dialog has been built and initialised and is about to run. The
  // interaction drives it (typically from the dialog's event loop) until it is
  // dismissed.
  virtual void ModalDialogStarted(Dialog& dialog) = 0;
  // A modeless dialog has been built, initialised and shown.
  virtual void ModelessDialogOpened(Dialog& dialog) = 0;
  // A dialog procedure addressed a control its template does not have; `operation`
  // names the helper (Dialog::SetText ...). The helper did nothing.
  virtual void UnknownControl(const Dialog& dialog, int id, const char* operation) = 0;
};

// The installed interaction, or null. GUI thread only.
Interaction* CurrentInteraction();

// Installs an interaction for its lifetime and puts the previous one back after.
class ScopedInteraction {
 public:
  explicit ScopedInteraction(Interaction* interaction);
  ~ScopedInteraction();
  ScopedInteraction(const ScopedInteraction&) = delete;
  ScopedInteraction& operator=(const ScopedInteraction&) = delete;

 private:
  Interaction* previous_;
};

// True when nobody can answer a box on screen: the platform is "offscreen" or
// "minimal", or there is no application object.
bool IsHeadless();

// Call before the application object is created: with no QT_QPA_PLATFORM chosen and
// neither DISPLAY nor WAYLAND_DISPLAY set, selects the offscreen platform, so that
// a run without a display is a headless run instead of a failed start. Returns true
// when it did.
bool UseOffscreenWithoutDisplay();

}  // namespace qp::fw
