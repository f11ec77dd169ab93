/*
 * Checks how MessageModel is read from a stored document, what it answers about itself, and what
 * it writes back. Reading has three levels of tolerance: some keys refuse a wrong type, some
 * convert it, and names and times fall back to defaults. Most tests start from a minimal document
 * or a filled picture message and change one thing at a time. A fake clock stands behind them,
 * because missing times and expiry both depend on the current time.
 */
#include "app/chat/message_model.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;


namespace {

// Holds just the sender, text and time, so whatever else a test reads from it is a default. The
// timestamp has no zone and is read as local time.
kit::Map minimalMessage() {
  return {{"senderId", "ada"}, {"text", "hello"}, {"timestamp", "2026-01-15T10:00:00.000"}};
}

MessageModel pictureMessage() {
  MessageModel m("m1", "ada", "", QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
  m.type = MessageType::image;
  m.caption = "Sunset";
  m.mediaWidth = 1200;
  m.mediaHeight = 800;
  m.clientId = "c-1";
  m.mediaThumbUrl = "https://files/thumb";
  // Set but empty, which is different from not set: toMap has to write it.
  m.mediaPreviewBase64 = "";
  return m;
}

}  // namespace

class MessageModelTest : public QObject {
  Q_OBJECT

  std::unique_ptr<kit::FakeClock> clock;

 private slots:
  // The clock stands still unless a test moves it, so a value taken from now() can be compared
  // exactly with one the model took later.
  void init() { clock = std::make_unique<kit::FakeClock>(); }
  void cleanup() { clock.reset(); }

  void enumerationsReadAndPrintTheirNames() {
    QCOMPARE(nameOf(MessageType::location), u"location"_s);
    QCOMPARE(messageTypeFromName("document"), MessageType::document);
    // A near miss gets the fallback type, the same as an unknown name would.
    QCOMPARE(messageTypeFromName("Image"), MessageType::text);  // case-sensitive
    QCOMPARE(messageStatusFromName("read"), MessageStatus::read);
    QCOMPARE(paymentKindFromName("split"), PaymentKind::split);
    QString printed;
    // QDebug puts a space after each item, which is why the expected text ends in one. The
    // temporary is gone at the end of this statement, so the text is complete when it is compared.
    QDebug(&printed) << MessageStatus::read << PaymentKind::request;
    QCOMPARE(printed, u"MessageStatus.read PaymentKind.request "_s);
  }

  void missingAndUnknownNamesFallBack() {
    kit::Map doc = minimalMessage();
    MessageModel m = MessageModel::fromMap("m1", doc);
    // With the key absent, type and status get a default, while the payment and reply fields stay
    // empty so that a plain message does not look like a payment or a reply.
    QCOMPARE(m.type, MessageType::text);
    QCOMPARE(m.status, MessageStatus::sent);
    QVERIFY(!m.paymentStatus);
    QVERIFY(!m.paymentKind);
    QVERIFY(!m.replyToType);
    QCOMPARE(m.senderIdentityType, u"user"_s);
    QVERIFY(!m.isPendingWrite);

    // Here the keys are present but hold unknown names. The optional fields now get a value too:
    // refunded reads as pending, gift as transfer, and the number 7 as a text reply.
    doc.insert("type", "sticker");
    doc.insert("status", "seen");
    doc.insert("paymentStatus", "refunded");
    doc.insert("paymentKind", "gift");
    doc.insert("replyToType", 7);
    m = MessageModel::fromMap("m1", doc);
    QCOMPARE(m.type, MessageType::text);
    QCOMPARE(m.status, MessageStatus::sent);
    QCOMPARE(m.paymentStatus, std::optional(PaymentStatus::pending));
    QCOMPARE(m.paymentKind, std::optional(PaymentKind::transfer));
    QCOMPARE(m.replyToType, std::optional(MessageType::text));

    // A stored null counts as an absent key and not as an unknown name, so the field goes back to
    // empty.
    doc.insert("paymentStatus", nullptr);
    QVERIFY(!MessageModel::fromMap("m1", doc).paymentStatus);
  }

