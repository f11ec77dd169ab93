// The learning centre's staff routes, called as outside clients: refused to anyone who is not staff,
// figures that add up to the stored learning records, the marking and checks the learner routes now
// keep, and certificate decisions that change the public page and leave one audit record each.
#include <QTest>

#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"
#include "cloud/local/learning/learning_catalog.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/cloud_testbed.h"
#include "support/error_code.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using cloud::local::Caller;
using cloud::local::Write;
using kit::test::await;
using talvik::test::CloudClient;
using talvik::test::CloudTestbed;

namespace learning_admin_tests {

// Today in the fake clock's West Africa day (2026-01-15), yesterday, and well before the charts.
const QString today = u"2026-01-15T08:00:00.000Z"_s;
const QString yesterday = u"2026-01-14T08:00:00.000Z"_s;
// Older than the first charted day, 2 January, and outside the last week, so records with this
// time add to the totals but not to the daily or weekly figures.
const QString longAgo = u"2025-12-01T08:00:00.000Z"_s;
const QString number = u"TLV-S-2026-000001"_s;

// A learning centre on the fake clock: the seeded catalogue, Carol as staff, and Ada, Bola and
// Chidi as learners. Tests store records straight into the cloud's store or use the learner
// routes, then ask the staff routes and look at what came back and what was stored.
struct Centre {
  // Must stay the first member: members are initialised in the order they are declared, and the
  // account ids below are made by calling bed.
  CloudTestbed bed{true};
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);
  QString chidi = bed.ensureAccount(u"chidi"_s);
  QString carol = bed.ensureAccount(u"carol"_s);

  Centre() {
    // The catalogue supplies the tracks, modules and titles that the overview reports, so it has
    // to be in place before a request is made.
    cloud::local::learning::seedCatalog(bed.cloud().store());
    put(u"users/"_s + carol, {{"isAdmin", true}});
    // The name the overview is expected to show for Ada's sittings.
    put(u"users/"_s + ada, {{"displayName", "Ada Obi"}});
  }
  // Commits directly with the server's rights, so it can also store records such as learnChecks
  // that clients are refused.
  void put(const QString &path, const kit::Map &data) { bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights()); }
  // Gives nullopt when there is no record. The tests dereference the result directly, so they call
  // it for records that have been stored first.
  std::optional<kit::Map> read(const QString &path) {
    auto d = bed.cloud().store().get(path, Caller::serverRights());
    return d ? std::optional<kit::Map>(d->data) : std::nullopt;
  }
  // Queries the collection without a filter, so the size of the result is the number of decisions
  // recorded so far.
  std::vector<cloud::local::Document> audit() {
    cloud::local::QuerySpec spec;
    spec.collectionPath = u"adminAudit"_s;
    return bed.cloud().store().query(spec, Caller::serverRights());
  }
  CloudClient &as(const QString &name) { return bed.client(name); }
  cloud::ApiReply overview(const QString &who) { return await(as(who).api().get(u"/admin/learn/overview"_s)); }
  // Sends a staff decision on one certificate and returns the reply whatever its status, since
  // many of the calls are meant to be refused.
  cloud::ApiReply act(const QString &who, const QString &cert, const kit::Map &body) {
    return await(as(who).api().post(cloud::ApiClient::path({u"admin"_s, u"learn"_s, u"certificates"_s, cert}), body));
  }
  // Stores Ada's certificate in the two places where it lives: the record under its number, which
  // also has her uid and the title, and the list in her profile. A decision has to change both,
  // and the tests compare both.
  void holdCertificate() {
    const kit::Map entry{{"number", number}, {"code", "TLV-S"}, {"trackId", "selling"}, {"name", "Ada Obi"}, {"status", "valid"},
                         {"issuedAt", today}, {"expiresAt", "2028-01-15T08:00:00.000Z"}};
    kit::Map record = entry;
    record.insert(u"uid"_s, ada);
    record.insert(u"title"_s, u"Certified Talvik Seller"_s);
    put(u"certificates/"_s + number, record);
    put(u"users/"_s + ada, {{"certificates", kit::List{entry}}});
  }
  // The public page, as anyone reads it.
  QString page(const QString &cert) {
    // A fresh client with no account behind it, sending no token, sees what a stranger sees. The
    // raw text is returned because the tests search the page for wording.
    cloud::ApiClient site(u"http://127.0.0.1:%1"_s.arg(bed.cloud().port()));
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    return QString::fromUtf8(await(site.get(u"/cert/"_s + cert, anonymous)).raw);
  }
};

