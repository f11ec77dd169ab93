// Keeping and sharing a Flow video: fetched through the cloud's signed-in download with progress, kept in
// the downloads folder or handed to the share sheet; and the share map a chat message carries.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "../../cloud/media/flow_clips.h"
#include "app/chat/share/share_message_card.h"
#include "app/common/files/unique_file.h"
#include "app/flows/explore_video_downloads.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::AppTestbed;

namespace explore_download_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Signs in the owner and stores one finished video, file and document, under the id v1. The
// document is committed with the server's rights, so it can be "ready" at once without going
// through an upload.
struct Saved {
  Saved() {
    ada = bed.signInAs("ada");
    clip = flow_clips::clip("blue", 96, 64);
    const QString path = "explore_media/" + ada + "/v1.mp4";
    bed.cloud().files().put(path, clip, cloud::local::FileMetadata{"video/mp4", {}, {}});
    bed.cloud().store().commit({Write::set("exploreVideos/v1", {{"ownerId", ada}, {"mediaPath", path}, {"title", ""},
                                                                {"processingStatus", "ready"}, {"active", true}})},
                               Caller::serverRights());
    bed.platform().share = share;
    // This folder is on the real disk and outlasts a test, so it is emptied first. Otherwise
    // temporaries() would list files from earlier runs.
    QDir(privateFolder("talvik_downloads")).removeRecursively();
  }
  // Takes any task type, because a download gives a path and a share gives a bool. The result is
  // dropped and just the error's text is returned.
  static QString errorOf(auto task) {
    try {
      kit::test::await(std::move(task), 60000);
    } catch (const std::exception &e) {
      return QString::fromUtf8(e.what());
    }
    return "no error";
  }
  QStringList temporaries() const { return QDir(privateFolder("talvik_downloads")).entryList(QDir::Files); }

  AppTestbed bed;
  // Initialised before the constructor's body runs, so it can be handed to the platform there. The
  // test keeps its own pointer to read what was shared and to make the next share fail.
  std::shared_ptr<kit::fakes::FakeShare> share = std::make_shared<kit::fakes::FakeShare>();
  QString ada;
  QByteArray clip;
};

}  // namespace explore_download_tests

using explore_download_tests::Saved;

class ExploreVideoDownloadsTest : public QObject {
  Q_OBJECT
 private slots:
  void aDownloadIsKeptWithItsProgress() {
    Saved s;
    QList<std::optional<double>> reports;
    const QString saved = kit::test::await(
        downloadExploreVideo("talvik-explore-v1.mp4", [&](std::optional<double> f) { reports << f; }, "v1"), 60000);
    QCOMPARE(QFileInfo(saved).fileName(), QString("talvik-explore-v1.mp4"));
    QFile f(saved);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), s.clip);
    // How many reports come in between is left open. Fixed are the first, an empty value while the
    // share done is unknown, and the last, exactly 1.0.
    QVERIFY(reports.size() >= 2);
    QCOMPARE(reports.first(), std::optional<double>());
    QCOMPARE(reports.last(), std::optional<double>(1.0));
    QCOMPARE(s.temporaries(), QStringList());  // the temporary copy has gone
  }

  void refusalsAndSigningOut() {
    Saved s;
    // No video has this id, so the cloud answers 404 and the status becomes part of the sentence.
    // The check after it makes sure that a refused download leaves no file behind.
    QCOMPARE(Saved::errorOf(downloadExploreVideo("x.mp4", {}, "gone")),
             QString("Talvik could not prepare this video to share (the server answered 404)."));
    QCOMPARE(s.temporaries(), QStringList());
    s.bed.signOut();
    // v1 exists and could be downloaded a moment ago by this user, so being signed out is the one
    // reason left for the refusal.
    QCOMPARE(Saved::errorOf(downloadExploreVideo("x.mp4", {}, "v1")), QString("Sign in again to download this video."));
  }

  void aShareOpensTheSheetWithTheFileAndText() {
    Saved s;
    const bool copied = kit::test::await(shareExploreVideo("talvik-flow-v1.mp4", "Watch this on Talvik Flow: x", {}, "v1"), 60000);
    // False goes with the sheet having been opened, which the recorded share on the next lines
    // confirms.
    QVERIFY(!copied);
    QCOMPARE(s.share->shared.size(), 1);
    QCOMPARE(s.share->shared.first().request.text, QString("Watch this on Talvik Flow: x"));
    QCOMPARE(s.share->shared.first().contents.first(), s.clip);
    QCOMPARE(s.temporaries(), QStringList{"talvik-flow-v1.mp4"});  // the receiving program may still read it
    // The platform's own message is added to the end of the app's sentence, as the expected text
    // shows.
    s.share->failWith = "No sheet here.";
    QCOMPARE(Saved::errorOf(shareExploreVideo("y.mp4", "", {}, "v1")),
             QString("Your phone would not open the share sheet. No sheet here."));
  }

  void aSharedFlowCarriesASmallPreviewOnly() {
    // Exactly the longest preview allowed, so the first card keeps it and one more character tips
    // the second over the limit.
    const QString fits(ShareMessageCard::maxFlowPreviewChars, u'A');
    const kit::Map ref = ShareMessageCard::flow("u1", "Ada", fits, "Bread", "https://talvik.app/flow/v1", "v1");
    QCOMPARE(QStringList(ref.keys()), (QStringList{"type", "id", "title", "authorId", "authorName", "previewBase64", "url"}));
    QCOMPARE(ref.value("type").asString(), QString("flow"));
    QCOMPARE(ref.value("previewBase64").asString(), fits);
    QCOMPARE(ShareMessageCard::opensFor(ref), ShareMessageCard::Opens::flowVideo);
    const kit::Map tooLong = ShareMessageCard::flow("u1", "Ada", fits + "A", "Bread", "u", "v1");
    // A preview that is too long is dropped whole and not cut, since cut base64 would no longer
    // hold the complete picture.
    QCOMPARE(tooLong.value("previewBase64").asString(), QString());
  }
};

TALVIK_TEST(ExploreVideoDownloadsTest)
#include "tst_explore_video_downloads.moc"
