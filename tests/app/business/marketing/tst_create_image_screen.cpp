// The marketing screen as the owner sees it: the locked view of a plan without pictures, the presets
// and the prompt, the month's last picture, a video that fails, and the whole road against the local
// cloud from the workspace: a flyer made, saved, and a video filmed and opened.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/business/kesu_business_context_screen.h"
#include "app/business/marketing/create_image_screen.h"
#include "app/common/files/talvik_downloads.h"
#include "app/common/page_header.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/ui/controls.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;

namespace create_image_tests {

// Every test begins with ada signed in on its own bed, because the uid is a member initialiser
// that runs before the test's first line. A test then picks who answers the screen: scripted() for
// replies it writes itself, or the local cloud when scripted() is not called.
struct MarketingFixture : talvik::test::AppScreenFixture {
  QString ada = bed.signInAs(u"ada"_s);

  // Writes straight into the local cloud's store with server rights, so a record such as a plan
  // can be laid down without any screen or route taking part.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  // The allowance answered by a scripted server instead of the local cloud.
  talvik::test::ScriptedHttpServer &scripted(const kit::Map &allowance) {
    auto &server = bed.scripted();
    // From here on the bed's API calls go to the scripted server, not just the allowance. A test
    // that creates something must therefore script that route too, through the reference returned
    // here. Call this before openScreen(), which loads the allowance.
    bed.api().setBaseUrl(server.baseUrl() + u"/api"_s);
    server.reply("GET", u"/api/ai/media/allowance"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", allowance}}));
    return server;
  }
  CreateImageScreen *openScreen() {
    auto *s = open<CreateImageScreen>([this] { return new CreateImageScreen(ada); });
    (void)talvik::test::waitUntil([s] { return !s->isLoading(); });
    // The outcome of the wait is dropped on purpose by the cast: the screen comes back even if it
    // is still loading, and the caller's own check on its contents is what fails.
    return s;
  }
  bool shows(QWidget *root, const QString &name) {
    // A show that a rebuild has only posted would still count as hidden, so the pending ones are
    // delivered before looking.
    talvik::test::deliverPostedShows();
    // Several widgets may carry the same name, for instance an old one and its replacement, so one
    // visible match is enough. isVisibleTo(root) asks about the chain up to root and does not
    // depend on root itself being on display.
    for (QWidget *w : root->findChildren<QWidget *>(name))
      if (w->isVisibleTo(root)) return true;
    return false;
  }
  QString text(QWidget *root, const QString &name) {
    // A missing label reads as an empty string, so a comparison with the expected sentence fails
    // with both texts printed and no null pointer is followed.
    auto *l = root->findChild<QLabel *>(name);
    return l ? l->text() : QString();
  }
  // The preset chips share one object name, so they are told apart by their place among the
  // children: 0 is the product photograph, 2 the market day flyer. An index out of range gives
  // null.
  QPushButton *chip(QWidget *root, int i) { return root->findChildren<QPushButton *>(u"createImagePreset"_s).value(i); }
  void type(QWidget *root, const QString &words) { root->findChild<QPlainTextEdit *>(u"createImagePrompt"_s)->setPlainText(words); }
  void click(QWidget *root, const QString &name) {
    QPushButton *b = nullptr;
    // A button that a rebuild has just shown takes a tap once it is laid out.
    QTRY_VERIFY2((b = talvik::test::visibleButton(root, name)) && !b->rect().isEmpty(), qPrintable(name));
    // A click on a disabled button does nothing, so this check makes the failure name the button
    // here and not appear later as a timeout on something else.
    QVERIFY2(b->isEnabled(), qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
  }
};

// The data part of an allowance reply. The image limit is fixed at 10 and the videos left at 2, so
// allowanceOf(true, 4, false) shows as "4 of 10 images left this month" and the default videoLimit
// gives "2 of 3 videos left this month". With available false, videos stay allowed but the screen
// adds its notice.
kit::Map allowanceOf(bool images, qint64 left, bool videos, bool available = true, qint64 videoLimit = 3) {
  return {{"plan", "gold"},
          {"images", kit::Map{{"allowed", images}, {"remaining", left}, {"monthlyLimit", 10}}},
          {"videos", kit::Map{{"allowed", videos}, {"remaining", 2}, {"monthlyLimit", videoLimit}, {"available", available}}}};
}

// ffprobe's view of a video at a file or address: "codec WxH" and whether it lasts more than 5 s.
QString probed(const QString &where) {
  QProcess p;
  // Only video streams are selected, so a sound track cannot come first in the list, and the JSON
  // on standard output holds just the fields read below.
  p.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-select_streams"_s, u"v"_s, u"-show_entries"_s,
                        u"format=duration:stream=codec_name,width,height"_s, u"-of"_s, u"json"_s, where});
  // The address is served by this process's own loop: keep it running while ffprobe reads.
  if (!talvik::test::waitUntil([&p] { return p.state() == QProcess::NotRunning; }, 60000)) return {};
  const kit::Value json = kit::json::decode(QString::fromUtf8(p.readAllStandardOutput()));
  const kit::List streams = json["streams"].asList();
  // front() must not be called on an empty list, so a file without a video stream gets an empty
  // value here and simply fails the comparison in the test.
  const kit::Value stream = streams.empty() ? kit::Value() : streams.front();
  return stream["codec_name"].asString() + u' ' + QString::number(stream["width"].asInt()) + u'x' +
         QString::number(stream["height"].asInt()) + (json["format"]["duration"].asString().toDouble() > 5 ? u" long"_s : u" short"_s);
}

}  // namespace create_image_tests

