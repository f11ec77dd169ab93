#pragma once
// Quick orders (orders/{orderId}): one item a buyer orders at a verified business, priced from the
// server's own record of the item. A wallet transfer that names an order must pay exactly its total,
// once, from its buyer to its business.

#include <QString>

#include <optional>

#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"

namespace cloud::local::quick_orders {

// Within the transfer's transaction: the refusal when the order is not the payer's pending order at
// the recipient for `amountKobo`; none when it may be paid.
std::optional<Response> refusalToPay(ServerTransaction &tx, const QString &orderId, const QString &payer,
                                     const QString &recipient, qint64 amountKobo);
// The order's lines as the business's receipt shows them: name, quantity, unit price and line total.
kit::List receiptItemsOf(ServerTransaction &tx, const QString &orderId);
// Marks the order paid with the transfer's reference (joins `tx`).
void markPaid(ServerTransaction &tx, const QString &orderId, const QString &reference, const QString &at);

}  // namespace cloud::local::quick_orders
