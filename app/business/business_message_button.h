#pragma once
// The business page's messaging entry: "Message" opens a visitor's chat with the business; a member
// of the business's team gets "Message a customer" instead, which finds the customer first.

#include <QPushButton>

#include "app/business/payable_business.h"
#include "kit/stream.h"
#include "kit/task.h"

namespace kit {
class ProgressRing;
}

class BusinessMessageButton : public QPushButton {
  Q_OBJECT
 public:
  explicit BusinessMessageButton(PayableBusiness business, QWidget *parent = nullptr);
  ~BusinessMessageButton() override;

  bool isMember() const { return member; }
  bool isMessaging() const { return messaging; }

 private:
  void showState();
  void tapped();
  kit::Task<void> messageBusiness();

  PayableBusiness business;
  kit::ProgressRing *ring;
  kit::Subscription memberships;
  bool member = false;
  bool messaging = false;
};
