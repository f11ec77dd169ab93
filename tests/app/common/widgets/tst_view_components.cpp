// The shared view components: loading, empty and error states, network pictures, settings rows, the
// water action sheet, the code prompt and the verified ribbon.

#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "app/common/app_settings_tile.h"
#include "app/common/brand_lockup.h"
#include "app/common/code_scanner_screen.h"
#include "app/common/talvik_verified_badge.h"
#include "app/common/media/water_sheet.h"
#include "kit/errors.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"
#include "support/app_testbed.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>
#include "support/wait.h"

using talvik::test::ScriptedReply;
using Size = AppNetworkImage::CacheSize;

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(AppNetworkImage::CacheSize)

namespace {

// Searches at any depth and skips labels without text, such as ones that hold only a picture.
QStringList labelTexts(QWidget *root) {
  QStringList texts;
  for (QLabel *label : root->findChildren<QLabel *>())
    if (!label->text().isEmpty()) texts << label->text();
  return texts;
}

// Matches the exact text and returns null when there is no such button, so check the result before
// clicking.
QPushButton *buttonNamed(QWidget *root, const QString &text) {
  for (QPushButton *b : root->findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

// Encodes a real PNG in memory, so the code under test has something to decode. The colour is
// arbitrary, as the tests look at the size alone.
QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  // The buffer writes straight into the byte array, which therefore has to be declared first.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

// These views are built without a parent and are not shown; the tests read their getters and send
// clicks to them directly.
class StateViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void anEmptyStateButtonNeedsBothLabelAndAction() {
    QFETCH(QString, label);
    QFETCH(bool, withAction);
    QFETCH(bool, button);
    int taps = 0;
    AppEmptyState state({.title = "No posts yet", .message = "Follow people to fill your feed.", .actionLabel = label,
                         .onAction = withAction ? std::function<void()>([&] { ++taps; }) : std::function<void()>()});
    QCOMPARE(state.title(), QStringLiteral("No posts yet"));
    QCOMPARE(state.message(), QStringLiteral("Follow people to fill your feed."));
    QCOMPARE(state.actionButton() != nullptr, button);
    // Rows that expect no button end here, since the lines below would go through a null pointer.
    if (!button) return;
    QCOMPARE(state.actionButton()->text(), label);
    state.actionButton()->click();
    QCOMPARE(taps, 1);
  }
  void anEmptyStateButtonNeedsBothLabelAndAction_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("withAction");
    QTest::addColumn<bool>("button");
    QTest::newRow("label and action") << "Find people" << true << true;
    QTest::newRow("label without action") << "Find people" << false << false;
    QTest::newRow("action without label") << "" << true << false;
  }

  void anErrorStateFromAnErrorTakesTheDescription() {
    const auto error = std::make_exception_ptr(kit::UserError("Could not load the team."));
    // fromError hands back a plain pointer, so the test takes ownership of it.
    std::unique_ptr<AppErrorState> described(AppErrorState::fromError(error));
    QCOMPARE(described->title(), QStringLiteral("Talvik could not finish that"));
    QCOMPARE(described->message(), QStringLiteral("Could not load the team."));
    // Without a retry callback there is no button at all, not a disabled one.
    QVERIFY(!described->retryButton());

    int retries = 0;
    // A given title replaces the standard one, while the message still comes from the error.
    std::unique_ptr<AppErrorState> titled(AppErrorState::fromError(error, {.title = "Team", .onRetry = [&] { ++retries; }}));
    QCOMPARE(titled->title(), QStringLiteral("Team"));
    QCOMPARE(titled->message(), QStringLiteral("Could not load the team."));
    QVERIFY(titled->retryButton());
    QCOMPARE(titled->retryButton()->text(), QStringLiteral("Try again"));
    titled->retryButton()->click();
    QCOMPARE(retries, 1);
  }

  void theLoadingStateShowsTheCallersSentence() {
    AppLoadingState state("Loading posts...");
    // Comparing the whole list also proves that no other label carries text.
    QCOMPARE(labelTexts(&state), QStringList{"Loading posts..."});
  }

  void theSkeletonRestsAtFiftyFivePercentWithoutMotion() {
    // With motion on, the opacity would depend on when it is read. The switch is static and is not
    // put back here, so it stays off for whatever runs later in the process.
    kit::Motion::setEnabled(false);
    ConversationListSkeleton skeleton;
    QCOMPARE(skeleton.blockOpacity(), 0.55);
  }

  void aSettingsTileIsOneButtonReadAsTitleAndSubtitle() {
    int taps = 0;
    AppSettingsTile tile({.title = "Privacy", .subtitle = "Who can see you", .onTap = [&] { ++taps; }});
    QCOMPARE(tile.accessibleName(), QStringLiteral("Privacy. Who can see you"));
    // No trailing widget or accent was given, so this and the accent check below cover the
    // defaults.
    QVERIFY(tile.trailing());
    QCOMPARE(tile.accent(), kit::theme().colors.primary);
    // No layout sizes the tile here, so it takes its preferred size before its centre is used as
    // the click point.
    tile.resize(tile.sizeHint());
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.rect().center());
    QCOMPARE(taps, 1);

    auto *custom = new QLabel("On");
    AppSettingsTile withTrailing({.title = "Alerts", .trailing = custom, .accent = QColor(Qt::red)});
    QCOMPARE(withTrailing.trailing(), custom);
    QCOMPARE(withTrailing.accent(), QColor(Qt::red));
  }

