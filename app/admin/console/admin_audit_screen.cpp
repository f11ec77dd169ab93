/*
 * Shows the admin audit log as a live list of cards with counters, a search box and filter chips.
 * The constructor builds the widgets and then subscribes; each list that arrives is stored by
 * received and drawn by refresh. What is visible is derived in refresh from the records, the
 * query, the selected filter and the known names, so code that changes one of these has to call it
 * afterwards. Admin names are read separately by learnNames, and the cards are drawn again once
 * they arrive.
 */
#include "app/admin/console/admin_audit_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_views.h"
#include "app/admin/console/admin_audit_vocabulary.h"
#include "app/admin/console/admin_card_list.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

// The second value of each pair is the word admin_audit::passesFilter tests, so the two must
// agree: a word it doesn't know lets every record through. The order matters too, as refresh pairs
// chips with these entries by index.
const QList<std::pair<QString, QString>> &filterChips() {
  static const QList<std::pair<QString, QString>> chips{
      {u"All"_s, u"all"_s},           {u"Reports"_s, u"reports"_s},       {u"Profile corrections"_s, u"profile"_s},
      {u"Security resets"_s, u"security"_s}, {u"Deletion reviews"_s, u"deletion"_s}, {u"User targets"_s, u"users"_s},
      {u"Business reviews"_s, u"business"_s}};
  return chips;
}

AdminCardSpec cardOf(const AdminAuditRecord &r, const QHash<QString, QString> &names) {
  using namespace admin_look;
  const AdminAuditAction a = admin_audit::describe(r.action);
  // Empty until learnNames has brought the name in; the pill then shows a shortened id instead.
  const QString name = names.value(r.adminId);
  AdminCardSpec card;
  card.icon = a.icon;
  card.color = a.color;
  card.title = a.label;
  card.time = r.createdAt;
  card.status = {admin_audit::targetLabel(r), a.color};
  card.text = r.summary;
  card.pills = {{a.category, a.color},
                {r.adminId.isEmpty() ? u"Admin unavailable"_s : u"Admin "_s + (name.isEmpty() ? shortId(r.adminId) : name),
                 kit::theme().colors.primary},
                {r.targetId.isEmpty() ? u"Target unavailable"_s : u"Target "_s + shortId(r.targetId), kit::theme().colors.secondary}};
  // The full ids belong here because the pills above carry shortened ones, and an exact id is
  // needed to find a record elsewhere.
  card.details = {{u"Audit ID"_s, r.id, {}},
                  {u"Admin ID"_s, r.adminId, name},
                  {u"Target type"_s, r.targetType, {}},
                  {u"Target ID"_s, r.targetId, {}},
                  {u"Metadata"_s, admin_audit::metadataSummary(r.metadata), {}}};
  return card;
}

}  // namespace

// The filter is stored before the chips are made, so the matching one starts checked. A word that
// has no chip leaves them all unchecked and shows every record.
AdminAuditScreen::AdminAuditScreen(const QString &initialFilter, QWidget *parent)
    : AdminConsolePage(u"Admin Audit Log"_s, AdminTool::audit, parent), selected(initialFilter) {
  setObjectName(u"AdminAuditScreen"_s);
  states()->setLoadingText(u"Loading audit log..."_s);

  content = new QWidget(states());
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto *panel = new QFrame(content);
  panel->setObjectName(u"auditSearchPanel"_s);
  panel->setFrameShape(QFrame::StyledPanel);
  auto *panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(16, 14, 16, 14);
  panelColumn->setSpacing(8);
  auto *panelTitle = new QLabel(u"Search audit trail"_s, panel);
  QFont tf = panelTitle->font();
  tf.setPixelSize(16);
  tf.setWeight(QFont::DemiBold);
  panelTitle->setFont(tf);
  panelColumn->addWidget(panelTitle);
  counters = new QLabel(panel);
  counters->setObjectName(u"auditCounters"_s);
  kit::setThemedColor(counters, &kit::ColorScheme::onSurfaceVariant);
  panelColumn->addWidget(counters);
  auto *searchRow = new QHBoxLayout;
  search = new QLineEdit(panel);
  search->setObjectName(u"auditSearch"_s);
  search->setPlaceholderText(u"Search by admin, action, target, or note"_s);
  search->addAction(kit::Icons::icon(u"search"_s, palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
  searchRow->addWidget(search, 1);
  matchCount = new QLabel(panel);
  matchCount->setObjectName(u"auditMatchCount"_s);
  kit::setThemedColor(matchCount, &kit::ColorScheme::onSurfaceVariant);
  searchRow->addWidget(matchCount);
  panelColumn->addLayout(searchRow);
  auto *chipBox = new QWidget(panel);
  auto *chipRow = new admin_groups::WrapLayout(chipBox, 8);
  for (const auto &[label, value] : filterChips()) {
    auto *chip = new kit::Chip(label, panel);
    chip->setObjectName(u"auditFilter_"_s + value);
    chip->setCheckable(true);
    chip->setChecked(value == selected);
    // clicked fires for the user's action and not for setChecked, so refresh can set the chips
    // without calling back into setFilter.
    connect(chip, &QAbstractButton::clicked, this, [this, value] { setFilter(value); });
    chips << chip;
    chipRow->addWidget(chip);
  }
  panelColumn->addWidget(chipBox);
  column->addWidget(centred(panel, 980, content, {16, 12, 16, 0}));

  // The list and the two empty states share one column, and refresh keeps exactly one of them
  // visible.
  list = new AdminCardList(980, content);
  list->setObjectName(u"auditRecords"_s);
  column->addWidget(list, 1);
  emptyState = new AppEmptyState({.icon = {u"manage_search"_s, &kit::ColorScheme::primary, 30},
                                  .title = u"No audit records yet"_s,
                                  .message = u"Audited admin actions will appear here."_s},
                                 content);
  column->addWidget(emptyState, 1);
  noMatchState = new AppEmptyState({.icon = {u"search_off"_s, &kit::ColorScheme::primary, 30},
                                    .title = u"No matching audit records"_s,
                                    .message = u"Try an admin ID, action, target, or note."_s},
                                   content);
  column->addWidget(noMatchState, 1);
  states()->setContent(content);

  connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
    // The search in refresh is case-sensitive, so lowering the query relies on searchableText
    // being lower case as well.
    query = text.trimmed().toLower();
    refresh();
  });
  // Subscribing comes last because both callbacks use the widgets built above. An exception thrown
  // while subscribing ends in the same error view as one delivered by the stream.
  try {
    subscription = AdminService::watchAdminAudit().listen(
        this, [this](const QList<AdminAuditRecord> &next) { received(next); }, [this](std::exception_ptr e) { failed(e); });
  } catch (...) {
    failed(std::current_exception());
  }
}

