#pragma once
// One chat message, chats/{chatId}/messages/{messageId}, as an immutable value: the tolerant reader of
// stored documents, the writer used when a message is created, and the small derived properties.

#include <QDateTime>
#include <QDebug>
#include <QString>
#include <QStringList>

#include <optional>

#include "kit/value.h"

// Stored by value name; a reader meeting an unknown name takes the first value of each list, except
// where noted.
enum class MessageType { text, payment, image, video, audio, poll, document, receipt, location };
enum class MessageStatus { sent, delivered, read };
enum class PaymentStatus { pending, completed, failed };
enum class PaymentKind { transfer, request, split };

// The stored name ("text", "read", ...).
QString nameOf(MessageType value);
QString nameOf(MessageStatus value);
QString nameOf(PaymentStatus value);
QString nameOf(PaymentKind value);
// The value of a stored name, compared case-sensitively; the first value for any other name.
MessageType messageTypeFromName(const QString &name);
MessageStatus messageStatusFromName(const QString &name);
PaymentStatus paymentStatusFromName(const QString &name);
PaymentKind paymentKindFromName(const QString &name);
// For logs: "MessageStatus.read".
QDebug operator<<(QDebug d, MessageType value);
QDebug operator<<(QDebug d, MessageStatus value);
QDebug operator<<(QDebug d, PaymentStatus value);
QDebug operator<<(QDebug d, PaymentKind value);

class MessageModel {
 public:
  MessageModel() = default;
  MessageModel(QString id, QString senderId, QString text, QDateTime timestamp)
      : id(std::move(id)), senderId(std::move(senderId)), text(std::move(text)), timestamp(std::move(timestamp)) {}

  // Reads a stored document. Throws kit::FormatError when a key that must hold text (or a number) holds
  // something else; absent and unparsable times read as the current time and never fail.
  static MessageModel fromMap(const QString &id, const kit::Map &map);
  // The document written when the message is created: with the server-time marker, without the id,
  // without keys that are not set, and without any null value.
  kit::Map toMap() const;
  // This model when the flag already matches, otherwise a copy that differs only in the flag.
  MessageModel withPendingWrite(bool pending) const;

  // `expiresAt` is set and not after now.
  bool isExpired() const;
  // What `uid` is asked to pay by this request or split, in kobo; none when nothing (their own, a
  // transfer, a split without their share, or a part they have paid).
  std::optional<qint64> owedKoboBy(const QString &uid) const;
  // Set when `uid`'s last payment of this request or split did not go through: the server's words on
  // why (empty when it gave none).
  std::optional<QString> paymentFailureFor(const QString &uid) const;
  bool isReceipt() const;
  // Width over height clamped to 0.55 .. 1.9; none unless both are at least 1.
  std::optional<double> mediaAspectRatio() const;
  // Sent as a verified business with a name.
  bool isBusinessSender() const;
  bool isRecalled() const { return deletedAt.has_value(); }

  QString id;  // the document id, not stored inside the document
  QString senderId;
  QString senderIdentityType = QStringLiteral("user");  // "user" or "business"
  QString senderDisplayName;  // the person's name, or the business name
  QString senderBusinessId;
  bool senderBusinessVerified = false;
  QString senderStaffName;  // the team member who wrote on behalf of a business
  std::optional<kit::Map> senderSignature;  // the business letterhead
  QString text;
  QDateTime timestamp;  // local time: the server's time once confirmed, else the sender's clock
  MessageType type = MessageType::text;
  MessageStatus status = MessageStatus::sent;
  std::optional<double> amount;  // naira, kobo as decimals
  std::optional<PaymentStatus> paymentStatus;
  QString paymentFailureReason;
  std::optional<PaymentKind> paymentKind;
  std::optional<double> paymentTotalAmount;  // naira: the whole bill of a split
  std::optional<qint64> paymentSplitCount;
  std::optional<QString> paymentReference;
  std::optional<QString> paymentNote;  // what a request asks the money for, in the requester's words
  // A split's named shares, user id -> kobo (the server checks them against the bill).
  std::optional<kit::Map> paymentSharesKobo;
  // Read only, kept by the server with the money: who has paid their part (user id -> {reference,
  // name}), and why a payer's last attempt failed (user id -> text).
  std::optional<kit::Map> paymentPaidBy;
  std::optional<kit::Map> paymentFailures;
  std::optional<kit::Map> productRef;
  std::optional<kit::Map> documentRef;
  std::optional<kit::Map> shareRef;
  std::optional<kit::Map> linkPreview;  // read only: url, title, description, imageUrl, siteName
  std::optional<QString> receiptReference;
  std::optional<QString> receiptText;
  std::optional<QString> receiptToken;
  std::optional<kit::Map> location;
  std::optional<QString> mediaUrl;
  std::optional<QString> mediaPath;
  std::optional<QString> mediaContentType;
  std::optional<qint64> mediaSize;  // bytes
  std::optional<QString> mediaPreviewBase64;
  std::optional<qint64> mediaWidth;
  std::optional<qint64> mediaHeight;
  std::optional<qint64> mediaDurationMs;
  std::optional<QString> mediaThumbUrl;
  std::optional<QString> mediaThumbPath;
  QString caption;
  std::optional<QString> clientId;  // the sender's local id of an upload
  kit::Map reactions;  // user id to emoji; every value is text; stored order
  kit::Map starredBy;  // user id to ISO time text
  std::optional<QString> replyToMessageId;
  std::optional<QString> replyToSenderId;
  std::optional<QString> replyToText;
  std::optional<MessageType> replyToType;
  QStringList pollOptions;
  kit::Map pollVotes;  // user id to the chosen option text
  std::optional<QDateTime> editedAt;
  std::optional<QDateTime> deletedAt;  // set when recalled
  bool forwarded = false;
  std::optional<QDateTime> expiresAt;  // end of a disappearing message
  bool isPendingWrite = false;  // a local write the server has not confirmed yet
};

// The one rule that reads every stored time: a database timestamp as local time, anything else as
// ISO-8601 text; the current local time when that fails.
QDateTime messageTimeFrom(const kit::Value &value);
