/*
 * Builds the tool button's popup from one fixed table and swaps the console page when a row is
 * chosen. The table in entries() ties a tool to its label, icon, destination and page arguments;
 * the constructor turns its rows into actions, and open() looks the chosen tool up in it again to
 * make the route. The tool given at construction stays the current one: its row is checked and
 * disabled, and open() ignores it. Rows whose destination is not registered are disabled too.
 */
#include "app/admin/admin_tool_menu.h"

#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

#include "app/common/talvik_icons.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"
#include "kit/task.h"

using namespace Qt::StringLiterals;

namespace {

// The popup marks the current tool with a check mark at the end of its row, not in front of its icon.
class ToolPopup : public QMenu {
 public:
  static constexpr int mark = 18;
  explicit ToolPopup(QWidget *parent) : QMenu(parent) {
    setObjectName(u"adminToolPopup"_s);
    // Hides the style's own indicator; without this the current row could carry two marks.
    setStyleSheet(u"QMenu::indicator { width: 0px; height: 0px; image: none; }"_s);
  }
  // Widens the popup by 26, the 18 of the mark and 8 of gap, so that the mark has room beside the
  // longest label.
  QSize sizeHint() const override { return QMenu::sizeHint() + QSize(mark + 8, 0); }

 protected:
  void paintEvent(QPaintEvent *event) override {
    // Runs first, so that the mark is painted over the finished row.
    QMenu::paintEvent(event);
    for (QAction *a : actions()) {
      if (!a->isChecked()) continue;
      const QRect row = actionGeometry(a);
      // With row.right() at 199 the box starts at x = 169; vertically it is centred on the row.
      const QRect box(row.right() - 12 - mark, row.center().y() - mark / 2, mark, mark);
      QPainter p(this);
      p.drawPixmap(box, kit::Icons::pixmap(u"check"_s, kit::theme().colors.primary, mark, devicePixelRatioF()));
    }
  }
};

}  // namespace

QString toString(AdminTool tool) {
  static const char *const names[] = {"dashboard", "insights", "reports", "users", "accountDeletion",
                                      "businesses", "business", "businessPortfolio", "kesuBusinesses",
                                      "partners", "wallet", "pos", "drive", "learn", "observability",
                                      "broadcasts", "groups", "settings", "audit"};
  // Indexes by the enum's value, so the names must keep AdminTool's order and count; a tool added
  // to the enum alone would read a wrong name or run past the end.
  return u"AdminTool."_s + QLatin1String(names[int(tool)]);
}

const QList<AdminToolMenu::Entry> &AdminToolMenu::entries() {
  using namespace destination;
  // Built on the first call and kept, so references to its entries stay valid. An empty last field
  // passes no arguments; the other rows carry a typed value for their page, such as the payments
  // filter for Activity.
  static const QList<Entry> all{
      {AdminTool::dashboard, u"Dashboard"_s, u"dashboard"_s, adminDashboard, {}},
      {AdminTool::insights, u"Growth Insights"_s, u"trending_up"_s, adminInsights, {}},
      {AdminTool::reports, u"Reports"_s, u"flag"_s, adminReports, AdminReportsPage{}},
      {AdminTool::users, u"Users"_s, u"group"_s, adminUsers, {}},
      {AdminTool::accountDeletion, u"Deletion Requests"_s, u"person_off"_s, adminAccountDeletion, {}},
      {AdminTool::businesses, u"Businesses"_s, u"business"_s, adminBusinesses, {}},
      {AdminTool::business, u"Business Oversight"_s, u"storefront"_s, adminBusinessProfiles, AdminFilterPage{}},
      {AdminTool::businessPortfolio, u"Portfolio"_s, u"pie_chart"_s, adminBusinessPortfolio, {}},
      {AdminTool::kesuBusinesses, u"Kesu Businesses"_s, u"smart_toy"_s, adminKesuBusinesses, {}},
      {AdminTool::partners, u"Partners"_s, u"handshake"_s, adminPartners, {}},
      {AdminTool::wallet, u"Wallet"_s, u"account_balance_wallet"_s, adminWallet, {}},
      {AdminTool::pos, u"POS desk"_s, u"point_of_sale"_s, adminPos, {}},
      {AdminTool::drive, u"Talvik Ride"_s, u"local_taxi"_s, adminDrive, {}},
      {AdminTool::learn, u"Learning Center"_s, u"school"_s, adminLearn, {}},
      {AdminTool::observability, u"Activity"_s, u"monitor_heart"_s, adminObservability, AdminFilterPage{u"payments"_s}},
      {AdminTool::broadcasts, u"Broadcasts"_s, u"campaign"_s, adminBroadcasts, {}},
      {AdminTool::groups, u"Groups"_s, u"groups"_s, adminGroups, AdminFilterPage{}},
      {AdminTool::settings, u"Settings"_s, u"tune"_s, adminSettings, {}},
      {AdminTool::audit, u"Audit"_s, u"manage_search"_s, adminAudit, AdminFilterPage{}},
  };
  return all;
}

AdminToolMenu::AdminToolMenu(AdminTool current, QWidget *parent) : QToolButton(parent), tool(current) {
  setObjectName(u"adminToolMenu"_s);
  setToolTip(u"Switch admin tool"_s);
  setAccessibleName(u"Switch admin tool"_s);
  setIcon(TalvikIcons::icon(u"apps"_s, palette().color(QPalette::ButtonText)));
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  auto *menu = new ToolPopup(this);
  for (const Entry &e : entries()) {
    QAction *action = menu->addAction(TalvikIcons::icon(e.icon, palette().color(QPalette::Text)), e.label);
    action->setObjectName(e.destination);
    // A tool whose page this build lacks cannot be chosen.
    const bool mine = e.tool == tool;
    // The other rows stay uncheckable, so choosing one cannot leave a second mark in the menu.
    action->setCheckable(mine);
    action->setChecked(mine);
    action->setEnabled(!mine && Destinations::has(e.destination));
    const AdminTool chosen = e.tool;
    connect(action, &QAction::triggered, this, [this, chosen] { open(chosen); });
  }
  setMenu(menu);
}

void AdminToolMenu::open(AdminTool chosen) {
  if (chosen == tool) return;
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  for (const Entry &e : entries()) {
    if (e.tool != chosen) continue;
    auto route = Destinations::routeOrRecord(u"AdminToolMenu._open"_s, e.destination, e.arguments);
    // Without a route nothing is pushed and the present page stays.
    if (route) kit::detach(nav->pushReplacement<kit::Value>(std::move(route)), "AdminToolMenu._open");
    return;
  }
}