using create_image_tests::MarketingFixture;

// Each slot builds its own MarketingFixture, so replies, plans and requests of one test do not
// reach the next.
class CreateImageScreenTest : public QObject {
  Q_OBJECT

 private slots:
  // The empty name checks that the sentence falls back to "Free"; the other row checks that a
  // lower-case plan name is shown with a capital.
  void aPlanWithoutPicturesIsLocked_data() {
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no plan name") << "" << "Free";
    QTest::newRow("bronze") << "bronze" << "Bronze";
  }
  void aPlanWithoutPicturesIsLocked() {
    QFETCH(QString, plan);
    QFETCH(QString, shown);
    MarketingFixture f;
    kit::Map allowance = create_image_tests::allowanceOf(false, 0, false);
    // allowanceOf() names the plan gold, and the row's plan takes its place. The name only changes
    // the sentence: the lock comes with images not being allowed.
    allowance.insert("plan", plan);
    f.scripted(allowance);
    CreateImageScreen *s = f.openScreen();
    QTRY_VERIFY(f.shows(s, u"createImageLocked"_s));
    QCOMPARE(f.text(s, u"createImageLockedHeading"_s), u"Image creation is on the paid business plans"_s);
    QCOMPARE(f.text(s, u"createImageLockedLine"_s),
             u"Your plan is "_s + shown + u". Upgrade in Business to create product photos, price lists and flyers."_s);
  }

  // The local cloud gives a business without a plan no pictures.
  void aBusinessOnTheFreePlanIsLockedByTheCloud() {
    MarketingFixture f;
    // Since scripted() was not called, the local cloud answers the allowance, and no plan has been
    // put for ada.
    CreateImageScreen *s = f.openScreen();
    QTRY_VERIFY(f.shows(s, u"createImageLocked"_s));
    QCOMPARE(f.text(s, u"createImageLockedLine"_s),
             u"Your plan is Free. Upgrade in Business to create product photos, price lists and flyers."_s);
  }

