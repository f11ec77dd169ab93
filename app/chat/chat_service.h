#pragma once
// The writer of chats and messages and the reader of everything messaging shows. Cheap to create: it
// holds no state of its own; every cache and shared stream it uses is process-wide and touched only on
// the UI thread.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/chat/chat_model.h"
#include "app/chat/message_model.h"
#include "app/rides/shared_location.h"
#include "app/people/user_model.h"
#include "app/common/files/storage_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/completer.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

// What sendMessage takes besides the chat and the text.
struct SendMessageOptions {
  MessageType type = MessageType::text;
  std::optional<double> amount;  // naira, kept for any type
  // The payment keys are kept only for a payment message.
  PaymentKind paymentKind = PaymentKind::transfer;
  std::optional<PaymentStatus> paymentStatus;  // pending when not given
  std::optional<double> paymentTotalAmount;
  std::optional<qint64> paymentSplitCount;
  std::optional<QString> paymentReference;
  std::optional<QString> paymentNote;  // a request's note, at most 140 characters
  std::optional<kit::Map> paymentSharesKobo;  // a split's named shares
  std::optional<kit::Map> productRef;
  std::optional<kit::Map> documentRef;
  std::optional<kit::Map> shareRef;
  std::optional<MessageModel> replyTo;  // may exist only in memory
  bool sendAsBusiness = false;
  std::optional<std::chrono::milliseconds> disappearAfter;
};

// What the media sends take besides the chat and the file.
struct SendMediaOptions {
  QString caption;   // pictures and videos
  QString clientId;  // the caller's id of the queued upload, kept on picture and video messages
  UploadProgress onProgress;
  std::optional<MessageModel> replyTo;
  bool sendAsBusiness = false;
};

// The business behind a call placed from the business side of a business chat.
struct BusinessCallIdentity {
  QString businessId;
  QString businessName;
  QString logoUrl;
  QString staffName;
};

// One hit of the search over all of the user's chats, as the server gives it.
struct ChatMessageHit {
  QString chatId;
  QString messageId;
  bool isGroup = false;
  QString title;  // the chat's title as this user sees it
  QString otherUid;
  QDateTime timestamp;
  QString snippet;
  static ChatMessageHit fromMap(const kit::Map &map);
};

struct ChatMessageSearch {
  QList<ChatMessageHit> hits;
  bool truncated = false;
};

// One message the user starred, with its chat and when it was starred.
struct StarredMessageItem {
  ChatModel chat;
  MessageModel message;
  QDateTime starredAt;
};

// One payment message with the chat it was made in.
struct PaymentHistoryItem {
  ChatModel chat;
  MessageModel message;
};

// A group's invite as its chat document keeps it.
struct GroupInviteInfo {
  QString inviteCode;  // empty until the first invite is made
  bool inviteEnabled = false;
  bool groupNameHidden = false;
  // The shareable web link; empty without a code.
  QString link() const;
};

struct GroupJoinRequestResult {
  QString groupName;  // "Group" while the invite hides the name
};

// A pending request to join a group, with the person asking.
struct GroupJoinRequest {
  QString id;  // {chatId}_{uid}
  QString chatId;
  UserModel user;
  QDateTime createdAt;
};

class ChatService {
 public:
  ChatService() = default;

  // ---- Sending (chat_service_send.cpp) ----

  // Writes a text, payment or reference message and returns it. Fails before writing anything when the
  // chat may not receive it or the sender identity cannot be had; slow writes of the message and of the
  // chat summary (12 s each) do not fail it. The recipients' notifications follow without being awaited.
  kit::Task<MessageModel> sendMessage(QString chatId, QString text, SendMessageOptions options = {}) const;
  // Completes when the signed-in user may send into the chat; otherwise fails with the sentence to show.
  kit::Task<void> ensureCanSendToChat(QString chatId) const;
  // The chat-list preview: 140 user-perceived characters and "...".
  static QString lastMessagePreview(const QString &text);
  // The text line that carries a business document's card: "Invoice INV-1 · ₦1,500 · title".
  static QString businessDocumentText(const QString &kindLabel, const kit::Map &documentRef);
  // The one-line preview a reply stores, a forward shows in the chat list and a report keeps.
  static QString replyPreviewText(const MessageModel &message);

