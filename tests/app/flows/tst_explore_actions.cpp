// What a user does to the Flow screen's pages, through the screen over the test cloud: the more sheet
// and its entries, one download or share at a time, reactions (double tap, picker, failures), the
// report sheet, repost, delete, buy, and the picture posts' likes.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/common/busy_button.h"
#include "app/common/files/saved_location.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "app/feed/post/feed_post_screen.h"
#include "app/flows/composer/explore_composer_screen.h"
#include "app/flows/explore_upload_manager.h"
#include "app/flows/edit_title_sheet.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/video_playback_focus.h"
#include "app/flows/explore_report_sheet.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/pager/explore_post_page.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "app/shell/screen_context_service.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/media_fakes.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace explore_actions_tests {

// A transfer the test finishes by hand.
struct HeldTransfers {
  // One transfer the screen asked for, kept with the progress callback the screen handed over, so
  // a test can report progress on its behalf. `text` stays empty for a download.
  struct Call {
    QString kind, fileName, text, videoId;
    ExploreTransferProgress progress;
  };
  QList<Call> calls;
  // Each new transfer of a kind replaces its completer, so a test finishes the latest one. Both
  // are null until the screen has asked for a transfer, so complete them after the tap that starts
  // it. For a share, true means the link was copied and false that a share sheet opened.
  std::unique_ptr<kit::Completer<bool>> shareDone;
  std::unique_ptr<kit::Completer<QString>> downloadDone;

  // The two functions the screen runs in place of real transfers, download first and share second.
  // Both record the call and hand back a future that stays pending until the test completes it.
  // They capture `this`, so they must be uninstalled before this object goes away.
  ExploreScreen::Transfers transfers() {
    return {[this](QString name, ExploreTransferProgress progress, QString id) -> kit::Task<QString> {
              calls << Call{u"download"_s, name, {}, id, progress};
              downloadDone = std::make_unique<kit::Completer<QString>>();
              return downloadDone->future();
            },
            [this](QString name, QString text, ExploreTransferProgress progress, QString id) -> kit::Task<bool> {
              calls << Call{u"share"_s, name, text, id, progress};
              shareDone = std::make_unique<kit::Completer<bool>>();
              return shareDone->future();
            }};
  }
};

