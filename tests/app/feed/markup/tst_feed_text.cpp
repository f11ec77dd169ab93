/*
 * Checks how post markup turns into pieces, styles and a reading direction, and what a click on
 * those pieces leads to. The table and style tests call feedTextPieces and FeedTextLayout
 * directly, with no screen. The click tests open a FeedTextPage inside an AppScreenFixture, click
 * where pointOf finds the wanted piece, and then read the outcome from the widgets under f.nav,
 * the addresses gathered in f.bed.urls().opened or the snack text.
 */
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/feed/composer/mention_service.h"
#include "app/feed/cards/feed_text.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// The pieces as "text" for plain ones, "<text>target" for links and "@text>handle" for mentions.
QString describePieces(const QString &markup) {
  QStringList out;
  for (const FeedTextPiece &p : feedTextPieces(markup, {.size = 15}, false)) {
    QString t = p.text;
    // A line break is spelled out as a backslash and an n, so the expected strings show which
    // piece it ended up in.
    t.replace(u'\n', u"\\n"_s);
    if (p.kind == FeedTextPiece::Kind::link) out << u'<' + t + u'>' + p.target;
    else if (p.kind == FeedTextPiece::Kind::mention) out << u'@' + t + u'>' + p.target;
    else out << t;
  }
  return out.join(u" | "_s);
}

// A page holding one FeedText, laid out wide enough for one line.
struct FeedTextPage {
  // `text` is set inside the callback handed to open(), so it is usable only once that has run.
  // The page is its parent and deletes it; the fixture struct merely borrows the pointer.
  explicit FeedTextPage(AppScreenFixture &f, const QString &markup) {
    f.open<QWidget>([&] {
      auto *page = new QWidget;
      auto *column = new QVBoxLayout(page);
      text = new FeedText(markup, page);
      column->addWidget(text);
      // The stretch takes the spare height and keeps the text at the top, which the fixed y of 8
      // in pointOf relies on.
      column->addStretch();
      return page;
    });
  }
  // The centre of the first character of the shown text matching `what`.
  QPoint pointOf(const QString &what) const {
    // Steps along y = 8 one pixel at a time and asks the layout what lies there. A hit counts when
    // its text starts where `what` starts, so `what` must be the beginning of a piece: "@nobody"
    // finds "@nobody_here" because both start at index 3 of "hi @nobody_here".
    const FeedTextLayout &l = text->laidOut();
    const int at = int(l.text().indexOf(what));
    QFontMetricsF fm(text->font());
    for (int x = 0; x < text->width(); ++x) {
      const FeedTextPiece *hit = l.hitTest(QPointF(x, 8));
      if (hit && l.text().indexOf(hit->text) == at) return QPoint(x + 2, 8);
    }
    // QTest clicks the centre of a widget when given a null point, so a miss here would still
    // produce a click; linkAsksBeforeOpening checks for null first.
    return {};
  }
  FeedText *text = nullptr;
};

}  // namespace

class FeedTextTest : public QObject {
  Q_OBJECT
 private slots:
  void pieces_data() {
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("pieces");
    QTest::newRow("heading only") << "# Title" << "Title";
    // The source number 7 is kept rather than restarted at 1, and the line break stays at the end
    // of the first item's text.
    QTest::newRow("bullet and numbered") << "- a\n7. b" << "•   | a\\n | 7.  | b";
    QTest::newRow("quote") << "> said" << "┃  | said";
    QTest::newRow("www link") << "[site](www.x.ng)" << "<site>https://www.x.ng";
    QTest::newRow("bare address then full stop") << "see https://x.ng/a." << "see  | <https://x.ng/a>https://x.ng/a | .";
    QTest::newRow("address in parentheses") << "(www.x.ng)" << "( | <www.x.ng>https://www.x.ng | )";
    QTest::newRow("mention inside address") << "https://x.ng/@bola ok"
                                            << "<https://x.ng/@bola>https://x.ng/@bola |  ok";
    QTest::newRow("email is no mention") << "ada@bola.ng" << "ada@bola.ng";
    // A full stop is a handle character, as in bola.ade, so the closing one joins the mention,
    // while the address row above leaves its full stop outside.
    QTest::newRow("mention with full stop") << "hi @bola." << "hi  | @@bola.>bola.";
    QTest::newRow("one-letter handle") << "@b" << "@b";
    QTest::newRow("handle over 30") << "@" + QString(31, u'a') << "@" + QString(31, u'a');
    QTest::newRow("markers hidden") << "**a** _b_" << "a |   | b";
  }
  void pieces() {
    QFETCH(QString, markup);
    QFETCH(QString, pieces);
    QCOMPARE(describePieces(markup), pieces);
  }

