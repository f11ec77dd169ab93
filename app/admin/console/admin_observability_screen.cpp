/*
 * Shows four live record lists behind a tab bar, with one tab view alive in the holder at a time
 * apart from a replaced one awaiting deletion. The screen picks a maker function by tab index; the
 * maker pairs its wording with a set of rules and builds a MonitorTab for its record type. From
 * then on the tab runs itself: each list from the stream replaces the records, and refresh()
 * filters them by chip and search text into cards. Captions for the people involved are fetched
 * afterwards and trigger another refresh, so cards appear before their captions do.
 */
#include "app/admin/console/admin_observability_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_views.h"
#include "app/admin/console/admin_activity_cards.h"
#include "app/admin/console/admin_card_list.h"
#include "app/admin/console/admin_console_page.h"
#include "app/common/app_loading_states.h"
#include "app/shell/navigation/destinations.h"
#include "kit/stream.h"
#include "kit/ui/controls.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

// The comparison is exact and case-sensitive, so "Calls" opens on payments as well.
AdminObservabilityInitialTab observabilityTabNamed(const QString &name) {
  if (name == "messages"_L1) return AdminObservabilityInitialTab::messages;
  if (name == "calls"_L1) return AdminObservabilityInitialTab::calls;
  if (name == "notifications"_L1) return AdminObservabilityInitialTab::notifications;
  return AdminObservabilityInitialTab::payments;
}

namespace {

// The tab makers fill this by position, and ten of its members are strings in a row: a new one
// must go in at the same place in all four makers.
struct TabTexts {
  QString icon, loading, errorTitle, emptyTitle, emptyMessage, noMatchTitle, noMatchMessage, panelTitle, noun, searchLabel;
  QList<std::pair<QString, QString>> chips;  // value, label
};

// The frame every tab shares: its states, its filter panel and its card list.
class MonitorTabView : public QWidget {
 public:
  // Builds the widgets but doesn't call refresh(), which needs the pure virtual functions of the
  // derived class; MonitorTab's constructor calls it once they exist.
  MonitorTabView(const TabTexts &texts, QWidget *parent) : QWidget(parent), texts(texts) {
    setObjectName(u"monitorTab"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body = new AdminConsoleStates(this);
    outer->addWidget(body);
    body->setLoadingText(texts.loading);
    body->setEmpty({.icon = {texts.icon, &kit::ColorScheme::primary, 30}, .title = texts.emptyTitle, .message = texts.emptyMessage});
    listPage = new QWidget(body);
    auto *column = new QVBoxLayout(listPage);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);
    auto *panel = new QFrame(listPage);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setMaximumWidth(920);
    auto *panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(16, 14, 16, 14);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(texts.panelTitle, panel);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    titleRow->addWidget(title, 1);
    summary = new QLabel(panel);
    summary->setObjectName(u"monitorSummary"_s);
    kit::setThemedColor(summary, &kit::ColorScheme::primary);
    titleRow->addWidget(summary);
    panelColumn->addLayout(titleRow);
    search = new QLineEdit(panel);
    search->setObjectName(u"monitorSearch"_s);
    search->setPlaceholderText(texts.searchLabel);
    search->addAction(kit::Icons::icon(u"search"_s, palette().color(QPalette::PlaceholderText), 18), QLineEdit::LeadingPosition);
    panelColumn->addWidget(search);
    auto *chipBox = new QWidget(panel);
    auto *chipRow = new admin_groups::WrapLayout(chipBox, 8);
    for (const auto &[value, label] : texts.chips) {
      auto *chip = new kit::Chip(label, panel);
      chip->setObjectName(u"monitorFilter_"_s + value);
      chip->setCheckable(true);
      // Listens to clicked, which setChecked() doesn't emit, so refresh() can set the chips
      // without coming back here. Clicking the chip already selected unchecks it for a moment, and
      // refresh() checks it again.
      connect(chip, &QAbstractButton::clicked, this, [this, value] {
        selected = value;
        refresh();
      });
      chips << chip;
      chipRow->addWidget(chip);
    }
    panelColumn->addWidget(chipBox);
    column->addWidget(AdminConsolePage::centred(panel, 920, listPage, {16, 0, 16, 0}));
    list = new AdminCardList(920, listPage);
    list->setObjectName(u"monitorRecords"_s);
    column->addWidget(list, 1);
    noMatch = new AppEmptyState({.icon = {u"search_off"_s, &kit::ColorScheme::primary, 30},
                                 .title = texts.noMatchTitle,
                                 .message = texts.noMatchMessage},
                                listPage);
    column->addWidget(noMatch, 1);
    body->setContent(listPage);
    connect(search, &QLineEdit::textChanged, this, [this](const QString &text) {
      // Normalised once here, because matching() compares it with lower-cased text. A query of
      // spaces only becomes empty and filters nothing.
      query = text.trimmed().toLower();
      refresh();
    });
  }

