// The learning centre for staff: its figures, counted here from the learning records (progress,
// attempts, lesson checks and certificates), and the certificate decisions, each written in one commit
// with its audit record.
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/admin_access.h"
#include "cloud/local/api/api_context.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/learning/learning_catalog.h"
#include "cloud/local/learning/learning_certificates.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace learning_admin {

// Days in the activity chart, today included.
constexpr int dailyDays = 14;
constexpr int activeDays = 7;
constexpr int listShown = 10;    // stuck lessons and hardest questions
constexpr int recentShown = 20;  // latest attempts
// A question asked fewer times is left out of the hardest list, where one wrong answer would
// otherwise show as 100 percent.
constexpr qint64 hardestAskedAtLeast = 3;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic plane
// takes two.
constexpr qsizetype nameLimit = 80;

// Reads a whole collection with the server's rights and no limit, so the cost of the overview
// grows with the records.
std::vector<Document> documentsOf(Store &store, const QString &collection) {
  QuerySpec spec;
  spec.collectionPath = collection;
  return store.query(spec, Caller::serverRights());
}

// A stored time as an instant: UTC text as the backend writes it, or a timestamp.
std::optional<QDateTime> instantOf(const kit::Value &v) {
  // The timestamp is turned into ISO text and parsed again, so both stored forms pass through the
  // same parser.
  if (v.isTimestamp()) return kit::parseIso(kit::isoUtc(v.toTimestamp()));
  if (!v.isString() || v.asString().isEmpty()) return std::nullopt;
  auto at = kit::parseIso(v.asString());
  if (!at || !at->isValid()) return std::nullopt;
  return at;
}

// The West Africa day of an instant, "yyyy-MM-dd", as the console's other day windows count it.
QString watDay(const QDateTime &at) { return at.toUTC().addSecs(3600).date().toString(u"yyyy-MM-dd"_s); }

// Shifts by the same hour as watDay(), so the texts of both can be compared directly. 0 gives
// today.
QString watDayBefore(int daysBack) {
  return kit::Clock::nowUtc().addSecs(3600).date().addDays(-daysBack).toString(u"yyyy-MM-dd"_s);
}

// Rounds to the nearest whole percent: 2 of 3 gives 67. An empty total gives 0 instead of a
// division by zero.
qint64 percent(qint64 part, qint64 whole) { return whole > 0 ? qint64(std::llround(100.0 * double(part) / double(whole))) : 0; }

// A missing or non-numeric order reads as 0 and so sorts ahead of positive ones.
qint64 orderOf(const kit::Map &m) {
  const kit::Value &v = m.value(u"order"_s);
  return v.isNumber() ? qint64(v.asDouble()) : 0;
}

void sortByOrder(std::vector<Document> &docs) {
  std::stable_sort(docs.begin(), docs.end(), [](const Document &a, const Document &b) {
    const qint64 oa = orderOf(a.data), ob = orderOf(b.data);
    // The id settles equal orders, so the sequence does not depend on how the store returned the
    // documents.
    return oa != ob ? oa < ob : a.id() < b.id();
  });
}

// A late attempt raises attempts but neither passed nor scored. Pass rates therefore divide by
// attempts, while averages divide by scored.
struct AttemptTally {
  qint64 attempts = 0;
  qint64 passed = 0;
  qint64 scored = 0;  // marked attempts with questions, for the average
  // Sum of whole percentages, so a short quiz weighs as much as a long one.
  qint64 percentSum = 0;
};

// Leaves the key out when nothing was attempted, so the page can tell "no attempts" from a pass
// rate of 0.
void addRate(kit::Map &to, const char *key, const AttemptTally &t) {
  if (t.attempts > 0) to.insert(QString::fromLatin1(key), percent(t.passed, t.attempts));
}

