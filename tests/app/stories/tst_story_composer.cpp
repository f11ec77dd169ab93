// The status composer: one text behind the text and caption fields, the presets it cycles through, what
// it posts, and what it does when the post is refused.
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/stories/story_composer_screen.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/tiny_image.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

struct Composer {
  Composer() {
    ada = f.bed.signInAs(u"ada"_s);
    page = pushPage(*f.nav, [this] {
      screen = new StoryComposerScreen;
      return screen;
    });
    f.nav->show();
    runQueuedWork();
  }
  // A file in the test's folder that the next picker "picks".
  void pickNext(const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    f.bed.fileDialogs().nextOpen = {path};
  }
  QByteArray photoBytes() { return QByteArray::fromBase64(tinyImageBase64(QSize(40, 30)).toLatin1()); }

  AppScreenFixture f;
  QTemporaryDir dir;
  QString ada;
  QPointer<StoryComposerScreen> screen;
  std::shared_ptr<PushedPage> page;
};

}  // namespace

class StoryComposerTest : public QObject {
  Q_OBJECT
 private slots:
  void cyclesItsPresets() {
    Composer c;
    for (int i = 0; i < 3; ++i) c.screen->alignButton()->click();
    QCOMPARE(c.screen->alignment(), Qt::Alignment(Qt::AlignHCenter));
    c.screen->alignButton()->click();
    QCOMPARE(c.screen->alignment(), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(c.screen->fontButton()->toolTip(), u"Classic font"_s);
    c.screen->fontButton()->click();
    QCOMPARE(c.screen->fontButton()->toolTip(), u"Bold font"_s);
    for (int i = 0; i < 3; ++i) c.screen->fontButton()->click();
    QCOMPARE(c.screen->fontPresetIndex(), 0);
    QCOMPARE(c.screen->swatches().size(), 12);
    QCOMPARE(c.screen->swatches().at(4)->accessibleName(), u"Status background option 5"_s);
    QCOMPARE(StoryComposerScreen::previewHeightFor(900), 620);
    QCOMPARE(StoryComposerScreen::previewHeightFor(600), 342);
    QCOMPARE(StoryComposerScreen::previewHeightFor(400), 260);
  }

  void theTextFollowsTheMediaAndBack() {
    Composer c;
    QTest::keyClicks(c.screen->textField(), u"Caption me"_s);
    c.pickNext(u"shot.png"_s, c.photoBytes());
    kit::test::await(c.screen->pickImage());
    QVERIFY(c.screen->photo());
    QVERIFY(c.screen->captionField()->isVisible());
    QVERIFY(!c.screen->textField()->isVisible());
    QCOMPARE(c.screen->captionField()->toPlainText(), u"Caption me"_s);
    QTest::keyClicks(c.screen->captionField(), u"!"_s);
    // A video after the photo drops the photo and takes its type and extension from the file.
    c.pickNext(u"clip.MOV"_s, QByteArray("not really a movie"));
    kit::test::await(c.screen->pickVideo());
    QVERIFY(!c.screen->photo());
    QVERIFY(c.screen->video());
    QCOMPARE(c.screen->videoExtension(), u"MOV"_s);
    QCOMPARE(c.screen->videoMimeType(), u"video/quicktime"_s);
    c.pickNext(u"again.png"_s, c.photoBytes());
    kit::test::await(c.screen->pickImage());
    QVERIFY(c.screen->photo() && !c.screen->video());
    c.screen->chip(u"Text only"_s)->click();
    QVERIFY(!c.screen->photo() && !c.screen->video());
    QVERIFY(c.screen->textField()->isVisible());
    QCOMPARE(c.screen->text(), u"Caption me!"_s);
    // A cancelled picker leaves everything as it was.
    c.f.bed.fileDialogs().nextOpen = {};
    kit::test::await(c.screen->pickImage());
    QVERIFY(!c.screen->photo());
  }

};

TALVIK_TEST(StoryComposerTest)
#include "tst_story_composer.moc"
