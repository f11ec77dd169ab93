// The assistant's business workspace against the local cloud: its details and logo, its log and
// balance, and the screen as the owner, a manager and a staff member see it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "../../../cloud/wallet/wallet_driver.h"
#include "app/common/busy_button.h"
#include "app/business/documents/business_document_writer.h"
#include "app/business/cashbook/kesu_cashbook_screen.h"
#include "app/business/counter/counter_screen.h"
#include "app/business/documents/documents_library_screen.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/business/health/business_health_screen.h"
#include "app/business/health/kesu_reports_screen.h"
#include "app/business/wallet/business_money_out_screen.h"
#include "app/business/wallet/business_transaction_history_screen.h"
#include "app/business/wallet/pay_business_screen.h"
#include "app/business/wallet/payment_link_screen.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/verification/business_verification_section.h"
#include "app/business/workspace/kesu_business_context_service.h"
#include "app/business/workspace/kesu_business_drawer_service.h"
#include "app/business/workspace/kesu_business_operations_service.h"
#include "app/business/workspace/workspace_details_widgets.h"
#include "app/business/workspace/workspace_operations_widgets.h"
#include "app/chat/chat_service.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_action.h"
#include "app/wallet/wallet_payment_code.h"
#include "cloud/local/assistant/token_ledger.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/api/common/business_wallet.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace workspace_tests {

// Ada owns "Ada Foods"; Bola and Carl have accounts and profiles.
struct WorkspaceFixture : talvik::test::AppScreenFixture {
  // These initialisers run after the base class is built and before the constructor's body, which
  // needs the three uids for its paths. Only Ada is signed in; Bola and Carl just get accounts, so
  // a test that needs one of them at the app calls signInAs itself.
  QString ada = bed.signInAs(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  QString carl = bed.ensureAccount(u"carl"_s);

  explicit WorkspaceFixture(talvik::test::CloudTestbedOptions options = {}) : AppScreenFixture(options) {
    // This state is static and would otherwise carry over from an earlier test in the same
    // process.
    ChatService::resetSharedState();
    put(u"users/"_s + ada, {{"displayName", "Ada O."}, {"username", "ada"}});
    put(u"users/"_s + bola, {{"displayName", "Bola Ade"}, {"username", "bola"}});
    put(u"users/"_s + carl, {{"displayName", "Carl Obi"}, {"username", "carl"}});
  }
  // Writes with the server's rights, so a test can set up records whoever is signed in. The final
  // true merges: fields not named here stay, which lets a test add heldKobo after turnWalletOn()
  // or logoUrl after completeDetails() without losing the rest.
  void put(const QString &path, const kit::Map &data) {
    bed.cloud().store().commit({cloud::local::Write::set(path, data, true)}, cloud::local::Caller::serverRights());
  }
  void drop(const QString &path) { bed.cloud().store().commit({cloud::local::Write::remove(path)}, cloud::local::Caller::serverRights()); }
  // A missing document reads as an empty map, so a test can ask for a field without checking for
  // the document first. Where the difference between missing and empty matters, the tests use
  // contains().
  kit::Map stored(const QString &path) {
    const auto d = bed.cloud().store().get(path, cloud::local::Caller::serverRights());
    return d ? d->data : kit::Map{};
  }
  // Puts the person on the roster of Ada's business, whoever is signed in. Tests that need a
  // roster under Carl or Bola write that document with put() instead.
  void member(const QString &uid, const QString &role, const QString &status = u"active"_s, bool canWithdraw = false) {
    const QString name = uid == bola ? u"Bola Ade"_s : uid == carl ? u"Carl Obi"_s : u"Ada O."_s;
    put(u"businessMembers/%1/roster/%2"_s.arg(ada, uid), {{"uid", uid}, {"role", role}, {"status", status}, {"businessName", "Ada Foods"},
                                                          {"displayName", name}, {"canWithdraw", canWithdraw},
                                                          {"addedAt", kit::isoUtc(kit::Clock::nowUtc())}});
  }
  // These details are enough for the workspace to count the record as complete, which hides the
  // segment control on Operations. Tests that look at the Operations cards call this before they
  // open the screen.
  void completeDetails() {
    put(u"aiBusinessProfiles/"_s + ada, {{"businessName", "Ada Foods"}, {"industry", "Catering"}, {"contactPhone", "+234 803 123 4567"},
                                         {"contactEmail", "shop@adafoods.ng"}, {"address", "12 Broad Street, Lagos"}});
  }
  // The balance is in kobo, so 500000 shows as ₦5,000.00. The account number written here is the
  // one the wallet card, the payment code and the invoice QR are later compared with, so changing
  // it means changing those tests.
  void turnWalletOn(qint64 balanceKobo) {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    put(u"businesses/"_s + ada, {{"ownerUid", ada}, {"consentedAt", now}, {"consentVersion", cloud::local::business_wallet::consentVersion},
                                 {"freezePercent", 0}, {"riskPoolPercent", 10}, {"updatedAt", now}, {"balanceKobo", balanceKobo},
                                 {"virtualAccount", kit::Map{{"accountNumber", "9012345678"}, {"bankName", "Wema Bank"}}}});
  }
  KesuBusinessContextScreen *openWorkspace(std::optional<QString> id = std::nullopt) {
    auto *w = open<KesuBusinessContextScreen>([id] { return new KesuBusinessContextScreen(id); });
    // On failure QTRY_VERIFY leaves with a bare return, which a function returning a pointer
    // cannot have, so the wait sits in a lambda of its own. A failed wait is recorded, but the
    // screen is still returned to the caller.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!w->isLoading(), 15000); }();
    return w;
  }
  // Finds the first child of this type, and of this name if one is given, that would be visible if
  // root were. isVisibleTo() leaves aside whether root's own window is on show. Shows still posted
  // are delivered first, or a widget about to appear would be missed. Null means nothing matches,
  // so callers poll it or check it.
  template <class W>
  static W *shown(QWidget *root, const QString &name = {}) {
    talvik::test::deliverPostedShows();
    for (W *w : root->findChildren<W *>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  static QStringList visibleTexts(QWidget *root) {
    talvik::test::deliverPostedShows();
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
  // Only the size is meant to count: the bytes are a run of 'x', not a picture. The file is
  // flushed and closed as out goes out of scope, and it lives as long as the caller's
  // QTemporaryDir.
  QString pictureFile(QTemporaryDir &dir, const QString &name, qsizetype size) {
    QFile out(dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly)) qFatal("cannot write");
    out.write(QByteArray(size, 'x'));
    return out.fileName();
  }
};

}  // namespace workspace_tests

using workspace_tests::WorkspaceFixture;

// QTest calls the private slots one by one, and a slot with a _data partner once for each of its
// rows. A test builds its own fixture as a local, so what it stores and who it signs in end with
// it and the order of the tests does not matter.
class BusinessWorkspaceTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- The details service ----

  void theRecordReadsAnyStoredValue() {
    // Stored values need not be text: a number is read as its digits and a null as an empty
    // string, so an odd record still opens.
    const KesuBusinessContext c = KesuBusinessContext::fromMap(
        {{"businessName", "  Ada Foods "}, {"contactPhone", qint64(8031234567)}, {"address", kit::Value()}, {"documentFont", "lora"}});
    QCOMPARE(c.businessName, u"  Ada Foods "_s);  // nothing trimmed on reading
    QCOMPARE(c.contactPhone, u"8031234567"_s);
    QCOMPARE(c.address, QString());
    // Trimming happens on the way out, in toMap(), so blanks around a name disappear at the next
    // save.
    QCOMPARE(c.toMap().value("businessName").asString(), u"Ada Foods"_s);
    // Only four fields were given, yet twelve are written: unset ones go out too instead of being
    // left out.
    QCOMPARE(c.toMap().size(), size_t(12));
  }

  void savesTrimMergeAndStamp() {
    WorkspaceFixture f;
    KesuBusinessContextService service;
    // No document gives no record at all, which is distinct from a record with empty fields.
    QVERIFY(!await(service.get()).has_value());
    // A field the saved record does not set. It must survive the save below, which shows that
    // saving merges into the document and does not replace it.
    f.put(u"aiBusinessProfiles/"_s + f.ada, {{"letterheadDesign", "classic"}});
    KesuBusinessContext c;
    c.businessName = u"  Ada Foods  "_s;
    c.brandColorHex = u"#0f7a46"_s;
    await(service.save(c));
    const kit::Map first = f.stored(u"aiBusinessProfiles/"_s + f.ada);
    QCOMPARE(first.value("businessName").asString(), u"Ada Foods"_s);
    QCOMPARE(first.value("letterheadDesign").asString(), u"classic"_s);
    QVERIFY(first.value("updatedAt").asString().endsWith(u'Z'));  // an instant in UTC
    // Keeps the two saves from falling in the same millisecond, where equal stamps would prove
    // nothing. The content is unchanged, so the second save shows that the stamp moves even then.
    QTest::qWait(5);
    await(service.save(c));
    QVERIFY(f.stored(u"aiBusinessProfiles/"_s + f.ada).value("updatedAt").asString() != first.value("updatedAt").asString());
    QCOMPARE(await(service.get())->brandColorHex, u"#0f7a46"_s);
  }

  // The extension is whatever follows the dot, in lower case, and a name without a dot is taken
  // whole: LOGO gives "logo". Only png gets its own content type; the other rows, webp among them,
  // fall to image/jpeg.
  void logoNamesAndVersions_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("type");
    QTest::newRow("Logo.PNG") << "Logo.PNG" << "png" << "image/png";
    QTest::newRow("shop.jpeg") << "shop.jpeg" << "jpeg" << "image/jpeg";
    QTest::newRow("shop.webp") << "shop.webp" << "webp" << "image/jpeg";
    QTest::newRow("no dot") << "LOGO" << "logo" << "image/jpeg";
  }
  void logoNamesAndVersions() {
    QFETCH(QString, file);
    const QString ext = KesuBusinessContextService::logoExtension(file);
    QTEST(ext, "extension");
    QTEST(KesuBusinessContextService::logoContentType(ext), "type");
    // The version joins an existing query with '&' and starts one with '?' otherwise. For version
    // 42, ?token=1 becomes ?token=1&v=42, while a bare address gets ?v=42.
    QCOMPARE(KesuBusinessContextService::withVersion(u"http://h/f?token=1"_s, 42), u"http://h/f?token=1&v=42"_s);
    QCOMPARE(KesuBusinessContextService::withVersion(u"http://h/f"_s, 42), u"http://h/f?v=42"_s);
  }

