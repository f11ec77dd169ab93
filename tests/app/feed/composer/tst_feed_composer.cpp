/*
 * Drives the real feed composer widget over a test cloud, from typing and attaching to what ends
 * up stored. Most tests sign someone in, open the composer in one of its modes (page, sheet or
 * inlined), act on its fields and buttons, await post(), and then read the feedPosts collection
 * back with admin rights. The signed-in person and the seeded business records decide what the
 * composer offers, so both have to be in place before it is opened. Stored posts are mostly polled
 * for, because a post can count as sent before the store has it.
 */
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/common/app_cloud.h"
#include "app/flows/explore_upload_manager.h"
#include "app/feed/feed_service.h"
#include "app/feed/composer/feed_composer.h"
#include "app/feed/composer/feed_format_bar.h"
#include "cloud/firestore/firestore_error.h"
#include "kit/clock.h"
#include "kit/platform_fakes.h"
#include "kit/video_compressor.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// Gives n one-letter words with a single blank between them, so a test can set an exact word
// count: composerWords(3) is "w w w".
QString composerWords(int n) {
  QStringList w;
  for (int i = 0; i < n; ++i) w << u"w"_s;
  return w.join(u' ');
}

// Stores the display name before signing in, so the app finds it there from the start. "ada"
// becomes "Ada"; the name must not be empty, since its first letter is changed in place. Merging
// leaves the account's other user fields alone. Returns the person's uid.
QString composerSignIn(AppTestbed &bed, const QString &name) {
  const QString uid = bed.ensureAccount(name);
  QString shown = name;
  shown[0] = shown[0].toUpper();
  kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{u"displayName"_s, shown}}, cloud::SetOptions::mergeAll()));
  return bed.signInAs(name);
}

// Reads the whole collection with admin rights, whoever wrote the posts, and puts the parts of a
// thread in order by threadIndex. The query itself asks for no order, so without the sort
// thread[0] need not be the first part.
QList<kit::Map> composerPosts(AppTestbed &bed) {
  const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection(u"feedPosts"_s).get());
  QList<kit::Map> out;
  for (const auto &d : all.docs()) out << d.data();
  std::sort(out.begin(), out.end(), [](const kit::Map &a, const kit::Map &b) {
    return a.value(u"threadIndex"_s).asInt() < b.value(u"threadIndex"_s).asInt();
  });
  return out;
}

// Encodes a plain green picture in memory, giving real JPEG bytes that a decoder accepts and whose
// size the test chooses.
QByteArray composerJpeg(int w, int h) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  image.save(&buffer, "JPEG", 80);
  return out;
}

