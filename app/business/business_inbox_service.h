#pragma once
// Business chats, from the client's side: the server finds or makes the one chat between a customer
// and a business and gives its id, which opens like any other chat.

#include <QByteArray>
#include <QString>

#include "kit/task.h"

class BusinessInboxService {
 public:
  // The chat of `businessId` with `customerId` (a team member asking), or with the signed-in user when
  // no customer is named (the customer asking). Fails with "Sign in again to continue." when nobody is
  // signed in, with the server's own sentence when it refuses, and with "Could not open this chat."
  // otherwise; a time-out fails with the time-out itself.
  kit::Task<QString> openChat(QString businessId, QString customerId = {}) const;

  // The chat id in a reply: HTTP 200 with `status` true and a chat id; throws the failure otherwise.
  // A body that is not a JSON object reads as an empty one.
  static QString chatIdOf(int status, const QByteArray &raw);
};
