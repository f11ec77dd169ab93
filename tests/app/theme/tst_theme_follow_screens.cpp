/*
 * Finds colours that a screen keeps from the old theme after a switch. The test function builds a
 * screen under one theme, applies the other, and reads the colours its widget tree then shows; a
 * second copy, built after the switch, tells which of them are legitimate. A colour is reported
 * when it belongs to the old theme alone and the second copy does not show it. Theme, style sheet,
 * palette and pixel colours are all reduced to 24-bit numbers first, so the sets can be compared
 * directly. The data function supplies the builders, and each one runs in both directions.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>
#include <memory>

#include "app/common/busy_button.h"
#include "app/accounts/settings/account_data_screen.h"
#include "app/accounts/settings/account_security_screen.h"
#include "app/accounts/settings/adlam_settings_screen.h"
#include "app/business/business_page_screen.h"
#include "app/calls/call_history_screen.h"
#include "app/accounts/settings/data_protection_screen.h"
#include "app/accounts/signin/login_screen.h"
#include "app/business/partner_apply_screen.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/chat/payments/transaction_history_screen.h"
#include "app/wallet/wallet_history_screen.h"
#include "app/wallet/wallet_screen.h"
#include "app/shell/app_update_bar.h"
#include "app/shell/web_update_bar.h"
#include "app/wallet/bills/bills_history_screen.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "app/accounts/signin/complete_profile_screen.h"
#include "app/accounts/settings/edit_profile_screen.h"
#include "app/feed/feed_screen.h"
#include "app/rides/location_picker_screen.h"
#include "app/wallet/pin/payment_pin_screen.h"
#include "app/accounts/settings/profile_settings_list.h"
#include "app/shell/gates/splash_screen.h"
#include "app/accounts/verification/verification_request_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/theme/talvik_theme.h"
#include "app/accounts/verification/account_next_step_card.h"
#include "app/feed/composer/feed_composer.h"
#include "app/feed/feed_layout.h"
#include "app/people/follow_counts_bar.h"
#include "app/common/notifications_off_banner.h"
#include "app/accounts/signin/signup_step_indicator.h"
#include "app/people/suggested_people.h"
#include "app/wallet/wallet_home_cards.h"
#include "kit/secure_store.h"
#include "kit/ui/theme.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

using Build = std::function<QWidget *(const QString &uid)>;
// QTest's addColumn and QFETCH handle column types through Qt's meta-type system, so the builder
// type is declared to it. The macro specialises a Qt template and so has to stay at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(Build)

namespace {

// QColor::rgb() sets the top byte to 0xFF, so #112233 arrives as 0xFF112233 and leaves as
// 0x112233. Every collector here must drop that byte, or equal colours would not match.
QRgb rgbOf(const QColor &c) { return c.rgb() & 0xFFFFFF; }

// Every colour a theme hands out: the scheme, the theme's own colours and the feed's tones, without alpha.
QSet<QRgb> coloursOf(const kit::ThemeData &t) {
  const kit::ColorScheme &c = t.colors;
  QSet<QRgb> out;
  for (const QColor &x :
       {c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer, c.secondary, c.onSecondary,
        c.secondaryContainer, c.onSecondaryContainer, c.tertiary, c.onTertiary, c.tertiaryContainer,
        c.onTertiaryContainer, c.surface, c.onSurface, c.surfaceVariant, c.onSurfaceVariant, c.background,
        c.onBackground, c.error, c.onError, c.outline, c.outlineVariant, c.shadow, t.appBarBackground,
        t.appBarForeground, t.inputFill, t.snackBarBackground, t.snackBarText, t.snackBarAction})
    out.insert(rgbOf(x));
  // The feed's tones are not fields of ThemeData and depend only on whether the theme is dark. The
  // test looks for nothing outside this set, so a new theme colour has to be added here to be
  // checked.
  const FeedTones f = FeedTones::of(t.isDark());
  for (const QColor &x : {f.text, f.muted, f.action, f.accent, f.hairline, f.hover}) out.insert(rgbOf(x));
  return out;
}

// The colours written in a style sheet: #rrggbb, #aarrggbb and rgb()/rgba(), without alpha.
QSet<QRgb> coloursIn(const QString &sheet) {
  // The lookahead refuses a run of digits that goes on, so a seven-digit value is skipped rather
  // than cut to six. Short forms such as #abc and named colours are not read.
  static const QRegularExpression hex(QStringLiteral("#([0-9a-fA-F]{8}|[0-9a-fA-F]{6})(?![0-9a-fA-F])"));
  static const QRegularExpression rgb(QStringLiteral("rgba?\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)"));
  QSet<QRgb> out;
  // Qt writes alpha first, so the last six digits are the colour: "#80112233" gives 112233, the
  // same number as "#112233".
  for (auto it = hex.globalMatch(sheet); it.hasNext();) out.insert(it.next().captured(1).right(6).toUInt(nullptr, 16));
  for (auto it = rgb.globalMatch(sheet); it.hasNext();) {
    const auto m = it.next();
    // An alpha after the blue value is never captured: "rgba(17, 34, 51, 0.5)" gives 17, 34 and
    // 51, which is 0x112233.
    out.insert(qRgb(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) & 0xFFFFFF);
  }
  return out;
}

// The colours of a picture's opaque pixels; the soft edges blend into what lies below and name no colour.
QSet<QRgb> coloursIn(const QPixmap &picture) {
  QSet<QRgb> out;
  // A label without a picture passes a null pixmap; its image has height 0, the loops do not run
  // and the set stays empty. The fixed 32-bit format without premultiplied alpha is what allows a
  // scan line to be read as QRgb values.
  const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(line[x]) == 255) out.insert(line[x] & 0xFFFFFF);
  }
  return out;
}

// Each colour the widget tree shows through style sheets, palettes, label pictures and button icons,
// with the widgets that show it.
QMultiHash<QRgb, QString> shownColours(QWidget *root) {
  QMultiHash<QRgb, QString> out;
  QList<QWidget *> all = root->findChildren<QWidget *>();
  // findChildren leaves out the widget it is called on, so the root is added by hand.
  all.prepend(root);
  for (QWidget *w : all) {
    const QString who = QStringLiteral("%1#%2").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    for (QRgb c : coloursIn(w->styleSheet())) out.insert(c, who + QStringLiteral(" sheet"));
    // palette() comes back merged with what the widget inherits, so a role yields a colour even
    // where the widget set none itself. Only the Active group is read; colours special to disabled
    // or inactive widgets are not covered.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
      out.insert(rgbOf(w->palette().color(QPalette::Active, QPalette::ColorRole(role))), who + QStringLiteral(" palette"));
    if (auto *label = qobject_cast<QLabel *>(w))
      for (QRgb c : coloursIn(label->pixmap())) out.insert(c, who + QStringLiteral(" picture"));
    // The icon is rendered at the button's own size and pixel ratio, in the default normal,
    // unchecked state. A separate picture for the checked state is therefore not sampled.
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->icon().isNull())
      for (QRgb c : coloursIn(button->icon().pixmap(button->iconSize(), w->devicePixelRatioF())))
        out.insert(c, who + QStringLiteral(" icon"));
  }
  return out;
}

}  // namespace

// Screens built under one theme show, after a switch, no colour of the old theme that the same screen
// built under the new theme does not show as well.
class ThemeFollowScreensTest : public QObject {
  Q_OBJECT

  static QApplication &app() { return *qobject_cast<QApplication *>(QCoreApplication::instance()); }

 private slots:
  // QTest calls this after each data row, also when a check in it failed, so a row that ended in
  // dark does not pass that theme on to the next.
  void cleanup() { kit::applyTheme(app(), TalvikTheme::light()); }

  void builtScreensTakeTheNewTheme_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<bool>("toDark");
    // One call adds two rows: "feed" becomes "feed, to dark" and "feed, to light". The names are
    // temporaries, which is fine because newRow keeps its own copy.
    const auto row = [](const char *name, Build build) {
      QTest::newRow(qPrintable(QStringLiteral("%1, to dark").arg(QLatin1String(name)))) << build << true;
      QTest::newRow(qPrintable(QStringLiteral("%1, to light").arg(QLatin1String(name)))) << build << false;
    };
    // The uid is an argument, not a capture, because this table is filled before the fixture of a
    // row has signed anyone in. Only the profile settings and follow counts builders use it.
    row("account data", [](const QString &) { return new AccountDataScreen; });
    row("account security", [](const QString &) { return new AccountSecurityScreen; });
    row("verification request", [](const QString &) { return new VerificationRequestScreen; });
    row("payment pin", [](const QString &) { return new PaymentPinScreen; });
    row("complete profile", [](const QString &) { return new CompleteProfileScreen(CompleteProfileScreen::Backend{}); });
    row("splash", [](const QString &) { return new SplashScreen; });
    row("bills payment", [](const QString &) { return new BillsPaymentScreen(u"biz1"_s, u"Ada Stores"_s); });
    row("bills history", [](const QString &) { return new BillsHistoryScreen; });
    row("location picker", [](const QString &) { return new LocationPickerScreen; });
    row("edit profile", [](const QString &) { return new EditProfileScreen; });
    row("profile settings", [](const QString &uid) { return new ProfileSettingsList(uid); });
    row("wallet receipt", [](const QString &) {
      return new WalletPaymentReceiptScreen(kit::Map{{u"status"_s, u"completed"_s}, {u"amountKobo"_s, 150000}});
    });
    row("feed", [](const QString &) { return new FeedScreen(FeedScreen::Form::page); });
    row("feed composer", [](const QString &) { return new FeedComposer(FeedComposerMode::page); });
    row("follow counts", [](const QString &uid) { return new FollowCountsBar(uid, u"Ada"_s); });
    row("notifications off", [](const QString &) { return new NotificationsOffBanner(u"Turn them on"_s); });
    row("next step card", [](const QString &) { return new AccountNextStepCard; });
    row("signup steps", [](const QString &) { return new SignupStepIndicator(2); });
    row("suggested people", [](const QString &) { return new SuggestedPeople; });
    row("wallet balance", [](const QString &) { return new WalletBalanceCard; });
    row("login", [](const QString &) { return new LoginScreen; });
    row("profile", [](const QString &) { return new ProfileScreen; });
    row("wallet", [](const QString &) { return new WalletScreen; });
    row("wallet history", [](const QString &) { return new WalletHistoryScreen; });
    row("transaction history", [](const QString &) { return new TransactionHistoryScreen; });
    row("call history", [](const QString &) { return new CallHistoryScreen; });
    row("adlam settings", [](const QString &) { return new AdlamSettingsScreen; });
    row("data protection", [](const QString &) { return new DataProtectionScreen; });
    row("partner apply", [](const QString &) { return new PartnerApplyScreen([] {}); });
    row("business page", [](const QString &) {
      return new BusinessPageScreen(PayableBusiness{u"biz1"_s, u"Ada Stores"_s, u"1 Marina"_s, u"0800"_s, {}});
    });
    row("app update bar", [](const QString &) { return new AppUpdateBar; });
    row("web update bar", [](const QString &) { return new WebUpdateBar; });
  }
  void builtScreensTakeTheNewTheme() {
    QFETCH(Build, build);
    QFETCH(bool, toDark);
    const kit::ThemeData from = toDark ? TalvikTheme::light() : TalvikTheme::dark();
    const kit::ThemeData to = toDark ? TalvikTheme::dark() : TalvikTheme::light();
    QSet<QRgb> oldOnly = coloursOf(from);
    // A colour that both themes have proves nothing when seen after the switch, so it is taken
    // out. What remains can only have come from the old theme or from a fixed colour of equal
    // value.
    oldOnly.subtract(coloursOf(to));

    // The old theme must be in place before the fixture and the screen are made, or there would be
    // nothing to switch away from.
    kit::applyTheme(app(), from);
    talvik::test::AppScreenFixture f;
    f.bed.platform().secureStore = std::make_shared<kit::MemorySecureStore>();
    const QString uid = f.bed.signInAs(u"ada"_s);
    f.scope().auth();
    talvik::test::runQueuedWork();
    QWidget *before = f.open<QWidget>([&] { return build(uid); });
    // Work the screen queued while being built runs before the switch. Left pending, it could
    // style parts for the first time under the new theme and hide a missing update.
    talvik::test::runQueuedWork();
    kit::applyTheme(app(), to);
    // Delivers events posted by the theme change before the colours are read.
    QCoreApplication::processEvents();
    const QMultiHash<QRgb, QString> switched = shownColours(before);

    // The first screen's colours are already held as numbers and names, so nothing below touches
    // that widget again.
    QWidget *fresh = f.open<QWidget>([&] { return build(uid); });
    talvik::test::runQueuedWork();
    // keys() repeats a colour for each widget showing it, and the set folds the repeats. The list
    // needs a name because both iterators must come from the same list; two keys() calls would
    // give two.
    const QList<QRgb> freshColours = shownColours(fresh).keys();
    const QSet<QRgb> builtUnderNew(freshColours.begin(), freshColours.end());

    // An old colour that the second copy shows too is accepted, since the screen then uses it
    // under either theme.
    QStringList left;
    for (auto it = switched.begin(); it != switched.end(); ++it)
      if (oldOnly.contains(it.key()) && !builtUnderNew.contains(it.key()))
        left << QStringLiteral("%1 %2").arg(QColor(it.key()).name(), it.value());
    // Widgets of the same class and object name produce identical lines.
    left.removeDuplicates();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u"\n"_s)));
  }
};

// The include after this is needed because a Q_OBJECT class defined in a .cpp file gets its
// meta-object code from the matching .moc.
TALVIK_TEST(ThemeFollowScreensTest)
#include "tst_theme_follow_screens.moc"
