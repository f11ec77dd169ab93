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
#include <memory>
#include <optional>

#include "app/calls/call_session.h"
#include "app/chat/message_model.h"
#include "app/people/user_model.h"
#include "app/chat/bubbles/message_action_sheet.h"
#include "app/chat/bubbles/document_message_card.h"
#include "app/chat/chat_service.h"
#include "app/chat/media/pending_media_queue.h"
#include "app/wallet/payment_service.h"
#include "app/chat/pushed_messages.h"
#include "kit/clock.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

struct MessageBubbleHit;

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ChatAppBarTitle;
class ChatMediaRows;
struct MessageBubbleHit;
class ChatMessageDelegate;
class ChatMessageListModel;
class ChatMessageListView;
class ComposerTextEntry;
class DisappearingBanner;
class EditComposerPreview;
class PendingMediaStrip;
class ReplyComposerPreview;
namespace kit {
class ProgressRing;
}
class ActiveGroupCallBanner;
class PinnedAnnouncementBanner;
class PaymentSheet;
class QHBoxLayout;
class VoiceNoteComposer;
struct PickedDocument;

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
  // After a message report: what happens next, and an offer to block the sender.
  static QString reportSentText(const QString &senderName);
  static const QString alreadyReportedText;
  kit::Task<void> showReportUserDialog();
  kit::Task<void> setUserBlocked(bool blocked);
  kit::Task<void> tellReportSent(QString senderId, QString senderName);
  QString senderNameOf(const MessageModel &message) const;
  // From a closed ride chat to the ordinary private chat with the same person, in its place.
  kit::Task<void> openDirectChatFromRide();
  kit::Task<void> confirmLeaveGroup();
  kit::Task<void> pinAnnouncement(MessageModel message);
  kit::Task<void> clearAnnouncement();
  kit::Task<void> loadMemberNames(QStringList members);
  void copyMessage(const MessageModel &message);
  // What the message action sheet may do with a message here.
  MessageActionCallbacks callbacksFor(const MessageModel &message);
  // The action sheet of a message; none for a recalled one.
  void openActions(const MessageModel &message);
  kit::Task<void> chooseDisappearing();
  // The media viewer over the loaded pictures and videos, opened at this message
  // (chat_screen_media_viewer.cpp).
  void openMediaViewer(const QString &messageId);
  void setDisappearAfter(std::optional<std::chrono::seconds> after);

  // What the screen shows, for tests and the accessibility tree.
  ChatMessageListView *messageList() const { return list; }
  ChatMessageListModel *messageModel() const { return model; }
  ChatMessageDelegate *messageDelegate() const { return delegate; }
  QPlainTextEdit *composerField() const;
  ComposerTextEntry *composerEntry() const { return entry; }
  int messageLimit() const { return limit; }
  bool hasMoreMessages() const { return hasMore; }
  std::optional<QString> jumpTargetId() const { return jumpTarget; }
  QString litMessageId() const { return lit; }
  std::optional<MessageModel> replyTo() const;
  std::optional<MessageModel> editing() const;
  std::optional<std::chrono::seconds> disappearAfter() const { return disappear; }
  bool canSendText() const;
  bool screenshotGuardOn() const { return guardOn; }
  QString listState() const;  // "loading", "error", "empty" or "list"
  QString blockedNotice() const;  // the notice in place of the composer; empty while the composer shows
  QString disappearingBanner() const;
  QString timerTooltip() const;
  VoiceNoteComposer *voiceComposer() const { return voice; }
  ChatMediaRows *mediaPlayers() const { return mediaRows; }

  // Attachments and picked pictures and videos (chat_screen_attach.cpp).
  static constexpr qint64 maxAttachmentBytes = 26'214'400;  // documents and audio files
  kit::Task<void> showAttachmentSheet();
  kit::Task<void> pickFromGallery();
  // Reads the files, asks for a caption and queues them; completes when their uploads have ended.
  // Throws when a file cannot be read (nothing of the batch is then sent).
  kit::Task<void> sendPicked(QList<PickedMediaFile> files);
  kit::Task<void> pasteImage(bool quiet = false);
  kit::Task<void> sendAudioFiles();
  kit::Task<void> sendDocument();
  // Picks a location and sends it; a live one then keeps being written while the share runs
  // (chat_screen_location.cpp).
  kit::Task<void> sendLocation();
  kit::Task<void> showPollDialog();
  kit::Task<void> sendPoll(QString question, QStringList options, QWidget *dialog);
  static QString documentContentType(const QString &extension);
  static QString audioContentTypeFor(const QString &extension);
  QStringList attachmentOptions() const;  // the sheet's labels, in order
  // Business documents (chat_screen_documents.cpp): the business's side of a business chat, or anyone
  // writing as a business, may send them; the card's buttons act on them.
  bool canSendBusinessDocument() const;
  kit::Task<void> sendBusinessDocument();
  // A private chat's owner of a business: that business, to send documents from its chat with this person.
  kit::Task<std::optional<std::pair<QString, QString>>> businessToSendDocumentsFrom() const;
  kit::Task<void> sendDocumentFromBusinessChat(QString businessId, QString businessName);
  // Where a business's documents are sent from, said to its owner in a private chat.
  static QString businessDocumentsWhereText(const QString &businessName, const QString &customerName);
  kit::Task<void> documentCardAction(MessageModel message, QString action);
  // "Invoice INV-2026-ABC123 · ₦1500 · Cakes": the kind, the number, the total when there is one
  // (whole naira, else two decimals) and the title.
  static QString businessDocumentText(const QString &kindLabel, const kit::Map &documentRef);
  bool preparingMedia() const { return preparing; }
  PendingMediaStrip *pendingMediaStrip() const;
  ReplyComposerPreview *replyComposerPreview() const { return replyPreview; }

  // Money in the conversation (chat_screen_payments.cpp).
  qint64 transferFeeKobo() const { return feeKobo; }
  kit::Task<void> showPaymentSheet();
  kit::Task<void> submitPaymentAction(QPointer<PaymentSheet> sheet, QString amountText, bool request,
                                      QString narration);
  kit::Task<void> submitSplitBill(QPointer<PaymentSheet> sheet, QString amountText);
  kit::Task<void> openGroupPaySheet();
  // The pay button under a request or split: confirms against the wallet balance, then pays.
  kit::Task<void> confirmThenPay(MessageModel message);
  kit::Task<void> payRequest(MessageModel message);
  bool isPaying(const QString &messageId) const { return paying.contains(messageId); }
  // A tap on a poll's answer.
  kit::Task<void> votePoll(MessageModel message, QString answer);

  // Selection and forwarding (chat_screen_forward.cpp).
  void toggleSelect(const MessageModel &message);
  bool selecting() const { return !selectedMessages.isEmpty(); }
  void clearSelection();
  QStringList selectedIds() const;
  QString selectionTitle() const;
  void startForward(const MessageModel &message);
  kit::Task<void> forwardMessageTo(MessageModel message, QStringList chatIds);
  kit::Task<void> forwardSelection();

  // The in-chat search of a group (chat_screen_search.cpp): brings the chosen message into view.
  kit::Task<void> showMessageSearch();
  // Calls from the conversation (chat_screen_calls.cpp): shows the call page until it closes.
  kit::Task<void> startCall(bool video);
  kit::Task<void> joinOngoingGroupCall(CallSession call);
  bool startingCall() const { return callStarting; }
  ActiveGroupCallBanner *groupCallBanner() const { return callBanner; }

 signals:
  // A picture, or a video's "Open full screen", was tapped: the media viewer opens at this message.
  void mediaTapped(const QString &messageId);

 private:
  // The message list.
  void listenToMessages();
  void onMessages(const QList<MessageModel> &stored);
  void onMessagesError(std::exception_ptr error);
  QList<MessageModel> withPushed(const QList<MessageModel> &stored);
  void syncPagingState();
  void onMessagesScroll();
  void loadMoreMessages();
  void checkVisibleRows();
  void onMessageVisible(const MessageModel &message);
  void flushReadReceipts();
  void showListState(const QString &state);
  void onRowTapped(int row, const QPoint &posInRow);
  kit::Task<void> loadPushed();

  // The cards inside bubbles: documents, receipts, shared posts, translation lines.
  void connectBubbleCards();
  bool onCardTapped(const MessageModel &message, const MessageBubbleHit &hit);
  kit::Task<std::optional<QString>> askDocumentNote(QString title, QString hint, QString confirm);
  kit::Task<QString> documentAddress(DocumentMessageCard doc);
  kit::Task<void> openDocument(MessageModel message);
  kit::Task<void> saveDocument(MessageModel message);
  kit::Task<void> openReceiptPdf(MessageModel message);
  void openLocation(const MessageModel &message);
  kit::Task<void> stopLiveLocation(MessageModel message);

  // Jumping.
  void planJump(int storedCount);
  void stepToJumpTarget();
  void lightMessage(const QString &messageId);

  // The top bar, the chat document and the live user documents.
  void buildTopBar(QVBoxLayout *layout);
  void onChatDocument(const std::optional<kit::Map> &doc);
  void refreshChatMenu();
  void openTitle();

  // The call buttons of the top bar and the banner of an ongoing group call.
  void buildCallControls(QHBoxLayout *bar);
  QWidget *buildGroupCallBanner();
  void refreshCallButtons();

  // The composer bar.
  QWidget *buildComposer();
  void refreshInputBar();
  void refreshComposer();
  kit::Task<void> sendText(QString text, std::optional<MessageModel> replyTo);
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
  kit::Subscription messagesSubscription;  // the newest window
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
  std::optional<std::chrono::seconds> disappear;
  bool sendAsBusiness = false;

  // The chat and the two people.
  kit::Subscription chatSubscription;
  kit::Subscription viewerSubscription;
  kit::Subscription otherSubscription;
  std::optional<kit::Map> chatDoc;
  std::optional<UserModel> viewerDoc;
  std::optional<UserModel> otherDoc;
  QString chatBusinessId;
  QString chatCustomerId;
  // A group's members by id, for the sender line of their messages that carry no name.
  QStringList namedMembers;
  QHash<QString, QString> memberNames;

  // Screenshot guard.
  bool guardOn = false;
  kit::Timer *guardTimer = nullptr;

  // Widgets.
  ChatAppBarTitle *titleBlock = nullptr;
  QToolButton *chatMenuButton = nullptr;
  PinnedAnnouncementBanner *announcement = nullptr;
  QToolButton *voiceCallButton = nullptr;
  QToolButton *videoCallButton = nullptr;
  ActiveGroupCallBanner *callBanner = nullptr;
  bool callStarting = false;
  QStackedWidget *listArea = nullptr;
  QWidget *loadingState = nullptr;
  QWidget *errorState = nullptr;
  QWidget *emptyState = nullptr;
  QWidget *listPage = nullptr;  // the list over its wallpaper
  ChatMessageListView *list = nullptr;
  ChatMessageListModel *model = nullptr;
  ChatMessageDelegate *delegate = nullptr;
  QStackedWidget *inputBar = nullptr;
  QWidget *blockedBar = nullptr;
  QLabel *blockedText = nullptr;
  QPushButton *blockedAction = nullptr;
  QWidget *composerPanel = nullptr;
  ReplyComposerPreview *replyPreview = nullptr;
  EditComposerPreview *editPreview = nullptr;
  QVBoxLayout *composerColumn = nullptr;
  DisappearingBanner *disappearBanner = nullptr;
  ComposerTextEntry *entry = nullptr;
  QToolButton *timerButton = nullptr;
  QToolButton *sendButton = nullptr;
  std::function<void()> blockedActionRun;

  // Older pages (chat_screen_paging.cpp): each page is a live query of its own below the newest window,
  // so a page costs its own rows and a change to an old message still shows.
  struct OlderPage {
    kit::Subscription subscription;
    QList<MessageModel> messages;
    bool arrived = false;
  };
  void onWindow(const QList<MessageModel> &stored);
  void mergeStored();
  QList<MessageModel> windowStored;
  std::vector<std::unique_ptr<OlderPage>> olderPages;
  QSet<QString> storedIds;  // of latestStored
  size_t mergedPages = 0;   // the pages in latestStored
  bool mergeDirty = false;  // the window or a page in latestStored has changed

  // Voice notes (chat_screen_voice.cpp).
  void buildVoice(QHBoxLayout *inputRow);
  bool recordingVoice() const;
  VoiceNoteComposer *voice = nullptr;

  // Attachments (chat_screen_attach.cpp).
  void buildAttach(QHBoxLayout *inputRow);
  void refreshAttach();
  void setPreparingMedia(bool value);
  // Sends picked files one after another, the reply target with the first only; files over the limit are
  // skipped and then told by `skippedNotice`; a failed send stops the rest and is shown with `failure`.
  using FileSend =
      std::function<kit::Task<void>(const ChatService &, const PickedDocument &, std::optional<MessageModel> reply)>;
  kit::Task<void> sendFilesInTurn(QList<PickedDocument> files, QString context, FileSend send,
                                  std::function<QString(std::exception_ptr)> failure,
                                  std::function<void()> skippedNotice);
  void syncPendingMedia(const QList<MessageModel> &stored);
  bool preparing = false;
  QToolButton *attachButton = nullptr;
  QToolButton *photoButton = nullptr;
  kit::ProgressRing *attachSpinner = nullptr;
  PendingMediaStrip *pendingStrip = nullptr;
  // Media in the rows (chat_screen_media.cpp).
  void buildMediaRows();
  void onMediaHit(const MessageModel &message, const MessageBubbleHit &hit);
  void saveMedia(const MessageModel &message);
  ChatMediaRows *mediaRows = nullptr;

  // Money (chat_screen_payments.cpp).
  void addMoneyAndSearchButtons(QHBoxLayout *row, QWidget *bar);
  kit::Task<void> loadTransferFee();
  void setPaying(const QString &messageId, bool on);
  qint64 feeKobo = 0;
  QSet<QString> paying;
  PaymentService payments;

  // Selection (chat_screen_forward.cpp).
  void buildSelectionBar(QVBoxLayout *layout);
  void refreshSelection();
  QList<MessageModel> selectedMessages;  // in the order chosen
  QWidget *topBar = nullptr;
  QWidget *selectionBar = nullptr;
  QLabel *selectionLabel = nullptr;
};
