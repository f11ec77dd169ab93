/*
 * Reads the catalogue from the document store and sends everything about the learner through
 * send(), which turns any reply but a success into an error with text for the user. Readings made
 * in this run and the "seen" posts under way are kept in static tables that all instances share.
 * markArticleRead() fills both before it posts; progress() and checkLesson() wait for those posts
 * before they ask the server, so a reading from a moment ago is not missed. progress() then adds
 * the local readings to the reply.
 */
#include "app/learning/learn_service.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/accounts/account_api.h"
#include "app/business/business_team_service.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// The methods here call this inside their coroutines, so a missing store reaches the caller at its
// await, like a failed read.
cloud::Firestore &learnStore() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(u"The learning centre cannot reach the cloud."_s);
  return *db;
}

// Lessons read in this run, kept per account so one person's reading is never credited to another
// who signs in on the same device.
QHash<QString, QSet<QString>> &learnReadHere() {
  // Held in memory alone: the readings last until the program ends.
  static QHash<QString, QSet<QString>> read;
  return read;
}

// One completer for each "seen" post under way. Shared pointers let a waiter keep one after it has
// left this list.
std::vector<std::shared_ptr<kit::Completer<void>>> &learnMarksInFlight() {
  static std::vector<std::shared_ptr<kit::Completer<void>>> marks;
  return marks;
}

QString learnLessonPath(const QString &lessonId, const char *tail) {
  // The id is encoded to stay a single path segment: "a/b" with the tail "/seen" gives
  // "/learn/lessons/a%2Fb/seen".
  return u"/learn/lessons/"_s + QString::fromLatin1(QUrl::toPercentEncoding(lessonId)) + QLatin1String(tail);
}

}  // namespace

