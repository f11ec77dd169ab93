/*
 * Builds the staff page for looking over group chats and keeps it current from two live lists, the
 * groups and their join requests. Groups drive the page state: an error, a missing list or an
 * empty list each replaces the content, while a failure of the requests only changes a text and
 * drops the pills. Search text, filter and picked group are kept as members, and a change to one
 * of them ends in renderContent(), which rebuilds counts, rows and detail from the loaded data
 * without fetching. The widgets must exist before the two listeners start, because their callbacks
 * write to them.
 */
#include "app/admin/people/admin_groups_screen.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_detail.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace groups_screen {

// Pixels. The list sits beside the detail once the area is 820 wide; at exactly that width the
// detail gets 820 - 380 - 16 of spacing = 424.
constexpr int pageWidth = 1100;
constexpr int sideBySide = 820;
constexpr int listWidth = 380;

// Paired by index with AdminGroupsScreen::filters(): the chip loop reads both at the same
// position, so an entry added, removed or moved in one list needs the same change in the other.
const QStringList filterLabels{u"All"_s, u"Pending joins"_s, u"Active invites"_s, u"Inactive invites"_s, u"Large groups"_s};

// Registers the page while the program's statics are initialised. The value itself is never read;
// the call is made for its effect, hence maybe_unused.
[[maybe_unused]] const bool adminGroupsDestination = Destinations::add<destination::AdminFilterPage>(
    destination::adminGroups, [](const destination::AdminFilterPage &page) { return new AdminGroupsScreen(page.filter); });

}  // namespace groups_screen



// These values are what passes() compares against, apart from "all", which has no branch there and
// falls through to accepting each group. An unknown value does the same, but leaves no chip
// selected.
const QStringList &AdminGroupsScreen::filters() {
  static const QStringList values{u"all"_s, u"pending"_s, u"active_invites"_s, u"inactive_invites"_s, u"large"_s};
  return values;
}