// Everything the page shows, counted from the stored records at the moment of asking.
kit::Map overview(Store &store) {
  std::vector<Document> tracks = documentsOf(store, u"learnTracks"_s);
  sortByOrder(tracks);
  std::vector<Document> modules;
  // Only an explicit true retires a module; a missing flag keeps it. Later lookups of a retired
  // module's id find an empty map and so an empty title.
  for (Document &m : documentsOf(store, u"learnModules"_s))
    if (m.data.value(u"retired"_s).optBool() != std::optional<bool>(true)) modules.push_back(std::move(m));
  sortByOrder(modules);
  QHash<QString, kit::Map> moduleById, lessonById;
  QHash<QString, QStringList> modulesOfTrack;
  for (const Document &m : modules) {
    moduleById.insert(m.id(), m.data);
    // The modules are already sorted, so appending keeps each track's list in teaching order.
    modulesOfTrack[m.data.value(u"trackId"_s).asString()] << m.id();
  }
  for (const Document &l : documentsOf(store, u"learnLessons"_s))
    if (l.data.value(u"retired"_s).optBool() != std::optional<bool>(true)) lessonById.insert(l.id(), l.data);
  QHash<QString, QString> trackTitle;
  for (const Document &t : tracks) trackTitle.insert(t.id(), t.data.value(u"title"_s).asString());

  // With today at 20 May, seven days start on 14 May and the fourteen chart days on 7 May.
  const QString weekStart = watDayBefore(activeDays - 1);
  const QString chartStart = watDayBefore(dailyDays - 1);
  QSet<QString> learners, activeWeek;
  struct Day {
    qint64 lessons = 0, quizzes = 0, exams = 0, certificates = 0;
    // A set, so a learner who does several things in one day counts once.
    QSet<QString> learners;
  };
  std::map<QString, Day> daily;
  // Records a sign of life. The person counts as a learner even without a readable time; the time
  // only decides whether they also fall in the week and on the chart. Days compare as text, which
  // works because yyyy-MM-dd sorts by date.
  const auto active = [&](const QString &uid, const std::optional<QDateTime> &at) {
    learners.insert(uid);
    if (!at) return;
    const QString day = watDay(*at);
    if (day >= weekStart) activeWeek.insert(uid);
    if (day >= chartStart) daily[day].learners.insert(uid);
  };
  // Gives the chart day to add to, or null when the time is unknown or before the chart. The
  // pointer stays valid as other days are added, because std::map does not move its elements.
  const auto onDay = [&](const std::optional<QDateTime> &at) -> Day * {
    if (!at) return nullptr;
    const QString day = watDay(*at);
    return day >= chartStart ? &daily[day] : nullptr;
  };

  // Progress: lessons done and modules passed, per learner.
  qint64 lessonsDone = 0, modulesPassed = 0;
  QHash<QString, QSet<QString>> startedModule, passedModule;  // module id -> learners
  for (const Document &p : documentsOf(store, u"learnProgress"_s)) {
    const QString uid = p.id();
    for (const auto &e : p.data.value(u"lessons"_s).asMap()) {
      const kit::Map entry = e.value.asMap();
      std::optional<QDateTime> at = instantOf(entry.value(u"doneAt"_s));
      // The earlier of the two times counts: practised on 3 May and done on 5 May puts the lesson
      // on 3 May.
      if (const auto practised = instantOf(entry.value(u"practiceAt"_s)); practised && (!at || *practised < *at)) at = practised;
      // Skips an entry with neither time. If a time is stored but cannot be read, the lesson still
      // counts as done, without a day.
      if (!at && entry.value(u"doneAt"_s).isNull() && entry.value(u"practiceAt"_s).isNull()) continue;
      ++lessonsDone;
      active(uid, at);
      if (Day *d = onDay(at)) ++d->lessons;
      // Finishing a lesson starts its module. A retired or unknown lesson has no module here and
      // lands under an empty id, which stays out of the module rows.
      startedModule[lessonById.value(e.key).value(u"moduleId"_s).asString()].insert(uid);
    }
    for (const auto &e : p.data.value(u"modules"_s).asMap()) {
      const kit::Value passedAt = e.value.asMap().value(u"passedAt"_s);
      // Modules without a pass time are not passed yet. The total below also includes passes of
      // modules since retired.
      if (passedAt.isNull()) continue;
      ++modulesPassed;
      passedModule[e.key].insert(uid);
      active(uid, instantOf(passedAt));
    }
  }

  // Attempts: quizzes per module, exams per track, each question's answers, the latest attempts.
  AttemptTally quizzes, exams;
  QHash<QString, AttemptTally> quizOfModule, examOfTrack;
  QHash<QString, QSet<QString>> examTakers;
  QHash<QString, std::pair<qint64, qint64>> questionTally;  // id -> asked, wrong
  std::vector<std::pair<QString, kit::Map>> submitted;
  for (const Document &a : documentsOf(store, u"learnAttempts"_s)) {
    const kit::Map &m = a.data;
    const QString uid = m.value(u"uid"_s).asString();
    const QString kind = m.value(u"kind"_s).asString();
    const QString subject = m.value(u"subject"_s).asString();
    const std::optional<QDateTime> at = instantOf(m.value(u"submittedAt"_s));
    // An attempt not handed in still shows activity, dated by its start.
    active(uid, at ? at : instantOf(m.value(u"startedAt"_s)));
    // Stands before the submission check, so opening a quiz is enough to count as having started
    // the module.
    if (kind == "quiz"_L1) startedModule[subject].insert(uid);
    if (m.value(u"submittedAt"_s).isNull()) continue;
    const bool late = m.value(u"late"_s).optBool() == std::optional<bool>(true);
    const bool marked = m.value(u"passed"_s).isBool();
    if (!late && !marked) continue;  // taken but its marking never written
    // Lateness overrides a stored pass.
    const bool passed = !late && m.value(u"passed"_s).asBool();
    const qint64 total = m.value(u"total"_s).asInt(0);
    // Each attempt goes into two tallies: the overall one and that of its track or module. The
    // only hash insertion happens while the list is built, so the pointer into the hash holds
    // through the loop.
    for (AttemptTally *t : kind == "exam"_L1 ? std::vector<AttemptTally *>{&exams, &examOfTrack[subject]}
                                             : std::vector<AttemptTally *>{&quizzes, &quizOfModule[subject]}) {
      ++t->attempts;
      if (passed) ++t->passed;
      // A late attempt has no part in the average, and one without questions has no percentage. A
      // score of 7 out of 10 adds 70.
      if (!late && total > 0) {
        ++t->scored;
        t->percentSum += percent(m.value(u"score"_s).asInt(0), total);
      }
    }
    if (kind == "exam"_L1) examTakers[subject].insert(uid);
    if (Day *d = onDay(at)) ++(kind == "exam"_L1 ? d->exams : d->quizzes);
    // Question figures come from quizzes handed in on time; exams and late quizzes are left out.
    if (kind == "quiz"_L1 && !late) {
      const QStringList wrong = m.value(u"wrongIds"_s).asStringList();
      for (const QString &id : m.value(u"questionIds"_s).asStringList()) {
        // References into the hash entry, which starts as 0 and 0 for a question not seen before.
        auto &[asked, wrongCount] = questionTally[id];
        ++asked;
        if (wrong.contains(id)) ++wrongCount;
      }
    }
    // Keeps a normalised time beside the record for sorting below; a time that cannot be read
    // keeps its stored text.
    submitted.emplace_back(at ? kit::isoUtc(*at) : m.value(u"submittedAt"_s).asString(), m);
  }

  // Certificates: in force and withdrawn, who holds one of each track, the full list newest first.
  qint64 certificatesValid = 0, certificatesRevoked = 0;
  QHash<QString, QSet<QString>> certified;
  std::vector<Document> certificates = documentsOf(store, u"certificates"_s);
  std::stable_sort(certificates.begin(), certificates.end(), [](const Document &a, const Document &b) {
    // The arguments are swapped on purpose: comparing b with a puts the newest first.
    return kit::isoEarlier(b.data.value(u"issuedAt"_s).asString(), a.data.value(u"issuedAt"_s).asString());
  });
  kit::List certificateList;
  for (const Document &c : certificates) {
    const kit::Map &m = c.data;
    const QString uid = m.value(u"uid"_s).asString();
    const std::optional<QDateTime> issued = instantOf(m.value(u"issuedAt"_s));
    // Withdrawn and in force are separate tests. A certificate that is neither still counts its
    // holder as certified but is missing from the valid total.
    if (learning::certificateWithdrawn(m)) ++certificatesRevoked;
    else certified[m.value(u"trackId"_s).asString()].insert(uid);
    if (learning::certificateInForce(m)) ++certificatesValid;
    // A certificate without a holder stays in the totals and the list, but must not add an empty
    // id to the learners.
    if (!uid.isEmpty()) active(uid, issued);
    if (Day *d = onDay(issued)) ++d->certificates;
    certificateList.push_back(kit::Map{{"number", m.value(u"number"_s).asString().isEmpty() ? c.id() : m.value(u"number"_s).asString()},
                                       {"name", m.value(u"name"_s).asString()},
                                       {"uid", uid},
                                       {"status", m.value(u"status"_s).asString()},
                                       {"issuedAt", issued ? kit::isoUtc(*issued) : m.value(u"issuedAt"_s).asString()}});
  }

  // The question bank gives each question its words and its module; without it the ids stand in.
  QHash<QString, std::pair<QString, QString>> questionText;  // id -> question, module id
  QHash<QString, QSet<QString>> questionsOfTrack;
  if (const auto bank = learning::questionBank()) {
    // Quiz pools are keyed by module id. Their wording is kept even for retired modules, so old
    // answers can still be shown, but only current modules add to a track's question count.
    for (const auto &pool : bank->value(u"quizzes"_s).asMap())
      for (const kit::Value &q : pool.value.asMap().value(u"questions"_s).asList()) {
        const QString id = q.asMap().value(u"id"_s).asString();
        questionText.insert(id, {q.asMap().value(u"question"_s).asString(), pool.key});
        if (moduleById.contains(pool.key)) questionsOfTrack[moduleById.value(pool.key).value(u"trackId"_s).asString()].insert(id);
      }
    // Exam pools are keyed by track id. Ids go into the same set, so a question used in both a
    // quiz and the exam counts once.
    for (const auto &pool : bank->value(u"exams"_s).asMap())
      for (const kit::Value &q : pool.value.asMap().value(u"questions"_s).asList())
        questionsOfTrack[pool.key].insert(q.asMap().value(u"id"_s).asString());
  }

  kit::List funnels, trackList, moduleRows;
  for (const Document &t : tracks) {
    const QStringList ids = modulesOfTrack.value(t.id());
    QSet<QString> started;
    // A union, so a learner who started three modules of the track counts once.
    for (const QString &m : ids) started.unite(startedModule.value(m));
    qint64 allModules = 0;
    // Whoever passed the whole track must be among those who passed its first module, so only they
    // are checked against the rest. A track with no modules has to be skipped: all_of over an
    // empty list is true, and first() needs an element.
    if (!ids.isEmpty())
      for (const QString &uid : passedModule.value(ids.first()))
        if (std::all_of(ids.begin(), ids.end(), [&](const QString &m) { return passedModule.value(m).contains(uid); })) ++allModules;
    kit::Map funnel{{"code", t.data.value(u"code"_s).asString()},
                    {"title", t.data.value(u"title"_s).asString()},
                    {"started", qint64(started.size())},
                    {"allModules", allModules},
                    {"examTakers", qint64(examTakers.value(t.id()).size())},
                    {"certified", qint64(certified.value(t.id()).size())}};
    addRate(funnel, "examPassRate", examOfTrack.value(t.id()));
    funnels.push_back(funnel);
    trackList.push_back(kit::Map{{"code", t.data.value(u"code"_s).asString()},
                                 {"title", t.data.value(u"title"_s).asString()},
                                 {"publishedModules", qint64(ids.size())},
                                 {"plannedModules", t.data.value(u"plannedModules"_s).asInt(0)},
                                 {"questionCount", qint64(questionsOfTrack.value(t.id()).size())},
                                 {"examOpen", t.data.value(u"examOpen"_s).optBool() == std::optional<bool>(true)}});
    // Rows follow track order, then module order. A module whose track does not exist gets no row.
    for (const QString &m : ids) {
      const AttemptTally quiz = quizOfModule.value(m);
      kit::Map row{{"title", moduleById.value(m).value(u"title"_s).asString()},
                   {"started", qint64(startedModule.value(m).size())},
                   {"passed", qint64(passedModule.value(m).size())},
                   {"quizAttempts", quiz.attempts}};
      addRate(row, "quizPassRate", quiz);
      // Averages the percentages of marked attempts: 70 and 85 give 77.5, shown as 78. The key is
      // left out when nothing was marked.
      if (quiz.scored > 0) row.insert(u"quizAverage"_s, qint64(std::llround(double(quiz.percentSum) / double(quiz.scored))));
      moduleRows.push_back(row);
    }
  }

  // Lessons whose check was tried and not passed, the worst first.
  struct CheckTally {
    qint64 checks = 0, passes = 0, noBusiness = 0;
  };
  QHash<QString, CheckTally> checks;
  for (const Document &d : documentsOf(store, u"learnChecks"_s))
    for (const auto &e : d.data.value(u"lessons"_s).asMap()) {
      // Sums the learners' separate check records into one tally per lesson.
      CheckTally &t = checks[e.key];
      t.checks += e.value.asMap().value(u"checks"_s).asInt(0);
      t.passes += e.value.asMap().value(u"passes"_s).asInt(0);
      t.noBusiness += e.value.asMap().value(u"noBusiness"_s).asInt(0);
    }
  std::vector<std::pair<QString, CheckTally>> stuckLessons;
  for (auto it = checks.cbegin(); it != checks.cend(); ++it)
    if (it->checks > it->passes) stuckLessons.emplace_back(it.key(), *it);
  // Compares the rounded rate that the page shows. 4 passes in 10 checks and 2 in 5 both fail at
  // 60 percent, so the lesson with 10 checks comes first; the id settles what remains.
  std::sort(stuckLessons.begin(), stuckLessons.end(), [](const auto &a, const auto &b) {
    const qint64 ra = percent(a.second.checks - a.second.passes, a.second.checks);
    const qint64 rb = percent(b.second.checks - b.second.passes, b.second.checks);
    if (ra != rb) return ra > rb;
    return a.second.checks != b.second.checks ? a.second.checks > b.second.checks : a.first < b.first;
  });
  kit::List stuck;
  for (const auto &[lesson, t] : stuckLessons) {
    if (qsizetype(stuck.size()) >= listShown) break;
    // A retired or deleted lesson gives an empty map, so its id stands in for the title and its
    // module stays blank.
    const kit::Map l = lessonById.value(lesson);
    stuck.push_back(kit::Map{{"title", l.value(u"title"_s).asString().isEmpty() ? lesson : l.value(u"title"_s).asString()},
                             {"module", moduleById.value(l.value(u"moduleId"_s).asString()).value(u"title"_s).asString()},
                             {"failRate", percent(t.checks - t.passes, t.checks)},
                             {"checks", t.checks},
                             {"passes", t.passes},
                             {"needsBusiness", t.noBusiness}});
  }

  // Quiz questions answered wrong most often, once asked often enough to say.
  std::vector<std::pair<QString, std::pair<qint64, qint64>>> questions;
  for (auto it = questionTally.cbegin(); it != questionTally.cend(); ++it)
    if (it->first >= hardestAskedAtLeast && it->second > 0) questions.emplace_back(it.key(), *it);
  std::sort(questions.begin(), questions.end(), [](const auto &a, const auto &b) {
    // Ordered like the stuck lessons: higher rounded rate first, then the question asked more
    // often, then the id.
    const qint64 ra = percent(a.second.second, a.second.first), rb = percent(b.second.second, b.second.first);
    if (ra != rb) return ra > rb;
    return a.second.first != b.second.first ? a.second.first > b.second.first : a.first < b.first;
  });
  kit::List hardest;
  for (const auto &[id, tally] : questions) {
    if (qsizetype(hardest.size()) >= listShown) break;
    const auto [text, module] = questionText.value(id);
    hardest.push_back(kit::Map{{"question", text.isEmpty() ? id : text},
                               {"module", moduleById.value(module).value(u"title"_s).asString()},
                               {"wrongRate", percent(tally.second, tally.first)},
                               {"asked", tally.first}});
  }

  // The latest attempts, newest first, with the name each person goes by.
  std::stable_sort(submitted.begin(), submitted.end(), [](const auto &a, const auto &b) { return kit::isoEarlier(b.first, a.first); });
  // Cut only after sorting, and before the names are looked up, so at most twenty profiles are
  // read.
  if (qsizetype(submitted.size()) > recentShown) submitted.resize(size_t(recentShown));
  // Remembers each name, empty ones included, so a person with several attempts is read once.
  QHash<QString, QString> names;
  kit::List recent;
  for (const auto &[at, m] : submitted) {
    const QString uid = m.value(u"uid"_s).asString();
    if (!names.contains(uid))
      names.insert(uid, readDocument(store, u"users/"_s + uid).value_or(kit::Map{}).value(u"displayName"_s).asString().trimmed());
    const bool exam = m.value(u"kind"_s).asString() == "exam"_L1;
    const QString subject = m.value(u"subject"_s).asString();
    // The profile's name comes first. An exam attempt can fall back on the name stored with it; a
    // quiz without a profile name stays blank.
    const QString name = names.value(uid).isEmpty() && exam ? m.value(u"name"_s).asString() : names.value(uid);
    const bool late = m.value(u"late"_s).optBool() == std::optional<bool>(true);
    // A missing total falls back on the number of questions set. An attempt marked late is
    // reported as expired and not passed, whatever its record says.
    recent.push_back(kit::Map{{"name", name},
                              {"uid", uid},
                              {"kind", exam ? u"exam"_s : u"quiz"_s},
                              {"what", exam ? trackTitle.value(subject) : moduleById.value(subject).value(u"title"_s).asString()},
                              {"passed", !late && m.value(u"passed"_s).optBool() == std::optional<bool>(true)},
                              {"expired", late},
                              {"score", m.value(u"score"_s).asInt(0)},
                              {"total", m.value(u"total"_s).asInt(qint64(m.value(u"questionIds"_s).asStringList().size()))},
                              {"at", at}});
  }

  kit::List days;
  // Runs from the oldest day to today and fills days without activity with zeros, so the chart has
  // fourteen rows without gaps.
  for (int back = dailyDays - 1; back >= 0; --back) {
    const QString key = watDayBefore(back);
    const Day d = daily.count(key) ? daily.at(key) : Day{};
    days.push_back(kit::Map{{"day", key},
                            {"lessons", d.lessons},
                            {"quizzes", d.quizzes},
                            {"exams", d.exams},
                            {"certificates", d.certificates},
                            {"learners", qint64(d.learners.size())}});
  }

  kit::Map insights{{"activeWeek", qint64(activeWeek.size())},
                    {"quizAttempts", quizzes.attempts},
                    {"examAttempts", exams.attempts},
                    {"certificatesValid", certificatesValid},
                    {"certificatesRevoked", certificatesRevoked},
                    {"daily", days},
                    {"funnels", funnels},
                    {"modules", moduleRows},
                    {"stuck", stuck},
                    {"hardest", hardest},
                    {"recent", recent}};
  // Added after the map is built because the key must be absent when there were no attempts.
  addRate(insights, "quizPassRate", quizzes);
  addRate(insights, "examPassRate", exams);
  // The certificate count here takes in withdrawn ones; the split is in the insights.
  return kit::Map{{"status", true},
                  {"counts", kit::Map{{"learners", qint64(learners.size())},
                                      {"lessonsDone", lessonsDone},
                                      {"modulesPassed", modulesPassed},
                                      {"certificates", qint64(certificates.size())}}},
                  {"insights", insights},
                  {"tracks", trackList},
                  {"certificates", certificateList}};
}