  void fail(std::exception_ptr error) {
    body->showError(error, texts.errorTitle);
  }

 protected:
  // The cards of the records that match, and how many were received.
  virtual QList<AdminCardSpec> matching(qsizetype &received) = 0;
  // Asks about the received records before any filter, which tells "nothing has happened" from
  // "nothing matches".
  virtual bool hasRecords() const = 0;

  // The one place that brings the view in line with the records, the chip and the query; call it
  // after changing any of them.
  void refresh() {
    for (int i = 0; i < chips.size(); ++i) chips[i]->setChecked(texts.chips.at(i).first == selected);
    // Until the first list arrives only the chips are updated, so the loading text stays instead
    // of a false "no activity".
    if (!arrived) return;
    if (!hasRecords()) {
      body->showEmpty();
      return;
    }
    qsizetype received = 0;
    QList<AdminCardSpec> cards = matching(received);
    // Reads for example "3 of 50 messages": cards left after filtering, then records received.
    summary->setText(u"%1 of %2 %3"_s.arg(cards.size()).arg(received).arg(texts.noun));
    list->setVisible(!cards.isEmpty());
    noMatch->setVisible(cards.isEmpty());
    // The cards are moved away here, so their count and emptiness have to be read above this line.
    list->setCards(std::move(cards));
    body->showContent();
  }

  TabTexts texts;
  AdminConsoleStates *body;
  QWidget *listPage;
  QLabel *summary;
  QLineEdit *search;
  // Runs parallel to texts.chips: refresh() matches the two by index.
  QList<kit::Chip *> chips;
  AdminCardList *list;
  QWidget *noMatch;
  // Each tab's chips must include this value, or no chip is shown as checked at the start.
  QString selected = u"all"_s;
  QString query;
  // Set by the first list, even an empty one, and not cleared afterwards.
  bool arrived = false;
};

// What differs between record types, kept as functions so that one tab class serves all four. The
// makers fill the members by position, in this order.
template <class R>
struct TabRules {
  std::function<kit::Stream<QList<R>>()> watch;
  std::function<bool(const R &, const QString &)> passes;  // a chip value other than "all"
  std::function<QStringList(const R &)> searched;
  std::function<AdminCardSpec(const R &, const admin_activity::Captions &)> card;
};

// Has no Q_OBJECT, since Qt's meta-object compiler doesn't support class templates; it gets by
// with callbacks and virtual functions.
template <class R>
class MonitorTab : public MonitorTabView {
 public:
  MonitorTab(const TabTexts &texts, TabRules<R> rules, QWidget *parent) : MonitorTabView(texts, parent), rules(std::move(rules)) {
    // No list has arrived yet, so this only marks the "All" chip.
    refresh();
    try {
      // The parameter has been moved from and hides the member of the same name, hence
      // this->rules.
      subscription = this->rules.watch().listen(
          this, [this](const QList<R> &next) { received(next); }, [this](std::exception_ptr e) { fail(e); });
    } catch (...) {
      // Setting up the stream can throw before there is a listener to report to; the tab then
      // shows the same error state as for a failure in the stream.
      fail(std::current_exception());
    }
  }

 protected:
  bool hasRecords() const override { return !records.isEmpty(); }
  // Keeps the order in which the records arrived. Both filters must pass: with "failed" chosen and
  // "ab" typed, a payment needs that status and "ab" somewhere in its searched text.
  QList<AdminCardSpec> matching(qsizetype &received) override {
    received = records.size();
    QList<AdminCardSpec> out;
    for (const R &r : records) {
      // "all" is settled here, so the rules' passes function never has to know it.
      if (selected != "all"_L1 && !rules.passes(r, selected)) continue;
      // The fields are joined with spaces before the search, so a query such as "text sent" can
      // match across two neighbouring fields.
      if (!query.isEmpty() && !rules.searched(r).join(u' ').toLower().contains(query)) continue;
      out << rules.card(r, captions);
    }
    return out;
  }

