#include "app/learning/learn_records.h"

#include "app/common/invite_service.h"
#include <cmath>

#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

QString learnText(const kit::Map &data, const QString &key, const QString &fallback = {}) {
  const kit::Value &v = data.value(key);
  return v.isNull() ? fallback : v.asString();
}

qint64 learnWhole(const kit::Map &data, const QString &key, qint64 fallback) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return fallback;
  if (v.isInt()) return v.toInt();
  if (v.isDouble()) return qint64(std::trunc(v.toDouble()));
  throw kit::FormatError(u"%1 is not a number"_s.arg(key));
}

bool learnFlag(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  return v.isBool() && v.toBool();
}

QStringList learnTexts(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return {};
  if (!v.isList()) throw kit::FormatError(u"%1 is not a list"_s.arg(key));
  QStringList out;
  for (const kit::Value &item : v.toList()) out << item.asString();
  return out;
}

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
  for (const auto &e : v.toMap())
    if (e.value.isMap()) out.append({e.key, e.value.toMap()});
  return out;
}

bool learnHolds(const kit::Map &entry, const QString &key) { return !entry.value(key).isNull(); }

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

bool LearnCertificate::isValid() const {
  return status != u"revoked"_s && (!expiresAt || *expiresAt > kit::Clock::now());
}

QString LearnCertificate::verifyUrl() const { return InviteService::webSite() + u"/cert/"_s + number; }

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
    if (entry.value(u"quizBest"_s).isNumber()) p.quizBest.insert(id, learnWhole(entry, u"quizBest"_s, 0));
    if (learnHolds(entry, u"passedAt"_s)) p.passedModules.insert(id);
  }
  const kit::Value &certificates = reply.value(u"certificates"_s);
  if (!certificates.isNull() && !certificates.isList()) throw kit::FormatError(u"certificates is not a list"_s);
  for (const kit::Value &c : certificates.asList())
    if (c.isMap()) p.certificates << LearnCertificate::fromMap(c.toMap());
  return p;
}
