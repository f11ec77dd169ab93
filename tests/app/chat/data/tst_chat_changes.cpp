/*
 * Drives the changes made to a chat message after it exists (edits, recalls, reactions, stars,
 * poll votes, read marks, payment outcomes, forwards) and the typing entry of a chat. A test seeds
 * a message through the backend or sends one, switches the acting person where needed, calls the
 * service, and reads the stored document back through the backend. Refusals are compared by their
 * sentence through chatRefusalOf, often followed by a check that the document stayed as it was.
 * Exact time comparisons work because the bed's fake clock moves only when a test advances it.
 */
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using chat_test::ChatBed;
using chat_test::chatRefusalOf;

// Qt Test runs init and cleanup around each test function and each data row, so every one has its
// own bed. Tests rely on that: some end signed out or still acting as Bola and never switch back.
class ChatChangesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatBed> f;
  // Id of the private chat that init seeds. The path and message helpers look only in this chat;
  // messages in a group or a forward target need their path built by hand.
  QString chat;

  QString path(const QString &id) { return u"chats/%1/messages/%2"_s.arg(chat, id); }
  kit::Map message(const QString &id) { return f->read(path(id)); }
  // A message as its sender wrote it, with the keys a send writes.
  QString stored(const QString &sender, kit::Map extra = {}, const QString &inChat = {}) {
    // Written by the backend, so a message can belong to Bola while Ada is the acting person. The
    // text "hello" and the status "sent" are what later checks compare with to show that a refused
    // call changed nothing.
    kit::Map doc{{"senderId", sender}, {"senderIdentityType", "user"}, {"senderDisplayName", ""},
                 {"senderBusinessId", ""}, {"senderBusinessVerified", false}, {"text", "hello"},
                 {"timestamp", kit::isoLocal(kit::Clock::now())}, {"serverTime", kit::Clock::nowTimestamp()},
                 {"type", "text"}, {"status", "sent"}, {"reactions", kit::Map{}}, {"starredBy", kit::Map{}}};
    // Runs after the defaults, so a key given in both takes the value from extra: {"type", "poll"}
    // replaces "text".
    for (const auto &e : extra) doc.insert(e.key, e.value);
    return f->seedMessage(inChat.isEmpty() ? chat : inChat, doc);
  }
  // Parses the document as it is stored at this moment. Calls that take a model instead of an id,
  // such as setPollVote, need it read again after each change.
  MessageModel model(const QString &id) { return MessageModel::fromMap(id, message(id)); }

 private slots:
  // The bed comes first because the participants' uids exist only once it has signed people in.
  // Ada is listed first, which makes her the chat's creator, but a private chat gets no admins.
  void init() {
    f = std::make_unique<ChatBed>();
    chat = f->seedChat({f->ada, f->bola});
  }
  // Destroys the bed here rather than in the next init, where make_unique would build the new bed
  // while the old one was still alive.
  void cleanup() { f.reset(); }

  void editTrimsAndMarksTheMessage() {
    const MessageModel sent = kit::test::await(f->service.sendMessage(chat, "helo"));
    // Moves time past the sending, so an editedAt that repeated the send time would fail the
    // comparison below.
    f->tb().clock()->advance(5s);
    kit::test::await(f->service.editMessage(chat, sent.id, "  hello there  "));
    const kit::Map doc = message(sent.id);
    QCOMPARE(doc["text"].toString(), u"hello there"_s);
    QCOMPARE(doc["editedAt"].toString(), kit::isoUtc(kit::Clock::nowUtc()));
    // The newest message's edit shows in the chat list.
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"hello there"_s);

    // Once "newer" has been sent, an edit of the first message must leave the chat's lastMessage
    // alone.
    const QString older = sent.id;
    kit::test::await(f->service.sendMessage(chat, "newer"));
    kit::test::await(f->service.editMessage(chat, older, "hello again"));
    QCOMPARE(f->read("chats/" + chat)["lastMessage"].toString(), u"newer"_s);
  }

  // The text is trimmed before it is compared: "  hello \n" becomes "hello", which is what is
  // stored. The missing editedAt shows that no edit was written.
  void editToTheSameTextWritesNothing() {
    const QString id = stored(f->ada);
    kit::test::await(f->service.editMessage(chat, id, "  hello \n"));
    QVERIFY(!message(id).contains("editedAt"));
  }

  // An empty sentence means the edit succeeds. The type column also selects a setup step:
  // "recalled", "missing" and "signed out" are not message types but cases that editRefusals
  // prepares.
  void editRefusals_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sentence");
    // The limit is inclusive: 1000 characters pass and 1001 are refused. QString counts UTF-16
    // units, and each 'x' is one.
    QTest::newRow("1000 units") << "ada" << "text" << QString(1000, 'x') << "";
    QTest::newRow("1001 units") << "ada" << "text" << QString(1001, 'x')
                                << "An edited message can be at most 1000 characters.";
    QTest::newRow("blank") << "ada" << "text" << "   " << "A message cannot be empty. Delete it instead.";
    QTest::newRow("someone else's") << "bola" << "text" << "mine now" << "You can only edit your own messages.";
    QTest::newRow("a picture") << "ada" << "image" << "caption" << "Only text messages can be edited.";
    // This message keeps the type "text" and only gains a deletedAt, so the refusal comes from the
    // recall and not from the type.
    QTest::newRow("recalled") << "ada" << "recalled" << "back" << "Only text messages can be edited.";
    QTest::newRow("missing") << "ada" << "missing" << "where" << "That message no longer exists.";
    QTest::newRow("signed out") << "ada" << "signed out" << "hi" << "Sign in again to edit this message.";
  }
  void editRefusals() {
    QFETCH(QString, sender);
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, sentence);
    kit::Map extra{{"type", type == "image" ? "image" : "text"}};
    if (type == "recalled") extra.insert("deletedAt", kit::isoLocal(kit::Clock::now()));
    QString id = stored(f->uidOf(sender), extra);
    // The seeded message stays in the chat, but the call names an id that was never written.
    if (type == "missing") id = "gone";
    if (type == "signed out") f->tb().signOut();
    QCOMPARE(chatRefusalOf(f->service.editMessage(chat, id, text)), sentence);
    // After a refusal the text must still be the seeded "hello". The "missing" row is left out
    // because its id has no document to read.
    if (!sentence.isEmpty() && type != "missing") QCOMPARE(message(id)["text"].toString(), u"hello"_s);
  }

  // Ada recalls her own message, seeded with a location, a reaction and a star so that each kind
  // of content has something to lose.
  void recallClearsTheContent() {
    const QString id = stored(f->ada, {{"type", "location"}, {"location", kit::Map{{"lat", 6.5}, {"lng", 3.3}}},
                                       {"reactions", kit::Map{{f->bola, "👍"}}}, {"starredBy", kit::Map{{f->ada, "t"}}}});
    kit::test::await(f->service.deleteMessage(chat, id));
    const kit::Map doc = message(id);
    QCOMPARE(doc["text"].toString(), u"This message was deleted"_s);
    QCOMPARE(doc["deletedAt"].toString(), kit::isoUtc(kit::Clock::nowUtc()));
    // Reactions and stars stay as keys with empty maps, while the location key is removed
    // altogether.
    QCOMPARE(doc["reactions"], kit::Value(kit::Map{}));
    QCOMPARE(doc["starredBy"], kit::Value(kit::Map{}));
    QVERIFY(!doc.contains("location"));
    // recalledBy is left out when the sender recalls; the group admin case in the next test does
    // write it.
    QVERIFY(!doc.contains("recalledBy"));
    // The type survives the recall, so readers must go by isRecalled and not expect a location to
    // be there.
    QCOMPARE(doc["type"].toString(), u"location"_s);
    QVERIFY(model(id).isRecalled());
  }

  void recallOfAnothersMessageNeedsAGroupAdmin() {
    // Ada created this private chat, but its admins list is empty, and being the creator does not
    // let her recall Bola's message.
    const QString theirs = stored(f->bola);
    QCOMPARE(chatRefusalOf(f->service.deleteMessage(chat, theirs)),
             u"Only the sender or a group admin can recall this message."_s);
    QCOMPARE(message(theirs)["text"].toString(), u"hello"_s);

    // The same two people, now in a group whose admins list names Ada, which is what allows the
    // recall.
    const QString group =
        f->seedChat({f->ada, f->bola}, {{"isGroup", true}, {"groupName", "Team"}, {"admins", kit::List{f->ada}}});
    const QString inGroup = stored(f->bola, {}, group);
    kit::test::await(f->service.deleteMessage(group, inGroup));
    const kit::Map doc = f->read(u"chats/%1/messages/%2"_s.arg(group, inGroup));
    // When an admin recalls someone else's message, the admin's uid is kept beside the replaced
    // text.
    QCOMPARE(doc["recalledBy"].toString(), f->ada);
    QCOMPARE(doc["text"].toString(), u"This message was deleted"_s);

    f->actAs("bola");  // a member who is not an admin
    const QString adas = stored(f->ada, {}, group);
    QCOMPARE(chatRefusalOf(f->service.deleteMessage(group, adas)),
             u"Only the sender or a group admin can recall this message."_s);
  }

  // Reactions and stars are maps keyed by uid with one entry per person, so a change by one person
  // must leave the other's entry in place.
  void reactionsAndStarsAreOwnEntries() {
    const QString id = stored(f->ada);
    f->actAs("bola");
    kit::test::await(f->service.setReaction(chat, id, u"👍"_s));
    f->actAs("ada");
    kit::test::await(f->service.setReaction(chat, id, u"😂"_s));
    // Replaces Ada's 😂 instead of adding to it, and is trimmed: " 🙏 " is stored as "🙏".
    kit::test::await(f->service.setReaction(chat, id, u" 🙏 "_s));
    QCOMPARE(model(id).reactions, (kit::Map{{f->bola, "👍"}, {f->ada, "🙏"}}));
    // A reaction that is blank after trimming removes the person's entry; Bola's 👍 stays.
    kit::test::await(f->service.setReaction(chat, id, u"   "_s));
    QCOMPARE(model(id).reactions, (kit::Map{{f->bola, "👍"}}));
    f->actAs("bola");
    // No value at all is the other way to remove an entry.
    kit::test::await(f->service.setReaction(chat, id, std::nullopt));
    QVERIFY(model(id).reactions.isEmpty());

    // Bola is still acting. The entry's value is the time of starring, and unstarring removes the
    // entry rather than storing false.
    kit::test::await(f->service.setStarred(chat, id, true));
    QCOMPARE(model(id).starredBy, (kit::Map{{f->bola, kit::isoUtc(kit::Clock::nowUtc())}}));
    kit::test::await(f->service.setStarred(chat, id, false));
    QVERIFY(model(id).starredBy.isEmpty());
  }

  void pollVotes() {
    const QString id = stored(f->ada, {{"type", "poll"}, {"text", "Lunch?"}, {"pollOptions", kit::List{"Rice", "Beans"}}});
    f->actAs("bola");
    // Options are matched exactly, including case: "rice" is not "Rice".
    QCOMPARE(chatRefusalOf(f->service.setPollVote(chat, model(id), "rice")), u"Choose one of the poll options."_s);
    kit::test::await(f->service.setPollVote(chat, model(id), "Rice"));
    // A second vote replaces the first, so only "Beans" remains under Bola's uid.
    kit::test::await(f->service.setPollVote(chat, model(id), "Beans"));
    QCOMPARE(model(id).pollVotes, (kit::Map{{f->bola, "Beans"}}));
    // A plain text message has no poll, and that is refused with its own sentence before any
    // option matters.
    QCOMPARE(chatRefusalOf(f->service.setPollVote(chat, model(stored(f->ada)), "Rice")), u"This poll is not available."_s);
  }

  void readMarksAreOneBatch() {
    const QString a = stored(f->ada);
    const QString b = stored(f->ada);
    f->actAs("bola");
    // Blank and repeated ids are tolerated: {a, "", a, b} marks two messages, both with the same
    // time.
    kit::test::await(f->service.markMessagesRead(chat, {a, "", a, b}));
    const QString at = kit::isoUtc(kit::Clock::nowUtc());
    for (const QString &id : {a, b}) {
      const kit::Map doc = message(id);
      QCOMPARE(doc["status"].toString(), u"read"_s);
      QCOMPARE(doc["readAt"].toString(), at);
      QCOMPARE(doc["readBy"], kit::Value(kit::Map{{f->bola, at}}));
    }
    // An empty list must complete without an error.
    kit::test::await(f->service.markMessagesRead(chat, {}));

    // A batch that names a message that is gone changes nothing.
    const QString c = stored(f->ada);
    // Accepts any kind of failure, because chatRefusalOf answers "other: " plus the text for
    // exceptions that are not a UserError.
    QVERIFY(!chatRefusalOf(f->service.markMessagesRead(chat, {c, "gone"})).isEmpty());
    QCOMPARE(message(c)["status"].toString(), u"sent"_s);
  }

  void paymentOutcomes() {
    // Bola asks for 500 and Ada, the acting person, answers. The request starts as failed with a
    // reason, so the checks can tell whether a refused call touched either field.
    const QString id = stored(f->bola, {{"type", "payment"}, {"paymentKind", "request"}, {"paymentStatus", "failed"},
                                        {"paymentFailureReason", "Insufficient funds"}, {"amount", 500}});
    // Why a payment failed is the server's record, not the payer's words.
    QVERIFY(!chatRefusalOf(f->service.markPaymentRequestFulfilled(chat, model(id), "", PaymentStatus::failed, "Try later")).isEmpty());
    kit::Map doc = message(id);
    QCOMPARE(doc["paymentStatus"].toString(), u"failed"_s);
    QCOMPARE(doc["paymentFailureReason"].toString(), u"Insufficient funds"_s);
    // "Paid" is the ledger's word: a reference it does not hold for this request is refused.
    QVERIFY(!chatRefusalOf(f->service.markPaymentRequestFulfilled(chat, model(id), "REF-1", PaymentStatus::completed)).isEmpty());
    QCOMPARE(message(id)["paymentStatus"].toString(), u"failed"_s);
    // Only a message whose paymentKind is "request" can be given an outcome; a transfer is refused
    // even to its own sender.
    const QString transfer = stored(f->ada, {{"type", "payment"}, {"paymentKind", "transfer"}});
    QCOMPARE(chatRefusalOf(f->service.markPaymentRequestFulfilled(chat, model(transfer), "R", PaymentStatus::failed)),
             u"This message is not a payment request."_s);
  }

  void forwardsCopyTheContentNotTheContext() {
    const QString target = f->seedChat({f->ada, f->bola}, {{"isGroup", true}, {"groupName", "Team"}});
    // Bola's picture carries both content (url, preview) and context (caption, size, client id,
    // reply), so the copy shows which keys travel.
    const QString picture = stored(f->bola, {{"type", "image"}, {"text", ""}, {"caption", "Beach"},
                                             {"mediaUrl", "https://files/p.jpg"}, {"mediaPath", "chat_media/x.jpg"},
                                             {"mediaPreviewBase64", "AAAA"}, {"mediaWidth", 800}, {"mediaHeight", 600},
                                             {"clientId", "c1"}, {"replyToMessageId", "m0"}});
    kit::test::await(f->service.forwardMessage(target, model(picture)));
    // The notification is detached work, so it has to finish before it is counted below.
    f->settle();
    auto copies = f->all(u"chats/%1/messages"_s.arg(target));
    QCOMPARE(copies.size(), size_t(1));
    kit::Map copy = copies.front().data();
    // The person who forwards becomes the sender, while the file is shared: the copy points to the
    // same url and nothing is uploaded again.
    QCOMPARE(copy["senderId"].toString(), f->ada);
    QCOMPARE(copy["forwarded"], kit::Value(true));
    QCOMPARE(copy["mediaUrl"].toString(), u"https://files/p.jpg"_s);
    QCOMPARE(copy["mediaPreviewBase64"].toString(), u"AAAA"_s);
    for (const char *key : {"caption", "mediaWidth", "mediaHeight", "clientId", "replyToMessageId"})
      QVERIFY2(!copy.contains(key), key);
    // The caption did not travel, so the chat list and the notification both fall back to "Photo".
    QCOMPARE(f->read("chats/" + target)["lastMessage"].toString(), u"Photo"_s);
    QCOMPARE(f->notificationsTo(f->bola).size(), size_t(1));
    QCOMPARE(f->notificationsTo(f->bola).front()["body"].toString(), u"Photo"_s);

    // A live location is forwarded as a snapshot: the kind becomes "current", liveUntil is
    // dropped, and updatedAt loses its fraction, from 09:00:00.500 to 09:00:00.000.
    const QString live = stored(f->bola, {{"type", "location"}, {"text", "Live location"},
                                          {"location", kit::Map{{"kind", "live"}, {"lat", 6.5}, {"lng", 3.25},
                                                                {"name", "Home"}, {"liveUntil", "2026-01-15T12:00:00Z"},
                                                                {"updatedAt", "2026-01-15T09:00:00.500Z"}}}});
    kit::test::await(f->service.forwardMessage(target, model(live)));
    QCOMPARE(f->read("chats/" + target)["lastMessage"].toString(), u"Live location"_s);
    const QString poll = stored(f->bola, {{"type", "poll"}, {"text", "Lunch?"}, {"pollOptions", kit::List{"Rice", "Beans"}},
                                          {"pollVotes", kit::Map{{f->ada, "Rice"}}}});
    kit::test::await(f->service.forwardMessage(target, model(poll)));
    // The target now holds three copies, which are told apart by type because their order is not
    // relied on.
    for (const auto &d : f->all(u"chats/%1/messages"_s.arg(target))) {
      const kit::Map m = d.data();
      if (m["type"].toString() == u"location"_s) {
        QCOMPARE(m["location"].toMap(), (kit::Map{{"kind", "current"}, {"lat", 6.5}, {"lng", 3.25}, {"name", "Home"},
                                                 {"updatedAt", "2026-01-15T09:00:00.000Z"}}));
        // The text is rebuilt from the coordinates with six decimals, 6.5 as 6.500000, and the
        // comma between them is percent-encoded as %2C.
        QCOMPARE(m["text"].toString(), u"My location\nhttps://www.google.com/maps/search/?api=1&query=6.500000%2C3.250000"_s);
      }
      if (m["type"].toString() == u"poll"_s) {
        QCOMPARE(m["pollOptions"], kit::Value(kit::List{"Rice", "Beans"}));
        // The options are copied but Ada's vote is not, so the forwarded poll starts without
        // votes.
        QVERIFY(!m.contains("pollVotes"));
      }
    }

    const QString payment = stored(f->bola, {{"type", "payment"}});
    QCOMPARE(chatRefusalOf(f->service.forwardMessage(target, model(payment))), u"This message cannot be forwarded."_s);
    // Only the model is marked as recalled; the stored picture is not. The refusal therefore
    // follows from the model the caller passes in.
    MessageModel recalled = model(picture);
    recalled.deletedAt = kit::Clock::now();
    QCOMPARE(chatRefusalOf(f->service.forwardMessage(target, recalled)), u"This message cannot be forwarded."_s);
  }

  void typingEntryIsTheUsersOwn() {
    kit::test::await(f->service.setTyping(chat, true));
    const kit::Map typing = f->read("chats/" + chat)["typing"].toMap();
    // Compares the whole map, so an entry for anyone but Ada would fail here.
    QCOMPARE(typing, (kit::Map{{f->ada, kit::Map{{"isTyping", true}, {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}}}}));
    f->actAs("bola");
    // Bola's write must keep Ada's entry. Stopping is stored as isTyping false, not by removing
    // the entry.
    kit::test::await(f->service.setTyping(chat, false));
    QCOMPARE(f->read("chats/" + chat)["typing"][f->ada]["isTyping"], kit::Value(true));
    QCOMPARE(f->read("chats/" + chat)["typing"][f->bola]["isTyping"], kit::Value(false));
    QVERIFY(!chatRefusalOf(f->service.setTyping("no-chat", true)).isEmpty());
  }
};

// The class with Q_OBJECT lives in this .cpp, so the moc output has to be included at the end.
TALVIK_TEST(ChatChangesTest)
#include "tst_chat_changes.moc"
