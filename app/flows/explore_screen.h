#pragma once
// The Flow pager. In its home-tab form it follows the tab's visibility to pause and resume; standalone
// it is a page, optionally positioned on one flow video.

#include <QWidget>

#include <optional>

#include "kit/notifier.h"

class ExploreScreen : public QWidget {
  Q_OBJECT
 public:
  // Standalone form.
  explicit ExploreScreen(std::optional<QString> initialVideoId = std::nullopt, QWidget *parent = nullptr);
  // Home-tab form: `exploreVisible` is true while its tab is current.
  explicit ExploreScreen(kit::ValueNotifier<bool> *exploreVisible, QWidget *parent = nullptr);

  bool isTabForm() const { return tabForm; }
  const std::optional<QString> &initialVideoId() const { return videoId; }
  // Whether the pager plays (false while its tab is not current).
  bool isActive() const { return active; }

 private:
  void build();
  bool tabForm = false;
  bool active = true;
  std::optional<QString> videoId;
};
