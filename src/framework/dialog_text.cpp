// The text editing helpers of Dialog: selection, cursor and insertion in entry
// fields, combo boxes and multi-line edits, and a multi-line edit's displayed lines.
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

#include "framework/dialog_internal.h"

namespace qp::fw {
namespace {

// The editor inside a text control: one line, or many.
struct Editor {
  QLineEdit* line = nullptr;
  QPlainTextEdit* text = nullptr;
};

Editor EditorOf(const Dialog::Impl& impl, int id, const char* operation) {
  const ControlState* c = impl.Lookup(id, operation);
  if (c == nullptr) return {};
  if (auto* line = qobject_cast<QLineEdit*>(c->widget)) return {line, nullptr};
  if (auto* combo = qobject_cast<QComboBox*>(c->widget); combo != nullptr && combo->isEditable()) {
    return {combo->lineEdit(), nullptr};
  }
  return {nullptr, qobject_cast<QPlainTextEdit*>(c->widget)};
}

int Length(const QPlainTextEdit* edit) { return edit->document()->characterCount() - 1; }

}  // namespace

std::string Dialog::SelectedText(int id) const {
  const Editor e = EditorOf(*impl_, id, "Dialog::SelectedText");
  if (e.line != nullptr) return ToUtf8(e.line->selectedText());
  if (e.text == nullptr) return {};
  QString selected = e.text->textCursor().selectedText();
  selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));  // Qt's line end there
  return ToUtf8(selected);
}

void Dialog::SetSelection(int id, int anchor, int position) {
  const Editor e = EditorOf(*impl_, id, "Dialog::SetSelection");
  if (e.line != nullptr) {
    const int length = int(e.line->text().size());
    anchor = std::clamp(anchor, 0, length);
    position = std::clamp(position, 0, length);
    e.line->setSelection(anchor, position - anchor);  // the cursor ends at `position`
  } else if (e.text != nullptr) {
    const int length = Length(e.text);
    QTextCursor cursor = e.text->textCursor();
    cursor.setPosition(std::clamp(anchor, 0, length));
    cursor.setPosition(std::clamp(position, 0, length), QTextCursor::KeepAnchor);
    e.text->setTextCursor(cursor);
  }
}

int Dialog::CursorPosition(int id) const {
  const Editor e = EditorOf(*impl_, id, "Dialog::CursorPosition");
  if (e.line != nullptr) return e.line->cursorPosition();
  return e.text != nullptr ? e.text->textCursor().position() : 0;
}

void Dialog::SetCursorPosition(int id, int position) {
  const Editor e = EditorOf(*impl_, id, "Dialog::SetCursorPosition");
  if (e.line != nullptr) {
    e.line->deselect();
    e.line->setCursorPosition(std::clamp(position, 0, int(e.line->text().size())));
  } else if (e.text != nullptr) {
    QTextCursor cursor = e.text->textCursor();
    cursor.setPosition(std::clamp(position, 0, Length(e.text)));
    e.text->setTextCursor(cursor);
  }
}

void Dialog::InsertText(int id, std::string_view text) {
  const Editor e = EditorOf(*impl_, id, "Dialog::InsertText");
  if (e.line != nullptr) {
    e.line->insert(ToQ(text));  // within its maximum length
  } else if (e.text != nullptr) {
    // The edit's change notification cuts what does not fit from the insertion.
    e.text->insertPlainText(ToQ(text));
  }
}

void Dialog::SetWordWrap(int id, bool wrap) {
  const Editor e = EditorOf(*impl_, id, "Dialog::SetWordWrap");
  if (e.text == nullptr) return;
  e.text->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool Dialog::WordWrap(int id) const {
  const Editor e = EditorOf(*impl_, id, "Dialog::WordWrap");
  return e.text != nullptr && e.text->lineWrapMode() != QPlainTextEdit::NoWrap;
}

std::vector<DisplayLine> Dialog::DisplayedLines(int id) const {
  const Editor e = EditorOf(*impl_, id, "Dialog::DisplayedLines");
  std::vector<DisplayLine> lines;
  if (e.text == nullptr) return lines;
  QTextDocument* doc = e.text->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    // A block is laid out when it is first shown; asking for its place lays it out now.
    layout->blockBoundingRect(block);
    const QString text = block.text();
    const auto block_end =
        block.next().isValid() ? DisplayLine::End::kNewline : DisplayLine::End::kNone;
    const QTextLayout* block_layout = block.layout();
    const int count = block_layout != nullptr ? block_layout->lineCount() : 0;
    if (count == 0) {
      lines.push_back(DisplayLine{ToUtf8(text), block_end});
      continue;
    }
    for (int i = 0; i < count; ++i) {
      const QTextLine line = block_layout->lineAt(i);
      // A broken line keeps the blanks it was broken at.
      lines.push_back(DisplayLine{ToUtf8(text.mid(line.textStart(), line.textLength())),
                                  i + 1 < count ? DisplayLine::End::kWrapped : block_end});
    }
  }
  return lines;
}

}  // namespace qp::fw
