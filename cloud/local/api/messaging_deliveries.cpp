/*
 * Turns one finished send attempt into a document, masking the recipient while building it, and
 * commits it under messagingDeliveries with server rights.
 */
#include "cloud/local/api/messaging_deliveries.h"

#include <QDebug>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/store.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

void recordDelivery(Store &store, const Delivery &d) {
  // Any channel but exactly "email" is masked as a phone number; status follows the failed flag
  // alone, whatever error or httpStatus hold.
  kit::Map record{{"provider", d.provider},
                  {"channel", d.channel},
                  {"purpose", d.purpose},
                  {"recipientMasked", d.channel == "email"_L1 ? maskEmail(d.recipient) : maskPhone(d.recipient)},
                  {"senderId", d.senderId},
                  {"status", d.failed ? u"failed"_s : u"sent"_s},
                  {"error", d.error},
                  {"latencyMs", d.latencyMs},
                  {"createdAt", utcIsoNow()}};
  // Without an HTTP status the key is absent, so readers must not expect a zero.
  if (d.httpStatus) record.insert(u"httpStatus"_s, qint64(*d.httpStatus));
  try {
    // A fresh random id per call means recording the same send twice leaves two records.
    store.commit({Write::set(u"messagingDeliveries/"_s + wallet::randomId(), std::move(record))}, Caller::serverRights());
  } catch (const std::exception &e) {
    qWarning("The record of a %s send could not be written: %s", qPrintable(d.channel), e.what());
  }
}

}  // namespace cloud::local