// Finds the first entry whose key holds value, so tests need not depend on list order. With no
// match it returns an empty map, which to the caller looks the same as a row without the wanted
// field.
kit::Map itemWith(const kit::Value &list, const QString &key, const QString &value) {
  for (const kit::Value &item : list.asList())
    if (item.asMap().value(key).asString() == value) return item.asMap();
  return {};
}

// The first three questions of a quiz's pool in the server's bank.
QStringList quizQuestions(const QString &module) {
  QStringList ids;
  // If the bank cannot be loaded, the empty map stands in for it and the list of ids comes out
  // empty, which the caller's size check catches.
  const auto bank = cloud::local::learning::questionBank();
  for (const kit::Value &q : bank.value_or(kit::Map{}).value(u"quizzes"_s).asMap().value(module).asMap().value(u"questions"_s).asList())
    if (ids.size() < 3) ids << q.asMap().value(u"id"_s).asString();
  return ids;
}

}  // namespace learning_admin_tests

using learning_admin_tests::Centre;
using learning_admin_tests::itemWith;

class LearningAdminRoutesTest : public QObject {
  Q_OBJECT
 private slots:
  void peopleWhoAreNotStaffAreRefused() {
    Centre c;
    // The refusals are tried on a real, valid certificate, so a 403 cannot be mistaken for a
    // missing one, and there is a status that must stay unchanged.
    c.holdCertificate();
    QCOMPARE(c.overview(u"bola"_s).status, 403);
    for (const QString &action : {u"revoke"_s, u"reinstate"_s, u"reissue"_s}) {
      const cloud::ApiReply refused = c.act(u"bola"_s, learning_admin_tests::number, {{"action", action}, {"reason", "Because I can"}});
      QCOMPARE(refused.status, 403);
    }
    QCOMPARE(c.read(u"certificates/"_s + learning_admin_tests::number)->value(u"status"_s).asString(), u"valid"_s);
    QVERIFY(c.audit().empty());
    // The check tallies behind the figures are the server's alone, even a learner's own.
    c.put(u"learnChecks/"_s + c.bola, {{"lessons", kit::Map{}}});
    // Bola's own tally exists at this point, so the refusal is about rights and not about a
    // missing record.
    const QString read = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { await(c.as(u"bola"_s).firestore().doc(u"learnChecks/"_s + c.bola).get()); });
    QCOMPARE(read, u"permission-denied"_s);
    const QString written = talvik::test::errorCodeOf<cloud::FirestoreError>(
        [&] { await(c.as(u"bola"_s).firestore().doc(u"learnChecks/"_s + c.bola).set({{"lessons", kit::Map{}}})); });
    QCOMPARE(written, u"permission-denied"_s);
  }

  // Seeded records with known answers: every figure the page shows is what these records add up to.
  void theFiguresAddUpToTheLearningRecords() {
    using namespace learning_admin_tests;
    Centre c;
    const QStringList q = quizQuestions(u"selling-shelf"_s);
    // Stops the test here if the bank gave fewer than three questions, because q[0] and q[1] are
    // indexed below.
    QCOMPARE(q.size(), 3);
    // Ada has passed all three published modules of the selling track, one today and two
    // yesterday, which makes her the one learner under allModules.
    c.put(u"learnProgress/"_s + c.ada, {{"lessons", kit::Map{{"selling-shelf-first", kit::Map{{"doneAt", today}}},
                                                            {"selling-shelf-prices", kit::Map{{"doneAt", yesterday}}}}},
                                       {"modules", kit::Map{{"selling-shelf", kit::Map{{"passedAt", today}}},
                                                            {"selling-team", kit::Map{{"passedAt", yesterday}}},
                                                            {"selling-money", kit::Map{{"passedAt", yesterday}}}}}});
    c.put(u"learnProgress/"_s + c.bola, {{"lessons", kit::Map{{"selling-shelf-first", kit::Map{{"doneAt", longAgo}}}}},
                                        {"modules", kit::Map{{"selling-shelf", kit::Map{{"passedAt", longAgo}}}}}});
    // Stores one sitting, with marking holding whatever the test wants to say about its result. It
    // is handed in at the moment it starts unless marked open; that key is just a signal to this
    // helper and is removed before storing. Sittings without their own questionIds get the three
    // in q.
    const auto attempt = [&](const QString &id, const QString &uid, const QString &kind, const QString &subject, const QString &at,
                             kit::Map marking) {
      marking.insert(u"uid"_s, uid);
      marking.insert(u"kind"_s, kind);
      marking.insert(u"subject"_s, subject);
      marking.insert(u"startedAt"_s, at);
      if (!at.isEmpty() && !marking.contains(u"open"_s)) marking.insert(u"submittedAt"_s, at);
      marking.remove(u"open"_s);
      if (!marking.contains(u"questionIds"_s)) marking.insert(u"questionIds"_s, kit::Value(q));
      c.put(u"learnAttempts/"_s + id, marking);
    };
    // The three marked quizzes score 2, 3 and 1 out of 3, and only the second passes. The pass
    // rates, the average and the hardest questions below all follow from these.
    attempt(u"q1"_s, c.ada, u"quiz"_s, u"selling-shelf"_s, yesterday, {{"score", 2}, {"total", 3}, {"passed", false}, {"wrongIds", kit::List{q[0]}}});
    attempt(u"q2"_s, c.ada, u"quiz"_s, u"selling-shelf"_s, today, {{"score", 3}, {"total", 3}, {"passed", true}, {"wrongIds", kit::List{}}});
    attempt(u"q3"_s, c.bola, u"quiz"_s, u"selling-shelf"_s, longAgo,
            {{"score", 1}, {"total", 3}, {"passed", false}, {"wrongIds", kit::List{q[0], q[1]}}});
    // A late sitting has no score, total or passed field, so the overview has to work out its
    // result from late alone.
    attempt(u"q4"_s, c.chidi, u"quiz"_s, u"selling-team"_s, u"2026-01-15T07:50:00.000Z"_s, {{"late", true}});
    // The name on the sitting differs from the profile on purpose: the recent list is expected to
    // show "Ada Obi" and not this one.
    attempt(u"e1"_s, c.ada, u"exam"_s, u"selling"_s, u"2026-01-15T08:01:00.000Z"_s,
            {{"score", 38}, {"total", 40}, {"passed", true}, {"name", "Ada O."}});
    attempt(u"open"_s, c.ada, u"quiz"_s, u"selling-money"_s, today, {{"open", true}});  // started, never handed in
    c.holdCertificate();
    // A withdrawn certificate still counts among the 2 certificates, but not as valid nor as
    // certified in the funnel.
    c.put(u"certificates/TLV-S-2025-000002"_s, {{"number", "TLV-S-2025-000002"}, {"trackId", "selling"}, {"name", "Bola Ade"},
                                                {"uid", c.bola}, {"status", "revoked"}, {"issuedAt", longAgo}});
    c.put(u"learnChecks/"_s + c.bola, {{"lessons", kit::Map{{"selling-team-invite", kit::Map{{"checks", 4}, {"passes", 1}, {"noBusiness", 2}}},
                                                           {"selling-shelf-first", kit::Map{{"checks", 2}, {"passes", 2}}}}}});
    // Ada's tally has no passes or noBusiness field; missing tallies must add as zero.
    c.put(u"learnChecks/"_s + c.ada, {{"lessons", kit::Map{{"selling-team-invite", kit::Map{{"checks", 1}}}}}});

    const cloud::ApiReply reply = c.overview(u"carol"_s);
    QCOMPARE(reply.status, 200);
    const kit::Map body = reply.body.asMap();
    // Chidi has no progress record, yet his late quiz makes him the third learner. Lessons are
    // Ada's 2 plus Bola's 1, and modules are Ada's 3 plus Bola's 1.
    QCOMPARE(body.value(u"counts"_s).asMap(), (kit::Map{{"learners", 3}, {"lessonsDone", 3}, {"modulesPassed", 4}, {"certificates", 2}}));
    // Rates are whole percentages: one quiz passed out of four gives 25, and one exam out of one
    // gives 100. Reading with -1 as the fallback keeps a missing figure from passing for a real
    // one.
    const kit::Map insights = body.value(u"insights"_s).asMap();
    // Ada and Chidi this week; Bola's work is older. The late sitting counts as a quiz not passed.
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, qint64>>{
             {"activeWeek", 2}, {"quizAttempts", 4}, {"quizPassRate", 25}, {"examAttempts", 1}, {"examPassRate", 100},
             {"certificatesValid", 1}, {"certificatesRevoked", 1}})
      QVERIFY2(insights.value(QString::fromLatin1(key)).asInt(-1) == value, key);

    // Fourteen days, oldest first and ending today, so 15 January is the last entry and 2 January
    // the first.
    const kit::List daily = insights.value(u"daily"_s).asList();
    QCOMPARE(daily.size(), size_t(14));
    QCOMPARE(daily.front().asMap().value(u"day"_s).asString(), u"2026-01-02"_s);
    // Today holds Ada's lesson, her passed quiz and Chidi's late one, her exam and her
    // certificate: two learners. The quiz that was never handed in is not among the 2.
    QCOMPARE(daily.back().asMap(), (kit::Map{{"day", "2026-01-15"}, {"lessons", 1}, {"quizzes", 2}, {"exams", 1}, {"certificates", 1}, {"learners", 2}}));
    QCOMPARE(daily[12].asMap(), (kit::Map{{"day", "2026-01-14"}, {"lessons", 1}, {"quizzes", 1}, {"exams", 0}, {"certificates", 0}, {"learners", 1}}));

    // Three people started the track, Chidi by a quiz alone, and one of them went all the way to a
    // certificate.
    const kit::Map selling = itemWith(insights.value(u"funnels"_s), u"code"_s, u"TLV-S"_s);
    QCOMPARE(selling, (kit::Map{{"code", "TLV-S"}, {"title", "Selling on Talvik"}, {"started", 3}, {"allModules", 1}, {"examTakers", 1},
                                {"certified", 1}, {"examPassRate", 100}}));
    QVERIFY(!itemWith(insights.value(u"funnels"_s), u"code"_s, u"TLV-U"_s).contains(u"examPassRate"_s));  // no sittings: no rate
    // One pass in three attempts is 33.3, shown as 33. The scores make 6 right out of 9, or 66.7,
    // shown as 67, so figures are rounded to the nearest whole and not cut off.
    QCOMPARE(itemWith(insights.value(u"modules"_s), u"title"_s, u"Your shelf"_s),
             (kit::Map{{"title", "Your shelf"}, {"started", 2}, {"passed", 2}, {"quizAttempts", 3}, {"quizPassRate", 33}, {"quizAverage", 67}}));
    // Only a late sitting: a pass rate of 0 and no average.
    QCOMPARE(itemWith(insights.value(u"modules"_s), u"title"_s, u"Sell with your team"_s),
             (kit::Map{{"title", "Sell with your team"}, {"started", 1}, {"passed", 1}, {"quizAttempts", 1}, {"quizPassRate", 0}}));

    const kit::List stuck = insights.value(u"stuck"_s).asList();
    // selling-shelf-first passed both of its checks, so it has no failures to list and only
    // selling-team-invite remains.
    QCOMPARE(stuck.size(), size_t(1));
    // Both learners' tallies are added before the rate is taken: 4 + 1 = 5 checks and 1 pass, so 4
    // of 5 failed, which is 80.
    QCOMPARE(stuck.front().asMap().value(u"failRate"_s).asInt(), 80);
    QCOMPARE(stuck.front().asMap().value(u"checks"_s).asInt(), 5);
    QCOMPARE(stuck.front().asMap().value(u"passes"_s).asInt(), 1);
    QCOMPARE(stuck.front().asMap().value(u"needsBusiness"_s).asInt(), 2);
    QCOMPARE(stuck.front().asMap().value(u"module"_s).asString(), u"Sell with your team"_s);

    const kit::List hardest = insights.value(u"hardest"_s).asList();
    QCOMPARE(hardest.size(), size_t(2));  // the third question was never answered wrong
    // The first question was answered wrong in two of the three marked quizzes, 66.7 rounded to
    // 67, and the second in one of them, 33.
    QCOMPARE(hardest[0].asMap().value(u"wrongRate"_s).asInt(), 67);
    // The late quiz, the exam and the open quiz were stored with the same question ids, but they
    // do not count as times asked; otherwise this would be 6.
    QCOMPARE(hardest[0].asMap().value(u"asked"_s).asInt(), 3);
    QCOMPARE(hardest[0].asMap().value(u"module"_s).asString(), u"Your shelf"_s);
    QVERIFY(!hardest[0].asMap().value(u"question"_s).asString().isEmpty());
    QVERIFY(hardest[0].asMap().value(u"question"_s).asString() != q[0]);  // the words, not the id
    QCOMPARE(hardest[1].asMap().value(u"wrongRate"_s).asInt(), 33);

    const kit::List recent = insights.value(u"recent"_s).asList();
    QStringList order;
    // The first 16 characters of the time reach to the minute, which is enough to tell these
    // sittings apart. The expected order is newest first, and the open quiz is absent.
    for (const kit::Value &r : recent) order << r.asMap().value(u"kind"_s).asString() + u':'  + r.asMap().value(u"at"_s).asString().left(16);
    QCOMPARE(order, (QStringList{u"exam:2026-01-15T08:01"_s, u"quiz:2026-01-15T08:00"_s, u"quiz:2026-01-15T07:50"_s,
                                 u"quiz:2026-01-14T08:00"_s, u"quiz:2025-12-01T08:00"_s}));
    const kit::Map exam = recent.front().asMap();
    QCOMPARE(exam.value(u"name"_s).asString(), u"Ada Obi"_s);
    QCOMPARE(exam.value(u"what"_s).asString(), u"Selling on Talvik"_s);
    QCOMPARE(exam.value(u"passed"_s), kit::Value(true));
    QCOMPARE(exam.value(u"score"_s).asInt(), 38);
    // Chidi's sitting, third by time. The stored late flag comes out as expired, and passed is an
    // explicit false although the record had no such field.
    const kit::Map late = recent[2].asMap();
    QCOMPARE(late.value(u"expired"_s), kit::Value(true));
    QCOMPARE(late.value(u"passed"_s), kit::Value(false));
    QCOMPARE(late.value(u"uid"_s).asString(), c.chidi);

    const kit::Map sellingTrack = itemWith(body.value(u"tracks"_s), u"code"_s, u"TLV-S"_s);
    QCOMPARE(sellingTrack.value(u"publishedModules"_s).asInt(), 3);
    QCOMPARE(sellingTrack.value(u"examOpen"_s), kit::Value(true));
    // A lower bound, so questions can be added to the bank without changing the test.
    QVERIFY(sellingTrack.value(u"questionCount"_s).asInt() >= 36);
    // A track with planned modules but none published has its exam closed.
    const kit::Map engineer = itemWith(body.value(u"tracks"_s), u"code"_s, u"TLV-E"_s);
    QCOMPARE(engineer.value(u"publishedModules"_s).asInt(), 0);
    QCOMPARE(engineer.value(u"plannedModules"_s).asInt(), 3);
    QCOMPARE(engineer.value(u"examOpen"_s), kit::Value(false));

    const kit::List certificates = body.value(u"certificates"_s).asList();
    QCOMPARE(certificates.size(), size_t(2));
    // The newest certificate comes first. The whole row is compared, so it carries these five
    // fields and leaves out others that are stored, such as the expiry date.
    QCOMPARE(certificates[0].asMap(), (kit::Map{{"number", number}, {"name", "Ada Obi"}, {"uid", c.ada}, {"status", "valid"}, {"issuedAt", today}}));
    QCOMPARE(certificates[1].asMap().value(u"status"_s).asString(), u"revoked"_s);
  }

  // What the learner routes keep: a quiz's marking and a check that could not pass without a business.
  void theLearnerRoutesKeepWhatTheFiguresCount() {
    Centre c;
    CloudClient &bola = c.as(u"bola"_s);
    const cloud::ApiReply started = await(bola.api().post(u"/learn/quiz/start"_s, kit::Map{{"moduleId", "selling-shelf"}}));
    QCOMPARE(started.status, 200);
    // Handing in with no answers still counts as a marked sitting, which gives the score of 0 out
    // of 10 expected below.
    QCOMPARE(await(bola.api().post(u"/learn/quiz/submit"_s, kit::Map{{"attemptId", started.body.asMap().value(u"attemptId"_s)}, {"answers", kit::Map{}}})).status, 200);
    // Bola has no business, so this check fails and is tallied as one that needed a business.
    const kit::Map checked = await(bola.api().post(u"/learn/lessons/selling-shelf-first/check"_s, kit::Map{})).body.asMap();
    QCOMPARE(checked.value(u"passed"_s), kit::Value(false));

    const kit::Map insights = c.overview(u"carol"_s).body.asMap().value(u"insights"_s).asMap();
    const kit::Map recent = insights.value(u"recent"_s).asList().front().asMap();
    QCOMPARE(recent.value(u"uid"_s).asString(), c.bola);
    QCOMPARE(recent.value(u"what"_s).asString(), u"Your shelf"_s);
    QCOMPARE(recent.value(u"passed"_s), kit::Value(false));
    QCOMPARE(recent.value(u"score"_s).asInt(), 0);
    QCOMPARE(recent.value(u"total"_s).asInt(), 10);
    QCOMPARE(insights.value(u"quizAttempts"_s).asInt(), 1);
    // A marked quiz with no right answers has an average of 0, unlike a late one, which has none.
    // The -1 fallback tells the two apart.
    QCOMPARE(itemWith(insights.value(u"modules"_s), u"title"_s, u"Your shelf"_s).value(u"quizAverage"_s).asInt(-1), 0);
    const kit::Map stuck = insights.value(u"stuck"_s).asList().front().asMap();
    QCOMPARE(stuck.value(u"checks"_s).asInt(), 1);
    QCOMPARE(stuck.value(u"passes"_s).asInt(), 0);
    QCOMPARE(stuck.value(u"needsBusiness"_s).asInt(), 1);
    // One check and no pass: 1 of 1 failed, so 100.
    QCOMPARE(stuck.value(u"failRate"_s).asInt(), 100);
  }

  // Withdraw, reinstate and reissue: each changes the certificate, the holder's profile and the public
  // page, with one audit record; the same decision again is refused and records nothing.
  void certificateDecisionsAreAuditedAndShowOnThePage() {
    using learning_admin_tests::number;
    Centre c;
    c.holdCertificate();
    QVERIFY(c.page(number).contains(u"Status: Valid"_s));

    // The steps run in order on one certificate, and each relies on the state left by the one
    // before, so moving a row changes the expected status of others. The padded name is stored
    // with its spaces tidied to "Ada Obiageli", which is why asking for that name next changes
    // nothing and gets 409.
    const struct {
      kit::Map body;
      int status;
      QString status_after;
      QString page;
    } steps[] = {
        {{{"action", "revoke"}, {"reason", "Sat by someone else"}}, 200, u"revoked"_s, u"Status: Withdrawn"_s},
        {{{"action", "revoke"}, {"reason", "Sat by someone else"}}, 409, u"revoked"_s, u"Status: Withdrawn"_s},
        {{{"action", "reinstate"}, {"reason", "Checked again"}}, 200, u"valid"_s, u"Status: Valid"_s},
        {{{"action", "reinstate"}, {"reason", "Checked again"}}, 409, u"valid"_s, u"Status: Valid"_s},
        {{{"action", "reissue"}, {"reason", "Name misspelt"}, {"name", "  Ada   Obiageli "}}, 200, u"valid"_s, u"Awarded to Ada Obiageli"_s},
        {{{"action", "reissue"}, {"reason", "Name misspelt"}, {"name", "Ada Obiageli"}}, 409, u"valid"_s, u"Awarded to Ada Obiageli"_s},
        // Without a name a reissue keeps the one printed; it still puts a withdrawn certificate back in force.
        {{{"action", "revoke"}, {"reason", "Complaint"}}, 200, u"revoked"_s, u"Status: Withdrawn"_s},
        {{{"action", "reissue"}, {"reason", "Complaint withdrawn"}}, 200, u"valid"_s, u"Awarded to Ada Obiageli"_s},
    };
    size_t audited = 0;
    for (const auto &step : steps) {
      const cloud::ApiReply reply = c.act(u"carol"_s, number, step.body);
      // The request body labels a failed check, since the same action appears in several steps.
      const QByteArray what = kit::json::encode(step.body);
      QVERIFY2(reply.status == step.status, what.constData());
      if (reply.status == 200) ++audited;
      // The exact total is compared after each step, so an accepted decision must add one record
      // and a refused one none. The five accepted steps leave five.
      QCOMPARE(c.audit().size(), audited);
      QCOMPARE(c.read(u"certificates/"_s + number)->value(u"status"_s).asString(), step.status_after);
      // The copy in Ada's profile must follow the certificate's own record after every step,
      // refused ones included.
      const kit::Map held = c.read(u"users/"_s + c.ada)->value(u"certificates"_s).asList().front().asMap();
      QCOMPARE(held.value(u"status"_s).asString(), step.status_after);
      QVERIFY2(c.page(number).contains(step.page), what.constData());
    }
    // The corrected name reached the profile too, and outlasted the later withdrawal and the
    // reissue that gave no name.
    QCOMPARE(c.read(u"users/"_s + c.ada)->value(u"certificates"_s).asList().front().asMap().value(u"name"_s).asString(), u"Ada Obiageli"_s);

    cloud::local::Document first;
    // Two withdrawals were recorded, so the reason, kept as the summary, picks out the first. With
    // no match, first stays empty and the comparisons below fail.
    for (const auto &d : c.audit())
      if (d.data.value(u"action"_s).asString() == u"certificate_revoked"_s && d.data.value(u"summary"_s).asString() == u"Sat by someone else"_s) first = d;
    QCOMPARE(first.data.value(u"adminId"_s).asString(), c.carol);
    QCOMPARE(first.data.value(u"targetType"_s).asString(), u"certificate"_s);
    QCOMPARE(first.data.value(u"targetId"_s).asString(), number);
    // The fake clock has not been moved during the test, so the recorded time can be compared for
    // equality with the present one.
    QCOMPARE(kit::parseIsoInstant(first.data.value(u"createdAt"_s).asString()), std::optional<QDateTime>(kit::Clock::nowUtc()));
    // The status from before the decision is kept, here valid, since the certificate's own record
    // shows only the newest status.
    QCOMPARE(first.data.value(u"metadata"_s).asMap().value(u"previousStatus"_s).asString(), u"valid"_s);

    // Refusals before anything changes.
    const QList<std::pair<kit::Map, int>> refused{
        {{{"action", "revoke"}}, 400},
        {{{"action", "revoke"}, {"reason", " ok "}}, 400},
        {{{"action", "revoke"}, {"reason", QString(241, u'x')}}, 400},
        {{{"action", "delete"}, {"reason", "Because"}}, 400},
        {{{"action", "reissue"}, {"reason", "Because"}, {"name", QString(81, u'x')}}, 400},
    };
    // Each gets 400: no reason, a reason that is just "ok" once trimmed, a reason of 241
    // characters, an unknown action, and a name of 81 characters.
    for (const auto &[body, status] : refused) QCOMPARE(c.act(u"carol"_s, number, body).status, status);
    QCOMPARE(c.act(u"carol"_s, u"TLV-S-2026-999999"_s, {{"action", "revoke"}, {"reason", "Because"}}).status, 404);
    // None of the refusals, nor the unknown certificate number, left an audit record: the count is
    // where the steps left it.
    QCOMPARE(c.audit().size(), audited);
  }
};

TALVIK_TEST(LearningAdminRoutesTest)
#include "tst_learning_admin_routes.moc"
