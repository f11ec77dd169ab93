/*
 * Shows a titled header above empty space and ties the screen to its wallet history destination
 * through a factory registered at static initialization.
 */
#include "app/screens/wallet_history_screen.h"

#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"

WalletHistoryScreen::WalletHistoryScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WalletHistoryScreen"));
  header = new PageHeader(QStringLiteral("Wallet history"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString WalletHistoryScreen::title() const { return header->title(); }

namespace {
// Nothing reads this bool; initializing it is what performs the registration.
[[maybe_unused]] const bool walletHistoryScreenDestination = Destinations::add(
    destination::walletHistory, [] { return new WalletHistoryScreen(); });
}  // namespace