  void timesFollowTheServerThenTheClient() {
    const QDateTime now = kit::Clock::now();
    kit::Map doc = minimalMessage();
    // A null serverTime does not hide the client's timestamp.
    doc.insert("serverTime", nullptr);
    QCOMPARE(MessageModel::fromMap("m", doc).timestamp, QDateTime(QDate(2026, 1, 15), QTime(10, 0)));

    const QDateTime server = QDateTime(QDate(2026, 1, 15), QTime(10, 0, 2, 500));
    // Both times are present now and differ by 2.5 seconds, so the comparison shows that the
    // server's wins.
    doc.insert("serverTime", kit::Timestamp::fromDateTime(server));
    QCOMPARE(MessageModel::fromMap("m", doc).timestamp, server);

    // With neither time left, the message is dated at the moment it is read.
    doc.remove("serverTime");
    doc.remove("timestamp");
    QCOMPARE(MessageModel::fromMap("m", doc).timestamp, now);

    doc.insert("editedAt", "2026-01-15T10:05:00.000");
    doc.insert("deletedAt", nullptr);
    // Text that is not a time reads as now. Since expiry includes the current moment, the message
    // counts as expired at once instead of staying for good.
    doc.insert("expiresAt", "soon");
    const MessageModel m = MessageModel::fromMap("m", doc);
    QCOMPARE(m.editedAt, std::optional(QDateTime(QDate(2026, 1, 15), QTime(10, 5))));
    QVERIFY(!m.deletedAt);
    QCOMPARE(m.expiresAt, std::optional(now));
    QVERIFY(m.isExpired());
  }

  void expiryIsInclusiveOfNow() {
    MessageModel m("m", "ada", "hi", kit::Clock::now());
    // Without an expiresAt a message does not expire.
    QVERIFY(!m.isExpired());
    m.expiresAt = kit::Clock::now().addMSecs(1);
    QVERIFY(!m.isExpired());
    // The clock reaches the expiry, and being equal to it is enough.
    clock->advance(1);
    QVERIFY(m.isExpired());
  }

  void mistypedStrictKeysMakeTheDocumentUnreadable_data() {
    QTest::addColumn<QString>("key");
    // The column holds a kit::Value so that each row can supply a wrong value of a different type:
    // number, list, text, map or boolean.
    QTest::addColumn<kit::Value>("value");
    QTest::newRow("text number") << "text" << kit::Value(5);
    QTest::newRow("sender list") << "senderId" << kit::Value(kit::List{"ada"});
    QTest::newRow("amount text") << "amount" << kit::Value("500");
    QTest::newRow("split count text") << "paymentSplitCount" << kit::Value("3");
    QTest::newRow("payment reference number") << "paymentReference" << kit::Value(12);
    QTest::newRow("media size text") << "mediaSize" << kit::Value("big");
    QTest::newRow("media url map") << "mediaUrl" << kit::Value(kit::Map{{"a", 1}});
    QTest::newRow("preview bool") << "mediaPreviewBase64" << kit::Value(false);
    QTest::newRow("reply text number") << "replyToText" << kit::Value(3);
  }
  void mistypedStrictKeysMakeTheDocumentUnreadable() {
    QFETCH(QString, key);
    QFETCH(kit::Value, value);
    kit::Map doc = minimalMessage();
    doc.insert(key, value);
    // One wrong type among the strict keys rejects the whole document; no partly filled model
    // comes back.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, MessageModel::fromMap("m", doc));
    doc.insert(key, nullptr);
    MessageModel::fromMap("m", doc);  // null counts as absent
  }