  // Follows one prompt through the three ways it can be sent: empty, led by a preset, and on its
  // own again. The placeholder and the label change with the preset, while the request text joins
  // the preset's opening to what was typed.
  void presetsLeadTheRequest() {
    MarketingFixture f;
    auto &server = f.scripted(create_image_tests::allowanceOf(true, 4, false));
    CreateImageScreen *s = f.openScreen();
    QTRY_VERIFY(f.shows(s, u"createImageCreation"_s));
    QVERIFY(!f.shows(s, u"createImageMode"_s));  // a plan without videos has no switch
    QCOMPARE(f.text(s, u"createImageAllowance"_s), u"4 of 10 images left this month"_s);
    auto *field = s->findChild<QPlainTextEdit *>(u"createImagePrompt"_s);
    QCOMPARE(f.text(s, u"createImagePromptLabel"_s), u"Describe the picture"_s);
    QCOMPARE(field->placeholderText(), u"e.g. rolls of ankara fabric on a market stall"_s);

    // Nothing is sent for an empty prompt.
    const size_t before = server.requests().size();
    f.click(s, u"createImageCreate"_s);
    // The snack is awaited before the requests are counted again, so the comparison is made after
    // the screen has dealt with the tap.
    QTRY_VERIFY(f.snackText().contains(u"Say what the picture should show."_s));
    QCOMPARE(server.requests().size(), before);

    QTest::mouseClick(f.chip(s, 0), Qt::LeftButton);
    QCOMPARE(s->preset(), std::optional<int>(0));
    QCOMPARE(f.text(s, u"createImagePromptLabel"_s), u"Finish the sentence"_s);
    QCOMPARE(field->placeholderText(), u"A clean product photograph of"_s);
    // The spaces at both ends are there to be trimmed: the request must have exactly one space
    // between "photograph of" and "rolls".
    f.type(s, u"  rolls of ankara fabric "_s);
    QCOMPARE(s->requestText(), u"A clean product photograph of rolls of ankara fabric"_s);
    // A second tap on the chosen chip takes the preset away. The typed words stay in the field, so
    // the request is now those words alone, still trimmed.
    QTest::mouseClick(f.chip(s, 0), Qt::LeftButton);
    QCOMPARE(s->preset(), std::nullopt);
    QCOMPARE(f.text(s, u"createImagePromptLabel"_s), u"Describe the picture"_s);
    QCOMPARE(field->placeholderText(), u"e.g. rolls of ankara fabric on a market stall"_s);
    QCOMPARE(s->requestText(), u"rolls of ankara fabric"_s);
  }

