// The partners desk with its create sheet, the settings page and build readiness, against the cloud:
// what the server holds shown as it is, a partner created for the account found from the application,
// a setting saved and read back, and the readings of the records and typed values.
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/admin/platform/admin_operational_settings_screen.h"
#include "app/admin/platform/admin_partner_records.h"
#include "app/admin/platform/admin_partners_screen.h"
#include "app/admin/platform/admin_platform_records.h"
#include "app/admin/platform/admin_settings_screen.h"
#include "app/common/app_loading_states.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace admin_platform_screen_tests {

// Merges into the record, so fields that are not named keep their values. A test can therefore add
// isAdmin to a user later without losing the display name.
void seed(talvik::test::AppScreenFixture &f, const QString &path, const kit::Map &data) {
  await(f.bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
}

// The index counts only buttons visible relative to root, in the order findChildren gives them, so
// hidden ones do not shift it. Returns null when there are not enough visible matches.
QPushButton *buttonIn(QWidget *root, const QString &objectName, int index = 0) {
  QList<QPushButton *> found;
  for (QPushButton *b : root->findChildren<QPushButton *>(objectName))
    if (b->isVisibleTo(root)) found << b;
  return index < found.size() ? found[index] : nullptr;
}

// A visible button with `text` outside `screen`: the dialog's, not the card's.
QPushButton *dialogButton(QWidget *root, QWidget *screen, const QString &text) {
  // Starts at the top-level window, because a dialog need not be a child of root.
  for (QPushButton *b : root->window()->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisible() && !screen->isAncestorOf(b)) return b;
  return nullptr;
}

}  // namespace admin_platform_screen_tests

// Checks the platform admin screens at two levels. The first three tests need no cloud: they feed
// maps, typed text and addresses straight to the record and section helpers and compare the
// results. The others each build a fixture, sign Carol in, seed records with admin rights, and
// then drive a service, screen or sheet as a user would. What a screen shows is polled until the
// answer arrives, and the server's own records are read back to prove that a change was really
// stored.
class AdminPlatformScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void recordsReadAsStored() {
    // With an empty state the territory is just "Ikeja", without a stray comma. The tier and the
    // e-mail status are absent from the map and fall back to 1 and "not_sent".
    const Partner bare = Partner::fromMap({{"type", "lga"}, {"state", ""}, {"lga", "Ikeja"}, {"referralCode", ""}});
    QCOMPARE(bare.territory(), u"Ikeja"_s);
    QCOMPARE(bare.tier, 1);
    QCOMPARE(bare.welcomeEmailStatus, u"not_sent"_s);
    QVERIFY(bare.shareLink().endsWith(u"/join?ref="_s));
    // A partner of type "state" covers the whole state, so the stored area is left out of the
    // territory.
    const Partner whole = Partner::fromMap({{"type", "state"}, {"state", "Oyo"}, {"lga", "Ibadan"}, {"referralCode", "OYO1"}});
    QCOMPARE(whole.territory(), u"Oyo"_s);
    QCOMPARE(PartnerApplication::fromMap({{"type", "lga"}, {"state", "Lagos"}, {"lga", "Ikeja"}}).territory(), u"Ikeja, Lagos"_s);
    // A number that is not a number fails the whole roster.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, PartnerRoster::fromMap({{"partners", kit::List{kit::Map{{"tier", "two"}}}}}));
    // The bare 1 is not a map and is skipped, leaving one partner. This differs from a map with a
    // badly typed number, which throws. The programme counts as off when its flag is absent.
    const PartnerRoster roster = PartnerRoster::fromMap({{"partners", kit::List{1, kit::Map{{"name", "A"}}}}, {"bountyKobo", 5000}});
    QCOMPARE(roster.partners.size(), 1);
    QCOMPARE(roster.programEnabled, false);

    // A hundred kobo make one naira. The fraction appears only when it is not zero and then has
    // two digits: 150 gives ₦1.50, while 500000 gives ₦5000 without a thousands separator.
    const QList<std::pair<qint64, QString>> naira{{12345, u"₦123.45"_s}, {150, u"₦1.50"_s}, {500000, u"₦5000"_s}, {0, u"₦0"_s}};
    for (const auto &[kobo, text] : naira) QCOMPARE(AdminPartnersScreen::naira(kobo), text);
    QCOMPARE(AdminPartnersScreen::competingText(1), u"1 other application wants this territory"_s);
    QCOMPARE(AdminPartnersScreen::competingText(3), u"3 other applications want this territory"_s);

