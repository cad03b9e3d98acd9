// Dialogs: a template (dialog_template.h) brought to life, driven by a dialog
// procedure that knows its controls only by id.
//
//   class SearchProc : public qp::fw::DialogProc {
//     void Init(Dialog& d) override { d.SetFocus(5153); }
//     bool Command(Dialog& d, int id, std::any&) override {
//       if (id == kIdOk) request_.text = d.Text(5153);
//       return false;  // the layer's default: close with the button's id
//     }
//   };
//   SearchProc proc(request);
//   int result = qp::fw::RunDialog(kSearch, proc, owner);   // modal: kIdOk or kIdCancel
//
//   Dialog* progress = qp::fw::OpenDialog(kProgress, std::make_unique<ProgressProc>(), owner);
//   WindowRef ref = progress->ref();   // workers: ref.Post(Message::Command(5007, 40))
//
// Commands. A push button, a command posted or sent to the dialog, Escape and the
// window's close button (both as the cancel button's id, else kIdCancel) reach
// `Command`. When it returns false,
// the layer closes the dialog with the id as result if the id is a push button of
// the template or kIdOk/kIdCancel; other unhandled commands are ignored.
// Notifications (`Control`) start after `Init` has returned; changes made by the
// procedure itself after that notify as the user's would. Keys and pop-up menu
// requests reach `Key` and `ContextMenu` before the control under them.
//
// Keys the layer handles when `Key` leaves them: Enter presses the push button with
// the focus, else the default button, except in a list box whose current item is
// selected, where it is that list's kEnter alone (never both); Escape is the cancel command; F1
// shows the help of the dialog's window for the control with the focus (help.h), as a kHelp button
// does for the window. `Activated` runs each time the dialog becomes the active window (when it
// opens, and when the user comes back to it), after the activation is complete, so
// that a focus it sets stays.
//
// Control ids. A helper given an id the template does not have is a fault of the
// procedure: it does nothing and reads as empty, and is reported to the installed
// interaction (a test fails, interaction.h) or, without one, on standard error.
// `Has` asks without fault (the two editor templates differ in a few controls).
//
// Lifetime. A modal dialog lives inside `RunDialog`; the procedure is the caller's.
// A modeless dialog owns its procedure and deletes itself after `Dismiss` (later, from
// the event loop, once no call into its procedure is running), or when its owner
// window goes; its `WindowRef` tells whether it is still there. GUI thread only,
// except through `WindowRef`. Texts are UTF-8; positions and lengths in a text count
// characters, as the text limits do.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialog_template.h"
#include "framework/file_dialogs.h"
#include "framework/keys.h"
#include "framework/window.h"

class QWidget;

namespace qp::fw {

// What happened to a control.
enum class Notify {
  kChanged,   // entry field, combo box, multi-line edit or spin button: new content
  kSelected,  // list box, combo box or drop-down: another item selected
  kEnter,     // list box: an item double-clicked or Enter pressed on it
  kClicked,   // check box or radio button clicked (its state already changed)
};

// At most this many characters come back from `Dialog::Text` (but for multi-line
// edits) and `ItemText`.
inline constexpr int kMaxItemText = 255;
inline constexpr int kNoItem = -1;  // "no selection" and "at the end"

// One line of a multi-line edit as it stands on the screen.
struct DisplayLine {
  enum class End {
    kWrapped,  // the edit broke the line at its width; the text goes on in the next
    kNewline,  // the user ended the line
    kNone,     // the last line
  };
  std::string text;  // without the line end; a wrapped line keeps its blanks
  End end = End::kNone;
  friend bool operator==(const DisplayLine&, const DisplayLine&) = default;
};

class Dialog;

class DialogProc {
 public:
  virtual ~DialogProc() = default;
  virtual void Init(Dialog& dialog) { (void)dialog; }
  // Returns true when handled; see the header comment for the default.
  virtual bool Command(Dialog& dialog, int id, std::any& payload) {
    (void)dialog, (void)id, (void)payload;
    return false;
  }
  virtual void Control(Dialog& dialog, int id, Notify what) { (void)dialog, (void)id, (void)what; }
  // A key pressed anywhere in the dialog, before the control with the focus sees it.
  // True when handled: the control then never gets it.
  virtual bool Key(Dialog& dialog, const KeyPress& key) {
    (void)dialog, (void)key;
    return false;
  }
  // The user asked for a pop-up menu over control `id` (kNoId: over the dialog
  // itself), by the mouse or the menu key. True when handled, e.g. by
  // Menu::PopupAtPointer; otherwise the control shows its own, if any.
  virtual bool ContextMenu(Dialog& dialog, int id) {
    (void)dialog, (void)id;
    return false;
  }
  // Numbered (non-command) messages.
  virtual std::any Message(Dialog& dialog, int id, std::any& payload) {
    (void)dialog, (void)id, (void)payload;
    return {};
  }
  // The dialog has become the active window: opened, or the user came back to it.
  virtual void Activated(Dialog& dialog) { (void)dialog; }
  // The dialog is closing; controls can still be read.
  virtual void Destroy(Dialog& dialog) { (void)dialog; }
};

class Dialog : public MessageReceiver {
 public:
  ~Dialog() override;

