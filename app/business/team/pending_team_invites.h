#pragma once
// The signed-in user's open invitations to help run a business, each with "Decline" and "Join business".
// Takes no room while there is none. A card goes away when the server changes its roster entry.

#include <QList>
#include <QSet>
#include <QWidget>

#include "app/business/business_team_service.h"
#include "kit/stream.h"

class QVBoxLayout;

class PendingTeamInvites : public QWidget {
  Q_OBJECT
 public:
  explicit PendingTeamInvites(QWidget *parent = nullptr);

  const QList<BusinessMember> &invites() const { return shown; }
  bool isAnswering(const QString &businessId) const { return answering.contains(businessId); }
  // The sentence a card shows for its invitation.
  static QString sentenceFor(const BusinessMember &invite);
  void answer(const QString &businessId, bool accept);

 signals:
  // Whether there is any card, each time that changes.
  void presenceChanged(bool shows);

 private:
  void showInvites(const QList<BusinessMember> &list);
  void render();
  kit::Task<void> send(BusinessMember invite, bool accept);

  BusinessTeamService service;
  QList<BusinessMember> shown;
  QSet<QString> answering;
  QVBoxLayout *cards;
  kit::Subscription invitesSub;
};
