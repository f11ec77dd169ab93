// The audit trail, the activity monitor's streams and the messaging report.
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/admin/admin_service.h"
#include "app/admin/console/admin_monitor_records.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;

namespace {

QString newViewId() {
  static const QString letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
  QString id;
  for (int i = 0; i < 24; ++i) id += letters.at(int(QRandomGenerator::system()->bounded(quint32(letters.size()))));
  return id;
}

// Opens (or keeps open) a viewing of other people's messages; the server records its opening.
kit::Task<QString> openView(QString stream, QString viewId) {
  auto opening = AdminService::adminPost(u"/admin/monitor/views"_s, kit::Map{{"stream", stream}, {"viewId", viewId}},
                                         u"Could not open the activity monitor."_s);
  const kit::Map reply = co_await opening;
  co_return reply.value(u"auditId"_s).asString();
}

// Keeps a viewing open for as long as its stream is listened to: the server lets it lapse otherwise.
class ViewKeeper {
 public:
  ViewKeeper(const QString &stream, const QString &viewId) {
    QObject::connect(&timer, &kit::Timer::timeout, [stream, viewId] {
      kit::detach(openView(stream, viewId), "AdminService.keepView");
    });
    timer.start(std::chrono::minutes(4), true);
  }

 private:
  kit::Timer timer;
};

cloud::Firestore &db() {
  cloud::Firestore *firestore = AppCloud::firestore();
  if (!firestore) throw kit::UserError(u"Sign in again."_s);
  return *firestore;
}

template <class R, class Parse>
kit::Stream<QList<R>> listOf(const cloud::Query &query, Parse parse) {
  return query.snapshots().map([parse](const cloud::QuerySnapshot &snap) {
    QList<R> out;
    out.reserve(snap.size());
    for (const cloud::DocumentSnapshot &d : snap.docs()) out << parse(d);
    return out;
  });
}

// The query's live list, once the server has recorded the viewing.
template <class R, class Parse>
kit::Stream<QList<R>> whileViewing(const QString &stream, const cloud::Query &query, Parse parse) {
  const QString viewId = newViewId();
  return kit::Stream<QString>::fromTask(openView(stream, viewId)).switchMap([stream, viewId, query, parse](const QString &) {
    auto keeper = std::make_shared<ViewKeeper>(stream, viewId);
    return listOf<R>(query, parse).map([keeper](const QList<R> &list) { return list; });
  });
}

}  // namespace

kit::Stream<QList<AdminAuditRecord>> AdminService::watchAdminAudit() {
  const cloud::Query query = db().collection(u"adminAudit"_s).orderBy(u"createdAt"_s, true).limit(150);
  return listOf<AdminAuditRecord>(query, [](const cloud::DocumentSnapshot &d) { return AdminAuditRecord::fromDoc(d.id(), d.data()); });
}

kit::Stream<QList<AdminMessageRecord>> AdminService::watchRecentMessages() {
  const cloud::Query query = db().collectionGroup(u"messages"_s).orderBy(u"serverTime"_s, true).limit(150);
  return whileViewing<AdminMessageRecord>(u"messages"_s, query, [](const cloud::DocumentSnapshot &d) {
    return AdminMessageRecord::fromDoc(d.reference().path(), d.data());
  });
}

kit::Stream<QList<AdminPaymentRecord>> AdminService::watchRecentPayments() {
  // Ordered by the server, so that the limit keeps the newest payments rather than the lowest ids.
  const cloud::Query query =
      db().collectionGroup(u"messages"_s).whereEqualTo(u"type"_s, u"payment"_s).orderBy(u"serverTime"_s, true).limit(100);
  return whileViewing<AdminPaymentRecord>(u"payments"_s, query, [](const cloud::DocumentSnapshot &d) {
           return AdminPaymentRecord::fromDoc(d.reference().path(), d.data());
         })
      .map([](QList<AdminPaymentRecord> list) {
        // Newest first by the sender's time; a payment without one goes last.
        std::stable_sort(list.begin(), list.end(), [](const AdminPaymentRecord &a, const AdminPaymentRecord &b) {
          if (a.timestamp.isEmpty() != b.timestamp.isEmpty()) return b.timestamp.isEmpty();
          return a.timestamp > b.timestamp;
        });
        return list;
      });
}

kit::Stream<QList<AdminCallRecord>> AdminService::watchRecentCalls() {
  const cloud::Query query = db().collection(u"calls"_s).orderBy(u"createdAt"_s, true).limit(100);
  return listOf<AdminCallRecord>(query, [](const cloud::DocumentSnapshot &d) { return AdminCallRecord::fromDoc(d.id(), d.data()); });
}

kit::Stream<QList<AdminNotificationRecord>> AdminService::watchRecentNotifications() {
  const cloud::Query query = db().collection(u"notifications"_s).orderBy(u"createdAt"_s, true).limit(100);
  return whileViewing<AdminNotificationRecord>(u"notifications"_s, query, [](const cloud::DocumentSnapshot &d) {
    return AdminNotificationRecord::fromDoc(d.id(), d.data());
  });
}

kit::Task<AdminMessagingReport> AdminService::fetchMessagingReport(int days) {
  auto asking = adminCall("GET", u"/admin/messaging/report"_s, {}, {{u"days"_s, QString::number(days)}}, std::chrono::seconds(60),
                          u"Could not build the messaging report."_s);
  const kit::Map reply = co_await asking;
  co_return AdminMessagingReport::fromMap(reply);
}

kit::Task<QHash<QString, QString>> AdminService::staffNames(QStringList ids) {
  QHash<QString, QString> names;
  ids.removeDuplicates();
  for (const QString &id : ids) {
    if (id.trimmed().isEmpty() || id.contains(u'/')) continue;
    cloud::DocumentSnapshot snap;
    try {
      auto reading = db().doc(u"users/"_s + id).get();
      snap = co_await reading;
    } catch (const std::exception &) {
      continue;  // a name that cannot be read is shown by its id
    }
    const QString name = snap.data().value(u"displayName"_s).asString().trimmed();
    if (!name.isEmpty()) names.insert(id, name);
  }
  co_return names;
}

kit::Task<QHash<QString, QString>> AdminService::peopleCaptions(QStringList ids) {
  QHash<QString, QString> captions;
  ids.removeDuplicates();
  for (const QString &id : ids) {
    if (id.trimmed().isEmpty() || id.contains(u'/')) continue;
    cloud::DocumentSnapshot snap;
    try {
      auto reading = db().doc(u"users/"_s + id).get();
      snap = co_await reading;
    } catch (const std::exception &) {
      continue;  // a caption that cannot be read takes no space
    }
    if (!snap.exists()) continue;
    const kit::Map user = snap.data();
    QString name = user.value(u"displayName"_s).asString().trimmed();
    if (name.isEmpty()) name = user.value(u"email"_s).asString().trimmed();
    if (name.isEmpty()) name = u"Talvik user"_s;
    QString country;
    for (const char *key : {"signupCountry", "country", "countryName"}) {
      country = user.value(QString::fromLatin1(key)).asString().trimmed();
      if (!country.isEmpty()) break;
    }
    captions.insert(id, name + u" · "_s + (country.isEmpty() ? u"Not collected"_s : country));
  }
  co_return captions;
}
