#pragma once
// Where the assistant screen keeps its conversations between turns. The screen holds the open one; the
// keeper holds every conversation it was given, so an answer that arrives for a conversation that is no
// longer open (a reading job that outlived its chat) lands in the conversation that asked.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/assistant/ai_message.h"

class KesuConversationKeeper {
 public:
  virtual ~KesuConversationKeeper() = default;
  // The conversation as it stands after a message was added to it (without the welcome message).
  virtual void keep(const QString &id, const QList<AiMessage> &messages) = 0;
  // Its messages; none when this keeper does not know the conversation.
  virtual std::optional<QList<AiMessage>> messagesOf(const QString &id) const = 0;
};

// Holds the conversations for as long as the screen is open; nothing is written anywhere.
class InMemoryKesuConversations final : public KesuConversationKeeper {
 public:
  void keep(const QString &id, const QList<AiMessage> &messages) override { held.insert(id, messages); }
  std::optional<QList<AiMessage>> messagesOf(const QString &id) const override {
    if (!held.contains(id)) return std::nullopt;
    return held.value(id);
  }

 private:
  QHash<QString, QList<AiMessage>> held;
};
