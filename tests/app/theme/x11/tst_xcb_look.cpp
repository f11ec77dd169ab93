// The looks that once differed between the offscreen platform and the xcb one the app runs on: an
// empty state's icon in its disc (made here and on the app's own screens), reaction emoji, and follow
// buttons' words. CTest runs this folder on
// both (xcb under a virtual X server); each row is judged by the ink drawn.
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QFontInfo>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>

#include "app/accounts/settings/account_security_screen.h"
#include "app/chat/inbox/start_chat_screen.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/reaction_picker.h"
#include "app/feed/feed_column.h"
#include "app/feed/feed_screen_views.h"
#include "app/people/discover_service.h"
#include "app/theme/talvik_fonts.h"
#include "app/theme/talvik_theme.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace xcb_look {

QApplication &application() { return *qobject_cast<QApplication *>(QCoreApplication::instance()); }

int differing(const QImage &a, const QImage &b, const QRect &area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (a.rect().contains(x, y) && qGray(a.pixel(x, y)) != qGray(b.pixel(x, y))) ++n;
  return n;
}

QImage shot(QWidget *w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The disc of an empty state: its first child drawn square.
QWidget *discOf(AppEmptyState *state) {
  for (QWidget *w : state->findChildren<QWidget *>())
    if (w->width() == w->height() && w->width() >= 72 && !qobject_cast<QAbstractButton *>(w)) return w;
  return nullptr;
}

// The ink of the state's icon in the middle third of its disc, against the same state drawn without one,
// as "<ink> of <pixels>"; empty when the icon's ink covers at least a tenth of it.
QString missingIconInk(AppEmptyState *state) {
  QWidget *disc = discOf(state);
  if (!disc) return u"no disc"_s;
  const QImage drawn = shot(disc);
  std::unique_ptr<AppEmptyState> bare(new AppEmptyState({.title = state->title(), .message = state->message()}));
  bare->resize(state->size());
  bare->setAttribute(Qt::WA_DontShowOnScreen);
  bare->show();
  QWidget *bareDisc = discOf(bare.get());
  if (!bareDisc) return u"no disc without the icon"_s;
  const QImage empty = shot(bareDisc);
  if (drawn.size() != empty.size()) return u"the discs differ in size"_s;
  const QRect middle = QRect(QPoint(0, 0), drawn.size()).adjusted(drawn.width() / 3, drawn.height() / 3, -drawn.width() / 3, -drawn.height() / 3);
  const int ink = differing(drawn, empty, middle);
  if (ink > middle.width() * middle.height() / 10) return {};
  return u"\"%1\": %2 ink pixels of %3"_s.arg(state->title()).arg(ink).arg(middle.width() * middle.height());
}

// Where a button's words land, read as the columns the text changes: empty when they fit, else why not.
QString wordsCut(QAbstractButton *button) {
  const QString text = button->text();
  const QImage with = shot(button);
  button->setText(QString());
  const QImage without = shot(button);
  button->setText(text);
  int left = with.width(), right = -1;
  for (int x = 0; x < with.width(); ++x)
    for (int y = 0; y < with.height(); ++y)
      if (with.pixel(x, y) != without.pixel(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
        break;
      }
  if (right < 0) return u"\"%1\" draws nothing"_s.arg(text);
  if (const QString shots = qEnvironmentVariable("TALVIK_LOOK_SHOTS"); !shots.isEmpty()) {
    with.save(u"%1/%2-%3-with.png"_s.arg(shots, QGuiApplication::platformName(), button->objectName()));
    without.save(u"%1/%2-%3-without.png"_s.arg(shots, QGuiApplication::platformName(), button->objectName()));
  }
  const int inked = right - left + 1;
  const int needed = QFontMetrics(button->font()).boundingRect(text).width();
  if (left <= 0 || right >= with.width() - 1 || inked < needed * 0.85)
    return u"\"%1\" inked over %2-%3 of %4 px, needs about %5"_s.arg(text).arg(left).arg(right).arg(with.width()).arg(needed);
  return {};
}

}  // namespace xcb_look

using namespace xcb_look;

class XcbLookTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // As the app does at its start.
    TalvikFonts::load();
    qInfo("platform: %s", qPrintable(QGuiApplication::platformName()));
  }
  void cleanup() { kit::applyTheme(application(), TalvikTheme::light()); }

  // The disc holds its icon: drawn with and without it, the disc's middle differs by the icon's ink.
  void emptyStatesDrawTheirIcon_data() {
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("dark");
    for (const char *icon : {"forum", "person_add", "account_balance_wallet", "storefront", "notifications_none"})
      for (bool dark : {false, true})
        QTest::newRow(qPrintable(u"%1, %2"_s.arg(QLatin1String(icon), dark ? u"dark"_s : u"light"_s))) << QString::fromLatin1(icon) << dark;
  }
  void emptyStatesDrawTheirIcon() {
    QFETCH(QString, icon);
    QFETCH(bool, dark);
    kit::applyTheme(application(), dark ? TalvikTheme::dark() : TalvikTheme::light());
    QVERIFY2(kit::Icons::has(icon), qPrintable(icon + u" is not in the icon font"_s));
    talvik::test::AppScreenFixture f;
    auto *withIcon = f.open<AppEmptyState>([&icon] {
      return new AppEmptyState({.icon = kit::Icons::icon(icon, kit::theme().colors.primary, 32),
                                .title = u"Nothing here yet"_s,
                                .message = u"Posts will collect here."_s});
    });
    const QString missing = missingIconInk(withIcon);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
  }

  // The empty states a newcomer meets on the app's own screens hold their icons, not a bare disc: the
  // start-chat page with nobody to suggest, and account security signed out.
  void screensEmptyStatesDrawTheirIcon_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("start chat, nobody to suggest") << u"startChat"_s;
    QTest::newRow("account security, signed out") << u"accountSecurity"_s;
  }
  void screensEmptyStatesDrawTheirIcon() {
    QFETCH(QString, screen);
    talvik::test::AppScreenFixture f;
    QWidget *page = nullptr;
    if (screen == u"startChat"_s) {
      f.bed.signInAs(u"ada"_s);
      page = f.open<StartChatScreen>();
    } else {
      page = f.open<AccountSecurityScreen>();
    }
    AppEmptyState *state = nullptr;
    QVERIFY(talvik::test::waitUntil([&] {
      state = nullptr;
      for (AppEmptyState *s : page->findChildren<AppEmptyState *>())
        if (s->isVisible()) state = s;
      return state != nullptr;
    }));
    const QString missing = missingIconInk(state);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
  }

  // Every cell of the reaction sheet draws its emoji: ink in the emoji's band, not only the cell's fill.
  void reactionCellsDrawTheirEmoji() {
    kit::applyTheme(application(), TalvikTheme::dark());
    ReactionPicker picker({}, u"like"_s);
    picker.resize(360, 560);
    picker.show();
    QCoreApplication::processEvents();
    QStringList blank;
    for (ReactionCell *cell : picker.cells(false) + picker.cells(true)) {
      const QImage band = cell->grab(QRect(8, 4, cell->width() - 16, 30)).toImage().convertToFormat(QImage::Format_RGB32);
      const QRgb fill = band.pixel(1, band.height() / 2);
      int ink = 0;
      for (int y = 0; y < band.height(); ++y)
        for (int x = 0; x < band.width(); ++x) {
          const QRgb c = band.pixel(x, y);
          if (std::abs(qRed(c) - qRed(fill)) + std::abs(qGreen(c) - qGreen(fill)) + std::abs(qBlue(c) - qBlue(fill)) > 120) ++ink;
        }
      if (ink < 40) blank << cell->reaction().id + u" "_s + cell->reaction().emoji;
    }
    QVERIFY2(blank.isEmpty(), qPrintable(blank.join(u'\n')));
    // A character the emoji font lacks is not drawn as a box.
    const QFont emojiFont = reactionEmojiFont(picker.font(), 23);
    QCOMPARE(QFontInfo(emojiFont).family(), u"Noto Color Emoji"_s);
    QVERIFY(!reactionEmojiDrawable(QString(QChar(0x0378)), emojiFont));
  }

  // Follow buttons show their whole word, chosen or not, in both themes.
  void followButtonsShowTheirWords_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
  }
  void followButtonsShowTheirWords() {
    QFETCH(bool, dark);
    kit::applyTheme(application(), dark ? TalvikTheme::dark() : TalvikTheme::light());
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    // The right rail's "Who to follow", as wide as the rail's card leaves it, with a long name.
    auto *page = f.open<QWidget>([bola] {
      auto *w = new QWidget;
      auto *column = new QVBoxLayout(w);
      column->addWidget(new FeedViewSwitch(true, {}, w));
      auto *suggestions = new FeedWhoToFollow(w);
      suggestions->setFixedWidth(FeedColumn::rightWidth - 32);
      column->addWidget(suggestions);
      column->addStretch(1);
      return w;
    });
    page->resize(FeedColumn::rightWidth, 400);
    talvik::test::runQueuedWork();
    // After the rail's own read of the suggestions (none in this cloud) has answered.
    page->findChild<FeedWhoToFollow *>()->show({SuggestedUser{bola, u"Bola Adeyemi-Okonkwo of Yaba Fabrics"_s, {}, 12, false, {}}});
    talvik::test::runQueuedWork();
    auto *pill = page->findChild<FeedFollowPill *>();
    QVERIFY(pill);
    // Following, as after a tap: the pill's words change and it stays as wide as they are.
    kit::test::await(f.bed.admin().doc(u"users/%1/following/%2"_s.arg(f.bed.uidOf(u"ada"_s), bola))
                         .set({{"followerId", f.bed.uidOf(u"ada"_s)}, {"followedId", bola}, {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}}));
    (void)talvik::test::waitUntil([pill] { return pill->text() == u"Following"_s; });
    talvik::test::runQueuedWork();
    QCoreApplication::processEvents();
    QStringList cut;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
      if (b->isVisible() && QStringList{u"Follow"_s, u"Following"_s, u"Everyone"_s}.contains(b->text()))
        if (const QString why = wordsCut(b); !why.isEmpty()) cut << why;
    // The name beside the pill gives way, shortened with an ellipsis rather than cut.
    bool shortened = false;
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>()) shortened = shortened || b->text().endsWith(u"…"_s);
    QVERIFY(shortened);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    QCOMPARE(pill->text(), u"Following"_s);
  }
};

TALVIK_TEST(XcbLookTest)
#include "tst_xcb_look.moc"
