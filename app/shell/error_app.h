#pragma once
// The fixed fallback shown instead of a blank window when the app cannot start.

#include <QWidget>

class ErrorApp : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorApp(QWidget *parent = nullptr);
};
