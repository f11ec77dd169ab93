// The Flow records as they are read, and ExploreService's comments, reactors, titles, reposts, reports and
// pages, against the cloud's rules and counters.
#include <QImage>
#include <QTest>

#include "app/common/media/reaction_picker.h"
#include "app/flows/explore_service.h"
#include "app/flows/explore_video_record.h"
#include "app/flows/flow_title_image.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppTestbed;

namespace explore_service_tests {

// The sentence of the refusal `task` ends with; "no error" when it succeeds.
QString sentenceOf(kit::Task<void> task) {
  // The task is run to its end here. Just kit::UserError is caught, so a failure of another type
  // leaves this helper and fails the test instead of passing as "no error".
  try {
    await(std::move(task));
  } catch (const kit::UserError &e) {
    return e.sentence();
  }
  return u"no error"_s;
}

// Set up with two accounts and nobody signed in, so a test can check the signed-out refusals first
// and then pick who acts with bed.signInAs. Fixtures are written through bed.admin(), which works
// before there is a signed-in user.
struct Videos {
  Videos() {
    ada = bed.ensureAccount(u"ada"_s);
    bola = bed.ensureAccount(u"bola"_s);
  }
  // A stored video of `owner`; `extra` overrides the defaults.
  void add(const QString &id, const QString &owner, const QString &createdAt, const kit::Map &extra = {}) {
    // The owner's name is chosen by comparing uids and is not read from a profile: ada's videos
    // say "Ada", those of another uid say "Someone". The checks of repostOfOwnerName and of the
    // report's preview rest on this.
    kit::Map doc{{"ownerId", owner},           {"ownerName", owner == ada ? "Ada" : "Someone"},
                 {"mediaUrl", u"https://media.test/"_s + id + u".mp4"_s},
                 {"mediaPath", u"explore_media/x/"_s + id + u".mp4"_s},
                 {"title", "Hello"},           {"processingStatus", "ready"}, {"createdAt", createdAt},
                 {"viewCount", 0},             {"commentCount", 0},           {"repostCount", 0},
                 {"allowRepost", true},        {"active", true}};
    // Runs after the defaults are in place, so a key in `extra` replaces the default: {"active",
    // false} turns the ready video into one that was taken down.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    await(bed.admin().doc(u"exploreVideos/"_s + id).set(doc));
  }
  // Gives the fields as they are at the moment of the call. A map read earlier does not follow
  // later writes, so tests read again after each change, or inside TRY_COMPARE while they wait for
  // the cloud.
  kit::Map stored(const QString &path) { return await(bed.admin().doc(path).get()).data(); }
  // Parses the stored document the way the app gets it, so overrides given to add() reach the
  // service through fromDoc and not through a record built by hand.
  ExploreVideoRecord record(const QString &id) {
    return ExploreVideoRecord::fromDoc(await(bed.admin().doc(u"exploreVideos/"_s + id).get()));
  }
  // Members are built in this order and destroyed in reverse, so the testbed exists before the
  // service and outlives it.
  AppTestbed bed;
  ExploreService service;
  QString ada, bola;
};

}  // namespace explore_service_tests

using explore_service_tests::sentenceOf;
using explore_service_tests::Videos;

class ExploreServiceTest : public QObject {
  Q_OBJECT
 private slots:
  void commentsReadEveryMissingTextAsEmpty() {
    // Covers both kinds of missing text: `text` is present but null, while authorName and
    // createdAt are absent altogether.
    const FlowComment bare = FlowComment::fromData(u"c"_s, {{"replyToAuthorName", "Ada"}, {"text", kit::Value()}});
    QCOMPARE(bare.id, u"c"_s);
    QVERIFY(bare.text.isEmpty() && bare.authorName.isEmpty() && bare.createdAt.isEmpty());
    QVERIFY(!bare.isReply());  // a name alone makes no reply
    // With no createdAt the date falls back to the current time. The five seconds allow for the
    // time between parsing and checking, and qAbs accepts a small difference in either direction.
    QVERIFY(qAbs(bare.createdDate().secsTo(kit::Clock::now())) < 5);
    QVERIFY(FlowComment::fromData(u"r"_s, {{"replyToCommentId", "c"}}).isReply());
  }