  void styles() {
    const QList<FeedTextPiece> heading = feedTextPieces(u"# T"_s, {.size = 10}, false);
    QCOMPARE(heading.size(), 1);
    // QCOMPARE allows floating-point values a small tolerance, so a computed 10 × 1.38 need not
    // match 13.8 bit for bit.
    QCOMPARE(heading[0].style.size, 13.8);
    QCOMPARE(heading[0].style.weight, 800);
    const QList<FeedTextPiece> bullet = feedTextPieces(u"- x"_s, {.size = 10}, true);
    // rgb() leaves out the alpha channel, so only red, green and blue are compared.
    QCOMPARE(bullet[0].style.color.rgb(), QColor(0xFF00A6D6).rgb());
    QCOMPARE(bullet[0].style.weight, 800);
    const QList<FeedTextPiece> link = feedTextPieces(u"**[a](https://x)**"_s, {.size = 10}, false);
    // Bold around a link must not split it: markers and address vanish and one piece carries both
    // styles.
    QCOMPARE(link.size(), 1);
    QVERIFY(link[0].style.underline);
    QCOMPARE(link[0].style.weight, 700);  // the run's bold wins
    QCOMPARE(link[0].style.color.rgb(), QColor(0xFF006D9C).rgb());
  }

  void rightToLeftDespiteLeadingMarkers() {
    // The heading mark, the digits and the asterisks have no direction of their own, so the Arabic
    // word is the first to decide; the Latin word after it changes nothing.
    const FeedTextLayout rtl(u"# 12 **مرحبا** world"_s, {.size = 15}, false, 300);
    QCOMPARE(rtl.direction(), Qt::RightToLeft);
    const FeedTextLayout ltr(u"- 12 hello"_s, {.size = 15}, false, 300);
    QCOMPARE(ltr.direction(), Qt::LeftToRight);
  }

  void linkAsksBeforeOpening() {
    AppScreenFixture f;
    FeedTextPage page(f, u"go [here](https://example.org/a/b?q=1) now"_s);
    const QPoint at = page.pointOf(u"here"_s);
    QVERIFY(!at.isNull());
    QTest::mouseClick(page.text, Qt::LeftButton, {}, at);
    // The QPointer turns null when the sheet is deleted, which is what the wait after Cancel looks
    // for.
    QPointer<QWidget> sheet;
    TRY_VERIFY((sheet = f.nav->window()->findChild<QWidget *>(u"leavingTalvikSheet"_s)));
    // The sheet shows host and path without "?q=1", yet the address opened at the end must still
    // carry the query.
    QCOMPARE(sheet->findChild<QLabel *>(u"leavingHost"_s)->text(), u"example.org"_s);
    QCOMPARE(sheet->findChild<QLabel *>(u"leavingPath"_s)->text(), u"/a/b"_s);
    QVERIFY(f.bed.urls().opened.isEmpty());
    visibleButton(sheet, u"leavingCancel"_s)->click();
    TRY_VERIFY(!sheet);
    QVERIFY(f.bed.urls().opened.isEmpty());

    // The same link is clicked again: a cancelled sheet must not keep the next click from asking.
    QTest::mouseClick(page.text, Qt::LeftButton, {}, at);
    TRY_VERIFY((sheet = f.nav->window()->findChild<QWidget *>(u"leavingTalvikSheet"_s)));
    visibleButton(sheet, u"leavingOpen"_s)->click();
    TRY_COMPARE(f.bed.urls().opened.size(), 1);
    QCOMPARE(f.bed.urls().opened[0], QUrl(u"https://example.org/a/b?q=1"_s));
  }

  void sheetWithoutPathShowsHostOnly() {
    AppScreenFixture f;
    // Detached rather than awaited, since nobody answers the sheet in this test.
    kit::detach(confirmThenOpenExternal(f.nav.get(), u"https://example.org"_s), u"test"_s);
    QPointer<QWidget> sheet;
    f.nav->show();
    TRY_VERIFY((sheet = f.nav->window()->findChild<QWidget *>(u"leavingTalvikSheet"_s)));
    QVERIFY(!sheet->findChild<QLabel *>(u"leavingPath"_s));
  }

  void inviteLinkOpensInApp() {
    AppScreenFixture f;
    // The invite is stored under a code in capitals while the link below spells it in lower case,
    // so the lookup has to ignore the case of the link.
    kit::test::await(f.bed.admin().doc(u"groupInvites/ABCD2345"_s).set(
        {{u"chatId"_s, u"g"_s}, {u"groupName"_s, u"Family"_s}, {u"active"_s, true}}));
    f.bed.signInAs(u"bola"_s);
    FeedTextPage page(f, u"join https://talvik.app/join/abcd2345 now"_s);
    QTest::mouseClick(page.text, Qt::LeftButton, {}, page.pointOf(u"https"_s));
    TRY_VERIFY(buttonWithText(f.nav.get(), u"Ask to join"_s));
    bool titled = false;
    for (QLabel *l : f.nav->findChildren<QLabel *>()) titled = titled || l->text() == u"Join Family?"_s;
    QVERIFY(titled);
    QVERIFY(!f.nav->window()->findChild<QWidget *>(u"leavingTalvikSheet"_s));
    QVERIFY(f.bed.urls().opened.isEmpty());
  }

  void unknownMentionSaysSo() {
    AppScreenFixture f;
    // Answers about handles outlive a single test, so one left from earlier could otherwise decide
    // this lookup.
    MentionService::clearCacheForTests();
    f.bed.signInAs(u"ada"_s);
    FeedTextPage page(f, u"hi @nobody_here"_s);
    QTest::mouseClick(page.text, Qt::LeftButton, {}, page.pointOf(u"@nobody"_s));
    TRY_COMPARE(f.snackText(), u"Nobody on Talvik is called @nobody_here."_s);
  }
};

TALVIK_TEST(FeedTextTest)
#include "tst_feed_text.moc"