// The setting the tests share: a test cloud on a fake clock with Ada signed in as the viewer and
// Bola as the other person. Tests write their videos and posts first, then call open(), since the
// screen lists what the cloud holds at that time.
struct Actions {
  Actions() : f(CloudTestbedOptions{.fakeClock = true}) {
    ada = f.bed.ensureAccount(u"ada"_s);
    bola = f.bed.ensureAccount(u"bola"_s);
    f.bed.signInAs(u"ada"_s);
    // The route observer and the transfers belong to the whole process, not to this fixture, so
    // both are undone in the destructor.
    f.nav->addObserver(&talvikRouteObserver());
    ExploreScreen::setTransfers(held.transfers());
    SavedLocation::takeRecent();  // a save of an earlier test must not name its file here
  }
  // The page is deleted first, while the transfers, the navigator and the cloud it may use are
  // still there. The rest clears state shared by the whole process, which would otherwise carry
  // over into the next test.
  ~Actions() {
    if (f.page) delete f.page.data();
    ExploreScreen::setTransfers(std::nullopt);
    f.nav->removeObserver(&talvikRouteObserver());
    FlowHandoff::clear();
    MediaFocusService::reset();
    VideoPlaybackFocus::reset();
  }
  static QUrl url(const QString &id) { return QUrl(u"https://media.test/"_s + id + u".mp4"_s); }
  // Writes a video created at 10:`minute` on a fixed day. Flow lists the newest first, so the
  // highest minute lands on page 0: with v0 at minute 0 and v1 at minute 1, page 0 is v1 and page
  // 1 is v0.
  void video(const QString &id, int minute, const QString &owner, const kit::Map &extra = {}) {
    kit::Map doc{{u"ownerId"_s, owner}, {u"ownerName"_s, owner == ada ? u"Ada"_s : u"Bola"_s},
                 {u"mediaUrl"_s, url(id).toString()},
                 {u"createdAt"_s, u"2026-03-01T10:%1:00.000"_s.arg(minute, 2, 10, QLatin1Char('0'))},
                 {u"active"_s, true}, {u"viewCount"_s, 0}, {u"allowRepost"_s, true}};
    // The extras go in last, so a test can replace a default as well as add a field; a blank
    // `ownerName`, for one, takes the place of the usual name.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(doc));
    // The test's video playback is given the same address as the document carries, so the two must
    // be built by the same url().
    f.bed.videoPlayback().sources.insert(url(id), 9000);
  }
  // Writes one of Bola's picture posts. Its time is UTC with a trailing Z, unlike the videos'
  // zoneless times, and its three likes are the starting count that pictureLikes works from.
  void post(const QString &id, const QString &createdAtUtc, const kit::Map &extra = {}) {
    kit::Map doc{{u"authorId"_s, bola}, {u"authorName"_s, u"Bola"_s}, {u"text"_s, u"pics"_s},
                 {u"imageUrls"_s, kit::List{u"https://media.test/"_s + id + u".jpg"_s}}, {u"flowKind"_s, u"images"_s},
                 {u"createdAt"_s, createdAtUtc}, {u"active"_s, true}, {u"likeCount"_s, 3}};
    for (const auto &e : extra) doc.insert(e.key, e.value);
    kit::test::await(f.bed.admin().doc(u"feedPosts/"_s + id).set(doc));
  }
  // Opens Flow and waits for its first items. At least one video or post must be stored before,
  // because an empty list never meets the condition and the wait runs out.
  ExploreScreen *open() {
    screen = f.open<ExploreScreen>([] { return new ExploreScreen(ExploreScreenOptions{}); });
    // QVERIFY returns nothing when it fails, which does not compile in a function that returns a
    // pointer, so it sits in a lambda of its own. A failure is recorded, but only the lambda ends
    // there and open() goes on.
    [&] { QVERIFY(waitUntil([this] { return !screen->isLoading() && screen->itemCount() > 0; })); }();
    runQueuedWork();
    return screen;
  }
  // Null when the page at that index is of the other kind, so a test must know whether a video or
  // a picture post stands there.
  ExploreVideoPage *videoPage(int index) const { return qobject_cast<ExploreVideoPage *>(screen->pageWidget(index)); }
  ExplorePostPage *postPage(int index) const { return qobject_cast<ExplorePostPage *>(screen->pageWidget(index)); }
  kit::Route *top() const { return f.nav->current(); }
  void turnTo(int index) {
    screen->findChild<kit::PageView *>(u"flowPager"_s)->jumpToPage(index);
    runQueuedWork();
  }
  void tapMore(int index) {
    QTest::mouseClick(videoPage(index)->findChild<SideAction *>(u"flowMore"_s), Qt::LeftButton);
    runQueuedWork();
  }
  // The entries of the sheet on top, in the order they are found, so this has to be read while the
  // sheet is still open.
  QStringList pills() const {
    QStringList out;
    for (QPushButton *b : top()->widget()->findChildren<QPushButton *>(u"waterPill"_s)) out << b->text();
    return out;
  }
  // Presses an entry of the sheet on top by its text. When there is no such entry, the check ends
  // this helper and not the calling test, which runs on with the failure recorded.
  void choose(const QString &pill) {
    QPushButton *b = buttonWithText(top()->widget(), pill);
    QVERIFY2(b, qPrintable(pill));
    b->click();
    runQueuedWork();
  }
  // Opens the picker from the page's reaction button and presses the cell of the given type.
  // Picking the type that is already set removes it, so the result depends on the reaction held
  // before.
  void react(int index, const QString &typeId) {
    videoPage(index)->reactionAction()->click();
    runQueuedWork();
    for (ReactionCell *cell : top()->widget()->findChildren<ReactionCell *>())
      if (cell->reaction().id == typeId) {
        // The search ends with the click: the picker may close while the queued work runs, and the
        // cells still in the list could then be gone.
        cell->click();
        runQueuedWork();
        return;
      }
    QFAIL("no such reaction in the picker");
  }
  // The reaction as the cloud holds it, read with admin rights past the screen and its cache. No
  // document means no reaction. Compare it with shownReaction(), which may be ahead of it while a
  // write is on its way.
  std::optional<QString> storedReaction(const QString &videoId, const QString &who) {
    const auto doc = kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + videoId + u"/reactions/"_s + who).get());
    if (!doc.exists()) return std::nullopt;
    return doc.get(u"type"_s).asString();
  }
  // The listed ids in page order. Once the timeline has started over, an id appears once for each
  // pass.
  QStringList ids() const {
    QStringList out;
    for (int i = 0; i < screen->itemCount(); ++i) out << screen->itemId(i);
    return out;
  }
  // The texts of the labels on the top route.
  QStringList labels() const {
    QStringList out;
    for (QLabel *l : top()->widget()->findChildren<QLabel *>()) out << l->text();
    return out;
  }
  std::optional<QString> shownReaction(int index) const { return videoPage(index)->state().myReaction; }
  // Queued work runs before the read, so a message raised by the step just taken is seen. This
  // also lets a completed transfer reach the screen, which the checks after a snack() call count
  // on.
  QString snack() {
    runQueuedWork();
    return f.snackText(u'|');
  }

  // Members are destroyed in reverse order, so `held` goes before `f`. That is why the
  // destructor's body has to delete the page and uninstall the transfers itself.
  AppScreenFixture f;
  HeldTransfers held;
  QString ada, bola;
  // Borrowed, and null until open() or a test sets it. The helpers that reach pages go through it,
  // so they cannot be used earlier.
  ExploreScreen *screen = nullptr;
};

// The view of type T on the top route: the route's own widget or one inside it.
template <class T>
T *onTop(kit::Navigator &nav) {
  // findChild looks at descendants and not at the widget itself, so the route's own widget is
  // tried first. Null when neither is a T.
  QWidget *w = nav.current()->widget();
  if (auto *t = qobject_cast<T *>(w)) return t;
  return w->findChild<T *>();
}

}  // namespace explore_actions_tests

using explore_actions_tests::onTop;

using explore_actions_tests::Actions;

// Each test builds its own Actions, acts through the buttons a user would press, and then compares
// what the page shows with what the cloud stores. A plain check right after a step demands that
// the change shows at once; a QTRY check allows for a round trip to the cloud.
class ExploreActionsTest : public QObject {
  Q_OBJECT
 private slots:
  // The owner's sheet has five entries ending in "Delete video"; anyone else's four ending in "Report".
  // A title of only spaces offers "Add a title".
  void theMoreSheetFollowsOwnership_data() {
    QTest::addColumn<bool>("mine");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");
    // The three entries both kinds of sheet begin with. The whole list is compared, so order and
    // count matter as well as the words.
    const QStringList common{u"Send in a chat"_s, u"Share"_s, u"Save to phone"_s};
    QTest::newRow("someone else's") << false << u"Hi"_s << (common + QStringList{u"Report"_s});
    QTest::newRow("mine, titled") << true << u"Hi"_s << (common + QStringList{u"Edit title"_s, u"Delete video"_s});
    QTest::newRow("mine, blank title") << true << u"   "_s
                                       << (common + QStringList{u"Add a title"_s, u"Delete video"_s});
  }
  void theMoreSheetFollowsOwnership() {
    QFETCH(bool, mine);
    QFETCH(QString, title);
    Actions t;
    t.video(u"v1"_s, 1, mine ? t.ada : t.bola, {{u"title"_s, title}});
    t.open();
    t.tapMore(0);
    QCOMPARE(t.top()->name(), u"waterActionSheet"_s);
    QTEST(t.pills(), "entries");
    // Closing the sheet without a choice must leave no message.
    t.top()->close();
    runQueuedWork();
    QVERIFY(t.snack().isEmpty());
  }

