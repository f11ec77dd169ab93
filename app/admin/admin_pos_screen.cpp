/*
 * Shows a header with the tool menu above empty space and registers the page's factory under its
 * destination during static initialisation.
 */
#include "app/admin/admin_pos_screen.h"

#include <QVBoxLayout>

#include "app/shell/navigation/destinations.h"
#include "app/admin/admin_tool_menu.h"
#include "app/common/page_header.h"

AdminPosScreen::AdminPosScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AdminPosScreen"));
  header = new PageHeader(QStringLiteral("POS desk"), this);
  header->addAction(new AdminToolMenu(AdminTool::pos, header));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

// Reads the label back from the header, which the constructor must have made, so no second copy
// can drift.
QString AdminPosScreen::title() const { return header->title(); }

namespace {
[[maybe_unused]] const bool adminPosScreenDestination = Destinations::add(
    destination::adminPos, [] { return new AdminPosScreen(); });
}  // namespace
