#pragma once
// The conversation screen of one chat: the live message list (paged, newest at the bottom), its header,
// the composer bar with the disappearing-message timer, and the actions on messages and on the chat.
// While it is open, openChatId() holds its chat id, so code that would open the same conversation
// again can tell it is already on screen.

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "app/models/message_model.h"
#include "app/models/user_model.h"
#include "app/services/chat/chat_service.h"
#include "app/services/pushed_messages.h"
#include "kit/clock.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ChatAppBarTitle;
class ChatMessageDelegate;
class ChatMessageListModel;
class ChatMessageListView;
class MessageRowPainter;

// What the message action sheet and the bubble's controls may do with one message.
struct ChatMessageActions {
  std::function<void(const MessageModel &)> onReply;
  std::function<void(const MessageModel &)> onEdit;    // set only for the viewer's own text messages
  std::function<void(const MessageModel &)> onDelete;  // recall; set for own messages and for a group admin
  std::function<void(const MessageModel &)> onPin;     // groups only
  std::function<void(const MessageModel &)> onReport;  // set only for other people's messages
  std::function<void(const MessageModel &)> onCopy;    // text not blank
};

class ChatScreen : public QWidget {
  Q_OBJECT
 public:
  // `otherUser`: the other party; for a group a stand-in whose id is the chat id, whose name is the
  // group's and whose e-mail carries the member line.
  ChatScreen(QString chatId, UserModel otherUser, bool isGroup, bool openedFromCall = false,
             std::optional<QString> jumpToMessageId = std::nullopt, QWidget *parent = nullptr);
  ~ChatScreen() override;

  // The chat id of the conversation screen currently open; none while none is.
  static std::optional<QString> openChatId();
  // Whether the viewer administers the open group; bubbles and sheets read it.
  static kit::ValueNotifier<bool> &viewerIsGroupAdmin();

  // The message action sheet: the screen opens it for a message with the actions that apply. Until one
  // is installed, a menu of the same actions stands in.
  using ActionSheetOpener = std::function<void(QWidget *screen, const MessageModel &message, bool isMine,
                                               const QString &viewerUid, const ChatMessageActions &actions)>;
  static void setActionSheetOpener(ActionSheetOpener opener);
  // The painter of the message rows; the plain text form when none is given.
  static void setMessagePainterFactory(std::function<std::shared_ptr<MessageRowPainter>()> factory);

  const QString &chatId() const { return chat; }
  const UserModel &otherUser() const { return other; }
  bool isGroup() const { return group; }
  bool openedFromCall() const { return fromCall; }
  const std::optional<QString> &jumpToMessageId() const { return jumpTo; }
  QString title() const;
  QString subtitle() const;

  // Reached from the list, the header menus, the action sheet and the composer.
  void jumpToMessage(const QString &messageId);
  void startReply(const MessageModel &message);
  void startEdit(const MessageModel &message);
  void cancelEdit();
  void cancelComposerMode();
  kit::Task<void> sendCurrentComposerText();
  kit::Task<void> confirmDelete(MessageModel message);
  kit::Task<void> showReportMessageDialog(MessageModel message);
  kit::Task<void> showReportUserDialog();
  kit::Task<void> setUserBlocked(bool blocked);
  kit::Task<void> confirmLeaveGroup();
  kit::Task<void> pinAnnouncement(MessageModel message);
  kit::Task<void> clearAnnouncement();
  void copyMessage(const MessageModel &message);
  ChatMessageActions actionsFor(const MessageModel &message) const;
  void openActions(const MessageModel &message);
  kit::Task<void> chooseDisappearing();
  void setDisappearAfter(std::optional<std::chrono::seconds> after);

  // What the screen shows, for tests and the accessibility tree.
  ChatMessageListView *messageList() const { return list; }
  ChatMessageListModel *messageModel() const { return model; }
  ChatMessageDelegate *messageDelegate() const { return delegate; }
  QPlainTextEdit *composerField() const { return composer; }
  int messageLimit() const { return limit; }
  bool hasMoreMessages() const { return hasMore; }
  std::optional<QString> jumpTargetId() const { return jumpTarget; }
  QString litMessageId() const { return lit; }
  std::optional<MessageModel> replyTo() const { return replyTarget; }
  std::optional<MessageModel> editing() const { return editTarget; }
  std::optional<std::chrono::seconds> disappearAfter() const { return disappear; }
  bool canSendText() const { return canSend; }
  bool screenshotGuardOn() const { return guardOn; }
  QString listState() const;  // "loading", "error", "empty" or "list"
  QString blockedNotice() const;  // the notice in place of the composer; empty while the composer shows
  QString disappearingBanner() const;
  QString timerTooltip() const;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // The message list.
  void listenToMessages();
  void onMessages(const QList<MessageModel> &stored);
  void onMessagesError(std::exception_ptr error);
  QList<MessageModel> withPushed(const QList<MessageModel> &stored);
  void syncPagingState(int storedCount);
  void onMessagesScroll();
  void loadMoreMessages();
  void checkVisibleRows();
  void onMessageVisible(const MessageModel &message);
  void flushReadReceipts();
  void showListState(const QString &state);
  kit::Task<void> loadPushed();

