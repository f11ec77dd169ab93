/*
 * Writes and reads a business's documents straight in Firestore, and leaves conversion and payment
 * to the app's server through serverPost(). merchantId() settles whose documents are meant on each
 * call, so a missing sign-in surfaces there as a UserError. Both create methods check their input,
 * take a fresh document id, derive the number from it, write once and return a local copy. The
 * watch methods map each Firestore snapshot to KesuBusinessInvoice values.
 */
#include "app/business/documents/kesu_business_invoice_service.h"

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/field_value.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"

using namespace Qt::StringLiterals;

namespace {

// One text for a missing id, a missing database and a missing API client.
const QString workspaceSignedOut = u"Sign in again to use Business Workspace."_s;
const QString walkInName = u"Walk-in customer"_s;

// A name of nothing but spaces counts as no name, so "  " becomes "Walk-in customer" and " Ada "
// becomes "Ada".
QString invoiceCustomerName(const QString &typed) {
  const QString name = typed.trimmed();
  return name.isEmpty() ? walkInName : name;
}

// Prefix, the device's year and the first six characters of the new id in capitals.
QString invoiceNumberFor(BusinessDocumentKind kind, const QString &documentId) {
  // Each arg() fills the lowest marker left, so the order of the calls is the order in the number.
  // An id starting "ab3dE9x" in 2031 gives the prefix, then "-2031-AB3DE9".
  return u"%1-%2-%3"_s.arg(businessDocumentKindPrefix(kind)).arg(kit::Clock::now().date().year()).arg(documentId.left(6).toUpper());
}

cloud::Firestore &invoiceStore() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) throw kit::UserError(workspaceSignedOut);
  return *db;
}

}  // namespace

// Inside the parentheses `businessId` is the parameter, not the member, so the move takes from the
// argument.
KesuBusinessInvoiceService::KesuBusinessInvoiceService(std::optional<QString> businessId) : businessId(std::move(businessId)) {}

QString KesuBusinessInvoiceService::invoicesPath(const QString &merchantId) {
  return u"aiBusinessInvoices/%1/invoices"_s.arg(merchantId);
}

QString KesuBusinessInvoiceService::merchantId() const {
  // A given id wins without looking at who is signed in; the uid is read only when no id was
  // given.
  const QString id = businessId ? *businessId : AppCloud::currentUid();
  if (id.isEmpty()) throw kit::UserError(workspaceSignedOut);
  return id;
}

// A missing id or database throws from this call itself, before there is a stream to listen to.
kit::Stream<QList<KesuBusinessInvoice>> KesuBusinessInvoiceService::watchInvoices() const {
  return invoiceStore()
      .collection(invoicesPath(merchantId()))
      .orderBy(u"createdAt"_s, true)
      .limit(listLimit)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<KesuBusinessInvoice> list;
        for (const auto &doc : snap.docs()) list << KesuBusinessInvoice::fromSnapshot(doc.id(), doc.data());
        return list;
      });
}

kit::Stream<std::optional<KesuBusinessInvoice>> KesuBusinessInvoiceService::watchInvoice(const QString &documentId) const {
  return invoiceStore()
      .collection(invoicesPath(merchantId()))
      .doc(documentId)
      .snapshots()
      .map([](const cloud::DocumentSnapshot &snap) -> std::optional<KesuBusinessInvoice> {
        // A missing document is a normal value of the stream, not an error, so a listener must
        // handle nullopt at any time.
        if (!snap.exists()) return std::nullopt;
        return KesuBusinessInvoice::fromSnapshot(snap.id(), snap.data());
      });
}

kit::Task<KesuBusinessInvoice> KesuBusinessInvoiceService::createInvoice(qint64 amountKobo, QString customerName,
                                                                         QString description) const {
  // Checked before the store is touched, so a zero or negative amount is reported even when nobody
  // is signed in.
  if (amountKobo < 1) throw kit::UserError(u"Enter an amount greater than zero."_s);
  // doc() without a name picks a new id on the device and writes nothing yet; the number needs
  // that id before the write.
  const cloud::DocumentReference ref = invoiceStore().collection(invoicesPath(merchantId())).doc();
  KesuBusinessInvoice made;
  made.id = ref.id();
  made.number = invoiceNumberFor(BusinessDocumentKind::invoice, made.id);
  made.customerName = invoiceCustomerName(customerName);
  made.description = description.trimmed();
  made.amountKobo = amountKobo;
  const kit::Map data{{u"number"_s, made.number},
                      {u"customerName"_s, made.customerName},
                      {u"description"_s, made.description},
                      {u"amountKobo"_s, amountKobo},
                      {u"status"_s, u"open"_s},
                      {u"paymentReference"_s, QString()},
                      {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}};
  auto writing = ref.set(data);
  co_await writing;
  // The stored time comes from the server, so this device time only fills the returned copy and
  // can differ from what the watchers later deliver.
  made.createdAt = kit::Clock::now();
  co_return made;
}

