#pragma once
// The branded waiting screen while the app does not yet know where to go.

#include <QWidget>

class SplashScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SplashScreen(QWidget *parent = nullptr);

  static inline const QColor background{0x06, 0x1A, 0x2F};

 protected:
  void paintEvent(QPaintEvent *event) override;
};
