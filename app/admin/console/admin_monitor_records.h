#pragma once
// The records of the audit trail, the activity monitor's four streams and the messaging report, read
// by the console's record conventions (app/admin/admin_records.h).

#include <QList>
#include <QString>

#include <optional>

#include "kit/value.h"

// The text a stored value reads as on the console: lists as their items joined with ", ".
QString adminValueText(const kit::Value &value);

struct AdminAuditRecord {
  QString id;
  QString adminId;
  QString action;
  QString targetType;
  QString targetId;
  QString createdAt;
  QString summary;
  kit::Map metadata;

  static AdminAuditRecord fromDoc(const QString &id, const kit::Map &data);
  // What the audit log's search matches, lower-cased.
  QString searchableText() const;
};

struct AdminMessageRecord {
  QString id;
  QString chatId;  // empty for a message outside a chat
  QString senderId;
  QString text;
  QString timestamp;
  QString type;
  QString status;
  QString mediaContentType;
  qint64 mediaSize = 0;
  qint64 reactionCount = 0;
  qint64 starCount = 0;
  qint64 pollOptionCount = 0;
  qint64 pollVoteCount = 0;
  bool isReply = false;
  bool isEdited = false;
  bool isDeleted = false;
  kit::Map data;

  // `path`: the message's full document path.
  static AdminMessageRecord fromDoc(const QString &path, const kit::Map &data);
};

struct AdminPaymentRecord {
  QString id;
  QString chatId;
  QString senderId;
  QString text;
  QString timestamp;
  double amount = 0.0;
  QString paymentStatus;
  QString paymentKind;
  double paymentTotalAmount = 0.0;
  qint64 paymentSplitCount = 0;
  QString paymentReference;
  kit::Map data;

  static AdminPaymentRecord fromDoc(const QString &path, const kit::Map &data);
};

struct AdminCallRecord {
  QString callId;
  QString chatId, callerId, receiverId, channelId, status, createdAt, answeredAt, endedAt, missedAt;
  bool isVideo = false;
  bool isGroup = false;
  QString groupName;
  qint64 participantCount = 0;
  kit::Map data;

  static AdminCallRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminNotificationRecord {
  QString id;
  QString type, title, body, to, from, chatId, callId, channelId, createdAt;
  bool sent = false;
  bool isVideo = false;
  bool isGroup = false;
  kit::Map data;

  static AdminNotificationRecord fromDoc(const QString &id, const kit::Map &data);
};

struct AdminMessagingStat {
  QString key;
  qint64 sent = 0;
  qint64 failed = 0;
  double failureRate = 0.0;
  std::optional<qint64> averageLatencyMs;

  static AdminMessagingStat fromMap(const kit::Map &m);
};

struct AdminMessagingFailure {
  QString provider, channel, purpose, recipientMasked;
  std::optional<qint64> httpStatus;
  QString error;
  QString senderId;
  std::optional<QString> createdAt;

  static AdminMessagingFailure fromMap(const kit::Map &m);
};

struct AdminMessagingReport {
  qint64 windowDays = 30;
  qint64 recordsRead = 0;
  bool truncated = false;
  QList<AdminMessagingStat> byProvider, byChannel, daily;
  QList<AdminMessagingFailure> failures;
  std::optional<double> termiiBalance;
  QString termiiCurrency = QStringLiteral("NGN");
  std::optional<QString> termiiBalanceError;

  static AdminMessagingReport fromMap(const kit::Map &m);
};
