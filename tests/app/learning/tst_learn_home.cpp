// The learning home: the records it reads, the look it draws them with, and the page a learner sees.
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>

#include "app/assistant/talvik_ai_screen.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "app/learning/learn_home_screen.h"
#include "app/learning/learn_certificate_screen.h"
#include "app/learning/learn_quiz_screen.h"
#include "app/learning/learn_records.h"
#include "app/learning/learn_service.h"
#include "app/learning/profile_certificates_section.h"
#include "app/learning/learn_ui.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/api_client.h"
#include "cloud/local/learning/learning_catalog.h"
#include "kit/ui/dialogs.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;

namespace learn_home_tests {

// Fills a LearnTrack directly instead of going through fromMap, so the path rules can be tested
// without a cloud. Fields not named here keep the record's own defaults.
LearnTrack track(const QString &id, int order, const QString &title, const QString &prerequisite = {}, bool standalone = false) {
  LearnTrack t;
  t.id = id;
  t.order = order;
  t.title = title;
  t.prerequisite = prerequisite;
  t.standalone = standalone;
  return t;
}

// Builds a certificate entry in the raw form that the record readers take. With no expiry given
// the key is left out altogether, so the reader meets an absent field and not an empty string.
kit::Map certificate(const QString &track, const QString &number, const QString &status = u"valid"_s,
                     const QString &expires = {}) {
  kit::Map c{{u"number"_s, number}, {u"trackId"_s, track}, {u"status"_s, status}};
  if (!expires.isEmpty()) c.insert(u"expiresAt"_s, expires);
  return c;
}

// Turns a thrown error into a string, so a test can compare the exact message. When f throws
// nothing the result is "no error", which makes a missing exception show up as a readable
// mismatch. Only exceptions derived from std::exception are caught.
QString failure(const std::function<void()> &f) {
  try {
    f();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
  return u"no error"_s;
}

// A catalogue of three tracks: two modules of "user" (one passed), none yet of "manager" (four
// planned), one of "technician"; and the learner's progress as the backend answers it.
struct Home : talvik::test::AppScreenFixture {
  QString uid;
  LearnHomeScreen *screen = nullptr;
  // Signing in comes first because progress() later needs the uid for its document paths. The
  // catalogue is written through the admin handle, before any page is opened.
  Home() {
    uid = bed.signInAs(u"ada"_s);
    cloud::Firestore &admin = bed.admin();
    await(admin.doc(u"learnTracks/user"_s).set({{"order", 1}, {"code", "TLV-U"}, {"title", "Talvik User"},
                                               {"certificateTitle", "Certified Talvik User"}, {"audience", "Everyone"},
                                               {"plannedModules", 2}}));
    // No audience is given for this track, so its card goes straight from the code to the module
    // count. Tests that read card texts by index depend on that.
    await(admin.doc(u"learnTracks/technician"_s).set({{"order", 2}, {"code", "TLV-T"}, {"title", "Business Technician"},
                                                     {"certificateTitle", "Certified Technician"}, {"plannedModules", 1}}));
    await(admin.doc(u"learnTracks/manager"_s).set({{"order", 3}, {"code", "TLV-M"}, {"title", "Business Manager"},
                                                  {"plannedModules", 4}}));
    // Only lesson ids are stored and no lesson documents are written, so the home's lesson counts
    // rest on the length of these lists: "u2" with c, d and e gives "of 3 lessons".
    await(admin.doc(u"learnModules/u1"_s).set({{"trackId", "user"}, {"order", 1}, {"title", "Your account"},
                                              {"lessonIds", kit::List{"a", "b"}}}));
    await(admin.doc(u"learnModules/u2"_s).set({{"trackId", "user"}, {"order", 2}, {"title", "Your wallet"},
                                              {"icon", "account_balance_wallet"}, {"lessonIds", kit::List{"c", "d", "e"}}}));
    // A retired module must not count as work left: with u1, u2 and t1 passed the home says every
    // published module is done, although u3 is not passed.
    await(admin.doc(u"learnModules/u3"_s).set({{"trackId", "user"}, {"order", 3}, {"title", "Gone"}, {"retired", true}}));
    // Has no lessonIds at all, which the next step card has to show as "0 of 0 lessons".
    await(admin.doc(u"learnModules/t1"_s).set({{"trackId", "technician"}, {"order", 1}, {"title", "Your shelf"}}));
  }
  // Progress lives in two documents: lessons and modules under learnProgress, certificates on the
  // account's own document. The second write merges, so the other fields of the account stay.
  // Leaving out the certificates writes an empty list, which clears those set before. An open home
  // shows the change only after it loads again.
  void progress(kit::Map lessons, kit::Map modules, kit::List certificates = {}) {
    await(bed.admin().doc(u"learnProgress/"_s + uid).set({{"lessons", lessons}, {"modules", modules}}));
    await(bed.admin().doc(u"users/"_s + uid).set({{"certificates", certificates}}, cloud::SetOptions::mergeAll()));
  }
  // Ends as soon as the page has left loading, whether it was shown or failed, so a test still has
  // to check which. A QVERIFY that fails in here returns from this helper only, and the calling
  // test runs on. The base class must be named in the call because this method hides its open().
  void open() {
    screen = AppScreenFixture::open<LearnHomeScreen>();
    QVERIFY(talvik::test::waitUntil([this] { return screen->state() != LearnHomeScreen::State::loading; }));
  }
};

}  // namespace learn_home_tests

using learn_home_tests::Home;
using learn_home_tests::track;

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The class has no fields, so the tests share nothing through it;
// each builds the fixture, clock or records it needs.
class LearnHomeTest : public QObject {
  Q_OBJECT

