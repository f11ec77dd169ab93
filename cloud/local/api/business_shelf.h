#pragma once
// What the product and stock routes share: who the caller is to the business (from its roster), the
// shape of ids, and the product records as the server keeps them under businessProfiles/{businessId}:
// menu/{itemId}, categories/{categoryId}, itemPrivate/{itemId} (the cost, owner and managers only),
// stockMoves/{moveId}, goodsIn/{receiptId}, stockCounts/{countId} and counters/shelf (receipt numbers).

#include <QString>

#include <optional>
#include <vector>

#include "cloud/local/api/business_roster.h"
#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"
#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::shelf {

using business::manages;
using business::TeamRole;

// Ids as the app makes them: letters, digits, "_" and "-", at most 128.
inline bool isPlainId(const QString &id) { return business::isWellFormedId(id); }

inline constexpr int maxProducts = 2000;
inline constexpr int maxHeadings = 40;
inline constexpr qint64 maxPriceKobo = 1'000'000'000;  // ₦10,000,000
inline constexpr qint64 maxUnits = 1'000'000;

QString menuPath(const QString &businessId, const QString &itemId = {});
QString headingsPath(const QString &businessId, const QString &categoryId = {});
QString costPath(const QString &businessId, const QString &itemId);

// Every product or heading of the business, read with server rights (at most maxProducts + 1).
std::vector<Document> productsOf(Store &store, const QString &businessId);
std::vector<Document> headingsOf(Store &store, const QString &businessId);

// A code as labels and scanners carry it: upper case, only A-Z, 0-9 and "-".
QString cleanCode(const QString &code);

// The common opening of every product and stock route: the business id of the path, a business that
// exists, and the caller's role on its roster; the refusal to answer with when any of it fails.
struct Opening {
  QString businessId;
  std::optional<TeamRole> role;
  std::optional<Response> refused;
};
Opening open(Store &store, const Request &r);

inline const QString notAllowed = QStringLiteral("Only the owner and managers can change this list.");

// A whole number from a JSON number (a fraction refused); none otherwise.
std::optional<qint64> wholeNumber(const kit::Value &v);

}  // namespace cloud::local::shelf
