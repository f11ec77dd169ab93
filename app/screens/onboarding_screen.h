#pragma once
// The three introduction pages before the first sign-in form. Finishing or skipping calls onComplete;
// the screen itself stores nothing.

#include <QWidget>

#include <functional>

#include "app/screens/signup_funnel_hooks.h"

class QLabel;
class QPushButton;
namespace kit {
class PageView;
}

class OnboardingScreen : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingScreen(std::function<void()> onComplete, SignupFunnelHooks funnel = SignupFunnelHooks::standard(),
                            QWidget *parent = nullptr);

  int currentIndex() const { return current; }
  static constexpr int pageCount = 3;

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void next();
  void skip();
  void setCurrent(int index);

  std::function<void()> onComplete;
  SignupFunnelHooks funnel;
  kit::PageView *pages = nullptr;
  QList<QWidget *> dots;
  QPushButton *button = nullptr;
  QLabel *stepLine = nullptr;
  int current = 0;
};