 private slots:
  void recordsFollowTheReadingRules() {
    // A fractional order loses its fraction (2.9 gives 2) and a numeric code becomes text, but the
    // text "true" is not taken for a boolean, so examOpen stays false.
    const LearnTrack t = LearnTrack::fromMap(u"user"_s, {{"order", 2.9}, {"code", 7}, {"examOpen", "true"}, {"standalone", true}});
    QCOMPARE(t.order, 2);
    QCOMPARE(t.code, u"7"_s);
    QVERIFY(!t.examOpen);
    QVERIFY(t.standalone);
    // A field of the wrong kind is not always replaced by a default. An order given as text throws
    // even when it holds digits, and so does a list given as text; the message names the field.
    QCOMPARE(learn_home_tests::failure([] { LearnTrack::fromMap(u"x"_s, {{"order", "3"}}); }), u"order is not a number"_s);
    QCOMPARE(learn_home_tests::failure([] { LearnModule::fromMap(u"m"_s, {{"lessonIds", "a,b"}}); }), u"lessonIds is not a list"_s);

    // Mixes good and odd entries in one document. The lesson with practiceAt lands among the done
    // ones, the one with practisedAt among the practised ones only, and the bare number 5 in
    // neither.
    const LearnProgress p = LearnProgress::fromMap(
        {{"lessons", kit::Map{{"done", kit::Map{{"doneAt", "t"}}}, {"practice", kit::Map{{"practiceAt", "t"}}},
                              {"practised", kit::Map{{"practisedAt", "t"}}}, {"odd", 5}}},
         {"modules", kit::Map{{"m1", kit::Map{{"quizBest", 79.6}, {"passedAt", "t"}}}, {"m2", kit::Map{{"quizBest", "80"}}}}},
         {"certificates", kit::List{learn_home_tests::certificate(u"user"_s, u"N1"_s, u"revoked"_s),
                                    kit::Map{{"number", "N2"}, {"trackId", "user"}, {"expiresAt", "not a time"}}, 3}}});
    QCOMPARE(p.doneLessons, (QSet<QString>{u"done"_s, u"practice"_s}));
    QCOMPARE(p.practisedLessons, QSet<QString>{u"practised"_s});
    // The best score is cut and not rounded: 79.6 stays 79, where rounding would lift it to the 80
    // a pass needs. A score given as text is left out altogether, so m2 has no entry rather than a
    // zero.
    QCOMPARE(p.quizBest.value(u"m1"_s), 79);
    QVERIFY(!p.quizBest.contains(u"m2"_s));
    QCOMPARE(p.passedModules, QSet<QString>{u"m1"_s});
    // The bare 3 in the list is skipped, leaving two certificates. N2 names no status and is read
    // as valid.
    QCOMPARE(p.certificates.size(), 2);
    QCOMPARE(p.certificates.at(1).status, u"valid"_s);
    // The withdrawn one first, a valid one that never expires second: the second is the track's.
    QCOMPARE(p.certificateFor(u"user"_s)->number, u"N2"_s);
    QCOMPARE(p.certificates.at(0).verifyUrl(), u"https://talvik.app/cert/N1"_s);
    // A single bad entry is skipped, but a container of the wrong kind is an error: a list where
    // the lessons object belongs fails the whole read.
    QCOMPARE(learn_home_tests::failure([] { LearnProgress::fromMap({{"lessons", kit::List{}}}); }), u"lessons is not an object"_s);
  }

  void lessonsAttemptsAndResultsReadTheirDefaults() {
    // A screen needs a non-empty url to be kept. Of the four entries, the one without a url, the
    // one with an empty url and the plain text are dropped, so only "Shelf" remains.
    const LearnLesson l = LearnLesson::fromMap(
        u"l1"_s, {{"screens", kit::List{kit::Map{{"caption", "no url"}}, kit::Map{{"url", ""}}, "text",
                                        kit::Map{{"url", "https://x/1.png"}, {"caption", "Shelf"}}}}});
    QCOMPARE(l.minutes, 5);
    QCOMPARE(l.action, u"none"_s);
    QCOMPARE(l.screens.size(), 1);
    QCOMPARE(l.screens.front().caption, u"Shelf"_s);
    QCOMPARE(learn_home_tests::failure([] { LearnLesson::fromMap(u"l"_s, {{"screens", "a"}}); }), u"screens is not a list"_s);
    // The 7 among the questions is dropped, but the 2 among the options is kept as the text "2".
    // Answers are given by option index, so dropping an option would shift the ones after it.
    const QuizAttempt a = QuizAttempt::fromMap({{"attemptId", "A"}, {"questions", kit::List{kit::Map{{"id", "q"}, {"options", kit::List{"x", 2}}}, 7}}});
    QCOMPARE(a.minutes, 30);
    QCOMPARE(a.questions.size(), 1);
    QCOMPARE(a.questions.front().options, (QStringList{u"x"_s, u"2"_s}));
    // A total of 0 must give 0 percent and not a division by zero. A certificate given as plain
    // text reads as none, and a missing choice reads as -1 because 0 would mean the first option.
    const QuizResult r = QuizResult::fromMap({{"score", 0}, {"total", 0}, {"certificate", "N1"}, {"review", kit::List{kit::Map{{"question", "Q"}}}}});
    QCOMPARE(r.percent(), 0);
    QVERIFY(!r.certificate);
    QCOMPARE(r.review.front().chosen, -1);
    QVERIFY(!r.review.front().answer);
    // Percentages are rounded to the nearest whole, halves up: 2 of 3 is 66.67 and gives 67, 1 of
    // 8 is 12.5 and gives 13.
    for (const auto &[score, total, percent] : {std::tuple{2, 3, 67}, std::tuple{1, 8, 13}, std::tuple{1, 2, 50}, std::tuple{3, 3, 100}})
      QCOMPARE(QuizResult::fromMap({{"score", score}, {"total", total}}).percent(), percent);
    // The number is one path segment of the verification link.
    LearnCertificate c;
    c.number = u"TLV-S/1?x#y"_s;
    // The slash, question mark and hash must come out as %2F, %3F and %23. Left bare they would
    // split the number into a further path segment, a query and a fragment, and the link would
    // name another certificate.
    QCOMPARE(c.verifyUrl(), u"https://talvik.app/cert/TLV-S%2F1%3Fx%23y"_s);
  }