  // One transfer at a time: the page shows the running one with its progress, a download asked for
  // meanwhile on another video is dropped without a word, and the busy mark clears however it ends.
  void oneTransferAtATime() {
    Actions t;
    // v1 is the newer, so it is page 0 and v0 is page 1. Its title of spaces counts as none, which
    // gives the untitled share text below.
    t.video(u"v0"_s, 0, t.bola);
    t.video(u"v1"_s, 1, t.bola, {{u"title"_s, u"   "_s}});
    t.open();
    t.tapMore(0);
    t.choose(u"Share"_s);
    QCOMPARE(t.held.calls.size(), 1);
    QCOMPARE(t.held.calls[0].fileName, u"talvik-flow-v1.mp4"_s);
    QCOMPARE(t.held.calls[0].text, u"Watch this on Talvik Flow: "_s + ExploreScreen::publicLink(u"v1"_s));
    QVERIFY(ExploreScreen::publicLink(u"v1"_s).endsWith(u"/flow/v1"_s));
    QCOMPARE(t.screen->busyTransfer(), std::optional<QString>(u"v1"_s));
    QVERIFY(t.videoPage(0)->state().busy);
    // 0.456 is 45.6 percent, shown rounded as 46% in place of the button's usual label.
    t.held.calls[0].progress(0.456);
    runQueuedWork();
    QCOMPARE(t.videoPage(0)->findChild<SideAction *>(u"flowMore"_s)->labelText(), u"46%"_s);

    // The busy mark belongs to the video and not to the screen: v1's share is still running, yet
    // v0's page shows nothing of it.
    t.turnTo(1);
    QVERIFY(!t.videoPage(1)->state().busy);
    t.tapMore(1);
    t.choose(u"Save to phone"_s);
    QCOMPARE(t.held.calls.size(), 1);  // dropped, not queued
    QVERIFY(t.snack().isEmpty());

    t.held.shareDone->complete(false);  // the share sheet opened: nothing to say
    runQueuedWork();
    QCOMPARE(t.screen->busyTransfer(), std::nullopt);
    QCOMPARE(t.screen->transferProgress(), std::nullopt);
    QVERIFY(t.snack().isEmpty());

    // The same request that was dropped a moment ago is taken now, which shows that the finished
    // share has freed the slot.
    t.tapMore(1);
    t.choose(u"Save to phone"_s);
    QCOMPARE(t.held.calls.size(), 2);
    // A saved file is named talvik-explore-<id>.mp4, while a shared one is named
    // talvik-flow-<id>.mp4.
    QCOMPARE(t.held.calls[1].fileName, u"talvik-explore-v0.mp4"_s);
    QCOMPARE(t.screen->busyTransfer(), std::optional<QString>(u"v0"_s));
    t.held.downloadDone->complete(u"/tmp/talvik-explore-v0.mp4"_s);
    QCOMPARE(t.snack(), u"Video saved to your gallery."_s);
    QCOMPARE(t.screen->busyTransfer(), std::nullopt);
  }

  // A titled share carries the title over the link; a copied link says so; failures have their words.
  void shareAndDownloadOutcomes() {
    Actions t;
    // The spaces around the title are trimmed before it goes into the text.
    t.video(u"v1"_s, 1, t.bola, {{u"title"_s, u" Jollof night "_s}});
    t.open();
    t.tapMore(0);
    t.choose(u"Share"_s);
    QCOMPARE(t.held.calls[0].text, u"Jollof night\n\nWatch on Talvik Flow: "_s + ExploreScreen::publicLink(u"v1"_s));
    t.held.shareDone->complete(true);
    QCOMPARE(t.snack(), u"Link copied. Paste it anywhere to share this video."_s);
    // The old message is cleared so that the next check cannot pass on it.
    t.f.clearSnacks();

    t.tapMore(0);
    t.choose(u"Share"_s);
    // The second share made a new completer, so this fails that share and not the one already
    // completed.
    t.held.shareDone->completeError(kit::UserError(u"No room."_s));
    QVERIFY2(t.snack().contains(u"Could not share this video."_s), qPrintable(t.snack()));
    QCOMPARE(t.screen->busyTransfer(), std::nullopt);
    t.f.clearSnacks();

    // That the sheet's entry starts a download here also shows that the failed share did not leave
    // the screen busy.
    t.tapMore(0);
    t.choose(u"Save to phone"_s);
    t.held.downloadDone->completeError(kit::UserError(u"No room."_s));
    QVERIFY2(t.snack().contains(u"Could not download this video."_s), qPrintable(t.snack()));
    QCOMPARE(t.screen->busyTransfer(), std::nullopt);
  }

