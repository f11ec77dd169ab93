// How a Flow page shows reactions and views: the side action, the strip of recent reactors, the sheet
// of everyone who reacted, the flight from the button to the strip, and a repost's live view count.
#include <QLabel>
#include <QTest>

#include "app/flows/flow_face.h"
#include "app/flows/flow_reaction_views.h"
#include "kit/ui/overlay.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using namespace talvik::test;

namespace flow_reaction_tests {

// The shared setup for reactions: three accounts and helpers that write videos and reactions as
// the admin, so tests can fix times and types freely.
struct Reactions {
  Reactions() {
    ada = f.bed.ensureAccount(u"ada"_s);
    bola = f.bed.ensureAccount(u"bola"_s);
    carl = f.bed.ensureAccount(u"carl"_s);
    // Ada and Carl get a profile but Bola does not, which lets the tests see how a reactor without
    // a profile is treated.
    await(f.bed.admin().doc(u"users/"_s + ada).set({{"displayName", "Ada"}}));
    await(f.bed.admin().doc(u"users/"_s + carl).set({{"displayName", "Carl"}}));
  }
  void video(const QString &id, const kit::Map &extra = {}) {
    kit::Map doc{{"ownerId", ada}, {"ownerName", "Ada"}, {"mediaUrl", "https://m/v.mp4"}, {"viewCount", 7}, {"active", true}};
    // Extra fields go in after the defaults and replace those with the same key: {"viewCount", 0}
    // overrides the 7.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(doc));
  }
  void react(const QString &video, const QString &uid, const QString &type, const QString &at) {
    // The reactor's uid is the document id, so a person has one reaction per video and a second
    // call for the same person replaces the first.
    await(f.bed.admin().doc(u"exploreVideos/%1/reactions/%2"_s.arg(video, uid)).set({{"type", type}, {"updatedAt", at}}));
  }
  // A copy of the document as it stands now; later writes do not change a record already taken.
  ExploreVideoRecord record(const QString &id) {
    return ExploreVideoRecord::fromDoc(await(f.bed.admin().doc(u"exploreVideos/"_s + id).get()));
  }
  AppScreenFixture f;
  QString ada, bola, carl;
};

// The uid doubles as the name and the photo stays empty, which is enough for tests that look at
// order and identity.
FlowReactor reactor(const QString &uid, const QString &type = u"like"_s) { return {uid, type, uid, {}}; }

}  // namespace flow_reaction_tests

using flow_reaction_tests::Reactions;
using flow_reaction_tests::reactor;

class FlowReactionViewsTest : public QObject {
  Q_OBJECT
 private slots:
  // The label and the emoji are both looked up from the type, and both fall back together when the
  // type is not in the table.
  void theSideActionShowsTheViewersReaction() {
    FlowReactionSideAction action;
    QCOMPARE(action.label(), u"React"_s);
    QVERIFY(action.emoji().isEmpty());
    action.setMyReaction(u"sabi"_s);
    QCOMPARE(action.label(), u"Sabi"_s);
    QCOMPARE(action.emoji(), u"🔥"_s);
    action.setMyReaction(u"unknown"_s);  // outside the table: the icon and "React"
    QCOMPARE(action.label(), u"React"_s);
    QVERIFY(action.emoji().isEmpty());
  }

