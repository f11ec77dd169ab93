/*
 * Serves the learning pages: lesson progress, practice checks, module quizzes, track exams and the
 * public pages of certificates. A quiz or exam takes two requests: start stores an attempt with
 * the drawn question ids and a deadline, and submit closes that attempt in a transaction, marks it
 * against the question bank and records the result. Lesson and quiz routes write
 * learnProgress/{uid} and settle the module in the same document. The passedAt mark set there is
 * what exam start asks for, and a passed exam issues a numbered certificate, stored both on the
 * profile and under its number.
 */
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <random>
#include <variant>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_document_pdf.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/common/business_shelf.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/common/web_visits.h"
#include "cloud/local/learning/learning_catalog.h"
#include "cloud/local/learning/learning_certificates.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/clock.h"
#include "kit/json.h"

namespace cloud::local {

namespace {

// Times the backend keeps as timestamps go out as UTC ISO text, the form the learning records read.
kit::Value learningReplyValue(const kit::Value &v) {
  // Maps and lists are rebuilt recursively, so a timestamp at any depth is converted; every other
  // kind of value is returned as it is.
  if (v.isTimestamp()) return kit::isoUtc(v.toTimestamp());
  if (v.isMap()) {
    kit::Map out;
    for (const auto &e : v.toMap()) out.insert(e.key, learningReplyValue(e.value));
    return out;
  }
  if (v.isList()) {
    kit::List out;
    for (const kit::Value &item : v.toList()) out.push_back(learningReplyValue(item));
    return out;
  }
  return v;
}

// The question bank and the lesson checks: the cloud's own data file, read only here.
const QString learningNoBank = QStringLiteral("Quizzes and exams are not available just now. Please try again later.");

// How long after the deadline an answer sheet is still taken: the time it may spend on the way.
constexpr qint64 learningSubmitGraceMs = 30'000;
// Calendar years, added when a certificate is issued: one issued on 2025-03-01 expires on
// 2027-03-01.
constexpr int learningCertificateYears = 2;
// One pass mark for every quiz and exam: the learning pages tell learners "80%".
constexpr qint64 learningPassPercent = 80;

// One document per learner holds both groups, "lessons" and "modules", each a map from id to
// entry. A transaction on this one path therefore covers a lesson's change together with the
// module it settles.
QString learningProgressPath(const QString &uid) { return QStringLiteral("learnProgress/") + uid; }

// A catalogue document that is listed and not retired.
std::optional<kit::Map> learningLive(Store &store, const QString &path) {
  auto doc = readDocument(store, path);
  // Only an explicit true retires a document: comparing with a filled optional means that an
  // absent flag, like false, leaves it live.
  if (!doc || doc->value(QStringLiteral("retired")).optBool() == std::optional<bool>(true)) return std::nullopt;
  return doc;
}

// A missing group or id gives an empty map, so callers can test a field with isNull() without
// first asking whether the entry exists.
kit::Map learningEntry(const kit::Map &progress, const QString &group, const QString &id) {
  return progress.value(group).asMap().value(id).asMap();
}

// Works on a copy: the group is taken out, one entry is replaced and the group is put back, so its
// other entries stay. Nothing is stored until the caller hands the result to tx.set.
kit::Map learningWithEntry(kit::Map progress, const QString &group, const QString &id, const kit::Map &entry) {
  kit::Map all = progress.value(group).asMap();
  all.insert(id, entry);
  progress.insert(group, all);
  return progress;
}

// The business whose data the learner's work is checked on: their own, else the first they are an
// active member of.
QString learningBusinessOf(Store &store, const QString &uid) {
  if (readDocument(store, QStringLiteral("businessProfiles/") + uid)) return uid;
  QuerySpec spec;
  // With allDescendants the query covers collections named "roster" under any parent, which is why
  // the path of each hit is examined below. No order is set, so which of several memberships comes
  // first is up to the store.
  spec.collectionId = QStringLiteral("roster");
  spec.allDescendants = true;
  spec.filters.push_back(cloud::Filter::where(QStringLiteral("uid"), cloud::FilterOp::Equal, uid));
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    // The status is compared in lower case, so "Active" counts too. A path such as
    // businessMembers/b1/roster/m7 splits into four parts, and parts[1], "b1", is the business; a
    // roster at another depth or under another root is passed over.
    if (d.data.value(QStringLiteral("status")).asString().toLower() != QLatin1String("active")) continue;
    const QStringList parts = d.path.split(QLatin1Char('/'));
    if (parts.size() == 4 && parts[0] == QLatin1String("businessMembers")) return parts[1];
  }
  return {};
}

// The outcome of one practice check. The message goes to the learner as it is, while needsBusiness
// only feeds the tallies.
struct LearningVerdict {
  bool passed = false;
  QString message;
  bool needsBusiness = false;  // refused because the learner has no business to check
};

// The spec is taken by value, so the limit of 1 set here does not reach the caller's copy; one
// document is enough to prove existence.
bool learningAnyOf(Store &store, QuerySpec spec) {
  spec.limit = 1;
  return !store.query(spec, Caller::serverRights()).empty();
}

// The learner's own data decides whether a lesson's work was done: a product on the shelf, a second
// active team member, a credit into the business wallet, a payment PIN, a chat, a sale, a cash-book
// record. Only a lesson that asks for no work of its own (a reading lesson) is practised by its check
// once its article was read; a "seen" alone never practises anything.
LearningVerdict learningCheck(Store &store, const QString &uid, const QString &lessonId, const kit::Map &progress,
                              const kit::Map &bank) {
  // The kind is looked up in the bank by lesson id. Kinds handled above the business lookup depend
  // on the learner alone; those below it are judged on a business. A new kind has to go on the
  // right side of that lookup, or learners without a business are refused for work that needs
  // none.
  const QString kind = bank.value(QStringLiteral("checks")).asMap().value(lessonId).asString();
  if (kind.isEmpty()) {
    if (!learningEntry(progress, QStringLiteral("lessons"), lessonId).value(QStringLiteral("doneAt")).isNull())
      return {true, QStringLiteral("Well done: you have worked through this lesson.")};
    return {false, QStringLiteral("Read the lesson to the end first, then check again.")};
  }
  if (kind == QLatin1String("payment-pin")) {
    if (!readDocument(store, QStringLiteral("paymentPins/") + uid).value_or(kit::Map{}).value(QStringLiteral("hash")).asString().isEmpty())
      return {true, QStringLiteral("Well done: your payment PIN is set.")};
    return {false, QStringLiteral("You have not set a payment PIN yet. Set one in your wallet, then check again.")};
  }
  if (kind == QLatin1String("chat")) {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("chats");
    spec.filters.push_back(cloud::Filter::where(QStringLiteral("participants"), cloud::FilterOp::ArrayContains, uid));
    // No limit is set on this query: the first chats returned may be ride chats, which do not
    // count. A chat with no kind at all does count.
    for (const Document &d : store.query(spec, Caller::serverRights()))
      if (d.data.value(QStringLiteral("kind")).asString() != QLatin1String("ride"))
        return {true, QStringLiteral("Well done: you have a chat going.")};
    return {false, QStringLiteral("You have no chats yet. Start one with someone you know, then check again.")};
  }
  // The refusal below is the only one that sets needsBusiness, which lets the check route tally a
  // learner without a business apart from one whose work is not done yet.
  const QString business = learningBusinessOf(store, uid);
  if (business.isEmpty())
    return {false, QStringLiteral("Set up your business first, or join a business's team, then check again."), true};
  if (kind == QLatin1String("shelf-product")) {
    if (!shelf::productsOf(store, business).empty()) return {true, QStringLiteral("Well done: your shelf has a product on it.")};
    return {false, QStringLiteral("Your shelf is still empty. Add a product with a name and a price, then check again.")};
  }
  if (kind == QLatin1String("team-member")) {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("businessMembers/%1/roster").arg(business);
    // The entry whose id is the business id is passed over, since learningBusinessOf uses the
    // owner's uid as that id and an owner alone is not a team.
    for (const Document &d : store.query(spec, Caller::serverRights()))
      if (d.id() != business && d.data.value(QStringLiteral("status")).asString().toLower() == QLatin1String("active"))
        return {true, QStringLiteral("Well done: a second person is on your team.")};
    return {false, QStringLiteral("Nobody else has joined your team yet. An invitation counts once it is accepted.")};
  }
  if (kind == QLatin1String("business-profile")) {
    // The name is trimmed first, so one made of spaces alone does not count.
    if (!readDocument(store, QStringLiteral("businessProfiles/") + business).value_or(kit::Map{}).value(QStringLiteral("businessName")).asString().trimmed().isEmpty())
      return {true, QStringLiteral("Well done: your business has its details.")};
    return {false, QStringLiteral("Your business has no name yet. Fill in its details in the workspace, then check again.")};
  }
  if (kind == QLatin1String("counter-sale")) {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("counterSales");
    spec.filters.push_back(cloud::Filter::where(QStringLiteral("businessId"), cloud::FilterOp::Equal, business));
    if (learningAnyOf(store, spec)) return {true, QStringLiteral("Well done: your counter has made a sale.")};
    return {false, QStringLiteral("Your counter has no sale yet. Ring one up, then check again.")};
  }
  if (kind == QLatin1String("cash-book")) {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("aiBusinessBooks/%1/entries").arg(business);
    if (learningAnyOf(store, spec)) return {true, QStringLiteral("Well done: your cash book has a record.")};
    return {false, QStringLiteral("Your cash book is still empty. Record a first sale or expense, then check again.")};
  }
  if (kind == QLatin1String("wallet-funding")) {
    QuerySpec spec;
    spec.collectionPath = QStringLiteral("businessWalletTransactions");
    spec.filters.push_back(cloud::Filter::where(QStringLiteral("businessId"), cloud::FilterOp::Equal, business));
    // Only money coming in counts: a business whose wallet shows nothing but payments out is not
    // passed.
    spec.filters.push_back(cloud::Filter::where(QStringLiteral("direction"), cloud::FilterOp::Equal, QStringLiteral("credit")));
    spec.limit = 1;
    if (!store.query(spec, Caller::serverRights()).empty()) return {true, QStringLiteral("Well done: money has reached your business wallet.")};
    return {false, QStringLiteral("Your business wallet has not received money yet. Top it up or take a first payment.")};
  }
  // Reached by a kind that no branch above handles, for example one added to the bank before there
  // is code for it. The lesson is then refused instead of passed unchecked.
  return {false, QStringLiteral("This lesson cannot be checked just now.")};
}

// A module counts as passed once its quiz is passed and every one of its lessons is done (read, or
// practised). Trying a lesson on one's own business is offered as optional, so it never holds a module back.
bool learningModulePassed(Store &store, const QString &moduleId, const kit::Map &progress) {
  // The module is read without the retired test, so a retired module can still be settled. A
  // module id with no document behind it never passes.
  const auto module = readDocument(store, QStringLiteral("learnModules/") + moduleId);
  if (!module) return false;
  if (learningEntry(progress, QStringLiteral("modules"), moduleId).value(QStringLiteral("quizPassedAt")).isNull()) return false;
  // Each live lesson must have doneAt or practiceAt. A retired or deleted lesson is skipped,
  // because the lesson routes answer 404 for it and nobody could finish it any more: with l1, l2
  // and l3 listed and l2 retired, entries for l1 and l3 are enough. A module without lessons
  // passes on its quiz alone.
  for (const QString &lesson : module->value(QStringLiteral("lessonIds")).asStringList()) {
    if (!learningLive(store, QStringLiteral("learnLessons/") + lesson)) continue;
    const kit::Map entry = learningEntry(progress, QStringLiteral("lessons"), lesson);
    if (entry.value(QStringLiteral("doneAt")).isNull() && entry.value(QStringLiteral("practiceAt")).isNull()) return false;
  }
  return true;
}

// Marks the module passed in `progress` when it now qualifies; true when it counts as passed.
bool learningSettleModule(Store &store, const QString &moduleId, kit::Map &progress, const QString &now) {
  // Judges the progress it is handed, so callers must put their lesson or quiz change in first and
  // write the result back afterwards. The first passedAt is kept on later calls, and nothing here
  // removes it: when a lesson is added to a module already passed, this returns false, but exam
  // start still finds passedAt.
  if (moduleId.isEmpty() || !learningModulePassed(store, moduleId, progress)) return false;
  kit::Map entry = learningEntry(progress, QStringLiteral("modules"), moduleId);
  if (entry.value(QStringLiteral("passedAt")).isNull()) entry.insert(QStringLiteral("passedAt"), now);
  progress = learningWithEntry(progress, QStringLiteral("modules"), moduleId, entry);
  return true;
}

// Draws `draw` questions of a pool at random, and the questions as the learner sees them (no answers).
std::pair<QStringList, kit::List> learningDraw(const kit::Map &pool) {
  // A pool without "draw" is used whole, and a draw larger than the pool is cut to its size, which
  // keeps the index below in range: 10 from a pool of 7 gives 7. An empty pool, or a draw of 0 or
  // less, gives no ids, and learningStart refuses that.
  kit::List questions = pool.value(QStringLiteral("questions")).asList();
  const qint64 draw = std::min<qint64>(pool.value(QStringLiteral("draw")).asInt(qint64(questions.size())), qint64(questions.size()));
  // Shuffling the local list and taking its front gives a random choice without repeats; the
  // generator is seeded anew for each draw.
  std::shuffle(questions.begin(), questions.end(), std::mt19937(QRandomGenerator::system()->generate()));
  QStringList ids;
  kit::List shown;
  for (qint64 i = 0; i < draw; ++i) {
    const kit::Map q = questions[size_t(i)].asMap();
    ids << q.value(QStringLiteral("id")).asString();
    // Fields are copied by name so that "answer" and "explain" are not sent before marking. The
    // options keep the bank's order, because learningMark compares the learner's number with the
    // one in the bank.
    shown.push_back(kit::Map{{"id", q.value(QStringLiteral("id"))}, {"question", q.value(QStringLiteral("question"))},
                             {"options", q.value(QStringLiteral("options"))}});
  }
  return {ids, shown};
}

Response learningStart(Store &store, const QString &uid, const QString &kind, const QString &subject, const kit::Map &pool,
                       const QString &name) {
  // Drawing comes first, so a pool that yields no questions leaves no attempt behind.
  const auto [ids, shown] = learningDraw(pool);
  if (ids.isEmpty()) return Response::error(404, QStringLiteral("There are no questions for this yet."));
  const qint64 minutes = pool.value(QStringLiteral("minutes")).asInt(30);
  const qint64 now = kit::Clock::nowMs();
  const QString attemptId = wallet::randomId();
  // The attempt fixes what submit later relies on: who sits, which kind and subject, the questions
  // drawn and the deadline in milliseconds. With 30 minutes and a start at 1,000,000 the deadline
  // is 1,000,000 + 30 * 60,000 = 2,800,000.
  kit::Map attempt{{"uid", uid}, {"kind", kind}, {"subject", subject}, {"questionIds", kit::Value(ids)},
                   {"startedAt", utcIsoNow()}, {"deadlineMs", now + minutes * 60'000}};
  // Only exam start passes a name. Exam submit copies it from the attempt, so the name given at
  // the start is the one on the certificate.
  if (!name.isEmpty()) attempt.insert(QStringLiteral("name"), name);
  mergeDocument(store, QStringLiteral("learnAttempts/") + attemptId, attempt);
  return Response::ofJson(kit::Map{{"status", true}, {"attemptId", attemptId}, {"minutes", minutes}, {"questions", shown}});
}

// The result of marking one sheet. Every question is either right or listed in wrongIds, so score
// plus the number of wrongIds equals total. The review reveals the answers and goes to the learner
// only; the other fields are also stored on the attempt.
struct LearningMarked {
  qint64 score = 0;
  qint64 total = 0;
  bool passed = false;
  kit::List review;
  QStringList wrongIds;
};

LearningMarked learningMark(const kit::Map &pool, const QStringList &ids, const kit::Map &answers) {
  QHash<QString, kit::Map> byId;
  // Marking walks the ids stored on the attempt, not the keys of the answers sent, so a skipped
  // question still counts in the total and an answer to a question that was not drawn is ignored.
  for (const kit::Value &q : pool.value(QStringLiteral("questions")).asList()) byId.insert(q.asMap().value(QStringLiteral("id")).asString(), q.asMap());
  LearningMarked out;
  for (const QString &id : ids) {
    const kit::Map q = byId.value(id);
    const kit::Value chosenValue = answers.value(id);
    // A missing or non-numeric answer becomes -1, and so does the right answer of a question no
    // longer in the bank. Asking for chosen >= 0 keeps those two from matching and scoring a
    // point.
    const qint64 chosen = chosenValue.isNumber() ? chosenValue.asInt() : -1;
    const qint64 answer = q.value(QStringLiteral("answer")).asInt(-1);
    const bool right = chosen >= 0 && chosen == answer;
    if (right) ++out.score;
    else out.wrongIds << id;
    ++out.total;
    out.review.push_back(kit::Map{{"question", q.value(QStringLiteral("question"))}, {"options", q.value(QStringLiteral("options"))},
                                  {"chosen", chosen}, {"answer", answer}, {"right", right}, {"explain", q.value(QStringLiteral("explain"))}});
  }
  // Compared by multiplication, so no rounding can lift a score over the mark: 8 of 10 gives 800
  // >= 800 and passes, 19 of 24 gives 1900 against 1920 and fails. Without the test on total, an
  // empty sheet would pass as 0 >= 0.
  out.passed = out.total > 0 && out.score * 100 >= learningPassPercent * out.total;
  return out;
}

// Takes the learner's own open attempt of `kind` once, before its deadline; the refusal otherwise.
std::variant<kit::Map, Response> learningTakeAttempt(Store &store, const Request &r, const QString &kind) {
  const QString attemptId = bodyText(r, "attemptId");
  // The id comes from the request body and becomes part of a document path, so its form is checked
  // before the path is built.
  if (!business::isWellFormedId(attemptId)) return Response::error(404, QStringLiteral("That attempt was not found."));
  const QString path = QStringLiteral("learnAttempts/") + attemptId;
  // The attempt is read and closed in one transaction, before it is marked. A second submit then
  // finds submittedAt and gets 409, so a sheet cannot be sent again once its review has shown the
  // answers.
  return runServerTransaction(store, [&](ServerTransaction &tx) -> std::variant<kit::Map, Response> {
    const auto attempt = tx.get(path);
    // A missing attempt, another learner's and one of the other kind get the same reply, which
    // does not tell them apart. The test of kind also keeps a quiz attempt from being handed in as
    // an exam.
    if (!attempt || attempt->value(QStringLiteral("uid")).asString() != r.uid || attempt->value(QStringLiteral("kind")).asString() != kind)
      return Response::error(404, QStringLiteral("That attempt was not found."));
    if (!attempt->value(QStringLiteral("submittedAt")).isNull()) return Response::error(409, QStringLiteral("This attempt has already been marked."));
    kit::Map closed = *attempt;
    closed.insert(QStringLiteral("submittedAt"), utcIsoNow());
    // With a deadline of 2,800,000 a sheet is taken up to and including 2,830,000. A later one is
    // stored as closed and late before the 410 goes out, so trying again gives 409.
    if (kit::Clock::nowMs() > attempt->value(QStringLiteral("deadlineMs")).asInt() + learningSubmitGraceMs) {
      closed.insert(QStringLiteral("late"), true);
      tx.set(path, closed);
      return Response::error(410, QStringLiteral("The time for this attempt ran out. Start again when you are ready."));
    }
    tx.set(path, closed);
    return closed;
  });
}

// The marking kept on the attempt, for the learning figures staff read.
kit::Map learningMarkedFields(const LearningMarked &marked) {
  // The review is left out, so the answers are not copied into the attempt. These keys are added
  // beside the attempt's own fields, and must not reuse a name such as "uid" or "submittedAt".
  return kit::Map{{"score", marked.score}, {"total", marked.total}, {"passed", marked.passed}, {"wrongIds", kit::Value(marked.wrongIds)}};
}

// Without an "answers" map in the body the result is empty, and learningMark then counts every
// question as wrong.
kit::Map learningAnswers(const Request &r) { return bodyObject(r).value(QStringLiteral("answers")).asMap(); }

// The titles of the tracks whose certificate an exam needs first, as the learner's screens list them:
// every other track placed before this one (an order of 0 places a track nowhere), then the named
// prerequisite when it is not among them; none for a standalone track.
QStringList learningMissingCertificates(Store &store, const QString &trackId, const kit::Map &track,
                                        const std::function<bool(const QString &)> &holds) {
  if (track.value(QStringLiteral("standalone")).optBool() == std::optional<bool>(true)) return {};
  // An order that is missing or not a number reads as 0, the value that places a track nowhere; a
  // fraction is cut off, so 2.7 reads as 2.
  auto orderOf = [](const kit::Map &t) {
    const kit::Value &v = t.value(QStringLiteral("order"));
    return v.isNumber() ? qint64(v.asDouble()) : qint64(0);
  };
  const qint64 order = orderOf(track);
  const QString prerequisite = track.value(QStringLiteral("prerequisite")).asString();
  QuerySpec all;
  all.collectionPath = QStringLiteral("learnTracks");
  std::vector<Document> earlier;
  std::optional<Document> named;
  // For a track of order 3, those of order 1 and 2 are collected, while one of order 0 or 3 is
  // left out unless it is the named prerequisite. The else keeps a prerequisite that is already
  // among the earlier tracks from being listed twice. A track whose own order is 0 has no earlier
  // ones, so only its prerequisite can be asked for.
  for (Document &t : store.query(all, Caller::serverRights())) {
    if (t.id() == trackId) continue;
    const qint64 o = orderOf(t.data);
    if (o > 0 && o < order) earlier.push_back(t);
    else if (!prerequisite.isEmpty() && t.id() == prerequisite) named = t;
  }
  // The stable sort leaves tracks of equal order as the store returned them. The named
  // prerequisite is added after sorting, so it comes last whatever its own order.
  std::stable_sort(earlier.begin(), earlier.end(), [&](const Document &a, const Document &b) { return orderOf(a.data) < orderOf(b.data); });
  if (named) earlier.push_back(*named);
  QStringList missing;
  for (const Document &t : earlier)
    if (!holds(t.id())) missing << t.data.value(QStringLiteral("title")).asString();
  return missing;
}

QString learningIsoIn(int years) { return kit::Clock::nowUtc().addYears(years).toString(Qt::ISODateWithMs); }

// The certificate as the public page shows it, or none.
std::optional<kit::Map> learningCertificate(Store &store, const QString &number) {
  // The number comes from a public address, so an empty or overlong one is turned away before it
  // is built into a path and looked up.
  if (number.isEmpty() || number.size() > 64) return std::nullopt;
  return readDocument(store, QStringLiteral("certificates/") + number);
}

// Text from a certificate, such as the name a learner typed, passes through here before it is
// placed in HTML or SVG, so that it shows as text and not as markup.
QString learningHtml(const QString &s) { return s.toHtmlEscaped(); }

// Exam start, exam submit and the public pages share this one test, so a certificate shown as
// valid is also one that counts as held.
bool learningCertificateShownValid(const kit::Map &c) { return learning::certificateInForce(c); }

QString learningCertificateState(const kit::Map &c) {
  // Withdrawal is tested first, so a certificate that is both withdrawn and past its expiry reads
  // "Withdrawn". The word is worked out for each request and can change without a write to the
  // record.
  if (learning::certificateWithdrawn(c)) return QStringLiteral("Withdrawn");
  return learningCertificateShownValid(c) ? QStringLiteral("Valid") : QStringLiteral("Expired");
}

// The certificate's lines as a plain text PDF, the title large.
QByteArray learningCertificatePdf(const QStringList &lines) {
  QList<business_documents::PdfLine> shown;
  for (qsizetype i = 0; i < lines.size(); ++i) shown.push_back({lines[i], i == 0 ? 28 : 14, i == 0});
  return business_documents::renderTextPdf(shown);
}

QStringList learningCertificateLines(const kit::Map &c) {
  // The title must stay first: the PDF and the picture draw the first line larger, and the HTML
  // page drops it from the paragraphs because it is already the heading. The first ten characters
  // of a time are its date: "2025-03-01T09:30:00.000Z" gives "2025-03-01".
  return {c.value(QStringLiteral("title")).asString(), QStringLiteral("Awarded to ") + c.value(QStringLiteral("name")).asString(),
          QStringLiteral("Certificate number ") + c.value(QStringLiteral("number")).asString(),
          QStringLiteral("Issued ") + c.value(QStringLiteral("issuedAt")).asString().left(10) + QStringLiteral(", expires ") +
              c.value(QStringLiteral("expiresAt")).asString().left(10),
          QStringLiteral("Status: ") + learningCertificateState(c)};
}

}  // namespace

void registerLearningRoutes(Router &router, ApiContext &context) {
  // The handlers copy this pointer and not the context, so the store must live as long as the
  // routes are served, while the context need not.
  Store *store = context.store;

  // The caller's own progress: lessons and modules as the backend recorded them (learnProgress/{uid}),
  // and the certificates it wrote on the profile.
  router.add("GET", QStringLiteral("/api/learn/progress"), Access::SignedIn, [store](const Request &r) {
    const kit::Map progress = readDocument(*store, learningProgressPath(r.uid)).value_or(kit::Map{});
    const kit::Map profile = readDocument(*store, QStringLiteral("users/") + r.uid).value_or(kit::Map{});
    const kit::Value lessons = progress.value(QStringLiteral("lessons"));
    const kit::Value modules = progress.value(QStringLiteral("modules"));
    const kit::Value certificates = profile.value(QStringLiteral("certificates"));
    // A learner with nothing recorded gets empty maps and an empty list, not null, and a field of
    // the wrong kind is replaced the same way.
    return Response::ofJson(kit::Map{{"status", true},
                                     {"lessons", lessons.isMap() ? learningReplyValue(lessons) : kit::Value(kit::Map{})},
                                     {"modules", modules.isMap() ? learningReplyValue(modules) : kit::Value(kit::Map{})},
                                     {"certificates", certificates.isList() ? learningReplyValue(certificates) : kit::Value(kit::List{})}});
  });

  // The pictures of the app's screens that lessons show, shipped with the cloud; only names the
  // catalogue can use are looked up.
  router.add("GET", QStringLiteral("/api/learn/screens/{name}"), Access::SignedIn, [](const Request &r) {
    static const QRegularExpression pictureName(QStringLiteral("^[a-z0-9][a-z0-9-]*\\.png$"));
    const QString name = r.param(QStringLiteral("name"));
    QFile picture(QStringLiteral(":/learning/screens/") + name);
    // The pattern is tested before open(), and || stops there on a failure, so a name with a slash
    // or a capital letter is never opened. The leading ":" of the path names a Qt resource built
    // into the program.
    if (!pictureName.match(name).hasMatch() || !picture.open(QIODevice::ReadOnly))
      return Response::error(404, QStringLiteral("No lesson picture has that name."));
    return Response::ofBytes(picture.readAll(), "image/png");
  });

  // The caller read a lesson's article: kept once, on the caller's own progress only.
  router.add("POST", QStringLiteral("/api/learn/lessons/{lessonId}/seen"), Access::SignedIn, [store](const Request &r) {
    const QString lessonId = r.param(QStringLiteral("lessonId"));
    if (bodyText(r, "part") != QLatin1String("article")) return Response::error(400, QStringLiteral("Say which part of the lesson was seen."));
    const auto lesson = learningLive(*store, QStringLiteral("learnLessons/") + lessonId);
    if (!lesson) return Response::error(404, QStringLiteral("That lesson was not found."));
    runServerTransaction(*store, [&](ServerTransaction &tx) {
      kit::Map progress = tx.get(learningProgressPath(r.uid)).value_or(kit::Map{});
      // Kept for comparison, so reading a finished lesson again writes nothing: when doneAt and
      // the module's passedAt are both there already, progress ends up equal to this copy.
      const kit::Map before = progress;
      kit::Map entry = learningEntry(progress, QStringLiteral("lessons"), lessonId);
      const QString now = utcIsoNow();
      if (entry.value(QStringLiteral("doneAt")).isNull()) {
        entry.insert(QStringLiteral("doneAt"), now);
        progress = learningWithEntry(progress, QStringLiteral("lessons"), lessonId, entry);
      }
      // The last lesson read after the quiz was passed completes the module; so does a lesson read again
      // by a learner whose module waited only for the practice it no longer needs.
      learningSettleModule(*store, lesson->value(QStringLiteral("moduleId")).asString(), progress, now);
      if (progress != before) tx.set(learningProgressPath(r.uid), progress);
    });
    return Response::ofJson(kit::Map{{"status", true}});
  });

  router.add("POST", QStringLiteral("/api/learn/lessons/{lessonId}/check"), Access::SignedIn, [store](const Request &r) {
    const QString lessonId = r.param(QStringLiteral("lessonId"));
    const auto lesson = learningLive(*store, QStringLiteral("learnLessons/") + lessonId);
    if (!lesson) return Response::error(404, QStringLiteral("That lesson was not found."));
    const QString moduleId = lesson->value(QStringLiteral("moduleId")).asString();
    // The bank must be there before a verdict is reached. Without it the lesson's kind would read
    // as empty, and learningCheck would treat practical work as a reading lesson.
    const auto bank = learning::questionBank();
    if (!bank) return Response::error(503, learningNoBank);
    const LearningVerdict verdict =
        learningCheck(*store, r.uid, lessonId, readDocument(*store, learningProgressPath(r.uid)).value_or(kit::Map{}), *bank);
    bool modulePassed = false;
    // Every check is counted, passed or not, so staff see which lessons leave people stuck.
    runServerTransaction(*store, [&](ServerTransaction &tx) {
      const QString path = QStringLiteral("learnChecks/") + r.uid;
      kit::Map tallies = tx.get(path).value_or(kit::Map{});
      kit::Map lessons = tallies.value(QStringLiteral("lessons")).asMap();
      kit::Map tally = lessons.value(lessonId).asMap();
      // A counter that does not exist yet starts from 0. A first check by a learner without a
      // business leaves checks 1 and noBusiness 1, and no passes key.
      const auto bump = [&tally](const char *key) { tally.insert(QString::fromLatin1(key), tally.value(QString::fromLatin1(key)).asInt(0) + 1); };
      bump("checks");
      if (verdict.passed) bump("passes");
      if (verdict.needsBusiness) bump("noBusiness");
      lessons.insert(lessonId, tally);
      tallies.insert(QStringLiteral("lessons"), lessons);
      tallies.insert(QStringLiteral("uid"), r.uid);
      tallies.insert(QStringLiteral("updatedAt"), utcIsoNow());
      tx.set(path, tallies);
    });
    if (verdict.passed) {
      runServerTransaction(*store, [&](ServerTransaction &tx) {
        // Progress is read again inside the transaction instead of reusing the copy the verdict
        // was based on, so whatever another request wrote in between is not overwritten.
        kit::Map progress = tx.get(learningProgressPath(r.uid)).value_or(kit::Map{});
        kit::Map entry = learningEntry(progress, QStringLiteral("lessons"), lessonId);
        const QString now = utcIsoNow();
        // A practised lesson is also a done one: the done test reads practiceAt, the practised set practisedAt.
        if (entry.value(QStringLiteral("practisedAt")).isNull()) {
          entry.insert(QStringLiteral("practisedAt"), now);
          entry.insert(QStringLiteral("practiceAt"), now);
        }
        // The entry is put back before the module is settled, because settling looks for this
        // lesson's practiceAt in progress.
        progress = learningWithEntry(progress, QStringLiteral("lessons"), lessonId, entry);
        modulePassed = learningSettleModule(*store, moduleId, progress, now);
        tx.set(learningProgressPath(r.uid), progress);
      });
    }
    return Response::ofJson(kit::Map{{"status", true}, {"passed", verdict.passed}, {"modulePassed", modulePassed}, {"message", verdict.message}});
  });

  router.add("POST", QStringLiteral("/api/learn/quiz/start"), Access::SignedIn, [store](const Request &r) {
    const QString moduleId = bodyText(r, "moduleId");
    // The form test stands first so that || skips the store read for a malformed id.
    if (!business::isWellFormedId(moduleId) || !learningLive(*store, QStringLiteral("learnModules/") + moduleId))
      return Response::error(404, QStringLiteral("That module was not found."));
    const auto bank = learning::questionBank();
    if (!bank) return Response::error(503, learningNoBank);
    // An absent bank is a passing state and gives 503, while a bank without a pool for this module
    // gives 404.
    const kit::Value pool = bank->value(QStringLiteral("quizzes")).asMap().value(moduleId);
    if (!pool.isMap()) return Response::error(404, QStringLiteral("This module has no quiz yet."));
    return learningStart(*store, r.uid, QStringLiteral("quiz"), moduleId, pool.asMap(), {});
  });

  router.add("POST", QStringLiteral("/api/learn/quiz/submit"), Access::SignedIn, [store](const Request &r) {
    // Without the bank nothing could be marked: the attempt stays open for when it is back.
    const auto bank = learning::questionBank();
    if (!bank) return Response::error(503, learningNoBank);
    auto taken = learningTakeAttempt(*store, r, QStringLiteral("quiz"));
    // Past this point the attempt is used up, whatever the marking gives.
    if (auto *refused = std::get_if<Response>(&taken)) return *refused;
    const kit::Map attempt = std::get<kit::Map>(taken);
    const QString moduleId = attempt.value(QStringLiteral("subject")).asString();
    const kit::Map pool = bank->value(QStringLiteral("quizzes")).asMap().value(moduleId).asMap();
    const LearningMarked marked = learningMark(pool, attempt.value(QStringLiteral("questionIds")).asStringList(), learningAnswers(r));
    // Rounds to the nearest whole percent in integers: 2 of 3 gives (400 + 3) / 6 = 67. It is kept
    // for quizBest and does not decide the pass: 35 of 44 rounds to 80, yet learningMark fails it,
    // as 3500 is below 3520.
    const qint64 percent = marked.total ? (marked.score * 200 + marked.total) / (2 * marked.total) : 0;
    bool modulePassed = false;
    runServerTransaction(*store, [&](ServerTransaction &tx) {
      kit::Map progress = tx.get(learningProgressPath(r.uid)).value_or(kit::Map{});
      kit::Map entry = learningEntry(progress, QStringLiteral("modules"), moduleId);
      const QString now = utcIsoNow();
      // A worse attempt later takes nothing away: a best of 90 stays 90 after a 60, and the time
      // of the first pass is kept.
      entry.insert(QStringLiteral("quizBest"), std::max(percent, entry.value(QStringLiteral("quizBest")).asInt(0)));
      if (marked.passed && entry.value(QStringLiteral("quizPassedAt")).isNull()) entry.insert(QStringLiteral("quizPassedAt"), now);
      progress = learningWithEntry(progress, QStringLiteral("modules"), moduleId, entry);
      modulePassed = learningSettleModule(*store, moduleId, progress, now);
      tx.set(learningProgressPath(r.uid), progress);
      const QString attemptPath = QStringLiteral("learnAttempts/") + bodyText(r, "attemptId");
      // The closed attempt is read back and the marks are added to it, so its uid, questionIds and
      // submittedAt stay. Sharing the transaction with the progress keeps the two records in step.
      kit::Map closed = tx.get(attemptPath).value_or(kit::Map{});
      for (const auto &e : learningMarkedFields(marked)) closed.insert(e.key, e.value);
      tx.set(attemptPath, closed);
    });
    return Response::ofJson(kit::Map{{"status", true}, {"score", marked.score}, {"total", marked.total}, {"passed", marked.passed},
                                     {"modulePassed", modulePassed}, {"review", marked.review}});
  });

  router.add("POST", QStringLiteral("/api/learn/exam/start"), Access::SignedIn, [store](const Request &r) {
    const QString trackId = bodyText(r, "trackId");
    // simplified() trims the ends and reduces inner runs of white space to one space, so the limit
    // of 80 below applies to the name as it will be printed.
    const QString name = bodyText(r, "nameOnCertificate").simplified();
    const auto track = business::isWellFormedId(trackId) ? readDocument(*store, QStringLiteral("learnTracks/") + trackId) : std::nullopt;
    if (!track) return Response::error(404, QStringLiteral("That track was not found."));
    if (track->value(QStringLiteral("examOpen")).optBool() != std::optional<bool>(true))
      return Response::error(409, QStringLiteral("This track's exam is not open yet."));
    if (name.isEmpty() || name.size() > 80) return Response::error(400, QStringLiteral("Write the full name to print on the certificate."));
    const kit::Map progress = readDocument(*store, learningProgressPath(r.uid)).value_or(kit::Map{});
    QuerySpec modules;
    modules.collectionPath = QStringLiteral("learnModules");
    modules.filters.push_back(cloud::Filter::where(QStringLiteral("trackId"), cloud::FilterOp::Equal, trackId));
    // Looks at passedAt, which is set on settling, and not at quizPassedAt: a module with its quiz
    // passed but a lesson still open holds the exam back. Retired modules are not asked for.
    for (const Document &m : store->query(modules, Caller::serverRights())) {
      if (m.data.value(QStringLiteral("retired")).optBool() == std::optional<bool>(true)) continue;
      if (learningEntry(progress, QStringLiteral("modules"), m.id()).value(QStringLiteral("passedAt")).isNull())
        return Response::error(409, QStringLiteral("Pass every module of the track before the exam."));
    }
    const kit::List held = readDocument(*store, QStringLiteral("users/") + r.uid).value_or(kit::Map{}).value(QStringLiteral("certificates")).asList();
    // Only a certificate in force counts. An expired one therefore does not meet a prerequisite,
    // and it does not stop the learner from sitting its own track again.
    auto holds = [&](const QString &id) {
      return std::any_of(held.begin(), held.end(), [&](const kit::Value &c) {
        return c.isMap() && c.asMap().value(QStringLiteral("trackId")).asString() == id && learningCertificateShownValid(c.asMap());
      });
    };
    const QStringList missing = learningMissingCertificates(*store, trackId, *track, holds);
    if (!missing.isEmpty())
      return Response::error(409, QStringLiteral("Earn these certificates first: %1.").arg(missing.join(QStringLiteral(", "))));
    if (holds(trackId)) return Response::error(409, QStringLiteral("You already hold this certificate."));
    // Two sittings of a track's exam a day (the business day, West Africa Time).
    QuerySpec sittings;
    sittings.collectionPath = QStringLiteral("learnAttempts");
    sittings.filters.push_back(cloud::Filter::where(QStringLiteral("uid"), cloud::FilterOp::Equal, r.uid));
    // The day turns at midnight an hour ahead of UTC: at 23:30 UTC on 1 March it is already 2
    // March there, so dayStart is 23:00 UTC on 1 March. The comparison below is between texts, so
    // startedAt and dayStart must keep the same UTC layout, in which text order is time order.
    const QDateTime wat = kit::Clock::nowUtc().toOffsetFromUtc(3600);
    const QString dayStart = kit::isoUtc(QDateTime(wat.date(), QTime(0, 0), Qt::OffsetFromUTC, 3600).toUTC());
    int today = 0;
    // Counts attempts started, not handed in, so an exam opened and abandoned uses up a sitting.
    // The query narrows by learner only; kind, track and day are tested here.
    for (const Document &a : store->query(sittings, Caller::serverRights()))
      if (a.data.value(QStringLiteral("kind")).asString() == QLatin1String("exam") &&
          a.data.value(QStringLiteral("subject")).asString() == trackId &&
          a.data.value(QStringLiteral("startedAt")).asString() >= dayStart)
        ++today;
    if (today >= 2) return Response::error(429, QStringLiteral("You have sat this exam twice today. Try again tomorrow."));
    const auto bank = learning::questionBank();
    if (!bank) return Response::error(503, learningNoBank);
    const kit::Value pool = bank->value(QStringLiteral("exams")).asMap().value(trackId);
    if (!pool.isMap()) return Response::error(404, QStringLiteral("This track has no exam yet."));
    // The attempt is written only after every check above, so a refused start does not use up a
    // sitting.
    return learningStart(*store, r.uid, QStringLiteral("exam"), trackId, pool.asMap(), name);
  });

  // A pass writes the certificate: a numbered record for its public page and an entry on the profile.
  router.add("POST", QStringLiteral("/api/learn/exam/submit"), Access::SignedIn, [store](const Request &r) {
    const auto bank = learning::questionBank();
    if (!bank) return Response::error(503, learningNoBank);
    auto taken = learningTakeAttempt(*store, r, QStringLiteral("exam"));
    if (auto *refused = std::get_if<Response>(&taken)) return *refused;
    const kit::Map attempt = std::get<kit::Map>(taken);
    const QString trackId = attempt.value(QStringLiteral("subject")).asString();
    const kit::Map pool = bank->value(QStringLiteral("exams")).asMap().value(trackId).asMap();
    const LearningMarked marked = learningMark(pool, attempt.value(QStringLiteral("questionIds")).asStringList(), learningAnswers(r));
    kit::Map reply{{"status", true}, {"score", marked.score}, {"total", marked.total}, {"passed", marked.passed},
                   {"modulePassed", false}, {"review", marked.review}};
    // Stored before the pass is looked at, so that failed sittings have their marks on record too.
    mergeDocument(*store, QStringLiteral("learnAttempts/") + bodyText(r, "attemptId"), learningMarkedFields(marked));
    if (!marked.passed) return Response::ofJson(reply);
    const kit::Map track = readDocument(*store, QStringLiteral("learnTracks/") + trackId).value_or(kit::Map{});
    const QString code = track.value(QStringLiteral("code")).asString();
    const kit::Map certificate = runServerTransaction(*store, [&](ServerTransaction &tx) {
      // Decided in the commit that writes the certificate, so two sittings passed at once give one.
      kit::Map profile = tx.get(QStringLiteral("users/") + r.uid).value_or(kit::Map{});
      // A certificate for this track that is still in force is returned as it stands, without
      // taking a new number. Expired ones stay in the list, and the new entry is added after them.
      kit::List held = profile.value(QStringLiteral("certificates")).asList();
      for (const kit::Value &c : held)
        if (c.isMap() && c.asMap().value(QStringLiteral("trackId")).asString() == trackId && learningCertificateShownValid(c.asMap()))
          return c.asMap();
      const QString counterPath = QStringLiteral("learnCatalog/certificateNumbers");
      // The counter is read and advanced in the transaction that writes the certificate, which
      // keeps two passes from getting the same number. It is shared by all tracks and does not
      // restart with the year: code "AB", year 2025 and next 42 give "AB-2025-000042", and the
      // following certificate takes 43 whatever its track.
      const qint64 next = tx.get(counterPath).value_or(kit::Map{}).value(QStringLiteral("next")).asInt(1);
      tx.set(counterPath, kit::Map{{"next", next + 1}});
      const QString number = QStringLiteral("%1-%2-%3").arg(code).arg(kit::Clock::nowUtc().date().year()).arg(next, 6, 10, QLatin1Char('0'));
      kit::Map entry{{"number", number}, {"code", code}, {"trackId", trackId}, {"name", attempt.value(QStringLiteral("name"))},
                     {"status", "valid"}, {"issuedAt", utcIsoNow()}, {"expiresAt", learningIsoIn(learningCertificateYears)}};
      // The same certificate is stored twice: the entry on the profile serves the progress route
      // and the exam checks, the record under its number serves the public pages. A later change
      // to one, such as its status, has to be made to the other as well.
      kit::Map record = entry;
      record.insert(QStringLiteral("uid"), r.uid);
      record.insert(QStringLiteral("title"), track.value(QStringLiteral("certificateTitle")));
      tx.set(QStringLiteral("certificates/") + number, record);
      held.push_back(entry);
      profile.insert(QStringLiteral("certificates"), held);
      tx.set(QStringLiteral("users/") + r.uid, profile);
      return entry;
    });
    reply.insert(QStringLiteral("certificate"), certificate);
    return Response::ofJson(reply);
  });

  // The public verification page of a certificate, its picture and its PDF.
  router.add("GET", QStringLiteral("/cert/{number}"), Access::Public, web_visits::counted(store, [store](const Request &r) {
    const auto c = learningCertificate(*store, r.param(QStringLiteral("number")));
    // This page is opened in a browser, so an unknown number gets a small HTML page; the PDF and
    // picture routes answer with a JSON message instead.
    if (!c) return Response::ofBytes("<!doctype html><meta charset=utf-8><title>Certificate</title><p>No certificate has this number.</p>",
                                     "text/html; charset=utf-8", 404);
    // The single arg() fills both places marked %1, the page title and the heading.
    QString html = QStringLiteral("<!doctype html><meta charset=utf-8><title>%1</title><h1>%1</h1>").arg(learningHtml(c->value(QStringLiteral("title")).asString()));
    for (const QString &line : learningCertificateLines(*c).mid(1)) html += QStringLiteral("<p>") + learningHtml(line) + QStringLiteral("</p>");
    return Response::ofBytes(html.toUtf8(), "text/html; charset=utf-8");
  }));
  router.add("GET", QStringLiteral("/cert/{number}/pdf"), Access::Public, [store](const Request &r) {
    const auto c = learningCertificate(*store, r.param(QStringLiteral("number")));
    if (!c) return Response::error(404, QStringLiteral("No certificate has this number."));
    return Response::ofBytes(learningCertificatePdf(learningCertificateLines(*c)), "application/pdf");
  });
  router.add("GET", QStringLiteral("/cert/{number}/image"), Access::Public, [store](const Request &r) {
    const auto c = learningCertificate(*store, r.param(QStringLiteral("number")));
    if (!c) return Response::error(404, QStringLiteral("No certificate has this number."));
    QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='1200' height='630'><rect width='1200' height='630' fill='#ffffff' stroke='#006D9C' stroke-width='16'/>");
    int y = 160;
    // Five lines, 90 apart from 160, have their baselines at 160, 250, 340, 430 and 520 within a
    // height of 630; a sixth would stand at 610, almost on the border. The test y == 160 picks out
    // the title for the larger size, so it must change together with the starting value.
    for (const QString &line : learningCertificateLines(*c)) {
      // The line's own text is filled in last, so a "%1" inside a name or title is not taken for a
      // place to fill.
      svg += QStringLiteral("<text x='600' y='%1' text-anchor='middle' font-family='sans-serif' font-size='%2' fill='#1a1a1a'>%3</text>")
                 .arg(y).arg(y == 160 ? 48 : 28).arg(learningHtml(line));
      y += 90;
    }
    return Response::ofBytes((svg + QStringLiteral("</svg>")).toUtf8(), "image/svg+xml");
  });
}

}  // namespace cloud::local
