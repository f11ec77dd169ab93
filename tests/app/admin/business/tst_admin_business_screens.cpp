// The console's business pages on the local cloud as staff use them: business oversight with its
// filters, detail and verification panel deciding through the server; the businesses list and its
// plan dialog; the assistant's workspaces with their activity; the graded portfolio.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QFile>
#include <QPointer>
#include <QTest>

#include "app/admin/admin_tool_menu.h"
#include "app/admin/business/admin_business_portfolio_screen.h"
#include "app/admin/business/admin_business_profiles_screen.h"
#include "app/admin/business/admin_businesses_screen.h"
#include "app/admin/business/admin_kesu_businesses_screen.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "cloud/local/local_cloud.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "cloud/local/files/files.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::Write;
using talvik::test::AppScreenFixture;
using talvik::test::waitUntil;

namespace {

// Carol is staff. Ada's shop waits for verification with two documents; Bola's draft has a pending
// verification; Dayo's is verified; Eze's is a draft in the category " retail " and Femi's in "Retail".
struct BusinessBed : AppScreenFixture {
  QString carol, ada, bola, dayo;
  BusinessBed() : AppScreenFixture({}, QSize(1200, 900)) {
    ada = bed.ensureAccount("ada");
    bola = bed.ensureAccount("bola");
    dayo = bed.ensureAccount("dayo");
    carol = bed.signInAs("carol");
    put("users/" + carol, {{"isAdmin", true}});
    put("users/" + ada, {{"displayName", "Ada"}, {"bvnVerified", true}});
    put("businessProfiles/" + ada, {{"ownerId", ada}, {"businessName", "Ada Foods"}, {"category", "Food"}, {"status", "in_review"},
                                    {"kycStatus", "pending"}, {"termsAcceptedAt", "2026-12-18T10:00:00.000Z"},
                                    {"termsVersion", "2026-11-04.1"}, {"updatedAt", "2026-12-19T10:00:00.000Z"}});
    put("businessProfiles/" + ada + "/private/verification",
        {{"rcNumber", "RC1234567"}, {"documentPaths", kit::List{"business_kyc/" + ada + "/a.pdf", "business_kyc/" + ada + "/scan"}}});
    put("businessKyc/" + ada, {{"nin", "12345678901"}, {"taxId", "12345678-0001"}});
    put("businessProfiles/" + bola, {{"businessName", "Bola Prints"}, {"status", "draft"}, {"kycStatus", "pending"},
                                     {"updatedAt", "2026-12-18T10:00:00.000Z"}});
    put("businessProfiles/" + dayo, {{"ownerId", dayo}, {"businessName", "Dayo Farms"}, {"status", "verified"},
                                     {"category", "Farming"}, {"updatedAt", "2026-12-17T10:00:00.000Z"}});
    put("businessProfiles/eze", {{"ownerId", " "}, {"businessName", "Eze Wares"}, {"category", " retail "}, {"updatedAt", "2026-12-16T10:00:00.000Z"}});
    put("businessProfiles/femi", {{"businessName", "Femi Mart"}, {"category", "Retail"}, {"updatedAt", "2026-12-15T10:00:00.000Z"}});
  }
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  kit::Map doc(const QString &path) {
    const auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  static QStringList names(const QList<AdminBusinessProfile> &list) {
    QStringList out;
    for (const AdminBusinessProfile &p : list) out << p.businessName;
    return out;
  }
  template <class W>
  static W *shown(const QString &name) {
    for (QWidget *w : QApplication::allWidgets())
      if (w->objectName() == name && w->isVisible())
        if (auto *typed = qobject_cast<W *>(w)) return typed;
    return nullptr;
  }
  static QString rowValue(QWidget *root, const QString &label) {
    auto *row = root->findChild<QWidget *>(u"detailRow:"_s + label);
    auto *value = row ? row->findChild<QLabel *>(u"detailValue"_s) : nullptr;
    return value ? value->text() : QString();
  }
};

}  // namespace

class AdminBusinessScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void theToolMenuOpensTheBusinessPages() {
    AdminToolMenu menu(AdminTool::dashboard);
    QStringList enabled;
    for (QAction *a : menu.menu()->actions())
      if (a->isEnabled()) enabled << a->text();
    for (const char *tool : {"Businesses", "Business Oversight", "Portfolio", "Kesu Businesses"})
      QVERIFY2(enabled.contains(QLatin1String(tool)), tool);
  }