  // The logo goes into the business's folder within 5 MiB; a manager's upload lands there, not in theirs.
  void logosAreCheckedAndStoredWithTheBusiness() {
    WorkspaceFixture f;
    KesuBusinessContextService own;
    // Turns an upload into the text of its error, or an empty string when it succeeds, so that a
    // refusal can be compared in one line.
    const auto failure = [&](const KesuBusinessContextService &s, PickedLogo file) {
      try {
        await(s.uploadLogo(std::move(file)));
      } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
      }
      return QString();
    };
    // The edges of the size rule: no bytes at all and one byte over maxLogoBytes are refused, each
    // with its own message, and exactly maxLogoBytes passes below. The bytes are plain 'x', so the
    // upload goes by size and does not need a readable picture.
    QCOMPARE(failure(own, {u"a.png"_s, {}}), u"Choose a valid logo image."_s);
    QCOMPARE(failure(own, {u"a.png"_s, QByteArray(KesuBusinessContextService::maxLogoBytes + 1, 'x')}),
             u"Choose a logo image smaller than 5 MB."_s);
    const QString url = await(own.uploadLogo({u"Logo.PNG"_s, QByteArray(KesuBusinessContextService::maxLogoBytes, 'x')}));
    QVERIFY(url.contains(u"v="_s));
    // The stored name is fixed as "logo" plus the lower-case extension, so Logo.PNG lands at
    // logo.png whatever the picked file was called.
    QVERIFY(f.bed.cloud().files().metadata(u"ai-business-logos/%1/logo.png"_s.arg(f.ada)).has_value());
    QCOMPARE(await(KesuBusinessContextService::loadLogoBytes(url))->size(), KesuBusinessContextService::maxLogoBytes);

