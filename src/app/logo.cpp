#include "app/logo.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

#include "framework/interaction.h"

namespace qp {

namespace {

// The program's picture, drawn: a quill over a sheet of paper and the name.
class LogoWidget : public QWidget {
 public:
  LogoWidget() { setWindowTitle(QStringLiteral("Quillpost Logo")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient sky(r.topLeft(), r.bottomRight());
    sky.setColorAt(0, QColor(24, 48, 96));
    sky.setColorAt(1, QColor(70, 120, 180));
    p.fillRect(r, sky);
    const QRectF sheet(r.width() * 0.15, r.height() * 0.2, r.width() * 0.4, r.height() * 0.55);
    p.setBrush(QColor(250, 248, 240));
    p.setPen(Qt::NoPen);
    p.drawRect(sheet);
    p.setPen(QPen(QColor(40, 40, 40), std::max(1.0, r.height() / 120)));
    for (int i = 1; i < 6; ++i) {
      const double y = sheet.top() + sheet.height() * i / 6.5;
      p.drawLine(QPointF(sheet.left() + sheet.width() * 0.1, y),
                 QPointF(sheet.right() - sheet.width() * 0.1, y));
    }
    QPainterPath quill;
    quill.moveTo(sheet.right() - sheet.width() * 0.2, sheet.bottom() - sheet.height() * 0.15);
    quill.cubicTo(r.width() * 0.6, r.height() * 0.3, r.width() * 0.75, r.height() * 0.1,
                  r.width() * 0.85, r.height() * 0.08);
    quill.cubicTo(r.width() * 0.78, r.height() * 0.3, r.width() * 0.7, r.height() * 0.5,
                  sheet.right() - sheet.width() * 0.2, sheet.bottom() - sheet.height() * 0.15);
    p.setBrush(QColor(235, 235, 255));
    p.setPen(QPen(QColor(200, 200, 230), 1));
    p.drawPath(quill);
    QFont f = font();
    f.setPixelSize(std::max(10, static_cast<int>(r.height() / 8)));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, r.height() * 0.78, r.width(), r.height() * 0.2), Qt::AlignCenter,
               QStringLiteral("QuillPost"));
  }
};

}  // namespace

LogoGeometry LogoPlacement(int screen_width, int screen_height) {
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
  QCoreApplication::processEvents();
}

LogoWindow::~LogoWindow() = default;

void LogoWindow::Close() {
  if (widget_) widget_->close();
  widget_.reset();
}

bool LogoWindow::shown() const { return widget_ != nullptr; }

}  // namespace qp
