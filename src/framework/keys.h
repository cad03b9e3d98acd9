// Keys as dialog procedures see them: a character or a named key, with modifiers.
//
//   bool Key(Dialog& d, const KeyPress& k) override {
//     if (k.key == 'B' || k.key == 'b') { OpenBulkMark(); return true; }
//     if (k.key == kKeyF12) { ShowPopup(); return true; }
//     if (k.ctrl && k.key == 'F') { AddFilter(); return true; }
//     return false;   // the control gets the key as usual
//   }
//
// A key typed without Ctrl or Alt arrives as the character it types ('b', 'B', '?').
// With Ctrl or Alt, a letter arrives as its capital ('F' for Ctrl+F). Keys that type
// nothing arrive as one of the kKey codes, which lie above every character.
#pragma once

#include <memory>
#include <optional>

class QKeyEvent;

namespace qp::fw {

inline constexpr int kKeyNamed = 0x110000;    // above the last Unicode code point
inline constexpr int kKeyF1 = kKeyNamed + 1;  // F1 .. F12 are kKeyF1 + 0 .. kKeyF1 + 11
inline constexpr int kKeyF12 = kKeyF1 + 11;
inline constexpr int kKeyEscape = kKeyNamed + 20;
inline constexpr int kKeyEnter = kKeyNamed + 21;
inline constexpr int kKeyTab = kKeyNamed + 22;
inline constexpr int kKeyBackspace = kKeyNamed + 23;
inline constexpr int kKeyInsert = kKeyNamed + 24;
inline constexpr int kKeyDelete = kKeyNamed + 25;
inline constexpr int kKeyHome = kKeyNamed + 26;
inline constexpr int kKeyEnd = kKeyNamed + 27;
inline constexpr int kKeyPageUp = kKeyNamed + 28;
inline constexpr int kKeyPageDown = kKeyNamed + 29;
inline constexpr int kKeyUp = kKeyNamed + 30;
inline constexpr int kKeyDown = kKeyNamed + 31;
inline constexpr int kKeyLeft = kKeyNamed + 32;
inline constexpr int kKeyRight = kKeyNamed + 33;

struct KeyPress {
  int key = 0;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;

  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// The key of a Qt key event; nullopt for a lone modifier or a key we do not name.
std::optional<KeyPress> KeyFromQt(const QKeyEvent& event);
// A key-press event that KeyFromQt reads back as `key` (for scripted users).
std::unique_ptr<QKeyEvent> KeyToQt(const KeyPress& key);

}  // namespace qp::fw