  // On the local cloud the certificate's page, picture and PDF are the cloud's own: the picture loads
  // and "Download PDF" opens an address that answers a PDF.
  void theLocalCloudServesTheCertificatesPictureAndPdf() {
    talvik::test::AppScreenFixture f;
    const QString uid = f.bed.signInAs(u"bola"_s);
    const QString number = u"TLV-S-2026-000001"_s;
    // This is the entry as the learner's own list carries it; the stored record below adds the uid
    // and title to it. The test runs on the real clock, so the expiry lies far ahead to keep the
    // certificate standing.
    const kit::Map entry{{"number", number}, {"code", "TLV-S"}, {"trackId", "selling"}, {"name", "Bola Ade"}, {"status", "valid"},
                         {"issuedAt", "2026-03-05T12:00:00Z"}, {"expiresAt", "2099-03-05T12:00:00Z"}};
    kit::Map record = entry;
    record.insert(u"uid"_s, uid);
    record.insert(u"title"_s, u"Certified Talvik Seller"_s);
    await(f.bed.admin().doc(u"certificates/"_s + number).set(record));
    // The port is known only once the fixture is up, so the expected addresses are built from it.
    // While the fixture stands verifyUrl() points at the local cloud; with no fixture, as in the
    // reading rules test, the same call gives the public host.
    const QString site = u"http://127.0.0.1:%1"_s.arg(f.bed.cloud().port());
    const LearnCertificate c = LearnCertificate::fromMap(entry);
    QCOMPARE(c.verifyUrl(), site + u"/cert/"_s + number);
    auto *screen = f.open<LearnCertificateScreen>([c] { return new LearnCertificateScreen(c, u"Certified Talvik Seller"_s); });
    auto *picture = screen->findChild<AppNetworkImage *>();
    QVERIFY(picture);
    // Waits for the picture to leave loading and compares the state afterwards, so a picture that
    // fails is reported as a wrong state at once and not as a timeout.
    QVERIFY(talvik::test::waitUntil([picture] { return picture->state() != AppNetworkImage::State::loading; }));
    QCOMPARE(picture->state(), AppNetworkImage::State::loaded);
    talvik::test::buttonWithText(screen, u"Download PDF"_s)->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.bed.urls().opened.size() == 1; }));
    const QUrl pdf = f.bed.urls().opened.front();
    QCOMPARE(pdf.toString(), site + u"/cert/"_s + number + u"/pdf"_s);
    cloud::ApiClient cloudSite(site);
    // The PDF is fetched without a token, which shows that somebody who is not signed in can open
    // the link too.
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    const cloud::ApiReply answer = await(cloudSite.get(pdf.path(), anonymous));
    QCOMPARE(answer.status, 200);
    // A PDF file begins with these five characters, so an error page sent with status 200 would
    // not pass.
    QVERIFY(answer.raw.startsWith("%PDF-"));
  }

  // A PDF or share address that nothing opens says so; the PDF offers to try again, and while it is
  // being opened a second tap does nothing.
  void aCertificateLinkThatDoesNotOpenSaysSo_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("throws");  // else the launcher refuses it
    QTest::addColumn<QString>("sentence");
    // A launcher can fail by returning false or by throwing. Both have to end in the same
    // sentence, hence a row for each.
    QTest::newRow("pdf refused") << u"Download PDF"_s << false << u"Could not open the certificate PDF."_s;
    QTest::newRow("pdf throws") << u"Download PDF"_s << true << u"Could not open the certificate PDF."_s;
    QTest::newRow("profile refused") << u"Add to LinkedIn profile"_s << false << u"Could not open that."_s;
    QTest::newRow("linkedin refused") << u"LinkedIn"_s << false << u"Could not open that."_s;
    QTest::newRow("facebook throws") << u"Facebook"_s << true << u"Could not open that."_s;
    QTest::newRow("x refused") << u"X"_s << false << u"Could not open that."_s;
  }
  void aCertificateLinkThatDoesNotOpenSaysSo() {
    QFETCH(QString, control);
    QFETCH(bool, throws);
    QFETCH(QString, sentence);
    // Stands in for a launcher that throws. The call is counted before the throw, so the count is
    // right even though openUrl never returns.
    struct BrokenLauncher : kit::UrlLauncherFacility {
      int calls = 0;
      bool openUrl(const QUrl &) override {
        ++calls;
        throw std::runtime_error("the desktop's launcher failed");
      }
      bool showInFolder(const QString &) override { return false; }
    };
    talvik::test::AppScreenFixture f;
    const LearnCertificate c = LearnCertificate::fromMap({{"number", "TLV-S-2026-000001"}, {"trackId", "selling"}, {"status", "valid"}});
    auto *screen = f.open<LearnCertificateScreen>([c] { return new LearnCertificateScreen(c, u"Certified Talvik Seller"_s); });
    // Holds a reference to the working launcher, so it outlives the swap and can be put back for
    // the retry.
    const std::shared_ptr<kit::UrlLauncherFacility> working = f.bed.platform().urlLauncher;
    auto broken = std::make_shared<BrokenLauncher>();
    if (throws) f.bed.platform().urlLauncher = broken;
    else f.bed.urls().succeed = false;
    QPushButton *button = talvik::test::buttonWithText(screen, control);
    QVERIFY(button);
    button->click();
    const bool pdf = control == u"Download PDF"_s;
    // The opening is still under way when click() returns, so the busy state can be checked at
    // once. A click on a disabled button does nothing in Qt, so openPdf() is also called directly
    // to show that the screen itself ignores a second request.
    if (pdf) {
      QVERIFY(screen->isOpeningPdf());
      QVERIFY(!button->isEnabled());
      button->click();  // the second tap of a quick pair
      screen->openPdf();
    }
    QVERIFY(talvik::test::waitUntil([&] { return f.snackText().contains(sentence); }));
    // Whichever launcher was in place must have been asked exactly once; two calls would mean the
    // second tap got through. The fake also lists the addresses it refuses, so the count works for
    // the refused rows.
    QCOMPARE(throws ? broken->calls : int(f.bed.urls().opened.size()), 1);
    QPushButton *again = talvik::test::buttonWithText(f.nav->snackBars()->currentWidget(), u"Try again"_s);
    // Only the PDF failure carries a retry button. The share rows expect none and end here.
    QCOMPARE(again != nullptr, pdf);
    if (!pdf) return;
    QVERIFY(!screen->isOpeningPdf());
    QVERIFY(button->isEnabled());
    // Puts back a launcher that succeeds and empties the list, so the single address awaited below
    // can only come from the retry.
    f.bed.platform().urlLauncher = working;
    f.bed.urls().succeed = true;
    f.bed.urls().opened.clear();
    again->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.bed.urls().opened.size() == 1; }));
    QCOMPARE(f.bed.urls().opened.front().path(), u"/cert/TLV-S-2026-000001/pdf"_s);
  }

  void profilesShowOnlyCertificatesThatStand() {
    // The clock is fixed at 1 June 2026, which makes the expiry of 1 May lie in the past. Without
    // it the outcome would depend on the day the test runs.
    kit::FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toUTC());
    // One entry for each reason to be left out: an empty number, a revoked status, an expiry that
    // has passed and a value that is not an object. An expiry that cannot be read does not count
    // as expired, so E1 stays.
    const kit::Map doc{{"certificates", kit::List{kit::Map{{"number", "U1"}, {"code", "TLV-U"}},
                                                  kit::Map{{"number", "E1"}, {"code", "TLV-E"}, {"expiresAt", "not a time"}},
                                                  kit::Map{{"number", ""}, {"code", "TLV-M"}, {"expiresAt", "2027-01-01T00:00:00Z"}},
                                                  kit::Map{{"number", "T1"}, {"code", "TLV-T"}},
                                                  kit::Map{{"number", "M1"}, {"code", "TLV-M"}, {"status", "revoked"}},
                                                  kit::Map{{"number", "M2"}, {"code", "TLV-M"}, {"expiresAt", "2026-05-01T00:00:00Z"}},
                                                  kit::Map{{"number", "K1"}, {"code", "tckp"}}, 5}}};
    QStringList numbers;
    for (const auto &e : ProfileCertificatesSection::shownOf(doc)) numbers << e.number;
    // The result is sorted and not in the stored order, which was U1, E1, T1, K1.
    QCOMPARE(numbers, (QStringList{u"E1"_s, u"T1"_s, u"U1"_s, u"K1"_s}));
    QVERIFY(ProfileCertificatesSection::shownOf(kit::Map{}).isEmpty());
    // A code with a suffix still finds its title, here "tckp-1". The code "TLV-u" with a small
    // letter gets just the general title, while "TLV-E" gets one of its own.
    QCOMPARE(certificateTitleForCode(u"tckp-1"_s), u"Talvik Certified Kesu Super Intelligence Professional"_s);
    QCOMPARE(certificateTitleForCode(u"TLV-u"_s), u"Talvik Certified"_s);
    QCOMPARE(certificateTitleForCode(u"TLV-E"_s), u"Talvik Certified Platform Engineer"_s);
  }

  // Ada sees Bola's certificate on his profile; once staff withdraw it, it leaves her view live.
  void aWithdrawnCertificateLeavesTheProfileLive() {
    talvik::test::AppScreenFixture f;
    // Creates the account whose profile is shown without making it the viewer; the next line signs
    // in the one who looks.
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    f.bed.signInAs(u"ada"_s);
    const kit::Map entry{{"number", "TLV-S-2026-000001"}, {"code", "TLV-S"}, {"trackId", "selling"}, {"status", "valid"}};
    await(f.bed.admin().doc(u"users/"_s + bola).set({{"certificates", kit::List{entry}}}, cloud::SetOptions::mergeAll()));
    auto *section = f.open<ProfileCertificatesSection>([bola] { return new ProfileCertificatesSection(bola); });
    QVERIFY(talvik::test::waitUntil([section] { return section->rowNumbers() == QStringList{u"TLV-S-2026-000001"_s}; }));
    QVERIFY(!section->isHidden());
    // It reads as the Selling track's own certificate, as its page and the learning centre name it.
    const kit::Map selling = cloud::local::learning::shippedCatalog().value(u"learnTracks"_s).asMap().value(u"selling"_s).asMap();
    // Checks that the catalogue's track carries the same code as the entry, since otherwise the
    // title comparison below would compare unrelated things.
    QCOMPARE(selling.value(u"code"_s).asString(), u"TLV-S"_s);
    QCOMPARE(section->rowTitles(), QStringList{selling.value(u"certificateTitle"_s).asString()});
    kit::Map revoked = entry;
    revoked.insert(u"status"_s, u"revoked"_s);
    // The section is neither reopened nor told to refresh, so the row can only go through its live
    // view of the account document. It must hide as a whole too, or an empty section would stay on
    // the profile.
    await(f.bed.admin().doc(u"users/"_s + bola).update({{"certificates", kit::List{revoked}}}));
    QVERIFY(talvik::test::waitUntil([section] { return section->rowNumbers().isEmpty(); }));
    QVERIFY(section->isHidden());
  }

  // What one account read in this run is counted for that account only, and every screen's service sees it.
  void readingIsCreditedToTheReaderOnly() {
    Home h;
    // The fixture stores lesson ids only, so the lesson that is about to be read needs a document
    // of its own.
    await(h.bed.admin().doc(u"learnLessons/a"_s).set({{"moduleId", "u1"}, {"order", 1}, {"title", "A"}}));
    // Two services stand for two screens: what is marked through the first must be seen through
    // the second.
    LearnService first, second;
    await(first.markArticleRead(u"a"_s));
    QVERIFY(await(second.progress()).doneLessons.contains(u"a"_s));
    // Looks at the stored document as well, so the credit is shown to have reached the backend and
    // not just the memory of this run.
    QVERIFY(await(h.bed.admin().doc(u"learnProgress/"_s + h.uid).get()).data().value(u"lessons"_s).asMap().contains(u"a"_s));
    // The same service object goes on under another account. If it kept its reading credit without
    // tying it to the account, lesson "a" would show up here as well.
    h.bed.signInAs(u"bola"_s);
    QVERIFY(!await(second.progress()).doneLessons.contains(u"a"_s));
  }

  void aCertificatePageShowsWhetherItStands() {
    talvik::test::AppScreenFixture f;
    // Not const, because the second half of the test changes the status and opens the page again
    // with the same certificate.
    LearnCertificate c = LearnCertificate::fromMap({{"number", "TLV-S-2026-000001"}, {"trackId", "selling"}, {"name", "Bola Ade"},
                                                   {"issuedAt", "2026-03-05T12:00:00Z"}, {"expiresAt", "2099-03-05T12:00:00Z"}});
    const QString site = u"http://127.0.0.1:%1"_s.arg(f.bed.cloud().port());
    QCOMPARE(LearnCertificateScreen::datesLine(c), u"Issued 5 March 2026 \u00B7 valid until 5 March 2099"_s);
    // Compared in decoded form to keep the expected text readable. Months count from 1 and have no
    // leading zero, so 5 March 2026 gives issueMonth=3. The organization stays in the query as an
    // empty value.
    QCOMPARE(LearnCertificateScreen::linkedInAddUrl(c, u"Certified Talvik Seller"_s).query(QUrl::FullyDecoded),
             u"startTask=CERTIFICATION_NAME&name=Certified Talvik Seller&organizationId=&issueYear=2026&issueMonth=3&"
             "expirationYear=2099&expirationMonth=3&certUrl="_s + site + u"/cert/TLV-S-2026-000001&certId=TLV-S-2026-000001"_s);
    // Here the encoded form matters: the whole verification address is one query value, so its
    // colon and slashes must be escaped too.
    QCOMPARE(LearnCertificateScreen::facebookShareUrl(c).toString(QUrl::FullyEncoded),
             u"https://www.facebook.com/sharer/sharer.php?u="_s + QString::fromLatin1(QUrl::toPercentEncoding(site)) +
                 u"%2Fcert%2FTLV-S-2026-000001"_s);
    // Gathers labels and button captions together, so a check does not depend on which kind of
    // widget shows the words.
    auto texts = [](QWidget *w) {
      QStringList out;
      for (auto *l : w->findChildren<QLabel *>()) out << l->text();
      for (auto *b : w->findChildren<QPushButton *>()) out << b->text();
      return out;
    };
    auto *valid = f.open<LearnCertificateScreen>([c] { return new LearnCertificateScreen(c, u"Certified Talvik Seller"_s); });
    QVERIFY(texts(valid).contains(u"Download PDF"_s));
    QVERIFY(texts(valid).contains(site + u"/cert/TLV-S-2026-000001"_s));
    // The first page was given its own copy through the by-value capture, so this change reaches
    // only the page opened next.
    c.status = u"revoked"_s;
    auto *withdrawn = f.open<LearnCertificateScreen>([c] { return new LearnCertificateScreen(c, u"Certified Talvik Seller"_s); });
    QVERIFY(texts(withdrawn).contains(u"This certificate was withdrawn."_s));
    QVERIFY(!texts(withdrawn).contains(u"Download PDF"_s));
  }

  void theQuizClockAndResultTexts() {
    // The clock drops part seconds: 245,500 ms is 245 whole seconds, or 4:05. Minutes run on past
    // 59 instead of turning into hours, and a negative remainder reads as 0:00.
    for (const auto &[ms, text] : {std::pair{qint64(1799'000), u"29:59"_s}, std::pair{qint64(245'500), u"4:05"_s},
                                   std::pair{qint64(7'000), u"0:07"_s}, std::pair{qint64(4'500'000), u"75:00"_s},
                                   std::pair{qint64(-1), u"0:00"_s}})
      QCOMPARE(LearnQuizScreen::clockText(ms), text);
    // A default result counts as not passed. The second argument tells an exam from a module quiz,
    // and for the module passing is not the end, since the lessons must be finished as well.
    QuizResult r;
    QCOMPARE(LearnQuizScreen::headline(r, false), u"Not yet. You need 80%."_s);
    r.passed = true;
    QCOMPARE(LearnQuizScreen::headline(r, false), u"Passed. Finish every lesson to complete the module."_s);
    QCOMPARE(LearnQuizScreen::headline(r, true), u"You passed the exam."_s);
  }

  // A learner sits the shipped quiz of the selling track's first module and answers every question right.
  void aQuizIsSatAndMarkedByTheServer() {
    talvik::test::AppScreenFixture f;
    cloud::local::learning::seedCatalog(f.bed.cloud().store());
    f.bed.signInAs(u"bola"_s);
    const auto doc = await(f.bed.admin().doc(u"learnModules/selling-shelf"_s).get());
    const LearnModule module = LearnModule::fromMap(doc.id(), doc.data());
    auto *screen = f.open<LearnQuizScreen>([module] { return new LearnQuizScreen({std::nullopt, module, {}}); });
    QVERIFY(talvik::test::waitUntil([screen] { return screen->state() == LearnQuizScreen::State::answering; }));
    // This test runs on the real clock, so a few seconds may pass before the timer is read.
    // Anything from 29:50 up to 30:00 is accepted.
    QVERIFY(screen->timerText().startsWith(u"29:5"_s) || screen->timerText() == u"30:00"_s);
    QCOMPARE(screen->started()->questions.size(), 10);
    QCOMPARE(screen->mainButton()->text(), u"Next"_s);
    // The learner cannot move on with the main button until an option is chosen.
    QVERIFY(!screen->mainButton()->isEnabled());
    // Maps question id to the index of the right option, read from the bank itself. Matching by id
    // keeps the test independent of which questions the attempt drew and in what order.
    QHash<QString, qint64> key;
    const auto bank = cloud::local::learning::questionBank();
    QVERIFY(bank);
    for (const kit::Value &q : bank->value(u"quizzes"_s).asMap().value(u"selling-shelf"_s).asMap().value(u"questions"_s).asList())
      key.insert(q.asMap().value(u"id"_s).asString(), q.asMap().value(u"answer"_s).asInt());
    const QList<QuizQuestion> questions = screen->started()->questions;
    for (int i = 0; i < questions.size(); ++i) {
      screen->choose(int(key.value(questions.at(i).id)));
      // The button is not pressed on the last question, where it stops meaning "Next" and becomes
      // "Finish and mark". That lets the count and the caption be checked before the answers are
      // sent.
      if (i + 1 < questions.size()) screen->mainButton()->click();
    }
    QCOMPARE(screen->answeredCount(), questions.size());
    QCOMPARE(screen->mainButton()->text(), u"Finish and mark"_s);
    screen->mainButton()->click();
    QVERIFY(talvik::test::waitUntil([screen] { return screen->state() == LearnQuizScreen::State::marked; }));
    QVERIFY(screen->result()->passed);
    QCOMPARE(screen->result()->percent(), 100);
    QCOMPARE(screen->findChild<QLabel *>(u"resultHeadline"_s)->text(), u"Passed. Finish every lesson to complete the module."_s);
  }

  // Finishing with questions open names how many and asks; "Go back" shows the first open one, "Finish"
  // sends the answers as they stand.
  void openQuestionsAreNamedBeforeFinishing() {
    talvik::test::AppScreenFixture f;
    cloud::local::learning::seedCatalog(f.bed.cloud().store());
    f.bed.signInAs(u"bola"_s);
    const auto doc = await(f.bed.admin().doc(u"learnModules/selling-shelf"_s).get());
    const LearnModule module = LearnModule::fromMap(doc.id(), doc.data());
    auto *screen = f.open<LearnQuizScreen>([module] { return new LearnQuizScreen({std::nullopt, module, {}}); });
    QVERIFY(talvik::test::waitUntil([screen] { return screen->state() == LearnQuizScreen::State::answering; }));
    const int count = int(screen->started()->questions.size());
    // Answers every question except those at the given zero-based positions, moving with goTo
    // because the main button would not pass an open question. It ends on the last question, where
    // the finish button is. The first option is chosen each time, as the mark does not matter
    // here.
    const auto answerAllBut = [&](const QList<int> &open) {
      for (int i = 0; i < count; ++i) {
        if (open.contains(i)) continue;
        screen->goTo(i);
        screen->choose(0);
      }
      screen->goTo(count - 1);
    };
    // Returns every label text of the open dialog, or an empty list while there is none, so it can
    // be polled before the dialog appears.
    const auto alertTitle = [&] {
      QStringList texts;
      if (auto *alert = f.nav->findChild<kit::AlertDialog *>())
        for (QLabel *l : alert->findChildren<QLabel *>()) texts << l->text();
      return texts;
    };
    answerAllBut({2, 5});
    screen->mainButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return alertTitle().contains(u"2 questions not answered"_s); }));
    QVERIFY(alertTitle().contains(u"An unanswered question counts as wrong. Finish anyway?"_s));
    talvik::test::buttonWithText(f.nav.get(), u"Go back"_s)->click();
    // Waits for the dialog to be gone as well as for the jump to position 2, the first open
    // question. A dialog still closing would be found by the next lookup and its old text read.
    QVERIFY(talvik::test::waitUntil([&] { return screen->position() == 2 && !f.nav->findChild<kit::AlertDialog *>(); }));
    QCOMPARE(screen->state(), LearnQuizScreen::State::answering);
    // Closes the question at position 2 and leaves only the one at 5, so the second dialog must
    // use the singular wording.
    screen->choose(0);
    screen->goTo(count - 1);
    screen->mainButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return alertTitle().contains(u"1 question not answered"_s); }));
    talvik::test::buttonWithText(f.nav.get(), u"Finish"_s)->click();
    QVERIFY(talvik::test::waitUntil([screen] { return screen->state() == LearnQuizScreen::State::marked; }));
    // The total still covers every question, the open one included.
    QCOMPARE(int(screen->result()->total), count);
  }

  // When the time runs out the answers go for marking as they stand, once, and the clock reads 0:00.
  void theTimeRunningOutSendsTheAnswers() {
    // With the fake clock time moves only through advance(), so the timer can be compared exactly.
    talvik::test::AppScreenFixture f({.fakeClock = true});
    cloud::local::learning::seedCatalog(f.bed.cloud().store());
    f.bed.signInAs(u"bola"_s);
    const auto doc = await(f.bed.admin().doc(u"learnModules/selling-shelf"_s).get());
    const LearnModule module = LearnModule::fromMap(doc.id(), doc.data());
    auto *screen = f.open<LearnQuizScreen>([module] { return new LearnQuizScreen({std::nullopt, module, {}}); });
    QVERIFY(talvik::test::waitUntil([screen] { return screen->state() == LearnQuizScreen::State::answering; }));
    QCOMPARE(screen->timerText(), u"30:00"_s);
    // One answer out of the whole quiz, so that the marking has something to work on and still
    // cannot come to a pass.
    screen->choose(1);
    kit::FakeClock &clock = *f.bed.clock();
    clock.advance(std::chrono::minutes(29));
    QCOMPARE(screen->timerText(), u"1:00"_s);
    QCOMPARE(screen->state(), LearnQuizScreen::State::answering);
    // 29 minutes and 61 seconds make 30:01, one second over the limit. The quiz must send itself
    // without a press of the button.
    clock.advance(std::chrono::seconds(61));
    QVERIFY(talvik::test::waitUntil([screen] { return screen->state() == LearnQuizScreen::State::marked; }));
    QVERIFY(!screen->result()->passed);
    const auto attempts = await(f.bed.admin().collection(u"learnAttempts"_s).get());
    // Exactly one attempt may exist, however often the timer fires around the end. It must not be
    // stored as late, although the clock already stands a second past the limit.
    QCOMPARE(int(attempts.docs().size()), 1);
    QVERIFY(!attempts.docs().front().data().value(u"late"_s).asBool());
  }

  void anExpiredCertificateIsNotHeld() {
    // Fixes the day between the two expiry dates, so the first certificate has run out and the
    // second has not.
    kit::FakeClock clock(QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toUTC());
    const LearnProgress p = LearnProgress::fromMap(
        {{"certificates", kit::List{learn_home_tests::certificate(u"user"_s, u"N1"_s, u"valid"_s, u"2026-05-31T00:00:00Z"_s),
                                    learn_home_tests::certificate(u"manager"_s, u"N2"_s, u"valid"_s, u"2026-06-02T00:00:00Z"_s)}}});
    QVERIFY(!p.certificateFor(u"user"_s));
    QVERIFY(p.certificateFor(u"manager"_s));
    // The status still says "valid", so the expiry alone must keep the track from counting as
    // done.
    QCOMPARE(LearnHomeScreen::trackState(track(u"user"_s, 1, u"U"_s), {}, p), LearnStepState::upcoming);
  }

  void eachTrackHasItsLook_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("user") << u"user"_s << u"person"_s << QColor(0xFF007AAE);
    QTest::newRow("engineer") << u"engineer"_s << u"engineering"_s << QColor(0xFF114271);
    QTest::newRow("kesu") << u"kesu"_s << u"auto_awesome"_s << QColor(0xFF006D9C);
    // An id that is not known and an empty one both get the fallback look. Its colour is the same
    // as that of "kesu", so only the icon tells the two apart.
    QTest::newRow("unknown") << u"Manager"_s << u"school"_s << QColor(0xFF006D9C);
    QTest::newRow("empty") << QString() << u"school"_s << QColor(0xFF006D9C);
  }
  void eachTrackHasItsLook() {
    QFETCH(QString, id);
    QFETCH(QString, icon);
    QFETCH(QColor, colour);
    QCOMPARE(LearnLook::trackIcon(id), icon);
    QCOMPARE(LearnLook::trackColor(id), colour);
  }

  void moduleIconsFallBackToABook() {
    // Some names are translated ("inventory" becomes "inventory_2") and others pass as they are.
    // An empty or unknown name gives the book, so no module is left without an icon.
    QCOMPARE(LearnLook::moduleIcon(u"inventory"_s), u"inventory_2"_s);
    QCOMPARE(LearnLook::moduleIcon(u"payments"_s), u"payments"_s);
    QCOMPARE(LearnLook::moduleIcon({}), u"menu_book"_s);
    QCOMPARE(LearnLook::moduleIcon(u"rocket"_s), u"menu_book"_s);
    // A share outside 0 to 1 is brought to the nearer end when the widget takes it: 1.7 becomes
    // 1.0, and -0.2 becomes 0.0 for the ring below.
    QCOMPARE(LearnBar(1.7, Qt::red, 6).value(), 1.0);
    QCOMPARE(LearnRing(-0.2, 68, 7, Qt::white, nullptr).value(), 0.0);
  }

  void anExamNeedsTheEarlierCertificates() {
    // The list is out of order on purpose, and "user" and "extra" share order 1. Such ties keep
    // their place in the list, which is why User comes before Extra in the results.
    const QList<LearnTrack> all{track(u"zero"_s, 0, u"Zero"_s), track(u"user"_s, 1, u"User"_s), track(u"tech"_s, 2, u"Tech"_s),
                                track(u"mgr"_s, 3, u"Manager"_s, u"user"_s), track(u"side"_s, 9, u"Side"_s, {}, true),
                                track(u"extra"_s, 1, u"Extra"_s, u"zero"_s)};
    const LearnProgress none;
    // Order 1 and 2 come before order 3, by order; the prerequisite is among them and not added twice;
    // order 0 never counts.
    QCOMPARE(learnMissingCertificates(all.at(3), all, none), (QStringList{u"User"_s, u"Extra"_s, u"Tech"_s}));
    // A standalone track needs nothing, even though every other track here has a lower order.
    QCOMPARE(learnMissingCertificates(all.at(4), all, none), QStringList());
    // A prerequisite outside the earlier tracks comes after them.
    QCOMPARE(learnMissingCertificates(all.at(5), all, none), QStringList{u"Zero"_s});
    // The valid certificate takes User off the list; the revoked one does not count as held, so
    // Tech stays missing.
    const LearnProgress held = LearnProgress::fromMap({{"certificates", kit::List{learn_home_tests::certificate(u"user"_s, u"N"_s),
                                                                                   learn_home_tests::certificate(u"tech"_s, u"M"_s, u"revoked"_s)}}});
    QCOMPARE(learnMissingCertificates(all.at(3), all, held), (QStringList{u"Extra"_s, u"Tech"_s}));
  }

  // A chip naming several certificates wraps in a narrow card and grows to show every line; with room
  // it keeps to one line.
  void aLongChipWrapsAndShowsAllItsLines() {
    QWidget card;
    auto *column = new QVBoxLayout(&card);
    auto *chip = new LearnChip(u"Exam needs: Selling on Talvik, Talvik User, Talvik Business Technician"_s, u"lock"_s,
                               Qt::darkGray, false);
    chip->setWordWrap(true);
    // The left alignment lets the chip keep its own width rather than fill the card, and the
    // stretch below takes the spare height, so the measured sizes are the chip's own.
    column->addWidget(chip, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The chip may hold more labels than the one with the words, so the right one is found by its
    // text.
    QLabel *words = nullptr;
    for (QLabel *label : chip->findChildren<QLabel *>())
      if (label->text() == chip->text()) words = label;
    QVERIFY(words);
    const int line = words->fontMetrics().lineSpacing();
    card.resize(240, 300);
    card.show();
    // The layout settles only when events are handled; sizes read before this would be out of
    // date.
    QCoreApplication::processEvents();
    QVERIFY2(chip->geometry().right() < card.width(), qPrintable(QString::number(chip->width())));
    // The label must be at least as tall as its text needs at this width, or the last lines would
    // be cut off. The check after it makes sure that the text really wrapped.
    QVERIFY2(words->height() >= words->heightForWidth(words->width()), qPrintable(QString::number(words->height())));
    QVERIFY(words->height() >= 2 * line);
    card.resize(800, 300);
    QCoreApplication::processEvents();
    // Given room again the chip must shrink back to one line, so the taller height must not stick.
    QVERIFY2(words->height() < 2 * line, qPrintable(QString::number(words->height())));
  }

  void thePercentRoundsHalvesAway_data() {
    QTest::addColumn<int>("passed");
    QTest::addColumn<int>("planned");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 of 8") << 1 << 8 << u"13%"_s;
    QTest::newRow("2 of 3") << 2 << 3 << u"67%"_s;
    // 1 of 200 is 0.5 percent and goes up to 1, so a first small step does not read as 0%. The row
    // below it covers a planned count of 0, which must not be divided by.
    QTest::newRow("1 of 200 is a half") << 1 << 200 << u"1%"_s;
    QTest::newRow("nothing planned") << 0 << 0 << u"0%"_s;
  }
  void thePercentRoundsHalvesAway() {
    QFETCH(int, passed);
    QFETCH(int, planned);
    QFETCH(QString, text);
    QCOMPARE(LearnHomeScreen::percentText(passed, planned), text);
  }

  // The learner has passed the first module and read a lesson of the second.
  void theHomeShowsTheLearnersWay() {
    Home h;
    // Lesson "c" belongs to the second module. The lessons of u1 are not marked done, which shows
    // that a module counts by its passedAt alone.
    h.progress({{"c", kit::Map{{"doneAt", "2026-12-01T10:00:00Z"}}}}, {{"u1", kit::Map{{"passedAt", "2026-12-01T10:00:00Z"}}}});
    h.open();
    QCOMPARE(h.screen->state(), LearnHomeScreen::State::shown);
    // Planned: 2 (user) + 1 (technician) + 4 (manager, no modules yet); passed: 1.
    QCOMPARE(h.screen->ringText(), u"14%"_s);
    // A started module reads "CARRY ON"; one without a lesson done would read "UP NEXT". The 1 of
    // 3 is lesson "c" out of c, d and e.
    QCOMPARE(h.screen->nextStepTexts(), (QStringList{u"CARRY ON"_s, u"Your wallet"_s, u"1 of 3 lessons · Talvik User"_s}));
    const QList<LearnPathStep *> steps = h.screen->pathSteps();
    QCOMPARE(steps.size(), 3);
    QCOMPARE(steps.at(0)->state(), LearnStepState::current);
    QCOMPARE(steps.at(1)->state(), LearnStepState::upcoming);
    // The line between the steps must not stick out past either end: the first step has none above
    // it and the last none below.
    QVERIFY(!steps.at(0)->connectsAbove() && steps.at(0)->connectsBelow());
    QVERIFY(steps.at(2)->connectsAbove() && !steps.at(2)->connectsBelow());
    QVERIFY(h.screen->trackCards().at(0)->highlighted());
    QVERIFY(!h.screen->trackCards().at(1)->highlighted());
    QCOMPARE(h.screen->trackCardTexts(0), (QStringList{u"Talvik User"_s, u"TLV-U"_s, u"Everyone"_s, u"1 of 2 modules"_s}));
    // The technician track names no prerequisite, yet its exam needs the user certificate, because
    // that track comes earlier by order.
    QCOMPARE(h.screen->trackCardTexts(1),
             (QStringList{u"Business Technician"_s, u"TLV-T"_s, u"0 of 1 modules"_s, u"Exam needs: Talvik User"_s}));
    QCOMPARE(h.screen->trackCardTexts(2), (QStringList{u"Business Manager"_s, u"TLV-M"_s, u"0 of 4 modules"_s, u"Coming soon"_s}));
    QVERIFY(h.screen->certificateTiles().isEmpty());
  }

  // A certified track is skipped for the next step; a revoked certificate still shows, marked, and a
  // certificate of a track not loaded keeps its tile under the general title.
  void certificatesShapeThePath() {
    Home h;
    h.progress({}, {}, kit::List{learn_home_tests::certificate(u"user"_s, u"TLV-U-1"_s),
                                 learn_home_tests::certificate(u"technician"_s, u"TLV-T-1"_s, u"revoked"_s),
                                 learn_home_tests::certificate(u"old"_s, u"TLV-X-1"_s)});
    h.open();
    QCOMPARE(h.screen->nextStepTexts(), (QStringList{u"UP NEXT"_s, u"Your shelf"_s, u"0 of 0 lessons · Business Technician"_s}));
    QCOMPARE(h.screen->pathSteps().at(0)->state(), LearnStepState::done);
    // The track holds the next step but no passed module, no lesson done and no valid certificate,
    // so it is upcoming and neither done nor current.
    QCOMPARE(h.screen->pathSteps().at(1)->state(), LearnStepState::upcoming);
    QVERIFY(h.screen->trackCardTexts(0).contains(u"Certified"_s));
    QVERIFY(!h.screen->trackCardTexts(1).contains(u"Certified"_s));
    // The subtitle names the host that serves the certificates, so here it follows the local
    // cloud's port.
    QCOMPARE(h.screen->certificatesSubtitle(), u"Anyone can check them at 127.0.0.1:%1/cert."_s.arg(h.bed.cloud().port()));
    QCOMPARE(h.screen->certificateTiles().size(), 3);
    QCOMPARE(h.screen->certificateTexts(0), (QStringList{u"Certified Talvik User"_s, u"TLV-U-1"_s}));
    QCOMPARE(h.screen->certificateTexts(1), (QStringList{u"Certified Technician"_s, u"TLV-T-1 · not valid"_s}));
    QCOMPARE(h.screen->certificateTexts(2), (QStringList{u"Talvik certificate"_s, u"TLV-X-1"_s}));
  }

  void nothingLeftToCarryOn() {
    Home h;
    // Every module passed, only a withdrawn certificate held.
    h.progress({}, {{"u1", kit::Map{{"passedAt", "t"}}}, {"u2", kit::Map{{"passedAt", "t"}}}, {"t1", kit::Map{{"passedAt", "t"}}}},
               kit::List{learn_home_tests::certificate(u"user"_s, u"N"_s, u"revoked"_s)});
    h.open();
    QVERIFY(!h.screen->nextStepCard());
    QCOMPARE(h.screen->noNextLine(), u"Every published module is done. Well done."_s);
    // 3 passed modules out of the 7 planned are 42.86 percent, shown as 43. The ring counts
    // planned modules, so it stays below 100 although all the published ones are done.
    QCOMPARE(h.screen->ringText(), u"43%"_s);

    // A second cloud with no catalogue at all. Having nothing to do because nothing is published
    // must read differently from having finished everything, and a planned total of 0 gives 0%.
    talvik::test::AppScreenFixture empty;
    empty.bed.signInAs(u"bola"_s);
    auto *screen = empty.open<LearnHomeScreen>();
    QVERIFY(talvik::test::waitUntil([&] { return screen->state() == LearnHomeScreen::State::shown; }));
    QCOMPARE(screen->ringText(), u"0%"_s);
    QCOMPARE(screen->noNextLine(), u"Nothing to carry on with yet."_s);
    QVERIFY(screen->pathSteps().isEmpty());
    QVERIFY(screen->certificateTiles().isEmpty());
  }

  // A broken catalogue document fails the whole page; "Try again" loads it again.
  void aFailedReadShowsTheErrorAndRetries() {
    Home h;
    // Replaces a good module with one whose order is text, which the record reader refuses by
    // throwing.
    await(h.bed.admin().doc(u"learnModules/t1"_s).set({{"trackId", "technician"}, {"order", "first"}}));
    h.open();
    QCOMPARE(h.screen->state(), LearnHomeScreen::State::failed);
    auto *error = h.screen->findChild<AppErrorState *>();
    QVERIFY(error && error->isVisible());
    QCOMPARE(error->title(), u"Could not open the Learning Center"_s);
    // Nothing is drawn from the parts that could be read, so the learner does not see a path with
    // a module missing.
    QVERIFY(h.screen->pathSteps().isEmpty());
    // The document is mended before the button is pressed, since the retry reads the catalogue
    // afresh.
    await(h.bed.admin().doc(u"learnModules/t1"_s).set({{"trackId", "technician"}, {"order", 1}, {"title", "Your shelf"}}));
    error->retryButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return h.screen->state() == LearnHomeScreen::State::shown; }));
    QCOMPARE(h.screen->pathSteps().size(), 3);
  }

  // Without the track pages a card opens nothing; with them, a tap opens the track and the home loads
  // again when it closes.
  void aTrackCardOpensItsTrackAndTheHomeFollowsOnReturn() {
    {
      // Takes the track page out of the registry for this block. It must exist before the home is
      // opened, and since locals are destroyed in reverse order it also outlasts the home.
      Destinations::Withheld noTracks(destination::learnTrack);
      Home h;
      h.open();
      QVERIFY(!h.screen->trackCards().at(0)->tappable());
    }
    static QString opened;  // the registration outlives this test
    opened.clear();
    // The lambda captures nothing and touches only the static string, because it may still be
    // called after this test has returned.
    Destinations::add<destination::LearnTrackPage>(destination::learnTrack, [](const destination::LearnTrackPage &p) {
      opened = p.track.id;
      auto *page = new QLabel(p.track.title);
      page->setObjectName(u"trackPageUnderTest"_s);
      return page;
    });
    Home h;
    h.open();
    // The number of loads is noted before the tap, so that exactly one more load can be shown
    // after the return.
    const int before = h.screen->loads();
    QTest::mouseClick(h.screen->trackCards().at(1), Qt::LeftButton);
    QVERIFY(talvik::test::waitUntil([&] { return opened == u"technician"_s; }));
    // Written while the track page covers the home and before it closes, so the reload on return
    // is what brings the new count to the card.
    h.progress({}, {{"t1", kit::Map{{"passedAt", "t"}}}});
    h.nav->pop();
    QVERIFY(talvik::test::waitUntil([&] { return h.screen->loads() == before + 1; }));
    // Index 2 is the module count, because this track has no audience line in front of it.
    QCOMPARE(h.screen->trackCardTexts(1).value(2), u"1 of 1 modules"_s);
  }

  // The shipped catalogue as a learner first meets it, opened from the assistant's "Learn" pill.
  void theAssistantsLearnPillOpensTheShippedCatalogue() {
    talvik::test::AppScreenFixture f;
    cloud::local::learning::seedCatalog(f.bed.cloud().store());
    f.bed.signInAs(u"ada"_s);
    auto *kesu = f.open<TalvikAiScreen>([] { return new TalvikAiScreen; });
    // Lets work the screen has queued run before the pill is looked up.
    talvik::test::runQueuedWork();
    auto *pill = kesu->findChild<QPushButton *>(u"kesuLearn"_s);
    QVERIFY(pill && pill->text() == u"Learn"_s);
    pill->click();
    LearnHomeScreen *home = nullptr;
    // The pill opens the home by navigation, so the test gets no pointer from open() and has to
    // look for the page until it exists and has loaded.
    QVERIFY(talvik::test::waitUntil([&] {
      home = f.nav->findChild<LearnHomeScreen *>();
      return home && home->state() == LearnHomeScreen::State::shown;
    }));
    QCOMPARE(home->pathSteps().size(), 5);
    QCOMPARE(home->ringText(), u"0%"_s);
    QCOMPARE(home->nextStepTexts().value(0), u"UP NEXT"_s);
    // Cuts off the "n of m lessons" part and compares only the track, so the test does not break
    // when the number of lessons in the shipped module changes.
    QCOMPARE(home->nextStepTexts().value(2).section(u" · "_s, 1), u"Selling on Talvik"_s);
    QCOMPARE(home->trackCardTexts(4).last(), u"Coming soon"_s);
  }
};

// Registers the class with the test runner. As the Q_OBJECT class is declared in a .cpp, its moc
// output has to be included here, below the class.
TALVIK_TEST(LearnHomeTest)
#include "tst_learn_home.moc"
