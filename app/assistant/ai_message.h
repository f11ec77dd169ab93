#pragma once
// One message of a conversation with Kesu and one saved conversation, with the one JSON form that the
// device cache and the cloud copy share.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/assistant/kesu_document.h"
#include "kit/value.h"

class AiMessage {
 public:
  QString text;  // markdown for answers
  bool fromUser = false;
  QString source;  // origin tag of an assistant message ("location", "ai", the reply's own tag)
  bool failed = false;
  QString mapUrl;
  qint64 createdAtMillis = 0;  // 0: not stamped yet
  bool needsTopUp = false;
  qint64 totalTokens = 0;
  qint64 outputTokens = 0;
  bool research = false;
  QStringList sources;
  QList<KesuOrder> orders;
  QList<KesuDocument> documents;
  // Names the message across every copy of its conversation, so copies merge instead of replacing each
  // other. Empty until the store adds the message; a stored message without one is named by key().
  QString id;

  // The stamp as a local time; now when not stamped.
  QDateTime createdAt() const;
  // Itself when stamped, otherwise a copy stamped with `time`.
  AiMessage withCreatedAt(const QDateTime &time) const;
  // `id`, or for a message written without one a name made from its time, author and text, which every
  // copy of it makes alike.
  QString key() const;
  static QString newId();

  // KesuTypeError when a stored count, or a stored list, has the wrong type.
  static AiMessage fromJson(const kit::Map &json);
  kit::Map toJson() const;

  // The constant that opens every conversation view; never saved. Copies of it are it, a message read
  // from JSON never is, whatever its text.
  static const AiMessage &welcome();
  bool isWelcome() const { return welcomeMark; }

 private:
  bool welcomeMark = false;
};

struct AiConversation {
  QString id;
  QString title = QStringLiteral("New chat");
  QList<AiMessage> messages;
  QDateTime updatedAt;

  static AiConversation fromJson(const kit::Map &json);
  kit::Map toJson() const;
};
