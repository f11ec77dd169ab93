#pragma once
// The partner application page, shown instead of everything else when the program was opened for it.

#include <QWidget>

#include <functional>

#include "app/business/partner_apply_route.h"

class PartnerApplyScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PartnerApplyScreen(std::function<void()> onClose, QWidget *parent = nullptr);

 private:
  std::function<void()> close;
};