// Withdraw ("revoke"), reinstate or reissue (in force again, with a corrected name when one is given),
// with the staff member's reason; the certificate, its entry on the holder's profile and the audit
// record change in one commit. A decision that would change nothing is refused.
Response actOnCertificate(Store &store, const Request &r) {
  // The number comes from the path and names both the certificate document and the entry to change
  // on the profile.
  const QString number = r.param(u"number"_s);
  const QString action = bodyText(r, "action");
  if (action != "revoke"_L1 && action != "reinstate"_L1 && action != "reissue"_L1)
    return wallet::refusal(400, u"Choose to withdraw, reinstate or reissue the certificate."_s, u"BAD_ACTION"_s);
  const admin::Note reason = admin::noteOf(r, "reason", u"Say why, in a few words."_s);
  // The note helper may already hold a refusal to send back; its text is used only after this
  // check.
  if (reason.refused) return *reason.refused;
  if (reason.text.size() < 3) return wallet::refusal(400, u"Say why, in a few words."_s, u"NOTE_REQUIRED"_s);
  // A name sent with another action is ignored. simplified() trims the ends and joins runs of
  // spaces, so a name of spaces alone becomes empty, which below means keeping the present one.
  const QString newName = action == "reissue"_L1 ? bodyText(r, "name").simplified() : QString();
  if (newName.size() > nameLimit) return wallet::refusal(400, u"A name on a certificate is at most 80 characters."_s, u"BAD_NAME"_s);

  const QString path = u"certificates/"_s + number;
  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // A number longer than 64 characters is not looked up and gets the same answer as one that
    // does not exist.
    std::optional<kit::Map> record = number.size() <= 64 ? tx.get(path) : std::nullopt;
    if (!record) return wallet::refusal(404, u"That certificate was not found."_s, u"NOT_FOUND"_s);
    // Judged on the record read inside the transaction, so the checks below and the writes rest on
    // the same state.
    const bool withdrawn = learning::certificateWithdrawn(*record);
    const QString previousName = record->value(u"name"_s).asString();
    const QString name = newName.isEmpty() ? previousName : newName;
    if (action == "revoke"_L1 && withdrawn) return wallet::refusal(409, u"This certificate is already withdrawn."_s, u"UNCHANGED"_s);
    if (action == "reinstate"_L1 && !withdrawn) return wallet::refusal(409, u"This certificate is not withdrawn."_s, u"UNCHANGED"_s);
    // Reissuing a withdrawn certificate passes even without a new name, since putting it back in
    // force is a change. One not withdrawn needs a different name.
    if (action == "reissue"_L1 && !withdrawn && name == previousName)
      return wallet::refusal(409, u"This certificate already carries that name."_s, u"UNCHANGED"_s);

    // One time for the certificate and its audit record, so the two can be matched.
    const QString at = utcIsoNow();
    const QString status = action == "revoke"_L1 ? u"revoked"_s : u"valid"_s;
    // Has to be read before the next line overwrites it, because the audit record stores both old
    // and new status.
    const QString previousStatus = record->value(u"status"_s).asString();
    record->insert(u"status"_s, status);
    record->insert(u"name"_s, name);
    // The word picks the fields and the audit name: "revoked" writes revokedAt and revokedBy.
    // Stamps of other kinds stay, so a reinstated certificate still shows when it was withdrawn.
    const QString stamp = action == "revoke"_L1 ? u"revoked"_s : action == "reinstate"_L1 ? u"reinstated"_s : u"reissued"_s;
    record->insert(stamp + u"At"_s, at);
    record->insert(stamp + u"By"_s, r.uid);
    tx.set(path, *record);

    const QString holder = record->value(u"uid"_s).asString();
    // Without a holder there is no profile to update; the certificate and the audit record are
    // still written.
    if (!holder.isEmpty()) {
      const QString holderPath = u"users/"_s + holder;
      kit::Map profile = tx.get(holderPath).value_or(kit::Map{});
      kit::List held;
      // Copies the list in its order and changes only the entry with this number. Entries of other
      // shapes pass through untouched, and none is added when the number is not found.
      for (kit::Value c : profile.value(u"certificates"_s).asList()) {
        if (c.isMap() && c.asMap().value(u"number"_s).asString() == number) {
          kit::Map entry = c.asMap();
          // The profile repeats status and name, so both must follow the certificate or the two
          // would disagree.
          entry.insert(u"status"_s, status);
          entry.insert(u"name"_s, name);
          c = entry;
        }
        held.push_back(c);
      }
      profile.insert(u"certificates"_s, held);
      tx.set(holderPath, profile);
    }
    // Written through the same transaction, so a decision and its audit record are saved together.
    // The id goes back to the caller.
    const QString auditId = admin::recordDecision(
        tx, r.uid,
        admin::Decision{u"certificate_"_s + stamp, u"certificate"_s, number, reason.text,
                        kit::Map{{"holder", holder}, {"previousStatus", previousStatus}, {"status", status},
                                 {"previousName", previousName}, {"name", name}}},
        at);
    return Response::ofJson(kit::Map{{"status", true},
                                     {"auditId", auditId},
                                     {"certificate", kit::Map{{"number", number}, {"name", name}, {"uid", holder},
                                                              {"status", status}, {"issuedAt", record->value(u"issuedAt"_s)}}}});
  });
}

}  // namespace learning_admin

void registerLearningAdminRoutes(Router &router, ApiContext &context) {
  // Copied into the handlers, so the store must outlive the router; the context itself is not
  // kept.
  Store *store = context.store;
  router.add("GET", u"/api/admin/learn/overview"_s, Access::Staff,
             [store](const Request &) { return Response::ofJson(learning_admin::overview(*store)); });
  // The segment in braces is what the handler reads as the "number" parameter, so the two names
  // must match.
  router.add("POST", u"/api/admin/learn/certificates/{number}"_s, Access::Staff,
             [store](const Request &r) { return learning_admin::actOnCertificate(*store, r); });
}

}  // namespace cloud::local
