/*
 * Serves the business part of AdminService: two live Firestore lists of business profiles, a
 * one-off load of a business's recent activity, and calls to the admin API that review a profile,
 * open a document, list businesses and set a plan. Live lists are rebuilt from each snapshot,
 * while the decisions on a profile or plan go to the server through adminPost and aren't written
 * to Firestore from here. A missing Firestore handle reaches watchers as an error on the stream,
 * whereas the coroutines throw kit::UserError, so callers have to handle both forms.
 */
#include "app/admin/admin_service.h"

#include "app/admin/business/admin_business_records.h"
#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace admin_business_service {

// Shared by both profile streams, so a change here moves both. Firestore leaves documents without
// the ordered field out of an orderBy query, so a profile lacking updatedAt takes no place in
// either list.
constexpr int profileLimit = 150;

// Lets a watch method fail through the stream it returns: the listener's error callback receives
// the message and the call itself doesn't throw.
template <class T>
kit::Stream<T> signedOut() {
  return kit::Stream<T>::error(std::make_exception_ptr(kit::UserError(u"Sign in again."_s)));
}

}  // namespace admin_business_service

kit::Stream<QList<AdminBusinessProfile>> AdminService::watchBusinessProfiles() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return admin_business_service::signedOut<QList<AdminBusinessProfile>>();
  // Ordered by the server, so the limit keeps the profiles changed last.
  return db->collection(u"businessProfiles"_s)
      .orderBy(u"updatedAt"_s, true)
      .limit(admin_business_service::profileLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        // Each snapshot holds the full result set, so the list that comes out replaces the one
        // before it.
        QList<AdminBusinessProfile> out;
        for (const cloud::DocumentSnapshot &d : snap.docs()) out << AdminBusinessProfile::fromSnapshot(d.id(), d.data());
        return out;
      });
}

// The status tested is that of the copy passed in, which may be older than the stored record. All
// checks come before the post, so a refused review sends nothing.
kit::Task<void> AdminService::reviewBusinessProfile(AdminBusinessProfile profile, QString note, QString outcome) {
  if (AppCloud::currentUid().isEmpty()) throw kit::UserError(u"Not signed in"_s);
  if (outcome != u"verified"_s && outcome != u"rejected"_s) throw kit::UserError(u"Choose a valid business profile outcome."_s);
  if (profile.status != u"in_review"_s) throw kit::UserError(u"Only submitted business profiles can be reviewed."_s);
  // Both the empty test and the limit work on the trimmed text, so 240 letters followed by spaces
  // still pass. QString counts UTF-16 units, so an emoji outside the basic plane uses two.
  const QString trimmed = note.trimmed();
  if (trimmed.isEmpty()) throw kit::UserError(u"Add an admin note for the business profile review."_s);
  if (trimmed.size() > 240) throw kit::UserError(u"Admin note must be 240 characters or less."_s);
  auto posting = adminPost(cloud::ApiClient::path({u"admin"_s, u"business"_s, u"profiles"_s, profile.id, u"review"_s}),
                           kit::Map{{"outcome", outcome}, {"note", trimmed}}, u"Could not review business profile."_s);
  co_await posting;
}