 private:
  // Each list replaces the last one whole. It is shown first, with the captions known so far, and
  // only then are the new people looked up.
  void received(const QList<R> &next) {
    records = next;
    arrived = true;
    refresh();
    QStringList missing;
    for (const R &r : records)
      for (const QString &id : admin_activity::peopleOf(r))
        if (!id.trimmed().isEmpty() && !asked.contains(id)) {
          // Marked before the reading starts, so the next list doesn't ask again while it runs,
          // and a person met twice is asked for once: a, b, a gives a, b. The mark lasts as long
          // as the tab.
          asked.insert(id);
          missing << id;
        }
    if (missing.isEmpty()) return;
    // The lambda captures nothing on purpose of lifetime: parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    kit::detach(
        [](QPointer<MonitorTabView> self, MonitorTab *tab, QStringList ids) -> kit::Task<void> {
          auto reading = AdminService::peopleCaptions(ids);
          const QHash<QString, QString> found = co_await reading;
          // Switching tabs can delete this one during the wait. The raw tab pointer may be used
          // only after this check.
          if (!self) co_return;
          // Adds to the captions from earlier lookups, since this reading covers only the ids that
          // were new.
          tab->captions.insert(found);
          tab->refresh();
        }(QPointer<MonitorTabView>(this), this, missing),
        "AdminObservabilityScreen.captions");
  }

  TabRules<R> rules;
  QList<R> records;
  admin_activity::Captions captions;
  QSet<QString> asked;
  // Declared last and therefore destroyed first, ahead of the records and captions its callbacks
  // write to.
  kit::Subscription subscription;
};

// The chip values are compared with the record's type as stored, so "audio" must stay as it is
// though its label says "Voice". A type with no chip appears only under "All".
QWidget *messagesTab(QWidget *parent) {
  TabTexts t{u"chat_bubble"_s, u"Loading message activity..."_s, u"Could not load messages"_s, u"No message activity"_s,
             u"Recent chat messages will appear here."_s, u"No matching messages"_s, u"Adjust the search or type filter."_s,
             u"Message triage"_s, u"messages"_s, u"Search text, sender, chat, or message id"_s,
             {{u"all"_s, u"All"_s}, {u"text"_s, u"Text"_s}, {u"image"_s, u"Images"_s}, {u"video"_s, u"Videos"_s},
              {u"audio"_s, u"Voice"_s}, {u"document"_s, u"Documents"_s}, {u"location"_s, u"Locations"_s},
              {u"payment"_s, u"Payments"_s}, {u"poll"_s, u"Polls"_s}}};
  TabRules<AdminMessageRecord> rules{
      [] { return AdminService::watchRecentMessages(); },
      [](const AdminMessageRecord &r, const QString &v) { return r.type == v; },
      [](const AdminMessageRecord &r) { return QStringList{r.id, r.chatId, r.senderId, r.text, r.type, r.status}; },
      admin_activity::messageCard};
  return new MonitorTab<AdminMessageRecord>(t, std::move(rules), parent);
}

// Filters by exact status; a payment in a status other than the three listed is still found under
// "All".
QWidget *paymentsTab(QWidget *parent) {
  TabTexts t{u"receipt_long"_s, u"Loading payment activity..."_s, u"Could not load payments"_s, u"No payment activity"_s,
             u"Recent payment messages will appear here."_s, u"No matching payments"_s, u"Adjust the search or status filter."_s,
             u"Payment triage"_s, u"payment records"_s, u"Search reference, sender, chat, or message id"_s,
             {{u"all"_s, u"All"_s}, {u"pending"_s, u"Pending"_s}, {u"completed"_s, u"Completed"_s}, {u"failed"_s, u"Failed"_s}}};
  TabRules<AdminPaymentRecord> rules{
      [] { return AdminService::watchRecentPayments(); },
      [](const AdminPaymentRecord &r, const QString &v) { return r.paymentStatus == v; },
      [](const AdminPaymentRecord &r) {
        // The amount isn't among the searched fields, so typing a sum finds it only if it occurs
        // in one of these texts.
        return QStringList{r.id, r.chatId, r.senderId, r.text, r.paymentStatus, r.paymentKind, r.paymentReference};
      },
      admin_activity::paymentCard};
  return new MonitorTab<AdminPaymentRecord>(t, std::move(rules), parent);
}

QWidget *callsTab(QWidget *parent) {
  TabTexts t{u"call"_s, u"Loading call activity..."_s, u"Could not load calls"_s, u"No call activity"_s,
             u"Recent direct and group calls will appear here."_s, u"No matching calls"_s, u"Adjust the search or status filter."_s,
             u"Call triage"_s, u"call records"_s, u"Search channel, caller, receiver, chat, or call id"_s,
             {{u"all"_s, u"All"_s}, {u"started"_s, u"Started"_s}, {u"answered"_s, u"Answered"_s}, {u"ended"_s, u"Ended"_s},
              {u"missed"_s, u"Missed"_s}}};
  TabRules<AdminCallRecord> rules{
      [] { return AdminService::watchRecentCalls(); },
      [](const AdminCallRecord &r, const QString &v) { return r.status == v; },
      [](const AdminCallRecord &r) {
        // People are searched by id, not by the captions on their cards; a group call can also be
        // found by its group's name.
        return QStringList{r.callId, r.channelId, r.chatId, r.callerId, r.receiverId, r.status, r.groupName};
      },
      admin_activity::callCard};
  return new MonitorTab<AdminCallRecord>(t, std::move(rules), parent);
}