  void theReactionTableIsLookedUpByExactId() {
    const FlowReactionType *like = flowReactionTypeById(u"like"_s);
    // Compares addresses: the lookup must return the entry of the shared table itself, not a copy,
    // and "like" must stay the first entry.
    QVERIFY(like && like == &FlowReactionType::all().first());
    QCOMPARE(flowReactionTypeById(u"naija_vibes"_s)->emoji, u"\U0001F1F3\U0001F1EC"_s);
    // The match is case-sensitive, and an unknown or empty id gives null, so a caller has to check
    // the pointer before using it.
    QVERIFY(!flowReactionTypeById(u"Like"_s));
    QVERIFY(!flowReactionTypeById(QString()));
    // A reaction added to or removed from the table changes this number, and the cloud must accept
    // the new id too, which everyReactionOfThePickerIsOneTheCloudTakes checks.
    QCOMPARE(FlowReactionType::all().size(), 18);
  }

  void titleColoursAreReadTwoWays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("onScreen");  // 0: none (drawn white)
    QTest::addColumn<quint32>("inPicture");
    // Without alpha digits both readers add a full alpha of FF in front: 00A6D6 becomes FF00A6D6.
    QTest::newRow("six digits") << u"#00A6D6"_s << 0xFF00A6D6u << 0xFF00A6D6u;
    // Eight digits are read with the alpha first, so 80FFFFFF is half-transparent white, and the
    // leading # may be left out.
    QTest::newRow("own alpha") << u"80FFFFFF"_s << 0x80FFFFFFu << 0x80FFFFFFu;
    // Short colours are not widened to six digits. The screen's value equals FF followed by FFF,
    // read as the number FFFFF; the picture's equals FFF alone. Both leave the alpha byte at 00.
    QTest::newRow("three digits") << u"#FFF"_s << 0x000FFFFFu << 0x00000FFFu;
    // The readers differ on text that is no colour: the screen's returns no value and leaves the
    // choice to its caller, while the picture's always has to give a colour and answers opaque
    // white.
    QTest::newRow("not hex") << u"zz"_s << 0u << 0xFFFFFFFFu;
    QTest::newRow("blank") << u"   "_s << 0u << 0xFFFFFFFFu;
  }
  void titleColoursAreReadTwoWays() {
    QFETCH(QString, text);
    QFETCH(quint32, onScreen);
    QFETCH(quint32, inPicture);
    const std::optional<QColor> screen = parseHexColor(text);
    // An absent colour is turned into 0 so that it fits the quint32 column. A fully transparent
    // black would look the same here, and no row uses one.
    QCOMPARE(screen ? screen->rgba() : 0u, onScreen);
    QCOMPARE(FlowTitleImage::color(text).rgba(), inPicture);
  }

  // The picture is the chip at three times its size: one line, or three at most however long the title.
  void aTitlePictureIsTheChipAtThreeTimesItsSize() {
    // A blank title has no picture at all: the result is an empty optional, not an empty image, so
    // it must be tested before it is dereferenced.
    QVERIFY(!FlowTitleImage::render(u"   "_s, u"#FFFFFF"_s));
    const auto oneLine = FlowTitleImage::render(u"Hi"_s, u"#FFC107"_s);
    QVERIFY(oneLine);
    const QImage one = QImage::fromData(*oneLine, "PNG");
    QCOMPARE(one.height(), 89);  // ceil(3 × (17.5 + 12))
    // Twelve words of twenty wide letters, with spaces between them to wrap at, are far more than
    // three lines can hold. The height must still be that of three lines.
    const QImage three = QImage::fromData(*FlowTitleImage::render(QString(20, u'w').append(u' ').repeated(12), u"#FFFFFF"_s), "PNG");
    QCOMPARE(three.height(), 194);  // ceil(3 × (3 × 17.5 + 12))
    // The 20 is the room the chip may add to the widest text, before the scale of three is
    // applied.
    QVERIFY(three.width() <= 3 * (FlowTitleImage::maxTextWidth + 20));
    // QColor::fromRgba keeps the alpha of the pixel; the plain QColor constructor from a QRgb
    // would drop it and report 255 even for an empty picture. Row 3 lies at the top of the chip,
    // above the text.
    QVERIFY(QColor::fromRgba(one.pixel(one.width() / 2, 3)).alpha() > 0);  // the chip, not a blank picture
  }

  // A page holds eight documents; one no reader can parse is left out, and the next page goes on after it.
  void pagesSkipAnUnreadableVideo() {
    Videos v;
    // The days run from 10 to 19, so v9 is the newest. v6 gets a word where a number belongs,
    // which makes its document unreadable as a record.
    for (int i = 0; i < 10; ++i)
      v.add(u"v%1"_s.arg(i), v.ada, u"2026-01-%1T09:00:00.000"_s.arg(10 + i), i == 6 ? kit::Map{{"viewCount", "many"}} : kit::Map{});
    // The newest of all, yet inactive: if pages did not filter on `active`, it would come first in
    // the list below.
    v.add(u"gone"_s, v.ada, u"2026-01-30T09:00:00.000"_s, {{"active", false}});
    v.bed.signInAs(u"bola"_s);
    // The eight documents read are v9 down to v2. v6 drops out, so seven videos come back.
    const ExploreFeedPage first = await(v.service.fetchFeedPage());
    QStringList ids;
    for (const ExploreVideoRecord &r : first.videos) ids << r.videoId;
    QCOMPARE(ids, (QStringList{"v9", "v8", "v7", "v5", "v4", "v3", "v2"}));
    // The answer must follow the documents read, not the videos parsed: seven records are fewer
    // than a page, yet v1 and v0 are still to come.
    QVERIFY(first.hasMore);
    // The cursor is a document, not a count, so the next page starts right behind v2 whether or
    // not some records before it were dropped.
    const ExploreFeedPage second = await(v.service.fetchFeedPage(first.lastDoc));
    QCOMPARE(second.videos.size(), 2);
    QCOMPARE(second.videos.at(0).videoId, u"v1"_s);
    QVERIFY(!second.hasMore);
    // Going on past the end gives no cursor, which leaves a caller nothing to ask for again.
    QVERIFY(!await(v.service.fetchFeedPage(second.lastDoc)).lastDoc);
  }

  // Comments and replies as the sheet sends them; the count is the cloud's.
  void commentsAndRepliesAreWrittenAndCountedByTheCloud() {
    Videos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    // The two refusals have to be checked before the first signInAs, as they depend on nobody
    // being signed in.
    QCOMPARE(sentenceOf(v.service.addComment(v.record(u"a"_s), u"Hi"_s)), u"Sign in again to comment on Flow."_s);
    QCOMPARE(sentenceOf(v.service.deleteComment(u"a"_s, u"x"_s)), u"Sign in again to delete this comment."_s);
    v.bed.signInAs(u"bola"_s);
    await(v.service.addComment(v.record(u"a"_s), u"   "_s));  // blanks write nothing
    await(v.service.addComment(v.record(u"a"_s), u"  Nice one  "_s));
    // first() takes one value from the live stream and ends the watch. The size of one also proves
    // that the blank comment above was not stored.
    const QList<FlowComment> one = await(v.service.watchComments(u"a"_s).first());
    QCOMPARE(one.size(), 1);
    QCOMPARE(one.at(0).text, u"Nice one"_s);
    QCOMPARE(one.at(0).authorName, u"Bola"_s);
    v.bed.signInAs(u"ada"_s);
    // A reply is an ordinary comment that also carries the id and the author's name of the one it
    // answers. The id is what makes it a reply.
    await(v.service.addComment(v.record(u"a"_s), u"Thanks"_s, one.at(0).authorName, one.at(0).id));
    QList<FlowComment> both;
    // Tries again until both comments are seen. The assignment inside the condition keeps the list
    // of the last try, which the following lines use.
    TRY_VERIFY((both = await(v.service.watchComments(u"a"_s).first())).size() == 2);
    QCOMPARE(both.at(0).replyToCommentId, one.at(0).id);  // newest first
    QCOMPARE(both.at(0).replyToAuthorName, u"Bola"_s);
    // The service call does not return the count; the cloud updates it after the comment is
    // written. It can lag behind the awaited call, so the check waits for it.
    TRY_COMPARE(v.stored(u"exploreVideos/a"_s).value("commentCount").asInt(), qint64(2));
    // Only the author takes a comment away.
    QVERIFY_THROWS_EXCEPTION(std::exception, await(v.service.deleteComment(u"a"_s, one.at(0).id)));
    // ada is still signed in and the newest comment is hers, so this one is allowed. The refused
    // deletion left the other comment in place, and the count goes from 2 to 1.
    await(v.service.deleteComment(u"a"_s, both.at(0).id));
    TRY_COMPARE(v.stored(u"exploreVideos/a"_s).value("commentCount").asInt(), qint64(1));
  }

  // The cloud takes every reaction the picker offers (and nothing else, by its rules).
  void everyReactionOfThePickerIsOneTheCloudTakes() {
    Videos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.bed.signInAs(u"bola"_s);
    for (const FlowReactionType &type : FlowReactionType::all()) {
      // The reaction document is named after the user, so each round replaces the type stored by
      // the round before. Reading it back shows that the cloud accepted this id.
      await(v.service.setReaction(v.record(u"a"_s), type.id));
      QCOMPARE(v.stored(u"exploreVideos/a/reactions/"_s + v.bola).value("type").asString(), type.id);
    }
  }

  void reactorsComeLatestFirstWithTheirNames() {
    Videos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    const QString carl = v.bed.ensureAccount(u"carl"_s);
    await(v.bed.admin().doc(u"users/"_s + v.bola).set({{"displayName", "Bola B"}, {"photoURL", "https://p/b.jpg"}}));
    // A display name made from a phone number must not be shown; the expected list has "Talvik
    // user" in its place.
    await(v.bed.admin().doc(u"users/"_s + carl).set({{"displayName", "phone-2348012345678"}}));
    // Writes the documents directly with fixed times. That makes the order certain and allows a
    // reaction by a uid that has no account.
    const auto react = [&](const QString &uid, const QString &type, const QString &at) {
      await(v.bed.admin().doc(u"exploreVideos/a/reactions/"_s + uid).set({{"type", type}, {"updatedAt", at}}));
    };
    react(v.bola, u"love"_s, u"2026-01-12T10:00:00.000"_s);
    react(carl, u"sad"_s, u"2026-01-12T11:00:00.000"_s);
    react(u"nobody"_s, u"like"_s, u"2026-01-12T12:00:00.000"_s);  // a profile that is gone
    v.bed.signInAs(u"ada"_s);
    // Sorted by updatedAt, newest first: 12:00, 11:00, 10:00. A missing profile does not remove
    // the reaction here, it just takes the fallback name and no photo.
    const QList<FlowReactor> all = await(v.service.loadReactors(u"a"_s));
    QCOMPARE(all, (QList<FlowReactor>{{u"nobody"_s, u"like"_s, u"Talvik user"_s, {}},
                                      {carl, u"sad"_s, u"Talvik user"_s, {}},
                                      {v.bola, u"love"_s, u"Bola B"_s, u"https://p/b.jpg"_s}}));
    // Unlike the full list, this one leaves out the reactor whose profile is gone, so it starts
    // with the reaction of 11:00.
    const QList<FlowReactor> recent = await(v.service.recentReactors(u"a"_s));
    QCOMPARE(recent.size(), 2);
    QCOMPARE(recent.at(0).uid, carl);
    v.bed.signOut();  // a failed load is an empty strip
    QVERIFY(await(v.service.recentReactors(u"a"_s)).isEmpty());
  }

  void onlyTheOwnerSetsATitleAndItIsDrawnIntoAPicture() {
    Videos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    v.bed.signInAs(u"bola"_s);
    QCOMPARE(sentenceOf(v.service.setVideoTitle(v.record(u"a"_s), u"#FFFFFF"_s, u"Mine"_s)),
             u"Only the person who posted it can edit the title."_s);
    v.bed.signInAs(u"ada"_s);
    // The title is trimmed before it is measured. The leading space is not counted here, but the
    // 101 letters are still one too many.
    QCOMPARE(sentenceOf(v.service.setVideoTitle(v.record(u"a"_s), u"#FFFFFF"_s, u" "_s + QString(101, u'a'))),
             u"A title is at most 100 characters."_s);
    // 103 characters as typed, exactly 100 after trimming, so this is the longest title that is
    // accepted.
    await(v.service.setVideoTitle(v.record(u"a"_s), u"#123456"_s, u"  "_s + QString(100, u'a') + u" "_s));
    kit::Map video = v.stored(u"exploreVideos/a"_s);
    QCOMPARE(video.value("title").asString(), QString(100, u'a'));
    // The colour asked for was #123456 and white is stored, so a colour outside the accepted ones
    // is replaced without an error. #4CD964 further down is kept as given.
    QCOMPARE(video.value("titleColor").asString(), u"#FFFFFF"_s);
    const QString picture = video.value("titleImagePath").asString();
    // The path starts with the owner's folder and the video's id. What follows the underscore is
    // left open, so the test does not depend on how the file is made unique.
    QVERIFY2(picture.startsWith(u"flowTitles/"_s + v.ada + u"/a_"_s) && picture.endsWith(u".png"_s), qPrintable(picture));
    const QByteArray png = await(v.bed.storage().ref(picture).getData(10'000'000));
    QVERIFY(!QImage::fromData(png, "PNG").isNull());
    // The trailing Z marks the time as UTC, unlike the createdAt values of the fixtures, which
    // have no zone.
    QVERIFY(video.value("titleEditedAt").asString().endsWith(u'Z'));
    await(v.service.setVideoTitle(v.record(u"a"_s), u"#4CD964"_s, u"   "_s));  // cleared: no picture
    // Read again because `video` still holds the fields from before. Clearing the title empties
    // the picture's path but stores the new colour.
    video = v.stored(u"exploreVideos/a"_s);
    QCOMPARE(video.value("title").asString(), QString());
    QCOMPARE(video.value("titleImagePath").asString(), QString());
    QCOMPARE(video.value("titleColor").asString(), u"#4CD964"_s);
  }

  // One repost per person and source, at its one id, counted on the source by the cloud.
  void aRepostIsMadeOnceAtItsOneId() {
    Videos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s, {{"titleColor", "#FFC107"}, {"titleY", 0.3}});
    v.add(u"closed"_s, v.ada, u"2026-01-12T09:00:00.000"_s, {{"allowRepost", false}});
    v.add(u"down"_s, v.ada, u"2026-01-12T09:00:00.000"_s, {{"active", false}});
    // Read once and used for all the attempts below, so the later calls work with a record that
    // still shows no reposts. The refusal of a second repost must therefore come from what is
    // stored.
    const ExploreVideoRecord a = v.record(u"a"_s);
    QCOMPARE(sentenceOf(v.service.repostVideo(a)), u"Sign in to repost."_s);
    v.bed.signInAs(u"ada"_s);
    QCOMPARE(sentenceOf(v.service.repostVideo(a)), u"This is already your post."_s);
    v.bed.signInAs(u"bola"_s);
    QCOMPARE(sentenceOf(v.service.repostVideo(v.record(u"closed"_s))), u"This poster has not allowed reposting."_s);
    QCOMPARE(sentenceOf(v.service.repostVideo(v.record(u"down"_s))), u"This post is no longer available."_s);
    QCOMPARE(sentenceOf(v.service.repostVideo(a)), u"no error"_s);
    // The copy's id is made of the source's id and the user's uid, so a second attempt meets the
    // first copy instead of adding another.
    QCOMPARE(sentenceOf(v.service.repostVideo(a)), u"You have already reposted this."_s);
    const kit::Map copy = v.stored(u"exploreVideos/a_"_s + v.bola);
    QCOMPARE(copy.value("ownerId").asString(), v.bola);
    QCOMPARE(copy.value("repostOfVideoId").asString(), u"a"_s);
    QCOMPARE(copy.value("repostOfOwnerId").asString(), v.ada);
    QCOMPARE(copy.value("repostOfOwnerName").asString(), u"Ada"_s);
    QCOMPARE(copy.value("mediaUrl").asString(), u"https://media.test/a.mp4"_s);
    QCOMPARE(copy.value("titleY").asDouble(), 0.3);
    // The source allows reposts, yet the copy is stored with this off. The refusal in the next
    // step rests on it.
    QCOMPARE(copy.value("allowRepost").optBool(), std::optional<bool>(false));
    TRY_COMPARE(v.stored(u"exploreVideos/a"_s).value("repostCount").asInt(), qint64(1));
    // A repost cannot be reposted in turn.
    v.bed.signInAs(u"carl"_s);
    QCOMPARE(sentenceOf(v.service.repostVideo(v.record(u"a_"_s + v.bola))), u"This poster has not allowed reposting."_s);
    // Taken down, it may be made again.
    v.bed.signInAs(u"bola"_s);
    await(v.service.deleteExploreVideo(u"a_"_s + v.bola));
    QCOMPARE(sentenceOf(v.service.repostVideo(a)), u"no error"_s);
    // The new repost uses the same document id as the one taken down, so finding the document is
    // not enough: it has to be active again.
    QCOMPARE(v.stored(u"exploreVideos/a_"_s + v.bola).value("active").optBool(), std::optional<bool>(true));
    // The count must end at one, not two, after repost, removal and repost.
    TRY_COMPARE(v.stored(u"exploreVideos/a"_s).value("repostCount").asInt(), qint64(1));
  }

  // The report names the owner the video is stored with, whatever the record on screen says.
  void aReportNamesTheStoredOwner() {
    Videos v;
    v.add(u"a"_s, v.ada, u"2026-01-12T09:00:00.000"_s);
    // Not const, because the owner is changed below to make the record disagree with the stored
    // video.
    ExploreVideoRecord shown = v.record(u"a"_s);
    QCOMPARE(sentenceOf(v.service.reportExploreVideo(shown, u"spam"_s, {})), u"No authenticated user"_s);
    v.bed.signInAs(u"ada"_s);
    QCOMPARE(sentenceOf(v.service.reportExploreVideo(shown, u"spam"_s, {})), u"You cannot report your own video."_s);
    v.bed.signInAs(u"bola"_s);
    // From here the record and the cloud name different owners, and the report must name the
    // stored one.
    shown.ownerId = u"someoneElse"_s;
    await(v.service.reportExploreVideo(shown, u"scam_or_fraud"_s, u"  asks for money  "_s));
    const cloud::QuerySnapshot reports = await(v.bed.admin().collection(u"reports"_s).get());
    // One report in total also shows that the two refused attempts above stored nothing.
    QCOMPARE(reports.size(), 1);
    const kit::Map report = reports.docs().front().data();
    QCOMPARE(report.value("reportedUserId").asString(), v.ada);
    QCOMPARE(report.value("details").asString(), u"asks for money"_s);
    QCOMPARE(report.value("messagePreview").asString(), u"Flow video by Ada"_s);
    QCOMPARE(report.value("type").asString(), u"explore_video"_s);
  }
};

// The class has Q_OBJECT and is declared in a .cpp file, so its generated moc code has to be
// included here, after the class is complete.
TALVIK_TEST(ExploreServiceTest)
#include "tst_explore_service.moc"