kit::Task<AdminService::VerificationDocument> AdminService::fetchVerificationDocument(QString businessId, int index) {
  cloud::ApiClient *api = AppCloud::api();
  if (AppCloud::currentUid().isEmpty() || !api) throw kit::UserError(u"Sign in again."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(60);
  const QString path =
      cloud::ApiClient::path({u"admin"_s, u"business"_s, businessId, u"verification"_s, u"documents"_s, QString::number(index)});
  auto asking = api->call("GET", path, {}, options);
  const cloud::ApiReply reply = co_await asking;
  // Past this block the body is handed out as the document's bytes, so any status other than 200
  // has to end here. The second throw covers the case where decodeAdmin returns without throwing.
  if (reply.status != 200) {
    decodeAdmin(reply.status, reply.raw, u"Could not open that document."_s);  // throws the server's sentence
    throw kit::UserError(u"Could not open that document."_s);
  }
  co_return VerificationDocument{reply.raw, QString::fromUtf8(reply.header("content-type"))};
}

kit::Task<kit::Map> AdminService::fetchBusinessesOverview() {
  auto loading = adminGet(u"/admin/businesses"_s, {}, u"Could not load businesses."_s);
  co_return co_await loading;
}

// The server's reply map goes back to the caller, unlike in reviewBusinessProfile, which drops it.
kit::Task<kit::Map> AdminService::setBusinessPlan(QString businessId, int days, QString note, QString plan) {
  auto posting = adminPost(u"/admin/business/plan"_s,
                           kit::Map{{"businessId", businessId}, {"plan", plan}, {"days", qint64(days)}, {"note", note}},
                           u"Could not set that plan."_s);
  co_return co_await posting;
}

kit::Stream<QList<AdminKesuBusinessProfile>> AdminService::watchKesuBusinesses() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return admin_business_service::signedOut<QList<AdminKesuBusinessProfile>>();
  return db->collection(u"aiBusinessProfiles"_s)
      .orderBy(u"updatedAt"_s, true)
      .limit(admin_business_service::profileLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<AdminKesuBusinessProfile> out;
        for (const cloud::DocumentSnapshot &d : snap.docs()) {
          AdminKesuBusinessProfile p = AdminKesuBusinessProfile::fromDoc(d.id(), d.data());
          // This runs after the server has applied the limit, so profiles with a blank name still
          // use up places: 150 fetched with 10 blank names gives a list of 140.
          if (!p.businessName.trimmed().isEmpty()) out << p;
        }
        return out;
      });
}

kit::Task<AdminKesuBusinessActivity> AdminService::loadKesuBusinessActivity(QString businessId) {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(u"Sign in again."_s);
  // Started together, awaited together.
  auto operations = db->collection(u"aiBusinessOperations/"_s + businessId + u"/records"_s).orderBy(u"createdAt"_s, true).limit(20).get();
  auto invoices = db->collection(u"aiBusinessInvoices/"_s + businessId + u"/invoices"_s).orderBy(u"createdAt"_s, true).limit(20).get();
  auto entries = db->collection(u"aiBusinessBooks/"_s + businessId + u"/entries"_s).orderBy(u"occurredAt"_s, true).limit(50).get();
  auto wallet = db->doc(u"wallets/"_s + businessId).get();
  // A read that fails throws at its await, so the caller gets the complete activity or an
  // exception, not a partly filled result.
  const cloud::QuerySnapshot operationDocs = co_await operations;
  const cloud::QuerySnapshot invoiceDocs = co_await invoices;
  const cloud::QuerySnapshot entryDocs = co_await entries;
  const cloud::DocumentSnapshot walletDoc = co_await wallet;
  AdminKesuBusinessActivity a;
  for (const cloud::DocumentSnapshot &d : operationDocs.docs()) a.operations << KesuBusinessOperation::fromMap(d.id(), d.data());
  for (const cloud::DocumentSnapshot &d : invoiceDocs.docs()) a.invoices << KesuBusinessInvoice::fromSnapshot(d.id(), d.data());
  // Income counts as money in and every other type as money out. The totals cover just the entries
  // fetched, at most 50: income of 5000 with two others of 1200 and 300 gives 5000 in and 1500
  // out.
  for (const cloud::DocumentSnapshot &d : entryDocs.docs()) {
    const KesuCashEntry e = KesuCashEntry::fromDoc(d.id(), d.data());
    (e.type == KesuCashEntryType::income ? a.moneyInKobo : a.moneyOutKobo) += e.amountKobo;
    a.cashEntries << e;
  }
  // With no wallet document, or a null balance, balanceKobo keeps the default of
  // AdminKesuBusinessActivity. A balance of another kind than a number fails the whole load.
  if (walletDoc.exists()) {
    const kit::Value balance = walletDoc.data().value(u"balanceKobo"_s);
    if (!balance.isNull()) {
      if (!balance.isNumber()) throw kit::FormatError(u"balanceKobo is not a number"_s);
      // A balance stored as a double is cut toward zero: 2500.0 becomes 2500.
      a.balanceKobo = balance.isInt() ? balance.toInt() : qint64(balance.toDouble());
    }
  }
  co_return a;
}
