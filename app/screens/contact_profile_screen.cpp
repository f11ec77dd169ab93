/*
 * Builds a profile page from a user model, with the display name in the header and rows for the
 * username and the about text where there is something to show.
 */
#include "app/screens/contact_profile_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/widgets/page_header.h"

ContactProfileScreen::ContactProfileScreen(UserModel user, QWidget *parent) : QWidget(parent), person(std::move(user)) {
  setObjectName(QStringLiteral("ContactProfileScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(person.safeDisplayName(), this));
  // The username can be absent or present but empty; both leave the row out, so no bare "@"
  // appears.
  if (person.username && !person.username->isEmpty()) {
    auto *handle = new QLabel(QStringLiteral("@") + *person.username, this);
    handle->setObjectName(QStringLiteral("profileUsername"));
    layout->addWidget(handle);
  }
  // Trimmed before the test, so a text of spaces alone adds no label.
  if (!person.about.trimmed().isEmpty()) {
    auto *about = new QLabel(person.about.trimmed(), this);
    about->setObjectName(QStringLiteral("profileAbout"));
    about->setWordWrap(true);
    layout->addWidget(about);
  }
  layout->addStretch(1);
}

namespace {
[[maybe_unused]] const bool contactProfileScreenDestination = Destinations::add<destination::ContactProfilePage>(
    destination::contactProfile, [](const destination::ContactProfilePage &p) { return new ContactProfileScreen(p.user); });
}  // namespace