    // The cleaned typed form comes first, followed by its counterpart. A local number of 11 digits
    // starting with 0 swaps the 0 for +234 and back again; 13 digits starting with 234 only gain
    // the plus. A number one digit short gets no counterpart, and text without digits gives an
    // empty list.
    const QList<std::pair<QString, QStringList>> phones{
        {u"0801 234 5678"_s, {u"08012345678"_s, u"+2348012345678"_s}},
        {u"+234 801 234 5678"_s, {u"+2348012345678"_s, u"08012345678"_s}},
        {u"2348012345678"_s, {u"2348012345678"_s, u"+2348012345678"_s}},
        {u"0801234567"_s, {u"0801234567"_s}},
        {u"234801234567"_s, {u"234801234567"_s}},
        {u"call me"_s, {}}};
    for (const auto &[phone, variants] : phones) QCOMPARE(CreatePartnerSheet::phoneVariants(phone), variants);

    // The money half keeps the last usage; the usage half fills it.
    AdminPlatformUsageInsights money;
    money.walletBalanceKobo = 900;
    AdminPlatformUsageInsights usage;
    usage.audioCallSeconds = 60;
    usage.capped = true;
    // The wallet balance comes from the first argument and the call seconds and cap from the
    // second. A null second argument leaves the seconds at 0.
    const AdminPlatformUsageInsights both = AdminPlatformUsageInsights::merged(money, &usage);
    QCOMPARE(both.walletBalanceKobo, 900);
    QCOMPARE(both.audioCallSeconds, 60);
    QVERIFY(both.capped);
    QCOMPARE(AdminPlatformUsageInsights::merged(money, nullptr).audioCallSeconds, 0);
  }

  void typedSettingsAreSentAsTheirKind() {
    using K = AdminConfigSection::Kind;
    // Money is stored in millionths and shown in whole units, so 2500000 reads 2.5. A whole amount
    // keeps one decimal, as in 5.0.
    QCOMPARE(AdminConfigSection::shownText(kit::Value(qint64(2500000)), K::money), u"2.5"_s);
    QCOMPARE(AdminConfigSection::shownText(kit::Value(qint64(5000000)), K::money), u"5.0"_s);
    // The way back multiplies by a million: 3 becomes 3000000 and 1.25 becomes 1250000.
    QCOMPARE(*AdminConfigSection::sentValue(u"3"_s, K::money), kit::Value(qint64(3000000)));
    QCOMPARE(*AdminConfigSection::sentValue(u"1.25"_s, K::money), kit::Value(qint64(1250000)));
    // Refused text yields no value at all, so the result must be tested before it is dereferenced.
    // Infinity is refused as money, a plain http link as a url, and a fraction as an integer.
    QVERIFY(!AdminConfigSection::sentValue(u"inf"_s, K::money));
    QVERIFY(!AdminConfigSection::sentValue(u"http://x.test"_s, K::url));
    QVERIFY(!AdminConfigSection::sentValue(u"1.5"_s, K::integer));
    // Blank text is not refused: it becomes a null value, which is how a stored setting can be
    // cleared.
    QCOMPARE(*AdminConfigSection::sentValue(u"  "_s, K::integer), kit::Value());
    // Surrounding spaces are trimmed before the link is checked and sent.
    QCOMPARE(*AdminConfigSection::sentValue(u" https://a.test "_s, K::url), kit::Value(u"https://a.test"_s));
  }

  void buildReadinessFollowsTheApiBase() {
    const OperationalReadinessSnapshot local = OperationalReadinessSnapshot::of(u"http://localhost:8080/api"_s);
    QCOMPARE(local.warnings, (QStringList{u"Backend proxy is local-only"_s, u"Payments need a deployed backend proxy"_s}));
    // The remedy is looked up by the warning's text, so rewording a warning means changing the
    // lookup with it.
    QCOMPARE(OperationalReadinessSnapshot::remedyFor(local.warnings[0]),
             u"Deploy the backend proxy and rebuild with BACKEND_BASE_URL set to the production URL."_s);
    QCOMPARE(OperationalReadinessSnapshot::remedyFor(local.warnings[1]),
             u"Payments should use a deployed backend proxy before production payment testing."_s);
    // The embedded cloud's loopback address is as local as "localhost".
    QCOMPARE(OperationalReadinessSnapshot::of(u"http://127.0.0.1:53111/api"_s).warnings.size(), 2);
    const OperationalReadinessSnapshot production = OperationalReadinessSnapshot::of(u"https://api.talvik.app/api"_s);
    QVERIFY(production.warnings.isEmpty());
    QCOMPARE(production.readyChecks, 4);
    // An empty address loses one of the four ready checks.
    QCOMPARE(OperationalReadinessSnapshot::of({}).readyChecks, 3);

    // With no address the screen shows 3 / 4 and "Unavailable", yet reports no blockers: an absent
    // address lowers the count without raising a warning. A local address, checked below, does
    // raise them and turns the screen to "Needs setup".
    AdminOperationalSettingsScreen empty(QString{});
    const QStringList texts = empty.texts();
    QVERIFY(texts.contains(u"3 / 4"_s));
    QVERIFY(texts.contains(u"Unavailable"_s));
    QVERIFY(texts.contains(u"Ready"_s));
    QVERIFY(texts.contains(u"No setup blockers detected"_s));
    AdminOperationalSettingsScreen blocked(u"http://localhost/api"_s);
    QVERIFY(blocked.texts().contains(u"Needs setup"_s));
    QVERIFY(blocked.texts().contains(u"Items operators should resolve before production rollout."_s));
  }

  // The money figures come first with the usage still 0, then the usage; a refused caller gets an error.
  void thePlatformFiguresArriveMoneyFirst() {
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", true}}, cloud::SetOptions::mergeAll()));
    await(f.bed.admin().doc(u"wallets/w1"_s).set({{"balanceKobo", 4200}, {"updatedAt", "2026-12-01T10:00:00Z"}}));
    // One minute between answeredAt and endedAt gives the 60 seconds expected below. The call
    // names no kind and counts as audio.
    await(f.bed.admin().doc(u"calls/c1"_s).set({{"answeredAt", "2026-12-01T09:00:00Z"}, {"endedAt", "2026-12-01T09:01:00Z"},
                                                {"createdAt", "2026-12-01T09:00:00Z"}}));
    AdminService service;
    QList<AdminPlatformUsageInsights> seen;
    // Each emission is kept, so the order can be checked as well as the final figures. The second
    // must still carry the wallet balance from the first.
    auto sub = service.watchPlatformUsageInsights().listen(nullptr, [&seen](const AdminPlatformUsageInsights &i) { seen << i; });
    TRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0].walletBalanceKobo, 4200);
    QCOMPARE(seen[0].audioCallSeconds, 0);
    QCOMPARE(seen[1].walletBalanceKobo, 4200);
    QCOMPARE(seen[1].audioCallSeconds, 60);
    // Cancelled before the staff flag is taken away, so the refusal that follows concerns only the
    // new subscription.
    sub.cancel();

    await(f.bed.admin().doc(u"users/"_s + carol).set({{"isAdmin", false}}, cloud::SetOptions::mergeAll()));
    bool failed = false;
    // The refusal must arrive through the error callback. QFAIL inside the lambda records the
    // failure but returns only from the lambda, not from the test.
    auto refused = service.watchPlatformUsageInsights().listen(
        nullptr, [](const AdminPlatformUsageInsights &) { QFAIL("a refused caller got figures"); }, [&failed](std::exception_ptr) { failed = true; });
    TRY_VERIFY(failed);
    refused.cancel();
  }

  // The roster and applications as the server holds them; copy, send details, decline, and approve an
  // application into a partner for the account its e-mail finds.
  void theDeskRunsThePartnerProgramme() {
    using namespace admin_platform_screen_tests;
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString chidi = f.bed.ensureAccount(u"chidi"_s);
    seed(f, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    seed(f, u"users/"_s + ada, {{"displayName", "Ada Obi"}, {"email", "ada@test.talvik"}});
    // This e-mail equals the one in Chidi's application, which is what lets the approval sheet
    // find his account.
    seed(f, u"users/"_s + chidi, {{"displayName", "Chidi Okafor"}, {"email", "chidi.okafor@example.com"}, {"createdAt", "2026-12-01T10:00:00Z"}});
    // No welcomeEmailStatus is stored, so it reads as not sent and the card offers "Send details"
    // with a note. The other partner is marked sent and gets "Resend details" without the note.
    seed(f, u"partners/p1"_s, {{"name", "Ada Obi"}, {"ownerUid", ada}, {"status", "active"}, {"type", "lga"}, {"state", "Lagos"},
                               {"lga", "Ikeja"}, {"referralCode", "ADA1"}, {"referralLink", "https://talvik.app/join?ref=ADA1"},
                               {"createdAt", "2026-12-01T10:00:00Z"}});
    seed(f, u"partners/p2"_s, {{"name", "Old Partner"}, {"ownerUid", "x"}, {"status", "paused"}, {"type", "state"}, {"state", "Oyo"},
                               {"lga", "Ibadan"}, {"referralCode", "OLD1"}, {"welcomeEmailStatus", "sent"}, {"createdAt", "2026-11-01T10:00:00Z"}});
    // Both applications ask for Yaba in Lagos, so each one counts the other as its single rival.
    seed(f, u"partnerApplications/a1"_s, {{"name", "Chidi Okafor"}, {"phone", "0803 111 2222"}, {"email", "chidi.okafor@example.com"},
                                          {"type", "lga"}, {"state", "Lagos"}, {"lga", "Yaba"}, {"status", "submitted"},
                                          {"createdAt", "2026-12-02T10:00:00Z"}});
    seed(f, u"partnerApplications/a2"_s, {{"name", "Dayo"}, {"phone", ""}, {"type", "lga"}, {"state", "Lagos"}, {"lga", "Yaba"},
                                          {"status", "submitted"}, {"createdAt", "2026-12-03T10:00:00Z"}});

    auto *screen = f.open<AdminPartnersScreen>();
    TRY_COMPARE(screen->rosterState(), u"loaded"_s);
    TRY_COMPARE(screen->applicationsState(), u"loaded"_s);
    const QStringList roster = screen->rosterLines();
    // The first line is the programme summary, so two partners make three lines.
    QCOMPARE(roster.size(), 3);
    // Nothing seeded switches the programme on, so it shows as off, and partners can still be
    // added.
    QVERIFY2(roster[0].startsWith(u"Programme is switched off | Partners can be added"_s), qPrintable(roster[0]));
    QVERIFY(roster[0].contains(u"2 | Partners | 0 | Activations | ₦0 | Paid out"_s));
    QVERIFY2(roster[1].startsWith(u"Ada Obi | LGA · Ikeja, Lagos | Tier 1"_s), qPrintable(roster[1]));
    QVERIFY(roster[1].contains(u"[Send details]"_s));
    QVERIFY(roster[1].contains(u"Their code and link have not been emailed yet."_s));
    // The stored status "paused" is shown as "Suspended", and the area Ibadan is left out for a
    // state partner.
    QVERIFY2(roster[2].startsWith(u"Old Partner | State · Oyo | Suspended"_s), qPrintable(roster[2]));
    QVERIFY(roster[2].contains(u"[Resend details]"_s));
    QVERIFY(!roster[2].contains(u"not been emailed"_s));

    // The first visible copy button belongs to Ada, whose partner record is the newest.
    QTest::mouseClick(buttonIn(screen->rosterPage(), u"copyPartnerCode"_s), Qt::LeftButton);
    QCOMPARE(f.bed.platform().clipboard->text(), u"ADA1"_s);
    TRY_VERIFY(f.snackText().contains(u"Code copied"_s));
    f.clearSnacks();
    QTest::mouseClick(buttonIn(screen->rosterPage(), u"sendPartnerDetails"_s), Qt::LeftButton);
    // The partner record holds no e-mail, and the address in the message is the one in the owner's
    // user record.
    TRY_VERIFY(f.snackText().contains(u"Details sent to ada@test.talvik"_s));
    f.clearSnacks();

    screen->tabs()->setCurrentIndex(1);
    // A tab laid out while hidden gets its cards' places once shown, in the event loop, as it does before
    // anyone could click them.
    talvik::test::runQueuedWork();
    const QStringList applications = screen->applicationLines();
    QCOMPARE(applications.size(), 2);
    // Newest first: Dayo, then Chidi, each wanting the same area.
    QVERIFY2(applications[0].startsWith(u"Dayo | LGA · Yaba, Lagos | 1 other application wants this territory"_s), qPrintable(applications[0]));
    QVERIFY(applications[1].contains(u"chidi.okafor@example.com"_s));

    // Declining asks first and leaves the rival without a rival.
    QTest::mouseClick(buttonIn(screen->applicationsPage(), u"declineApplication"_s, 0), Qt::LeftButton);
    // Index 0 is Dayo's card, the newest, so a2 is the record expected to change.
    QPushButton *confirm = nullptr;
    TRY_VERIFY((confirm = dialogButton(f.nav.get(), screen, u"Decline"_s)));
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The whole expression is evaluated again on each poll, so every try reads the record afresh
    // from the server.
    TRY_COMPARE(await(f.bed.admin().doc(u"partnerApplications/a2"_s).get()).data().value(u"status"_s).asString(), u"declined"_s);
    TRY_COMPARE(screen->applicationsState(), u"loaded"_s);
    TRY_COMPARE(screen->applicationLines().size(), 1);
    // Only pending applications count as rivals, so declining Dayo's removes the note from Chidi's
    // card.
    QVERIFY(!screen->applicationLines()[0].contains(u"other application"_s));

    // Approving opens the sheet filled in, with the owner found by the application's e-mail.
    QTest::mouseClick(buttonIn(screen->applicationsPage(), u"approveApplication"_s), Qt::LeftButton);
    CreatePartnerSheet *sheet = nullptr;
    TRY_VERIFY((sheet = f.nav->window()->findChild<CreatePartnerSheet *>()));
    QCOMPARE(sheet->titleText(), u"Approve Chidi Okafor"_s);
    QCOMPARE(sheet->lgaField()->text(), u"Yaba"_s);
    // The sheet appears before its owner search has answered, so the owner is waited for
    // separately.
    TRY_VERIFY(sheet->owner().has_value());
    QCOMPARE(sheet->owner()->uid, chidi);
    QCOMPARE(sheet->ownerCaption(), u"Paying into their account"_s);
    // Typed in lower case to show that the code is stored and reported in capitals, as CHIDI9.
    sheet->codeField()->setText(u"chidi9"_s);
    QTest::mouseClick(sheet->submitButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Chidi Okafor added · code CHIDI9"_s));
    // The length alone proves nothing here: one application and the empty-list notice both make
    // one line. The text has to be checked with it.
    TRY_VERIFY(screen->applicationLines().size() == 1 && screen->applicationLines()[0].contains(u"No pending applications"_s));
    QVERIFY(screen->applicationLines()[0].contains(u"Applications from talvik.app/partners appear here."_s));
    // The summary line and three partners.
    TRY_COMPARE(screen->rosterLines().size(), 4);
    // The new partner's document id is not known to the test, so the record is found by its
    // referral code. Its ownerUid must be the account the sheet found.
    const auto created = await(f.bed.admin().collection(u"partners"_s).whereEqualTo(u"referralCode"_s, u"CHIDI9"_s).get());
    QCOMPARE(created.docs().front().data().value(u"ownerUid"_s).asString(), chidi);
  }

  void aTabsFailedLoadShowsInItsTabAndReloadTriesAgain() {
    using namespace admin_platform_screen_tests;
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    seed(f, u"users/"_s + carol, {{"displayName", "Carol"}});
    seed(f, u"partners/p1"_s, {{"name", "Ada Obi"}, {"ownerUid", "x"}, {"status", "active"}, {"type", "lga"}, {"state", "Lagos"},
                               {"lga", "Ikeja"}, {"referralCode", "ADA1"}, {"createdAt", "2026-12-01T10:00:00Z"}});
    // Not staff yet: both tabs are refused, each under its own title and without a retry button.
    auto *screen = f.open<AdminPartnersScreen>();
    TRY_COMPARE(screen->rosterState(), u"error"_s);
    TRY_COMPARE(screen->applicationsState(), u"error"_s);
    auto *failed = screen->rosterPage()->findChild<AppErrorState *>();
    // A refusal offers no retry button, so the test calls reload() itself once the rights have
    // changed.
    QVERIFY(failed && !failed->retryButton());
    QCOMPARE(failed->title(), u"Could not load partners"_s);
    QCOMPARE(screen->applicationsPage()->findChild<AppErrorState *>()->title(), u"Could not load applications"_s);

    // The merge adds the staff flag and leaves the name in place. The open screen is still showing
    // its errors until it is told to load again.
    seed(f, u"users/"_s + carol, {{"isAdmin", true}});
    screen->reload();
    TRY_COMPARE(screen->rosterState(), u"loaded"_s);
    TRY_COMPARE(screen->applicationsState(), u"loaded"_s);
    QVERIFY(screen->rosterLines().join(u'\n').contains(u"Ada Obi"_s));
  }

  void aTypedOwnerSearchWaitsAndAppliesOnlyItsOwnAnswer() {
    talvik::test::AppScreenFixture f;
    const QString carol = f.bed.signInAs(u"carol"_s);
    await(f.bed.admin().doc(u"users/"_s + carol).set({{"displayName", "Carol"}, {"isAdmin", true}}, cloud::SetOptions::mergeAll()));
    auto *sheet = f.open<CreatePartnerSheet>();
    // Opened without an application, the sheet has a general title and no owner, and its submit
    // button is disabled and says what is needed first.
    QCOMPARE(sheet->titleText(), u"Add a partner"_s);
    QVERIFY(!sheet->submitButton()->isEnabled());
    QCOMPARE(sheet->submitButton()->text(), u"Choose an owner account first"_s);
    // A single letter starts no search.
    QTest::keyClicks(sheet->ownerSearchField(), u"z"_s);
    QVERIFY(!sheet->isSearching());
    // These keys are appended, so the field goes from "z" through "zz" to "zzq". Searching is
    // reported at once, before an answer can arrive.
    QTest::keyClicks(sheet->ownerSearchField(), u"zq"_s);
    QVERIFY(sheet->isSearching());
    // The sheet names the text its empty answer belongs to. "zzq" shows that the result for the
    // final text was applied, not one for the shorter "zz".
    TRY_COMPARE(sheet->noMatchText(), u"zzq"_s);
    QVERIFY(!sheet->isSearching());
    // The type switch hides the area and keeps what was typed.
    sheet->lgaField()->setText(u"Ikeja"_s);
    sheet->setType(u"state"_s);
    QVERIFY(!sheet->lgaField()->isVisibleTo(sheet));
    sheet->setType(u"lga"_s);
    QCOMPARE(sheet->lgaField()->text(), u"Ikeja"_s);
  }

  // A section shows the stored values, saves only what changed, refuses a bad link before sending, and
  // a secret shows only that it is set.
  void settingsAreReadAndSavedBySection() {
    using namespace admin_platform_screen_tests;
    talvik::test::AppScreenFixture f(talvik::test::CloudTestbedOptions{}, QSize(980, 1400));
    const QString carol = f.bed.signInAs(u"carol"_s);
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    seed(f, u"users/"_s + carol, {{"displayName", "Carol"}, {"isAdmin", true}});
    seed(f, u"users/"_s + ada, {{"displayName", "Ada"}});
    seed(f, u"platformConfig/appRelease"_s, {{"windows", kit::Map{{"latestBuild", 120}, {"url", "https://talvik.app/win"}}},
                                             {"updatedAt", "2026-12-01T10:30:00.000Z"}});
    // Stored in millionths, so the field below is expected to show 2.5.
    seed(f, u"platformConfig/ads"_s, {{"config", kit::Map{{"dailyBudgetMicros", 2500000}}}});
    auto *screen = f.open<AdminSettingsScreen>();
    auto *release = screen->findChild<AdminConfigSection *>(u"configSection_appRelease"_s);
    auto *ads = screen->findChild<AdminConfigSection *>(u"configSection_ads"_s);
    auto *pinned = screen->findChild<AdminPinnedSection *>();
    // The sections load separately, so all three are waited for before a field is read or edited.
    TRY_VERIFY(!release->isLoading() && !ads->isLoading() && !pinned->isLoading());
    QCOMPARE(release->fieldOf(u"windows.latestBuild"_s)->text(), u"120"_s);
    // The text repeats the digits of the stored UTC time, cut to the minute, with no change to
    // local time.
    QCOMPARE(release->lastChangedText(), u"Last changed 2026-12-01 10:30"_s);
    QCOMPARE(ads->fieldOf(u"config.dailyBudgetMicros"_s)->text(), u"2.5"_s);
    QVERIFY(!release->saveButton()->isEnabled());
    release->fieldOf(u"windows.latestBuild"_s)->setText(u"121"_s);
    QVERIFY(release->saveButton()->isEnabled());
    // Typing the stored value again disables saving: the button follows the difference from what
    // was loaded, not whether the field was touched.
    release->fieldOf(u"windows.latestBuild"_s)->setText(u"120"_s);
    QVERIFY(!release->saveButton()->isEnabled());

    release->fieldOf(u"windows.latestBuild"_s)->setText(u"121"_s);
    // One bad link holds back the whole section. The valid build number 121 is not sent either,
    // and the server still has 120.
    release->fieldOf(u"ios.url"_s)->setText(u"http://talvik.app/ios"_s);
    QTest::mouseClick(release->saveButton(), Qt::LeftButton);
    QCOMPARE(release->errorText(), u"Check: ios.url"_s);
    QCOMPARE(await(f.bed.admin().doc(u"platformConfig/appRelease"_s).get()).data().value(u"windows"_s).asMap().value(u"latestBuild"_s).asInt(), 120);
    // Nothing was stored for ios.url, so emptying it is no change. Emptying windows.url is one,
    // and with the build number it makes the 2 changes in the message.
    release->fieldOf(u"ios.url"_s)->clear();
    release->fieldOf(u"windows.url"_s)->clear();
    QTest::mouseClick(release->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"App releases: saved 2 changes."_s));
    const kit::Map windows = await(f.bed.admin().doc(u"platformConfig/appRelease"_s).get()).data().value(u"windows"_s).asMap();
    QCOMPARE(windows.value(u"latestBuild"_s).asInt(), 121);
    // Clearing a setting removes its key from the record; no empty string is left behind.
    QVERIFY(!windows.contains(u"url"_s));
    f.clearSnacks();

    ads->fieldOf(u"config.developerToken"_s)->setText(u"secret-42"_s);
    ads->fieldOf(u"config.dailyBudgetMicros"_s)->setText(u"3"_s);
    QTest::mouseClick(ads->saveButton(), Qt::LeftButton);
    TRY_VERIFY(f.snackText().contains(u"Google Ads sync: saved 2 changes."_s));
    // After the save the secret is gone from the field, and only the placeholder tells that one is
    // set.
    TRY_VERIFY(ads->fieldOf(u"config.developerToken"_s)->text().isEmpty());
    QVERIFY(!ads->fieldOf(u"config.developerToken"_s)->placeholderText().isEmpty());
    // The field was typed as 3 and now reads 3.0, the form in which a stored amount is shown.
    QCOMPARE(ads->fieldOf(u"config.dailyBudgetMicros"_s)->text(), u"3.0"_s);

    // Pinned people: added, one removed, saved in order.
    for (int i = 0; i < 2; ++i) QTest::mouseClick(pinned->addButton(), Qt::LeftButton);
    QTest::keyClicks(pinned->uidFields()[0], u"nobody"_s);
    QTest::keyClicks(pinned->uidFields()[1], ada);
    QTest::keyClicks(pinned->reasonFields()[1], u"Founder"_s);
    // Removing the first row moves Ada's up to index 0. Her uid and reason must move together, so
    // both are checked.
    QTest::mouseClick(pinned->removeButtons()[0], Qt::LeftButton);
    TRY_COMPARE(pinned->uidFields().size(), 1);
    QCOMPARE(pinned->uidFields()[0]->text(), ada);
    QCOMPARE(pinned->reasonFields()[0]->text(), u"Founder"_s);
    QTest::mouseClick(pinned->saveButton(), Qt::LeftButton);
    // Both the list on the server and the save button are polled, because the click only starts
    // the save. Once it is done the stored list is the new starting point and there is nothing
    // left to save.
    TRY_COMPARE(await(f.bed.admin().doc(u"platformConfig/discover"_s).get()).data().value(u"pinned"_s).asList().size(), 1);
    TRY_VERIFY(!pinned->saveButton()->isEnabled());
  }
};

TALVIK_TEST(AdminPlatformScreensTest)
#include "tst_admin_platform_screens.moc"
