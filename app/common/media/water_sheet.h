#pragma once
// The round action sheet of media viewers: a floating card of pills over a dimmed page.

#include <QIcon>
#include <QString>

#include <functional>
#include <vector>

#include "kit/task.h"

class QWidget;

struct WaterAction {
  QIcon icon{};
  QString label{};
  std::function<kit::Task<void>()> onTap{};  // run, and awaited, once the sheet has closed
  bool destructive = false;                  // drawn in red
};

// Completes when the sheet has closed and the chosen action, if any, has finished. A tap outside the
// card closes it without running anything.
kit::Task<void> showWaterActionSheet(QWidget *context, std::vector<WaterAction> actions);
