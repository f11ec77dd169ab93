#pragma once
// Orders the assistant prepares at a business from what a prompt asks for ("order 2 jollof rice and a
// chapman from Mama's Kitchen"): each line matched to a product the business really sells, priced by
// the server from its list, never from the prompt.

#include <QList>
#include <QString>

#include <optional>

namespace cloud::local::assistant {

struct WantedItem {
  qint64 quantity = 1;
  QString name;
};

// What an ordering prompt asks for, and where.
struct OrderRequest {
  QString businessName;
  QList<WantedItem> items;
};

// A prompt that orders or buys named things from a named business; none otherwise.
std::optional<OrderRequest> parseOrderRequest(const QString &prompt);

struct ShopProduct {
  QString id;  // the menu document's id
  QString name;
  qint64 priceKobo = 0;
};

// A verified business and the products it sells now.
struct Shop {
  QString businessId;
  QString businessName;
  QList<ShopProduct> products;
};

struct ProposedLine {
  QString productId;
  QString name;
  qint64 quantity = 1;
  qint64 unitKobo = 0;
};

struct ProposedOrder {
  QList<ProposedLine> lines;
  QStringList unmatched;  // asked for, but not sold there
  qint64 totalKobo() const;
};

// Each wanted item matched to the shop's product of the same name (ignoring case and plural "s"), else
// to the one whose name the wanted words contain or that contains them, the longest name winning.
ProposedOrder proposeOrder(const OrderRequest &request, const Shop &shop);

// Business names compared as people type them: case, apostrophes and spacing aside.
QString comparableName(const QString &name);

}  // namespace cloud::local::assistant
