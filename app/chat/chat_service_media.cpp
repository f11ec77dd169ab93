// Sending pictures, videos, audio, documents, polls and locations: a file goes up first, then the message.

#include "app/rides/shared_location.h"
#include "app/chat/chat_service.h"
#include "app/chat/chat_service_internal.h"
#include "app/common/files/storage_service.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
namespace ci = chat_internal;

namespace {

// The inline preview is kept only while it stays small enough for the message document.
constexpr qsizetype maxInlinePreviewChars = 6144;

// The service is built for each send from the storage that AppCloud holds at that moment.
StorageService chatStorage() { return StorageService(AppCloud::storage()); }

void setMedia(MessageModel &m, const ChatImageUpload &upload) {
  m.mediaUrl = upload.url;
  m.mediaPath = upload.path;
  m.mediaContentType = upload.contentType;
  m.mediaSize = upload.size;
  // A side below 1 counts as unknown and leaves the message's field as it was, so no zero size is
  // stored.
  if (upload.width >= 1) m.mediaWidth = upload.width;
  if (upload.height >= 1) m.mediaHeight = upload.height;
}

// The text for the chat's last-message line: the caption "Lunch" gives the emoji, a space and
// "Lunch"; without a caption the plain word stands alone.
QString withCaption(const QString &emoji, const QString &caption, const QString &plain) {
  return caption.isEmpty() ? plain : emoji + u" "_s + caption;
}

}  // namespace

// Builds the message in memory and writes nothing; callers add their media, poll or location
// fields and then pass it to writeMediaMessage.
MessageModel ChatService::newMediaMessage(const QString &chatId, const QString &uid, MessageType type,
                                          const QString &text, const std::optional<MessageModel> &replyTo,
                                          const SenderIdentity &identity) {
  // doc() without a name picks a new id without asking the server, so the id is known before the
  // write and writeMediaMessage can store the message under it.
  const cloud::DocumentReference ref = ci::chatRef(chatId).collection(u"messages"_s).doc();
  MessageModel message(ref.id(), uid, text, kit::Clock::now());
  message.type = type;
  message.status = MessageStatus::sent;
  // The quoted message is copied into the reply by id, sender, text and type, so the quote can be
  // shown without reading the original.
  if (replyTo) {
    message.replyToMessageId = replyTo->id;
    message.replyToSenderId = replyTo->senderId;
    message.replyToText = replyPreviewText(*replyTo);
    message.replyToType = replyTo->type;
  }
  applyIdentity(message, identity);
  return message;
}

// Last step of each send here. The message goes first, the chat's summary second and the
// notifications third; a failed write throws to the sender and the later steps do not run, so the
// summary never points to a message that was not stored.
kit::Task<void> ChatService::writeMediaMessage(QString chatId, QString uid, MessageModel message, QString lastMessage,
                                               QString notificationBody) {
  auto writing = ci::messageRef(chatId, message.id).set(message.toMap());
  co_await writing;
  // update touches only the three named fields and leaves the rest of the chat document alone.
  auto summary = ci::chatRef(chatId).update({{u"lastMessage"_s, lastMessage},
                                             {u"lastMessageTime"_s, kit::isoUtc(kit::Clock::nowUtc())},
                                             {u"lastMessageSenderId"_s, uid}});
  co_await summary;
  // The notifications are detached: the send finishes without waiting for them, and their failure
  // does not turn a stored message into a failed send.
  kit::detach(createMessageNotifications(chatId, message.id, notificationBody, uid), u"ChatService.sendMediaMessage"_s);
}

