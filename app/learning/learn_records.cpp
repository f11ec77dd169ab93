/*
 * Builds the learning records from the keyed maps the backend sends. Each fromMap reads its fields
 * through a few shared readers, and these decide what an absent or wrongly typed field becomes: a
 * fallback, an empty value, or a kit::FormatError that fails the whole record. Nested records are
 * built by their own fromMap, so one bad number deep in a reply fails the reply that holds it. The
 * methods next to the readers work out what is not stored: whether a certificate still holds, its
 * public address and a rounded percent.
 */
#include "app/learning/learn_records.h"

#include "app/common/invite_service.h"

#include <QUrl>

#include <cmath>

#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// The fallback stands in for an absent or null field; a stored empty string is kept as it is.
QString learnText(const kit::Map &data, const QString &key, const QString &fallback = {}) {
  const kit::Value &v = data.value(key);
  return v.isNull() ? fallback : v.asString();
}

qint64 learnWhole(const kit::Map &data, const QString &key, qint64 fallback) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return fallback;
  if (v.isInt()) return v.toInt();
  // The fraction is dropped, not rounded: 79.9 reads as 79.
  if (v.isDouble()) return qint64(std::trunc(v.toDouble()));
  throw kit::FormatError(u"%1 is not a number"_s.arg(key));
}

// Unlike the number and list readers it does not throw: a missing flag, a 1 or the text "true" all
// read as false, so an odd reply cannot count as a pass.
bool learnFlag(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  return v.isBool() && v.toBool();
}

// Every stored item keeps its place, in its text form, so a position in the result is the position
// in the stored list.
QStringList learnTexts(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return {};
  if (!v.isList()) throw kit::FormatError(u"%1 is not a list"_s.arg(key));
  QStringList out;
  for (const kit::Value &item : v.toList()) out << item.asString();
  return out;
}

// A missing, non-text or unreadable time gives no time instead of failing the record. The change
// to local time alters the presentation, not the moment, so comparisons with the clock are
// unaffected.
std::optional<QDateTime> learnTime(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  if (!v.isString()) return std::nullopt;
  const std::optional<QDateTime> at = kit::parseIso(v.toString());
  if (!at || !at->isValid()) return std::nullopt;
  return at->toLocalTime();
}

// The entries of a keyed object whose values are objects; an absent key is empty, another type fails.
QList<std::pair<QString, kit::Map>> learnEntries(const kit::Map &reply, const QString &key) {
  const kit::Value &v = reply.value(key);
  if (v.isNull()) return {};
  if (!v.isMap()) throw kit::FormatError(u"%1 is not an object"_s.arg(key));
  QList<std::pair<QString, kit::Map>> out;
  // An entry whose value is not an object is skipped: {"a": {...}, "b": 3} gives one pair, for
  // "a".
  for (const auto &e : v.toMap())
    if (e.value.isMap()) out.append({e.key, e.value.toMap()});
  return out;
}

// A value of any type other than null counts. What matters is that the mark is there, so its time
// is not parsed here.
bool learnHolds(const kit::Map &entry, const QString &key) { return !entry.value(key).isNull(); }

// The objects of a list in stored order, other items skipped; an absent list is empty, another type fails.
QList<kit::Map> learnObjects(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return {};
  if (!v.isList()) throw kit::FormatError(u"%1 is not a list"_s.arg(key));
  QList<kit::Map> out;
  for (const kit::Value &item : v.toList())
    if (item.isMap()) out << item.toMap();
  return out;
}

}  // namespace

LearnTrack LearnTrack::fromMap(const QString &id, const kit::Map &data) {
  LearnTrack t;
  t.id = id;
  t.order = learnWhole(data, u"order"_s, 0);
  t.code = learnText(data, u"code"_s);
  t.title = learnText(data, u"title"_s);
  t.certificateTitle = learnText(data, u"certificateTitle"_s);
  t.audience = learnText(data, u"audience"_s);
  t.summary = learnText(data, u"summary"_s);
  t.prerequisite = learnText(data, u"prerequisite"_s);
  t.plannedModules = learnWhole(data, u"plannedModules"_s, 0);
  t.examOpen = learnFlag(data, u"examOpen"_s);
  t.standalone = learnFlag(data, u"standalone"_s);
  return t;
}

LearnModule LearnModule::fromMap(const QString &id, const kit::Map &data) {
  LearnModule m;
  m.id = id;
  m.trackId = learnText(data, u"trackId"_s);
  m.order = learnWhole(data, u"order"_s, 0);
  m.title = learnText(data, u"title"_s);
  m.summary = learnText(data, u"summary"_s);
  m.icon = learnText(data, u"icon"_s);
  m.lessonIds = learnTexts(data, u"lessonIds"_s);
  return m;
}

LearnLesson LearnLesson::fromMap(const QString &id, const kit::Map &data) {
  LearnLesson l;
  l.id = id;
  l.order = learnWhole(data, u"order"_s, 0);
  l.minutes = learnWhole(data, u"minutes"_s, 5);
  l.title = learnText(data, u"title"_s);
  l.article = learnText(data, u"article"_s);
  l.action = learnText(data, u"action"_s, u"none"_s);
  l.need = learnText(data, u"need"_s);
  l.videoUrl = learnText(data, u"videoUrl"_s);
  for (const kit::Map &shot : learnObjects(data, u"screens"_s)) {
    const QString url = learnText(shot, u"url"_s);
    if (!url.isEmpty()) l.screens << LearnScreenShot{url, learnText(shot, u"caption"_s)};
  }
  return l;
}

