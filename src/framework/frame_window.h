// A top-level frame window: title bar, sizing border, an optional menu bar from a
// menu template, and a client area; its window procedure receives commands and
// numbered messages.
//
//   class MainProc : public qp::fw::WindowProc {
//     void Command(FrameWindow& w, int id, std::any& payload) override { ... }
//   };
//   MainProc proc;
//   qp::fw::FrameWindow main("QuillPost", proc, &kMainMenu);   // runs proc.Create
//   main.Position(100, 100, 640, 480);
//   return qp::fw::RunMessageLoop();                            // until Quit
//
// Menu choices arrive as commands. Closing the window (its close button, or
// `Close`) asks `CloseRequested`; when it agrees the window hides and `Closed` runs.
// F1 shows the window's help (help.h): the help table knows the window by its menu's
// template id. The message loop ends with `Quit`. GUI thread only, except through
// `ref()`.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>

#include "framework/menu.h"
#include "framework/window.h"

class QMainWindow;
class QWidget;

namespace qp::fw {

class FrameWindow;

class WindowProc {
 public:
  virtual ~WindowProc() = default;
  virtual void Create(FrameWindow& window) { (void)window; }
  // A command's answer to Send is its payload as the procedure leaves it.
  virtual void Command(FrameWindow& window, int id, std::any& payload) {
    (void)window, (void)id, (void)payload;
  }
  virtual std::any Message(FrameWindow& window, int id, std::any& payload) {
    (void)window, (void)id, (void)payload;
    return {};
  }
  // False keeps the window open (the close is refused or deferred).
  virtual bool CloseRequested(FrameWindow& window) {
    (void)window;
    return true;
  }
  virtual void Closed(FrameWindow& window) { (void)window; }
};

class FrameWindow : public MessageReceiver {
 public:
  // Builds the window and its menu (none when `menu` is null), calls `proc.Create`,
  // shows the window and gives it the focus.
  FrameWindow(std::string_view title, WindowProc& proc, const MenuTemplate* menu = nullptr);
  ~FrameWindow() override;

  // Moves and sizes the frame, shows and activates it; the frame stays within
  // the screen's free area, made smaller and moved in where it would not.
  void Position(int x, int y, int width, int height);
  void SetTitle(std::string_view title);
  // Asks to close, as the close button does.
  void Close();
  bool closed() const;

  // The frame's menu, or null.
  Menu* menu();
  // The frame's Qt window: owner of its dialogs and message boxes.
  QWidget* widget();
  // Puts a widget into the client area (the frame takes ownership).
  void SetClient(QWidget* client);
  // The text of the status bar at the foot of the frame (shown from the
  // first call on).
  void SetStatusText(std::string_view text);
  std::string StatusText() const;

 private:
  std::any Dispatch(qp::fw::Message& m) override;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs the message loop of the GUI thread until `Quit`; returns the exit code.
int RunMessageLoop();
void Quit(int exit_code = 0);

}  // namespace qp::fw
