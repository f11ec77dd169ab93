#pragma once
// The token allowance above the chat: FREE or PAID with the reply limit, two meters of the free input
// and output tokens, the purchased tokens left and "Buy tokens".

#include <QFrame>
#include <QWidget>

#include <functional>

#include "app/assistant/kesu_document.h"

class QLabel;
class QProgressBar;

class KesuUsageMeter : public QWidget {
  Q_OBJECT
 public:
  KesuUsageMeter(const QString &label, qint64 remaining, qint64 total, QWidget *parent = nullptr);
  QString countText() const;
  bool warning() const { return amber; }
  double share() const { return fraction; }

 private:
  QLabel *count = nullptr;
  bool amber = false;
  double fraction = 0;
};

class KesuUsageBar : public QFrame {
  Q_OBJECT
 public:
  KesuUsageBar(const KesuUsage &usage, std::function<void()> onBuy, QWidget *parent = nullptr);
};