  int template_id() const;
  bool modal() const;
  bool dismissed() const;
  int result() const;  // the dismissal's id; kIdCancel until dismissed
  QWidget* widget();   // to own message boxes and further dialogs

  // Closes the dialog with `result` (RunDialog returns it).
  void Dismiss(int result);
  // Clicks a push button, check box or radio button as the user would; false when the
  // control is missing, disabled or hidden.
  bool Click(int id);
  // Double-clicks list item `index` as the user would (selects it, then kEnter).
  bool Activate(int id, int index);
  // Presses a key as the user would, in the control with the focus.
  void PressKey(const KeyPress& key);
  // Asks for the pop-up menu over control `id` as the user would.
  void RequestContextMenu(int id);

  void SetTitle(std::string_view text);
  bool Has(int id) const;
  ControlKind Kind(int id) const;  // kStatic for an id the template does not have
  // The name assistive technologies (screen readers, the AT-SPI tree) announce
  // for each control of the template, in the template's order, as they get it
  // now (dialog_template.h says where each comes from).
  std::vector<std::string> AccessibleNames() const;

  // Text of any control: entry content, static or button text (with "~"), the
  // selected item of a list, a combo box's entry, a spin button's value. `Text` gives
  // at most kMaxItemText characters (a multi-line edit's text whole), `FullText` all
  // of them.
  void SetText(int id, std::string_view text);
  // Sets the text for `duration`, then empties it, unless the text has been set
  // again meanwhile (by either call): a note that goes by itself.
  void SetTextFor(int id, std::string_view text, std::chrono::milliseconds duration);
  std::string Text(int id) const;
  std::string FullText(int id) const;
  void SetTextLimit(int id, int characters);  // 0: no limit; cuts a longer content
  int TextLimit(int id) const;

  // Entry fields, combo boxes and multi-line edits: the selection and the cursor.
  std::string SelectedText(int id) const;  // whole; "" without a selection
  // Selects from `anchor` to `position` (in either order) and puts the cursor at
  // `position`; both are clamped to the text.
  void SetSelection(int id, int anchor, int position);
  int CursorPosition(int id) const;
  void SetCursorPosition(int id, int position);  // clears the selection
  // Inserts at the cursor in place of the selection, as typing would ("\n" ends a
  // line); the limit cuts what does not fit. The cursor ends behind the insertion.
  void InsertText(int id, std::string_view text);

  // Multi-line edits: word wrap at the edit's width (the template's kWordWrap), and
  // the text as the lines now on the screen, in order. An empty text is one empty
  // line; a text ending in a line end ends with an empty line. Joining the lines'
  // texts, with "\n" after each kNewline line, gives the text back.
  void SetWordWrap(int id, bool wrap);
  bool WordWrap(int id) const;
  std::vector<DisplayLine> DisplayedLines(int id) const;