  void looseKeysAreConverted() {
    kit::Map doc = minimalMessage();
    doc.insert("senderDisplayName", 42);
    doc.insert("caption", true);
    doc.insert("clientId", 7);
    // Flags are not converted: the text true and the number 1 both read as false. A sender
    // therefore cannot become verified through a value that merely looks true.
    doc.insert("senderBusinessVerified", "true");
    doc.insert("forwarded", 1);
    // A list where a map belongs reads as an empty map, and the document stays readable.
    doc.insert("reactions", kit::List{"👍"});
    // The number is turned into text, and the check on isString below makes sure that it did not
    // stay a number.
    doc.insert("starredBy", kit::Map{{"bola", 5}});
    doc.insert("pollVotes", kit::Map{{"ada", "Yes"}});
    doc.insert("pollOptions", kit::List{"Yes", 2});
    // Unlike reactions, a reference of the wrong type is left unset, so code can tell that there
    // is none.
    doc.insert("productRef", "not a map");
    doc.insert("shareRef", kit::Map{{"type", "post"}, {"id", "p1"}});
    // The fraction is cut off and not rounded: 2.7 becomes 2. On the next line the whole number
    // 1500 is accepted for a field that holds a double.
    doc.insert("paymentSplitCount", 2.7);
    doc.insert("amount", 1500);
    const MessageModel m = MessageModel::fromMap("m", doc);
    QCOMPARE(m.senderDisplayName, u"42"_s);
    QCOMPARE(m.caption, u"true"_s);
    QCOMPARE(m.clientId, std::optional(u"7"_s));
    QVERIFY(!m.senderBusinessVerified);
    QVERIFY(!m.forwarded);
    QVERIFY(m.reactions.isEmpty());
    QCOMPARE(m.starredBy.value("bola"), kit::Value("5"));
    QVERIFY(m.starredBy.value("bola").isString());
    QCOMPARE(m.pollVotes.value("ada").toString(), u"Yes"_s);
    QCOMPARE(m.pollOptions, (QStringList{"Yes", "2"}));
    QVERIFY(!m.productRef);
    QCOMPARE(m.shareRef->value("id").toString(), u"p1"_s);
    QCOMPARE(m.paymentSplitCount, std::optional<qint64>(2));
    QCOMPARE(m.amount, std::optional(1500.0));
  }

