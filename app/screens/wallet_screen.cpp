/*
 * Shows a titled header above empty space and registers a factory, so that opening the wallet
 * destination can create the screen.
 */
#include "app/screens/wallet_screen.h"

#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"

WalletScreen::WalletScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("WalletScreen"));
  header = new PageHeader(QStringLiteral("Wallet"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString WalletScreen::title() const { return header->title(); }

namespace {
// Registration is a side effect of initializing this otherwise unread bool, so no explicit setup
// call is needed.
[[maybe_unused]] const bool walletScreenDestination = Destinations::add(
    destination::wallet, [] { return new WalletScreen; });
}  // namespace