  void oversightCountsFiltersAndSelects() {
    BusinessBed b;
    auto *s = b.open<AdminBusinessProfilesScreen>([] { return new AdminBusinessProfilesScreen(u"all"_s); });
    QVERIFY(waitUntil([&] { return s->filtered().size() == 5; }));
    // A missing status is a draft; a draft sent for checking counts once, as in review.
    QCOMPARE(s->countsText(), u"2 drafts | 2 in review | 1 verified"_s);
    // Trimmed, exact duplicates dropped, capitals first.
    QCOMPARE(s->categories(), (QStringList{"Farming", "Food", "Retail", "retail"}));
    auto *category = s->findChild<QComboBox *>(u"businessCategory"_s);
    category->setCurrentIndex(category->findText(u"Retail"_s));
    emit category->activated(category->currentIndex());
    QCOMPARE(BusinessBed::names(s->filtered()), (QStringList{"Eze Wares", "Femi Mart"}));
    QCOMPARE(s->selectedProfile()->id, u"eze"_s);  // a blank ownerId takes the document id
    category->setCurrentIndex(0);
    emit category->activated(0);

    QTest::mouseClick(s->findChild<kit::Chip *>(u"businessStatus:in_review"_s), Qt::LeftButton);
    // A pending verification counts even for a draft profile.
    QCOMPARE(BusinessBed::names(s->filtered()), (QStringList{"Ada Foods", "Bola Prints"}));
    s->selectOwner(b.bola);
    QVERIFY(!BusinessBed::shown<QPushButton>(u"profileVerify"_s));  // a draft is decided in the panel, not here
    s->findChild<QLineEdit *>(u"businessSearch"_s)->setText(u"   "_s);
    QCOMPARE(s->filtered().size(), qsizetype(2));
    QCOMPARE(s->selectedProfile()->id, b.ada);  // a new query moves the detail to the first shown
    // A search that finds nothing puts the "no match" state in the list's place, and back.
    auto *search = s->findChild<QLineEdit *>(u"businessSearch"_s);
    auto *noMatch = s->findChild<QWidget *>(u"businessNoMatch"_s);
    auto *list = s->findChild<QWidget *>(u"businessList"_s);
    search->setText(u"no such business"_s);
    QVERIFY(noMatch->isVisibleTo(s) && !list->isVisibleTo(s));
    search->setText({});
    QVERIFY(!noMatch->isVisibleTo(s) && list->isVisibleTo(s));

    // Opened on one business that is not awaiting verification: the list keeps the filter, the detail
    // shows the business named.
    auto *named = b.open<AdminBusinessProfilesScreen>([d = b.dayo] { return new AdminBusinessProfilesScreen(u"in_review"_s, d); });
    QVERIFY(waitUntil([&] { return named->filtered().size() == 2; }));
    QCOMPARE(named->selectedProfile()->businessName, u"Dayo Farms"_s);
    QVERIFY(waitUntil([&] { return named->detail()->profile().businessName == u"Dayo Farms"_s; }));
  }

