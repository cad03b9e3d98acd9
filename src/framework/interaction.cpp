#include "framework/interaction.h"

#include <QGuiApplication>

namespace qp::fw {
namespace {
Interaction* current = nullptr;  // GUI thread only
}  // namespace

Interaction* CurrentInteraction() { return current; }

ScopedInteraction::ScopedInteraction(Interaction* interaction) : previous_(current) {
  current = interaction;
}

ScopedInteraction::~ScopedInteraction() { current = previous_; }

bool IsHeadless() {
  if (QGuiApplication::instance() == nullptr) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

}  // namespace qp::fw