  void theBrandLockupShrinksToFit() {
    BrandLockup lockup;
    QCOMPARE(lockup.markHeight(), 30.0);
    QCOMPARE(lockup.accessibleName(), QStringLiteral("Talvik"));
    QVERIFY(lockup.sizeHint().width() > 30);
    // A minimum of one pixel each way lets a layout squeeze the lockup below its preferred width
    // instead of being held open by it.
    QCOMPARE(lockup.minimumSizeHint(), QSize(1, 1));
  }
};

// The bed supplies a scripted server whose replies are set per path and whose requests can be
// counted. It is rebuilt around each test and each data row.
class NetworkImageTest : public QObject {
  Q_OBJECT
  std::unique_ptr<talvik::test::AppTestbed> bed;

 private slots:
  void init() {
    bed = std::make_unique<talvik::test::AppTestbed>();
    // The picture cache is static and outlives the bed, so it is emptied here; a picture left by
    // an earlier test could otherwise load without a request.
    AppNetworkImage::clearCache();
  }
  void cleanup() { bed.reset(); }

  void cacheSize() {
    QFETCH(std::optional<double>, width);
    QFETCH(std::optional<double>, height);
    QFETCH(double, ratio);
    QFETCH(Size, expected);
    QCOMPARE(AppNetworkImage::cacheSizeFor(width, height, ratio), expected);
  }
  void cacheSize_data() {
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<std::optional<double>>("width");
    QTest::addColumn<std::optional<double>>("height");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<Size>("expected");
    // With both sides known, the longer one is multiplied by the ratio and by two and set as a
    // width: 100 x 2 x 2 = 400, and in the next row 90 x 1.5 x 2 = 270.
    QTest::newRow("both sides") << std::optional<double>(100) << std::optional<double>(50) << 2.0 << Size{400, {}};
    QTest::newRow("taller box") << std::optional<double>(40) << std::optional<double>(90) << 1.5 << Size{270, {}};
    // With one usable side there is no doubling, 50 x 2 = 100, and the other side stays open so
    // that the picture keeps its shape.
    QTest::newRow("only height") << std::optional<double>() << std::optional<double>(50) << 2.0 << Size{{}, 100};
    // Zero counts as unknown, just as infinite and negative sides do in the rows below, so the
    // other side decides.
    QTest::newRow("zero width") << std::optional<double>(0) << std::optional<double>(50) << 1.0 << Size{{}, 50};
    QTest::newRow("infinite width") << std::optional<double>(inf) << std::optional<double>(50) << 1.0 << Size{{}, 50};
    // 33.3 x 1.5 = 49.95 comes out as 50; it is not cut down to 49.
    QTest::newRow("negative height") << std::optional<double>(33.3) << std::optional<double>(-1) << 1.5 << Size{50, {}};
    QTest::newRow("nothing known") << std::optional<double>() << std::optional<double>() << 2.0 << Size{};
  }