// A verified business the signed-in person helps run, and one not yet verified.
void seedBusinesses(AppTestbed &bed, const QString &uid) {
  // Both businesses carry the same name and the person is active in both rosters. Their status is
  // the one difference, so a test that finds only biz1 has shown that the status counts.
  kit::test::await(bed.admin().doc(u"businessProfiles/biz1"_s).set(
      {{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Ada Bakes"_s}}));
  kit::test::await(bed.admin().doc(u"businessMembers/biz1/roster/"_s + uid).set(
      {{u"uid"_s, uid}, {u"status"_s, u"active"_s}}));
  kit::test::await(bed.admin().doc(u"businessProfiles/biz2"_s).set(
      {{u"status"_s, u"pending"_s}, {u"businessName"_s, u"Ada Bakes"_s}}));
  kit::test::await(bed.admin().doc(u"businessMembers/biz2/roster/"_s + uid).set(
      {{u"uid"_s, uid}, {u"status"_s, u"active"_s}}));
}

// Clips of a known length that go up as they are.
class ComposerClips : public kit::VideoCompressorFacility {
 public:
  // 125,400 ms is 125 whole seconds, which the composer should label 2:05.
  kit::Task<std::optional<qint64>> durationMs(QString) override { co_return qint64(125'400); }
  // Answers that nothing was compressed and writes no output file, so whoever calls it is left
  // with the picked clip itself.
  kit::Task<bool> compress(QString, kit::VideoPreset, QString, std::function<void(double)>,
                           std::shared_ptr<kit::CancelToken>) override {
    co_return false;
  }
  kit::Task<QByteArray> thumbnail(QString, int) override { co_return QByteArray(); }
};

}  // namespace

class FeedComposerTest : public QObject {
  Q_OBJECT
 private slots:
  // The full stop clings to the last word of the first run, so the text counts 600 + 650 = 1,250
  // words, 250 over the 1,000 a person may put in one part. It also gives the split a sentence end
  // to cut at.
  void overflowMovesIntoANewPart() {
    AppScreenFixture f;
    composerSignIn(f.bed, u"ada"_s);
    auto *c = f.open<FeedComposer>([] { return new FeedComposer(FeedComposerMode::page); });
    c->partField(0)->setPlainText(composerWords(600) + u". "_s + composerWords(650));
    QVERIFY(!c->postButton()->isEnabled());
    QCOMPARE(c->findChildren<QLabel *>(u"composerWordCount"_s).front()->text(), u"250 words over"_s);
    QCOMPARE(c->threadButton()->label(), u"Move the extra 250 words to a new post"_s);
    c->threadButton()->press();
    QCOMPARE(c->partCount(), 2);
    const int head = FeedService::wordCount(c->partField(0)->toPlainText());
    QVERIFY(head <= 1000);
    // Where the cut falls is left open. The test asks that the first part fits and that both
    // counts still add up to 1,250, so no word is lost or doubled.
    QCOMPARE(head + FeedService::wordCount(c->partField(1)->toPlainText()), 1250);
    QVERIFY(c->postButton()->isEnabled());
    QCOMPARE(c->postButton()->text(), u"Post all"_s);
    // Only later parts can be removed.
    QCOMPARE(c->findChildren<QToolButton *>(u"composerRemovePart"_s).size(), 1);
    // Focus moves through the event loop, so it is waited for; the active part is read after that.
    TRY_VERIFY(c->partField(1)->hasFocus());
    QCOMPARE(c->activePart(), 1);
  }

  void formatsAndMentionsGoToTheActivePart() {
    AppScreenFixture f;
    composerSignIn(f.bed, u"ada"_s);
    auto *c = f.open<FeedComposer>([] { return new FeedComposer(FeedComposerMode::sheet); });
    // Fields take keyboard focus only in an active window, and this test works on the part being
    // edited. The result of the wait is dropped because the checks further down fail by themselves
    // if the focus never comes.
    f.nav->activateWindow();
    (void)QTest::qWaitForWindowActive(f.nav.get());
    c->addPart();
    QPlainTextEdit *second = c->partField(1);
    second->setPlainText(u"make bold"_s);
    TRY_COMPARE(c->activePart(), 1);
    QTextCursor cursor = second->textCursor();
    // Selects characters 5 up to 9 of "make bold", which is the word "bold".
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    second->setTextCursor(cursor);
    c->toggleFormatting();
    auto *row = c->findChild<FeedFormatRow *>(u"feedFormatRow"_s);
    QVERIFY(row && row->isVisible());
    row->buttons()[0]->click();  // the row stays whole while its button acts
    QCOMPARE(second->toPlainText(), u"make **bold**"_s);
    QCOMPARE(c->partField(0)->toPlainText(), QString());
    QVERIFY(row->buttons()[0]->isActive());
    cursor = second->textCursor();
    // The caret goes to the end, position 13 of "make **bold**". The mention then adds a blank and
    // an @, which puts the caret at 15.
    cursor.movePosition(QTextCursor::End);
    second->setTextCursor(cursor);
    c->insertMention();
    QCOMPARE(second->toPlainText(), u"make **bold** @"_s);
    QCOMPARE(second->textCursor().position(), 15);
  }

  // Covers the inline composer's whole round: closed, opened by a click, posted as a thread,
  // closed and emptied again, then refused because the next post comes too soon.
  void inlineThreadPostsThenWaitsOutThePause() {
    AppScreenFixture f;
    composerSignIn(f.bed, u"ada"_s);
    int posted = 0;
    auto *c = f.open<FeedComposer>([&] { return new FeedComposer(FeedComposerMode::inlined, {}, [&] { ++posted; }); });
    f.nav->activateWindow();
    (void)QTest::qWaitForWindowActive(f.nav.get());
    QVERIFY(!c->expanded());
    // The click goes to the viewport because that is the child widget of a text edit that receives
    // mouse events.
    QTest::mouseClick(c->partField(0)->viewport(), Qt::LeftButton);
    TRY_VERIFY(c->expanded());
    c->partField(0)->setPlainText(u"first of two"_s);
    c->addPart();
    c->partField(1)->setPlainText(u"  "_s);
    QVERIFY(!c->canPost());  // a blank later part
    c->partField(1)->setPlainText(u"second of two"_s);
    QVERIFY(c->canPost());
    kit::test::await(c->post());
    QCOMPARE(posted, 1);
    QCOMPARE(c->partCount(), 1);
    QCOMPARE(c->partField(0)->toPlainText(), QString());
    QVERIFY(!c->expanded());
    // The store may lag behind post(), so the count is polled, each try reading the collection
    // anew. The thread is read once more when both parts are there.
    TRY_COMPARE(composerPosts(f.bed).size(), 2);
    const QList<kit::Map> thread = composerPosts(f.bed);
    QCOMPARE(thread[0].value(u"text"_s).asString(), u"first of two"_s);
    QCOMPARE(thread[1].value(u"threadCount"_s).asInt(), 2);
    QCOMPARE(thread[1].value(u"threadId"_s), thread[0].value(u"threadId"_s));

    QTest::mouseClick(c->partField(0)->viewport(), Qt::LeftButton);
    QVERIFY(c->expanded());
    // This follows the first post at once, so the pause is still running. A refused post must keep
    // the typed text, or the person would have to write it again.
    c->partField(0)->setPlainText(u"too soon"_s);
    kit::test::await(c->post());
    // The number of seconds depends on how long the test has taken so far, so only the words
    // around it are compared.
    QVERIFY2(c->error().startsWith(u"Wait "_s) && c->error().endsWith(u"s before posting again."_s), qPrintable(c->error()));
    QCOMPARE(c->partField(0)->toPlainText(), u"too soon"_s);
    QVERIFY(c->findChild<QLabel *>(u"composerRefusal"_s)->isVisible());
  }

  void postingAsAVerifiedBusiness() {
    AppScreenFixture f;
    const QString ada = composerSignIn(f.bed, u"ada"_s);
    seedBusinesses(f.bed, ada);
    auto *c = f.open<FeedComposer>([] { return new FeedComposer(FeedComposerMode::sheet); });
    // The businesses are looked up after the composer opens, so the offer is waited for before
    // anything is read from it.
    TRY_VERIFY(c->postAsOffered());
    QCOMPARE(c->postableBusinesses().size(), 1);  // the unverified one is never offered
    QCOMPARE(c->postableBusinesses().front().id, u"biz1"_s);
    c->partField(0)->setPlainText(u"A"_s);
    c->addPart();
    c->addPart();
    c->partField(1)->setPlainText(u" B "_s);
    c->partField(2)->setPlainText(u"C"_s);
    // Choosing a business folds the three parts into one: each is trimmed, so " B " becomes "B",
    // and they are joined with a blank line between them.
    c->selectBusiness(u"biz1"_s);
    QCOMPARE(c->partCount(), 1);
    QCOMPARE(c->partField(0)->toPlainText(), u"A\n\nB\n\nC"_s);
    QVERIFY(!c->threadButton()->isVisible());  // a business post is one post
    auto *hint = c->findChild<QLabel *>(u"composerPriceHint"_s);
    QCOMPARE(hint->text(), u"Add a price and readers get a Buy button."_s);
    c->priceField()->setText(u"1,500"_s);
    // One naira is 100 kobo, so "1,500" with its comma skipped is 150,000 kobo.
    QCOMPARE(c->priceKobo(), qint64(150000));
    QCOMPARE(hint->text(), u"Buyers pay ₦1,500 from their wallet straight to Ada Bakes."_s);
    // Back to oneself: the price goes, the merged text stays.
    c->selectBusiness({});
    QVERIFY(c->priceField()->text().isEmpty());
    QCOMPARE(c->partField(0)->toPlainText(), u"A\n\nB\n\nC"_s);
    c->selectBusiness(u"biz1"_s);
    // 2,500 words lie between the two limits: too many for a person at 1,000, allowed for a
    // business at 3,000.
    c->partField(0)->setPlainText(composerWords(2500));
    QVERIFY(c->canPost());  // 3,000 words a part for a business
    // Going back to oneself emptied the price, so it is typed again, this time without the comma.
    // The stored amount must come to the same 150,000 kobo.
    c->priceField()->setText(u"1500"_s);
    kit::test::await(c->post());
    QCOMPARE(c->error(), QString());
    TRY_COMPARE(composerPosts(f.bed).size(), 1);
    const kit::Map stored = composerPosts(f.bed).front();
    QCOMPARE(stored.value(u"businessId"_s).asString(), u"biz1"_s);
    QCOMPARE(stored.value(u"businessName"_s).asString(), u"Ada Bakes"_s);
    QCOMPARE(stored.value(u"priceKobo"_s).asInt(), 150000);
  }

  // Writes post documents straight to the store as the signed-in person, with no composer between,
  // so it is the server's rules that answer. Membership of biz1 is not enough: the name in the
  // post has to match the one in the business profile.
  void businessNamesComeFromTheServer() {
    AppTestbed bed;
    const QString ada = composerSignIn(bed, u"ada"_s);
    seedBusinesses(bed, ada);
    auto write = [&](const QString &name) {
      try {
        // The first three letters of the name go into the document id, giving p_Ada and p_Big. The
        // second write is thereby a new post too, not a change to the first one.
        kit::test::await(bed.firestore().doc(u"feedPosts/p_"_s + name.left(3)).set(
            {{u"authorId"_s, ada}, {u"authorName"_s, u"Talvik user"_s}, {u"authorPhotoUrl"_s, u""_s}, {u"text"_s, u"x"_s},
             {u"createdAt"_s, kit::isoUtc(kit::Clock::nowUtc())}, {u"active"_s, true}, {u"businessId"_s, u"biz1"_s},
             {u"businessName"_s, name}}));
      } catch (const cloud::FirestoreError &e) {
        return e.code();
      }
      return u"ok"_s;
    };
    QCOMPARE(write(u"Ada Bakes"_s), u"ok"_s);
    QCOMPARE(write(u"Big Bank"_s), u"permission-denied"_s);
  }

  void peopleWithoutABusinessNeverSeePostAs() {
    AppScreenFixture f;
    composerSignIn(f.bed, u"bola"_s);
    // A verified business exists, but Bola is in no roster, so what is tested is the missing
    // membership and not an empty collection.
    kit::test::await(f.bed.admin().doc(u"businessProfiles/biz1"_s).set({{u"status"_s, u"verified"_s}}));
    auto *c = f.open<FeedComposer>([] { return new FeedComposer(FeedComposerMode::sheet); });
    // The offer arrives some time after opening, as the business test shows. Checking for its
    // absence at once would prove nothing, so queued work gets its turn first.
    runQueuedWork();
    QVERIFY(!c->postAsOffered());
    QVERIFY(!c->findChild<QToolButton *>(u"composerPostAs"_s)->isVisible());
  }

  void picturesUpToFourAndTheUploadBar() {
    AppScreenFixture f;
    composerSignIn(f.bed, u"ada"_s);
    QTemporaryDir dir;
    QStringList files;
    // Six files, two more than a post takes. The second holds plain text under a .jpg name and
    // falls within the first four, so it is among those attached. Each file closes as its QFile
    // leaves the loop body, so the bytes are on disk before the composer reads them.
    for (int i = 0; i < 6; ++i) {
      const QString path = dir.filePath(u"p%1.jpg"_s.arg(i));
      QFile out(path);
      out.open(QIODevice::WriteOnly);
      out.write(i == 1 ? QByteArray("not a picture") : composerJpeg(60 + i, 40));
      files << path;
    }
    f.bed.fileDialogs().nextOpen = files;
    auto *c = f.open<FeedComposer>([] { return new FeedComposer(FeedComposerMode::sheet); });
    kit::test::await(c->pickImages());
    QCOMPARE(c->attachedPictures().size(), 4);
    TRY_COMPARE(f.snackText(), u"Added 4 of 6. A post takes up to 4 pictures."_s);
    QVERIFY(!c->findChild<QToolButton *>(u"composerPictures"_s)->isEnabled());
    QVERIFY(!c->findChild<QToolButton *>(u"composerVideo"_s)->isVisible());
    // The broken one still counts; its tile says so.
    int broken = 0;
    for (QLabel *tile : c->findChildren<QLabel *>(u"composerThumbnail"_s))
      if (tile->isVisible() && tile->property("broken").toBool()) ++broken;
    QCOMPARE(broken, 1);

    QList<double> seen;
    // Stands between the composer and the real upload: it reports the picture as half done, notes
    // what the composer then shows for the whole post, and passes the bytes on to storage. Where
    // the composer shows no progress, -1 is noted and the check on the first value fails.
    c->setPictureUpload([&](QString uid, QByteArray bytes, int index, UploadProgress progress) -> kit::Task<ChatImageUpload> {
      progress(0.5);
      seen << c->uploadProgress().value_or(-1);
      StorageService storage(AppCloud::storage());
      auto up = storage.uploadFeedImageBytes(uid, bytes, index, true, progress);
      ChatImageUpload done = co_await up;
      co_return done;
    });
    kit::test::await(c->post());
    QCOMPARE(c->error(), QString());
    QCOMPARE(seen.size(), 4);
    // The bar covers all four pictures. Half of the first one is about an eighth of the work, so
    // the value must be above 0 and below the 0.5 reported for that picture alone.
    QVERIFY(seen.front() > 0 && seen.front() < 0.5);
    TRY_COMPARE(composerPosts(f.bed).size(), 1);
    const kit::Map post = composerPosts(f.bed).front();
    QCOMPARE(post.value(u"imageUrls"_s).asList().size(), 4);
    QVERIFY(!post.contains(u"imageAspects"_s));  // one picture could not be read
  }

  void aVideoGoesToTheUploaderWithThePost() {
    // The compressor is shared by the whole process, so it is replaced before the composer exists
    // and put back to none at the end of the test.
    kit::setVideoCompressor(std::make_shared<ComposerClips>());
    AppScreenFixture f;
    const QString uid = composerSignIn(f.bed, u"ada"_s);
    QTemporaryDir dir;
    const QString clip = dir.filePath(u"clip.final.mp4"_s);
    QFile out(clip);
    out.open(QIODevice::WriteOnly);
    // The bytes are no real video; the length comes from ComposerClips. The name has two dots, so
    // the stored path shows that the extension is taken after the last one.
    out.write(QByteArray(2048, 'v'));
    out.close();
    f.bed.fileDialogs().nextOpen = {clip};
    int posted = 0;
    auto *c = f.open<FeedComposer>([&] { return new FeedComposer(FeedComposerMode::inlined, {}, [&] { ++posted; }); });
    kit::test::await(c->pickVideo());
    QVERIFY(c->pendingVideo());
    QCOMPARE(c->pendingVideo()->durationLabel(), u"2:05"_s);
    QVERIFY(c->postButton()->isEnabled());  // a video alone is a post
    c->partField(0)->setPlainText(u"  Our new oven  "_s);

    auto &uploads = ExploreUploadManager::instance();
    // Pretends that another upload is running in the shared manager. The post must be refused with
    // the clip and the untrimmed text still in place, ready for the second try.
    uploads.setBusy(true, u"Uploading…"_s);
    kit::test::await(c->post());
    QCOMPARE(c->error(), u"Another video is still uploading. Wait for it to finish, then post."_s);
    QVERIFY(c->pendingVideo());
    QCOMPARE(c->partField(0)->toPlainText(), u"  Our new oven  "_s);
    uploads.finish(QString());

    kit::test::await(c->post());
    QCOMPARE(c->error(), QString());
    // The count is 1 after two calls of post(), so the refused one did not report a post.
    QCOMPARE(posted, 1);
    QVERIFY(!c->pendingVideo());  // the inline composer is ready for the next post
    QCOMPARE(c->partField(0)->toPlainText(), QString());
    TRY_COMPARE(composerPosts(f.bed).size(), 1);
    // The upload can outlast post(), so the test waits for the manager to be free before it looks
    // up the video record that the post points to through videoId.
    TRY_VERIFY(!uploads.busy());
    const kit::Map post = composerPosts(f.bed).front();
    QCOMPARE(post.value(u"text"_s).asString(), u"Our new oven"_s);
    QCOMPARE(post.value(u"authorId"_s).asString(), uid);
    QCOMPARE(post.value(u"videoDurationMs"_s).asInt(), qint64(125'400));
    const QString videoId = post.value(u"videoId"_s).asString();
    const kit::Map video = kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + videoId).get()).data();
    QCOMPARE(video.value(u"ownerId"_s).asString(), uid);
    QVERIFY(video.value(u"mediaPath"_s).asString().endsWith(u".mp4"_s));
    uploads.dismiss();
    kit::setVideoCompressor(nullptr);
  }

  void offPlatformRequestsShowTheNotice() {
    AppScreenFixture f;
    composerSignIn(f.bed, u"ada"_s);
    auto *c = f.open<FeedComposer>([] { return new FeedComposer(FeedComposerMode::sheet); });
    c->partField(0)->setPlainText(u"Fresh bread"_s);
    QVERIFY(!c->offPlatformNoticeShown());
    c->partField(0)->setPlainText(u"Fresh bread. Send me 0123456789 on Opay"_s);
    QVERIFY(c->offPlatformNoticeShown());
    QVERIFY(c->findChild<QWidget *>(u"composerNotice"_s)->isVisible());
    // The notice warns and does not block: the text can still be posted.
    QVERIFY(c->canPost());
  }

  void openSheetAnswersWhetherSomethingWentOut() {
    AppScreenFixture f({}, QSize(1000, 800));
    composerSignIn(f.bed, u"ada"_s);
    auto *host = f.open<QWidget>([] { return new QWidget; });
    // Dismissed: false, and nothing written.
    auto first = FeedComposer::openSheet(host);
    FeedComposer *c = nullptr;
    // openSheet hands back a task that ends when the sheet closes, while the composer shows up
    // later through the event loop. The condition therefore looks for it again on each try and
    // keeps the one it finds.
    TRY_VERIFY((c = f.nav->findChild<FeedComposer *>()) && c->isVisible());
    QCOMPARE(c->mode(), FeedComposerMode::sheet);
    c->partField(0)->setPlainText(u"never sent"_s);
    f.nav->pop();
    QVERIFY(!kit::test::await(std::move(first)));
    // Posted: true, even though the server refuses it later (the snack bar says so).
    seedBusinesses(f.bed, AppCloud::currentUid());
    auto second = FeedComposer::openSheet(host);
    // The dismissed sheet may still be among the navigator's children. It holds "never sent", so
    // asking for a visible composer with an empty first part picks out the new one.
    auto visibleComposer = [&]() -> FeedComposer * {
      for (FeedComposer *k : f.nav->findChildren<FeedComposer *>())
        if (k->isVisible() && k->partField(0)->toPlainText().isEmpty()) return k;
      return nullptr;
    };
    TRY_VERIFY((c = visibleComposer()));
    TRY_VERIFY(c->postAsOffered());
    c->selectBusiness(u"biz1"_s);
    c->partField(0)->setPlainText(u"for sale"_s);
    // The business is suspended behind the composer's back, after it was chosen. The composer
    // still takes it for verified and sends the post, and the refusal comes from the server.
    kit::test::await(f.bed.admin().doc(u"businessProfiles/biz1"_s).set({{u"status"_s, u"suspended"_s}},
                                                                     cloud::SetOptions::mergeAll()));
    // Not awaited here, because the result under test is the sheet's own answer, which the next
    // line waits for.
    kit::detach(c->post(), u"test"_s);
    QVERIFY(kit::test::await(std::move(second)));
    TRY_VERIFY(f.snackText().startsWith(u"Your post could not be published: "_s));
    // Covers both sheets: the dismissed text was never written and the refused post did not stay.
    QVERIFY(composerPosts(f.bed).isEmpty());
  }

  void quotesAndEditsAreTextOnly() {
    AppScreenFixture f;
    const QString ada = composerSignIn(f.bed, u"ada"_s);
    FeedPost original = FeedPost::fromData(u"p9"_s, {{u"authorId"_s, u"someone"_s}, {u"authorName"_s, u"Tolu"_s},
                                                      {u"text"_s, u"original words"_s}, {u"active"_s, true}});
    // The quoted post is stored as well as handed to the composer, so the quote refers to a post
    // that exists. This is why two posts are counted afterwards.
    kit::test::await(f.bed.admin().doc(u"feedPosts/p9"_s).set({{u"authorId"_s, u"someone"_s}, {u"authorName"_s, u"Tolu"_s},
                                                                {u"text"_s, u"original words"_s}, {u"active"_s, true}}));
    FeedComposerOptions quote;
    quote.quoting = original;
    auto *c = f.open<FeedComposer>([&] { return new FeedComposer(FeedComposerMode::sheet, quote); });
    QCOMPARE(c->title(), u"Quote"_s);
    QCOMPARE(c->findChild<QLabel *>(u"composerQuotedAuthor"_s)->text(), u"Tolu"_s);
    QVERIFY(!c->findChild<QToolButton *>(u"composerPictures"_s)->isVisible());
    QVERIFY(!c->threadButton()->isVisible());
    QVERIFY(!c->canPost());
    c->partField(0)->setPlainText(u"so true"_s);
    QVERIFY(c->canPost());
    kit::test::await(c->post());
    TRY_COMPARE(composerPosts(f.bed).size(), 2);

    FeedComposerOptions edit;
    FeedPost mine = FeedPost::fromData(u"m1"_s, {{u"authorId"_s, ada}, {u"text"_s, u"old"_s}, {u"active"_s, true}});
    kit::test::await(f.bed.admin().doc(u"feedPosts/m1"_s).set({{u"authorId"_s, ada}, {u"text"_s, u"old"_s}, {u"active"_s, true}}));
    edit.editing = mine;
    auto *e = f.open<FeedComposer>([&] { return new FeedComposer(FeedComposerMode::page, edit); });
    QCOMPARE(e->partField(0)->toPlainText(), u"old"_s);
    QCOMPARE(e->postButton()->text(), u"Save"_s);
    // One word over a person's limit, so the edge itself is tested.
    e->partField(0)->setPlainText(composerWords(1001));
    QVERIFY(!e->canPost());  // no business while editing: 1,000 words
    e->partField(0)->setPlainText(u"new words"_s);
    kit::test::await(e->post());
    // Read without polling: the test relies on the edit being in the store by the time post()
    // returns.
    QCOMPARE(kit::test::await(f.bed.admin().doc(u"feedPosts/m1"_s).get()).data().value(u"text"_s).asString(), u"new words"_s);
  }
};

// The class with Q_OBJECT lives in this .cpp, so the generated moc code has to be included after
// it or the test would not link.
TALVIK_TEST(FeedComposerTest)
#include "tst_feed_composer.moc"