  // The panel reads the submission from its three documents, and the decision goes through the server.
  void thePanelShowsTheSubmissionAndApprovesAtALevel() {
    BusinessBed b;
    auto *s = b.open<AdminBusinessProfilesScreen>([] { return new AdminBusinessProfilesScreen(u"in_review"_s); });
    QVERIFY(waitUntil([&] { return s->filtered().size() == 2; }));
    s->selectOwner(b.ada);  // tapped, so the detail stays on it once it leaves the filter
    BusinessKycPanel *panel = s->detail()->kycPanel();
    QVERIFY(waitUntil([&] { return panel->stateText() == u"Being checked"_s && BusinessBed::rowValue(panel, u"NIN"_s) == u"12345678901"_s &&
             BusinessBed::rowValue(panel, u"RC number"_s) == u"RC1234567"_s;
    }));
    QCOMPARE(BusinessBed::rowValue(panel, u"Business terms"_s), u"Accepted 2026-12-18 (2026-11-04.1)"_s);
    QVERIFY(waitUntil([&] { return BusinessBed::rowValue(panel, u"Owner BVN"_s) == u"Confirmed with NIBSS"_s; }));
    QStringList documents;
    for (QLabel *l : panel->findChildren<QLabel *>(u"kycDocument"_s)) documents << l->text();
    QCOMPARE(documents, (QStringList{u"Document 1 · PDF"_s, u"Document 2 · BUSINESS_KYC/"_s + b.ada.toUpper() + u"/SCAN"_s}));

    // A pick then a cancel keeps the level; an empty reason writes nothing.
    QVERIFY(waitUntil([] { return BusinessBed::shown<QPushButton>(u"kycApprove"_s) && BusinessBed::shown<QPushButton>(u"kycApprove"_s)->isEnabled(); }));
    BusinessBed::shown<QPushButton>(u"kycApprove"_s)->click();
    QVERIFY(waitUntil([] { return BusinessBed::shown<QComboBox>(u"kycLevelPicker"_s) != nullptr; }));
    BusinessBed::shown<QComboBox>(u"kycLevelPicker"_s)->setCurrentIndex(2);
    BusinessBed::shown<QPushButton>(u"kycDialogCancel"_s)->click();
    QVERIFY(waitUntil([] { return BusinessBed::shown<QComboBox>(u"kycLevelPicker"_s) == nullptr; }));
    QCOMPARE(panel->level(), VerificationLevel::gold);
    QVERIFY(waitUntil([] { return BusinessBed::shown<QPushButton>(u"kycApprove"_s) && BusinessBed::shown<QPushButton>(u"kycApprove"_s)->isEnabled(); }));
    BusinessBed::shown<QPushButton>(u"kycApprove"_s)->click();
    QVERIFY(waitUntil([] { return BusinessBed::shown<QComboBox>(u"kycLevelPicker"_s) != nullptr; }));
    QCOMPARE(BusinessBed::shown<QComboBox>(u"kycLevelPicker"_s)->currentText(), u"GOLD"_s);
    BusinessBed::shown<QPushButton>(u"kycDialogConfirm"_s)->click();
    QVERIFY(waitUntil([] { return BusinessBed::shown<QComboBox>(u"kycLevelPicker"_s) == nullptr; }));
    QCOMPARE(b.doc("businessProfiles/" + b.ada).value("kycStatus").asString(), u"pending"_s);

    QVERIFY(waitUntil([] { return BusinessBed::shown<QPushButton>(u"kycApprove"_s) && BusinessBed::shown<QPushButton>(u"kycApprove"_s)->isEnabled(); }));
    BusinessBed::shown<QPushButton>(u"kycApprove"_s)->click();
    QVERIFY(waitUntil([] { return BusinessBed::shown<QLineEdit>(u"kycReason"_s) != nullptr; }));
    QTest::keyClicks(BusinessBed::shown<QLineEdit>(u"kycReason"_s), u"Registry checked"_s);
    BusinessBed::shown<QPushButton>(u"kycDialogConfirm"_s)->click();
    QVERIFY2(waitUntil([&] { return panel->stateText() == u"Verified"_s && panel->levelText() == u"GOLD"_s; }, 8000),
             qPrintable(panel->stateText() + u" / "_s + b.snackText()));
    QVERIFY(waitUntil([&] { return BusinessBed::rowValue(panel, u"Last note"_s) == u"Registry checked"_s; }));
    QVERIFY(!BusinessBed::shown<QPushButton>(u"kycApprove"_s));
    const kit::Map profile = b.doc("businessProfiles/" + b.ada);
    QCOMPARE(profile.value("status").asString(), u"verified"_s);
    QCOMPARE(b.doc("adminAudit/" + profile.value("kycAuditId").asString()).value("adminId").asString(), b.carol);
    // Verified now, Ada's shop leaves the in-review list at once.
    QVERIFY(waitUntil([&] { return BusinessBed::names(s->filtered()) == QStringList{"Bola Prints"}; }));
  }

