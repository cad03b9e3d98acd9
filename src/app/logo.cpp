/*
 * Shows the program's picture at start-up and takes it down on request. The constructor passes the
 * primary screen's size through LogoPlacement, which is plain arithmetic and needs no window, and
 * gives the result to a widget that scales the picture to its own rectangle whenever it paints.
 * Where no widget was made, the null pointer is what Close and shown go by.
 */
#include "app/logo.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <string>

#include "framework/interaction.h"
#include "framework/resource_dir.h"

namespace qp {

namespace {

// Bitmap 901, the program's picture, stretched over the whole window.
class LogoWidget : public QWidget {
 public:
  LogoWidget() {
    setWindowTitle(QStringLiteral("Quillpost Logo"));
    const std::string path = fw::BitmapPath(901).string();
    // A load that fails leaves the pixmap null, which paintEvent tests for.
    picture_.load(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (picture_.isNull()) {
      p.fillRect(rect(), QColor(24, 48, 96));  // the picture's sky, should it be missing
    } else {
      p.drawPixmap(rect(), picture_);
    }
  }

 private:
  QPixmap picture_;
};

}  // namespace

LogoGeometry LogoPlacement(int screen_width, int screen_height) {
  // One zero replaces both sizes: 0 by 768 is placed as on 640 by 480, giving a logo of 213 by
  // 160.
  if (screen_width == 0 || screen_height == 0) {
    screen_width = 640;
    screen_height = 480;
  }
  const int w = screen_width / 3;
  const int h = screen_height / 3;
  // A third of the screen from its lower-left corner, in top-down coordinates.
  return {screen_width / 3, screen_height - screen_height / 3 - h, w, h};
}

LogoWindow::LogoWindow() {
  if (fw::IsHeadless()) return;
  widget_ = std::make_unique<LogoWidget>();
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize();
  const LogoGeometry g = LogoPlacement(size.width(), size.height());
  widget_->setGeometry(g.x, g.y, g.width, g.height);
  widget_->show();
  widget_->activateWindow();
  // Lets the picture be painted now, since the caller goes on loading on this same thread before
  // its message loop runs.
  QCoreApplication::processEvents();
}

// Defined here because the header only declares QWidget, and deleting one needs the complete type.
LogoWindow::~LogoWindow() = default;

void LogoWindow::Close() {
  if (widget_) widget_->close();
  widget_.reset();
}

bool LogoWindow::shown() const { return widget_ != nullptr; }

}  // namespace qp