  // Jumping.
  void planJump(int storedCount);
  void stepToJumpTarget();
  void lightMessage(const QString &messageId);

  // The top bar, the chat document and the live user documents.
  void buildTopBar(QVBoxLayout *layout);
  void onChatDocument(const std::optional<kit::Map> &doc);
  void refreshChatMenu();
  void openTitle();

  // The composer bar.
  QWidget *buildComposer();
  void refreshInputBar();
  void refreshComposer();
  void updateCanSendText(const QString &text);
  void handleTypingChanged(const QString &text);
  void setTyping(bool typing);
  kit::Task<void> sendText(QString text);
  kit::Task<void> saveEdit(QString text);
  void restoreComposerFocus();

  // The screenshot guard.
  void syncScreenshotGuard(const QList<MessageModel> &messages);
  void setScreenshotsBlocked(bool blocked);

  // A report's reason and details, or none when cancelled.
  struct ReportSubmission {
    QString reason;
    QString details;
  };
  kit::Task<std::optional<ReportSubmission>> showReportDialog(QString title);

  QString chat;
  UserModel other;
  bool group;
  bool fromCall;
  std::optional<QString> jumpTo;
  QString viewerUid;

  ChatService chatService;

  // List state.
  QSet<QString> seenMessageIds;
  QSet<QString> pendingReadIds;
  int limit = 50;
  bool hasMore = true;
  bool loadingMore = false;
  kit::Subscription messagesSubscription;
  std::optional<int> streamLimit;
  QList<MessageModel> latestStored;
  QList<MessageModel> shown;
  bool haveMessages = false;
  std::vector<PushedMessage> pushed;
  kit::Timer *readReceiptTimer = nullptr;
  bool checkScheduled = false;

  // Jumping.
  std::optional<QString> jumpTarget;
  int jumpAttempts = 0;
  bool jumpScheduled = false;
  QString lit;
  kit::Timer *litTimer = nullptr;

  // Composer.
  bool canSend = false;
  std::optional<MessageModel> replyTarget;
  std::optional<MessageModel> editTarget;
  bool sendingText = false;
  bool typingSent = false;
  kit::Timer *typingTimer = nullptr;
  std::optional<std::chrono::seconds> disappear;
  bool sendAsBusiness = false;
  bool settingText = false;

  // The chat and the two people.
  kit::Subscription chatSubscription;
  kit::Subscription viewerSubscription;
  kit::Subscription otherSubscription;
  std::optional<kit::Map> chatDoc;
  std::optional<UserModel> viewerDoc;
  std::optional<UserModel> otherDoc;
  QString chatBusinessId;
  QString chatCustomerId;

  // Screenshot guard.
  bool guardOn = false;
  kit::Timer *guardTimer = nullptr;

  // Widgets.
  ChatAppBarTitle *titleBlock = nullptr;
  QToolButton *chatMenuButton = nullptr;
  QWidget *announcement = nullptr;
  QLabel *announcementText = nullptr;
  QToolButton *announcementClear = nullptr;
  QStackedWidget *listArea = nullptr;
  QWidget *loadingState = nullptr;
  QWidget *errorState = nullptr;
  QWidget *emptyState = nullptr;
  ChatMessageListView *list = nullptr;
  ChatMessageListModel *model = nullptr;
  ChatMessageDelegate *delegate = nullptr;
  QStackedWidget *inputBar = nullptr;
  QWidget *blockedBar = nullptr;
  QLabel *blockedText = nullptr;
  QPushButton *blockedAction = nullptr;
  QWidget *composerPanel = nullptr;
  QWidget *replyPreview = nullptr;
  QLabel *replyPreviewTitle = nullptr;
  QLabel *replyPreviewText = nullptr;
  QWidget *editPreview = nullptr;
  QWidget *disappearBanner = nullptr;
  QLabel *disappearBannerText = nullptr;
  QPlainTextEdit *composer = nullptr;
  QToolButton *timerButton = nullptr;
  QToolButton *sendButton = nullptr;
  std::function<void()> blockedActionRun;
};