// The clock is read at each call, so a certificate already in memory stops being valid when its
// expiry passes, without a new reply. An expiry equal to now has already passed.
bool LearnCertificate::isValid() const {
  return status != u"revoked"_s && (!expiresAt || *expiresAt > kit::Clock::now());
}

// The number is one path segment: a "/", "?" or "#" in it must not change the page that is opened.
QString learnCertificateAddress(const QString &number) {
  // Percent-encoding leaves plain ASCII, so the Latin-1 step loses nothing: "A/7" becomes "A%2F7".
  return InviteService::publicPagesSite() + u"/cert/"_s + QString::fromLatin1(QUrl::toPercentEncoding(number));
}

QString learnCertificateSiteHost() {
  const QString site = InviteService::publicPagesSite();
  const QUrl url(site);
  // A site written without a scheme parses as a path and has no host; it is then shown as it
  // stands.
  if (url.host().isEmpty()) return site;
  // QUrl gives port -1 when the address names none, and then no ":port" is added.
  return url.port() < 0 ? url.host() : url.host() + u':' + QString::number(url.port());
}

QString LearnCertificate::verifyUrl() const {
  return learnCertificateAddress(number);
}

LearnCertificate LearnCertificate::fromMap(const kit::Map &data) {
  LearnCertificate c;
  c.number = learnText(data, u"number"_s);
  c.trackId = learnText(data, u"trackId"_s);
  c.name = learnText(data, u"name"_s);
  c.status = learnText(data, u"status"_s, u"valid"_s);
  c.issuedAt = learnTime(data, u"issuedAt"_s);
  c.expiresAt = learnTime(data, u"expiresAt"_s);
  return c;
}

// Validity is tested during the search, so an expired certificate is passed over and a later,
// renewed one for the same track is still found.
std::optional<LearnCertificate> LearnProgress::certificateFor(const QString &trackId) const {
  for (const LearnCertificate &c : certificates)
    if (c.trackId == trackId && c.isValid()) return c;
  return std::nullopt;
}

LearnProgress LearnProgress::fromMap(const kit::Map &reply) {
  LearnProgress p;
  for (const auto &[id, entry] : learnEntries(reply, u"lessons"_s)) {
    if (learnHolds(entry, u"doneAt"_s) || learnHolds(entry, u"practiceAt"_s)) p.doneLessons.insert(id);
    if (learnHolds(entry, u"practisedAt"_s)) p.practisedLessons.insert(id);
  }
  for (const auto &[id, entry] : learnEntries(reply, u"modules"_s)) {
    // No entry is made without a stored number. The screens test for the entry's presence to tell
    // "not taken yet" from a best of 0.
    if (entry.value(u"quizBest"_s).isNumber()) p.quizBest.insert(id, learnWhole(entry, u"quizBest"_s, 0));
    if (learnHolds(entry, u"passedAt"_s)) p.passedModules.insert(id);
  }
  const kit::Value &certificates = reply.value(u"certificates"_s);
  if (!certificates.isNull() && !certificates.isList()) throw kit::FormatError(u"certificates is not a list"_s);
  for (const kit::Value &c : certificates.asList())
    if (c.isMap()) p.certificates << LearnCertificate::fromMap(c.toMap());
  return p;
}

QuizQuestion QuizQuestion::fromMap(const kit::Map &data) {
  return {learnText(data, u"id"_s), learnText(data, u"question"_s), learnTexts(data, u"options"_s)};
}

QuizAttempt QuizAttempt::fromMap(const kit::Map &reply) {
  QuizAttempt a;
  a.attemptId = learnText(reply, u"attemptId"_s);
  a.minutes = learnWhole(reply, u"minutes"_s, 30);
  // A reply without questions gives an attempt with an empty list, not an error.
  for (const kit::Map &q : learnObjects(reply, u"questions"_s)) a.questions << QuizQuestion::fromMap(q);
  return a;
}

QuizReviewItem QuizReviewItem::fromMap(const kit::Map &data) {
  QuizReviewItem item;
  item.question = learnText(data, u"question"_s);
  item.options = learnTexts(data, u"options"_s);
  item.chosen = learnWhole(data, u"chosen"_s, -1);
  // A missing answer stays unset so that it cannot be taken for answer 0. The fallback in the call
  // is not reached, because null was ruled out just before.
  if (!data.value(u"answer"_s).isNull()) item.answer = learnWhole(data, u"answer"_s, 0);
  item.right = learnFlag(data, u"right"_s);
  item.explain = learnText(data, u"explain"_s);
  return item;
}

// 7 of 9 is 77.78 and gives 78. The zero test comes first because 0 divided by 0 has no whole
// number to round to.
qint64 QuizResult::percent() const {
  if (total == 0) return 0;
  return qint64(std::round(double(score) * 100.0 / double(total)));
}

QuizResult QuizResult::fromMap(const kit::Map &reply) {
  QuizResult r;
  r.score = learnWhole(reply, u"score"_s, 0);
  r.total = learnWhole(reply, u"total"_s, 0);
  r.passed = learnFlag(reply, u"passed"_s);
  r.modulePassed = learnFlag(reply, u"modulePassed"_s);
  const kit::Value &certificate = reply.value(u"certificate"_s);
  // An absent or null certificate leaves the field unset, so a reply that brings none still
  // parses.
  if (certificate.isMap()) r.certificate = LearnCertificate::fromMap(certificate.toMap());
  for (const kit::Map &item : learnObjects(reply, u"review"_s)) r.review << QuizReviewItem::fromMap(item);
  return r;
}

LessonCheckResult LessonCheckResult::fromMap(const kit::Map &reply) {
  return {learnFlag(reply, u"passed"_s), learnFlag(reply, u"modulePassed"_s), learnText(reply, u"message"_s)};
}
