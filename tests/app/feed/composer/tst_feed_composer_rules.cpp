/*
 * Checks the composer's decisions as plain functions, with no window, account or cloud: counter
 * look, thread button, whether a post may go, prices, video labels, the start of a mention and the
 * folding of a thread. Most are table tests, where a _data slot fills the rows and the slot of the
 * same name runs once for each row. The limits are 1,000 words for a person and 3,000 for a
 * business, and many rows sit right at the edge where an answer changes.
 */
#include <QTest>

#include "app/common/text/format_kobo.h"
#include "app/feed/composer/feed_composer_rules.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace feedcomposer;

namespace {

// Builds a text of exactly n words, for the rows that depend on a word limit.
QString manyWords(int n) {
  QStringList w;
  for (int i = 0; i < n; ++i) w << u"w"_s;
  return w.join(u' ');
}

}  // namespace

class FeedComposerRulesTest : public QObject {
  Q_OBJECT
 private slots:
  void wordCounter_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");  // empty: no counter
    QTest::addColumn<QString>("colour");  // empty: the muted tone
    QTest::addColumn<int>("weight");
    QTest::newRow("150 of 1000: hidden") << 150 << 1000 << "" << "" << 500;
    QTest::newRow("850 of 1000: muted") << 850 << 1000 << "850 / 1000 words" << "" << 500;
    QTest::newRow("900 of 1000: amber") << 900 << 1000 << "900 / 1000 words" << "#f59e0b" << 700;
    QTest::newRow("1250 of 1000: over") << 1250 << 1000 << "250 words over" << "#dc2626" << 700;
    QTest::newRow("1250 of 3000: muted") << 1250 << 3000 << "1250 / 3000 words" << "" << 500;
    // A fifth of 3,000 is 600, so this row lies one word below it and still shows no counter. The
    // row of 1,250 words is over a limit of 1,000 but well inside 3,000, which shows that the look
    // follows the limit and not the bare count.
    QTest::newRow("599 of 3000: hidden") << 599 << 3000 << "" << "" << 500;
    QTest::newRow("3200 of 3000: over") << 3200 << 3000 << "200 words over" << "#dc2626" << 700;
  }
  void wordCounter() {
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(int, weight);
    const WordCountLook look = wordCountLook(count, limit);
    QCOMPARE(look.shown, !text.isEmpty());
    QCOMPARE(look.text, text);
    // A hidden counter has no look to compare, so the colour and weight in those rows are not
    // checked.
    if (look.shown) {
      // An invalid colour stands for the muted tone. It is turned into an empty string here
      // because QColor names an invalid colour "#000000", which would read as black.
      QCOMPARE(look.color.isValid() ? look.color.name() : QString(), colour);
      QCOMPARE(look.weight, weight);
    }
  }

  void threadButton_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("canSplit");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("action");
    using A = ThreadButtonLook::Action;
    // The action is kept as an int because a column type must be known to Qt's meta-type system,
    // and plain numbers need no registration.
    QTest::newRow("over, split offered") << 1250 << 1000 << true << "Move the extra 250 words to a new post"
                                         << "Split at a paragraph or sentence, nothing is lost" << int(A::split);
    // When splitting is not on offer, the button turns into a message: it says how far over the
    // text is, 3,200 - 3,000 = 200 words, and does nothing.
    QTest::newRow("over as a business") << 3200 << 3000 << false << "200 words over the limit"
                                        << "Shorten this post to post it" << int(A::none);
    QTest::newRow("near") << 850 << 1000 << true << "Continue in a new post" << "150 words left in this one"
                          << int(A::add);
    // With a limit of 1,000, the words left are shown from 800 on (1,000 - 800 = 200). The next
    // row, one word fewer, still has the plain label.
    QTest::newRow("from 800") << 800 << 1000 << true << "Continue in a new post" << "200 words left in this one"
                              << int(A::add);
    QTest::newRow("799") << 799 << 1000 << true << "Add to thread" << "" << int(A::add);
    QTest::newRow("short") << 150 << 1000 << true << "Add to thread" << "" << int(A::add);
  }
  void threadButton() {
    QFETCH(int, count);
    QFETCH(int, limit);
    QFETCH(bool, canSplit);
    QFETCH(QString, label);
    QFETCH(QString, detail);
    QFETCH(int, action);
    const ThreadButtonLook look = threadButtonLook(count, limit, canSplit);
    QCOMPARE(look.label, label);
    QCOMPARE(look.detail, detail);
    QCOMPARE(int(look.action), action);
    // A screen reader gets label and detail as one sentence pair, and the label alone when there
    // is no detail, without a stray full stop.
    QCOMPARE(look.accessibleName(), detail.isEmpty() ? label : label + u". "_s + detail);
  }

  void postEnabling_data() {
    QTest::addColumn<bool>("posting");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("quoting");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("business");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("text") << false << 0 << QStringList{u"hi"_s} << false << false << false << true;
    QTest::newRow("while posting") << true << 0 << QStringList{u"hi"_s} << false << false << false << false;
    QTest::newRow("pictures alone") << false << 2 << QStringList{u" "_s} << false << false << false << true;
    QTest::newRow("a video alone") << false << 0 << QStringList{u""_s} << false << true << false << true;
    // Pictures or a video can stand in for words in an ordinary post, but not in a quote.
    QTest::newRow("quote without words, with pictures")
        << false << 2 << QStringList{u" "_s} << true << false << false << false;
    // One blank part holds back the whole thread, even with words before and after it.
    QTest::newRow("thread with a blank middle")
        << false << 0 << QStringList{u"a"_s, u"  "_s, u"c"_s} << false << false << false << false;
    QTest::newRow("2500 words as a business") << false << 0 << QStringList{manyWords(2500)} << false << false << true
                                              << true;
    QTest::newRow("2500 words as oneself") << false << 0 << QStringList{manyWords(2500)} << false << false << false
                                           << false;
  }
  void postEnabling() {
    QFETCH(bool, posting);
    QFETCH(int, pictures);
    QFETCH(QStringList, parts);
    QFETCH(bool, quoting);
    QFETCH(bool, video);
    QFETCH(bool, business);
    QFETCH(bool, enabled);
    QCOMPARE(canPostWith(posting, pictures, parts, quoting, video, business), enabled);
  }

  void prices_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("kobo");
    QTest::newRow("thousands") << "1,500" << qint64(150000);
    // 1500.505 naira is 150,050.5 kobo and goes up to 150,051, while 1500.504 is 150,050.4 and
    // goes down. Such decimals have no exact binary form, so this pair guards the rounding.
    QTest::newRow("half a kobo rounds up") << "1500.505" << qint64(150051);
    QTest::newRow("just under half") << "1500.504" << qint64(150050);
    QTest::newRow("blanks around") << " 12.5 " << qint64(1250);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("a lone point") << "." << qint64(0);
    // Text that is no number gives 0, the same answer as a typed zero or an empty field, so a
    // caller cannot tell these apart by the result.
    QTest::newRow("two points") << "1.2.3" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
  }
  void prices() {
    QFETCH(QString, text);
    QFETCH(qint64, kobo);
    QCOMPARE(priceKoboOf(text), kobo);
  }

  void moneyAndVideoLabels() {
    QCOMPARE(formatKobo(250000), u"₦2,500"_s);
    QCOMPARE(formatKobo(123450), u"₦1,234.50"_s);
    // The extension is what follows the last dot, with its case kept. A name without a dot, or
    // with signs after it that do not belong in an extension, falls back to mp4.
    QCOMPARE(videoExtensionOf(u"clip.final.MOV"_s), u"MOV"_s);
    QCOMPARE(videoExtensionOf(u"clip"_s), u"mp4"_s);
    QCOMPARE(videoExtensionOf(u"a.#$"_s), u"mp4"_s);
    // Parts of a second are dropped: 125,400 ms is 125 s, or 2 minutes and 5 seconds. A length of
    // 0 gives no label at all.
    QCOMPARE(videoDurationLabel(125400), u"2:05"_s);
    QCOMPARE(videoDurationLabel(0), QString());
  }

  void mentionStarts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");
    QTest::newRow("after a word") << "hello" << 5 << 5 << "hello @" << 7;
    // A start and end of -1 mean that the field has no caret yet; the @ then goes into the empty
    // text.
    QTest::newRow("empty part, no selection") << "" << -1 << -1 << "@" << 1;
    QTest::newRow("after a blank") << "hi " << 3 << 3 << "hi @" << 4;
    // The @ replaces characters 4 up to 7. A blank already stands before them, so none is added
    // and the caret lands at 5.
    QTest::newRow("over a selection") << "say xyz!" << 4 << 7 << "say @!" << 5;
    // With a letter before the caret a blank goes in first, so that the @ starts a word of its
    // own: "a" + " @" + "bc", caret at 3.
    QTest::newRow("inside a word") << "abc" << 1 << 1 << "a @bc" << 3;
  }
  void mentionStarts() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QString, after);
    QFETCH(int, caret);
    const FeedEditValue v = withMentionStarted({text, start, end});
    QCOMPARE(v.text, after);
    // Start and end must agree, leaving a bare caret after the @; a selection there would be
    // overwritten by the first letter typed.
    QCOMPARE(v.start, caret);
    QCOMPARE(v.end, caret);
  }

  void threadsFoldIntoOneBusinessPost() {
    QCOMPARE(mergedForBusiness({u"A  \n"_s, u" B "_s, u"C"_s}), u"A\n\nB\n\nC"_s);
    // A blank part is left out altogether, so A and C are one blank line apart and no wider gap
    // remains.
    QCOMPARE(mergedForBusiness({u"A"_s, u"   "_s, u"C"_s}), u"A\n\nC"_s);
  }
};

TALVIK_TEST(FeedComposerRulesTest)
#include "tst_feed_composer_rules.moc"
