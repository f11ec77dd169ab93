// The painted message bubble: which content a message gets, the sender line, reply quote, meta row,
// widths, run spacing, the reaction wrapper's marks, what a click lands on and the size cache.

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/bubbles/reaction_summary.h"
#include "app/theme/talvik_theme.h"
#include "bubbles_fixture.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Lets BubbleKind travel through QTest's data tables, which store values as QVariant. It has to
// stand outside any namespace and before the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(BubbleKind)

namespace bubbletest {

// The time is fixed at 14:03, so the times in the expected texts do not depend on when the test
// runs. The default sender is bola, someone other than the viewer ada.
MessageModel text(const QString &body, const QString &sender = u"bola"_s, const QString &id = u"m1"_s) {
  return MessageModel(id, sender, body, QDateTime(QDate(2026, 3, 5), QTime(14, 3)));
}

// Builds the map a message keeps its reactions in: the member's id as the key, so there is one
// emoji per member.
kit::Map reactions(std::initializer_list<std::pair<QString, QString>> entries) {
  kit::Map map;
  for (const auto &[uid, emoji] : entries) map.insert(uid, emoji);
  return map;
}

// The viewer is always ada. `mine` is passed separately from the message's sender, so a test has
// to keep the two in step where the sender's id matters.
MessageBubbleOptions viewer(bool mine, bool group = false) {
  MessageBubbleOptions o;
  o.mine = mine;
  o.isGroup = group;
  o.currentUid = u"ada"_s;
  return o;
}

// Paints the row into a picture, so painting every kind runs at least once.
void paintRow(const MessageBubble &bubble, const MessageModel &m, const MessageBubbleOptions &o, int width = 500) {
  // The picture gets exactly the size the bubble asks for, so sizing and painting go through the
  // same message and options, as they do in a list.
  const QSize size = bubble.sizeHint(m, o, width);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  bubble.paint(painter, QRect(QPoint(0, 0), size), m, o);
}

}  // namespace bubbletest

using namespace bubbletest;

// Most tests ask parts() for the laid-out pieces of a row instead of comparing pixels, and
// hitTest() for what a point means. Painting is only run, with no check on the picture itself.
class MessageBubbleTest : public QObject {
  Q_OBJECT

  std::unique_ptr<bubblestest::Bed> bed;

 private slots:
  void init() {
    bed = std::make_unique<bubblestest::Bed>();
    // The theme host is one object for the whole process, so every test starts by putting it back
    // to light, whatever the one before left behind.
    kit::ThemeHost::instance()->setTheme(TalvikTheme::light());
  }
  void cleanup() { bed.reset(); }

