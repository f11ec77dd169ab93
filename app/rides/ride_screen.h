#pragma once
// The rider screen: the home shell's ride tab (no way back) or a standalone page.

#include <QWidget>

class RideScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Form { tab, standalone };
  explicit RideScreen(Form form = Form::standalone, QWidget *parent = nullptr);
  Form form() const { return shownAs; }

 private:
  Form shownAs;
};
