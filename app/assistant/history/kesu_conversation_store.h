#pragma once
// The signed-in person's conversations with Kesu: the open conversation's messages, the list the
// history shows, the device cache and the cloud copy under aiConversations/{uid}/threads. Copies of a
// conversation written by two apps merge message by message, so neither loses the other's messages.
//
// The screen shows messages() and conversations(), adds messages through addMessage(), tells the store
// while an answer is awaited (setSending) and follows its signals.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "app/assistant/ai_message.h"
#include "app/assistant/kesu_account_preference.h"
#include "cloud/firestore/firestore.h"
#include "kit/task.h"

class KesuConversationStore : public QObject {
  Q_OBJECT
 public:
  static constexpr int maxConversations = 60;
  static constexpr int maxMessages = 120;
  static constexpr qint64 keptSeconds = 30LL * 24 * 3600;
  static constexpr int maxTitleChars = 46;

  // `db`: the document database of the signed-in person (none: the app's).
  explicit KesuConversationStore(cloud::Firestore *db = nullptr, QObject *parent = nullptr);
  ~KesuConversationStore() override;

  // The welcome message first, then the open conversation's own.
  const QList<AiMessage> &messages() const { return shown; }
  const QList<AiConversation> &conversations() const { return list; }
  const QString &conversationId() const { return openId; }
  bool isListening() const { return listener.active(); }
  // A conversation's messages (without the welcome message): the open one's as shown, another's as
  // saved; none for a conversation the store does not know.
  std::optional<QList<AiMessage>> messagesOf(const QString &id) const;

  // While an answer is awaited the open conversation is never replaced by a cloud snapshot.
  void setSending(bool sending) { awaitingAnswer = sending; }
  bool sending() const { return awaitingAnswer; }

  // The cache, or the older single history, then the cloud copy, then live updates. Failures are
  // recorded; what was applied stays.
  kit::Task<void> loadChatHistory();
  // Stamps the message, names it, appends it and starts saving.
  void addMessage(const AiMessage &message);
  // An answer for a conversation that may no longer be the open one (a reading job resumed after a
  // restart, say): it lands in that conversation, saved to the cache and the cloud, and the open one
  // stays as it is.
  void addMessageTo(const QString &conversationId, const AiMessage &message);
  // Saves the open conversation to the cache (awaited) and to the cloud (started).
  kit::Task<void> saveChatHistory();
  void openConversation(const AiConversation &conversation);
  void startNewChat();
  kit::Task<void> deleteConversation(QString id);

  // Rules shared with the cloud merge and the sidebar.
  static QString titleFor(const QList<AiMessage> &messages);
  static QString newConversationId();
  // Both copies' messages, each once (by key), in time order, without those older than `cutoff`.
  static QList<AiMessage> mergeMessages(const QList<AiMessage> &ours, const QList<AiMessage> &theirs,
                                        const QDateTime &cutoff);
  static QList<AiConversation> conversationsFromSnapshot(const cloud::QuerySnapshot &snapshot);
  static cloud::Query conversationQuery(const cloud::Firestore &db, const QString &uid);

  static inline const QString cacheKey = QStringLiteral("talvik_ai_conversations");
  static inline const QString legacyKey = QStringLiteral("talvik_ai_chat_history");

 signals:
  // The messages, the list or the open conversation changed.
  void changed();
  void scrollToBottomRequested();
  // Another conversation was opened or a new one started: the prompt field and the attachments empty.
  void composerResetRequested();
  void drawerCloseRequested();

 private:
  kit::Task<QList<AiConversation>> loadConversations(QString uid);
  kit::Task<QList<AiConversation>> migrateLegacyHistory(QDateTime cutoff);
  void listenToConversations(const QString &uid);
  void applyConversations(const QList<AiConversation> &conversations, bool selectFirst);
  kit::Task<void> persistConversations();
  void resetToWelcome(const QString &id);
  cloud::Firestore *database() const;

  cloud::Firestore *db;
  QList<AiMessage> shown;
  QList<AiConversation> list;
  QString openId;
  bool awaitingAnswer = false;
  quint64 persistGeneration = 0;
  cloud::ListenerRegistration listener;
  KesuAccountPreference cache{cacheKey};
};