  void Enable(int id, bool enabled = true);
  bool IsEnabled(int id) const;
  void Show(int id, bool shown = true);
  bool IsShown(int id) const;  // as set; true for a shown control of a hidden dialog
  // No kClicked notification. Unchecking the checked radio button of a group leaves
  // the group with none checked, until one is checked again.
  void SetChecked(int id, bool checked = true);
  bool IsChecked(int id) const;
  // Of `ids`, the first checked one, or kNoId.
  int CheckedOf(std::initializer_list<int> ids) const;
  void SetFocus(int id);
  int FocusId() const;  // the control with the keyboard focus, or kNoId

  // Lists: list boxes, combo boxes and drop-down lists. Indexes from 0.
  int AddItem(int id, std::string_view text);  // returns the new index
  // Adds the texts at the end as AddItem would one by one, at once (a long list).
  void AddItems(int id, const std::vector<std::string>& texts);
  int InsertItem(int id, int index, std::string_view text);  // kNoItem: at the end
  void DeleteItem(int id, int index);
  void ClearItems(int id);
  int ItemCount(int id) const;
  std::string ItemText(int id, int index) const;  // at most kMaxItemText characters
  void SetItemText(int id, int index, std::string_view text);
  void SetItemHandle(int id, int index, std::intptr_t handle);
  std::intptr_t ItemHandle(int id, int index) const;         // 0 when never set
  void SelectItem(int id, int index, bool selected = true);  // kNoItem: clear selection
  int SelectedItem(int id) const;                            // the first selected, or kNoItem
  std::vector<int> SelectedItems(int id) const;

  // Percentage bars: 0 to 100, clamped.
  void SetBarPercent(int id, int percent);
  int BarPercent(int id) const;

  // The font a control's text is drawn in (a static showing a chosen font, the
  // reader's text area).
  void SetFont(int id, const FontChoice& font);
  FontChoice Font(int id) const;

  // Moves the dialog so that its centre is the screen's centre (CenteredOrigin):
  // at once when it is shown, else when it is shown, with its final size.
  void Center();

  // Spin buttons.
  void SetSpinValues(int id, const std::vector<std::string>& values);
  void SetSpinIndex(int id, int index);  // index into the values, or the number itself
  int SpinIndex(int id) const;

  struct Impl;  // the layer's own

 private:
  friend int RunDialog(const DialogTemplate&, DialogProc&, QWidget*);
  friend Dialog* OpenDialog(const DialogTemplate&, std::unique_ptr<DialogProc>, QWidget*);

  Dialog(const DialogTemplate& dialog_template, DialogProc& proc, QWidget* owner, bool modal);
  std::any Dispatch(qp::fw::Message& m) override;
  std::unique_ptr<Impl> impl_;
};

// Where a window of `window` size goes so that its centre is the centre of a screen
// of `screen` size: (screen - window) / 2 in both directions, integer division. A
// screen size of 0 by 0 (unknown) counts as 640 by 480.
struct Extent {
  int width = 0;
  int height = 0;
};
struct Origin {
  int x = 0;
  int y = 0;
  friend bool operator==(const Origin&, const Origin&) = default;
};
Origin CenteredOrigin(Extent screen, Extent window);

// A window's place and size on the screen, in the screen's coordinates.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};
// What the window manager's frame may add to a window, before the window is
// shown and the frame is known: title bar and borders.
inline constexpr Extent kFrameAllowance{16, 48};
// Where a window `wanted` there goes so that it and its frame lie in `room`
// (the screen's free area): no larger than the room less `frame`, and moved
// in, no further than needed, where it would stick out.
Placement FitToRoom(Placement wanted, Placement room, Extent frame = kFrameAllowance);

// Builds, initialises and runs a modal dialog; returns the dismissal's id. With a
// scripted user installed, the script for the template drives it; on a headless
// platform without one it closes at once with kIdCancel (noted on standard error).
// The window opens in the size its content asks for, within the screen's free
// area; controls that would not fit there even at their smallest scroll, the
// button row staying in view.
int RunDialog(const DialogTemplate& dialog_template, DialogProc& proc, QWidget* owner = nullptr);

// Builds, initialises and shows a modeless dialog, which owns `proc` and deletes
// itself after being dismissed. The installed interaction is told of it.
Dialog* OpenDialog(const DialogTemplate& dialog_template, std::unique_ptr<DialogProc> proc,
                   QWidget* owner = nullptr);

}  // namespace qp::fw
