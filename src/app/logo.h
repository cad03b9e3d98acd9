// The start-up logo: a window titled "Quillpost Logo" a third of the screen
// in size, a third of the screen away from its lower-left corner, showing
// the program's picture (bitmap 901) stretched over its client area. Shown while the
// data files load, closed at the end of the main window's creation.
//
//   qp::LogoWindow logo;      // shown at once (not on a headless platform)
//   ...                       // loading
//   logo.Close();
//
// Windows live on the GUI thread here, so the logo is shown by the main
// thread before it loads, instead of by a thread of its own.
#pragma once

#include <memory>

class QWidget;

namespace qp {

struct LogoGeometry {
  int x = 0;  // from the screen's left edge
  int y = 0;  // from the screen's top edge
  int width = 0;
  int height = 0;
};

// Where the logo goes on a screen of the given size (640 by 480 when a size
// reads 0).
LogoGeometry LogoPlacement(int screen_width, int screen_height);

class LogoWindow {
 public:
  LogoWindow();
  ~LogoWindow();
  LogoWindow(const LogoWindow&) = delete;
  LogoWindow& operator=(const LogoWindow&) = delete;

  // Closing twice, or a logo never shown, is harmless.
  void Close();
  bool shown() const;

 private:
  std::unique_ptr<QWidget> widget_;
};

}  // namespace qp
