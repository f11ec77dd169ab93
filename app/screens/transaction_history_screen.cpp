/*
 * Shows a titled header above empty space, and registers a factory for itself so the screen can be
 * opened by destination.
 */
#include "app/screens/transaction_history_screen.h"

#include <QVBoxLayout>

#include "app/widgets/page_header.h"

TransactionHistoryScreen::TransactionHistoryScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TransactionHistoryScreen"));
  header = new PageHeader(QStringLiteral("Transaction history"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString TransactionHistoryScreen::title() const { return header->title(); }

#include "app/services/destinations.h"

namespace {
// The bool exists so that add() runs during static initialization; the factory makes a new,
// parentless screen per call.
[[maybe_unused]] const bool transactionHistoryDestination = Destinations::add(
    destination::transactionHistory, [] { return new TransactionHistoryScreen; });
}  // namespace
