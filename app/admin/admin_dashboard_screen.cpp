/*
 * Builds a page with a titled header and tool menu over empty space, and registers a factory for
 * it with Destinations during static initialisation.
 */
#include "app/admin/admin_dashboard_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/admin/admin_tool_menu.h"
#include "app/common/page_header.h"

AdminDashboardScreen::AdminDashboardScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AdminDashboardScreen"));
  header = new PageHeader(QStringLiteral("Admin dashboard"), this);
  header->addAction(new AdminToolMenu(AdminTool::dashboard, header));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  // The stretch takes the spare height, so the header keeps to the top.
  layout->addStretch(1);
}

QString AdminDashboardScreen::title() const { return header->title(); }

namespace {
// The bool exists only so that its initialiser runs the registration.
[[maybe_unused]] const bool adminDashboardScreenDestination = Destinations::add(
    destination::adminDashboard, [] { return new AdminDashboardScreen(); });
}  // namespace
