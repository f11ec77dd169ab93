#pragma once
// The web build's "Talvik was updated" bar at the top of the root stack, shown while WebUpdateCheck says
// so; the desktop build never shows it.

#include "app/common/window_layer.h"

class QPushButton;

class WebUpdateBar : public WindowLayer {
  Q_OBJECT
 public:
  explicit WebUpdateBar(QWidget *parent = nullptr);
  void relayout() override;
  QPushButton *reloadButton() const { return reload; }

 private:
  QPushButton *reload;
};