  void loadsOnceAndDecodesNoLargerThanNeeded() {
    bed->scripted().reply("GET", "/avatar.png", ScriptedReply::ofBytes(png(200, 100), "image/png"));
    const QString url = bed->scripted().baseUrl() + "/avatar.png";
    QLabel *placeholder = nullptr;
    AppNetworkImage first(url, {.height = 25, .placeholder = [&](QWidget *parent) {
                                  placeholder = new QLabel("…", parent);
                                  return placeholder;
                                }});
    QCOMPARE(first.state(), AppNetworkImage::State::loading);
    // The pointer is already set, because the placeholder is built inside the constructor, before
    // any event is handled.
    QCOMPARE(first.stateView(), placeholder);
    // Created while the first view is still loading, so it has to join that request and not start
    // its own.
    AppNetworkImage second(url, {.height = 25});
    QSignalSpy loaded(&first, &AppNetworkImage::stateChanged);
    QVERIFY(loaded.wait(talvik::test::patienceMs));
    // Gives the second view its turn to take the loaded picture before its state is read.
    talvik::test::runQueuedWork();
    QCOMPARE(first.state(), AppNetworkImage::State::loaded);
    QCOMPARE(second.state(), AppNetworkImage::State::loaded);
    QVERIFY(!first.stateView());
    // Reading the height from the view keeps the test independent of the screen's pixel ratio. The
    // source is 200 by 100, so the width must be twice the height: 50 by 25 at a ratio of 1.
    const int pixels = first.cacheSize().height.value();
    QCOMPARE(first.image().size(), QSize(pixels * 2, pixels));

    AppNetworkImage cached(url, {.height = 25});
    // Loaded straight from the constructor, without a turn of the event loop, as the picture comes
    // from the cache.
    QCOMPARE(cached.state(), AppNetworkImage::State::loaded);
    // Three views of the same address, one request.
    QCOMPARE(bed->scripted().requests().size(), size_t(1));
  }

  // A photoURL uploaded by another app process, which has ended since: the picture comes from this
  // app's own cloud.
  void aStoredPictureOutlivesTheProcessThatUploadedIt() {
    // Drops the bed made by init, so that it does not run beside the uploader below.
    bed.reset();
    QTemporaryDir folder;
    QString url;
    {
      // The uploader ends with this block. What remains for the second bed is the folder it stored
      // into and the download address.
      talvik::test::CloudTestbed uploader(talvik::test::CloudTestbedOptions{false, true, folder.path()});
      uploader.signInAs("ada");
      const auto ref = uploader.storage().ref("avatars/" + uploader.uidOf("ada") + "/1.png");
      // Waits for the upload to finish, since the address is asked for next.
      kit::test::await(ref.putData(png(20, 10), cloud::SettableMetadata{"image/png", {}, {}}).result());
      url = kit::test::await(ref.getDownloadURL());
    }
    bed = std::make_unique<talvik::test::AppTestbed>(talvik::test::CloudTestbedOptions{false, true, folder.path()});
    // A different user from the one who uploaded the picture.
    bed->signInAs("bola");
    AppNetworkImage image(url, {.width = 40, .height = 20});
    QSignalSpy changed(&image, &AppNetworkImage::stateChanged);
    QVERIFY(changed.wait(talvik::test::patienceMs));
    QCOMPARE(image.state(), AppNetworkImage::State::loaded);
    // The picture is smaller than its 40 by 20 box and keeps its own size; decoding does not
    // enlarge it.
    QCOMPARE(image.image().size(), QSize(20, 10));
  }