  // A double tap loves once and never takes it away, even before the stored reaction was read; the
  // picker changes it, and the current one picked again removes it.
  void reactionsFromTheDoubleTapAndThePicker() {
    Actions t;
    t.video(u"v1"_s, 1, t.bola);
    t.open();
    // The cache holds an optional inside an optional. An empty outer one means the reaction has
    // not been read yet; an empty inner one means it was read and there is none. The wait is for
    // the first, the next line checks the second.
    QTRY_VERIFY(t.screen->cachedReaction(u"v1"_s).has_value());
    QCOMPARE(*t.screen->cachedReaction(u"v1"_s), std::nullopt);
    t.videoPage(0)->doubleTap(QPointF(100, 100));
    QCOMPARE(t.shownReaction(0), std::optional<QString>(u"love"_s));  // at once
    // The page changed at once, but the write reaches the cloud later, so this check has to wait.
    QTRY_COMPARE(t.storedReaction(u"v1"_s, t.ada), std::optional<QString>(u"love"_s));
    t.videoPage(0)->doubleTap(QPointF(100, 100));
    runQueuedWork();
    QCOMPARE(t.storedReaction(u"v1"_s, t.ada), std::optional<QString>(u"love"_s));
    QVERIFY(t.videoPage(0)->reactorStrip());

    // The picker lists the whole table in order with the current one marked; closed, it changes nothing.
    t.videoPage(0)->reactionAction()->click();
    runQueuedWork();
    QStringList order, chosen;
    for (ReactionCell *cell : t.top()->widget()->findChildren<ReactionCell *>()) {
      order << cell->reaction().id;
      if (cell->isSelectedReaction()) chosen << cell->reaction().id;
    }
    QStringList table;
    for (const FlowReactionType &type : FlowReactionType::all()) table << type.id;
    QCOMPARE(order, table);
    // A fixed count, so adding or removing a reaction type means changing this number too.
    QCOMPARE(table.size(), 18);
    QCOMPARE(chosen, QStringList{u"love"_s});
    t.top()->close();
    runQueuedWork();
    QCOMPARE(t.shownReaction(0), std::optional<QString>(u"love"_s));

    // A different type replaces the old one: each person has a single reaction document under the
    // video, named by their own id.
    t.react(0, u"like"_s);
    QCOMPARE(t.shownReaction(0), std::optional<QString>(u"like"_s));
    QTRY_COMPARE(t.storedReaction(u"v1"_s, t.ada), std::optional<QString>(u"like"_s));
    // Choosing the current type again takes it off, and the document itself is gone afterwards,
    // not just emptied.
    t.react(0, u"like"_s);
    QCOMPARE(t.shownReaction(0), std::nullopt);
    QTRY_COMPARE(t.storedReaction(u"v1"_s, t.ada), std::nullopt);
    QVERIFY(t.snack().isEmpty());
  }

  // A love already stored is read before a double tap writes, so the double tap leaves it.
  void aDoubleTapBeforeTheLoadKeepsAStoredLove() {
    Actions t;
    t.video(u"v1"_s, 1, t.bola);
    kit::test::await(t.f.bed.admin().doc(u"exploreVideos/v1/reactions/"_s + t.ada).set({{u"type"_s, u"love"_s}}));
    // The screen is opened without open(), which would wait for loading to end. Here the double
    // tap has to come as soon as page 0 exists. `screen` is set by hand because videoPage() reads
    // it.
    t.screen = t.f.open<ExploreScreen>([] { return new ExploreScreen(ExploreScreenOptions{}); });
    QTRY_VERIFY(t.videoPage(0));
    t.videoPage(0)->doubleTap(QPointF(50, 50));
    QTRY_COMPARE(t.shownReaction(0), std::optional<QString>(u"love"_s));
    runQueuedWork();
    QCOMPARE(t.storedReaction(u"v1"_s, t.ada), std::optional<QString>(u"love"_s));
  }

  // A failed write puts back what was shown before it, none included, and says so.
  void aFailedReactionIsTakenBack_data() {
    QTest::addColumn<QString>("before");  // empty: none
    QTest::newRow("from none") << QString();
    QTest::newRow("from love") << u"love"_s;
  }
  void aFailedReactionIsTakenBack() {
    QFETCH(QString, before);
    Actions t;
    t.video(u"v1"_s, 1, t.bola);
    // Stored before the screen opens, so that the screen reads it as the reaction to go back to.
    if (!before.isEmpty())
      kit::test::await(t.f.bed.admin().doc(u"exploreVideos/v1/reactions/"_s + t.ada).set({{u"type"_s, before}}));
    t.open();
    const std::optional<QString> was = before.isEmpty() ? std::nullopt : std::optional<QString>(before);
    // The earlier reaction must have been read before the write fails, or there would be nothing
    // known to put back.
    QTRY_VERIFY(t.screen->cachedReaction(u"v1"_s).has_value());
    QCOMPARE(t.shownReaction(0), was);
    // Signing out after the page has loaded makes the write fail while the page still stands.
    t.f.bed.signOut();
    t.react(0, u"laugh"_s);
    QTRY_COMPARE(t.shownReaction(0), was);
    QVERIFY2(t.snack().contains(u"Could not save your reaction."_s), qPrintable(t.snack()));
  }

