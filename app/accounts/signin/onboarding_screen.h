#pragma once
// The three introduction pages before the first sign-in form. Finishing or skipping runs onComplete;
// the screen itself stores nothing, and when onComplete fails it says so and stays.

#include <QWidget>

#include <functional>

#include "app/accounts/signin/signup_funnel_hooks.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
namespace kit {
class PageView;
}

class OnboardingScreen : public QWidget {
  Q_OBJECT
 public:
  explicit OnboardingScreen(std::function<kit::Task<void>()> onComplete, SignupFunnelHooks funnel = SignupFunnelHooks::standard(),
                            QWidget *parent = nullptr);

  int currentIndex() const { return current; }
  static constexpr int pageCount = 3;

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void next();
  void skip();
  kit::Task<void> complete();
  void setCurrent(int index);

  std::function<kit::Task<void>()> onComplete;
  bool completing = false;
  SignupFunnelHooks funnel;
  kit::PageView *pages = nullptr;
  QList<QWidget *> dots;
  QPushButton *button = nullptr;
  QLabel *stepLine = nullptr;
  int current = 0;
};
