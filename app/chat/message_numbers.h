#pragma once
// Phone and account numbers written in a chat text, so the message can offer to copy or call them.

#include <QList>
#include <QString>

enum class MessageNumberKind { phone, account };

struct MessageNumber {
  qsizetype start = 0;  // UTF-16 offsets of the number as written, spaces and dashes included
  qsizetype end = 0;
  MessageNumberKind kind = MessageNumberKind::phone;
  QString digits;  // a leading "+" kept

  bool operator==(const MessageNumber &) const = default;
};

// The numbers of `text` in order: Nigerian mobile numbers (0 or +234, then 7, 8 or 9, then 0 or 1, then
// eight digits) and other runs of exactly ten digits (bank account numbers).
QList<MessageNumber> findMessageNumbers(const QString &text);