  // The report sheet sends its reason and details as typed; closed, it sends nothing.
  void reportingAVideo() {
    Actions t;
    t.video(u"v1"_s, 1, t.bola);
    t.open();
    t.tapMore(0);
    t.choose(u"Report"_s);
    QCOMPARE(t.top()->name(), u"exploreReportSheet"_s);
    t.top()->close();
    runQueuedWork();
    // Checked before the real report is sent, so the count of one further down can come only from
    // the submitted sheet.
    QCOMPARE(int(kit::test::await(t.f.bed.admin().collection(u"reports"_s).get()).docs().size()), 0);
    QVERIFY(t.snack().isEmpty());

    t.tapMore(0);
    t.choose(u"Report"_s);
    auto *sheet = onTop<ExploreReportSheet>(*t.f.nav);
    QVERIFY(sheet);
    QCOMPARE(sheet->reasonBox()->currentText(), u"Spam"_s);
    QCOMPARE(sheet->detailsField()->placeholderText(), u"Optional context for review"_s);
    // Index 2 is "Scam or fraud", stored as the code scam_or_fraud and not as the label shown.
    // Details left blank are stored as an empty string.
    sheet->reasonBox()->setCurrentIndex(2);
    sheet->submitButton()->click();
    QTRY_COMPARE(t.snack(), u"Report submitted."_s);
    const auto reports = kit::test::await(t.f.bed.admin().collection(u"reports"_s).get()).docs();
    QCOMPARE(int(reports.size()), 1);
    QCOMPARE(reports.front().get(u"reason"_s).asString(), u"scam_or_fraud"_s);
    QCOMPARE(reports.front().get(u"details"_s).asString(), QString());
    // The report names the owner of the video, not the person who sent it.
    QCOMPARE(reports.front().get(u"reportedUserId"_s).asString(), t.bola);
  }

  // The reason codes as sent, and details kept to 500 characters.
  void theReportSheetsChoices() {
    QStringList shown, codes;
    // Both lists grow in the same pass, so the label and the code at one index belong together.
    for (const auto &[label, code] : ExploreReportSheet::reasons()) shown << label, codes << code;
    QCOMPARE(shown, (QStringList{u"Spam"_s, u"Harassment"_s, u"Scam or fraud"_s, u"Inappropriate content"_s, u"Other"_s}));
    QCOMPARE(codes, (QStringList{u"spam"_s, u"harassment"_s, u"scam_or_fraud"_s, u"inappropriate_content"_s, u"other"_s}));
    ExploreReportSheet sheet;
    // 600 characters go in and 500 come out. The limit is read from the submission, so it covers
    // what would be sent, whatever the field shows.
    sheet.detailsField()->setPlainText(QString(600, u'x'));
    QCOMPARE(sheet.submission().details.size(), 500);
  }

  // A repost credits the owner; the second is refused in the service's own words.
  void repostingCreditsTheOwner() {
    Actions t;
    // A blank owner name cannot be credited, so the message falls back to "the original poster".
    t.video(u"v1"_s, 1, t.bola, {{u"ownerName"_s, u"  "_s}});
    t.open();
    QTest::mouseClick(t.videoPage(0)->findChild<SideAction *>(u"flowRepost"_s), Qt::LeftButton);
    QTRY_COMPARE(t.snack(), u"Reposted, credited to the original poster."_s);
    // The repost's id is the video's id, an underscore and the reposter's id. A second repost by
    // the same person would need the same document, and it is refused.
    QVERIFY(kit::test::await(t.f.bed.admin().doc(u"exploreVideos/v1_"_s + t.ada).get()).exists());
    t.f.clearSnacks();
    QTest::mouseClick(t.videoPage(0)->findChild<SideAction *>(u"flowRepost"_s), Qt::LeftButton);
    QTRY_VERIFY(!t.snack().isEmpty());
    // The refusal has to read as a plain sentence, without the "Exception: " prefix of a raw
    // error.
    QVERIFY2(!t.snack().contains(u"Reposted"_s) && !t.snack().contains(u"Exception: "_s), qPrintable(t.snack()));
  }

  // Deleting asks first; yes takes every listed copy of the video away (its repost stays).
  void deletingAVideo() {
    Actions t;
    // Newest first, the list is v2, r1, v0, so page 0 is Ada's own v2 and its sheet offers the
    // delete entry.
    t.video(u"v0"_s, 0, t.ada);
    t.video(u"r1"_s, 1, t.bola, {{u"repostOfVideoId"_s, u"v0"_s}, {u"repostOfOwnerId"_s, t.ada}});
    t.video(u"v2"_s, 2, t.ada);
    t.open();
    QCOMPARE(t.screen->itemId(0), u"v2"_s);
    t.tapMore(0);
    t.choose(u"Delete video"_s);
    QVERIFY(buttonWithText(t.top()->widget(), u"Cancel"_s));
    buttonWithText(t.top()->widget(), u"Cancel"_s)->click();
    runQueuedWork();
    QCOMPARE(t.screen->itemId(0), u"v2"_s);
    // Cancelling must leave the stored video active as well as keep it in the list.
    QVERIFY(kit::test::await(t.f.bed.admin().doc(u"exploreVideos/v2"_s).get()).get(u"active"_s).asBool());

    t.tapMore(0);
    t.choose(u"Delete video"_s);
    QVERIFY(t.labels().contains(u"This removes it from Flow for everyone."_s));
    buttonWithText(t.top()->widget(), u"Delete"_s)->click();
    QTRY_VERIFY(!t.ids().contains(u"v2"_s));
    // Deleting switches `active` off and leaves the document in place, so it can still be read
    // with admin rights.
    QVERIFY(!kit::test::await(t.f.bed.admin().doc(u"exploreVideos/v2"_s).get()).get(u"active"_s).asBool());
    // The deleted video's player is let go, and r1, which moves up to page 0, gets one of its own.
    QVERIFY(!t.screen->playerOf(u"v2"_s));
    QCOMPARE(t.screen->itemId(0), u"r1"_s);
    QVERIFY(t.screen->playerOf(u"r1"_s));
  }