AdminGroupsScreen::AdminGroupsScreen(QString initialFilter, QWidget *parent)
    : AdminConsolePage(u"Group Oversight"_s, AdminTool::groups, parent), admin(std::make_unique<AdminService>()),
      selectedFilter(std::move(initialFilter)) {
  setObjectName(u"AdminGroupsScreen"_s);
  states()->setLoadingText(u"Loading groups..."_s);
  states()->setEmpty({kit::ThemedIcon(u"groups"_s, &kit::ColorScheme::primary), u"No groups found"_s,
                      u"Created group chats will appear here."_s});
  QVBoxLayout *column = states()->useColumn(groups_screen::pageWidth);
  content = states()->column();

  // The search panel.
  auto *panel = new QFrame(content);
  panel->setObjectName(u"groupSearchPanel"_s);
  panel->setFrameShape(QFrame::StyledPanel);
  auto *panelColumn = new QVBoxLayout(panel);
  panelColumn->setSpacing(10);
  auto *title = new QLabel(u"Find groups"_s, panel);
  title->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  panelColumn->addWidget(title);
  countsLine = new QLabel(panel);
  countsLine->setObjectName(u"groupCounts"_s);
  panelColumn->addWidget(countsLine);
  auto *searchRow = new QHBoxLayout;
  search = new QLineEdit(panel);
  search->setObjectName(u"groupSearch"_s);
  search->setPlaceholderText(u"Search by group, chat, creator, or invite code"_s);
  search->setAccessibleName(u"Search by group, chat, creator, or invite code"_s);
  auto *lens = search->addAction(QIcon(), QLineEdit::LeadingPosition);
  kit::Icons::showThemed(lens, kit::ThemedIcon(u"search"_s, &kit::ColorScheme::onSurfaceVariant, 20));
  searchRow->addWidget(search, 1);
  searchCount = new QLabel(panel);
  searchCount->setObjectName(u"groupSearchCount"_s);
  kit::setThemedColor(searchCount, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  searchRow->addWidget(searchCount);
  panelColumn->addLayout(searchRow);
  // A new search drops the picked group, so the detail moves to the first match. Text of blanks
  // only trims to an empty query, which means no search.
  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    query = text.trimmed().toLower();
    selectedGroupId.clear();
    renderContent();
  });
  auto *chipRow = new QWidget(panel);
  auto *wrap = new admin_groups::WrapLayout(chipRow, 8);
  for (int i = 0; i < filters().size(); ++i) {
    auto *chip = new kit::Chip(groups_screen::filterLabels.at(i), chipRow);
    chip->setObjectName(u"groupFilter:"_s + filters().at(i));
    chip->setCheckable(true);
    const QString value = filters().at(i);
    // The value is captured by copy because it is local to one turn of the loop, while the click
    // comes long after.
    connect(chip, &QAbstractButton::clicked, this, [this, value] { setFilter(value); });
    wrap->addWidget(chip);
    chips << chip;
  }
  panelColumn->addWidget(chipRow);
  column->addWidget(panel);

  // The list beside or above the detail.
  layoutArea = new QWidget(content);
  // The breakpoint depends on the width of this area, not of the window, so its own resize events
  // are watched; see eventFilter().
  layoutArea->installEventFilter(this);
  split = new QBoxLayout(QBoxLayout::LeftToRight, layoutArea);
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(16);
  listBox = new QFrame(layoutArea);
  listBox->setObjectName(u"groupListBox"_s);
  static_cast<QFrame *>(listBox)->setFrameShape(QFrame::StyledPanel);
  auto *listColumn = new QVBoxLayout(listBox);
  listColumn->setContentsMargins(0, 0, 0, 0);
  list = new admin_groups::RowList(64, listBox);
  list->setObjectName(u"groupList"_s);
  // The id is taken out of the index as a string before pickGroup() runs, since that rebuilds the
  // model and leaves the index stale.
  connect(list, &QListView::clicked, this,
          [this](const QModelIndex &index) { pickGroup(index.data(admin_groups::IdRole).toString()); });
  listColumn->addWidget(list);
  split->addWidget(listBox, 0, Qt::AlignTop);
  detailPane = new GroupDetail(layoutArea);
  split->addWidget(detailPane, 1, Qt::AlignTop);
  column->addWidget(layoutArea);

  noMatch = new AppEmptyState({kit::ThemedIcon(u"search_off"_s, &kit::ColorScheme::primary), u"No matching groups"_s,
                               u"Try a group name, description, chat ID, creator ID, or invite code."_s},
                              content);
  noMatch->setObjectName(u"groupNoMatch"_s);
  column->addWidget(noMatch);
  column->addStretch(1);

  // Each delivery replaces the whole list and clears an earlier error. An error keeps the old list
  // in memory, but render() checks the error first, so it hides the groups until the next
  // delivery.
  groupsSub = AdminService::watchGroups().listen(
      this,
      [this](const QList<AdminGroupRecord> &loaded) {
        groups = loaded;
        groupsError = nullptr;
        render();
      },
      [this](std::exception_ptr e) {
        groupsError = e;
        render();
      });
  // Requests may arrive before the groups. They are then only stored, and the first render with
  // groups picks them up.
  requestsSub = AdminService::watchGroupJoinRequests().listen(
      this,
      [this](const QList<AdminGroupJoinRequestRecord> &loaded) {
        requests = loaded;
        requestState = Requests::loaded;
        if (groups) renderContent();
      },
      [this](std::exception_ptr) {
        // Old requests are dropped on failure, so no stale pending counts remain: rows lose their
        // pills and the "pending" filter matches nothing, while the groups themselves stay usable.
        requests.clear();
        requestState = Requests::failed;
        if (groups) renderContent();
      });
  render();
}

// Defined here, where AdminService is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
AdminGroupsScreen::~AdminGroupsScreen() = default;

// The order of the checks matters: error before missing list, since a first load that fails leaves
// both true and would otherwise show loading forever.
void AdminGroupsScreen::render() {
  if (groupsError) {
    states()->showError(groupsError, u"Could not load groups"_s);
    return;
  }
  if (!groups) {
    states()->showLoading();
    return;
  }
  if (groups->isEmpty()) {
    states()->showEmpty();
    return;
  }
  states()->showContent();
  renderContent();
}

// Search and filter must both hold. The query is already lower-cased and contains() is
// case-sensitive, so it can only match lower-case text in searchableText().
bool AdminGroupsScreen::passes(const AdminGroupRecord &group) const {
  if (!query.isEmpty() && !group.searchableText().contains(query)) return false;
  if (selectedFilter == "pending"_L1) return pendingFor(group.id) > 0;
  if (selectedFilter == "active_invites"_L1) return group.inviteEnabled;
  if (selectedFilter == "inactive_invites"_L1) return !group.inviteEnabled;
  if (selectedFilter == "large"_L1) return group.isLarge();
  return true;
}

// Adds each comparison as 0 or 1. It scans all requests for every call, and the "pending" filter
// and the row pills call it once per group.
qint64 AdminGroupsScreen::pendingFor(const QString &groupId) const {
  qint64 n = 0;
  for (const AdminGroupJoinRequestRecord &r : requests) n += r.chatId == groupId && r.status == "pending"_L1;
  return n;
}

QList<AdminGroupRecord> AdminGroupsScreen::listedGroups() const {
  QList<AdminGroupRecord> out;
  if (!groups) return out;
  for (const AdminGroupRecord &g : *groups)
    if (passes(g)) out << g;
  return out;
}

