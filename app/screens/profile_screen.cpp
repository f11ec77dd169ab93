/*
 * Lays out a header above empty space. The view picks the header's text, and the form decides
 * whether a back control is offered.
 */
#include "app/screens/profile_screen.h"

#include <QVBoxLayout>

#include "app/widgets/page_header.h"

ProfileScreen::ProfileScreen(ProfileView view, Form form, QWidget *parent) : QWidget(parent), shown(view) {
  setObjectName(QStringLiteral("ProfileScreen"));
  header = new PageHeader(view == ProfileView::settings ? QStringLiteral("Settings") : QStringLiteral("Profile"), this);
  header->setBackVisible(form == Form::page);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  // The stretch absorbs spare height, keeping the header at the top.
  layout->addStretch(1);
}

QString ProfileScreen::title() const { return header->title(); }