  // The viewer is named only through their own reaction, first; the others follow, never the viewer twice.
  void theStripNamesTheViewerFirst() {
    const QList<FlowReactor> recent{reactor(u"me"_s), reactor(u"x"_s)};
    // The loaded list still holds the viewer's old "like". The entry is built from the current
    // "love" instead, the blank name becomes "You", and the old one is dropped, leaving two
    // entries.
    QList<FlowReactor> list = FlowReactorStrip::entriesFor(u"love"_s, recent, u"me"_s, u"  "_s, u"p"_s);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0), (FlowReactor{u"me"_s, u"love"_s, u"You"_s, u"p"_s}));
    QCOMPARE(list.at(1).uid, u"x"_s);
    // Taken back, but still in the loaded list: not shown.
    list = FlowReactorStrip::entriesFor(std::nullopt, recent, u"me"_s, u"Me"_s, {});
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.at(0).uid, u"x"_s);
    // Without a uid there is no viewer to name, even though a reaction is passed in.
    QVERIFY(FlowReactorStrip::entriesFor(u"love"_s, {}, QString(), u"Me"_s, {}).isEmpty());  // signed out
    // An unknown type gets a heart here, unlike the side action, which then shows no emoji.
    QCOMPARE(FlowReactorStrip::emojiFor(u"nope"_s), u"\u2764\uFE0F"_s);
  }

  // The named people include the one who leads the strip. The others are the larger of total and
  // named, less that one: 5 and 3 give 4, 1 and 2 give 1, 0 and 1 give none.
  void theStripCountsTheOthers_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("named");
    QTest::addColumn<QString>("tail");
    QTest::newRow("alone") << qint64(1) << 1 << QString();
    QTest::newRow("first reaction, not yet counted") << qint64(0) << 1 << QString();
    QTest::newRow("one other") << qint64(2) << 1 << u"  and 1 other"_s;
    QTest::newRow("four others") << qint64(5) << 3 << u"  and 4 others"_s;
    QTest::newRow("never fewer than named") << qint64(1) << 2 << u"  and 1 other"_s;
  }
  void theStripCountsTheOthers() {
    QFETCH(qint64, total);
    QFETCH(int, named);
    QTEST(FlowReactorStrip::othersText(total, named), "tail");
  }

  void aStripLoadsItsReactorsOnce() {
    Reactions r;
    r.video(u"v"_s, {{"reactionCounts", kit::Map{{"like", 1}, {"sad", 1}}}});
    r.react(u"v"_s, r.carl, u"sad"_s, u"2026-01-12T10:00:00.000"_s);
    r.react(u"v"_s, r.bola, u"like"_s, u"2026-01-12T09:00:00.000"_s);  // no profile: left out
    r.f.bed.signInAs(u"bola"_s);
    // The viewer's own reaction is passed in by the page, so Bola can lead the strip although the
    // loaded list leaves him out.
    FlowReactorStrip *strip =
        r.f.open<FlowReactorStrip>([&] { return new FlowReactorStrip(r.record(u"v"_s), u"like"_s); });
    TRY_VERIFY(strip->loaded());
    QCOMPARE(strip->entries().size(), 2);
    QCOMPARE(strip->leadText(), u"Bola 👍"_s);
    // Two reactions counted and two people named: two less the leading one is 1.
    QCOMPARE(strip->tailText(), u"  and 1 other"_s);
    QCOMPARE(strip->faces().size(), 2);
    // Taking the reaction back drops Bola's entry at once, and Carl moves up to the lead.
    strip->setMyReaction(std::nullopt);
    QCOMPARE(strip->leadText(), u"Carl 😢"_s);
    // No reactions and none of the viewer's: nothing at all.
    r.video(u"quiet"_s);
    FlowReactorStrip *empty = r.f.open<FlowReactorStrip>([&] { return new FlowReactorStrip(r.record(u"quiet"_s), std::nullopt); });
    // An empty size hint keeps the strip from taking up room on the page, and with nothing to show
    // no load is run.
    QCOMPARE(empty->sizeHint(), QSize(0, 0));
    QVERIFY(!empty->loaded());
  }

  void theSheetListsEveryoneWhoReacted() {
    Reactions r;
    r.video(u"v"_s, {{"reactionCounts", kit::Map{{"like", 3}}}});
    r.react(u"v"_s, r.carl, u"kedu"_s, u"2026-01-12T10:00:00.000"_s);
    // The later time puts this reaction in the first row, and its unknown type tests the
    // fallbacks.
    r.react(u"v"_s, r.bola, u"strange"_s, u"2026-01-12T11:00:00.000"_s);
    r.f.bed.signInAs(u"ada"_s);
    // The header follows the record the page holds; the cloud's own count may differ from it meanwhile.
    ExploreVideoRecord shown = r.record(u"v"_s);
    // The header's number is set to 3 against two stored reactions, so the check can tell which of
    // the two it follows.
    shown.reactionCounts = {{u"like"_s, 3}};
    FlowReactorsSheet *sheet = r.f.open<FlowReactorsSheet>([&] { return new FlowReactorsSheet(ExploreService(), shown); });
    QCOMPARE(sheet->headerText(), u"3 reactions"_s);  // the record's count, not the rows'
    TRY_VERIFY(!sheet->isLoading());
    const QList<FlowReactorsSheet::Row> rows = sheet->rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).name, u"Talvik user"_s);  // no profile
    QCOMPARE(rows.at(0).label, QString());        // a type outside the table
    // The sheet falls back to a thumb for an unknown type, where the strip uses a heart.
    QCOMPARE(rows.at(0).emoji, u"👍"_s);
    QCOMPARE(rows.at(1).name, u"Carl"_s);
    QCOMPARE(rows.at(1).label, u"Kedu"_s);
    QCOMPARE(rows.at(1).emoji, u"💬"_s);
    r.video(u"one"_s);
    ExploreVideoRecord one = r.record(u"one"_s);
    one.reactionCounts = {{u"like"_s, 1}};
    // The record claims one reaction but no reaction document exists, so the header and the empty
    // message appear side by side.
    FlowReactorsSheet *none = r.f.open<FlowReactorsSheet>([&] { return new FlowReactorsSheet(ExploreService(), one); });
    QCOMPARE(none->headerText(), u"1 reaction"_s);
    TRY_COMPARE(none->stateText(), u"No reactions yet."_s);
    // Signed out, the read is refused, and the sheet must tell that failure apart from an empty
    // list.
    r.f.bed.signOut();
    FlowReactorsSheet *failed = r.f.open<FlowReactorsSheet>([&] { return new FlowReactorsSheet(ExploreService(), r.record(u"v"_s)); });
    TRY_COMPARE(failed->stateText(), u"Couldn't load reactions. Check your connection and try again."_s);
  }

  // Positions are the top left corner of the unscaled face, 15 px up and left of the point it is
  // centred on: (100, 400) gives (85, 385) at the start. The same 15 px holds at both scales, 1.5
  // and 0.9.
  void theFlightArcsToTheStripAndFades() {
    const QPointF from(100, 400), to(20, 300);
    const auto start = FlowReactionFlight::frameAt(from, to, 0);
    QCOMPARE(start.topLeft, QPointF(85, 385));
    QCOMPARE(start.scale, 1.5);
    const auto middle = FlowReactionFlight::frameAt(from, to, 0.5);
    // The point half way between the two ends is (60, 350); the arc then lifts it by 90 px, and
    // the 15 px centring comes off both axes.
    QCOMPARE(middle.topLeft, QPointF(60 - 15, 350 - 90 - 15));  // 90 px above the line at half way
    QCOMPARE(middle.opacity, 1.0);
    const auto end = FlowReactionFlight::frameAt(from, to, 1);
    QCOMPARE(end.topLeft, QPointF(5, 285));  // its face centred on the strip's point
    QCOMPARE(end.scale, 0.9);
    QCOMPARE(end.opacity, 0.0);
    // The face is still fully opaque half way and half faded at 0.94, as a straight fade from 0.88
    // to 1 gives. The tolerance absorbs floating point rounding.
    QVERIFY(qAbs(FlowReactionFlight::frameAt(from, to, 0.94).opacity - 0.5) < 1e-9);
  }

  // With motion off the flight ends at once and leaves the overlay.
  void aFlightRemovesItself() {
    Reactions r;
    r.f.bed.signInAs(u"bola"_s);
    // Both are filled in by the factory below and belong to the page, which deletes them as its
    // children.
    FlowReactionSideAction *button = nullptr;
    QLabel *strip = nullptr;
    QWidget *page = r.f.open<QWidget>([&] {
      auto *w = new QWidget;
      button = new FlowReactionSideAction(std::nullopt, w);
      // There is no layout, so the places are set by hand to give the flight a real start and end.
      button->setGeometry(300, 500, 64, 72);
      strip = new QLabel(u"strip"_s, w);
      strip->setGeometry(10, 600, 200, 30);
      return w;
    });
    // Without a strip to fly to, no flight is made and the result is null.
    QVERIFY(!FlowReactionFlight::fly(page, button, nullptr, u"love"_s));
    // The flight deletes itself, so it is held through a QPointer, which turns null at that
    // moment; a plain pointer would dangle.
    QPointer<FlowReactionFlight> flight = FlowReactionFlight::fly(page, button, strip, u"love"_s);
    QVERIFY(flight);
    QCOMPARE(flight->emoji(), u"\u2764\uFE0F"_s);
    // The flight lies over the page, and taps must pass through it to what is below.
    QVERIFY(flight->testAttribute(Qt::WA_TransparentForMouseEvents));
    TRY_VERIFY(!flight);
  }

  void aRepostShowsItsSourcesViewsLive() {
    Reactions r;
    // The source starts at 0, so the numbers shown later can come only from the view documents,
    // one per viewer.
    r.video(u"src"_s, {{"viewCount", 0}});
    r.video(u"rp"_s, {{"ownerId", r.bola}, {"viewCount", 0}, {"repostOfVideoId", "src"}, {"repostOfOwnerId", r.ada}});
    const auto view = [&](const QString &uid) {
      await(r.f.bed.admin().doc(u"exploreVideos/src/views/"_s + uid).set({{"viewerId", uid}, {"viewedAt", "2026-01-12T10:00:00.000"}}));
    };
    // These two views exist before the widget opens and make up its first number.
    view(r.carl);
    view(r.bola);
    r.f.bed.signInAs(u"carl"_s);
    const ExploreVideoRecord repost = r.record(u"rp"_s);
    FlowViewCount *count = r.f.open<FlowViewCount>([&] { return new FlowViewCount(repost); });
    TRY_COMPARE(count->text(), u"2"_s);
    // Added while the widget is open: the text must move from 2 to 3 without reopening it. The
    // admin writes the view, so "dayo" needs no account.
    view(u"dayo"_s);
    TRY_COMPARE(count->text(), u"3"_s);
    ExploreVideoRecord plain = repost;
    // Without the link to its source the record is treated as an ordinary video, and its own
    // viewCount of 0 is shown at once.
    plain.repostOfVideoId.clear();
    FlowViewCount *unlinked = r.f.open<FlowViewCount>([&] { return new FlowViewCount(plain); });
    QCOMPARE(unlinked->text(), u"0"_s);  // its own count, not the source's
  }
};

TALVIK_TEST(FlowReactionViewsTest)
#include "tst_flow_reaction_views.moc"