  // ---- Sending media, polls and documents (chat_service_media.cpp) ----

  // Each uploads its file under chat_media/{chatId}/{uid}/ first; a failed upload fails the send with
  // the upload's own error and writes nothing. Then the message, the chat summary and, unawaited, the
  // notifications.
  kit::Task<void> sendImageMessage(QString chatId, QByteArray bytes, SendMediaOptions options = {}) const;
  kit::Task<void> sendVideoMessage(QString chatId, QByteArray bytes, QString contentType, QString extension,
                                   SendMediaOptions options = {}) const;
  // `label` is the message text: "Voice note" when empty, else an audio file's name.
  kit::Task<void> sendAudioMessage(QString chatId, QByteArray bytes, QString contentType, QString extension,
                                   QString label = {}, std::optional<MessageModel> replyTo = std::nullopt,
                                   bool sendAsBusiness = false) const;
  kit::Task<void> sendDocumentMessage(QString chatId, QByteArray bytes, QString contentType, QString extension,
                                      QString fileName, std::optional<MessageModel> replyTo = std::nullopt,
                                      bool sendAsBusiness = false) const;
  // Returns the new message's id, which a live location's sharing keeps updating. Coordinates out of
  // range fail with "Location is unavailable.".
  kit::Task<QString> sendLocationMessage(QString chatId, SharedLocation location,
                                         std::optional<MessageModel> replyTo = std::nullopt,
                                         bool sendAsBusiness = false) const;
  // Groups only; 2 to 6 distinct options after trimming.
  kit::Task<void> sendPollMessage(QString chatId, QStringList options, QString question,
                                  std::optional<MessageModel> replyTo = std::nullopt,
                                  bool sendAsBusiness = false) const;

  // ---- Sender identity (chat_service_identity.cpp) ----

  // None unless the user writes from the business side of a verified business's chat.
  kit::Task<std::optional<BusinessCallIdentity>> businessCallIdentity(QString chatId) const;
  // The letterhead map of a message sent as a business.
  static kit::Map businessSignatureFrom(const kit::Map &profile, const QString &businessName, const QString &role,
                                        const QString &staffName);

  // ---- Changing messages (chat_service_changes.cpp) ----

  // Only the sender's own, not recalled, text messages; the text trimmed, 1 to 1000 UTF-16 units.
  kit::Task<void> editMessage(QString chatId, QString messageId, QString text) const;
  // Recalls the message: by its sender, or by an admin of the group (the rules decide; someone else's
  // recall also records who did it).
  kit::Task<void> deleteMessage(QString chatId, QString messageId) const;
  kit::Task<void> forwardMessage(QString chatId, MessageModel message) const;
  // An empty or blank emoji clears the user's reaction.
  kit::Task<void> setReaction(QString chatId, QString messageId, std::optional<QString> emoji) const;
  kit::Task<void> setStarred(QString chatId, QString messageId, bool starred) const;
  kit::Task<void> setPollVote(QString chatId, MessageModel message, QString option) const;
  // Marks the messages read in one batch.
  kit::Task<void> markMessagesRead(QString chatId, QStringList ids) const;
  kit::Task<void> markPaymentRequestFulfilled(QString chatId, MessageModel message, QString reference,
                                              PaymentStatus status, QString failureReason = {}) const;
  // Records whether the signed-in user is typing in the chat.
  kit::Task<void> setTyping(QString chatId, bool typing) const;

  // ---- Message stream (chat_service_stream.cpp) ----

  // The chat's newest `limit` messages by server time, newest first, live; messages without a server
  // time yet are merged in, pending writes are marked, unreadable documents show as a placeholder and
  // expired messages are left out. Single listener; a larger page is a new stream.
  kit::Stream<QList<MessageModel>> getMessages(QString chatId, int limit) const;
  // The same live list from the newest message down to `oldest` (by server time) and no further: it grows
  // as messages arrive and never lets one go that is still stored.
  kit::Stream<QList<MessageModel>> getMessagesSince(QString chatId, MessageModel oldest) const;
  // The `count` messages just older than `before` in the order of getMessages, newest first, live, with
  // pending writes marked, unreadable documents as a placeholder and expired messages left out.
  kit::Stream<QList<MessageModel>> getOlderMessages(QString chatId, MessageModel before, int count) const;

