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

// Puts the composer on the navigator through pushPage, so page->result receives the value the
// screen closes with. Members are destroyed in reverse order, so f, declared first, outlives the
// page, the screen pointer and the temporary folder that lean on it.
struct StoryComposerBed {
  StoryComposerBed() {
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
    // The file is closed before the picker is told of it, so the buffered bytes are on disk by the
    // time the screen reads them.
    out.close();
    f.bed.fileDialogs().nextOpen = {path};
  }
  // Reads the whole userStories collection as admin, with no filter on the owner. That stands for
  // "mine" because each test makes its own bed and only Ada posts in it.
  QList<kit::Map> myStatuses() {
    QList<kit::Map> out;
    const auto snap = kit::test::await(f.bed.admin().collection(u"userStories"_s).get());
    for (const auto &d : snap.docs()) out << d.data();
    return out;
  }
  QByteArray photoBytes() { return QByteArray::fromBase64(tinyImageBase64(QSize(40, 30)).toLatin1()); }

  AppScreenFixture f;
  QTemporaryDir dir;
  QString ada;
  // QPointer turns null when the screen is deleted, so a test can ask whether the composer is
  // still there, or poll it while it closes, without a dangling pointer.
  QPointer<StoryComposerScreen> screen;
  std::shared_ptr<PushedPage> page;
};

}  // namespace

