/*
 * Builds a page of a header above empty stretch; title() asks the header for its text, so the
 * screen keeps no second copy.
 */
#include "app/screens/discover_people_screen.h"

#include <QVBoxLayout>

#include "app/widgets/page_header.h"

DiscoverPeopleScreen::DiscoverPeopleScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DiscoverPeopleScreen"));
  header = new PageHeader(QStringLiteral("Find people"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString DiscoverPeopleScreen::title() const { return header->title(); }
