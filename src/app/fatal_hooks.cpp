#include "app/fatal_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QtGlobal>
#include <string>

#include "framework/interaction.h"
#include "util/fatal.h"

namespace qp {

namespace {

QtMessageHandler g_previous_handler = nullptr;  // set once, before any other thread starts
// This thread is handling a message of Qt's: a window opened now could bring
// another one, which Qt would not hand to us again.
thread_local bool t_in_qt_message = false;

void QtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  t_in_qt_message = true;
  if (type == QtFatalMsg) Fatal("Qt fatal error: " + text.toStdString());
  if (g_previous_handler != nullptr) g_previous_handler(type, context, text);
  t_in_qt_message = false;
}

}  // namespace

void InstallFatalHooks() {
  InstallTerminateHandler();
  g_previous_handler = qInstallMessageHandler(QtMessages);
  // The log line is written first; then the error is shown where a window
  // can show it: on the GUI thread of a program with a screen, unless Qt
  // itself is what failed.
  SetFatalReporter([](std::string_view description) {
    if (t_in_qt_message || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        fw::IsHeadless() || QThread::currentThread() != qApp->thread())
      return;
    QMessageBox::critical(
        nullptr, QStringLiteral("QuillPost"),
        QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size())));
  });
}

}  // namespace qp
