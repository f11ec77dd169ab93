/*
 * Streams a business's alerts from Firestore and marks single ones as read. Each document passes
 * through BusinessAlert::fromMap(), which replaces missing or unexpected fields with quiet
 * defaults.
 */
#include "app/business/health/business_alert_service.h"

#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "cloud/firestore/firestore_error.h"

using namespace Qt::StringLiterals;

// The match is exact, so "Critical" with a capital, an unknown word or a value that is no text all
// come out as warning.
AlertSeverity alertSeverityFromValue(const kit::Value &value) {
  if (!value.isString()) return AlertSeverity::warning;
  if (value.toString() == u"critical"_s) return AlertSeverity::critical;
  if (value.toString() == u"good"_s) return AlertSeverity::good;
  return AlertSeverity::warning;
}

BusinessAlert BusinessAlert::fromMap(const QString &id, const kit::Map &d) {
  BusinessAlert a;
  a.id = id;
  a.severity = alertSeverityFromValue(d.value(u"severity"_s));
  const kit::Value &title = d.value(u"title"_s), &body = d.value(u"body"_s), &read = d.value(u"read"_s);
  a.title = title.isNull() ? QString() : title.asString();
  a.body = body.isNull() ? QString() : body.asString();
  // Only a boolean true counts as read; a missing field, 1 or "true" leaves the alert unread.
  a.read = read.isBool() && read.toBool();
  return a;
}

kit::Stream<QList<BusinessAlert>> BusinessAlertService::watch(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  // Filtering on one field and sorting on another needs a composite index in Firestore.
  return db->collection(u"businessAlerts"_s)
      .where(u"businessId"_s, u"=="_s, businessId)
      .orderBy(u"createdAt"_s, true)
      .limit(5)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<BusinessAlert> alerts;
        for (const auto &doc : snap.docs()) alerts << BusinessAlert::fromMap(doc.id(), doc.data());
        return alerts;
      });
}

kit::Task<void> BusinessAlertService::markRead(QString alertId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw cloud::FirestoreError(u"unavailable"_s, u"The document database is not available."_s);
  // update() changes this one field and keeps the rest of the alert.
  auto writing = db->doc(u"businessAlerts/"_s + alertId).update(kit::Map{{"read", true}});
  co_await writing;
}
