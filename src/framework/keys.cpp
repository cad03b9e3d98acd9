/*
 * Translates key events between Qt's form and the KeyPress that dialog code sees, in both
 * directions. KeyFromQt tries the function keys first, then the shared table kNamed, then Ctrl or
 * Alt letters, and only at the end the typed text. KeyToQt picks its branch from the number alone,
 * since named keys lie above the characters.
 */
#include "framework/keys.h"

#include <QKeyEvent>

namespace qp::fw {
namespace {

struct Named {
  int qt;
  int ours;
};

constexpr Named kNamed[] = {
    {Qt::Key_Escape, kKeyEscape}, {Qt::Key_Return, kKeyEnter},  {Qt::Key_Enter, kKeyEnter},
    {Qt::Key_Tab, kKeyTab},       {Qt::Key_Backtab, kKeyTab},   {Qt::Key_Backspace, kKeyBackspace},
    {Qt::Key_Insert, kKeyInsert}, {Qt::Key_Delete, kKeyDelete}, {Qt::Key_Home, kKeyHome},
    {Qt::Key_End, kKeyEnd},       {Qt::Key_PageUp, kKeyPageUp}, {Qt::Key_PageDown, kKeyPageDown},
    {Qt::Key_Up, kKeyUp},         {Qt::Key_Down, kKeyDown},     {Qt::Key_Left, kKeyLeft},
    {Qt::Key_Right, kKeyRight},
};

}  // namespace

std::optional<KeyPress> KeyFromQt(const QKeyEvent& event) {
  KeyPress k;
  const Qt::KeyboardModifiers mods = event.modifiers();
  k.ctrl = (mods & Qt::ControlModifier) != 0;
  k.alt = (mods & Qt::AltModifier) != 0;
  k.shift = (mods & Qt::ShiftModifier) != 0;
  const int qt = event.key();
  if (qt >= Qt::Key_F1 && qt <= Qt::Key_F12) {
    k.key = kKeyF1 + (qt - Qt::Key_F1);
    return k;
  }
  // Runs before the text is looked at, because Escape and some other named keys carry control
  // characters as text.
  for (const Named& n : kNamed) {
    if (n.qt == qt) {
      k.key = n.ours;
      return k;
    }
  }
  // Ctrl+F carries the text "\x06", so the letter comes from the key code: 'A' + 5 gives 'F'.
  if ((k.ctrl || k.alt) && qt >= Qt::Key_A && qt <= Qt::Key_Z) {
    k.key = 'A' + (qt - Qt::Key_A);
    return k;
  }
  const QString text = event.text();
  if (!text.isEmpty() && text.at(0).isPrint()) {
    k.key = static_cast<int>(text.toUcs4().value(0));
    return k;
  }
  return std::nullopt;
}

std::unique_ptr<QKeyEvent> KeyToQt(const KeyPress& key) {
  Qt::KeyboardModifiers mods;
  if (key.ctrl) mods |= Qt::ControlModifier;
  if (key.alt) mods |= Qt::AltModifier;
  if (key.shift) mods |= Qt::ShiftModifier;
  int qt = 0;
  QString text;
  if (key.key >= kKeyF1 && key.key <= kKeyF12) {
    qt = Qt::Key_F1 + (key.key - kKeyF1);
  } else if (key.key > kKeyNamed) {
    // The first match wins, so kKeyEnter becomes Key_Return and kKeyTab becomes Key_Tab.
    for (const Named& n : kNamed) {
      if (n.ours == key.key) {
        qt = n.qt;
        break;
      }
    }
  } else {
    const char32_t c = static_cast<char32_t>(key.key);
    text = QString::fromUcs4(&c, 1);
    qt = (c >= U'a' && c <= U'z') ? Qt::Key_A + int(c - U'a') : int(QChar::toUpper(c));
    if (key.ctrl || key.alt) text.clear();
  }
  return std::make_unique<QKeyEvent>(QEvent::KeyPress, qt, mods, text);
}

}  // namespace qp::fw