  // On a timeline that has started over, both passes lose their copy, and the page keys stay whole.
  void deletingFromALoopedTimeline() {
    Actions t;
    // Six videos list as v5, v4, v3, v2, v1, v0 on pages 0 to 5. Going to page 4, near the end,
    // adds a second pass on pages 6 to 11.
    for (int m = 0; m < 6; ++m) t.video(u"v%1"_s.arg(m), m, t.ada);
    t.open();
    t.turnTo(4);
    QTRY_COMPARE(t.screen->itemCount(), 12);
    QCOMPARE(t.screen->itemId(4), u"v1"_s);
    t.tapMore(4);
    t.choose(u"Delete video"_s);
    buttonWithText(t.top()->widget(), u"Delete"_s)->click();
    // v1 stood on pages 4 and 10 and both go, leaving ten. The pages behind move up: page 4 is now
    // v0, and page 5 is v5 of the second pass, whose key is still v5@1. The viewer stays at index
    // 4.
    QTRY_COMPARE(t.screen->itemCount(), 10);
    QVERIFY(!t.ids().contains(u"v1"_s));
    QCOMPARE(t.screen->itemId(4), u"v0"_s);
    QCOMPARE(t.screen->currentIndex(), 4);
    QCOMPARE(t.screen->pageKey(5), u"v5@1"_s);
    QVERIFY(t.snack().isEmpty());
  }

  // A video that is not for sale does nothing on buy; one that is opens the buy flow's confirmation.
  void buyingOnlyWhatIsForSale() {
    Actions t;
    // Page 1, being the older. A price alone gives no buy button; v1 has a business as well and
    // gets one.
    t.video(u"v0"_s, 0, t.bola, {{u"priceKobo"_s, 250000}});  // no business: not for sale
    t.video(u"v1"_s, 1, t.bola, {{u"priceKobo"_s, 250000}, {u"businessId"_s, u"biz1"_s}, {u"businessName"_s, u"Mama Put"_s},
                                 {u"title"_s, u" Jollof "_s}});
    t.open();
    t.turnTo(1);
    QVERIFY(!t.videoPage(1)->findChild<BuyNowButton *>());
    t.turnTo(0);
    auto *buy = t.videoPage(0)->findChild<BuyNowButton *>();
    QVERIFY(buy);
    QTest::mouseClick(buy, Qt::LeftButton);
    runQueuedWork();
    // 250000 kobo is shown as ₦2,500.00, and the title loses its outer spaces.
    QVERIFY2(t.labels().contains(u"Buy Jollof for \u20A62,500.00?"_s), qPrintable(t.labels().join(u'|')));
    buttonWithText(t.top()->widget(), u"Cancel"_s)->click();
    runQueuedWork();
    QVERIFY(t.snack().isEmpty());
  }

  // Into a chat goes the title over the link, with the video's card.
  void sendingAVideoIntoAChat() {
    Actions t;
    // The picker's row is titled with this name, and the chat has to exist before the sheet opens
    // for the row to be there.
    kit::test::await(t.f.bed.admin().doc(u"users/"_s + t.bola).set({{u"displayName"_s, u"Bola"_s}}, cloud::SetOptions::mergeAll()));
    const QString chatId = kit::test::await(ChatService().getOrCreateChat(t.bola));
    t.video(u"v1"_s, 1, t.bola, {{u"title"_s, u" Jollof "_s}});
    t.open();
    t.tapMore(0);
    t.choose(u"Send in a chat"_s);
    ChatPickerSheet *picker = nullptr;
    // The picker is looked for under the navigator and waited for until its one row is loaded,
    // since choosing a chat needs the rows.
    QTRY_VERIFY((picker = t.f.nav->findChild<ChatPickerSheet *>()) && picker->rowTitles() == QStringList{u"Bola"_s});
    picker->choose(chatId);
    picker->sendButton()->click();
    QTRY_COMPARE(t.snack(), u"Sent to Bola."_s);
    const auto messages = kit::test::await(t.f.bed.admin().collection(u"chats/"_s + chatId + u"/messages"_s).get()).docs();
    QCOMPARE(int(messages.size()), 1);
    const QString link = ExploreScreen::publicLink(u"v1"_s);
    // In a chat the title and the link are one line break apart, where the share text leaves an
    // empty line between them.
    QCOMPARE(messages.front().get(u"text"_s).asString(), u"Jollof\nWatch on Talvik Flow: "_s + link);
    const kit::Map card = messages.front().get(u"shareRef"_s).asMap();
    QCOMPARE(card.value(u"type"_s).asString(), u"flow"_s);
    QCOMPARE(card.value(u"id"_s).asString(), u"v1"_s);
    QCOMPARE(card.value(u"url"_s).asString(), link);
    QCOMPARE(card.value(u"title"_s).asString(), u"Jollof"_s);
  }

  // The owner's title: saved, read back into the page, and said.
  void addingATitle() {
    Actions t;
    t.video(u"v1"_s, 1, t.ada, {{u"title"_s, QString()}});
    t.open();
    t.tapMore(0);
    t.choose(u"Add a title"_s);
    EditTitleSheet *sheet = nullptr;
    // The inner brackets mark the assignment as meant. The sheet may open a little later, so it is
    // looked up again until it is there.
    QTRY_VERIFY((sheet = onTop<EditTitleSheet>(*t.f.nav)));
    sheet->field()->setPlainText(u"Suya time"_s);
    sheet->saveButton()->click();
    QTRY_COMPARE(t.snack(), u"Title saved. Downloads and shares now carry it."_s);
    // The page's own record has the new title without the screen being opened again.
    QCOMPARE(t.videoPage(0)->record().title, u"Suya time"_s);
  }

