/*
 * Puts a header with the tool menu, opened on the drive entry, at the top of an otherwise empty
 * page, and registers the page's factory during static initialisation.
 */
#include "app/admin/admin_drive_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/admin/admin_tool_menu.h"
#include "app/common/page_header.h"

AdminDriveScreen::AdminDriveScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AdminDriveScreen"));
  header = new PageHeader(QStringLiteral("Ride admin"), this);
  header->addAction(new AdminToolMenu(AdminTool::drive, header));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString AdminDriveScreen::title() const { return header->title(); }

namespace {
// The factory passes no parent, so the screen has no owner until its caller gives it one.
[[maybe_unused]] const bool adminDriveScreenDestination = Destinations::add(
    destination::adminDrive, [] { return new AdminDriveScreen(); });
}  // namespace