  // Before approval the contacts come from the submission's private record; a document opens from the
  // server's copy; with no BVN check here the row says so.
  void theDetailReadsTheSubmissionAndOpensItsDocuments() {
    BusinessBed b;
    b.put("businessProfiles/" + b.ada + "/private/verification", {{"phoneNumber", "+234 803 123 4567"}, {"contactEmail", "hello@adafoods.ng"}});
    b.bed.cloud().files().put("business_kyc/" + b.ada + "/a.pdf", "%PDF-1.4 certificate",
                              cloud::local::FileMetadata{u"application/pdf"_s, {}, {}});
    QTemporaryDir folder;
    BusinessKycPanel::documentFolder() = folder.path();
    auto *s = b.open<AdminBusinessProfilesScreen>([] { return new AdminBusinessProfilesScreen(u"in_review"_s); });
    QVERIFY(waitUntil([&] { return s->filtered().size() == 2; }));
    s->selectOwner(b.ada);
    BusinessProfileDetail *detail = s->detail();
    QVERIFY(waitUntil([&] { return BusinessBed::rowValue(detail, u"Phone"_s) == u"+234 803 123 4567"_s; }));
    QCOMPARE(BusinessBed::rowValue(detail, u"Email"_s), u"hello@adafoods.ng"_s);

    BusinessKycPanel *ada = detail->kycPanel();
    QVERIFY(waitUntil([&] { return ada->findChildren<QPushButton *>(u"kycDocumentOpen"_s).size() == 2; }));
    ada->findChildren<QPushButton *>(u"kycDocumentOpen"_s).first()->click();  // Document 1, the PDF
    QVERIFY2(waitUntil([&] { return b.bed.urls().opened.size() == 1; }), qPrintable(b.snackText() + u" shown:"_s + b.bed.urls().shown.join(u","_s)));
    QFile opened(b.bed.urls().opened.first().toLocalFile());
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QByteArray("%PDF-1.4 certificate"));
    QVERIFY(opened.fileName().startsWith(folder.path()));
    QVERIFY(opened.fileName().endsWith(u".pdf"_s));

