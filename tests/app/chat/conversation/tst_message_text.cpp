// The text of a chat message: numbers, links, invite links, folding and what a click lands on.

#include <QFontMetricsF>
#include <QPushButton>
#include <QTest>

#include "app/chat/bubbles/message_text.h"
#include "app/chat/groups/group_invite_link.h"
#include "app/chat/message_numbers.h"
#include "bubbles_fixture.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

// Checks how message text is split into links and numbers, folded, laid out, hit-tested and acted
// on. Table-driven tests get their rows from a slot with the same name plus _data, and QFETCH
// reads the current row. Layout tests share the fonts from style(). The last two tests need a
// bubblestest::Bed, whose cloud records opened URLs and copied text instead of the test having to
// watch a browser or clipboard. Registering the enum as a metatype lets it serve as a table
// column.
Q_DECLARE_METATYPE(MessageNumberKind)

namespace messagetexttest {

// Sizes are in pixels, so screen DPI does not alter the geometry. The copies must follow
// setPixelSize(16): linkFont keeps that size and differs only in weight and underline, while
// toggleFont replaces it with 12.
MessageTextStyle style() {
  MessageTextStyle s;
  s.font.setPixelSize(16);
  s.linkFont = s.font;
  s.linkFont.setBold(true);
  s.linkFont.setUnderline(true);
  s.toggleFont = s.font;
  s.toggleFont.setPixelSize(12);
  s.linkColor = Qt::blue;
  return s;
}

QString repeat(const QString &piece, int n) {
  QString s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Searches all descendants, not just direct children, for an exact label. The null result is
// meaningful: the account sheet test uses it to show that a button is absent.
QPushButton *buttonLabelled(QWidget *root, const QString &text) {
  for (QPushButton *b : root->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace messagetexttest

using namespace messagetexttest;

class MessageTextTest : public QObject {
  Q_OBJECT

 private slots:
  void numbersAreFoundAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");  // empty: no number
    QTest::addColumn<QString>("digits");
    QTest::addColumn<MessageNumberKind>("kind");
    QTest::newRow("spaced phone") << "Call 0803 123 4567 today"
                                  << "0803 123 4567"
                                  << "08031234567" << MessageNumberKind::phone;
    QTest::newRow("dashed phone") << "0803-123-4567"
                                  << "0803-123-4567"
                                  << "08031234567" << MessageNumberKind::phone;
    QTest::newRow("international") << "ring +2349012345678."
                                   << "+2349012345678"
                                   << "+2349012345678" << MessageNumberKind::phone;
    // One space between groups is accepted, two break the number. The leftovers, "0803" and "123
    // 4567", must not be reported either.
    QTest::newRow("two spaces") << "Call 0803  123 4567 today"
                                << ""
                                << "" << MessageNumberKind::phone;
    // Ten digits make an account number, where the phone rows starting with 0 have eleven.
    QTest::newRow("account") << "Pay into 0123456789 please"
                             << "0123456789"
                             << "0123456789" << MessageNumberKind::account;
    QTest::newRow("inside a word") << "ref A0803123456789"
                                   << ""
                                   << "" << MessageNumberKind::phone;
    // Twelve digits: neither the first eleven nor the last ten may be cut out and passed off as a
    // number.
    QTest::newRow("too many digits") << "080312345678"
                                     << ""
                                     << "" << MessageNumberKind::phone;
    // Without the plus, the same ten digits are the account number of an earlier row, so the plus
    // has to rule that reading out.
    QTest::newRow("plus ten digits") << "+0123456789"
                                     << ""
                                     << "" << MessageNumberKind::phone;
  }
  void numbersAreFoundAsWritten() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    QFETCH(QString, digits);
    QFETCH(MessageNumberKind, kind);
    const QList<MessageNumber> found = findMessageNumbers(text);
    // Rows expecting no number stop here, so the kind they carry is a filler that is never
    // compared.
    if (written.isEmpty()) {
      QVERIFY(found.isEmpty());
      return;
    }
    // QCOMPARE leaves the function on failure, so found[0] is not read from an empty list.
    QCOMPARE(found.size(), 1);
    // end is exclusive. In "Call 0803 123 4567 today" the number has start 5 and end 18, giving
    // the 13 characters as typed, spaces included.
    QCOMPARE(text.mid(found[0].start, found[0].end - found[0].start), written);
    QCOMPARE(found[0].digits, digits);
    QCOMPARE(found[0].kind, kind);
  }

  void linksLoseTheirTrailingPunctuation_data() {
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("trailing");
    QTest::newRow("www and full stop") << "www.talvik.app."
                                       << "www.talvik.app"
                                       << "https://www.talvik.app"
                                       << ".";
    // The www prefix is recognised in any case, but label and url keep the capitals as typed.
    QTest::newRow("WWW upper case") << "WWW.Talvik.app"
                                    << "WWW.Talvik.app"
                                    << "https://WWW.Talvik.app"
                                    << "";
    QTest::newRow("several marks") << "https://a.io/x?!)"
                                   << "https://a.io/x"
                                   << "https://a.io/x"
                                   << "?!)";
    // When stripping would leave nothing, the match stays whole as the label, and the empty url
    // marks it as no link.
    QTest::newRow("only punctuation") << ".,)"
                                      << ".,)"
                                      << ""
                                      << "";
  }
  void linksLoseTheirTrailingPunctuation() {
    QFETCH(QString, match);
    QFETCH(QString, label);
    QFETCH(QString, url);
    QFETCH(QString, trailing);
    const ParsedMessageUrl parsed = ParsedMessageUrl::from(match);
    QCOMPARE(parsed.raw, match);
    QCOMPARE(parsed.label, label);
    QCOMPARE(parsed.url, url);
    QCOMPARE(parsed.trailing, trailing);
  }

  void spansCoverTheTextWithLinksAndNumbers() {
    const QString text = u"(see www.talvik.app) or call 08031234567, talvik://group-invite/AB2CD3EF!"_s;
    const QList<MessageTextSpan> spans = messageTextSpans(text);
    QString rebuilt;
    QStringList links, numbers;
    for (const MessageTextSpan &s : spans) {
      // Joining the spans in order must give the text back, so a gap, an overlap or a wrong order
      // shows up as a difference.
      rebuilt += text.mid(s.start, s.length);
      if (s.kind == MessageTextSpan::Kind::link) links << text.mid(s.start, s.length) + u" -> "_s + s.url;
      if (s.kind == MessageTextSpan::Kind::number) numbers << s.number.digits;
    }
    QCOMPARE(rebuilt, text);
    // The parenthesis ends the link; the invite link keeps its 8 characters, not the "!".
    QCOMPARE(links, (QStringList{u"www.talvik.app -> https://www.talvik.app"_s,
                                 u"talvik://group-invite/AB2CD3EF -> talvik://group-invite/AB2CD3EF"_s}));
    QCOMPARE(numbers, QStringList{u"08031234567"_s});
  }

  void anInviteLinkWithAForeignCharacterIsNoLink() {
    // The code has the right length, but its 1 or 0 is not accepted. The whole link must then stay
    // plain, not turn into a shorter link.
    for (const MessageTextSpan &s : messageTextSpans(u"join talvik://group-invite/AB1CD0EF"_s))
      QCOMPARE(s.kind, MessageTextSpan::Kind::plain);
    // A lower-case code comes back in upper case, and text after the space is ignored.
    QCOMPARE(groupInviteCodeFromUrl(u"https://talvik.app/join/ab2cd3ef now"_s), u"AB2CD3EF"_s);
    QCOMPARE(groupInviteCodeFromUrl(u"talvik://group-invite/AB2CD3EFG"_s), QString());  // no word boundary
  }

  void longTextsFoldByUserPerceivedCharacters_data() {
    QTest::addColumn<QString>("unit");
    QTest::newRow("letters") << u"a"_s;
    // One family takes 8 UTF-16 units in a QString. Counting size() would fold far below 600
    // characters, and cutting at 450 units would split the 57th family.
    QTest::newRow("family emoji") << u"👨‍👩‍👧"_s;  // five code points, one character
  }
  void longTextsFoldByUserPerceivedCharacters() {
    QFETCH(QString, unit);
    // 600 is the last length shown whole. At 601 the text drops to 450 characters plus three dots,
    // so folding hides at least 151.
    const QString exactly = repeat(unit, 600);
    QVERIFY(!CollapsibleMessageText::folds(exactly));
    QCOMPARE(CollapsibleMessageText::shownText(exactly, false), exactly);
    const QString longer = repeat(unit, 601);
    QVERIFY(CollapsibleMessageText::folds(longer));
    QCOMPARE(CollapsibleMessageText::shownText(longer, false), repeat(unit, 450) + u"..."_s);
    QCOMPARE(CollapsibleMessageText::shownText(longer, true), longer);

    const CollapsibleMessageText folded(longer, false, style(), 300);
    QVERIFY(folded.folding());
    QCOMPARE(folded.linked().text(), repeat(unit, 450) + u"..."_s);
    QCOMPARE(CollapsibleMessageText::toggleLabel(false), u"Read more"_s);
    QCOMPARE(CollapsibleMessageText::toggleAccessibleLabel(false), u"Read the full message"_s);
    const CollapsibleMessageText open(longer, true, style(), 300);
    QCOMPARE(open.linked().text(), longer);
    QCOMPARE(CollapsibleMessageText::toggleLabel(true), u"Show less"_s);
    // Both are laid out at width 300, so the extra characters must wrap into more lines to add
    // height.
    QVERIFY(open.size().height() > folded.size().height());
    QVERIFY(!CollapsibleMessageText(exactly, false, style(), 300).folding());
  }

  void aClickFindsTheLinkNumberOrToggleUnderIt() {
    const QString text = u"go www.a.com or 0123456789"_s;
    const MessageTextStyle s = style();
    // 2000 is an upper limit, wide enough to keep the text on one line, so half the height always
    // hits that line.
    const LinkedMessageText laid(text, s, 2000);
    const QFontMetricsF plain(s.font);
    const qreal y = laid.size().height() / 2;
    // "go " is plain; a few pixels into the link is the link.
    QCOMPARE(laid.hitTest({plain.horizontalAdvance(u"g"_s), y}).kind, MessageTextHit::Kind::text);
    // Measured with the plain font because "go " precedes the link; the bold link font would give
    // a different offset.
    const qreal linkStart = plain.horizontalAdvance(u"go "_s);
    const MessageTextHit link = laid.hitTest({linkStart + 4, y});
    QCOMPARE(link.kind, MessageTextHit::Kind::link);
    QCOMPARE(link.url, u"https://www.a.com"_s);
    // The number ends the text, so 3 pixels inside the right edge falls on its last digit.
    const MessageTextHit number = laid.hitTest({laid.size().width() - 3, y});
    QCOMPARE(number.kind, MessageTextHit::Kind::number);
    QCOMPARE(number.number.kind, MessageNumberKind::account);
    QCOMPARE(laid.hitTest({laid.size().width() + 20, y}).kind, MessageTextHit::Kind::none);
    QVERIFY(laid.size().width() < 2000);  // shrunk to the text

    // 200 times "word " is 1000 characters, over the limit, so the toggle sits at the bottom below
    // the shortened text.
    const CollapsibleMessageText folded(repeat(u"word "_s, 200), false, s, 300);
    QCOMPARE(folded.hitTest({2, folded.size().height() - 2}).kind, MessageTextHit::Kind::toggle);
  }

  void tappedLinksOpenTheBrowserOrTheJoinFlow() {
    // openMessageUrl is not handed the bed, yet its links are recorded there, so the bed must
    // exist before the first call.
    bubblestest::Bed bed;
    QStringList codes;
    auto invite = [&](const QString &code) { codes << code; };
    openMessageUrl(u"talvik://group-invite/AB2CD3EF"_s, invite);
    openMessageUrl(u"https://talvik.app/join/AB2CD3EF"_s, invite);
    QCOMPARE(codes, (QStringList{u"AB2CD3EF"_s, u"AB2CD3EF"_s}));
    // Both invite forms go to the callback alone; the browser must not open as well.
    QVERIFY(bed.cloud->urls().opened.isEmpty());
    openMessageUrl(u"https://www.a.com"_s, invite);
    QCOMPARE(bed.cloud->urls().opened, QList<QUrl>{QUrl(u"https://www.a.com"_s)});
  }

  void theNumberSheetCopiesAndCallsPhonesOnly() {
    bubblestest::Bed bed;
    bed.open([](QWidget *) {});
    MessageNumber phone{5, 18, MessageNumberKind::phone, u"08031234567"_s};
    int closed = 0;
    // The test owns the returned sheet. It is declared after bed and closed, so it is destroyed
    // before the page and the counter it refers to.
    std::unique_ptr<QWidget> sheet(buildMessageNumberSheet(bed.page, phone, [&] { ++closed; }));
    QVERIFY(buttonLabelled(sheet.get(), u"Copy phone number"_s));
    buttonLabelled(sheet.get(), u"Call on your phone"_s)->click();
    QCOMPARE(bed.cloud->urls().opened, QList<QUrl>{QUrl(u"tel:08031234567"_s)});
    buttonLabelled(sheet.get(), u"Copy phone number"_s)->click();
    QCOMPARE(bed.cloud->clipboard().textValue, u"08031234567"_s);
    // Each action calls the close callback once. Here that only counts, so the sheet survives the
    // first click and the second button can still be pressed.
    QCOMPARE(closed, 2);
    // The snack is read only after queued work has run, since it may not be up when click()
    // returns.
    talvik::test::runQueuedWork();
    QCOMPARE(bed.snackText(), u"08031234567 copied"_s);

    MessageNumber account{0, 10, MessageNumberKind::account, u"0123456789"_s};
    std::unique_ptr<QWidget> accountSheet(buildMessageNumberSheet(bed.page, account, [] {}));
    QVERIFY(buttonLabelled(accountSheet.get(), u"Copy account number"_s));
    QVERIFY(!buttonLabelled(accountSheet.get(), u"Call on your phone"_s));
  }
};

// Q_OBJECT in a .cpp needs the .moc include below, which supplies the meta-object code Qt Test
// uses to find the slots.
TALVIK_TEST(MessageTextTest)
#include "tst_message_text.moc"
