/*
 * Keeps the one interaction that answers dialogs in place of a person, and decides whether a run
 * has a display.
 */
#include "framework/interaction.h"

#include <QGuiApplication>

namespace qp::fw {
namespace {
Interaction* current = nullptr;  // GUI thread only
}  // namespace

Interaction* CurrentInteraction() { return current; }

// Saves the old pointer before replacing it, so nested scopes unwind to the outer one. The
// interaction is not owned.
ScopedInteraction::ScopedInteraction(Interaction* interaction) : previous_(current) {
  current = interaction;
}

ScopedInteraction::~ScopedInteraction() { current = previous_; }

bool IsHeadless() {
  if (QGuiApplication::instance() == nullptr) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

bool UseOffscreenWithoutDisplay() {
  // A variable set to an empty string counts as unset.
  auto unset = [](const char* name) { return qEnvironmentVariableIsEmpty(name); };
  if (!unset("QT_QPA_PLATFORM") || !unset("DISPLAY") || !unset("WAYLAND_DISPLAY")) return false;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  return true;
}

}  // namespace qp::fw