// The right to send and the sender's identity are settled before the picture is prepared, so a
// refused send costs no upload.
kit::Task<void> ChatService::sendImageMessage(QString chatId, QByteArray bytes, SendMediaOptions options) const {
  const QString uid = ci::requireUid();
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, options.sendAsBusiness);
  const SenderIdentity identity = co_await choose;
  // The bytes are moved away here; from this point only prepared holds the picture, and it feeds
  // both the upload and the inline preview.
  auto preparing = StorageService::prepareChatImage(std::move(bytes));
  const PreparedChatImage prepared = co_await preparing;
  StorageService storage = chatStorage();
  auto uploading = storage.uploadPreparedChatImage(chatId, uid, prepared, options.onProgress);
  const ChatImageUpload upload = co_await uploading;

  // The message is built only once the upload has returned, so a failed upload leaves no message
  // document behind, and the message's time is taken after the upload.
  MessageModel message = newMediaMessage(chatId, uid, MessageType::image, u"Photo"_s, options.replyTo, identity);
  setMedia(message, upload);
  const QString preview = QString::fromLatin1(prepared.previewBytes.toBase64());
  // Base64 turns each 3 bytes into 4 characters, so a preview of 4608 bytes gives exactly 6144 and
  // is kept, while 4609 bytes give 6148 and are dropped. The picture is still sent, with an empty
  // preview.
  message.mediaPreviewBase64 = preview.size() <= maxInlinePreviewChars ? preview : QString();
  message.caption = options.caption.trimmed();
  if (!options.clientId.isEmpty()) message.clientId = options.clientId;
  // The chat line gets the emoji with the caption, the notification only the caption; both fall
  // back to "Photo".
  auto writing = writeMediaMessage(chatId, uid, message, withCaption(u"\U0001F4F7"_s, message.caption, u"Photo"_s),
                                   message.caption.isEmpty() ? u"Photo"_s : message.caption);
  co_await writing;
}

// Same order as for pictures, but the bytes go up as they are, with the caller's content type and
// extension, and no inline preview is made.
kit::Task<void> ChatService::sendVideoMessage(QString chatId, QByteArray bytes, QString contentType, QString extension,
                                              SendMediaOptions options) const {
  const QString uid = ci::requireUid();
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, options.sendAsBusiness);
  const SenderIdentity identity = co_await choose;
  StorageService storage = chatStorage();
  auto uploading = storage.uploadChatVideoBytes(chatId, uid, std::move(bytes), contentType, extension, options.onProgress);
  const ChatImageUpload upload = co_await uploading;

  MessageModel message = newMediaMessage(chatId, uid, MessageType::video, u"Video"_s, options.replyTo, identity);
  setMedia(message, upload);
  // The duration and the thumbnail come back with the upload result; nothing here works them out
  // from the bytes.
  message.mediaDurationMs = upload.durationMs;
  message.mediaThumbUrl = upload.thumbUrl;
  message.mediaThumbPath = upload.thumbPath;
  message.caption = options.caption.trimmed();
  if (!options.clientId.isEmpty()) message.clientId = options.clientId;
  auto writing = writeMediaMessage(chatId, uid, message, withCaption(u"\U0001F3AC"_s, message.caption, u"Video"_s),
                                   message.caption.isEmpty() ? u"Video"_s : message.caption);
  co_await writing;
}

// Audio carries no caption, client id or progress callback, so reply and identity choice come as
// plain parameters and not as SendMediaOptions.
kit::Task<void> ChatService::sendAudioMessage(QString chatId, QByteArray bytes, QString contentType, QString extension,
                                              QString label, std::optional<MessageModel> replyTo,
                                              bool sendAsBusiness) const {
  const QString uid = ci::requireUid();
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, sendAsBusiness);
  const SenderIdentity identity = co_await choose;
  StorageService storage = chatStorage();
  auto uploading = storage.uploadChatAudioBytes(chatId, uid, std::move(bytes), contentType, extension);
  const ChatImageUpload upload = co_await uploading;

  // One text serves as message text, chat line and notification; an empty label becomes "Voice
  // note".
  const QString text = label.isEmpty() ? u"Voice note"_s : label;
  MessageModel message = newMediaMessage(chatId, uid, MessageType::audio, text, replyTo, identity);
  setMedia(message, upload);
  auto writing = writeMediaMessage(chatId, uid, message, text, text);
  co_await writing;
}

