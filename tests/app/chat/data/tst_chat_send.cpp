/*
 * Sends messages through the chat service on a ChatBed and checks what the backend then holds: the
 * message document, the summary on the chat document and the notifications to the other members. A
 * test seeds a chat, sends as ada and reads the stored documents back. The message itself can be
 * read as soon as an online send has finished, while summary and notifications are read after
 * settle(). Refused sends are compared by their sentence, and the offline test moves the bed's
 * clock by hand to get past the waits.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>

#include "cloud/local/triggers/feed_link_preview.h"
#include "support/wait.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using chat_test::ChatBed;
using chat_test::chatRefusalOf;

class ChatSendTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatBed> f;

  // Blocks until the send has finished, so it suits sends that should succeed online. The refusal
  // tests hand the future to chatRefusalOf instead, and the offline test stores it, since that
  // send finishes only after the test has moved the clock.
  MessageModel send(const QString &chatId, const QString &text, SendMessageOptions options = {}) {
    return kit::test::await(f->service.sendMessage(chatId, text, options));
  }

 private slots:
  // A new bed for each test and each data row keeps the counts of messages and notifications
  // starting from nothing.
  void init() { f = std::make_unique<ChatBed>(); }
  void cleanup() { f.reset(); }

  // The server gives a text message with a link the same preview as a feed post; no client may write one.
  void aLinkInATextGetsTheServersPreview() {
    cloud::local::triggers::setFeedPreviewPrivateHostsAllowed(true);
    const QByteArray page = "<html><head><meta property=\"og:title\" content=\"Fresh bread\">"
                            "<meta property=\"og:site_name\" content=\"Mama Bakery\"></head></html>";
    f->tb().scripted().reply("GET", u"/bread"_s, talvik::test::ScriptedReply::ofBytes(page, "text/html"));
    const QString chat = f->seedChat({f->ada, f->bola});
    const QString link = f->tb().scripted().baseUrl() + u"/bread"_s;
    const MessageModel sent = send(chat, u"look: "_s + link);
    const QString path = u"chats/%1/messages/%2"_s.arg(chat, sent.id);
    // The preview is added to the message after the send has returned, so its arrival is polled
    // for.
    TRY_VERIFY(f->read(path).value(u"linkPreview"_s).isMap());
    const kit::Map preview = f->read(path).value(u"linkPreview"_s).asMap();
    // The url is the link alone, without the "look: " in front of it.
    QCOMPARE(preview.value(u"url"_s).asString(), link);
    QCOMPARE(preview.value(u"title"_s).asString(), u"Fresh bread"_s);
    QCOMPARE(MessageModel::fromMap(sent.id, f->read(path)).linkPreview->value(u"siteName"_s).asString(), u"Mama Bakery"_s);

    // The update goes through the client's own connection as ada, who wrote the message, so even
    // the sender may not set a preview. The flag is needed because an update that passes throws
    // nothing and would otherwise go unnoticed.
    bool refused = false;
    try {
      kit::test::await(f->tb().firestore().doc(path).update({{u"linkPreview"_s, kit::Map{{u"url"_s, u"https://x"_s}}}}));
    } catch (const std::exception &) {
      refused = true;
    }
    QVERIFY(refused);
    cloud::local::triggers::setFeedPreviewPrivateHostsAllowed(false);
  }

  void textMessageWritesMessageSummaryAndNotification() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // Taken before the send and compared for equality with the stored timestamp, so it relies on
    // the clock not moving in between.
    const QString sentAt = kit::isoUtc(kit::Clock::nowUtc());
    const MessageModel sent = send(chat, "  hello  ");
    f->settle();

    const kit::Map doc = f->read(u"chats/%1/messages/%2"_s.arg(chat, sent.id));
    // Comparing the complete list, order included, also proves that unused optional keys such as
    // expiresAt, amount or replyToMessageId are left out and not stored as null.
    QCOMPARE(doc.keys(), (QStringList{"senderId", "senderIdentityType", "senderDisplayName", "senderBusinessId",
                                      "senderBusinessVerified", "text", "timestamp", "serverTime", "type", "status",
                                      "reactions", "starredBy"}));
    QCOMPARE(doc["senderId"].toString(), f->ada);
    QCOMPARE(doc["senderIdentityType"].toString(), u"user"_s);
    QCOMPARE(doc["senderDisplayName"].toString(), u"Ada"_s);
    QCOMPARE(doc["text"].toString(), u"  hello  "_s);
    QCOMPARE(doc["timestamp"].toString(), sentAt);
    // The message carries two times: timestamp is text from the client's clock, serverTime a real
    // timestamp value.
    QVERIFY(doc["serverTime"].isTimestamp());
    QCOMPARE(sent.text, u"  hello  "_s);
    QCOMPARE(sent.senderId, f->ada);

    const kit::Map summary = f->read("chats/" + chat);
    QCOMPARE(summary["lastMessage"].toString(), u"  hello  "_s);
    QCOMPARE(summary["lastMessageTime"].toString(), kit::isoUtc(kit::Clock::nowUtc()));
    QVERIFY(summary["lastMessageTime"].toString().endsWith('Z'));
    QCOMPARE(summary["lastMessageSenderId"].toString(), f->ada);
    // A message must not count as unread for its own sender. No counters at all, or counters
    // without a value for ada, both satisfy this.
    QVERIFY(!summary.contains("unreadCounts") || summary["unreadCounts"][f->ada].isNull());

    QVERIFY(f->notificationsTo(f->ada).empty());
    const auto toBola = f->notificationsTo(f->bola);
    QCOMPARE(toBola.size(), size_t(1));
    const kit::Map &n = toBola.front();
    QCOMPARE(n.keys(), (QStringList{"to", "from", "chatId", "messageId", "title", "body", "type", "createdAt", "sent"}));
    QCOMPARE(n["from"].toString(), f->ada);
    QCOMPARE(n["chatId"].toString(), chat);
    QCOMPARE(n["messageId"].toString(), sent.id);
    QCOMPARE(n["title"].toString(), u"Ada"_s);
    QCOMPARE(n["body"].toString(), u"  hello  "_s);
    QCOMPARE(n["type"].toString(), u"chat_message"_s);
    // Read by the recipient's app, perhaps in another zone: the time names its instant.
    QCOMPARE(n["createdAt"].toString(), kit::isoUtc(kit::Clock::nowUtc()));
    QVERIFY(n.contains("sent"));  // written false (the rules refuse anything else); the backend marks delivery
  }

  void paymentKeysOnlyForPayments() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // The type is left at its default here, so this is no payment although payment options are
    // set. The amount is stored all the same; status and reference are dropped.
    SendMessageOptions text;
    text.amount = 500.0;
    text.paymentStatus = PaymentStatus::completed;
    text.paymentReference = "ref";
    const kit::Map plain = f->read(u"chats/%1/messages/%2"_s.arg(chat, send(chat, "for lunch", text).id));
    QCOMPARE(plain["amount"], kit::Value(500.0));
    for (const char *key : {"paymentStatus", "paymentKind", "paymentReference", "paymentTotalAmount", "paymentSplitCount"})
      QVERIFY2(!plain.contains(key), key);

    SendMessageOptions payment;
    payment.type = MessageType::payment;
    payment.paymentKind = PaymentKind::request;
    payment.amount = 2500.5;
    const kit::Map paid = f->read(u"chats/%1/messages/%2"_s.arg(chat, send(chat, "Payment", payment).id));
    // No status was set in the options, and the stored payment still gets "pending".
    QCOMPARE(paid["paymentStatus"].toString(), u"pending"_s);
    QCOMPARE(paid["paymentKind"].toString(), u"request"_s);
    QCOMPARE(paid["type"].toString(), u"payment"_s);

    payment.paymentKind = PaymentKind::split;
    payment.amount = 4500.0;
    payment.paymentTotalAmount = 9000.0;
    payment.paymentSplitCount = 2;
    // Shares are whole kobo while the amounts are in units of 100 kobo: 9000.0 split by 2 is
    // 4500.0 each, stored as 450000.
    payment.paymentSharesKobo = kit::Map{{f->ada, 450000}, {f->bola, 450000}};
    const kit::Map split = f->read(u"chats/%1/messages/%2"_s.arg(chat, send(chat, "Dinner", payment).id));
    QCOMPARE(split["paymentKind"].toString(), u"split"_s);
    QCOMPARE(split["paymentSplitCount"], kit::Value(2));
    QCOMPARE(split["paymentSharesKobo"][f->bola], kit::Value(450000));
  }

  void longTextIsPreviewedByCharacters() {
    const QString chat = f->seedChat({f->ada, f->bola});
    QString emoji;
    // One of these emoji is a single visible character made of two code points, or four UTF-16
    // units. The 200 of them take 800 units, and the preview keeps 140 characters, which is 560
    // units, before adding the dots. A cut by units would end much earlier and could split an
    // emoji.
    for (int i = 0; i < 200; ++i) emoji += u"👍🏽"_s;
    const MessageModel sent = send(chat, emoji);
    f->settle();
    QCOMPARE(f->read(u"chats/%1/messages/%2"_s.arg(chat, sent.id))["text"].toString(), emoji);
    QString cut;
    for (int i = 0; i < 140; ++i) cut += u"👍🏽"_s;
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), cut + u"..."_s);
    QCOMPARE(f->notificationsTo(f->bola).front()["body"].toString(), cut + u"..."_s);
    QCOMPARE(ChatService::lastMessagePreview(""), QString());
  }

  void replyKeepsAPreviewOfTheOriginal_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<kit::Value>("extra");  // location map or payment kind name
    QTest::addColumn<QString>("preview");
    const kit::Value none;
    QTest::newRow("voice note") << int(MessageType::audio) << "" << none << "Voice note";
    QTest::newRow("photo") << int(MessageType::image) << "caption" << none << "Photo";
    QTest::newRow("video") << int(MessageType::video) << "" << none << "Video";
    QTest::newRow("document") << int(MessageType::document) << "cv.pdf" << none << "Document: cv.pdf";
    QTest::newRow("poll") << int(MessageType::poll) << "Lunch?" << none << "Poll: Lunch?";
    // The limit of 120 units includes the dots: 130 letters become 117 plus "...".
    QTest::newRow("long text") << int(MessageType::text) << QString(130, 'a') << none << QString(117, 'a') + "...";
    // The spaces around the text are trimmed before it is measured, so 122 units become 120 and
    // nothing is cut.
    QTest::newRow("120 units") << int(MessageType::text) << " " + QString(120, 'b') + " " << none << QString(120, 'b');
    // The emoji takes units 117 and 118 of 128. A cut after 117 would leave half a surrogate pair,
    // so the whole emoji goes and the preview is 116 letters plus the dots.
    QTest::newRow("pair at cut") << int(MessageType::text) << QString(116, 'c') + u"😀"_s + QString(10, 'c') << none
                                 << QString(116, 'c') + "...";
    QTest::newRow("location no lat") << int(MessageType::location) << "" << kit::Value(kit::Map{{"lng", 3.4}})
                                     << "Location";
    QTest::newRow("live location") << int(MessageType::location) << ""
                                   << kit::Value(kit::Map{{"kind", "live"}, {"lat", 6.5}, {"lng", 3.4}})
                                   << "Live location";
    QTest::newRow("place") << int(MessageType::location) << ""
                           << kit::Value(kit::Map{{"kind", "place"}, {"lat", 6.5}, {"lng", 3.4}, {"name", "Yaba"}})
                           << "Location: Yaba";
    QTest::newRow("split") << int(MessageType::payment) << "" << kit::Value("split") << "Split bill";
    QTest::newRow("request") << int(MessageType::payment) << "" << kit::Value("request") << "Payment request";
    QTest::newRow("transfer") << int(MessageType::payment) << "" << kit::Value() << "Payment";
  }
  void replyKeepsAPreviewOfTheOriginal() {
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(kit::Value, extra);
    QFETCH(QString, preview);
    MessageModel original("orig", f->bola, text, kit::Clock::now());
    original.type = MessageType(type);
    // The type of the extra value picks the field it fills: a map is a location, text is a payment
    // kind. The null value fills neither, so the transfer row has no payment kind and reads as
    // plain "Payment".
    if (extra.isMap()) original.location = extra.toMap();
    if (extra.isString()) original.paymentKind = paymentKindFromName(extra.toString());
    QCOMPARE(ChatService::replyPreviewText(original), preview);
  }

  void replyToAVoiceNoteIsStored() {
    const QString chat = f->seedChat({f->ada, f->bola});
    // No message with this id is seeded in the chat. The reply fields are taken from the model
    // passed in replyTo, so the original need not be stored there.
    MessageModel voice("story:abc", f->bola, "", kit::Clock::now());
    voice.type = MessageType::audio;
    SendMessageOptions options;
    options.replyTo = voice;
    const MessageModel sent = send(chat, "nice", options);
    const kit::Map doc = f->read(u"chats/%1/messages/%2"_s.arg(chat, sent.id));
    QCOMPARE(doc["replyToMessageId"].toString(), u"story:abc"_s);
    QCOMPARE(doc["replyToSenderId"].toString(), f->bola);
    QCOMPARE(doc["replyToText"].toString(), u"Voice note"_s);
    QCOMPARE(doc["replyToType"].toString(), u"audio"_s);
  }

  void disappearingMessageExpiresAfterThePeriod() {
    const QString chat = f->seedChat({f->ada, f->bola});
    const QDateTime now = kit::Clock::now();
    SendMessageOptions options;
    options.disappearAfter = 5min;
    const MessageModel sent = send(chat, "gone soon", options);
    // The period counts from the clock's present time, 5 minutes being 300 seconds. The returned
    // model and the stored document must name the same instant, the document as a timestamp value.
    QCOMPARE(sent.expiresAt, std::optional(now.addSecs(300)));
    const kit::Map doc = f->read(u"chats/%1/messages/%2"_s.arg(chat, sent.id));
    QCOMPARE(doc["expiresAt"], kit::Value(kit::Timestamp::fromDateTime(now.addSecs(300))));
    // Without a period the key is absent altogether.
    QVERIFY(!f->read(u"chats/%1/messages/%2"_s.arg(chat, send(chat, "stays").id)).contains("expiresAt"));
  }

  void refusedSendsWriteNothing_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("signed out") << "signed out" << "No authenticated user";
    QTest::newRow("missing chat") << "missing chat" << "Chat not found.";
    QTest::newRow("only the sender") << "alone" << "Private chat is unavailable.";
    QTest::newRow("sender blocked") << "ada blocks" << "Unblock this user before starting a chat.";
    QTest::newRow("recipient blocked") << "bola blocks" << "This user is not available for private chat.";
    // Fixes the order of the checks: when both have blocked each other, the sender is told about
    // their own block.
    QTest::newRow("both blocked") << "both block" << "Unblock this user before starting a chat.";
  }
  void refusedSendsWriteNothing() {
    QFETCH(QString, setup);
    QFETCH(QString, sentence);
    QString chat = f->seedChat(setup == "alone" ? QStringList{f->ada} : QStringList{f->ada, f->bola});
    if (setup == "missing chat") chat = "nope";
    if (setup == "ada blocks" || setup == "both block") f->seedUser(f->ada, {{"blockedUserIds", QStringList{f->bola}}});
    if (setup == "bola blocks" || setup == "both block") f->seedUser(f->bola, {{"blockedUserIds", QStringList{f->ada}}});
    if (setup == "signed out") f->tb().signOut();
    // sendMessage and ensureCanSendToChat must refuse with the same sentence, so a caller that
    // checks first gets the answer the send would give.
    QCOMPARE(chatRefusalOf(f->service.sendMessage(chat, "hello")), sentence);
    QCOMPARE(chatRefusalOf(f->service.ensureCanSendToChat(chat)), sentence);
    // Lets queued work finish first; otherwise a late write could slip past the empty checks
    // below.
    f->settle();
    QVERIFY(f->all(u"chats/%1/messages"_s.arg(chat)).empty());
    QVERIFY(f->all("notifications").empty());
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].asString(), QString());
  }

  // The block that stops a private chat is in place, yet the group check passes; await would throw
  // if it did not. The second half has ada write to a chat she is not in, which gives an "other: "
  // result and not one of the sentences in the table above.
  void groupsPassTheBlockChecksAndOutsidersAreRefused() {
    f->seedUser(f->ada, {{"blockedUserIds", QStringList{f->bola}}});
    const QString group = f->seedChat({f->ada, f->bola}, {{"isGroup", true}, {"groupName", "Family"}});
    kit::test::await(f->service.ensureCanSendToChat(group));
    const QString cem = f->tb().ensureAccount("cem");
    const QString theirs = f->seedChat({f->bola, cem});
    QVERIFY(chatRefusalOf(f->service.sendMessage(theirs, "let me in")).startsWith("other: "));
    QVERIFY(f->all(u"chats/%1/messages"_s.arg(theirs)).empty());
  }

  // Of the five other members only bola and ebi are notified. cem has switched notifications off,
  // dayo has muted this group, and no-such-user has no profile. ebi's setting is the text "false",
  // which does not count as the boolean and so switches nothing off.
  void groupNotificationsSkipMutedDisabledAndUnknownMembers() {
    QStringList members{f->ada, f->bola};
    for (const char *name : {"cem", "dayo", "ebi"}) members << f->uidOf(name);
    members << "no-such-user";
    const QString group = f->seedChat(members, {{"isGroup", true}, {"groupName", ""}});
    f->seedUser(f->uidOf("cem"), {{"displayName", "Cem"}, {"notificationsEnabled", false}});
    f->seedUser(f->uidOf("dayo"), {{"displayName", "Dayo"}, {"mutedGroupChats", kit::Map{{group, true}}}});
    f->seedUser(f->uidOf("ebi"), {{"displayName", "Ebi"}, {"notificationsEnabled", "false"}});
    send(group, "");
    f->settle();
    QStringList to;
    for (const auto &d : f->all("notifications")) {
      to << d.data()["to"].toString();
      QCOMPARE(d.data()["title"].toString(), QString());  // the stored empty name
      QCOMPARE(d.data()["body"].toString(), u"New message"_s);
    }
    // The order in which notifications are listed is not part of the check, so both lists are
    // sorted.
    to.sort();
    QStringList expected{f->bola, f->uidOf("ebi")};
    expected.sort();
    QCOMPARE(to, expected);

    // Without a name the group is "Talvik"; muting a group does nothing in a private chat.
    kit::test::await(f->admin().doc("chats/" + group).update({{"groupName", cloud::FieldValue::deleteField()}}));
    send(group, "again");
    const QString privateChat = f->seedChat({f->ada, f->uidOf("dayo")});
    f->seedUser(f->uidOf("dayo"), {{"mutedGroupChats", kit::Map{{privateChat, true}}}});
    send(privateChat, "hi Dayo");
    f->settle();
    bool sawTalvik = false;
    // bola has a notification from the first group message too, titled with the empty name, so the
    // search covers all of them and does not rely on their order.
    for (const auto &n : f->notificationsTo(f->bola)) sawTalvik |= n["title"].toString() == u"Talvik"_s;
    QVERIFY(sawTalvik);
    // The single notification is the private one, as its title shows; neither group message
    // reached dayo.
    QCOMPARE(f->notificationsTo(f->uidOf("dayo")).size(), size_t(1));
    QCOMPARE(f->notificationsTo(f->uidOf("dayo")).front()["title"].toString(), u"Ada"_s);
  }

  void largeGroupsAreReadInSlices() {
    QStringList members{f->ada};
    for (int i = 0; i < 64; ++i) {
      const QString uid = u"member-%1"_s.arg(i, 2, 10, QChar('0'));
      members << uid;
      // Every eighth member, from 0 to 56, gets no profile. That makes 8 of 64, spread along the
      // whole list, and leaves the 56 notifications expected below.
      if (i % 8 != 0) f->seedUser(uid, {{"displayName", uid}});
    }
    const QString group = f->seedChat(members, {{"isGroup", true}, {"groupName", "Street"}});
    send(group, "meeting at 6");
    f->settle();
    QCOMPARE(f->all("notifications").size(), size_t(56));
  }

  // A display name of the form "phone-" and digits is not used as a title; the recipient sees
  // "Someone" in its place.
  void syntheticSenderNamesAreSomeone() {
    f->seedUser(f->ada, {{"displayName", "phone-2348012345678"}});
    const QString chat = f->seedChat({f->ada, f->bola});
    send(chat, "hi");
    f->settle();
    QCOMPARE(f->notificationsTo(f->bola).front()["title"].toString(), u"Someone"_s);
  }

  void offlineSendReturnsAfterTheWaitsAndNotifiesOnceWritten() {
    const QString chat = f->seedChat({f->ada, f->bola});
    kit::test::await(f->service.ensureCanSendToChat(chat));  // the device has the chat and both people
    kit::test::await(ChatService().getUser(f->ada));
    kit::test::await(f->tb().firestore().disableNetwork());
    // The result stays empty while the send is pending. Shared ownership keeps the place it is
    // written to alive for as long as either side needs it.
    auto out = std::make_shared<std::optional<MessageModel>>();
    chat_test::storeInto(f->service.sendMessage(chat, "offline hello"), out);
    const auto &sent = *out;
    // Queued work runs before the clock moves, so that a wait has begun and the advance counts
    // towards it, and again afterwards to let the send go on.
    talvik::test::runQueuedWork();
    f->tb().clock()->advance(11s);
    talvik::test::runQueuedWork();
    // The send is still pending after 11 and after 12 seconds and has finished by 24, so one wait
    // of 12 seconds is not enough to end it.
    QVERIFY(!sent);
    f->tb().clock()->advance(1s);
    talvik::test::runQueuedWork();
    QVERIFY(!sent);
    f->tb().clock()->advance(12s);
    talvik::test::runQueuedWork();
    QVERIFY(sent);
    // The send has returned a model with an id although the backend has no such message yet. A
    // notification at this point would announce a message its recipient could not open.
    QVERIFY(!f->exists(u"chats/%1/messages/%2"_s.arg(chat, sent->id)));
    QVERIFY(f->all("notifications").empty());

    kit::test::await(f->tb().firestore().enableNetwork());
    f->settle();
    QCOMPARE(f->read(u"chats/%1/messages/%2"_s.arg(chat, sent->id))["text"].toString(), u"offline hello"_s);
    // The same id now exists on the backend and the notification follows the write, so it is
    // polled for; a size of exactly one also catches a duplicate.
    TRY_COMPARE(f->notificationsTo(f->bola).size(), size_t(1));
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"offline hello"_s);
  }
};

TALVIK_TEST(ChatSendTest)
#include "tst_chat_send.moc"
