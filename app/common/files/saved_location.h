#pragma once
// The last file saved into the product's downloads folder, remembered for the "saved" snack bar that
// follows the save, and the action that shows a saved file in its folder.

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class SavedLocation {
 public:
  SavedLocation() = delete;

  using RevealAction = std::function<void(const QString &path)>;

  // Replaces whatever was remembered.
  static void record(const QString &path);
  // The remembered path when it was recorded at most 30 seconds ago; the memory is empty afterwards
  // either way, so each path is handed out once.
  static std::optional<QString> takeRecent();

  // None until the saver installs its own.
  static const RevealAction &revealAction();
  static void setRevealAction(RevealAction action);
};