  void aFailedLoadShowsTheErrorView() {
    // The reply is labelled as a PNG but its bytes cannot be decoded, so the load fails at the
    // decoding step.
    bed->scripted().reply("GET", "/broken.png", ScriptedReply::ofBytes("not a picture", "image/png"));
    AppNetworkImage image(bed->scripted().baseUrl() + "/broken.png",
                          {.width = 40, .height = 40, .errorBuilder = [](QWidget *parent) { return new QLabel("!", parent); }});
    QSignalSpy changed(&image, &AppNetworkImage::stateChanged);
    QVERIFY(changed.wait(talvik::test::patienceMs));
    QCOMPARE(image.state(), AppNetworkImage::State::failed);
    QVERIFY(qobject_cast<QLabel *>(image.stateView()));
    // A failed picture still fills the box it was given, so the layout around it does not shift.
    QCOMPARE(image.size(), QSize(40, 40));
  }
};

// Each test starts with a /home page at the bottom of the navigator. A sheet or prompt has closed
// when the top route is /home again.
class SheetsAndPromptsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<kit::Navigator> nav;

  // Ask again after each step instead of keeping the pointer, because the current route changes as
  // sheets open and close.
  kit::Route *top() { return nav->current(); }

 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }
  void init() {
    nav = std::make_unique<kit::Navigator>();
    nav->resize(800, 600);
    nav->show();
    nav->push(std::make_unique<kit::PageRoute>([] { return new QWidget; }, "/home"));
    talvik::test::runQueuedWork();
  }
  void cleanup() { nav.reset(); }

  void aTapOutsideTheWaterCardRunsNothing() {
    int ran = 0;
    // The returned task stands for the whole life of the sheet. The action refers to a local
    // counter, so the task is awaited before the test returns.
    auto sheet = showWaterActionSheet(nav.get(), {{.label = "Report", .onTap = [&]() -> kit::Task<void> {
                                                     ++ran;
                                                     co_return;
                                                   }}});
    talvik::test::runQueuedWork();
    QCOMPARE(top()->name(), QStringLiteral("waterActionSheet"));
    // The point lies in the top left corner of the view, away from the card.
    QTest::mouseClick(top()->view(), Qt::LeftButton, {}, QPoint(5, 5));
    talvik::test::runQueuedWork();
    kit::test::await(std::move(sheet));
    QCOMPARE(ran, 0);
    QCOMPARE(top()->name(), QStringLiteral("/home"));
  }

  void aPillRunsItsActionOnceTheSheetIsGone() {
    QStringList log;
    auto action = [&](QString label) {
      // The label is copied, because the call that made this action has ended by the time a pill
      // is pressed; the log outlives the sheet and can be held by reference.
      return [&log, label, this]() -> kit::Task<void> {
        // Notes which route is on top at the moment the action runs, which is how the order of
        // closing and acting is seen.
        log << label + (top()->name() == "/home" ? " after close" : " while open");
        co_return;
      };
    };
    auto sheet = showWaterActionSheet(nav.get(), {{.label = "Save photo", .onTap = action("save")},
                                                  {.label = "Report photo", .onTap = action("report"), .destructive = true}});
    talvik::test::runQueuedWork();
    QPushButton *report = buttonNamed(top()->widget(), "Report photo");
    QVERIFY(report);
    // The red marks the destructive choice; changing that colour in the sheet means changing it
    // here.
    QVERIFY(report->styleSheet().contains("#dc2626"));
    report->click();
    talvik::test::runQueuedWork();
    kit::test::await(std::move(sheet));
    // A single entry shows that the other pill's action did not run.
    QCOMPARE(log, QStringList{"report after close"});
  }

  void theCodePromptAnswersTheTrimmedCodeOrNothing() {
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(std::optional<QString>, expected);
    // The task finishes when the prompt is answered, so it is kept and awaited only after the
    // typing and clicking below.
    auto scan = CodeScannerScreen::scan(nav.get(), "Scan to sell", {.hint = "Point at the barcode"});
    talvik::test::runQueuedWork();
    auto *screen = qobject_cast<CodeScannerScreen *>(top()->widget()->findChild<CodeScannerScreen *>());
    QVERIFY(screen);
    QVERIFY(labelTexts(screen).contains("Scan to sell"));
    QVERIFY(labelTexts(screen).contains("Scan with a USB barcode scanner, or type the code."));
    // The hint passed in above is not displayed; the prompt shows its own sentence about scanning
    // or typing.
    QVERIFY(!labelTexts(screen).contains("Point at the barcode"));
    QCOMPARE(screen->field()->placeholderText(), QStringLiteral("5449000000996"));
    // A USB scanner types into whatever holds the focus.
    QCOMPARE(screen->window()->focusWidget(), screen->field());
    QTest::keyClicks(screen->field(), typed);
    if (how == "enter")
      QTest::keyClick(screen->field(), Qt::Key_Return);
    else if (how == "use")
      screen->useButton()->click();
    else
      screen->cancelButton()->click();
    talvik::test::runQueuedWork();
    QCOMPARE(kit::test::await(std::move(scan)), expected);
    QCOMPARE(top()->name(), QStringLiteral("/home"));
  }
  void theCodePromptAnswersTheTrimmedCodeOrNothing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::optional<QString>>("expected");
    // Besides losing the blanks at its ends, the code is put into capitals.
    QTest::newRow("enter") << " ab-5449 " << "enter" << std::optional<QString>("AB-5449");
    QTest::newRow("use it") << "5449000000996" << "use" << std::optional<QString>("5449000000996");
    // Cancelling discards what was typed.
    QTest::newRow("cancel") << "5449" << "cancel" << std::optional<QString>();
    QTest::newRow("empty") << "" << "use" << std::optional<QString>();
    // A code that is blank after trimming counts as no answer, not as an empty string, and the
    // prompt still closes.
    QTest::newRow("spaces") << "   " << "enter" << std::optional<QString>();
  }

  void theRibbonOpensItsExplainer() {
    TalvikVerifiedRibbon plain(false, "Ada", nav.get());
    QCOMPARE(plain.label(), QStringLiteral("Verified"));
    TalvikVerifiedRibbon ribbon(true, "  Ada Obi ", nav.get());
    // The first argument adds the identity part to the label; the ribbon above was given false and
    // has the short form.
    QCOMPARE(ribbon.label(), QStringLiteral("Verified \u00B7 Identity confirmed"));
    ribbon.click();
    talvik::test::runQueuedWork();
    QCOMPARE(top()->name(), QStringLiteral("verifiedExplainer"));
    const QStringList texts = labelTexts(top()->widget());
    QVERIFY(texts.contains("Verified on Talvik"));
    // contains looks for a whole label text, so the blanks around the name given above must have
    // been trimmed for this to match.
    QVERIFY(texts.contains("Ada Obi confirmed their identity with NIBSS through their BVN, and the name on it matches "
                           "this account. Talvik never shows or keeps the BVN itself."));
    QVERIFY(texts.contains("The seal is earned, never sold."));
    nav->pop();
  }

  void theExplainerNamesThePersonOrThisAccount() {
    // A name made of blanks counts as missing, like the empty one below, and the sentence falls
    // back to the account.
    QCOMPARE(verifiedExplainerBody(false, " "), QStringLiteral("This account was reviewed and verified by the Talvik team."));
    QCOMPARE(verifiedExplainerBody(false, "Kemi"), QStringLiteral("Kemi was reviewed and verified by the Talvik team."));
    QVERIFY(verifiedExplainerBody(true, "").startsWith("This account confirmed their identity"));
  }
};

// The three classes share one generated moc include, which has to come after all of their
// definitions.
TALVIK_TEST(StateViewsTest)
TALVIK_TEST(NetworkImageTest)
TALVIK_TEST(SheetsAndPromptsTest)
#include "tst_view_components.moc"
