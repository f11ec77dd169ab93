/*
 * Shows the "Add money" header above an empty body and registers the screen under its destination.
 */
#include "app/screens/add_money_screen.h"

#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"

AddMoneyScreen::AddMoneyScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AddMoneyScreen"));
  header = new PageHeader(QStringLiteral("Add money"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString AddMoneyScreen::title() const { return header->title(); }

namespace {
// Nothing reads the constant; its initialiser registers the factory during static initialisation.
[[maybe_unused]] const bool addMoneyScreenDestination = Destinations::add(
    destination::addMoney, [] { return new AddMoneyScreen; });
}  // namespace