  // The month's last picture stays on the screen with 0 left; trying again locks the screen while the
  // refused request runs, and it stays locked.
  void theMonthsLastPicture() {
    MarketingFixture f;
    auto &server = f.scripted(create_image_tests::allowanceOf(true, 1, false));
    // A real picture is encoded so that the screen has something to decode, and its unusual size
    // of 40 by 30 is recognised again once it is shown.
    QImage tile(40, 30, QImage::Format_RGB32);
    tile.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    // The allowance route goes on saying 1 left, so the "0 of 10" expected after this reply is not
    // a fresh reading of that route.
    server.reply("POST", u"/api/ai/image/generate"_s,
                 ScriptedReply::ofJson(kit::Map{{"status", true},
                                                {"data", kit::Map{{"base64", QString::fromLatin1(png.toBase64())}, {"filename", "flyer.png"},
                                                                  {"remaining", 0}, {"monthlyLimit", 10}}}}));
    CreateImageScreen *s = f.openScreen();
    f.type(s, u"Fresh fish on Friday"_s);
    f.click(s, u"createImageCreate"_s);
    QTRY_VERIFY(f.shows(s, u"createImagePicture"_s));
    QVERIFY(server.last().json()["purpose"].isNull());  // no preset, no purpose
    QCOMPARE(f.text(s, u"createImageAllowance"_s), u"0 of 10 images left this month"_s);
    QCOMPARE(s->findChild<MarketingPictureView *>(u"createImagePicture"_s)->image().size(), QSize(40, 30));

    // The same route now gets a refusal for the second attempt. The delay of 400 ms keeps that
    // request open long enough for the test to see the locked view while the screen is still
    // working.
    server.reply("POST", u"/api/ai/image/generate"_s,
                 ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "You have made all 10 pictures of this month."}}, 429)
                     .after(std::chrono::milliseconds(400)));
    f.click(s, u"createImageTryAgain"_s);
    QTRY_VERIFY(f.shows(s, u"createImageLocked"_s));
    // Checked straight after the lock appears: if the screen locked only on receiving the refusal,
    // the work would already be over here.
    QVERIFY(s->isWorking());
    QTRY_VERIFY(!s->isWorking());
    // The lock is looked for a second time because the end of the request must not bring the
    // creation view back.
    QVERIFY(f.shows(s, u"createImageLocked"_s));
    QTRY_VERIFY(f.snackText().contains(u"You have made all 10 pictures of this month."_s));
  }

  // A video is made as a job: the POST answers with an id, and the screen then asks for the state
  // of that id. Here the first state it hears is "failed".
  void aVideoThatFailsAtTheBackEnd() {
    MarketingFixture f;
    // The final false marks videos as not yet available. The notice is then shown, but the video
    // mode and its Create button can still be used.
    auto &server = f.scripted(create_image_tests::allowanceOf(true, 4, true, false));
    server.reply("POST", u"/api/ai/video/generate"_s, ScriptedReply::ofJson(kit::Map{{"status", true}, {"data", kit::Map{{"jobId", "j1"}}}}));
    server.reply("GET", u"/api/ai/video/j1"_s, ScriptedReply::ofJson(kit::Map{{"data", kit::Map{{"state", "failed"}}}}));
    CreateImageScreen *s = f.openScreen();
    QTRY_VERIFY(f.shows(s, u"createImageVideoNotice"_s));
    QCOMPARE(f.text(s, u"createImageVideoNoticeText"_s),
             u"Video creation is still under review and will be available as soon as Talvik confirms readiness."_s);
    auto *mode = s->findChild<kit::SegmentedButton *>(u"createImageMode"_s);
    // The switch is a single widget, so the click has to be aimed at the centre of its second
    // segment to choose video.
    QTest::mouseClick(mode, Qt::LeftButton, {}, mode->segmentRect(1).center());
    QCOMPARE(s->mode(), CreateImageScreen::Mode::video);
    QCOMPARE(f.text(s, u"createImageAllowance"_s), u"2 of 3 videos left this month"_s);
    f.type(s, u"Tomatoes are in season"_s);
    f.click(s, u"createImageCreate"_s);
    QTRY_VERIFY(f.snackText().contains(u"Kesu could not finish that video."_s));
    // Counted from the end: the last request is the state of j1 and the one before it is the POST
    // carrying the purpose. This holds because the job fails at the first asking; a further state
    // request would move the index.
    QCOMPARE(server.requests().at(server.requests().size() - 2).json()["purpose"].asString(), CreateImageScreen::videoPurpose);
    // After the failure the screen must be ready for another try: no work running, the button
    // enabled with its usual word, no panel for a finished video, and the notice still in place.
    QVERIFY(!s->isWorking());
    QPushButton *create = talvik::test::visibleButton(s, u"createImageCreate"_s);
    QVERIFY(create->isEnabled());
    QCOMPARE(create->text(), u"Create"_s);
    QVERIFY(!f.shows(s, u"createImageReadyPanel"_s));
    QVERIFY(f.shows(s, u"createImageVideoNotice"_s));
  }

  // What the owner does: from the workspace she makes a market-day flyer and saves it, then films a
  // video of it and opens it.
  void theOwnerMakesAFlyerAndAVideo() {
    MarketingFixture f;
    f.put(u"businessProfiles/"_s + f.ada, {{"businessName", "Ada Foods"}, {"category", "Provisions"}});
    // The records are put before the workspace opens, and the expiry lies 20 days ahead so that
    // the plan is running. Silver is what gives the 20 images and 2 videos expected below.
    f.put(u"businessPlans/"_s + f.ada, {{"plan", "silver"}, {"expiresAt", kit::isoUtc(kit::Clock::nowUtc().addDays(20))}});
    auto *workspace = f.open<KesuBusinessContextScreen>([&] { return new KesuBusinessContextScreen(f.ada); });
    f.click(workspace, u"toolCreateImage"_s);
    CreateImageScreen *s = nullptr;
    // The workspace itself opens the screen, so the test has no pointer to it and searches the
    // navigator until it turns up.
    QTRY_VERIFY((s = f.nav->findChild<CreateImageScreen *>()) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!s->isLoading(), 20000);
    QTRY_VERIFY(f.shows(s, u"createImageCreation"_s));
    QCOMPARE(f.text(s, u"createImageAllowance"_s), u"20 of 20 images left this month"_s);

    QTest::mouseClick(f.chip(s, 2), Qt::LeftButton);  // Market day flyer
    f.type(s, u"market day this Saturday at Wuse"_s);
    f.click(s, u"createImageCreate"_s);
    QTRY_VERIFY_WITH_TIMEOUT(f.shows(s, u"createImagePicture"_s), 30000);
    // picture() is read only after the picture is visible. Its bytes are decoded anew, which
    // checks the data to be saved and not just what is painted.
    QCOMPARE(QImage::fromData(s->picture()->bytes).size(), QSize(1080, 1920));
    QCOMPARE(f.text(s, u"createImageAllowance"_s), u"19 of 20 images left this month"_s);
    f.click(s, u"createImageSave"_s);
    QTRY_VERIFY(f.snackText().contains(u"Saved to Downloads \u203A Talvik"_s));
    // Exactly one JPEG is expected, so the Downloads folder has to hold none when the test starts.
    // The file is then read back to check its size.
    const QStringList saved = QDir(talvikDownloadsFolder()).entryList({u"*.jpg"_s});
    QCOMPARE(saved.size(), qsizetype(1));
    QCOMPARE(QImage(QDir(talvikDownloadsFolder()).filePath(saved.first())).size(), QSize(1080, 1920));

    auto *mode = s->findChild<kit::SegmentedButton *>(u"createImageMode"_s);
    QVERIFY(f.shows(s, u"createImageMode"_s));
    QTest::mouseClick(mode, Qt::LeftButton, {}, mode->segmentRect(1).center());
    QCOMPARE(s->findChild<PageHeader *>()->title(), u"Create a video"_s);
    QVERIFY(!f.shows(s, u"createImagePicture"_s));
    QCOMPARE(f.text(s, u"createImageAllowance"_s), u"2 of 2 videos left this month"_s);
    // Nothing is typed again: the prompt field was last filled for the flyer.
    f.click(s, u"createImageCreate"_s);
    // The button is looked up on each try and must be caught during the filming; the limit of 120
    // s that follows is the longest in this test.
    QTRY_COMPARE(talvik::test::visibleButton(s, u"createImageCreate"_s)->text(), u"Filming..."_s);
    QTRY_VERIFY_WITH_TIMEOUT(f.shows(s, u"createImageReadyPanel"_s), 120000);
    QCOMPARE(f.text(s, u"createImageVideoReady"_s), u"Your video is ready"_s);
    QCOMPARE(talvik::test::visibleButton(s, u"createImageCreate"_s)->text(), u"Create"_s);
    f.click(s, u"createImageWatch"_s);
    QTRY_COMPARE(f.bed.urls().opened.size(), qsizetype(1));
    const QUrl address = f.bed.urls().opened.first();
    // The address must belong to this machine, because probed() lets ffprobe read it while this
    // process serves it.
    QCOMPARE(address.host(), u"127.0.0.1"_s);
    QCOMPARE(create_image_tests::probed(address.toString()), u"h264 720x1280 long"_s);
  }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included after
// the class.
TALVIK_TEST(CreateImageScreenTest)
#include "tst_create_image_screen.moc"