  // Comments open on the video; the owner's reactor strip opens everyone who reacted, anyone else's
  // opens nothing.
  void commentsAndReactorsSheets() {
    Actions t;
    // The reaction counts are written to match the reaction documents below. v0 is Bola's, on page
    // 1; v1 is Ada's, on page 0.
    t.video(u"v0"_s, 0, t.bola, {{u"reactionCounts"_s, kit::Map{{u"like"_s, 1}}}});
    t.video(u"v1"_s, 1, t.ada, {{u"reactionCounts"_s, kit::Map{{u"like"_s, 1}}}});
    kit::test::await(t.f.bed.admin().doc(u"users/"_s + t.bola).set({{u"displayName"_s, u"Bola"_s}}, cloud::SetOptions::mergeAll()));
    for (const QString &id : {u"v0"_s, u"v1"_s})
      kit::test::await(t.f.bed.admin().doc(u"exploreVideos/"_s + id + u"/reactions/"_s + t.bola).set(
          {{u"type"_s, u"like"_s}, {u"updatedAt"_s, u"2026-03-01T10:30:00.000"_s}}));
    t.open();
    // The strip loads its people after the page is shown, so the test waits for entries before
    // pressing it.
    QTRY_VERIFY(t.videoPage(0)->reactorStrip() && t.videoPage(0)->reactorStrip()->loaded() &&
                !t.videoPage(0)->reactorStrip()->entries().isEmpty());
    QTest::mouseClick(t.videoPage(0)->findChild<SideAction *>(u"flowComment"_s), Qt::LeftButton);
    runQueuedWork();
    QVERIFY(onTop<FlowCommentsSheet>(*t.f.nav));
    t.top()->close();
    runQueuedWork();
    QVERIFY(t.videoPage(0)->reactorStrip());
    QTest::mouseClick(t.videoPage(0)->reactorStrip(), Qt::LeftButton);
    runQueuedWork();
    QVERIFY(onTop<FlowReactorsSheet>(*t.f.nav));
    t.top()->close();
    runQueuedWork();
    t.turnTo(1);
    QTRY_VERIFY(t.videoPage(1)->reactorStrip() && !t.videoPage(1)->reactorStrip()->entries().isEmpty());
    QTest::mouseClick(t.videoPage(1)->reactorStrip(), Qt::LeftButton);
    runQueuedWork();
    // The top route is still the page itself, so no sheet was opened.
    QCOMPARE(t.top()->widget(), t.f.page.data());
  }