class StoryComposerTest : public QObject {
  Q_OBJECT
 private slots:
  void cyclesItsPresets() {
    StoryComposerBed c;
    // Alignment runs through three values: the first click gives right, the second left and the
    // third centre, so the fourth is right again. The posting tests below rely on this order.
    for (int i = 0; i < 3; ++i) c.screen->alignButton()->click();
    QCOMPARE(c.screen->alignment(), Qt::Alignment(Qt::AlignHCenter));
    c.screen->alignButton()->click();
    QCOMPARE(c.screen->alignment(), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(c.screen->fontButton()->toolTip(), u"Classic font"_s);
    c.screen->fontButton()->click();
    QCOMPARE(c.screen->fontButton()->toolTip(), u"Bold font"_s);
    // With the click above this makes four, which brings the font index back to 0, the classic
    // preset.
    for (int i = 0; i < 3; ++i) c.screen->fontButton()->click();
    QCOMPARE(c.screen->fontPresetIndex(), 0);
    QCOMPARE(c.screen->swatches().size(), 12);
    // Spoken names count from one while the list counts from zero, so index 4 is option 5.
    QCOMPARE(c.screen->swatches().at(4)->accessibleName(), u"Status background option 5"_s);
    // The preview height is not a fixed share of the height passed in. 600 gives 342, a ratio of
    // 0.57; at that ratio 900 would give 513 and 400 would give 228, but they give 620 and 260.
    QCOMPARE(StoryComposerScreen::previewHeightFor(900), 620);
    QCOMPARE(StoryComposerScreen::previewHeightFor(600), 342);
    QCOMPARE(StoryComposerScreen::previewHeightFor(400), 260);
  }

  // Walks one text through text only, photo, video, photo and text only again. Both fields edit
  // the same text, so words typed in either must survive each switch, and a new medium must push
  // out the one before it.
  void theTextFollowsTheMediaAndBack() {
    StoryComposerBed c;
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
    // The bytes are no movie, so the type can only come from the name. The extension keeps its
    // capitals, yet MOV still maps to video/quicktime, so the lookup ignores case.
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
    // The exclamation mark was typed into the caption field, so finding it here shows that caption
    // edits reach the text field too.
    QCOMPARE(c.screen->text(), u"Caption me!"_s);
    // A cancelled picker leaves everything as it was.
    c.f.bed.fileDialogs().nextOpen = {};
    kit::test::await(c.screen->pickImage());
    QVERIFY(!c.screen->photo());
  }

  void postsATextStatusAndCloses() {
    StoryComposerBed c;
    // The outer spaces are there to be trimmed: the stored text below is "Good morning". Trimming
    // belongs to posting, since the refused post in the next test leaves its spaces in the field.
    QTest::keyClicks(c.screen->textField(), u"  Good morning  "_s);
    c.screen->swatches().at(11)->click();
    c.screen->fontButton()->click();
    c.screen->alignButton()->click();
    // One click turns reposting off, as the stored allowRepost of false shows, so the switch
    // starts on.
    c.screen->repostSwitch()->click();
    QCOMPARE(c.screen->repostSubtitle()->text(), u"Only you can post this. Nobody can republish it under their own name."_s);
    c.screen->postButton()->click();
    // The result arrives when the page closes, and the screen may be deleted from then on. The
    // checks after this therefore read the stored status and not the screen.
    QVERIFY(waitUntil([&] { return c.page->result.has_value(); }));
    QCOMPARE(*c.page->result, kit::Value(true));
    const QList<kit::Map> stored = c.myStatuses();
    QCOMPARE(stored.size(), 1);
    const kit::Map &s = stored.at(0);
    QCOMPARE(s.value(u"text"_s).asString(), u"Good morning"_s);
    QCOMPARE(s.value(u"backgroundColor"_s).asString(), u"#111827"_s);
    QCOMPARE(s.value(u"backgroundColor2"_s).asString(), u"#374151"_s);
    QCOMPARE(s.value(u"fontStyle"_s).asString(), u"bold"_s);
    QCOMPARE(s.value(u"textAlign"_s).asString(), u"right"_s);
    QCOMPARE(s.value(u"allowRepost"_s).asBool(), false);
  }

  // Text of spaces alone counts as no content. The refusal must leave the composer open with its
  // text and background untouched, the button usable again and nothing stored.
  void anEmptyPostIsRefusedAndNothingIsLost() {
    StoryComposerBed c;
    QTest::keyClicks(c.screen->textField(), u"   "_s);
    c.screen->swatches().at(3)->click();
    c.screen->postButton()->click();
    QVERIFY(waitUntil([&] { return c.f.snackText().contains(u"Add text, a photo, or a video to post your status."_s); }));
    QVERIFY(c.screen);
    // A result would mean the page had closed, even if the screen object still lingered.
    QVERIFY(!c.page->result);
    QVERIFY(!c.screen->posting());
    QVERIFY(c.screen->postButton()->isEnabled());
    QCOMPARE(c.screen->postLabel(), u"Post"_s);
    QCOMPARE(c.screen->backgroundIndex(), 3);
    QCOMPARE(c.screen->text(), u"   "_s);
    QVERIFY(c.myStatuses().isEmpty());
  }

  void aPhotoStatusKeepsTheChosenLook() {
    StoryComposerBed c;
    c.screen->swatches().at(0)->click();
    c.screen->alignButton()->click();
    c.screen->alignButton()->click();  // left
    c.pickNext(u"shot.png"_s, c.photoBytes());
    kit::test::await(c.screen->pickImage());
    c.screen->postButton()->click();
    QVERIFY(waitUntil([&] { return c.page->result.has_value(); }));
    const kit::Map s = c.myStatuses().value(0);
    // The picked file is a PNG but the status is stored as JPEG, so the photo is re-encoded on its
    // way out and does not keep the type of its file.
    QCOMPARE(s.value(u"mediaContentType"_s).asString(), u"image/jpeg"_s);
    QCOMPARE(s.value(u"text"_s).asString(), u""_s);
    QCOMPARE(s.value(u"backgroundColor"_s).asString(), u"#00405c"_s);
    QCOMPARE(s.value(u"backgroundColor2"_s).asString(), u"#007aae"_s);
    QCOMPARE(s.value(u"textAlign"_s).asString(), u"left"_s);
    // The font button was never clicked, so the default is written out by name and not left off.
    QCOMPARE(s.value(u"fontStyle"_s).asString(), u"classic"_s);
  }

  void aVideoPostShowsItsSteps() {
    StoryComposerBed c;
    c.pickNext(u"clip.mp4"_s, QByteArray(2048, 'v'));
    kit::test::await(c.screen->pickVideo());
    QStringList labels;
    c.screen->postButton()->click();
    // Read before the event loop runs again, so the first label and the disabled button must be
    // set within the click itself. Otherwise a second click could start another post.
    labels << c.screen->postLabel();
    QVERIFY(c.screen->posting());
    QVERIFY(!c.screen->postButton()->isEnabled());
    QVERIFY(waitUntil([&] {
      // The screen is checked first because it can be deleted between two polls, once the post is
      // done. A step that begins and ends between polls is never recorded, so only the label read
      // straight after the click is certain.
      if (c.screen && (labels.isEmpty() || labels.last() != c.screen->postLabel())) labels << c.screen->postLabel();
      return c.page->result.has_value();
    }));
    QCOMPARE(labels.value(0), u"Preparing video…"_s);
    QCOMPARE(c.myStatuses().value(0).value(u"mediaContentType"_s).asString(), u"video/mp4"_s);
  }
};

TALVIK_TEST(StoryComposerTest)
#include "tst_story_composer.moc"