// A picked group is looked up among all loaded groups, not just the listed ones, so it stays in
// the detail when a live update moves it out of the filter. If nothing is picked, or the picked
// group is gone, the first listed group stands in.
std::optional<AdminGroupRecord> AdminGroupsScreen::shownGroup() const {
  if (!groups) return std::nullopt;
  if (!selectedGroupId.isEmpty())
    for (const AdminGroupRecord &g : *groups)
      if (g.id == selectedGroupId) return g;
  const QList<AdminGroupRecord> listed = listedGroups();
  if (listed.isEmpty()) return std::nullopt;
  return listed.first();
}

// The picked group is cleared because it may not pass the new filter; the detail then follows the
// first listed row.
void AdminGroupsScreen::setFilter(const QString &value) {
  selectedFilter = value;
  selectedGroupId.clear();
  renderContent();
}

void AdminGroupsScreen::pickGroup(const QString &groupId) {
  selectedGroupId = groupId;
  renderContent();
}

// Chips are marked before the early return, so a filter set while the groups are still loading is
// already shown on its chip.
void AdminGroupsScreen::renderContent() {
  for (int i = 0; i < chips.size(); ++i) chips[i]->setSelected(filters().at(i) == selectedFilter);
  if (!groups || groups->isEmpty()) return;

  // These totals cover all loaded groups and requests, whatever the search or filter. Three
  // groups, two with invites on, and one pending request give "1 pending join requests | 2 active
  // invites | 1 inactive invites".
  qint64 active = 0, inactive = 0, pending = 0;
  for (const AdminGroupRecord &g : *groups) (g.inviteEnabled ? active : inactive) += 1;
  for (const AdminGroupJoinRequestRecord &r : requests) pending += r.status == "pending"_L1;
  QString requestPart;
  if (requestState == Requests::failed)
    requestPart = u"Join requests unavailable"_s;
  else if (requestState == Requests::loading)
    requestPart = u"Loading join requests..."_s;
  else
    requestPart = u"%1 pending join requests"_s.arg(pending);
  countsLine->setText(requestPart + u" | %1 active invites | %2 inactive invites"_s.arg(active).arg(inactive));
  if (requestState == Requests::failed)
    kit::setThemedColor(countsLine, &kit::ColorScheme::error, u"font-size:12px;"_s);
  else
    kit::setThemedColor(countsLine, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);

  const QList<AdminGroupRecord> listed = listedGroups();
  // Listed over loaded: 5 groups of which 2 pass read "2 / 5".
  searchCount->setText(u"%1 / %2"_s.arg(listed.size()).arg(groups->size()));
  const std::optional<AdminGroupRecord> shown = shownGroup();

  QStandardItemModel *rows = list->rows();
  // Rows are rebuilt from scratch each time, so the highlight is worked out again from the shown
  // group's id instead of being carried over.
  rows->clear();
  for (const AdminGroupRecord &g : listed) {
    auto *item = new QStandardItem;
    item->setData(g.groupName.trimmed().isEmpty() ? u"Unnamed group"_s : g.groupName, admin_groups::TitleRole);
    item->setData(u"%1 members | %2 admins"_s.arg(g.memberCount).arg(g.adminCount), admin_groups::SubtitleRole);
    item->setData(u"groups"_s, admin_groups::IconRole);
    const qint64 waiting = pendingFor(g.id);
    // A row gets either the pill or the chevron, as both are drawn at the right end.
    if (waiting > 0) {
      item->setData(u"%1 pending"_s.arg(waiting), admin_groups::PillRole);
      item->setData(admin_groups::amber, admin_groups::PillColourRole);
    } else {
      item->setData(true, admin_groups::ChevronRole);
    }
    item->setData(shown && shown->id == g.id, admin_groups::HighlightRole);
    item->setData(g.id, admin_groups::IdRole);
    rows->appendRow(item);
  }
  // The list does not scroll by itself, so its height has to be refitted after the rows change.
  list->fitRows();

  const bool any = !listed.isEmpty();
  layoutArea->setVisible(any);
  noMatch->setVisible(!any);
  if (any && shown) detailPane->setGroup(*shown, requests);
  applyWidth();
}

// Called after each content render and on each resize of the area, so it must give the same result
// when repeated.
void AdminGroupsScreen::applyWidth() {
  const bool wide = layoutArea->width() >= groups_screen::sideBySide;
  split->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (wide) {
    listBox->setFixedWidth(groups_screen::listWidth);
  } else {
    // setFixedWidth() sets both the minimum and the maximum; both have to be undone, or the
    // stacked list would stay 380 wide.
    listBox->setMinimumWidth(0);
    listBox->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

// Only reacts to the resize and passes the event on, so the area still handles it as usual.
bool AdminGroupsScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == layoutArea && event->type() == QEvent::Resize) applyWidth();
  return QWidget::eventFilter(watched, event);
}