kit::Task<void> ChatService::sendDocumentMessage(QString chatId, QByteArray bytes, QString contentType,
                                                 QString extension, QString fileName,
                                                 std::optional<MessageModel> replyTo, bool sendAsBusiness) const {
  const QString uid = ci::requireUid();
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, sendAsBusiness);
  const SenderIdentity identity = co_await choose;
  const QString trimmed = fileName.trimmed();
  // The dot is added here, so the extension is expected without one: a blank name with "pdf"
  // becomes "Document.pdf". The same name is used for the upload and as the message text.
  const QString name = trimmed.isEmpty() ? u"Document."_s + extension : trimmed;
  StorageService storage = chatStorage();
  auto uploading = storage.uploadChatDocumentBytes(chatId, uid, std::move(bytes), contentType, extension, name);
  const ChatImageUpload upload = co_await uploading;

  MessageModel message = newMediaMessage(chatId, uid, MessageType::document, name, replyTo, identity);
  setMedia(message, upload);
  const QString summary = u"Document: "_s + name;
  auto writing = writeMediaMessage(chatId, uid, message, summary, summary);
  co_await writing;
}

kit::Task<void> ChatService::sendPollMessage(QString chatId, QStringList options, QString question,
                                             std::optional<MessageModel> replyTo, bool sendAsBusiness) const {
  const QString uid = ci::requireUid();
  auto choose = identityForChat(chatId, sendAsBusiness);
  const SenderIdentity identity = co_await choose;
  const QString q = question.trimmed();
  QStringList kept;
  for (const QString &option : options) {
    const QString o = option.trimmed();
    // Options are compared after trimming and with case: " Yes ", "Yes", "" and "No" leave "Yes"
    // and "No", while "yes" next to "Yes" would stay a separate option.
    if (!o.isEmpty() && !kept.contains(o)) kept.append(o);
  }
  if (q.isEmpty()) throw kit::UserError(u"Poll question cannot be empty."_s);
  // The limits apply to the cleaned list, so two equal options count as one and are refused, and
  // seven entries with one repeat pass as six.
  if (kept.size() < 2) throw kit::UserError(u"Add at least two poll options."_s);
  if (kept.size() > 6) throw kit::UserError(u"Polls can have up to six options."_s);
  auto reading = ci::chatRef(chatId).get();
  const cloud::DocumentSnapshot chat = co_await reading;
  // A chat without the isGroup flag gives an empty optional, which differs from true, so it is
  // treated as no group.
  if (!chat.exists() || chat.data().value(u"isGroup"_s).optBool() != true)
    throw kit::UserError(u"Polls are available in group chats."_s);

  MessageModel message = newMediaMessage(chatId, uid, MessageType::poll, q, replyTo, identity);
  message.pollOptions = kept;
  const QString summary = u"Poll: "_s + q;
  auto writing = writeMediaMessage(chatId, uid, message, summary, summary);
  co_await writing;
}

kit::Task<QString> ChatService::sendLocationMessage(QString chatId, SharedLocation location,
                                                    std::optional<MessageModel> replyTo, bool sendAsBusiness) const {
  const QString uid = ci::requireUid();
  // The location is turned into its map and parsed back; if fromMap would not accept it, the send
  // stops before the first wait, so no message is stored that a reader could not parse.
  if (!SharedLocation::fromMap(location.toMap())) throw kit::UserError(u"Location is unavailable."_s);
  auto check = ensureCanSendToChat(chatId);
  co_await check;
  auto choose = identityForChat(chatId, sendAsBusiness);
  const SenderIdentity identity = co_await choose;
  MessageModel message =
      newMediaMessage(chatId, uid, MessageType::location, location.fallbackText(), replyTo, identity);
  // The place itself travels as a map, the message text holds the fallback wording, and the chat
  // line and notification use the preview wording.
  message.location = location.toMap();
  const QString summary = location.previewText();
  auto writing = writeMediaMessage(chatId, uid, message, summary, summary);
  co_await writing;
  // The id goes back to the caller, unlike in the other sends, so the new message can be referred
  // to later.
  co_return message.id;
}
