#pragma once
// Quick orders (orders/{orderId}): one item a buyer orders at a verified business, priced from the
// server's own record of the item. A wallet transfer that names an order must pay exactly its total,
// once, from its buyer to its business, and a paid order takes its units off the business's shelf.

#include <QString>

#include <optional>

#include "cloud/local/api/http_types.h"
#include "cloud/local/store/server_transaction.h"

namespace cloud::local::quick_orders {

// Within the transfer's transaction: the refusal when the order is not the payer's pending order at
// the recipient for `amountKobo`; none when it may be paid.
std::optional<Response> refusalToPay(ServerTransaction &tx, const QString &orderId, const QString &payer,
                                     const QString &recipient, qint64 amountKobo);
// Within the transfer's transaction, before anything else is spent (the PIN token): the refusal when
// the order's product keeps a shelf figure that no longer covers it (sold out since it was ordered).
std::optional<Response> stockRefusal(ServerTransaction &tx, const QString &orderId);
// Takes the order's units off its product's shelf figure, as a "sale" stock move naming the order, in
// the payment's own commit (joins `tx`). Products without a kept figure are left as they are.
void takeStock(ServerTransaction &tx, const QString &orderId, const QString &by, const QString &at);
// The order's lines as the business's receipt shows them: name, quantity, unit price and line total.
kit::List receiptItemsOf(ServerTransaction &tx, const QString &orderId);
// Marks the order paid with the transfer's reference (joins `tx`).
void markPaid(ServerTransaction &tx, const QString &orderId, const QString &reference, const QString &at);

}  // namespace cloud::local::quick_orders
