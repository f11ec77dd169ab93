// The translation line under a post's text: what it offers, the request it makes and its states, on the
// card widget and on the painted rows of the feed list.

#include <QTest>

#include "app/common/adlam/adlam_fixture.h"
#include "app/common/adlam/translation_service.h"
#include "app/feed/feed_list.h"
#include "app/feed/cards/feed_post_card.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;
using K = FeedCardHit::Kind;

namespace card_translation_tests {

// These letters lie beyond U+FFFF, so QString stores two units for each: size() is 10 for the five
// letters.
const QString adlamHello = u"\U0001E900\U0001E923\U0001E924\U0001E922\U0001E925"_s;

// The body a translate request gets back. Tests chain after() to it when they need to look at the
// state before the answer arrives.
ScriptedReply answer(const QString &translated) {
  return ScriptedReply::ofJson(kit::Map{{"status", true}, {"translated", translated}});
}

FeedPost textPost(const QString &id, const QString &text) {
  FeedPost p;
  p.id = id;
  p.authorId = u"ada"_s;
  p.authorName = u"Ada"_s;
  p.text = text;
  p.createdAt = u"2026-01-01T00:00:00Z"_s;
  return p;
}

}  // namespace card_translation_tests

using namespace card_translation_tests;

// Every test gets its own bed, signs in, then opens either a single card with open() or a list
// with openList(). The second argument of signIn() is the AdLaM setting, which decides whether
// Latin text gets an offer.
class FeedCardTranslationTest : public QObject {
  Q_OBJECT

  std::unique_ptr<adlamtest::Bed> bed;
  // Owned by the page open() builds it on. It stays null in the painted-row tests, which go
  // through openList() instead.
  FeedPostCard *card = nullptr;

  // Also points the API at the scripted server, so a test has to call this before the tap that
  // sends its request. requests() goes through here and redirects the API as well.
  talvik::test::ScriptedHttpServer &server() {
    auto &s = bed->cloud->scripted();
    bed->cloud->api().setBaseUrl(s.baseUrl() + "/api");
    return s;
  }
  int requests() { return int(server().requests().size()); }
  // The card is given the height it asks for at 480, so the layout that line() and click() read is
  // the one for that width.
  FeedPostCard *open(const FeedPostCardInputs &in) {
    bed->open([&](QWidget *page) {
      card = new FeedPostCard(in, page);
      card->resize(480, card->heightForWidth(480));
    });
    return card;
  }
  // Belongs to the current layout and may be null, so the tests fetch it again after a step
  // instead of keeping the pointer.
  const FeedTranslationLook *line() const { return card->laidOut().translationLine(); }
  // A feed list painting its cards, on a page.
  struct PaintedList {
    // The page owns the list, and the list owns the model and the delegate; copying this struct
    // passes on no ownership.
    FeedListView *list = nullptr;
    FeedListModel *rows = nullptr;
    FeedCardDelegate *cards = nullptr;
  };
  PaintedList openList() {
    PaintedList made;
    bed->open([&](QWidget *page) {
      made.list = new FeedListView(page);
      made.rows = new FeedListModel(made.list);
      made.cards = new FeedCardDelegate([](const FeedPost &p) { return FeedPostCardInputs{.post = p}; }, made.list);
      made.list->setItemDelegate(made.cards);
      made.list->setModel(made.rows);
      made.list->resize(480, 640);
      made.list->show();
    });
    return made;
  }
  // Part rectangles are in card coordinates, as clickAt() takes them. A missing part has an empty
  // rectangle that still has a centre, so the check comes before the tap.
  void click(K kind) {
    const QRectF part = card->laidOut().partRect(kind);
    QVERIFY2(!part.isEmpty(), "the part is not shown");
    card->clickAt(part.center());
  }

 private slots:
  void init() {
    bed = std::make_unique<adlamtest::Bed>();
    TranslationService::instance().setAutoTranslate(false);
  }
  void cleanup() {
    // The service is one shared instance that outlives the bed, so a setting left on would carry
    // over into the next test.
    TranslationService::instance().setAutoTranslate(false);
    card = nullptr;
    bed.reset();
  }

