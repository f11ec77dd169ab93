#pragma once
// The balance the workspace's wallet card shows: the server's businessWallets/{businessId}, or, for the
// user's own business before its business wallet is on, the personal wallet.

#include <QDateTime>
#include <QString>

#include <optional>

#include "kit/stream.h"
#include "kit/value.h"

struct KesuBusinessDrawer {
  qint64 balanceKobo = 0;
  qint64 heldKobo = 0;
  std::optional<QDateTime> updatedAt;
  bool isBusinessWallet = true;

  static KesuBusinessDrawer fromMap(const kit::Map &map, bool isBusinessWallet);
  qint64 availableKobo() const { return std::max<qint64>(0, balanceKobo - heldKobo); }
};

class KesuBusinessDrawerService {
 public:
  explicit KesuBusinessDrawerService(std::optional<QString> businessId = std::nullopt);
  // One listener; nothing is read until it listens.
  kit::Stream<KesuBusinessDrawer> watchDrawer() const;

 private:
  std::optional<QString> given;
};