QWidget *notificationsTab(QWidget *parent) {
  TabTexts t{u"notifications_active"_s, u"Loading notifications..."_s, u"Could not load notifications"_s,
             u"No notification activity"_s, u"Recent delivery queue records will appear here."_s, u"No matching notifications"_s,
             u"Adjust the search or delivery filter."_s, u"Notification triage"_s, u"notification records"_s,
             u"Search user, chat, call, channel, or notification id"_s,
             {{u"all"_s, u"All"_s}, {u"pending"_s, u"Pending"_s}, {u"sent"_s, u"Sent"_s}}};
  // The filter rests on a flag, not a status text: whatever isn't sent counts as pending, so the
  // two chips together cover all records.
  TabRules<AdminNotificationRecord> rules{
      [] { return AdminService::watchRecentNotifications(); },
      [](const AdminNotificationRecord &r, const QString &v) { return v == "sent"_L1 ? r.sent : !r.sent; },
      [](const AdminNotificationRecord &r) {
        return QStringList{r.id, r.type, r.title, r.body, r.to, r.from, r.chatId, r.callId, r.channelId};
      },
      admin_activity::notificationCard};
  return new MonitorTab<AdminNotificationRecord>(t, std::move(rules), parent);
}

}  // namespace

// The tabs must be added in the order of AdminObservabilityInitialTab, because its values are used
// directly as tab indexes.
AdminObservabilityScreen::AdminObservabilityScreen(AdminObservabilityInitialTab initial, QWidget *parent)
    : AdminConsolePage(u"Activity Observability"_s, AdminTool::observability, parent) {
  setObjectName(u"AdminObservabilityScreen"_s);
  tabs = new QTabBar(this);
  tabs->setObjectName(u"monitorTabs"_s);
  tabs->setExpanding(true);
  const QColor ink = palette().color(QPalette::WindowText);
  tabs->addTab(kit::Icons::icon(u"chat_bubble"_s, ink, 18), u"Messages"_s);
  tabs->addTab(kit::Icons::icon(u"receipt_long"_s, ink, 18), u"Payments"_s);
  tabs->addTab(kit::Icons::icon(u"call"_s, ink, 18), u"Calls"_s);
  tabs->addTab(kit::Icons::icon(u"notifications_active"_s, ink, 18), u"Notifications"_s);
  addStrip(tabs);
  // Each tab shows its own loading, error and empty states.
  holder = new QStackedWidget(this);
  states()->setContent(holder);
  states()->showContent();
  tabs->setCurrentIndex(int(initial));
  // Needed even after setCurrentIndex: the change signal isn't connected yet, and for messages,
  // index 0, the bar wouldn't emit one anyway. Connecting last keeps the first tab from being
  // built twice.
  showTab(int(initial));
  connect(tabs, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
}

int AdminObservabilityScreen::currentTab() const { return tabs->currentIndex(); }

// Works in two passes when the bar is elsewhere: from tab 1, showTab(2) only moves the bar, whose
// signal calls showTab(2) again, and that call builds the view. Asking for the tab already shown
// rebuilds it.
void AdminObservabilityScreen::showTab(int index) {
  if (tabs->currentIndex() != index) {
    tabs->setCurrentIndex(index);  // comes back here through currentChanged
    return;
  }
  // A tab is made afresh each time it is shown: its search, filter and subscription start over.
  if (current) {
    // Removing a widget from the stack doesn't delete it. Deletion waits for the event loop, so
    // code of the old tab still on the call stack can finish.
    holder->removeWidget(current);
    current->deleteLater();
  }
  // Same order as the enum and the tab bar. A fifth tab needs an entry in all three places and a
  // higher upper bound in the clamp below.
  static const std::function<QWidget *(QWidget *)> makers[] = {messagesTab, paymentsTab, callsTab, notificationsTab};
  current = makers[std::clamp(index, 0, 3)](holder);
  holder->addWidget(current);
  holder->setCurrentWidget(current);
}

namespace {
// Registers the screen while the program's static objects are initialised. The constant exists
// only to run that call, and the page's filter text chooses the opening tab.
[[maybe_unused]] const bool adminObservabilityDestination = Destinations::add<destination::AdminFilterPage>(
    destination::adminObservability,
    [](const destination::AdminFilterPage &page) { return new AdminObservabilityScreen(observabilityTabNamed(page.filter)); });
}  // namespace
