#pragma once
// What the card-terminal desk's files share: the collections it keeps, the crediting of a card payment,
// and the handlers of pos_card_credits.cpp, pos_processor_webhook.cpp and pos_money_report.cpp that
// registerPosMoneyRoutes (pos_money_routes.cpp) adds.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "cloud/local/api/api_context.h"
#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::pos_money {

// The desk's collections (pos_card_credits.cpp).
extern const QString eventsPath;
extern const QString creditsPath;
extern const QString salesPath;
extern const QString creditKind;

constexpr qsizetype listLimit = 300;
constexpr qint64 maxAmountKobo = 1'000'000'000;  // ₦10 million in one card payment
constexpr int maxSettlementLines = 500;
constexpr qsizetype maxRrnChars = 24;

QString textOf(const kit::Map &m, const QString &key);
std::vector<Document> queryOf(Store &store, const QuerySpec &spec);
kit::Map ok(kit::Map fields = {});
bool approvedPurchase(const kit::Map &event);
QString eventKeyOf(const QString &type, const QString &code, const QString &serial, const QString &rrn, const QString &stan);
QString maskedPan(const QString &pan);

// Crediting (pos_card_credits.cpp).
struct CreditTarget {
  QString creditKey;   // posCardCredits/{creditKey}
  QString businessId;
  qint64 grossKobo = 0;
  QString provider;
  QString serial;
  QString rrn;
  QString stan;
  QString eventKey;
  QString saleId;
  kit::List lines;  // a counter sale's lines, for the business's books
  QString by;  // the staff member who asked; empty for the processor's own notification
};

struct Credited {
  bool done = false;
  bool already = false;
  QString refusal;
  QString reference;
  qint64 feeKobo = 0;
  qint64 netKobo = 0;
};

Credited credit(ServerTransaction &tx, const CreditTarget &t, const QString &at);
CreditTarget targetOfEvent(const QString &key, const kit::Map &event, const QString &businessId, const QString &by);
kit::Map creditedFields(const Credited &c, const QString &businessId, const QString &state, const QString &at);

// Counter card sales (pos_card_credits.cpp).
QString saleCreditKey(const QString &saleId);
qint64 grossOfSale(const kit::Map &sale);
CreditTarget targetOfSale(const QString &saleId, const kit::Map &sale, const QString &provider, const QString &eventKey,
                          const QString &by);
CreditTarget creditTargetOf(ServerTransaction &tx, const QString &key, const kit::Map &event, const QString &businessId,
                            const QString &by);
void markSalePaid(ServerTransaction &tx, const QString &saleId, const kit::Map &sale, const Credited &c, kit::Map fields,
                  const QString &at);
QStringList salesWithRrn(Store &store, const QString &rrn);
std::optional<std::pair<QString, kit::Map>> matchedSale(ServerTransaction &tx, const QStringList &candidates, const kit::Map &event,
                                                        const QString &businessId);
// What a notification did to the counter sale it reports.
struct SaleReached {
  QString state;
  kit::Map eventFields;
  std::optional<Response> refused;  // nothing was written
  QString reference;
  qint64 creditedKobo = 0;
};
SaleReached reachSale(ServerTransaction &tx, const TestRails *rails, const QString &key, const kit::Map &event,
                      const QString &saleId, const kit::Map &sale, const QString &provider, const QString &at);

// The processor's webhook and its stand-in page (pos_processor_webhook.cpp).
bool isCode(const QString &text, qsizetype max);
Response receive(Store &store, const Request &r, const TestRails *rails = nullptr);
Response standInPage(const Request &r, const QString &message, int status, const QString &settlement = {});
Response standInSend(Store &store, const TestRails &rails, const Request &r);
Response standInSettle(Store &store, const Request &r);

// Exported sheets (pos_money_routes.cpp).
QString cell(QString text);
QString nairaCell(qint64 kobo);

// The month's report (pos_money_report.cpp).
Response report(Store &store, const Request &r);

}  // namespace cloud::local::pos_money