  // ---- Chat document and chat lists (chats) ----

  // The private chat with the other user, created when there is none.
  kit::Task<QString> getOrCreateChat(QString otherUid) const;
  kit::Task<QString> createGroupChat(QString name, QStringList memberIds) const;
  // None when the chat does not exist.
  kit::Task<std::optional<ChatModel>> getChat(QString chatId) const;
  // The signed-in user's chats, newest first, live; one empty list when nobody is signed in.
  kit::Stream<QList<ChatModel>> getUserChats() const;
  kit::Task<QList<ChatModel>> getUserChatsOnce() const;
  // The payment messages of the signed-in user's chats (the newest 100 messages of each), newest first,
  // recalled ones left out. Without `serverOnly` a cache holding any answers; otherwise the server.
  kit::Task<QList<PaymentHistoryItem>> getPaymentHistory(bool serverOnly = false) const;
  // The messages the signed-in user starred in any chat (the newest 100 stars of each), most recently
  // starred first, at most 100, recalled ones left out; empty without a signed-in user.
  kit::Task<QList<StarredMessageItem>> getStarredMessages() const;
  // The signed-in user's unread messages over all chats, live.
  kit::Stream<int> watchTotalUnread() const;
  kit::Task<void> clearUnread(QString chatId) const;

  // ---- Live chat and user caches (chats) ----

  kit::Stream<cloud::DocumentSnapshot> watchChat(const QString &chatId) const;
  // users/{uid} as a model, live; none while the document is missing, and at once for an empty id.
  kit::Stream<std::optional<UserModel>> watchUser(const QString &uid) const;
  // users/{uid} of several people in one live query (up to 30 ids): the documents' data with "uid" set,
  // and none for an id whose document is missing. For the batched row lookups of long lists.
  kit::Stream<QHash<QString, std::optional<kit::Map>>> watchUsers(const QStringList &uids) const;
  // None when users/{uid} does not exist; read failures are thrown.
  kit::Task<std::optional<UserModel>> getUser(QString uid) const;
  // The users whose documents exist, by id.
  kit::Task<QHash<QString, UserModel>> getUsers(QStringList uids) const;
  kit::Task<QList<UserModel>> getGroupMembers(QString chatId) const;

  // ---- Group administration (chats) ----

  kit::Task<void> setMemberCanStartCalls(QString chatId, QString memberId, bool allowed) const;
  kit::Task<void> promoteGroupAdmin(QString chatId, QString memberId) const;
  kit::Task<void> demoteGroupAdmin(QString chatId, QString adminId) const;
  kit::Task<void> addMembersToGroup(QString chatId, QStringList memberIds) const;
  kit::Task<void> removeMemberFromGroup(QString chatId, QString memberId) const;
  kit::Task<void> leaveGroup(QString chatId) const;
  kit::Task<void> updateGroupName(QString chatId, QString name) const;
  kit::Task<void> updateGroupDescription(QString chatId, QString description) const;
  kit::Task<void> updateGroupImages(QString chatId, std::optional<QString> imageUrl,
                                    std::optional<QString> wallImageUrl) const;
  kit::Task<void> pinGroupAnnouncement(QString chatId, MessageModel message) const;
  kit::Task<void> clearGroupAnnouncement(QString chatId) const;
  kit::Task<void> setGroupNotificationsMuted(QString chatId, bool muted) const;
  kit::Task<bool> isGroupNotificationsMuted(QString chatId) const;

  // ---- Group invites and join requests (chat_service_invites.cpp) ----

