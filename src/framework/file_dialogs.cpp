/*
 * Runs the standard open, save and font dialogs and turns their results into plain structs and
 * UTF-8 strings. A request goes first to the installed interaction, then to the headless check,
 * and only after both does a Qt dialog appear, so scripted and display-less runs never block on a
 * person. The two file entry points differ only in the kind they set before sharing one helper.
 * Cancelling gives an empty optional.
 */
#include "framework/file_dialogs.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QString>
#include <cstdio>

#include "framework/interaction.h"

namespace qp::fw {
namespace {

QString Utf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The interaction is asked before the headless check because scripted runs may themselves be
// headless and still need their answer.
std::optional<std::string> RunFileDialog(QWidget* owner, const FileRequest& request) {
  if (Interaction* i = CurrentInteraction()) return i->AnswerFile(request);
  if (IsHeadless()) {
    std::fprintf(stderr, "QuillPost: %s: no file chosen (no display)\n", request.title.c_str());
    return std::nullopt;
  }
  QFileDialog dialog(owner, Utf8(request.title), Utf8(request.directory));
  dialog.setAcceptMode(request.kind == FileDialogKind::kOpen ? QFileDialog::AcceptOpen
                                                             : QFileDialog::AcceptSave);
  dialog.setFileMode(request.kind == FileDialogKind::kOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
  if (!request.pattern.empty()) {
    // Packet names come in either case (X.QWK, x.qwk): offer both forms of the pattern.
    const QString pattern = Utf8(request.pattern);
    QStringList forms{pattern};
    // A form is added only if it differs from the pattern as given: "*.Q*" gains "*.q*", while its
    // upper-case form is itself and is skipped, so the filter reads "*.Q* *.q*".
    if (pattern.toLower() != pattern) forms << pattern.toLower();
    if (pattern.toUpper() != pattern) forms << pattern.toUpper();
    dialog.setNameFilter(forms.join(QLatin1Char(' ')));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace

std::optional<std::string> OpenFileDialog(QWidget* owner, const FileRequest& request) {
  // Works on a copy because the request is const; whatever kind the caller set is overwritten.
  FileRequest r = request;
  r.kind = FileDialogKind::kOpen;
  return RunFileDialog(owner, r);
}

std::optional<std::string> SaveFileDialog(QWidget* owner, const FileRequest& request) {
  FileRequest r = request;
  r.kind = FileDialogKind::kSave;
  return RunFileDialog(owner, r);
}

std::optional<FontChoice> FontDialog(QWidget* owner, const FontRequest& request) {
  if (Interaction* i = CurrentInteraction()) return i->AnswerFont(request);
  if (IsHeadless()) {
    std::fprintf(stderr, "QuillPost: %s: no font chosen (no display)\n", request.title.c_str());
    return std::nullopt;
  }
  QFont initial(Utf8(request.initial.family), request.initial.point_size);
  initial.setBold(request.initial.bold);
  initial.setItalic(request.initial.italic);
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, initial, owner, Utf8(request.title));
  // After a cancel, getFont still returns a font, so only the flag tells a choice from a cancel.
  if (!ok) return std::nullopt;
  return FontChoice{font.family().toStdString(), font.pointSize(), font.bold(), font.italic()};
}

}  // namespace qp::fw