  void eachMessageGetsTheContentOfItsKind_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("receiptReference");
    QTest::addColumn<bool>("validLocation");
    QTest::addColumn<BubbleKind>("kind");
    QTest::newRow("text") << int(MessageType::text) << false << "" << false << BubbleKind::text;
    // Deletion wins over the type: a recalled payment shows nothing of the payment.
    QTest::newRow("deleted payment") << int(MessageType::payment) << true << "" << false << BubbleKind::deleted;
    QTest::newRow("payment") << int(MessageType::payment) << false << "" << false << BubbleKind::payment;
    // A receipt reference turns a plain text into a receipt, without the type saying so.
    QTest::newRow("text with a receipt") << int(MessageType::text) << false << "R-1" << false << BubbleKind::receipt;
    QTest::newRow("photo") << int(MessageType::image) << false << "" << false << BubbleKind::media;
    QTest::newRow("voice note") << int(MessageType::audio) << false << "" << false << BubbleKind::audio;
    QTest::newRow("location") << int(MessageType::location) << false << "" << true << BubbleKind::location;
    // A location whose latitude is a word and which has no longitude cannot be placed on a map, so
    // it falls back to its text.
    QTest::newRow("unreadable location") << int(MessageType::location) << false << "" << false << BubbleKind::text;
    QTest::newRow("document") << int(MessageType::document) << false << "" << false << BubbleKind::document;
    QTest::newRow("poll") << int(MessageType::poll) << false << "" << false << BubbleKind::poll;
  }
  void eachMessageGetsTheContentOfItsKind() {
    QFETCH(int, type);
    QFETCH(bool, deleted);
    QFETCH(QString, receiptReference);
    QFETCH(bool, validLocation);
    QFETCH(BubbleKind, kind);
    MessageModel m = text(u"body"_s);
    m.type = MessageType(type);
    if (deleted) m.deletedAt = m.timestamp;
    // Set only when the row has one, so that the others keep a reference that is unset rather than
    // an empty string.
    if (!receiptReference.isEmpty()) m.receiptReference = receiptReference;
    if (m.type == MessageType::location)
      m.location = validLocation ? kit::Map{{u"lat"_s, 6.5}, {u"lng"_s, 3.4}, {u"name"_s, u"Yaba"_s}}
                                 : kit::Map{{u"lat"_s, u"north"_s}};
    // Payment kind and poll answers are filled in for every row. They must not sway the choice,
    // which goes by type, deletion, receipt and location.
    m.paymentKind = PaymentKind::request;
    m.pollOptions = {u"Yes"_s, u"No"_s};
    QCOMPARE(bubbleKindOf(m), kind);
    MessageBubble bubble;
    // Painted once as received and once as sent, since the two sides differ in their layout.
    paintRow(bubble, m, viewer(false, true));
    paintRow(bubble, m, viewer(true, true));
    // The layout has to arrive at the same kind as the free function, or a row would be measured
    // as one thing and clicked as another.
    QCOMPARE(bubble.parts(QRect(0, 0, 500, 200), m, viewer(false)).kind, kind);
  }

  void theGroupSenderLineNamesTheSender_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("staff");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("line");
    // The surrounding spaces of " X " are cut before the staff name is joined on.
    QTest::newRow("name and staff") << " X "
                                    << "Y"
                                    << "u1"
                                    << "X · Y";
    QTest::newRow("name") << "X"
                          << ""
                          << "u1"
                          << "X";
    // With no name at all, "Member " and the first six characters of the id have to do:
    // "abcdefghij" gives "Member abcdef". The next row's three characters are too few to shorten
    // and stand alone.
    QTest::newRow("long id") << ""
                             << ""
                             << "abcdefghij"
                             << "Member abcdef";
    QTest::newRow("short id") << ""
                              << ""
                              << "abc"
                              << "abc";
    // An id of only spaces counts as none, so the line never comes out blank.
    QTest::newRow("no id") << ""
                           << ""
                           << " "
                           << "Group member";
  }
  void theGroupSenderLineNamesTheSender() {
    QFETCH(QString, name);
    QFETCH(QString, staff);
    QFETCH(QString, id);
    QFETCH(QString, line);
    // The second argument is the sender, so the row's id is the sender's id and not the message's.
    MessageModel m = text(u"hi"_s, id);
    m.senderDisplayName = name;
    m.senderStaffName = staff;
    QCOMPARE(groupSenderName(m), line);
  }

  // What arrives on a message already shown repaints its row: votes, a payment's outcome, who paid,
  // and the name a group knows its sender by.
  void laterChangesRepaintTheRow() {
    ChatMessageListModel model;
    MessageModel poll = text(u"Lunch?"_s);
    poll.type = MessageType::poll;
    poll.pollOptions = {u"Rice"_s, u"Beans"_s};
    // The lambdas below capture this by reference, so a change to it is seen by the next
    // setMessages() call.
    MessageRowFacts facts;
    facts.isGroup = true;
    model.setMessages({poll}, false, [&](int) { return facts; });
    // Attached after the first fill, so only changes to a row already shown are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    poll.pollVotes = kit::Map{{u"bola"_s, u"Beans"_s}};
    model.setMessages({poll}, false, [&](int) { return facts; });
    // One signal for one changed message. With none, the row would keep showing the old votes
    // until something else repainted it.
    QCOMPARE(changed.count(), 1);
    // The message is a poll and still the payment fields count: the comparison looks at the
    // fields, whatever the type.
    poll.paymentStatus = PaymentStatus::completed;
    model.setMessages({poll}, false, [&](int) { return facts; });
    QCOMPARE(changed.count(), 2);
    poll.paymentPaidBy = kit::Map{{u"ada"_s, kit::Map{}}};
    model.setMessages({poll}, false, [&](int) { return facts; });
    QCOMPARE(changed.count(), 3);
    // The message is the same as before and only the row's facts differ, so these have to take
    // part in the comparison as well.
    facts.senderName = u"Bola"_s;
    model.setMessages({poll}, false, [&](int) { return facts; });
    QCOMPARE(changed.count(), 4);
    model.setMessages({poll}, false, [&](int) { return facts; });
    QCOMPARE(changed.count(), 4);  // nothing new, nothing repainted
  }

  // A member's message without a name of its own takes the name the group knows; its own name wins.
  void theGroupSenderLineFallsBackToTheMembersName() {
    MessageModel m = text(u"hi"_s, u"abcdefghij"_s);
    // Without the second argument this sender would read "Member abcdef". The known name goes
    // before that and is trimmed first.
    QCOMPARE(groupSenderName(m, u" Ada "_s), u"Ada"_s);
    MessageBubble bubble;
    MessageBubbleOptions o = viewer(false, true);
    // In a bubble the name arrives through the options, since the message itself does not carry
    // it.
    o.senderName = u"Ada"_s;
    QCOMPARE(bubble.parts(QRect(0, 0, 500, 100), m, o).senderLine, u"Ada"_s);
    m.senderDisplayName = u"Ada B"_s;
    QCOMPARE(groupSenderName(m, u"Ada"_s), u"Ada B"_s);
  }

  void theSenderLineShowsOnTheFirstOfARunInGroupsOnly() {
    MessageBubble bubble;
    const QRect row(0, 0, 500, 100);
    MessageModel m = text(u"hi"_s);
    m.senderDisplayName = u"Bola"_s;
    // With nothing else set, the options describe the first message of a run; the copy below turns
    // that off.
    MessageBubbleOptions first = viewer(false, true);
    QCOMPARE(bubble.parts(row, m, first).senderLine, u"Bola"_s);
    // The first of a run keeps 7 pixels from what is above it, so runs of different senders stand
    // apart.
    QCOMPARE(bubble.parts(row, m, first).bubble.top(), 7);
    MessageBubbleOptions second = first;
    second.startsRun = false;
    second.endsRun = true;
    const MessageBubbleParts next = bubble.parts(row, m, second);
    QCOMPARE(next.senderLine, QString());
    // The gap of 1.5 lands on a whole pixel, 1 or 2, so the check allows either.
    QVERIFY(next.bubble.top() <= 2);  // 1.5 below its predecessor
    QVERIFY(next.tail);
    // Neither first nor last: only the end of a run has the tail.
    second.endsRun = false;
    QVERIFY(!bubble.parts(row, m, second).tail);
    QCOMPARE(bubble.parts(row, m, viewer(false, false)).senderLine, QString());  // private chat
    QCOMPARE(bubble.parts(row, m, viewer(true, true)).senderLine, QString());    // mine
    // A recalled message from someone else: no sender line, no quote, nothing to click.
    m.deletedAt = m.timestamp;
    // A reply is set on purpose, so the missing quote below is due to the deletion and not to
    // there being nothing to quote.
    m.replyToMessageId = u"m0"_s;
    const MessageBubbleParts deleted = bubble.parts(row, m, first);
    QCOMPARE(deleted.senderLine, QString());
    QCOMPARE(deleted.replyTitle, QString());
    QCOMPARE(deleted.lines, QStringList{u"This message was deleted"_s});
    QVERIFY(!MessageBubble::opensActions(m));
    // Even the middle of a recalled bubble is no target, in line with opensActions() being false
    // for it.
    QCOMPARE(bubble.hitTest(row, deleted.bubble.center(), m, first).kind, MessageBubbleHit::Kind::none);
  }

  void theReplyQuoteNamesWhoseMessageItQuotes_data() {
    QTest::addColumn<QString>("replyId");
    QTest::addColumn<QString>("replySender");
    QTest::addColumn<QString>("replyText");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    // The quoted sender is the viewer, so the title is "You", and the quoted text loses its outer
    // spaces.
    QTest::newRow("mine") << "m0"
                          << "ada"
                          << " hello "
                          << "You"
                          << "hello";
    // Without text the quote falls back to the type of the quoted message, here an image, hence
    // "Photo".
    QTest::newRow("theirs, a photo") << "m0"
                                     << "bola"
                                     << ""
                                     << "Reply"
                                     << "Photo";
    // An id that begins with "story:" marks a reply to a status, and the title then says whose
    // status it was instead of "You" or "Reply".
    QTest::newRow("my status") << "story:1"
                               << "ada"
                               << "nice"
                               << "Your status"
                               << "nice";
    QTest::newRow("their status") << "story:1"
                                  << "bola"
                                  << "nice"
                                  << "Status"
                                  << "nice";
  }
  void theReplyQuoteNamesWhoseMessageItQuotes() {
    QFETCH(QString, replyId);
    QFETCH(QString, replySender);
    QFETCH(QString, replyText);
    QFETCH(QString, title);
    QFETCH(QString, body);
    MessageModel m = text(u"re"_s);
    m.replyToMessageId = replyId;
    m.replyToSenderId = replySender;
    m.replyToText = replyText;
    // The same for every row, so it shows only where the quoted text is empty.
    m.replyToType = MessageType::image;
    MessageBubble bubble;
    const MessageBubbleParts parts = bubble.parts(QRect(0, 0, 500, 100), m, viewer(false));
    QCOMPARE(parts.replyTitle, title);
    QCOMPARE(parts.replyText, body);
  }

  void ticksFollowTheStatusAndPendingMediaShowsTheClock() {
    MessageBubble bubble;
    const QRect row(0, 0, 500, 100);
    MessageModel m = text(u"hi"_s, u"ada"_s);
    // The message has been written locally and is not yet confirmed by the server.
    m.isPendingWrite = true;
    MessageBubbleParts parts = bubble.parts(row, m, viewer(true));
    QCOMPARE(parts.tick, u"done"_s);  // a text shows its ticks even before the server has it
    QCOMPARE(parts.pendingNote, QString());
    // A read message has the double tick with readTick set; a delivered one, further down, does
    // not have readTick.
    m.status = MessageStatus::read;
    m.isPendingWrite = false;
    parts = bubble.parts(row, m, viewer(true));
    QCOMPARE(parts.tick, u"done_all"_s);
    QVERIFY(parts.readTick);
    m.status = MessageStatus::delivered;
    QVERIFY(!bubble.parts(row, m, viewer(true)).readTick);
    QCOMPARE(bubble.parts(row, m, viewer(false)).tick, QString());  // no ticks on theirs

    MessageModel photo = text(QString(), u"ada"_s, u"p1"_s);
    photo.type = MessageType::image;
    photo.isPendingWrite = true;
    // The note depends on how long the message has been waiting. The fixed date from text() would
    // not do, so the photo is dated now and counts as just sent.
    photo.timestamp = kit::Clock::now();
    parts = bubble.parts(row, photo, viewer(true));
    QCOMPARE(parts.tick, u"schedule"_s);
    QCOMPARE(parts.pendingNote, u"Sending…"_s);
    // The present moment is a parameter, so ten seconds of waiting can be tested at once. The note
    // then stops promising progress.
    QCOMPARE(MessageBubble::pendingNoteText(photo, kit::Clock::now().addSecs(10)), u"Waiting for connection"_s);
  }

  void theMetaRowCarriesForwardedAndEditedMarks() {
    MessageBubble bubble;
    MessageModel m = text(u"hi"_s);
    m.forwarded = true;
    m.editedAt = m.timestamp;
    const MessageBubbleParts parts = bubble.parts(QRect(0, 0, 500, 100), m, viewer(false));
    // Two spaces separate the marks, and "Forwarded" comes first. The time is a part of its own
    // and not in this text.
    QCOMPARE(parts.meta, u"Forwarded  edited"_s);
    QCOMPARE(parts.time, u"14:03"_s);
    m.deletedAt = m.timestamp;  // recalled: the marks go
    QCOMPARE(bubble.parts(QRect(0, 0, 500, 100), m, viewer(false)).meta, QString());
  }

  void aReceivedFailedRequestShowsTheReasonAndTheRetryButton() {
    MessageBubble bubble;
    MessageModel m = text(u"Lunch"_s);
    m.type = MessageType::payment;
    m.paymentKind = PaymentKind::request;
    m.paymentStatus = PaymentStatus::failed;
    m.paymentFailureReason = u"Insufficient balance"_s;
    // Naira, not kobo: 500 is shown as ₦500.00.
    m.amount = 500;
    const QRect row(0, 0, 500, 300);
    MessageBubbleParts parts = bubble.parts(row, m, viewer(false));
    QCOMPARE(parts.lines, (QStringList{u"Requested money from you"_s, u"Insufficient balance"_s}));
    // After a failure the button offers another try and still names the amount, so the payer sees
    // what will be charged.
    QCOMPARE(parts.payLabel, u"Try again - ₦500.00"_s);
    // The button is found through the rectangle from parts(), so layout and hit test must agree on
    // where it is.
    QCOMPARE(bubble.hitTest(row, parts.payButton.center(), m, viewer(false)).kind, MessageBubbleHit::Kind::payButton);
    QCOMPARE(parts.tick, QString());  // payment bubbles have no ticks
    // With no status the request is simply open, and the label goes back to "Pay", even though the
    // old failure reason is still on the message.
    m.paymentStatus.reset();
    QCOMPARE(bubble.parts(row, m, viewer(false)).payLabel, u"Pay ₦500.00"_s);
    // My own request: a badge, no button.
    MessageModel mine = m;
    // The options say `mine` but the message still names bola, so the sender is changed along with
    // them.
    mine.senderId = u"ada"_s;
    parts = bubble.parts(row, mine, viewer(true));
    QCOMPARE(parts.lines, (QStringList{u"You requested money"_s, u"Awaiting payment"_s}));
    // An empty rectangle means no button. You cannot pay your own request.
    QVERIFY(parts.payButton.isEmpty());
    mine.paymentStatus = PaymentStatus::completed;
    QCOMPARE(bubble.parts(row, mine, viewer(true)).lines.last(), u"Paid"_s);
    // The same finished payment reads from each side: "Paid" for the one who asked, "You paid
    // this" for the one who paid.
    m.paymentStatus = PaymentStatus::completed;
    QCOMPARE(bubble.parts(row, m, viewer(false)).lines.last(), u"You paid this"_s);
    // The requester's note reads on both sides, quoted; a blank one is no line.
    m.paymentNote = u" Rent for October "_s;
    QVERIFY(bubble.parts(row, m, viewer(false)).lines.contains(u"\u201CRent for October\u201D"_s));
    mine.paymentNote = m.paymentNote;
    QVERIFY(bubble.parts(row, mine, viewer(true)).lines.contains(u"\u201CRent for October\u201D"_s));
    // Only the two lines from before remain, the request and its state: a note of spaces would
    // otherwise show as an empty pair of quotation marks.
    m.paymentNote = u"  "_s;
    QCOMPARE(bubble.parts(row, m, viewer(false)).lines.size(), 2);
  }

  // A split's button asks each member for their named share in kobo, never the bill or a rounding of
  // the even share; a member without a share (joined later) gets no button.
  void aSplitAsksForTheServersShare() {
    MessageBubble bubble;
    MessageModel m = text(u"Split bill: ₦100.00 • ₦33.33 each"_s);
    m.type = MessageType::payment;
    m.paymentKind = PaymentKind::split;
    // A third of 100 has no exact value, which is why the button must not be worked out from it.
    m.amount = 100.0 / 3;
    m.paymentTotalAmount = 100;
    // The shares add up to the bill exactly: 3334 + 3333 + 3333 = 10000 kobo. The odd kobo falls
    // to bola, so the shares are not all equal.
    m.paymentSharesKobo = kit::Map{{u"bola"_s, 3334}, {u"ada"_s, 3333}, {u"carl"_s, 3333}};
    const QRect row(0, 0, 500, 300);
    // Ada's entry, 3333 kobo, gives ₦33.33, not the bill's ₦100.00.
    QCOMPARE(bubble.parts(row, m, viewer(false, true)).payLabel, u"Pay ₦33.33"_s);
    MessageBubbleOptions busy = viewer(false, true);
    busy.paying = true;
    const MessageBubbleParts paying = bubble.parts(row, m, busy);
    QCOMPARE(paying.payLabel, u"Paying..."_s);
    // The button is still drawn while paying, with another label, but a click on it does nothing,
    // so the same share cannot be paid twice by clicking again.
    QCOMPARE(bubble.hitTest(row, paying.payButton.center(), m, busy).kind, MessageBubbleHit::Kind::none);
    MessageBubbleOptions newcomer = viewer(false, true);
    // dayo is not in the shares, so there is no amount to ask for.
    newcomer.currentUid = u"dayo"_s;
    QVERIFY(bubble.parts(row, m, newcomer).payButton.isEmpty());
  }

  // Each member pays their own share: the bubble says who has, asks only those who have not, and shows
  // a failed attempt to its payer alone.
  void aSplitShowsWhoHasPaid() {
    MessageBubble bubble;
    MessageModel m = text(u"Split bill: ₦100.00 • ₦33.33 each"_s);
    m.type = MessageType::payment;
    m.paymentKind = PaymentKind::split;
    m.paymentStatus = PaymentStatus::pending;
    m.amount = 100.0 / 3;
    m.paymentTotalAmount = 100;
    m.paymentSharesKobo = kit::Map{{u"bola"_s, 3334}, {u"ada"_s, 3333}, {u"carl"_s, 3333}};
    // Keyed by member, like the shares and the failures, which lets one message tell every viewer
    // something different.
    m.paymentPaidBy = kit::Map{{u"carl"_s, kit::Map{{u"reference"_s, u"TLV-1"_s}, {u"name"_s, u"Carl"_s}}}};
    m.paymentFailures = kit::Map{{u"ada"_s, u"Your wallet balance is not enough for this payment."_s}};
    const QRect row(0, 0, 500, 300);
    MessageBubbleParts parts = bubble.parts(row, m, viewer(false, true));
    // Two members owe money: there are three shares, but bola sent the split and does not pay into
    // it. Carl's payment makes it 1 of 2.
    QVERIFY(parts.lines.contains(u"Paid by Carl (1 of 2)"_s));
    QVERIFY(parts.lines.contains(u"Your wallet balance is not enough for this payment."_s));
    // Ada's own failure turns her button into a retry, though the status of the message as a whole
    // is still pending.
    QCOMPARE(parts.payLabel, u"Try again - ₦33.33"_s);

    MessageBubbleOptions carl = viewer(false, true);
    carl.currentUid = u"carl"_s;
    parts = bubble.parts(row, m, carl);
    QVERIFY(parts.payButton.isEmpty());
    // The viewer's own name is replaced by "You", while the count stays the same for everyone.
    QVERIFY(parts.lines.contains(u"Paid by You (1 of 2)"_s));
    QVERIFY(parts.lines.contains(u"You paid this"_s));
    // The split is still open for the others, but carl has done his part, so for him it is no
    // longer awaited, and ada's failure is not his business.
    QVERIFY(!parts.lines.contains(u"Awaiting payment"_s));
    QVERIFY(!parts.lines.contains(u"Your wallet balance is not enough for this payment."_s));

    MessageBubbleOptions sender = viewer(true, true);
    // Both the flag and the uid have to change to see the bubble as its sender does.
    sender.currentUid = u"bola"_s;
    parts = bubble.parts(row, m, sender);
    QVERIFY(parts.lines.contains(u"Awaiting payment"_s));
    QVERIFY(!parts.lines.contains(u"Your wallet balance is not enough for this payment."_s));
  }

  void pollTilesShowTheVotes_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<kit::Map>("votes");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<QString>("footer");
    // Two of three votes are 66.7 percent, rounded to 67, and one of three is 33. The tick marks
    // the answer ada, the viewer, voted for.
    QTest::newRow("two to one") << QStringList{"A", "B"} << kit::Map{{"ada", "A"}, {"x", "A"}, {"y", "B"}}
                                << QStringList{"✓ A 67%", "B 33%"} << "3 votes";
    QTest::newRow("one voter") << QStringList{"A", "B"} << kit::Map{{"x", "B"}} << QStringList{"A 0%", "B 100%"} << "1 vote";
    // No votes at all must give 0% on each tile rather than a division by zero.
    QTest::newRow("none") << QStringList{"A", "B"} << kit::Map{} << QStringList{"A 0%", "B 0%"} << "0 votes";
    // Each share is rounded on its own, so the tiles add up to 99 and no answer is given the
    // missing point.
    QTest::newRow("a third each") << QStringList{"A", "B", "C"} << kit::Map{{"x", "A"}, {"y", "B"}, {"ada", "C"}}
                                  << QStringList{"A 33%", "B 33%", "✓ C 33%"} << "3 votes";
    // A vote stores the answer's text, not its position, so two tiles with the same text both get
    // it, while the footer still counts one voter.
    QTest::newRow("same text twice") << QStringList{"A", "A"} << kit::Map{{"ada", "A"}}
                                     << QStringList{"✓ A 100%", "✓ A 100%"} << "1 vote";
    // The vote for "Z" has no tile but is still a vote: it counts in the footer and in the total,
    // so A has one of two, 50%.
    QTest::newRow("vote for a removed answer") << QStringList{"A", "B"} << kit::Map{{"x", "Z"}, {"y", "A"}}
                                               << QStringList{"A 50%", "B 0%"} << "2 votes";
  }
  void pollTilesShowTheVotes() {
    QFETCH(QStringList, options);
    QFETCH(kit::Map, votes);
    QFETCH(QStringList, tiles);
    QFETCH(QString, footer);
    MessageBubble bubble;
    MessageModel m = text(u"Lunch?"_s);
    m.type = MessageType::poll;
    m.pollOptions = options;
    m.pollVotes = votes;
    const QRect row(0, 0, 500, 400);
    const MessageBubbleParts parts = bubble.parts(row, m, viewer(false, true));
    QCOMPARE(parts.pollLabels, tiles);
    QCOMPARE(parts.lines.last(), footer);
    QCOMPARE(parts.senderLine, QString());  // a poll has no sender line, time or ticks
    QCOMPARE(parts.tick, QString());
    const MessageBubbleHit hit = bubble.hitTest(row, parts.pollTiles.last().center(), m, viewer(false, true));
    QCOMPARE(hit.kind, MessageBubbleHit::Kind::pollOption);
    // For a poll the hit's `url` carries the text of the answer, the same value a vote is stored
    // under.
    QCOMPARE(hit.url, options.last());
    paintRow(bubble, m, viewer(false, true));
    // A new vote is a new layout, not a cached one.
    m.pollVotes.insert(u"z"_s, options.first());
    // The new voter "z" is in none of the tables, so there is one vote more. From the row without
    // votes this gives 1, the only case with the singular.
    const qsizetype total = votes.size() + 1;
    QCOMPARE(bubble.parts(row, m, viewer(false, true)).lines.last(), total == 1 ? u"1 vote"_s : u"%1 votes"_s.arg(total));
  }

  // The question is a linked text; the poll is a card without a tail or a reply quote.
  void aPollQuestionCarriesItsLinks() {
    MessageBubble bubble;
    MessageModel m = text(u"Menu at https://a.example/menu"_s);
    m.type = MessageType::poll;
    m.pollOptions = {u"Rice"_s, u"Beans"_s};
    // A reply is set so that the empty title below shows the quote is left out for a poll, not
    // merely missing.
    m.replyToMessageId = u"m0"_s;
    m.replyToText = u"earlier"_s;
    const QRect row(0, 0, 500, 400);
    const MessageBubbleParts parts = bubble.parts(row, m, viewer(false, true));
    QCOMPARE(parts.text, m.text);
    QVERIFY(!parts.tail);
    QCOMPARE(parts.replyTitle, QString());
    QVERIFY(parts.bubble.contains(parts.question));
    // The question has to end above the first tile, or a click on its last line could count as a
    // vote.
    QVERIFY(parts.question.bottom() < parts.pollTiles.first().top());
    // The link is the end of the question, so a point just inside the right edge is on it; the
    // point near the left edge, further down, is on the plain word "Menu".
    const QPoint onLink(parts.question.right() - 4, parts.question.center().y());
    const MessageBubbleHit link = bubble.hitTest(row, onLink, m, viewer(false, true));
    QCOMPARE(link.kind, MessageBubbleHit::Kind::link);
    QCOMPARE(link.url, u"https://a.example/menu"_s);
    const QPoint onWord(parts.question.left() + 3, parts.question.center().y());
    QCOMPARE(bubble.hitTest(row, onWord, m, viewer(false, true)).kind, MessageBubbleHit::Kind::bubble);
    paintRow(bubble, m, viewer(true, true));
  }

  void widthsFollowTheWindowWithCaps_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("media");
    QTest::addColumn<int>("receipt");
    // At 500 the text limit is three quarters of the window, 375, and the media limit 72 percent,
    // 360. At 2000 these would be 1500 and 1440, so the caps of 520 and 400 apply. A receipt is
    // 420 in both.
    QTest::newRow("500 wide") << 500 << 375 << 360 << 420;
    QTest::newRow("2000 wide") << 2000 << 520 << 400 << 420;
  }
  void widthsFollowTheWindowWithCaps() {
    QFETCH(int, window);
    // This local hides the helper text(), so the calls below name it as bubbletest::text.
    QFETCH(int, text);
    QFETCH(int, media);
    QFETCH(int, receipt);
    MessageBubble bubble;
    MessageBubbleOptions o = viewer(false);
    // The limits come from the window's width in the options, so it is set along with the row's
    // width.
    o.windowWidth = window;
    const QRect row(0, 0, window, 400);
    // Every five letters become "word ", which makes 600 words: enough to fill any line and with
    // places to break it.
    MessageModel longText = bubbletest::text(QString(3000, u'w').replace(u"wwwww"_s, u"word "_s));
    QVERIFY(bubble.parts(row, longText, o).bubble.width() <= text);
    QVERIFY(bubble.parts(row, longText, o).bubble.width() >= text - 40);  // wrapped words leave a ragged edge
    MessageModel photo = longText;
    photo.type = MessageType::image;
    // A photo shows its caption, so the long text has to be there to push against the media limit.
    photo.caption = longText.text;
    QVERIFY(bubble.parts(row, photo, o).bubble.width() <= media);
    MessageModel receiptMessage = bubbletest::text(u"ok"_s);
    receiptMessage.type = MessageType::receipt;
    // An exact width, unlike the others: a receipt is a card that does not shrink to a text as
    // short as "ok".
    QCOMPARE(bubble.parts(row, receiptMessage, o).bubble.width(), receipt);
    // A short text shrinks to its content.
    QVERIFY(bubble.parts(row, bubbletest::text(u"ok"_s), o).bubble.width() < 150);
  }

  void reactionsAddTheSummaryOnTheSendersSide() {
    MessageBubble bubble;
    MessageModel m = text(u"hi"_s, u"ada"_s);
    // Measured without reactions first, so the 12 pixels below are the reactions' share and do not
    // depend on the font.
    const int plain = bubble.sizeHint(m, viewer(true), 500).height();
    QVERIFY(bubble.parts(QRect(0, 0, 500, 100), m, viewer(true)).summary.isEmpty());
    m.reactions = reactions({{u"bola"_s, u"👍"_s}});
    QCOMPARE(bubble.sizeHint(m, viewer(true), 500).height(), plain + 12);
    const QRect row(0, 0, 500, plain + 12);
    MessageBubbleParts parts = bubble.parts(row, m, viewer(true));
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1 on both
    // sides. The summary ends 18 pixels in from the bubble's right edge.
    QCOMPARE(parts.summary.right() + 1, parts.bubble.right() + 1 - 18);
    // The summary begins 8 pixels above the bubble's lower edge, so it overlaps the bubble instead
    // of hanging below it.
    QCOMPARE(parts.summary.top(), parts.bubble.bottom() + 1 - 8);
    MessageModel theirs = m;
    // For a received message the same inset is taken from the left edge.
    theirs.senderId = u"bola"_s;
    parts = bubble.parts(row, theirs, viewer(false));
    QCOMPARE(parts.summary.left(), parts.bubble.left() + 18);
    // The summary is no target of its own: a click on it counts as one on the bubble, even where
    // it reaches below.
    QCOMPARE(bubble.hitTest(row, parts.summary.center(), theirs, viewer(false)).kind, MessageBubbleHit::Kind::bubble);
  }

  void onlyTheViewersOwnStarIsDrawnAndTheCheckSitsAwayFromTheBubble() {
    MessageBubble bubble;
    const QRect row(0, 0, 500, 100);
    MessageModel m = text(u"hi"_s, u"ada"_s);
    m.starredBy.insert(u"bola"_s, u"2026-03-05T14:05:00.000"_s);
    // Bola's star is his own mark and nothing ada should see on her row.
    QVERIFY(bubble.parts(row, m, viewer(true)).star.isEmpty());
    m.starredBy.insert(u"ada"_s, u"2026-03-05T14:05:00.000"_s);
    MessageBubbleParts parts = bubble.parts(row, m, viewer(true));
    QVERIFY(!parts.star.isEmpty());
    // The star keeps the 18-pixel inset from the bubble's right edge; the + 1 allows for how QRect
    // counts its last pixel.
    QVERIFY(parts.star.right() <= parts.bubble.right() - 18 + 1);
    MessageBubbleOptions selected = viewer(true);
    selected.selected = true;
    parts = bubble.parts(row, m, selected);
    // Sent bubbles sit on the right and received ones on the left, so the check always goes into
    // the free side and never covers text.
    QVERIFY(parts.check.right() < parts.bubble.left());  // mine: the check on the left
    MessageBubbleOptions theirs = viewer(false);
    theirs.selected = true;
    parts = bubble.parts(row, text(u"hi"_s), theirs);
    QVERIFY(parts.check.left() > parts.bubble.right());
  }

  void theSpokenLabelListsEditsStarsAndReactions() {
    MessageModel m = text(u"the text"_s);
    m.editedAt = m.timestamp;
    m.reactions = reactions({{u"ada"_s, u"👍"_s}, {u"cy"_s, u"😂"_s}});
    // Extras follow the time in a fixed order, edited, then starred, then the reactions, which are
    // counted in the plural here and in the singular below.
    QCOMPARE(messageSemanticLabel(m, false), u"They said: the text at 14:03, edited, 2 reactions."_s);
    m.editedAt.reset();
    m.reactions = reactions({{u"ada"_s, u"👍"_s}});
    // Here the star is cy's and is still spoken: the function is given no viewer, so any star
    // counts, unlike the one drawn on the bubble.
    m.starredBy.insert(u"cy"_s, u"x"_s);
    QCOMPARE(messageSemanticLabel(m, true), u"You said: the text at 14:03, starred, 1 reaction."_s);
    MessageModel photo = text(QString());
    photo.type = MessageType::location;
    // A location without a readable place still gets a sentence; the name is added, in lower case,
    // once there is one.
    QCOMPARE(messageSemanticLabel(photo, false), u"They shared a location at 14:03."_s);
    photo.location = kit::Map{{u"lat"_s, 6.5}, {u"lng"_s, 3.4}, {u"name"_s, u"Yaba Market"_s}};
    QCOMPARE(messageSemanticLabel(photo, false), u"They shared location: yaba market at 14:03."_s);
  }

  void aClickFindsLinksNumbersAndTheFoldToggle() {
    MessageBubble bubble;
    const MessageModel link = text(u"www.talvik.app"_s);
    const MessageBubbleOptions o = viewer(false);
    const int h = bubble.sizeHint(link, o, 500).height();
    // The row starts at 40 and not at 0, so the test also catches a layout that forgets where the
    // row is in the list.
    const QRect row(0, 40, 500, h);
    const MessageBubbleParts parts = bubble.parts(row, link, o);
    // The text starts at the bubble's inner padding: a point a little in is on the link.
    const QPoint onLink(parts.bubble.left() + 20, parts.bubble.top() + 16);
    const MessageBubbleHit hit = bubble.hitTest(row, onLink, link, o);
    QCOMPARE(hit.kind, MessageBubbleHit::Kind::link);
    // The text has no scheme; the hit adds https so the address can be opened as it is.
    QCOMPARE(hit.url, u"https://www.talvik.app"_s);
    QCOMPARE(bubble.hitTest(row, QPoint(parts.bubble.right() + 30, onLink.y()), link, o).kind,
             MessageBubbleHit::Kind::none);

    // Grows by 11 characters at a time until it has at least 700: 64 repeats make 704, enough to
    // be folded.
    QString longText;
    while (longText.size() < 700) longText += u"some words "_s;
    const MessageModel folded = text(longText);
    const int foldedHeight = bubble.sizeHint(folded, o, 500).height();
    const QRect foldedRow(0, 0, 500, foldedHeight);
    const MessageBubbleParts foldedParts = bubble.parts(foldedRow, folded, o);
    QVERIFY(foldedParts.folded);
    QVERIFY(foldedParts.text.endsWith(u"..."_s));
    bool toggle = false;
    // parts() does not give the toggle's place, so the last 40 pixels above the lower edge are
    // searched line by line, a little in from the left where the text starts.
    for (int y = foldedParts.bubble.bottom() - 40; y < foldedParts.bubble.bottom() && !toggle; ++y)
      toggle = bubble.hitTest(foldedRow, QPoint(foldedParts.bubble.left() + 16, y), folded, o).kind ==
               MessageBubbleHit::Kind::readMore;
    QVERIFY(toggle);
    MessageBubbleOptions open = o;
    // Being unfolded is a matter of the options, not of the message, so both forms of one message
    // have to be laid out separately.
    open.expanded = true;
    QVERIFY(bubble.sizeHint(folded, open, 500).height() > foldedHeight);
    QCOMPARE(bubble.parts(foldedRow, folded, open).text, longText);
  }

  void sizesAreCachedByMessageAndWidthAndFollowChanges() {
    MessageBubble bubble;
    const MessageBubbleOptions o = viewer(false);
    MessageModel m = text(u"a short line"_s);
    const QSize first = bubble.sizeHint(m, o, 500);
    QCOMPARE(bubble.shapedLayouts(), 0);  // a short plain line needs no shaping
    MessageModel linked = text(u"see\nwww.talvik.app"_s, u"bola"_s, u"m2"_s);
    // The line break and the link need a real text layout, so this is the first one counted. The
    // same message, options and width must not cost another.
    bubble.sizeHint(linked, o, 500);
    QCOMPARE(bubble.shapedLayouts(), 1);
    bubble.sizeHint(linked, o, 500);
    QCOMPARE(bubble.shapedLayouts(), 1);  // cached
    bubble.sizeHint(linked, o, 300);
    QCOMPARE(bubble.shapedLayouts(), 2);  // another width
    // The id stays "m1" while the text grows to 120 words. A cache that looked only at id and
    // width would hand back the old, shorter size.
    m.text = QString(600, u'x').replace(u"xxxxx"_s, u"word "_s);
    QVERIFY(bubble.sizeHint(m, o, 500).height() > first.height());  // same id, new text
  }

  void coloursFollowSideAndTheme() {
    // The leading FF is the alpha byte; QColor made from such a number is opaque in any case, so
    // only the six digits after it matter.
    QCOMPARE(ChatBubbleColors::of(false, true).bubble, QColor(0xFFD3ECF8));
    QCOMPARE(ChatBubbleColors::of(true, true).bubble, QColor(0xFF0B4F72));
    QCOMPARE(ChatBubbleColors::of(false, false).accent, QColor(0xFF1C7A45));
    QCOMPARE(ChatBubbleColors::of(true, false).text, QColor(Qt::white));
    MessageBubble bubble;
    QSignalSpy repaint(&bubble, &MessageBubble::repaintNeeded);
    const MessageModel m = text(u"see www.talvik.app"_s);
    const QRect row(0, 0, 500, 100);
    // Lays the message out in the light theme before the switch, so there is something built with
    // the old colours when the theme changes.
    bubble.parts(row, m, viewer(false));
    kit::ThemeHost::instance()->setTheme(TalvikTheme::dark());
    // With one argument the theme is taken from the host, which is dark by now, so the result must
    // equal the form that is told so.
    QCOMPARE(ChatBubbleColors::of(true), ChatBubbleColors::of(true, true));
    QCOMPARE(repaint.count(), 1);  // a built list repaints in the new colours
    paintRow(bubble, m, viewer(false));
    // The host outlives this test, so the light theme is put back here; init() does the same
    // should a check fail before this line.
    kit::ThemeHost::instance()->setTheme(TalvikTheme::light());
  }

  void theSummaryCountsEachEmojiInOrderOfFirstAppearance() {
    const kit::Map three = reactions({{u"a"_s, u"👍"_s}, {u"b"_s, u"😂"_s}, {u"c"_s, u"👍"_s}, {u"d"_s, u"👍"_s}});
    // The thumb comes first because "a" chose it first, with its count of 3. The laugh was chosen
    // once, and a count of one is not written.
    QCOMPARE(ReactionSummary::text(three), u"👍 3  😂"_s);
    QCOMPARE(ReactionSummary::accessibleLabel(three), u"Reactions: 👍 3  😂"_s);
    // The highlight means the viewer has reacted, and ada is not among the four.
    QVERIFY(!ReactionSummary::highlighted(three, u"ada"_s));
    QVERIFY(ReactionSummary::highlighted(reactions({{u"ada"_s, u"😂"_s}}), u"ada"_s));
  }
};

TALVIK_TEST(MessageBubbleTest)
#include "tst_message_bubble.moc"