AdminAuditScreen::~AdminAuditScreen() = default;

void AdminAuditScreen::setFilter(const QString &value) {
  selected = value;
  refresh();
}

void AdminAuditScreen::received(QList<AdminAuditRecord> next) {
  records = std::move(next);
  // Has to be set before refresh, which otherwise returns before drawing any cards. learnNames
  // follows, once the new records are stored, since it reads the ids from them.
  hasList = true;
  states()->showContent();
  refresh();
  learnNames();
}

void AdminAuditScreen::failed(std::exception_ptr error) {
  // Stops the stream so that a later list can't replace the error. When the constructor's catch
  // leads here, the subscription may still be default-constructed, so cancel has to accept that.
  subscription.cancel();
  states()->showError(error, u"Could not load audit log"_s, {}, u"auditError"_s);
}

void AdminAuditScreen::refresh() {
  // Done before the early return, so the chips follow the filter while the first list is still
  // loading. It also checks the current chip again after a click on it has switched it off.
  for (int i = 0; i < chips.size(); ++i) chips[i]->setChecked(filterChips().at(i).second == selected);
  if (!hasList) return;
  int reports = 0, support = 0, business = 0;
  shown.clear();
  QList<AdminCardSpec> cards;
  for (const AdminAuditRecord &r : records) {
    // Counted before the filter and the search, so the three counters describe the whole log while
    // the match count describes the view: 3 shown out of 120 reads "3 / 120". A bool adds 0 or 1.
    reports += admin_audit::isReportAction(r);
    support += admin_audit::isSupportAction(r);
    business += admin_audit::isBusinessAction(r);
    if (!admin_audit::passesFilter(r, selected)) continue;
    if (!query.isEmpty() && !r.searchableText().contains(query)) continue;
    shown << r;
    cards << cardOf(r, names);
  }
  counters->setText(u"%1 report actions | %2 support actions | %3 business actions"_s.arg(reports).arg(support).arg(business));
  matchCount->setText(u"%1 / %2"_s.arg(shown.size()).arg(records.size()));
  list->setCards(std::move(cards));
  list->setVisible(!shown.isEmpty());
  emptyState->setVisible(records.isEmpty());
  noMatchState->setVisible(!records.isEmpty() && shown.isEmpty());
}

// Ids are marked as asked before the read starts, so new lists arriving meanwhile don't request
// them again. An id whose read fails isn't retried by this screen and keeps its shortened form.
void AdminAuditScreen::learnNames() {
  QStringList missing;
  for (const AdminAuditRecord &r : records)
    if (!r.adminId.isEmpty() && !asked.contains(r.adminId)) {
      asked.insert(r.adminId);
      missing << r.adminId;
    }
  if (missing.isEmpty()) return;
  QPointer<AdminAuditScreen> self(this);
  // The pointer and the ids are parameters and not captures because a coroutine copies its
  // parameters into its own frame, while the lambda object is gone after this statement.
  kit::detach(
      [](QPointer<AdminAuditScreen> self, QStringList ids) -> kit::Task<void> {
        auto reading = AdminService::staffNames(ids);
        const QHash<QString, QString> found = co_await reading;
        // The screen may have been closed during the read. QPointer is then null, and no member
        // may be touched.
        if (!self) co_return;
        self->names.insert(found);
        self->refresh();
      }(self, missing),
      "AdminAuditScreen.names");
}

namespace {
// The registration runs as this constant is initialised at start-up; the constant itself is there
// just to hold the result.
[[maybe_unused]] const bool adminAuditDestination = Destinations::add<destination::AdminFilterPage>(
    destination::adminAudit, [](const destination::AdminFilterPage &page) { return new AdminAuditScreen(page.filter); });
}  // namespace