kit::Task<QList<LearnTrack>> LearnService::tracks() const {
  auto reading = learnStore().collection(u"learnTracks"_s).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<LearnTrack> out;
  for (const auto &doc : snap.docs()) out << LearnTrack::fromMap(doc.id(), doc.data());
  // Equal order numbers are settled by id, so the list comes out the same however the store
  // returns the documents.
  std::stable_sort(out.begin(), out.end(), [](const LearnTrack &a, const LearnTrack &b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  co_return out;
}

kit::Task<QList<LearnModule>> LearnService::modules(QString trackId) const {
  auto reading = learnStore().collection(u"learnModules"_s).whereEqualTo(u"trackId"_s, trackId).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<LearnModule> out;
  for (const auto &doc : snap.docs()) {
    const kit::Value &retired = doc.data().value(u"retired"_s);
    // Tested before the record is built, so a retired module with a malformed field cannot fail
    // the whole list. Only a stored boolean true retires it.
    if (retired.isBool() && retired.toBool()) continue;
    out << LearnModule::fromMap(doc.id(), doc.data());
  }
  // The learner's path follows this order: the track page numbers its steps by it and the module
  // page takes the next module from it.
  std::stable_sort(out.begin(), out.end(), [](const LearnModule &a, const LearnModule &b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  co_return out;
}

QString LearnService::pictureAddress(const QString &url, const QString &apiBase) {
  // A leading "//" names a host of its own, so such an address is left alone just like one with a
  // scheme.
  if (!url.startsWith(u'/') || url.startsWith(u"//"_s)) return url;
  // A null apiBase asks for the app's own API; an empty but non-null one counts as given, and with
  // no host in it the path comes back unchanged.
  const QString base = apiBase.isNull() ? (AppCloud::api() ? AppCloud::api()->baseUrl() : QString()) : apiBase;
  const QUrl origin(base);
  if (!origin.isValid() || origin.host().isEmpty()) return url;
  // Only the scheme, host and port of the base are kept. With a base ending in "/api" and the
  // picture "/api/learn/a.png", leaving the base's path in would double "/api".
  return origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() + url;
}

kit::Task<QList<LearnLesson>> LearnService::lessons(QString moduleId) const {
  auto reading = learnStore().collection(u"learnLessons"_s).whereEqualTo(u"moduleId"_s, moduleId).get();
  const cloud::QuerySnapshot snap = co_await reading;
  QList<LearnLesson> out;
  for (const auto &doc : snap.docs()) {
    const kit::Value &retired = doc.data().value(u"retired"_s);
    if (retired.isBool() && retired.toBool()) continue;
    LearnLesson lesson = LearnLesson::fromMap(doc.id(), doc.data());
    // The record holds the address as stored; it is made full here, where the cloud's address is
    // known.
    for (LearnScreenShot &shot : lesson.screens) shot.url = pictureAddress(shot.url);
    out << lesson;
  }
  std::stable_sort(out.begin(), out.end(), [](const LearnLesson &a, const LearnLesson &b) {
    return a.order != b.order ? a.order < b.order : a.id < b.id;
  });
  co_return out;
}

kit::Task<LearnProgress> LearnService::progress() const {
  // A copy, because markArticleRead() adds to and erases from the shared list while this coroutine
  // is suspended, which would invalidate a loop over the list itself.
  const std::vector<std::shared_ptr<kit::Completer<void>>> pending = learnMarksInFlight();
  for (const auto &mark : pending) {
    auto finished = mark->future();
    try {
      co_await finished;
    } catch (...) {
    }
  }
  // Noted before the request is awaited, so the local readings added below belong to the account
  // that was signed in when the request was made, even if that changes meanwhile.
  const QString uid = AppCloud::currentUid();
  auto asking = send("GET", u"/learn/progress"_s, {}, u"Could not read your progress."_s);
  const kit::Map reply = co_await asking;
  LearnProgress progress = LearnProgress::fromMap(reply);
  // Covers a reading whose post failed: the server does not know it, yet the lesson still shows as
  // done in this run. A lesson in both sets counts once.
  progress.doneLessons.unite(learnReadHere().value(uid));
  co_return progress;
}

kit::Task<void> LearnService::markArticleRead(QString lessonId) const {
  // Recorded before the first await, so a progress() call that overlaps the post already counts
  // the lesson.
  learnReadHere()[AppCloud::currentUid()].insert(lessonId);
  auto mark = std::make_shared<kit::Completer<void>>();
  // Listed before the post is sent; a progress() or checkLesson() starting from here on waits for
  // it.
  learnMarksInFlight().push_back(mark);
  try {
    auto posting = send("POST", learnLessonPath(lessonId, "/seen"), kit::Map{{"part", "article"}}, u"Something went wrong."_s);
    co_await posting;
  } catch (...) {
  }
  auto &marks = learnMarksInFlight();
  // The mark leaves the list before it completes, so whoever wakes up finds it gone. The catch
  // above lets a failed post come here too; without that, the waiters would never be released.
  marks.erase(std::remove(marks.begin(), marks.end(), mark), marks.end());
  mark->complete();
}

kit::Task<LessonCheckResult> LearnService::checkLesson(QString lessonId) const {
  // A reading credited a moment ago is part of the work the server checks.
  const std::vector<std::shared_ptr<kit::Completer<void>>> pending = learnMarksInFlight();
  for (const auto &mark : pending) {
    auto finished = mark->future();
    try {
      co_await finished;
    } catch (...) {
    }
  }
  auto asking = send("POST", learnLessonPath(lessonId, "/check"), {}, u"Could not check that just now."_s);
  const kit::Map reply = co_await asking;
  co_return LessonCheckResult::fromMap(reply);
}

kit::Task<QuizAttempt> LearnService::startQuiz(QString moduleId) const {
  auto asking = send("POST", u"/learn/quiz/start"_s, kit::Map{{"moduleId", moduleId}}, u"Could not start the quiz."_s);
  const kit::Map reply = co_await asking;
  co_return QuizAttempt::fromMap(reply);
}

kit::Task<QuizResult> LearnService::submitQuiz(QString attemptId, kit::Map answers) const {
  auto asking = send("POST", u"/learn/quiz/submit"_s, kit::Map{{"attemptId", attemptId}, {"answers", answers}}, u"Could not mark the quiz."_s);
  const kit::Map reply = co_await asking;
  co_return QuizResult::fromMap(reply);
}

kit::Task<QuizAttempt> LearnService::startExam(QString trackId, QString nameOnCertificate) const {
  // Spaces around the name are dropped here whatever the caller passes, since this is the name
  // sent for the certificate.
  auto asking = send("POST", u"/learn/exam/start"_s, kit::Map{{"trackId", trackId}, {"nameOnCertificate", nameOnCertificate.trimmed()}},
                     u"Could not start the exam."_s);
  const kit::Map reply = co_await asking;
  co_return QuizAttempt::fromMap(reply);
}

kit::Task<QuizResult> LearnService::submitExam(QString attemptId, kit::Map answers) const {
  auto asking = send("POST", u"/learn/exam/submit"_s, kit::Map{{"attemptId", attemptId}, {"answers", answers}}, u"Could not mark the exam."_s);
  const kit::Map reply = co_await asking;
  co_return QuizResult::fromMap(reply);
}

kit::Task<std::optional<PayableBusiness>> LearnService::myBusiness() const {
  const BusinessTeamService team;
  auto finding = team.myBusinessId();
  const std::optional<QString> businessId = co_await finding;
  if (!businessId) co_return std::nullopt;
  auto reading = learnStore().doc(u"businessProfiles/"_s + *businessId).get();
  const cloud::DocumentSnapshot profile = co_await reading;
  // A business without a profile document is still returned, with its id and a general name in
  // place of its own.
  const kit::Map data = profile.exists() ? profile.data() : kit::Map{};
  PayableBusiness business;
  business.id = *businessId;
  business.businessName = data.value(u"businessName"_s).asString().trimmed();
  if (business.businessName.isEmpty()) business.businessName = u"Your business"_s;
  business.address = data.value(u"address"_s).asString();
  business.phoneNumber = data.value(u"phoneNumber"_s).asString();
  co_return business;
}

// Every learning API call goes through here, so the rule for success and the choice of error text
// are the same for all of them.
kit::Task<kit::Map> LearnService::send(QByteArray method, QString path, kit::Map body, QString failure) {
  cloud::ApiCallOptions options;
  options.withToken = !AppCloud::currentUid().isEmpty();
  options.timeout = std::chrono::seconds(60);
  // A GET carries no body; whatever the caller passed as body is ignored.
  auto calling = AccountApi::api().call(method, path, method == "GET" ? kit::Value() : kit::Value(body), options);
  const cloud::ApiReply reply = co_await calling;
  const kit::Map answer = AccountApi::objectOrEmpty(reply.raw);
  const kit::Value status = answer.value(u"status"_s);
  // Both tests must hold. A 200 reply with "status" false and a "message" is a refusal, and the
  // learner reads the server's message; the caller's failure text is used when the reply has none.
  if (reply.status == 200 && status.isBool() && status.toBool()) co_return answer;
  const kit::Value message = answer.value(u"message"_s);
  throw kit::UserError(message.isNull() ? failure : message.asString());
}
