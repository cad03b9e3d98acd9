// The desktop program's ends on the fatal path (util/fatal.h).
//
// InstallFatalHooks() routes every abnormal end through qp::Fatal, which
// leaves the ERRORLOG.QP line first:
//   - std::terminate: an exception no one caught, on any thread, also one
//     thrown from inside a window's handler (Qt passes it on out of the loop);
//   - Qt's own fatal messages (qFatal), which would otherwise abort;
// and shows the fatal error in a message box when the GUI thread of a
// program with a screen meets it (elsewhere it goes to standard error only).
//
//   int main(int argc, char** argv) {
//     QApplication app(argc, argv);
//     qp::InstallFatalHooks();
//     ...
//
// Call once on the GUI thread after the application object exists.
#pragma once

namespace qp {

void InstallFatalHooks();

}  // namespace qp
