/*
 * Keeps one saved path and its time in process-wide memory that each new record overwrites, next
 * to a reveal action that taking the path leaves in place.
 */
#include "app/common/files/saved_location.h"

#include "kit/clock.h"

namespace {

constexpr qint64 kRecentMs = 30 * 1000;

struct Memory {
  std::optional<QString> path;
  std::optional<QDateTime> at;
  SavedLocation::RevealAction reveal;
};

Memory &memory() {
  static Memory m;
  return m;
}

}  // namespace

void SavedLocation::record(const QString &path) {
  memory().path = path;
  memory().at = kit::Clock::now();
}

std::optional<QString> SavedLocation::takeRecent() {
  Memory &m = memory();
  // Both values are emptied before any check, so a path found too old is forgotten as well.
  const std::optional<QString> path = std::exchange(m.path, std::nullopt);
  const std::optional<QDateTime> at = std::exchange(m.at, std::nullopt);
  if (!path || !at) return std::nullopt;
  // Exactly 30,000 ms still counts as recent; 30,001 does not.
  if (at->msecsTo(kit::Clock::now()) > kRecentMs) return std::nullopt;
  return path;
}

const SavedLocation::RevealAction &SavedLocation::revealAction() { return memory().reveal; }

void SavedLocation::setRevealAction(RevealAction action) { memory().reveal = std::move(action); }