    s->selectOwner(b.bola);
    QVERIFY(waitUntil([&] {
      return BusinessBed::rowValue(ada, u"Owner BVN"_s) == u"Not checked - Talvik has no BVN check; go by the documents"_s;
    }));
    BusinessKycPanel::documentFolder().clear();
  }

  void theBusinessesListFiltersOnTheServersRows() {
    BusinessBed b;
    b.put("aiBusinessProfiles/gbenga", {{"businessName", "Gbenga Labs"}, {"industry", "Tech"}, {"updatedAt", "2026-12-10T10:00:00.000Z"}});
    auto *s = b.open<AdminBusinessesScreen>();
    QVERIFY(waitUntil([&] { return !s->isLoading() && !s->filtered().isEmpty(); }));
    QCOMPARE(s->chipLabels().first(), u"Businesses (5)"_s);
    QCOMPARE(s->chipLabels().last(), u"Everything (6)"_s);
    s->setFilter(AdminBusinessesScreen::Filter::notSetUp);
    QCOMPARE(s->filtered().size(), qsizetype(1));
    QCOMPARE(s->filtered().first().name, u"Gbenga Labs"_s);
    s->setFilter(AdminBusinessesScreen::Filter::waiting);
    QCOMPARE(s->filtered().size(), qsizetype(2));

    // A plan set by hand: the dialog starts at the plan bought, the server answers the end date.
    AdminBusinessRow ada;
    for (const AdminBusinessRow &r : s->filtered())
      if (r.businessId == b.ada) ada = r;
    auto changing = s->changePlan(ada);
    QVERIFY(waitUntil([] { return BusinessBed::shown<QComboBox>(u"setPlanPlan"_s) != nullptr; }));
    QCOMPARE(BusinessBed::shown<QComboBox>(u"setPlanPlan"_s)->currentText(), u"Free"_s);
    QVERIFY(!BusinessBed::shown<QLineEdit>(u"setPlanDays"_s)->isEnabled());  // free has no end
    BusinessBed::shown<QComboBox>(u"setPlanPlan"_s)->setCurrentIndex(3);
    QVERIFY(BusinessBed::shown<QLineEdit>(u"setPlanDays"_s)->isEnabled());
    BusinessBed::shown<QLineEdit>(u"setPlanDays"_s)->setText(u"ten"_s);  // not a number: 30
    BusinessBed::shown<QPushButton>(u"setPlanConfirm"_s)->click();
    const QString said = kit::test::await(std::move(changing));
    const QString end = b.doc("businessPlans/" + b.ada).value("expiresAt").asString();
    QCOMPARE(said, u"Ada Foods: Gold until "_s + end.left(10) + u"."_s);
    const QDateTime ends = QDateTime::fromString(end, Qt::ISODateWithMs);
    QVERIFY(qAbs(ends.toMSecsSinceEpoch() - kit::Clock::nowMs() - 30LL * 86400000) < 120000);
  }

  void aWorkspaceShowsItsActivity() {
    BusinessBed b;
    b.put("aiBusinessProfiles/" + b.ada, {{"businessName", "Ada Foods"}, {"industry", "Food"}, {"updatedAt", "2026-12-19T10:00:00.000Z"}});
    b.put("aiBusinessProfiles/" + b.bola, {{"businessName", "  "}, {"updatedAt", "2026-12-19T11:00:00.000Z"}});
    b.put("aiBusinessBooks/" + b.ada + "/entries/e1", {{"type", "income"}, {"amountKobo", 100000}, {"category", " "}, {"note", "Walk-in sale"},
                                                      {"occurredAt", "2026-12-19T09:00:00.000Z"}});
    b.put("aiBusinessBooks/" + b.ada + "/entries/e2", {{"type", "expense"}, {"amountKobo", 350000}, {"occurredAt", "2026-12-19T08:00:00.000Z"}});
    auto *s = b.open<AdminKesuBusinessesScreen>();
    QVERIFY(waitUntil([&] { return s->filtered().size() == 1; }));  // a blank name is left out
    QVERIFY(waitUntil([&] { return s->detail() && s->detail()->loaded(); }));
    const auto stat = [&](const QString &label) {
      auto *chip = s->detail()->findChild<QWidget *>(u"kesuStat:"_s + label);
      auto *value = chip ? chip->findChild<QLabel *>(u"kesuStatValue"_s) : nullptr;
      return value ? value->text() : QString();
    };
    QCOMPARE(stat(u"Wallet balance"_s), u"No wallet yet"_s);
    QCOMPARE(stat(u"Cashbook profit (recent)"_s), u"₦-2,500.00"_s);
    QStringList labels;
    for (QLabel *l : s->detail()->findChildren<QLabel *>(u"kesuActivityLabel"_s)) labels << l->text();
    QCOMPARE(labels, (QStringList{u"Walk-in sale"_s, u"Cashbook entry"_s}));
    // Each line's icon takes its kind's colour: money in green, money out amber.
    QList<QColor> tones;
    for (QLabel *l : s->detail()->findChildren<QLabel *>(u"kesuActivityIcon"_s)) tones << l->property("tone").value<QColor>();
    QCOMPARE(tones, (QList<QColor>{QColor(0xFF1F9D55), QColor(0xFFF59E0B)}));
    // Newer details of the same workspace show in its panel; the activity read stays.
    QPointer<KesuBusinessDetail> panel = s->detail();
    b.put("aiBusinessProfiles/" + b.ada, {{"businessName", "Ada Foods"}, {"industry", "Food"}, {"contactPhone", "+2348000000001"},
                                          {"updatedAt", "2026-12-19T12:00:00.000Z"}});
    QVERIFY(waitUntil([&] {
      for (QLabel *l : panel ? panel->findChildren<QLabel *>(u"kesuDetailValue"_s) : QList<QLabel *>())
        if (l->text() == u"+2348000000001"_s) return true;
      return false;
    }));
    QCOMPARE(s->detail(), panel.data());
    QVERIFY(panel->loaded());
    // The verification card lists what waits, newest first.
    auto *queue = s->findChild<KesuVerificationQueue *>();
    QVERIFY(waitUntil([&] { return queue->pillText() == u"2 waiting"_s; }));
    // A waiting row opens its review as a whole, not only by its button.
    QWidget *row = queue->findChild<QWidget *>(u"kesuQueueRow"_s);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
    QVERIFY(waitUntil([] { return BusinessBed::shown<AdminBusinessProfilesScreen>(u"AdminBusinessProfilesScreen"_s) != nullptr; }));
  }

  // The server grades; the screen shows the grades and narrows the list from its legend.
  void thePortfolioNarrowsToAGrade() {
    BusinessBed b;
    auto *s = b.open<AdminBusinessPortfolioScreen>();
    QVERIFY(waitUntil([&] { return !s->loading() && BusinessBed::shown<QLabel>(u"portfolioSummary"_s); }, 8000));
    QCOMPARE(BusinessBed::shown<QLabel>(u"portfolioSummary"_s)->text(), u"5 businesses, none rated yet"_s);
    QVERIFY(!BusinessBed::shown<QPushButton>(u"portfolioGrade:A"_s)->isEnabled());  // a grade of none does not react
    // Choosing a grade marks it on the page as it stands: the ring is not made again (nor grows again).
    QPointer<QWidget> pie = BusinessBed::shown<QWidget>(u"portfolioPie"_s);
    QVERIFY(pie);
    BusinessBed::shown<QPushButton>(u"portfolioGrade:U"_s)->click();
    QVERIFY(waitUntil([] { return BusinessBed::shown<QLabel>(u"portfolioShowing"_s) != nullptr; }));
    QCOMPARE(BusinessBed::shown<QLabel>(u"portfolioShowing"_s)->text(), u"Showing U - Unrated"_s);
    QCOMPARE(BusinessBed::shown<QWidget>(u"portfolioPie"_s), pie.data());
    s->selectGrade(BusinessGrade::unrated);  // the selected one again shows all
    QVERIFY(waitUntil([] { return BusinessBed::shown<QLabel>(u"portfolioShowing"_s) == nullptr; }));
    QCOMPARE(BusinessBed::shown<QWidget>(u"portfolioPie"_s), pie.data());
  }

  void ageTexts_data() {
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("59 min") << qint64(59 * 60) << "59 min ago";
    QTest::newRow("23 h") << qint64(23 * 3600) << "23 h ago";
    QTest::newRow("6 d") << qint64(6 * 86400 + 10) << "6 d ago";
    QTest::newRow("7 d") << qint64(7 * 86400) << "12 Dec";
  }
  void ageTexts() {
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, shown);
    const QDateTime now = QDateTime::fromString(u"2026-12-19T12:00:00.000Z"_s, Qt::ISODateWithMs);
    QCOMPARE(admin_kesu::ageText(now.addSecs(-secondsAgo).toString(Qt::ISODateWithMs), now), shown);
    QCOMPARE(admin_kesu::ageText(u"yesterday"_s, now), u"yesterday"_s);
  }
};

TALVIK_TEST(AdminBusinessScreensTest)
#include "tst_admin_business_screens.moc"