  void offersFollowTheShownText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<bool>("adlamOn");
    QTest::addColumn<QString>("link");
    QTest::newRow("adlam, setting off") << adlamHello + u" a"_s << u""_s << false << u"Translate to English"_s;
    QTest::newRow("latin, setting on") << u"Fresh **bread** today"_s << u""_s << true << u"Translate to AdLaM \U0001E900"_s;
    QTest::newRow("latin, setting off") << u"Fresh bread today"_s << u""_s << false << u""_s;
    // Markers do not make a word longer or add one: this comes down to "Hello", and a single Latin
    // word gets no offer even with the setting on.
    QTest::newRow("one word") << u"**Hello**"_s << u""_s << true << u""_s;
    QTest::newRow("blank") << u"  \n "_s << u""_s << true << u""_s;
    // A quote offers its quoting words, not the original under them.
    QTest::newRow("quote") << u"Fresh bread today"_s << adlamHello << false << u"Translate to English"_s;
    // The quoting words are Latin and the setting is off, so there is no link although the
    // original is in AdLaM.
    QTest::newRow("quote of adlam") << adlamHello << u"Look at this"_s << false << u""_s;
  }
  void offersFollowTheShownText() {
    QFETCH(QString, text);
    QFETCH(QString, quote);
    QFETCH(bool, adlamOn);
    QFETCH(QString, link);
    bed->signIn(u"ada"_s, adlamOn);
    FeedPostCardInputs in{.post = textPost(u"p1"_s, text)};
    if (!quote.isEmpty()) {
      in.post.repostOfPostId = u"src"_s;
      in.post.repostOfAuthorName = u"Bola"_s;
      in.post.quote = quote;
    }
    open(in);
    // No line at all and a line with an empty link both count as no offer.
    QCOMPARE(line() ? line()->linkText() : QString(), link);
    // A card laid out with no line kept for it yet offers the same.
    const FeedPostCardLayout fresh(in, 480);
    QCOMPARE(fresh.translationLine() ? fresh.translationLine()->linkText() : QString(), link);
  }

  void aTapTranslatesThePlainTextHideAndShowAgainWithoutARequest() {
    bed->signIn(u"ada"_s, false);
    auto &s = server();
    // The delay leaves time to see the "Translating…" state, which the checks right after the tap
    // compare without waiting.
    s.reply("POST", "/api/translate", answer(u"Good morning, friends"_s).after(std::chrono::milliseconds(80)));
    open({.post = textPost(u"p1"_s, u"**"_s + adlamHello + u"** b"_s)});
    // The height with just the link, which hiding the translation has to bring back exactly.
    const int closed = card->heightForWidth(480);
    click(K::translate);
    QCOMPARE(line()->statusText(), u"Translating\u2026"_s);
    QVERIFY(line()->linkText().isEmpty());
    TRY_COMPARE(line()->translatedText(), u"Good morning, friends"_s);
    QCOMPARE(line()->noteText(), u"Translated from Fulfulde \u00B7 "_s);
    QVERIFY(card->heightForWidth(480) > closed);
    QCOMPARE(requests(), 1);
    const kit::Value sent = s.last().json();
    QCOMPARE(sent["text"].asString(), adlamHello + u" b"_s);  // the plain form, markers gone
    QCOMPARE(sent["to"].asString(), u"en"_s);
    QCOMPARE(sent["kind"].asString(), u"feed_post"_s);

    click(K::hideTranslation);
    QCOMPARE(line()->linkText(), u"Translate to English"_s);
    QVERIFY(line()->translatedText().isEmpty());
    QCOMPARE(card->heightForWidth(480), closed);
    // The translation outlives hiding, so it is compared at once, with no wait, and the request
    // count stays at 1.
    click(K::translate);
    QCOMPARE(line()->translatedText(), u"Good morning, friends"_s);
    QCOMPARE(requests(), 1);
  }

  // This machine's backend has no translation: its refusal is the failure link, which asks again.
  void aRefusalOffersToTryAgain() {
    // The setting is on because Latin text would otherwise offer nothing to tap. server() is not
    // called, so the request goes to the bed's own backend.
    bed->signIn(u"ada"_s, true);
    open({.post = textPost(u"p1"_s, u"Nothing translates on this machine"_s)});
    click(K::translate);
    TRY_COMPARE(line()->linkText(), u"Could not translate. Try again"_s);
    // The failure link is the same part as the first offer, so the same kind of tap retries it.
    click(K::translate);
    QCOMPARE(line()->statusText(), u"Translating\u2026"_s);
    TRY_COMPARE(line()->linkText(), u"Could not translate. Try again"_s);
  }

  void aNewTextWhileTranslatingDropsTheLateAnswer() {
    bed->signIn(u"ada"_s, true);
    auto &s = server();
    s.replyOnce("POST", "/api/translate", answer(u"late"_s).after(std::chrono::milliseconds(150)));
    FeedPostCardInputs in{.post = textPost(u"p1"_s, u"First words of the post"_s)};
    open(in);
    click(K::translate);
    QCOMPARE(line()->statusText(), u"Translating\u2026"_s);
    // The post keeps its id and changes its words, so the pending answer can be told apart by the
    // text alone.
    in.post.text = u"Edited words of the post"_s;
    card->setInputs(in);
    QCOMPARE(line()->linkText(), u"Translate to AdLaM \U0001E900"_s);
    // First the server must have answered, then the queued work lets the client take the answer
    // in. Checking earlier would pass merely because nothing had arrived.
    TRY_COMPARE(s.answered(), 1);
    talvik::test::runQueuedWork();
    QCOMPARE(line()->linkText(), u"Translate to AdLaM \U0001E900"_s);
    QVERIFY(line()->translatedText().isEmpty());
  }

  // Painted rows: with automatic translation on, a row translates itself once it is painted, grows to
  // show the translation, and asks nothing more as it is painted again.
  void paintedRowsTranslateThemselvesOnceWhenAutomatic() {
    bed->signIn(u"ada"_s, true);
    auto &s = server();
    s.reply("POST", "/api/translate", answer(adlamHello));
    auto [list, rows, cards] = openList();
    rows->setPosts({textPost(u"p1"_s, u"Bread is ready at noon"_s), textPost(u"p2"_s, u"Noon"_s)}, false, false, false);
    talvik::test::runQueuedWork();
    // Measured while automatic translation is still off, so this is the height of the untranslated
    // row. Turning the setting on afterwards has to reach rows already in the list.
    const int before = list->visualRect(rows->index(rows->rowOfPost(u"p1"_s))).height();
    TranslationService::instance().setAutoTranslate(true);
    TRY_VERIFY(list->visualRect(rows->index(rows->rowOfPost(u"p1"_s))).height() > before);
    QCOMPARE(cards->layoutFor(rows->posts()[0], list->viewport()->width())->translationLine()->noteText(),
             u"Translated to AdLaM \u00B7 "_s);
    QCOMPARE(requests(), 1);  // the one-word post offers nothing
    // A repaint could queue another request rather than send it at once, so the queue is run
    // before counting again.
    list->viewport()->repaint();
    talvik::test::runQueuedWork();
    QCOMPARE(requests(), 1);

    // "Hide" on a painted row is a click at its place in the list.
    const QRect row = list->visualRect(rows->index(rows->rowOfPost(u"p1"_s)));
    const QRectF hide = cards->layoutFor(rows->posts()[0], list->viewport()->width())->partRect(K::hideTranslation);
    // The layout's rectangles start at the card's corner; adding the row's top left turns them
    // into viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (hide.center() + row.topLeft()).toPoint());
    // Automatic translation is still on here, so this also shows that hiding wins over it and the
    // row does not translate itself again.
    TRY_COMPARE(list->visualRect(rows->index(rows->rowOfPost(u"p1"_s))).height(), before);
  }
  // The "Translating…" ring of a painted row turns on the clock, and each turn paints that card alone:
  // the other cards are still copied from their kept paintings. With motion off the ring stands still.
  void theTranslatingRingTurnsAndPaintsItsCardAlone() {
    bed->signIn(u"ada"_s, false);
    // The long delay keeps the post translating while the ring's frames are checked.
    server().reply("POST", "/api/translate", answer(u"Good morning"_s).after(std::chrono::milliseconds(500)));
    kit::FakeClock clock;
    kit::Motion::setEnabled(true);
    // A failed check returns from the test early, so a destructor switches motion off again on
    // that path too.
    struct MotionOff {
      ~MotionOff() { kit::Motion::setEnabled(false); }
    } restore;
    const PaintedList shown = openList();
    FeedListView *list = shown.list;
    FeedListModel *rows = shown.rows;
    FeedCardDelegate *cards = shown.cards;
    rows->setPosts({textPost(u"p1"_s, adlamHello + u" a"_s), textPost(u"p2"_s, u"Noon"_s)}, false, false, false);
    talvik::test::runQueuedWork();
    FeedCardTranslations *lines = cards->actions()->translations();
    // Hides the member of the same name, which is null here. The layout is asked for anew at each
    // use because it changes as the translation goes on.
    const auto card = [&] { return cards->layoutFor(rows->posts()[0], list->viewport()->width()); };
    const auto rowRect = [&] { return list->visualRect(rows->index(rows->rowOfPost(u"p1"_s))); };
    // Settled: a frame that paints nothing afresh.
    const auto settled = [&] {
      const int before = cards->cardsPainted();
      list->viewport()->repaint();
      return cards->cardsPainted() == before;
    };
    // Grabs the first 20 pixels of the translation line, where the ring is drawn, from the
    // viewport itself, so the pictures show what the list really paints.
    const auto ring = [&] {
      const QRect line = card()->translationLineRect().toAlignedRect().translated(rowRect().topLeft());
      return list->viewport()->grab(QRect(line.topLeft(), QSize(20, line.height()))).toImage();
    };
    // Each try repaints, until a frame finds the kept paintings complete. Without this a first
    // painting could be mistaken for a turn of the ring.
    TRY_VERIFY(settled());
    QVERIFY(!lines->spinning());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      (card()->partRect(K::translate).center() + rowRect().topLeft()).toPoint());
    TRY_VERIFY(card()->translating());
    TRY_VERIFY(settled());
    QVERIFY(lines->spinning());
    const int frame = lines->spinnerFrame();
    // Taken before ring() grabs its picture. The later count of exactly one more therefore also
    // shows that grabbing a settled list paints no card afresh.
    const int painted = cards->cardsPainted();
    const QImage before = ring();

    clock.advance(FeedCardTranslations::spinnerStep);
    // Frames wrap around: after spinnerFrames - 1 comes 0, so the test holds whichever frame the
    // ring had reached.
    QCOMPARE(lines->spinnerFrame(), (frame + 1) % FeedCardTranslations::spinnerFrames);
    list->viewport()->repaint();
    QCOMPARE(cards->cardsPainted(), painted + 1);  // the translating card, not the other one
    QVERIFY(ring() != before);
    list->viewport()->repaint();
    QCOMPARE(cards->cardsPainted(), painted + 1);

    kit::Motion::setEnabled(false);
    // The frame to compare with is read after this first advance, so a step already due when
    // motion went off is not taken for turning.
    clock.advance(FeedCardTranslations::spinnerStep * 3);
    QVERIFY(!lines->spinning());
    const int still = lines->spinnerFrame();
    clock.advance(FeedCardTranslations::spinnerStep * 3);
    QCOMPARE(lines->spinnerFrame(), still);
    // Motion affects the ring alone; the answer still arrives and replaces the waiting state.
    TRY_COMPARE(card()->translationLine()->translatedText(), u"Good morning"_s);
  }
};

TALVIK_TEST(FeedCardTranslationTest)
#include "tst_feed_card_translation.moc"