  void aspectRatioIsClamped_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("ratio");  // 0: none
    // 1200 / 400 is 3 and is held to 1.9; in the next row 300 / 1000 is 0.3 and is raised to 0.55.
    QTest::newRow("wide") << 1200 << 400 << 1.9;
    QTest::newRow("tall") << 300 << 1000 << 0.55;
    QTest::newRow("square") << 500 << 500 << 1.0;
    QTest::newRow("no width") << 0 << 400 << 0.0;
    QTest::newRow("unset") << -1 << 400 << 0.0;
  }
  void aspectRatioIsClamped() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, ratio);
    MessageModel m("m", "ada", "", kit::Clock::now());
    // A width of -1 stands for a field that was not set, as opposed to the row with a stored width
    // of 0. Both have to give no ratio.
    if (width >= 0) m.mediaWidth = width;
    m.mediaHeight = height;
    QCOMPARE(m.mediaAspectRatio().value_or(0.0), ratio);
  }

  void businessSenderNeedsVerifiedNonBlankName() {
    MessageModel m("m", "ada", "hi", kit::Clock::now());
    m.senderIdentityType = "business";
    m.senderBusinessVerified = true;
    // Spaces alone do not count as a name, even with the verified flag set.
    m.senderDisplayName = "   ";
    QVERIFY(!m.isBusinessSender());
    m.senderDisplayName = "Ada Foods";
    QVERIFY(m.isBusinessSender());
    // The name is good now, so the flag alone decides: a name without verification is not enough.
    m.senderBusinessVerified = false;
    QVERIFY(!m.isBusinessSender());
  }

  void receiptByTypeOrReference() {
    MessageModel m("m", "ada", "", kit::Clock::now());
    QVERIFY(!m.isReceipt());
    // An empty reference is treated like a missing one.
    m.receiptReference = "";
    QVERIFY(!m.isReceipt());
    m.receiptReference = "R-1";
    QVERIFY(m.isReceipt());
    // The reference is cleared first, so that the type alone has to make this a receipt.
    m.receiptReference.reset();
    m.type = MessageType::receipt;
    QVERIFY(m.isReceipt());
  }

  void toMapWritesOnlyWhatIsSet() {
    MessageModel m("m1", "ada", "hello", QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 250)));
    const kit::Map plain = m.toMap();
    // The comparison covers the order of the keys as well as their set, so a field added to toMap
    // for plain messages has to be added here in the same place.
    QCOMPARE(plain.keys(), (QStringList{"senderId", "senderIdentityType", "senderDisplayName", "senderBusinessId",
                                        "senderBusinessVerified", "text", "timestamp", "serverTime", "type", "status",
                                        "reactions", "starredBy"}));
    // The model holds local time and the document holds UTC: 10:00:00.250 becomes 09:00:00.250Z,
    // so this expects a local zone one hour ahead of UTC. The milliseconds are kept.
    QCOMPARE(plain["timestamp"].toString(), u"2026-01-15T09:00:00.250Z"_s);
    // The model writes a marker that the server replaces with its own time, and not a time from
    // this device.
    QVERIFY(plain["serverTime"].isSentinel());
    QCOMPARE(plain["serverTime"].toSentinel().kind, kit::Sentinel::Kind::ServerTimestamp);
    QCOMPARE(plain["type"].toString(), u"text"_s);
    QCOMPARE(plain["status"].toString(), u"sent"_s);

    MessageModel p = pictureMessage();
    p.expiresAt = QDateTime(QDate(2026, 1, 15), QTime(10, 5));
    p.linkPreview = kit::Map{{"url", "https://x"}};
    p.receiptReference = "R";
    p.replyToType = MessageType::audio;
    p.paymentKind = PaymentKind::split;
    p.forwarded = true;
    const kit::Map written = p.toMap();
    QVERIFY(written.contains("caption"));
    QCOMPARE(written["mediaPreviewBase64"], kit::Value(""));
    QCOMPARE(written["expiresAt"], kit::Value(kit::Timestamp::fromDateTime(*p.expiresAt)));
    QCOMPARE(written["replyToType"].toString(), u"audio"_s);
    QCOMPARE(written["paymentKind"].toString(), u"split"_s);
    QCOMPARE(written["forwarded"], kit::Value(true));
    // linkPreview and receiptReference are set on p above and still have to stay out of the
    // document.
    for (const char *never : {"id", "linkPreview", "receiptReference", "receiptText", "receiptToken",
                              "isPendingWrite", "pollOptions", "pollVotes", "senderStaffName", "editedAt"})
      QVERIFY2(!written.contains(never), never);
    // A field that is not set is left out altogether; it is not written as null.
    for (const auto &entry : written) QVERIFY2(!entry.value.isNull(), qPrintable(entry.key));
  }

  void writtenDocumentReadsBack() {
    MessageModel p = pictureMessage();
    p.replyToMessageId = "m0";
    p.replyToText = "Voice note";
    p.replyToType = MessageType::audio;
    p.reactions.insert("bola", "👍");
    p.pollOptions = {"Yes", "No"};
    p.editedAt = QDateTime(QDate(2026, 1, 15), QTime(11, 0));
    kit::Map stored = p.toMap();
    // The map still holds the marker and not a real time. Without the key, reading falls back to
    // the client's timestamp, which is what makes the two times equal below.
    stored.remove("serverTime");
    const MessageModel back = MessageModel::fromMap(p.id, stored);
    QCOMPARE(back.toMap(), p.toMap());
    QCOMPARE(back.timestamp, p.timestamp);
  }

  void pendingCopyKeepsEveryField() {
    const MessageModel p = pictureMessage();
    // Returns a changed copy; p is const and keeps its own state.
    const MessageModel pending = p.withPendingWrite(true);
    QVERIFY(pending.isPendingWrite);
    QCOMPARE(pending.caption, p.caption);
    QCOMPARE(pending.mediaWidth, p.mediaWidth);
    QCOMPARE(pending.mediaHeight, p.mediaHeight);
    QCOMPARE(pending.clientId, p.clientId);
    QCOMPARE(pending.mediaThumbUrl, p.mediaThumbUrl);
    // The pending flag is local state, so two copies that differ just in the flag write the same
    // document.
    QCOMPARE(pending.toMap(), p.toMap());
    QVERIFY(!pending.withPendingWrite(false).isPendingWrite);
  }
};

TALVIK_TEST(MessageModelTest)
#include "tst_message_model.moc"