  kit::Task<GroupInviteInfo> getGroupInvite(QString chatId) const;
  // Switches the invite on, drawing the group's code the first time; the code is kept from then on.
  kit::Task<GroupInviteInfo> createOrEnableGroupInvite(QString chatId) const;
  kit::Task<void> disableGroupInvite(QString chatId) const;
  kit::Task<void> setGroupNameHidden(QString chatId, bool hidden) const;
  // `text` is a code or any text holding an invite link; files the user's pending request.
  kit::Task<GroupJoinRequestResult> requestToJoinGroup(QString text) const;
  // Oldest first; requests of people without a user document are left out.
  kit::Task<QList<GroupJoinRequest>> getPendingGroupJoinRequests(QString chatId) const;
  // Each decides a request that is still pending, in one transaction with the membership.
  kit::Task<void> approveGroupJoinRequest(GroupJoinRequest request) const;
  kit::Task<void> declineGroupJoinRequest(GroupJoinRequest request) const;
  // The code in a typed or pasted text: an invite link's, else the first run of 8 code characters.
  static QString inviteCodeIn(const QString &text);

  // ---- Reports (chats) ----

  // One report per person and message: a second one fails with a sentence saying it is already made.
  kit::Task<void> reportMessage(QString chatId, QString details, MessageModel message, QString reason) const;
  kit::Task<bool> hasReportedMessage(QString chatId, QString messageId) const;
  kit::Task<void> reportUser(QString chatId, QString details, QString reason, QString reportedUserId) const;

  // ---- People search and directory (chats) ----

  // At most 20 people; `onLocalResults` gets the directory's matches before the server answers.
  kit::Task<QList<UserModel>> searchUsers(QString query,
                                          std::function<void(const QList<UserModel> &)> onLocalResults = {}) const;
  kit::Task<QList<UserModel>> discoverUsers() const;

  // ---- Message search (chats) ----

  // Inside one chat, over its newest messages, newest first.
  kit::Task<QList<MessageModel>> searchMessages(QString chatId, QString query) const;
  // Over every chat of the user, by the server.
  kit::Task<ChatMessageSearch> searchAllMessages(QString query) const;

  // Drops the process-wide chat list, live caches and people directory (tests start each on a fresh cloud).
  static void resetSharedState();

 private:
  // Under which identity a message is sent.
  struct SenderIdentity {
    QString identityType = QStringLiteral("user");
    QString businessId;
    QString businessName;  // the person's display name for a person
    bool verified = false;
    QString staffName;
    std::optional<kit::Map> signature;
  };

  // A one-time read from the device's cache, else from the server when the cache fails or has nothing.
  static kit::Task<cloud::DocumentSnapshot> getFast(cloud::DocumentReference ref);

  // Sender identity (chat_service_identity.cpp).
  static kit::Task<SenderIdentity> identityForChat(QString chatId, bool sendAsBusiness);
  static SenderIdentity userSenderIdentity();
  static void applyIdentity(MessageModel &message, const SenderIdentity &identity);
  // Drops the kept business identity of the user in that business.
  static void forgetBusinessIdentity(const QString &uid, const QString &businessId);
  static kit::Task<SenderIdentity> loadVerifiedBusinessIdentity(QString uid);
  // The role label of a team member; "" when unknown. Never fails.
  static kit::Task<QString> rosterRole(QString businessId, QString uid);

  // The shared end of the media sends: writes the message, the chat summary, then the notifications.
  static kit::Task<void> writeMediaMessage(QString chatId, QString uid, MessageModel message, QString lastMessage,
                                           QString notificationBody);
  static MessageModel newMediaMessage(const QString &chatId, const QString &uid, MessageType type,
                                      const QString &text, const std::optional<MessageModel> &replyTo,
                                      const SenderIdentity &identity);

  // Notifications (chat_service_notifications.cpp): one notifications document per recipient.
  static kit::Task<void> createMessageNotifications(QString chatId, QString messageId, QString summary,
                                                    QString senderId);
  // The notifications of a message whose write outlasted the send's wait, once it lands.
  static kit::Task<void> notifyOnceWritten(std::shared_ptr<kit::Completer<void>> written, QString chatId,
                                           QString messageId, QString summary, QString senderId);
};
