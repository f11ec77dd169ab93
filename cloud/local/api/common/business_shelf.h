#pragma once
// What the product and stock routes share: who the caller is to the business (from its roster), the
// shape of ids, and the product records as the server keeps them under businessProfiles/{businessId}:
// menu/{itemId}, categories/{categoryId}, itemPrivate/{itemId} (the cost, owner and managers only),
// stockMoves/{moveId}, goodsIn/{receiptId}, stockCounts/{countId} and counters/shelf (receipt numbers).

#include <QString>

#include <optional>
#include <vector>

#include "cloud/local/api/common/business_roster.h"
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
// What the owner is told before their first save of the business details, which makes the business.
inline const QString businessNotMade =
    QStringLiteral("Your business is not created yet. Open Business details, fill in the name and press \"Save business details\".");

// A whole number from a JSON number (a fraction refused); none otherwise.
std::optional<qint64> wholeNumber(const kit::Value &v);

// Whether the server keeps a shelf figure for the product: a good with stock tracking on that was
// counted, received or adjusted at least once. Anything else is sold without a count, as there is
// nothing to take from (and a figure first set by a sale would read as counted).
bool keepsShelfFigure(const kit::Map &item);

// Takes the units of a sale's `lines` (maps of `itemId` and `quantity`; typed amounts have no item)
// off the shelf in `tx`, one stock move per product, recorded as `kind` "sale" by `by` at `at` with
// `extra` (the sale's id). The shelf may go below zero: the goods have left the counter all the same.
void takeSaleStock(ServerTransaction &tx, const QString &businessId, const kit::List &lines, const QString &by,
                   const QString &at, const kit::Map &extra);

}  // namespace cloud::local::shelf