    f.member(f.bola, u"manager"_s);
    f.bed.signInAs(u"bola"_s);
    // Built with Ada's uid, the service works on her business while Bola is signed in. Both paths
    // are checked below, since a file under Bola's own uid would mean that the signed-in person
    // had been used as the business.
    KesuBusinessContextService managed(f.ada);
    await(managed.uploadLogo({u"shop.jpeg"_s, QByteArray(100, 'y')}));
    QVERIFY(f.bed.cloud().files().metadata(u"ai-business-logos/%1/logo.jpeg"_s.arg(f.ada)).has_value());
    QVERIFY(!f.bed.cloud().files().metadata(u"ai-business-logos/%1/logo.jpeg"_s.arg(f.bola)).has_value());
    f.bed.signOut();
    // The bytes are acceptable this time, so the refusal can only come from nobody being signed
    // in.
    QCOMPARE(failure(own, {u"a.png"_s, QByteArray(10, 'x')}), u"Sign in again to upload a business logo."_s);
  }

  // A missing picture and a server that never answers both give no bytes, the second within the limit.
  void logoLoadsNeverHangOrThrow() {
    // With the fake clock, the limit passes when the test advances it, so neither the limit nor
    // the five-minute answer costs real time.
    talvik::test::AppTestbed bed(talvik::test::CloudTestbedOptions{.fakeClock = true});
    bed.scripted().reply("GET", u"/missing.png"_s, talvik::test::ScriptedReply::ofBytes("no", "text/plain", 404));
    bed.scripted().reply("GET", u"/slow.png"_s, talvik::test::ScriptedReply::ofBytes("late").after(std::chrono::minutes(5)));
    QVERIFY(!await(KesuBusinessContextService::loadLogoBytes(bed.scripted().baseUrl() + u"/missing.png"_s)).has_value());
    QVERIFY(!await(KesuBusinessContextService::loadLogoBytes(u"  "_s)).has_value());
    auto slow = KesuBusinessContextService::loadLogoBytes(bed.scripted().baseUrl() + u"/slow.png"_s);
    // The outer optional tells whether the load has finished, the inner one whether it brought
    // bytes. A single optional could not tell "still waiting" from "finished with nothing".
    std::optional<std::optional<QByteArray>> got;
    // The lambda captures nothing and takes the task and the pointer as parameters, which the
    // coroutine keeps in its own frame. Captures would belong to the temporary lambda, which is
    // gone once this statement ends while the coroutine still waits.
    kit::detach([](kit::Task<std::optional<QByteArray>> t, std::optional<std::optional<QByteArray>> *out) -> kit::Task<void> {
      *out = co_await t;
    }(std::move(slow), &got), "test.slowLogo");
    QVERIFY(talvik::test::waitUntil([&] { return bed.scripted().requests().size() == 1; }));
    // One millisecond past the limit and far short of the five minutes, so what ends the load is
    // the limit and not the late answer.
    bed.clock()->advance(KesuBusinessContextService::logoLoadLimit.count() + 1);
    QTRY_VERIFY_WITH_TIMEOUT(got.has_value(), 10000);
    QVERIFY(!got->has_value());
  }

  // ---- The log and the balance ----

  void theLogKeepsTheNewestFifty() {
    WorkspaceFixture f;
    KesuBusinessOperationsService ops;
    await(ops.addRecord(u" Invoice "_s, u"  Rice for Chidi  "_s, u"  INVOICE\n"_s));
    // The service chooses the record's id, so it is looked up first. It is the only record at this
    // point, which makes front() the right one. The type and the request are trimmed, while the
    // result keeps its blanks and line break, as they are part of the document's layout.
    const kit::Map first = f.stored(u"aiBusinessOperations/%1/records/"_s.arg(f.ada) +
                                    await(f.bed.firestore().collection(u"aiBusinessOperations/%1/records"_s.arg(f.ada)).get()).docs().front().id());
    QCOMPARE(first.value("request").asString(), u"Rice for Chidi"_s);
    QCOMPARE(first.value("result").asString(), u"  INVOICE\n"_s);
    QCOMPARE(first.value("createdBy").asString(), f.ada);
    // 54 older records and the one just added make 55, five more than the list may hold. They are
    // dated from a day ago, one second apart, so their order is definite and the new record must
    // come first.
    for (int i = 0; i < 54; ++i)
      f.put(u"aiBusinessOperations/%1/records/old%2"_s.arg(f.ada).arg(i, 2, 10, QChar(u'0')),
            {{"request", "old"}, {"createdAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addDays(-1).addSecs(i))}});
    const QList<KesuBusinessOperation> newest = await(ops.watchRecords().first());
    QCOMPARE(newest.size(), 50);
    QCOMPARE(newest.first().type, u"Invoice"_s);
    QCOMPARE(newest.at(1).type, u"Document"_s);  // stored with no type
  }

  // The owner's personal wallet stands in until the business balance exists; another's business reads 0.
  void theDrawerFallsBackOnlyForTheOwner() {
    WorkspaceFixture f;
    f.put(u"wallets/"_s + f.ada, {{"balanceKobo", 150000}, {"heldKobo", 0}});
    KesuBusinessDrawerService own;
    QList<KesuBusinessDrawer> seen;
    // The listener gets a reading for each change for as long as sub lives. The readings are kept
    // in a list so that the test can look at the latest one and also count them.
    kit::Subscription sub = own.watchDrawer().listen(nullptr, [&](const KesuBusinessDrawer &d) { seen << d; });
    QTRY_VERIFY(!seen.isEmpty());
    QCOMPARE(seen.last().balanceKobo, 150000);
    QVERIFY(!seen.last().isBusinessWallet);
    // The balance is stored as a double on purpose and must still read as 12000 whole kobo; the
    // missing heldKobo reads as 0.
    f.put(u"businessWallets/"_s + f.ada, {{"balanceKobo", 12000.0}});
    QTRY_VERIFY(seen.last().isBusinessWallet);
    QCOMPARE(seen.last().balanceKobo, 12000);
    QCOMPARE(seen.last().heldKobo, 0);
    // Once the business balance has taken over, a change to the personal wallet must bring no
    // further reading. The event would come later if at all, hence the short real wait before the
    // count is compared.
    const qsizetype count = seen.size();
    f.put(u"wallets/"_s + f.ada, {{"balanceKobo", 1}});  // the personal watch has stopped
    QTest::qWait(200);
    QCOMPARE(seen.size(), count);

    f.member(f.bola, u"manager"_s);
    f.bed.signInAs(u"bola"_s);
    // Bola has 777 kobo of his own and a place on Carl's roster, but no business balance exists
    // for Carl. The reading must be 0 and marked as a business wallet: falling back to the 777
    // would show a helper's private money as the business's.
    f.put(u"wallets/"_s + f.bola, {{"balanceKobo", 777}});
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.carl, f.bola), {{"uid", f.bola}, {"role", "manager"}, {"status", "active"}});
    KesuBusinessDrawerService other(f.carl);
    const KesuBusinessDrawer reading = await(other.watchDrawer().first());
    QCOMPARE(reading.balanceKobo, 0);
    QVERIFY(reading.isBusinessWallet);
  }

  // ---- The screen ----

  // No saved details: an empty form and the segments; a complete record hides them on Operations.
  void theSegmentsFollowTheDetails() {
    WorkspaceFixture f;
    auto *w = f.openWorkspace();
    QVERIFY(w->segmentControlShown());
    QCOMPARE(w->title(), u"Business"_s);
    QVERIFY(w->nameField()->text().isEmpty());
    QVERIFY(!w->saveAction()->isHidden());
    // The screen opens on Operations, where the form is not in view, so persistDetails() answers
    // false and writes nothing. A save would have stamped updatedAt, so its absence proves that
    // none took place.
    QVERIFY(!await(w->persistDetails()));  // the Save on Operations does nothing
    QVERIFY(!f.stored(u"aiBusinessProfiles/"_s + f.ada).contains("updatedAt"));

    f.completeDetails();
    auto *again = f.openWorkspace();
    QCOMPARE(again->nameField()->text(), u"Ada Foods"_s);
    QVERIFY(!again->segmentControlShown());
    QVERIFY(!again->settingsAction()->isHidden());
    QVERIFY(!again->walletAction()->isHidden());
    // Emptying the name in the form alone, with no save, makes the details incomplete. Back on
    // Operations the segment control must return, since it is the way to the form.
    again->setSegment(1);
    again->nameField()->clear();
    again->setSegment(0);
    QVERIFY(again->segmentControlShown());
  }

  // "Set up your business profile" is the way in: a click on the card's title opens the details, as the
  // pencil does.
  void theSummaryTitleOpensTheDetails() {
    WorkspaceFixture f;
    auto *w = f.openWorkspace();
    w->setSegment(0);
    QLabel *title = nullptr;
    TRY_VERIFY((title = w->findChild<QLabel *>(u"workspaceTitle"_s)) != nullptr && title->isVisible());
    QCOMPARE(title->text(), u"Set up your business profile"_s);
    QTest::mouseClick(title, Qt::LeftButton);
    TRY_COMPARE(w->segment(), 1);
  }

  void savingChecksTheNameAndTrims() {
    WorkspaceFixture f;
    auto *w = f.openWorkspace();
    w->setSegment(1);
    // Blanks count as no name: the save is refused with a message beside the field, and nothing
    // reaches the store.
    w->nameField()->setText(u"   "_s);
    QVERIFY(!await(w->persistDetails()));
    QVERIFY(WorkspaceFixture::shown<QLabel>(w, u"workspaceNameProblem"_s));
    QVERIFY(!f.stored(u"aiBusinessProfiles/"_s + f.ada).contains("businessName"));
    w->nameField()->setText(u"  Ada Foods  "_s);
    // The colour is kept as typed: six digits without '#' ring a swatch, while the same colour
    // with '#' rings none and is stored with it. Five digits are no full colour, so #12345 leaves
    // the last complete one, 0f7a46, in force.
    w->colorPicker()->hexField()->setText(u"0f7a46"_s);
    QCOMPARE(w->colorPicker()->ringedSwatch(), 1);
    w->colorPicker()->hexField()->setText(u"#12345"_s);  // not reported
    QCOMPARE(w->brandColorHex(), u"0f7a46"_s);
    w->colorPicker()->hexField()->setText(u"#0f7a46"_s);
    QCOMPARE(w->colorPicker()->ringedSwatch(), -1);
    w->fontList()->setCurrentIndex(5);
    // setCurrentIndex() does not emit activated(), which Qt sends only when a user chooses. The
    // test emits it, so the screen takes the font as a person's choice.
    emit w->fontList()->activated(5);
    QVERIFY(await(w->persistDetails()));
    const kit::Map saved = f.stored(u"aiBusinessProfiles/"_s + f.ada);
    QCOMPARE(saved.value("businessName").asString(), u"Ada Foods"_s);
    QCOMPARE(saved.value("brandColorHex").asString(), u"#0f7a46"_s);
    QCOMPARE(saved.value("documentFont").asString(), u"lora"_s);
    QCOMPARE(w->title(), u"Ada Foods"_s);
    QVERIFY(w->savedLineShown());
    // The first save made the business itself, and says so.
    QTRY_VERIFY(f.snackText().contains(u"Your business is created"_s));
    // The name also has to reach the business's public record in businessProfiles, not just the
    // assistant's details.
    QCOMPARE(f.stored(u"businessProfiles/"_s + f.ada).value("businessName").asString(), u"Ada Foods"_s);
  }

  // The long details wrap: the address shows two lines from the start and grows to three, "How customers
  // can pay" to two and the description to three, then they scroll; Tab moves on instead of typing a tab,
  // and what was written on several lines is saved as written.
  void theLongDetailsWrapAndGrow() {
    WorkspaceFixture f;
    f.completeDetails();
    auto *w = f.openWorkspace();
    w->setSegment(1);
    QTRY_VERIFY(w->addressField()->isVisible());
    QCOMPARE(w->addressField()->text(), u"12 Broad Street, Lagos"_s);
    // The starting heights: the address has two lines although its text is short, while the two
    // empty fields have one. The pixel height is noted so that the growth below is checked on the
    // widget and not only on its line count.
    QCOMPARE(w->addressField()->shownLines(), 2);
    QCOMPARE(w->paymentField()->shownLines(), 1);
    QCOMPARE(w->descriptionField()->shownLines(), 1);
    const int twoLines = w->addressField()->height();
    const QString words = u"Shop 14, Block C, Tejuosho Ultra Modern Market, Ojuelegba Road, Yaba, Lagos Mainland, "_s;
    const QString address = words + words + words + u"beside the bus stop"_s;
    w->addressField()->setText(address);
    w->paymentField()->setText(words + words + words);
    w->descriptionField()->setText(u"Party trays\n"_s + words + words + words + words);
    // The layout settles after the text is set, so the first check polls, and the others can
    // follow directly. Each text is longer than its field may show, so these counts are the upper
    // limits.
    QTRY_COMPARE(w->addressField()->shownLines(), 3);
    QVERIFY(w->addressField()->height() > twoLines);
    QCOMPARE(w->paymentField()->shownLines(), 2);
    QCOMPARE(w->descriptionField()->shownLines(), 3);
    QTest::keyClick(w->addressField(), Qt::Key_Tab);
    // A typed tab would have changed the text; an unchanged address shows that the key was left to
    // move the focus.
    QCOMPARE(w->addressField()->text(), address);
    QVERIFY(await(w->persistDetails()));
    const kit::Map saved = f.stored(u"aiBusinessProfiles/"_s + f.ada);
    QCOMPARE(saved.value("address").asString(), address.trimmed());
    // The break after "Party trays" is still there, so wrapping and saving do not flatten what was
    // typed on several lines.
    QVERIFY(saved.value("description").asString().startsWith(u"Party trays\nShop 14"_s));
  }

  // A stored font the list does not know shows the default and is written back as it was.
  void anUnknownFontStaysAsStored() {
    WorkspaceFixture f;
    f.bed.cloud().store().commit({cloud::local::Write::set(u"aiBusinessProfiles/"_s + f.ada, {{"businessName", "Ada"}, {"documentFont", "papyrus"}}, true)},
                                 cloud::local::Caller::serverRights());
    auto *w = f.openWorkspace();
    w->setSegment(1);
    QCOMPARE(w->fontList()->currentText(), u"Talvik default"_s);
    // The stored name is kept apart from what the list shows. If the screen read it back from the
    // list, opening and saving would replace papyrus with the default.
    QCOMPARE(w->documentFont(), u"papyrus"_s);
  }

  // Picking a logo stores it at once with the typed fields, an empty name too; too big a picture says so.
  void pickingALogoStoresItAtOnce() {
    WorkspaceFixture f;
    auto *w = f.openWorkspace();
    w->setSegment(1);
    w->phoneField()->setText(u"0803"_s);
    QTemporaryDir dir;
    // The testbed's platform supplies a fake in place of the system's file dialog, which is why
    // the cast holds. nextOpen is the file the next pick returns, so no window opens.
    auto *dialogs = static_cast<kit::fakes::FakeFileDialogs *>(AppCloud::platform().fileDialogs.get());
    // One byte over the limit. The refusal must reach the person as a message and leave the form
    // without a logo address.
    dialogs->nextOpen = {f.pictureFile(dir, u"huge.jpg"_s, KesuBusinessContextService::maxLogoBytes + 1)};
    await(w->pickLogo());
    QTRY_VERIFY(f.snackText().contains(u"Choose a logo image smaller than 5 MB."_s));
    QVERIFY(w->logoUrl().isEmpty());
    // A real picture this time, because after the pick the screen must hold the logo's bytes as
    // well as its address.
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    image.save(dir.filePath(u"logo.png"_s));
    dialogs->nextOpen = {dir.filePath(u"logo.png"_s)};
    await(w->pickLogo());
    QVERIFY(w->logoUrl().contains(u"logo.png"_s));
    QVERIFY(w->logoBytes().has_value());
    // Nothing was saved by hand. The pick itself wrote the phone number typed before it and went
    // through with an empty name, which the form's own save refuses.
    const kit::Map saved = f.stored(u"aiBusinessProfiles/"_s + f.ada);
    QCOMPARE(saved.value("logoUrl").asString(), w->logoUrl());
    QCOMPARE(saved.value("contactPhone").asString(), u"0803"_s);
    QCOMPARE(saved.value("businessName").asString(), QString());
    QVERIFY(!w->isUploadingLogo());
    w->removeLogo();
    // Taking the logo off does not get round the name rule. Once a name is in, the same save
    // passes and the stored address must be empty, so the old logo does not come back.
    QVERIFY(await(w->persistDetails()) == false);  // an empty name is refused by the form's save
    w->nameField()->setText(u"Ada"_s);
    QVERIFY(await(w->persistDetails()));
    QCOMPARE(f.stored(u"aiBusinessProfiles/"_s + f.ada).value("logoUrl").asString(), QString());
  }

  // What each role is offered on Operations.
  void theRoleDecidesWhatIsOffered_data() {
    QTest::addColumn<QString>("role");  // "" for the owner
    QTest::addColumn<bool>("canWithdraw");
    QTest::addColumn<bool>("walletCard");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<QStringList>("moneyTiles");
    // canWithdraw matters for managers only: the owner's row has it false and still offers
    // Withdraw. "Add money" is the owner's alone, and staff get no wallet card and so no money
    // tiles.
    QTest::newRow("owner") << "" << false << true << true << QStringList{"Collect", "Send", "Add money", "Withdraw", "Pay bills"};
    QTest::newRow("manager") << "manager" << false << true << true << QStringList{"Collect", "Send", "Pay bills"};
    QTest::newRow("manager who withdraws") << "manager" << true << true << true << QStringList{"Collect", "Send", "Withdraw", "Pay bills"};
    QTest::newRow("staff") << "staff" << false << false << false << QStringList{};
  }
  void theRoleDecidesWhatIsOffered() {
    QFETCH(QString, role);
    QFETCH(bool, canWithdraw);
    QFETCH(bool, walletCard);
    QFETCH(bool, settings);
    QFETCH(QStringList, moneyTiles);
    WorkspaceFixture f;
    f.completeDetails();
    f.turnWalletOn(500000);
    if (!role.isEmpty()) {
      f.member(f.bola, role, u"active"_s, canWithdraw);
      f.bed.signInAs(u"bola"_s);
    }
    // The owner opens the workspace with no id and gets their own business; a helper has to name
    // Ada's, or would land in their own.
    auto *w = f.openWorkspace(role.isEmpty() ? std::nullopt : std::optional(f.ada));
    // A helper's role comes from the roster and can arrive after loading ends, so the checks wait
    // for it. For the owner the condition holds at once.
    QTRY_VERIFY_WITH_TIMEOUT(role.isEmpty() || w->role().has_value(), 15000);
    QVERIFY(w->walletAction()->isHidden() == !role.isEmpty());
    QCOMPARE(!w->settingsAction()->isHidden(), settings);
    // The wallet card with the cash book overview and the team member's panel exclude each other:
    // a role sees one side or the other.
    QTRY_COMPARE(WorkspaceFixture::shown<workspace::BusinessWalletCard>(w) != nullptr, walletCard);
    QCOMPARE(WorkspaceFixture::shown<workspace::TeamMemberActions>(w) != nullptr, !walletCard);
    QCOMPARE(WorkspaceFixture::shown<workspace::CashbookOverview>(w) != nullptr, walletCard);
    if (!walletCard) return;
    auto *card = WorkspaceFixture::shown<workspace::BusinessWalletCard>(w);
    QTRY_COMPARE(card->titleText(), u"Business wallet"_s);
    QTRY_COMPARE(card->balanceText(), u"₦5,000.00"_s);
    // Tiles ahead of "Collect" are not about money and are cut off. Should "Collect" be missing,
    // the cut would not start at the right tile and the comparison would fail, so the check cannot
    // pass by accident.
    QStringList money = card->tileLabels().mid(card->tileLabels().indexOf(u"Collect"_s));
    QCOMPARE(money, moneyTiles);
    QVERIFY(card->visibleText().contains(u"9012345678 · Wema Bank"_s));
    QVERIFY(card->visibleText().contains(u"Money Ada Foods has received"_s));
  }

  // The owner without a business wallet sees the personal wallet's form; held money disables Withdraw.
  void theWalletCardHasTwoForms() {
    WorkspaceFixture f;
    f.completeDetails();
    f.put(u"wallets/"_s + f.ada, {{"balanceKobo", 150000}, {"heldKobo", 0}});
    auto *w = f.openWorkspace();
    auto *card = WorkspaceFixture::shown<workspace::BusinessWalletCard>(w);
    QVERIFY(card);
    // With no business wallet in the store, the card shows the owner's 150000 kobo as ₦1,500.00
    // under "Your wallet", without the tiles that need a business wallet.
    QTRY_COMPARE(card->balanceText(), u"₦1,500.00"_s);
    QCOMPARE(card->titleText(), u"Your wallet"_s);
    QVERIFY(!card->tileLabels().contains(u"Sell at the counter"_s));
    QVERIFY(!card->tileLabels().contains(u"Get a POS"_s));
    QVERIFY(card->tileLabels().contains(u"Collect or pay"_s));
    QVERIFY(card->findChild<QPushButton *>(u"walletCardOpen"_s));

    // The same card object must change its form while it is open. All 5000 kobo are then held,
    // which leaves nothing to take out, so Withdraw stays in view but cannot be used.
    f.turnWalletOn(5000);
    // Money held for a withdrawal in progress, as the wallet keeps it; the card reads the server's mirror.
    f.put(u"businesses/"_s + f.ada, {{"heldKobo", 5000}});
    QTRY_COMPARE(card->titleText(), u"Business wallet"_s);
    QTRY_VERIFY(card->visibleText().contains(u"₦50.00 held for payments in progress"_s));
    QVERIFY(card->tile(u"Withdraw"_s));
    QVERIFY(!card->tile(u"Withdraw"_s)->isEnabledTile());
  }

  void theOverviewShowsThisMonth() {
    WorkspaceFixture f;
    f.completeDetails();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate first(now.date().year(), now.date().month(), 1);
    // Times are given in local time and stored in UTC, because the month on the overview is the
    // person's own.
    const auto entry = [&](const QString &id, bool in, qint64 kobo, const QDateTime &at) {
      f.put(u"businessTransactions/"_s + id, {{"businessId", f.ada}, {"isInflow", in}, {"type", in ? "inflow" : "outflow"},
                                              {"amountKobo", kobo}, {"createdAt", kit::isoUtc(at.toUTC())}});
    };
    entry(u"t1"_s, true, 5000000, QDateTime(first, QTime(9, 0)));
    entry(u"t2"_s, false, 8000000, QDateTime(first, QTime(10, 0)));
    entry(u"t3"_s, true, 9900000, QDateTime(first.addDays(-1), QTime(12, 0)));  // last month
    auto *w = f.openWorkspace();
    auto *overview = WorkspaceFixture::shown<workspace::CashbookOverview>(w);
    QVERIFY(overview);
    // 5000000 kobo in is ₦50,000.00 and 8000000 out is ₦80,000.00, so the month stands at minus
    // ₦30,000.00. The sign is told by the label "Loss", and the figure itself is positive. Last
    // month's ₦99,000.00 must not count, or the result would be a profit.
    QTRY_COMPARE(overview->figure(u"Money in"_s), u"₦50,000.00"_s);
    QCOMPARE(overview->figure(u"Money out"_s), u"₦80,000.00"_s);
    QCOMPARE(overview->resultLabel(), u"Loss"_s);
    QCOMPARE(overview->figure(u"Loss"_s), u"₦30,000.00"_s);
  }

  // A cash sale and a transfer sale at the counter, and an invoice with VAT paid from a customer's wallet:
  // every screen that says "Money in" says the same figure from the ledger, the counter's "Sales today"
  // counts only its own recorded sales, and the hand-kept cash book says it holds neither.
  void eachFigureIsNamedForWhatItCounts() {
    WorkspaceFixture f;
    f.completeDetails();
    f.put(u"businessProfiles/"_s + f.ada, {{"businessName", "Ada Foods"}});
    f.turnWalletOn(0);
    const auto line = [](const char *name, qint64 kobo) {
      return kit::List{kit::Map{{"name", name}, {"priceKobo", kobo}, {"quantity", qint64(1)}}};
    };
    // A cash sale is complete as soon as it is posted. It is recorded after the fact, with an id
    // from the till and a time one minute ago.
    const cloud::ApiReply cash = await(f.bed.api().post(
        u"/counter/sales"_s, kit::Map{{"businessId", f.ada}, {"payment", "cash"}, {"clientSaleId", "ada01_cash"},
                                      {"soldAt", kit::isoUtc(kit::Clock::nowUtc().addSecs(-60))}, {"lines", line("Rice tray", 1400000)}}));
    QCOMPARE(cash.status, 200);
    const cloud::ApiReply transfer =
        await(f.bed.api().post(u"/counter/sales"_s, kit::Map{{"businessId", f.ada}, {"lines", line("Party pack", 7800000)}}));
    QCOMPARE(transfer.status, 200);
    // A transfer sale only waits at first: the reply carries the account the customer must pay
    // into. It counts once the bank sends exactly its price, 7800000 kobo, which the driver takes
    // as 78000 naira.
    const kit::Map waiting = transfer.body[u"sale"_s].asMap();
    wallettest::Driver bank(f.bed.cloud());
    QCOMPARE(bank.bankSend(waiting.value(u"account"_s).asMap().value(u"accountNumber"_s).asString(), 78000.0, u"Bola Ade"_s).status, 200);
    // The fee is read from the server's answer instead of being written here, so the expected
    // "Money out" follows the fee schedule.
    const qint64 transferFee = waiting.value(u"merchantFeeKobo"_s).asInt();
    QVERIFY(transferFee > 0);

    // 2 × ₦1,500 and 7.5 % VAT: ₦3,225, paid by a customer outside the team.
    const KesuBusinessInvoice invoice =
        await(KesuBusinessInvoiceService().createDocument(u"Chidi"_s, {{u"Bread"_s, 2, 150000}}, BusinessDocumentKind::invoice, 75));
    talvik::test::CloudClient &chidi = f.bed.client(u"chidi"_s);
    // Gives Chidi ₦5,000 to pay with. The posting is double entry: plus 500000 kobo in his wallet
    // and minus 500000 in card clearing, so its lines add up to zero.
    cloud::local::runServerTransaction(f.bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
      namespace w = cloud::local::wallet;
      w::Ledger(tx).post(u"funding"_s, w::newReference(), {{w::walletAccount(chidi.uid()), 500000}, {w::systemAccount(w::cardClearing), -500000}});
    });
    const cloud::ApiReply paid = await(chidi.api().post(u"/business/invoices/%1/pay"_s.arg(invoice.id),
                                                        kit::Map{{"merchantUid", f.ada}, {"pinToken", bank.pinToken(chidi.uid())}}));
    QCOMPARE(paid.status, 200);
    const qint64 invoiceFee = paid.body[u"merchantFeeKobo"_s].asInt();
    QVERIFY(invoiceFee > 0);

    // ₦14,000 + ₦78,000 + ₦3,225 in; the two merchant fees out.
    const QString moneyIn = u"₦95,225.00"_s;
    // Builds the figure the way the screens write it: naira with two decimals and commas between
    // thousands. The locale is fixed so that the machine's own settings cannot change the expected
    // text.
    const QString moneyOut = u"₦"_s + QLocale(QLocale::English, QLocale::UnitedStates).toString((transferFee + invoiceFee) / 100.0, 'f', 2);
    auto *w = f.openWorkspace();
    auto *overview = WorkspaceFixture::shown<workspace::CashbookOverview>(w);
    QVERIFY(overview);
    QTRY_COMPARE(overview->figure(u"Money in"_s), moneyIn);
    QCOMPARE(overview->figure(u"Money out"_s), moneyOut);
    QCOMPARE(overview->resultLabel(), u"Profit"_s);
    // The overview's figure includes an invoice paid by wallet, so calling it "Sales" would put it
    // at odds with the counter's count.
    QVERIFY(!WorkspaceFixture::visibleTexts(overview).contains(u"Sales"_s));

    // Gives an empty string while the label is missing or hidden, so the polling checks below can
    // call it before the screen has finished loading.
    const auto labelText = [](QWidget *root, const QString &name) {
      talvik::test::deliverPostedShows();
      for (QLabel *l : root->findChildren<QLabel *>(name))
        if (l->isVisibleTo(root)) return l->text();
      return QString();
    };
    auto *health = f.open<BusinessHealthScreen>([&] { return new BusinessHealthScreen(f.ada); });
    QTRY_COMPARE(labelText(health, u"healthMoneyIn"_s), moneyIn);
    auto *reports = f.open<KesuReportsScreen>([&] { return new KesuReportsScreen(f.ada); });
    QTRY_VERIFY(reports->report());
    QCOMPARE(labelText(reports, u"reportMoneyIn"_s), moneyIn);

    const QString ada = f.ada;
    auto *counter = f.open<CounterScreen>([ada] { return new CounterScreen(ada, u"Ada Foods"_s, true); });
    // ₦14,000 in cash and ₦78,000 by transfer make ₦92,000 from two sales. The invoice's ₦3,225 is
    // left out, as it did not go through the counter.
    QTRY_COMPARE(counter->todayStripText(), u"Sales today: 2   ₦92,000"_s);

    auto *book = f.open<KesuCashbookScreen>([ada] { return new KesuCashbookScreen(ada); });
    QTRY_COMPARE(book->state(), KesuCashbookScreen::State::shown);
    // The hand-kept book stays at zero even though ₦95,225 came in, and the note below tells the
    // owner where that money is listed.
    QCOMPARE(book->totalsLine(), u"Recorded here: ₦0 in  •  ₦0 out"_s);
    QVERIFY(WorkspaceFixture::visibleTexts(book).contains(
        u"Counter sales and payments into the business wallet are not in this book: they are in Money in and out."_s));
  }

  // Each business page opened over another has the pages' back button, and it goes back.
  void theBusinessPagesGoBack_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("counter") << 0;
    QTest::newRow("money in and out") << 1;
    QTest::newRow("money out") << 2;
    QTest::newRow("pay a business") << 3;
    QTest::newRow("payment link") << 4;
  }
  void theBusinessPagesGoBack() {
    QFETCH(int, page);
    WorkspaceFixture f;
    f.completeDetails();
    f.put(u"businessProfiles/"_s + f.ada, {{"businessName", "Ada Foods"}});
    f.turnWalletOn(0);
    const QString ada = f.ada;
    // The row's page number is an index into this array, so both lists must keep the same order.
    // The makers return QWidget pointers so that five different screens fit in one array.
    const std::function<QWidget *()> makers[] = {
        [ada] { return new CounterScreen(ada, u"Ada Foods"_s, true); },
        [ada] { return new BusinessTransactionHistoryScreen(ada); },
        [ada] { return new BusinessMoneyOutScreen(ada); },
        [] { return new PayBusinessScreen(); },
        [ada] { return new PaymentLinkScreen(ada, u"Ada Foods"_s); },
    };
    // An empty page underneath, so that the page under test is the second route and has something
    // to go back to.
    f.open<QWidget>([] { return new QWidget; });
    auto pushed = talvik::test::pushPage(*f.nav, makers[page]);
    QTRY_COMPARE(int(f.nav->routes().size()), 2);
    QWidget *shown = f.nav->routes().last()->widget();
    QToolButton *back = nullptr;
    // The button is looked up again on each try, because the page may still be building its bar.
    // Only a visible one counts: a hidden button would satisfy the search but be of no use to a
    // person.
    QTRY_VERIFY([&] {
      talvik::test::deliverPostedShows();
      for (QToolButton *b : shown->findChildren<QToolButton *>(u"pageBack"_s))
        if (b->isVisibleTo(shown)) back = b;
      return back != nullptr;
    }());
    back->click();
    QTRY_COMPARE(int(f.nav->routes().size()), 1);
  }

  // Staff opening the books are told it is a matter of rights, not of their connection.
  void staffAreToldTheBooksAreTheOwnersAndManagers() {
    WorkspaceFixture f;
    f.member(f.carl, u"staff"_s);
    // There is a transaction to see, so an empty page could not be put down to empty books; what
    // keeps Carl out is his role.
    f.put(u"businessTransactions/t1"_s, {{"businessId", f.ada}, {"isInflow", true}, {"amountKobo", 5000},
                                         {"createdAt", kit::isoUtc(kit::Clock::nowUtc())}});
    f.bed.signInAs(u"carl"_s);
    const QString ada = f.ada;
    auto *history = f.open<BusinessTransactionHistoryScreen>([ada] { return new BusinessTransactionHistoryScreen(ada); });
    QTRY_VERIFY(WorkspaceFixture::visibleTexts(history).contains(u"Only the owner and managers see the books"_s));
    // The load failure message must not appear as well, or staff would keep trying again over
    // something that no retry can change.
    QVERIFY(!WorkspaceFixture::visibleTexts(history).contains(u"Could not load your records"_s));
  }

  void theTeamSummaryCountsHelpers_data() {
    QTest::addColumn<QStringList>("members");  // role:status
    QTest::addColumn<QString>("summary");
    // The owner is not counted as a helper, so a team of one reads "Just you". Active and invited
    // people are counted apart, and a part with no one in it is left out: one invitation alone
    // gives "1 invited" and not "0 people · 1 invited".
    QTest::newRow("only the owner") << QStringList{"owner:active"} << "Just you";
    QTest::newRow("one active") << QStringList{"owner:active", "staff:active"} << "1 person";
    QTest::newRow("two active, one invited") << QStringList{"owner:active", "staff:active", "staff:active", "manager:invited"}
                                             << "2 people · 1 invited";
    QTest::newRow("only invited") << QStringList{"manager:invited"} << "1 invited";
  }
  void theTeamSummaryCountsHelpers() {
    QFETCH(QStringList, members);
    QList<BusinessMember> team;
    // Only the role and the status are filled in; the summary is worked out from these two alone.
    for (const QString &m : members) {
      BusinessMember b;
      b.role = businessRoleFromName(m.section(u':', 0, 0));
      b.status = businessMemberStatusFromName(m.section(u':', 1, 1));
      team << b;
    }
    QTEST(workspace::TeamSection::summaryOf(team), "summary");
  }

  // A manager of another business switches to it; there the button reads "Switch business".
  void theSwitcherMovesBetweenBusinesses() {
    WorkspaceFixture f;
    f.member(f.bola, u"manager"_s);
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.carl, f.bola), {{"uid", f.bola}, {"role", "staff"}, {"status", "active"}, {"businessName", "  "}});
    // A single argument fills both places marked %1, which makes Bola the owner on his own roster.
    // With Ada's and Carl's businesses that gives the three menu entries awaited below.
    f.put(u"businessMembers/%1/roster/%1"_s.arg(f.bola), {{"uid", f.bola}, {"role", "owner"}, {"status", "active"}});
    f.bed.signInAs(u"bola"_s);
    auto *w = f.openWorkspace();
    workspace::BusinessSwitcher *switcher = nullptr;
    // The memberships arrive after the screen has loaded, so both the switcher and its full menu
    // are waited for. The assignment inside the condition looks the widget up afresh on each try.
    QTRY_VERIFY((switcher = WorkspaceFixture::shown<workspace::BusinessSwitcher>(w)) && switcher->menuLabels().size() == 3);
    QCOMPARE(switcher->buttonText(), u"My business"_s);
    QVERIFY(switcher->menuLabels().contains(u"Ada Foods"_s));
    QVERIFY(switcher->menuLabels().contains(u"A business I help run"_s));
    switcher->choose(int(switcher->menuLabels().indexOf(u"Ada Foods"_s)));
    KesuBusinessContextScreen *there = nullptr;
    // Choosing a business opens another workspace in the navigator while the first may still
    // exist. The new one is therefore picked out by its business id and by being visible.
    QTRY_VERIFY_WITH_TIMEOUT((there = [&]() -> KesuBusinessContextScreen * {
                               for (auto *s : f.nav->findChildren<KesuBusinessContextScreen *>())
                                 if (s->businessId() == std::optional(f.ada) && s->isVisible()) return s;
                               return nullptr;
                             }()),
                             15000);
    QTRY_VERIFY((switcher = WorkspaceFixture::shown<workspace::BusinessSwitcher>(there)) && !switcher->buttonText().isEmpty());
    QCOMPARE(switcher->buttonText(), u"Switch business"_s);
  }

  // One answer at a time, whichever card is tapped; the joined business leaves the banner.
  void theBannerAnswersOneInvitationAtATime() {
    WorkspaceFixture f;
    f.put(u"aiBusinessProfiles/"_s + f.ada, {{"businessName", "Ada Foods"}});
    f.put(u"businessPlans/"_s + f.ada, {{"plan", "gold"}, {"seats", 5}});
    f.member(f.bola, u"staff"_s, u"invited"_s);
    f.put(u"businessMembers/%1/roster/%2"_s.arg(f.carl, f.bola), {{"uid", f.bola}, {"role", "manager"}, {"status", "invited"}});
    f.bed.signInAs(u"bola"_s);
    auto *w = f.openWorkspace();
    workspace::PendingInviteBanner *banner = nullptr;
    QTRY_VERIFY((banner = WorkspaceFixture::shown<workspace::PendingInviteBanner>(w)) && banner->cardCount() == 2);
    QVERIFY(banner->cardTexts().contains(u"You have been invited to help run a business as staff."_s));
    // The order of the two cards is not relied on: the staff card is found by its text, and with
    // indexes 0 and 1 the other one is 1 - staffCard.
    const int staffCard = int(banner->cardTexts().indexOf(u"You have been invited to help run a business as staff."_s));
    banner->respond(staffCard, true);
    // The banner must be busy as soon as respond() returns. That closes the gap in which a second
    // tap could send another answer.
    QVERIFY(banner->isBusy());
    banner->respond(1 - staffCard, false);  // ignored while the first is sent
    QTRY_VERIFY_WITH_TIMEOUT(!banner->isBusy(), 15000);
    QTRY_COMPARE(f.stored(u"businessMembers/%1/roster/%2"_s.arg(f.ada, f.bola)).value("status").asString(), u"active"_s);
    // Still "invited", so the second tap neither declined Carl's invitation nor was kept back to
    // be sent later.
    QCOMPARE(f.stored(u"businessMembers/%1/roster/%2"_s.arg(f.carl, f.bola)).value("status").asString(), u"invited"_s);
    QTRY_VERIFY(f.snackText().contains(u"You can now help run this business."_s));
  }

  // The saved operations by kind, searched by type or request, with who asked.
  void theHistoryFiltersAndSearches() {
    WorkspaceFixture f;
    f.completeDetails();
    f.member(f.bola, u"manager"_s);
    const auto rec = [&](const QString &id, const QString &type, const QString &request, const QString &by) {
      f.put(u"aiBusinessOperations/%1/records/%2"_s.arg(f.ada, id),
            {{"type", type}, {"request", request}, {"result", "x"}, {"createdBy", by}, {"createdAt", kit::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc())}});
    };
    rec(u"a"_s, u"Memo"_s, u"Closing early on Friday"_s, f.ada);
    rec(u"b"_s, u"Proposal"_s, u"Catering for the memo launch"_s, f.bola);
    rec(u"c"_s, u"Formal Letter"_s, u"To the landlord"_s, f.ada);
    rec(u"d"_s, u"invoice"_s, u"Rice   for\nChidi"_s, f.bola);
    // This type belongs to none of the three lists, so the last list must stop at three entries:
    // the memo, the proposal and the letter.
    rec(u"e"_s, u"Document"_s, u"never listed"_s, f.ada);
    auto *w = f.openWorkspace();
    QList<workspace::OperationsHistory *> lists = w->findChildren<workspace::OperationsHistory *>();
    QCOMPARE(lists.size(), 3);
    // The lists come in the order in which the screen holds them: invoices, quotations, then the
    // rest. Moving them on the screen changes what these names refer to.
    workspace::OperationsHistory *invoices = lists[0], *quotes = lists[1], *others = lists[2];
    QTRY_COMPARE(others->shownRequests().size(), 3);
    // The list shows the request on one line, with runs of blanks and line breaks reduced to a
    // single space. The stored text is not changed by this, as the writer shows below.
    QCOMPARE(invoices->shownRequests(), QStringList{u"Rice for Chidi"_s});
    QVERIFY(invoices->findChild<QLabel *>(u"operationQuoteBadge"_s));  // lower-case "invoice"
    QCOMPARE(quotes->emptyText(), u"Completed invoices and quotations will remain here for review and PDF export."_s);
    // The record holds only a uid; the name behind it arrives separately, so this line is polled.
    QTRY_VERIFY(invoices->authorLines().value(0).endsWith(u"by Bola Ade"_s));
    // The search ignores blanks at the ends and upper or lower case. "memo" finds two records: one
    // by its type, the other by the words "memo launch" in its request. The filter works at once,
    // so no wait is needed.
    others->searchField()->setText(u"  MEMO "_s);
    QCOMPARE(others->shownRequests().size(), 2);
    others->searchField()->setText(u"nothing like it"_s);
    QCOMPARE(others->emptyText(), u"No records match that search."_s);

    // A tapped record comes back into the writer.
    auto *tile = invoices->findChild<BusinessTile *>();
    QVERIFY(tile && tile->isTappable());
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
    auto *writer = w->findChild<BusinessDocumentWriter *>();
    QCOMPARE(writer->documentKind(), u"invoice"_s);
    // The writer gets the request as it was stored, with its blanks and line break, and not the
    // shortened line from the list.
    QCOMPARE(writer->requestField()->toPlainText(), u"Rice   for\nChidi"_s);
    QCOMPARE(writer->documentText(), u"x"_s);
  }

  void addMoneyReadsTheAmount_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("naira");  // 0: refused
    QTest::newRow("with a comma") << "1,500.50" << 1500.5;
    QTest::newRow("blanks around") << "  2000 " << 2000.0;
    // Half a naira is a proper number but below the smallest amount accepted, so it is refused
    // just as letters are.
    QTest::newRow("half a naira") << "0.5" << 0.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
  }
  void addMoneyReadsTheAmount() {
    QFETCH(QString, typed);
    QFETCH(double, naira);
    const std::optional<double> read = KesuBusinessContextScreen::addMoneyAmount(typed);
    // A refusal is an empty optional, read here as 0 so that one column can hold both outcomes. No
    // accepted amount in the rows is 0, so the two cannot be confused.
    QCOMPARE(read.value_or(0), naira);
  }

  // By bank transfer, the exact-amount account opens for the business; an unreadable amount says so.
  void addingMoneyByTransferOpensTheFunding() {
    WorkspaceFixture f;
    f.completeDetails();
    f.turnWalletOn(0);
    auto *w = f.openWorkspace();
    // Goes through the whole dialog for one typed amount. It returns nothing, so the polling macro
    // may be used inside; if that fails, only this lambda is left.
    const auto attempt = [&](const QString &typed) {
      w->addMoneyToBusiness();
      QLineEdit *amount = nullptr;
      QTRY_VERIFY((amount = WorkspaceFixture::shown<QLineEdit>(f.nav.get(), u"addMoneyAmount"_s)));
      amount->setText(typed);
      WorkspaceFixture::shown<QPushButton>(f.nav.get(), u"addMoneyTransfer"_s)->click();
    };
    attempt(u"abc"_s);
    QTRY_VERIFY(f.snackText().contains(u"Enter a valid amount."_s));
    attempt(u"1,500.50"_s);
    // The funding page is recognised by its class name, looked for among everything the navigator
    // holds, so the test needs no header for it.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
      for (QWidget *page : f.nav->findChildren<QWidget *>())
        if (QByteArray(page->metaObject()->className()) == "BankTransferFundingScreen") return true;
      return false;
    }(), 15000);
  }

  // Opened to verify, the workspace shows the details at the verification section.
  void openingToVerifyShowsTheSection() {
    WorkspaceFixture f;
    f.completeDetails();
    auto *w = f.open<KesuBusinessContextScreen>([&] { return new KesuBusinessContextScreen(f.ada, KesuBusinessContextScreen::Form::page, true); });
    QTRY_VERIFY_WITH_TIMEOUT(!w->isLoading(), 15000);
    // The details are complete, so the workspace would otherwise open on Operations without the
    // segment control. The last constructor argument overrides that, and the control is there to
    // lead back.
    QCOMPARE(w->segment(), 1);
    QTRY_VERIFY(w->verification()->isVisible());
    QVERIFY(w->segmentControlShown());
  }

  // The doors into the document writer and the brand kit carry the business and the kind once a screen
  // is registered under their names; the invoice door is the desk's own issue flow.
  void theToolsOpenTheirDestinations() {
    WorkspaceFixture f;
    f.completeDetails();
    f.turnWalletOn(100);
    QStringList opened;
    // Built before the test's own page is registered under the same name and kept until the test
    // ends, so the brand kit's usual page stays out of the way meanwhile.
    Destinations::Withheld kit(destination::brandKit);
    Destinations::add<destination::BrandKitPage>(destination::brandKit, [&](const auto &p) {
      opened << u"kit "_s + p.businessId;
      return new QLabel(u"kit"_s);
    });
    auto *w = f.openWorkspace();
    QTRY_VERIFY(!w->accountNumber().isEmpty());
    // The five kinds of document start in the writer the tools sit in; the brand kit is a page of its own.
    BusinessDocumentWriter *writer = w->documentWriter();
    // Each pair joins a button's object name to the kind the writer must then report. They are not
    // always the same word: toolLetter starts a "Formal Letter". canPop() staying false shows that
    // the writer changed in place and no page was opened over the workspace.
    for (const auto &[tool, kind] : {std::pair{"toolInvoice", "Invoice"}, std::pair{"toolQuotation", "Quotation"},
                                     std::pair{"toolProposal", "Proposal"}, std::pair{"toolLetter", "Formal Letter"},
                                     std::pair{"toolMemo", "Memo"}}) {
      QPushButton *b = WorkspaceFixture::shown<QPushButton>(writer, QString::fromLatin1(tool));
      QVERIFY2(b, tool);
      b->click();
      QCOMPARE(writer->documentKind(), QString::fromLatin1(kind));
      QVERIFY(!f.nav->canPop());
    }
    WorkspaceFixture::shown<QPushButton>(writer, u"toolLetterhead"_s)->click();
    QTRY_VERIFY(f.nav->canPop());
    f.nav->pop();
    QTRY_VERIFY(!f.nav->canPop());
    auto *card = WorkspaceFixture::shown<workspace::BusinessWalletCard>(w);
    QTRY_VERIFY(card && card->tile(u"Send a bill"_s));
    // Exactly one entry: the brand kit was opened once and received Ada's business id, and none of
    // the five document buttons opened it.
    QCOMPARE(opened, (QStringList{u"kit "_s + f.ada}));

    // "Send a bill" is the desk's own issue flow, its QR showing the workspace's account.
    card->tile(u"Send a bill"_s)->trigger();
    const auto shownNamed = [&](const QString &name) -> QWidget * {
      for (QWidget *d : f.nav->findChildren<QWidget *>(name))
        if (d->isVisible()) return d;
      return nullptr;
    };
    // The dialog is built only after the tile is triggered, so it is waited for and then looked up
    // again for use.
    QTRY_VERIFY_WITH_TIMEOUT(shownNamed(u"issueInvoiceDialog"_s) != nullptr, 10000);
    QWidget *dialog = shownNamed(u"issueInvoiceDialog"_s);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"customerField"_s), u"Bola"_s);
    dialog->findChild<QTextEdit *>(u"purposeField"_s)->setPlainText(u"Rice"_s);
    QTest::keyClicks(dialog->findChild<QLineEdit *>(u"amountField"_s), u"1500"_s);
    dialog->findChild<QPushButton *>(u"confirmIssue"_s)->click();
    QTRY_VERIFY_WITH_TIMEOUT(shownNamed(u"invoiceQrDialog"_s) != nullptr, 10000);
    QWidget *qr = shownNamed(u"invoiceQrDialog"_s);
    // The label may not exist on the first tries. The conditional then gives an empty string, so
    // polling goes on without touching a null pointer. The expected digits are the account from
    // turnWalletOn(), grouped for reading.
    QTRY_COMPARE_WITH_TIMEOUT(qr->findChild<QLabel *>(u"accountNumber"_s) ? qr->findChild<QLabel *>(u"accountNumber"_s)->text() : QString(),
                              u"901 234 5678"_s, 10000);
    QVERIFY(qr->findChild<QLabel *>(u"accountNames"_s)->text().endsWith(u"Ada Foods"_s));
  }

  // The document panel sits in the Operations segment and keeps what it wrote when the segment is
  // rebuilt; a written document shows the wallet's payment QR, and too little assistant balance asks
  // for a top-up that opens the wallet on adding money.
  void theDocumentPanelShowsTheWalletQrAndAsksForATopUp() {
    WorkspaceFixture f;
    f.completeDetails();
    f.turnWalletOn(0);
    // Stays empty until the wallet's door is used, so the final check tells "never opened" from
    // "opened for something else".
    std::optional<WalletAction> walletOpened;
    Destinations::Withheld wallet(destination::walletAction);
    Destinations::add<WalletAction>(destination::walletAction, [&](const WalletAction &a) {
      walletOpened = a;
      return new QLabel(u"wallet"_s);
    });
    auto *w = f.openWorkspace();
    QTRY_VERIFY(!w->accountNumber().isEmpty());
    BusinessDocumentWriter *writer = w->documentWriter();
    QVERIFY(WorkspaceFixture::shown<BusinessDocumentWriter>(w) == writer);
    QVERIFY(WorkspaceFixture::shown<DocumentsShelf>(w));
    // The payment code belongs to a written document, so nothing of it may show before there is
    // one.
    QVERIFY(!WorkspaceFixture::shown<workspace::BusinessWalletQrPreview>(writer));
    writer->startDocument(u"Invoice"_s);
    writer->requestField()->setPlainText(u"Two trays of jollof for Chidi at 15000, with how to pay"_s);
    await(writer->generateDocument());
    QVERIFY(!writer->documentText().isEmpty());
    f.member(f.ada, u"owner"_s);  // the role arriving rebuilds the segment
    QTRY_VERIFY(w->role() == BusinessRole::owner);
    // It has to be the same object, not merely an equal one: a writer built anew along with the
    // segment would have lost the document.
    QCOMPARE(w->documentWriter(), writer);
    QVERIFY(!writer->documentText().isEmpty());
    auto *preview = WorkspaceFixture::shown<workspace::BusinessWalletQrPreview>(writer);
    QVERIFY(preview);
    const QString payload = *workspace::walletQrPayload(f.ada, u"9012345678"_s, u"Ada Foods"_s);
    // The payload and the text inside the drawn code are compared separately, so a code left over
    // from earlier data would be noticed.
    QCOMPARE(preview->payload().value_or(QString()), payload);
    QCOMPARE(preview->findChild<QrCodeView *>()->text(), payload);
    QCOMPARE(preview->findChild<QLabel *>(u"walletQrTitle"_s)->text(), u"Scan to Pay with Talvik Wallet"_s);
    QCOMPARE(preview->findChild<QLabel *>(u"walletQrText"_s)->text(),
             u"Included in the PDF. Scan from Wallet > Scan to pay, then confirm the amount."_s);

    // Every free token spent and none bought: the cloud refuses, and the panel asks for a top-up.
    f.put(u"aiTokenAccounts/"_s + f.ada, {{"period", cloud::local::assistant::allowancePeriod()}, {"freeInputRemaining", 0},
                                         {"freeOutputRemaining", 0}, {"purchasedTokensRemaining", 0}});
    const auto topUpDialog = [&]() -> QWidget * { return WorkspaceFixture::shown<QWidget>(f.nav.get(), u"topUpDialog"_s); };
    // Two rounds over the same refusal: the first turns the offer down and must be asked again on
    // the next attempt, the second accepts it. The dialog has to be gone before the next round, or
    // the search would find the old one.
    for (const QString &answer : {u"Not now"_s, u"Top Up Wallet"_s}) {
      await(writer->generateDocument());
      QTRY_VERIFY_WITH_TIMEOUT(topUpDialog(), 10000);
      QCOMPARE(topUpDialog()->findChild<QLabel *>(u"kitDialogTitle"_s)->text(), u"Top up your wallet to continue"_s);
      QVERIFY(topUpDialog()->findChild<QLabel *>(u"kitDialogContent"_s)->text().contains(u"Buy tokens to keep chatting."_s));
      QPushButton *chosen = nullptr;
      for (QPushButton *b : topUpDialog()->findChildren<QPushButton *>())
        if (b->text() == answer) chosen = b;
      QVERIFY2(chosen, qPrintable(answer));
      chosen->click();
      QTRY_VERIFY(!topUpDialog());
    }
    QTRY_VERIFY(walletOpened == WalletAction::addMoney);
    QVERIFY(!writer->documentText().isEmpty());  // the written document stays
  }

  // The workspace waits for its logo only so long: a picture server that never answers lets it go
  // once the limit passes, with no picture.
  void aSilentLogoServerHoldsTheWorkspaceOnlyUntilTheLimit() {
    WorkspaceFixture f(talvik::test::CloudTestbedOptions{.fakeClock = true});
    f.bed.scripted().reply("GET", u"/silent.png"_s, talvik::test::ScriptedReply::ofBytes("late").after(std::chrono::minutes(5)));
    f.completeDetails();
    f.put(u"aiBusinessProfiles/"_s + f.ada, {{"logoUrl", f.bed.scripted().baseUrl() + u"/silent.png"_s}});
    // openWorkspace() is not used because it waits for loading to end, and here that happens only
    // once the test moves the clock.
    auto *w = f.open<KesuBusinessContextScreen>([] { return new KesuBusinessContextScreen(); });
    // The clock may move only after the picture has been asked for; otherwise the time would pass
    // before the wait for it had begun.
    QVERIFY(talvik::test::waitUntil([&] { return f.bed.scripted().requests().size() == 1; }));
    // Stops one second short of the limit. The further 1001 ms make limit + 1 in all, so the
    // workspace must still be loading here and be let go just after.
    f.bed.clock()->advance(KesuBusinessContextService::logoLoadLimit.count() - 1000);
    // Gives the event loop a chance to end the loading too early, so that the check below means
    // something.
    QTest::qWait(50);
    QVERIFY(w->isLoading());
    f.bed.clock()->advance(1001);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isLoading(), 10000);
    // Giving up on the picture must not cost the rest of the record: the name is there and only
    // the logo is missing.
    QCOMPARE(w->nameField()->text(), u"Ada Foods"_s);
    QVERIFY(!w->logoBytes().has_value());
  }

  void thePaymentPayloadNamesTheBusiness() {
    // Without a business id there is nobody to pay, so there is no payload at all.
    QVERIFY(!workspace::walletQrPayload({}, u"1"_s, u"A"_s).has_value());
    // The id goes in both as the recipient and as the business, the name is trimmed, and a missing
    // account number leaves its field out instead of writing an empty one.
    QCOMPARE(*workspace::walletQrPayload(u"biz1"_s, {}, u" Ada Foods "_s),
             u"{\"type\":\"talvik_wallet_payment\",\"recipientUid\":\"biz1\",\"businessId\":\"biz1\",\"businessName\":\"Ada Foods\"}"_s);
    QVERIFY(workspace::walletQrPayload(u"biz1"_s, u"9012345678"_s, u"A"_s)->contains(u"\"accountNumber\":\"9012345678\""_s));
  }
};

TALVIK_TEST(BusinessWorkspaceTest)
#include "tst_business_workspace.moc"
