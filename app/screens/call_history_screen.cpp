/*
 * Shows the "Calls" header above an empty body and registers the screen under its destination.
 */
#include "app/screens/call_history_screen.h"

#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"

CallHistoryScreen::CallHistoryScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CallHistoryScreen"));
  header = new PageHeader(QStringLiteral("Calls"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString CallHistoryScreen::title() const { return header->title(); }

namespace {
// The constant exists for its initialiser, which adds the factory while static objects are set up.
[[maybe_unused]] const bool callHistoryScreenDestination = Destinations::add(
    destination::callHistory, [] { return new CallHistoryScreen(); });
}  // namespace