  // The round "Post to Flow" button stands over the page's corner; a repost's note and the caption stay
  // clear of it at any window width.
  void thePostButtonCoversNoRepostNote_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("narrow") << 360;
    QTest::newRow("phone") << 420;
    QTest::newRow("wide") << 900;
  }
  void thePostButtonCoversNoRepostNote() {
    QFETCH(int, width);
    Actions t;
    t.video(u"v1"_s, 1, t.bola,
            {{u"repostOfOwnerName"_s, u"Chidinma Okonkwo-Adebayo Enterprises"_s}, {u"repostOfOwnerId"_s, u"u-chidinma"_s},
             {u"caption"_s, u"A long caption about the fabric sale this weekend at the market, with prices and times."_s}});
    t.open();
    t.f.nav->window()->resize(width, 800);
    runQueuedWork();
    QWidget *button = t.screen->findChild<QToolButton *>(u"flowPostButton"_s);
    QLabel *note = t.videoPage(0)->findChild<QLabel *>(u"flowAuthorRepostText"_s);
    // The positions below mean something only if the widgets exist and the note is on view.
    QVERIFY(button && note && note->isVisible());
    QVERIFY(note->text().startsWith(u"Reposted from"_s));
    // The button and the note have different parents, so both are mapped to the screen's
    // coordinates before they are compared.
    const QRect buttonAt(button->mapTo(t.screen, QPoint()), button->size());
    const QRect noteAt(note->mapTo(t.screen, QPoint()), note->size());
    const QRect infoAt(t.videoPage(0)->findChild<QWidget *>(u"flowVideoInfo"_s)->mapTo(t.screen, QPoint()),
                       t.videoPage(0)->findChild<QWidget *>(u"flowVideoInfo"_s)->size());
    QVERIFY2(!buttonAt.intersects(noteAt), qPrintable(u"%1,%2 %3x%4"_s.arg(noteAt.x()).arg(noteAt.y()).arg(noteAt.width()).arg(noteAt.height())));
    QVERIFY(!buttonAt.intersects(infoAt));
  }

  // "Post to Flow" opens the composer by name; a post closes it with true and the list starts again.
  void postingRefreshesTheScreen() {
    Actions t;
    t.video(u"v1"_s, 1, t.bola);
    t.open();
    QTest::mouseClick(t.screen->findChild<QToolButton *>(u"flowPostButton"_s), Qt::LeftButton);
    runQueuedWork();
    QCOMPARE(t.top()->name(), u"ExploreComposerScreen"_s);
    QVERIFY(onTop<ExploreComposerScreen>(*t.f.nav));
    // The new video is stored while the composer is open, so it can show up only through a fresh
    // listing.
    t.video(u"v2"_s, 2, t.ada);
    // Closing with true stands in for a finished post. No upload is running here, so the list
    // starts again straight away.
    t.top()->close(kit::Value(true));
    QTRY_COMPARE(t.screen->itemId(0), u"v2"_s);
  }

  // The upload goes on after the composer closes: the list starts again once the video is stored,
  // and not after a failed upload.
  void postingListsTheVideoOnceItsUploadEnds_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("stored") << false;
    QTest::newRow("failed") << true;
  }
  void postingListsTheVideoOnceItsUploadEnds() {
    QFETCH(bool, fails);
    Actions t;
    t.video(u"v1"_s, 1, t.bola);
    t.open();
    QTest::mouseClick(t.screen->findChild<QToolButton *>(u"flowPostButton"_s), Qt::LeftButton);
    runQueuedWork();
    ExploreUploadManager &uploads = ExploreUploadManager::instance();
    // This marks an upload as running without sending anything. The manager is one for the whole
    // process, so its state has to be dismissed at the end.
    uploads.setBusy(true, u"Uploading…"_s);
    t.top()->close(kit::Value(true));
    runQueuedWork();
    QCOMPARE(t.screen->itemId(0), u"v1"_s);
    t.video(u"v2"_s, 2, t.ada);
    runQueuedWork();
    // v2 is already stored, yet the list must not have changed: while the upload runs, neither the
    // closed composer nor the new document starts it again.
    QCOMPARE(t.screen->itemId(0), u"v1"_s);
    if (fails) {
      uploads.fail(u"Could not post your video."_s);
      runQueuedWork();
      QCOMPARE(t.screen->itemId(0), u"v1"_s);
    } else {
      uploads.finish(u"Posted"_s);
      QTRY_COMPARE(t.screen->itemId(0), u"v2"_s);
      // Starting again also puts the viewer on the first page, where the new video is.
      QCOMPARE(t.screen->currentIndex(), 0);
    }
    uploads.dismiss();
  }

  // The product share sheet's Flow action opens the composer with the product filled in.
  void theComposerTakesAProduct() {
    Actions t;
    const destination::ExploreComposerPage page{
        .product = ExploreComposerProduct{u"biz1"_s, u"item9"_s, u"Jollof tray"_s, 150050}};
    // The destination is built directly, outside any navigator, so the screen has no parent and
    // the test deletes it.
    auto *screen = qobject_cast<ExploreComposerScreen *>(Destinations::builder(destination::exploreComposer, page)());
    QVERIFY(screen);
    // The price of 150050 is in kobo and the field takes whole naira, so it reads 1500 and the
    // last 50 kobo are not shown.
    QCOMPARE(screen->priceField()->text(), u"1500"_s);
    delete screen;
  }

  // A picture post opens as the single-post screen, and shares under its business's name.
  void openingAndSharingAPicturePost() {
    Actions t;
    t.post(u"p1"_s, u"2026-03-01T09:01:00.000Z"_s, {{u"businessId"_s, u"biz1"_s}, {u"businessName"_s, u"Mama Put"_s}});
    t.open();
    QTest::mouseClick(t.postPage(0)->findChild<SideAction *>(u"flowPostShare"_s), Qt::LeftButton);
    runQueuedWork();
    auto *share = onTop<FeedShareSheet>(*t.f.nav);
    QVERIFY(share);
    // The post is Bola's, but it was made for a business, so the message carries the business's
    // name.
    QVERIFY2(share->message().contains(u"Mama Put"_s), qPrintable(share->message()));
    t.top()->close();
    runQueuedWork();
    QTest::mouseClick(t.postPage(0)->findChild<SideAction *>(u"flowPostComment"_s), Qt::LeftButton);
    runQueuedWork();
    QTRY_VERIFY(onTop<FeedPostScreen>(*t.f.nav));
    // With the post screen on top, Flow has to know that it is no longer the one in use.
    QVERIFY(!t.screen->isActive());
  }

  // Likes on picture posts: shown at once with the count moved, a double tap only likes, and a plain
  // repost shares its source's like.
  void pictureLikes() {
    Actions t;
    t.post(u"p1"_s, u"2026-03-01T09:01:00.000Z"_s);
    // A minute newer than p1, so the repost is page 0 and its source page 1.
    t.post(u"p2"_s, u"2026-03-01T09:02:00.000Z"_s, {{u"repostOfPostId"_s, u"p1"_s}});
    t.open();
    QCOMPARE(t.screen->itemId(0), u"p2"_s);
    // The like is kept under the source's id, so p1 and p2 share one like.
    QCOMPARE(ExploreScreen::likeKeyOf(t.postPage(0)->post()), u"p1"_s);
    auto *like = t.postPage(0)->findChild<SideAction *>(u"flowPostLike"_s);
    QCOMPARE(like->labelText(), u"3"_s);
    QTest::mouseClick(like, Qt::LeftButton);
    runQueuedWork();
    QCOMPARE(like->labelText(), u"4"_s);
    QVERIFY(t.screen->postLiked(t.postPage(1)->post()));  // the reposted post reads liked too
    // p2's page was pressed, yet the document appears under p1.
    QTRY_VERIFY(kit::test::await(t.f.bed.admin().doc(u"feedPosts/p1/likes/"_s + t.ada).get()).exists());
    // A double tap on a liked post changes nothing: the count stays at 4. The button, pressed
    // again below, does take the like away and brings it back to 3.
    QTest::mouseDClick(t.postPage(0), Qt::LeftButton, {}, QPoint(100, 100));
    runQueuedWork();
    QCOMPARE(like->labelText(), u"4"_s);
    QTest::mouseClick(like, Qt::LeftButton);
    runQueuedWork();
    QCOMPARE(like->labelText(), u"3"_s);
    QTRY_VERIFY(!kit::test::await(t.f.bed.admin().doc(u"feedPosts/p1/likes/"_s + t.ada).get()).exists());
  }
};

TALVIK_TEST(ExploreActionsTest)
#include "tst_explore_actions.moc"
