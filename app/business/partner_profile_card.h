#pragma once
// An approved partner's card on the settings hub: the territory, the figures the backend counted, what
// counts as an activation, and the referral code and link to copy or share. Nobody else sees anything:
// the card takes no room until the backend says the user is a partner.

#include <QFrame>

#include <optional>

#include "app/business/partner_service.h"

class QLabel;

class PartnerProfileCard : public QFrame {
  Q_OBJECT
 public:
  explicit PartnerProfileCard(QWidget *parent = nullptr);

  bool loaded() const { return answered; }
  const std::optional<PartnerSummary> &summary() const { return shown; }
  // Every text the card shows, top to bottom.
  QStringList texts() const;
  static QString invitation(const PartnerSummary &s);

  void copyCode();
  void copyLink();
  void share();

 private:
  void present();
  void copied(const QString &text, const QString &message);

  bool answered = false;
  std::optional<PartnerSummary> shown;
};