kit::Task<KesuBusinessInvoice> KesuBusinessInvoiceService::createDocument(QString customerName, QList<InvoiceLineItem> lineItems,
                                                                          BusinessDocumentKind kind, qint64 taxTenthPercent) const {
  QList<InvoiceLineItem> kept;
  // Rows with a blank description or a total below 1 kobo are dropped silently; the document fails
  // only when no row is left.
  for (const InvoiceLineItem &line : lineItems)
    if (!line.description.trimmed().isEmpty() && line.amountKobo() > 0) kept << line;
  if (kept.isEmpty()) throw kit::UserError(u"Add at least one item with a price."_s);
  KesuBusinessInvoice made;
  made.kind = kind;
  made.lineItems = kept;
  made.taxTenthPercent = taxTenthPercent;
  // totalKobo() takes no arguments and works from `made` alone, so the line items and the tax must
  // be set before this line.
  made.amountKobo = made.totalKobo();
  const cloud::DocumentReference ref = invoiceStore().collection(invoicesPath(merchantId())).doc();
  made.id = ref.id();
  made.number = invoiceNumberFor(kind, made.id);
  made.customerName = invoiceCustomerName(customerName);
  kit::List lines;
  for (const InvoiceLineItem &line : kept) lines.push_back(kit::Value(line.toMap()));
  const kit::Map data{{u"number"_s, made.number},
                      {u"kind"_s, businessDocumentKindName(kind)},
                      {u"customerName"_s, made.customerName},
                      {u"description"_s, QString()},
                      {u"lineItems"_s, lines},
                      {u"taxTenthPercent"_s, taxTenthPercent},
                      {u"amountKobo"_s, made.amountKobo},
                      {u"status"_s, u"open"_s},
                      {u"paymentReference"_s, QString()},
                      {u"createdAt"_s, cloud::FieldValue::serverTimestamp()}};
  auto writing = ref.set(data);
  co_await writing;
  made.createdAt = kit::Clock::now();
  co_return made;
}

// Returns the reply's map only on HTTP 200 with a boolean true under "status"; a 200 whose status
// is the text "true" still fails. Failures throw the server's own message, or `fallback` when it
// sent none.
kit::Task<kit::Map> KesuBusinessInvoiceService::serverPost(QString path, kit::Map body, QString fallback) const {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(workspaceSignedOut);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::milliseconds(45000);
  // The token is asked for only when there is a signed-in uid.
  options.withToken = !AppCloud::currentUid().isEmpty();
  auto posting = api->post(path, kit::Value(body), options);
  const cloud::ApiReply reply = co_await posting;
  // A reply that is not a map is read as an empty one, so it fails the check below and ends in the
  // fallback text.
  const kit::Map answer = reply.body.isMap() ? reply.body.toMap() : kit::Map{};
  if (reply.status == 200 && answer.value(u"status"_s).isBool() && answer.value(u"status"_s).toBool()) co_return answer;
  const kit::Value message = answer.value(u"message"_s);
  throw kit::UserError(message.isNull() ? fallback : message.asString());
}

kit::Task<QString> KesuBusinessInvoiceService::convertQuotation(QString documentId) const {
  // merchantId() runs while the path is built, so a missing id throws before anything is sent.
  const QString path = cloud::ApiClient::path({u"business"_s, u"documents"_s, merchantId(), documentId, u"convert"_s});
  auto posting = serverPost(path, kit::Map{}, u"Could not turn this quotation into an invoice."_s);
  const kit::Map answer = co_await posting;
  const kit::Value number = answer.value(u"number"_s);
  co_return number.isNull() ? QString() : number.asString();
}

kit::Task<void> KesuBusinessInvoiceService::markPaid(QString documentId, QString method, QString reference) const {
  const QString path = cloud::ApiClient::path({u"business"_s, u"documents"_s, merchantId(), documentId, u"mark-paid"_s});
  auto posting = serverPost(path, kit::Map{{u"method"_s, method}, {u"reference"_s, reference}, {u"note"_s, QString()}},
                            u"Could not mark this invoice paid."_s);
  const kit::Map answer = co_await posting;
  // serverPost() throws on failure, so getting here already means success and the reply's content
  // is not needed.
  Q_UNUSED(answer);
}
