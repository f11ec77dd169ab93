/*
 * Shows staff a live queue of user reports, narrows it by status and reason, and lets them close a
 * report or act on its author or content. The constructor subscribes to the service's stream; each
 * list that arrives is stored and handed to redraw(), which refreshes the filter panel, filters
 * the list and lays out the cards. A card's button starts a coroutine that asks in a dialog, marks
 * the report busy, awaits the server call and redraws. The coroutines do not edit the stored list,
 * so a report's new status appears only when the stream delivers it.
 */
#include "app/admin/people/admin_reports_screen.h"

#include <QFrame>
#include <QSet>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_views.h"
#include "app/admin/people/admin_moderation_kit.h"
#include "app/common/app_loading_states.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_reports_view {

// Fixed here instead of read from the theme, so the resolved and dismissed pills keep these shades
// under any theme.
const QColor consoleGreen(0xFF1F9D55);
const QColor consoleBlue(0xFF2563EB);

// One report reason. The value is what a report stores and what the filter compares; chip is the
// filter's wording and card the report's. The two wordings differ only for inappropriate_content:
// "Inappropriate" on the chip, "Inappropriate content" on the card.
struct ReasonEntry {
  QString value;
  QString chip;
  QString card;
};

// The row order is the order of the reason chips, after "All". reasonLabel() reads the same rows,
// so a reason added here gets both its chip and its card text.
const QList<ReasonEntry> &reasonTable() {
  static const QList<ReasonEntry> table{{u"spam"_s, u"Spam"_s, u"Spam"_s},
                                        {u"harassment"_s, u"Harassment"_s, u"Harassment"_s},
                                        {u"scam_or_fraud"_s, u"Scam or fraud"_s, u"Scam or fraud"_s},
                                        {u"inappropriate_content"_s, u"Inappropriate"_s, u"Inappropriate content"_s},
                                        {u"other"_s, u"Other"_s, u"Other"_s}};
  return table;
}

// An empty or unknown status falls through to the neutral outline colour, to go with the "Unknown"
// or raw wording that titleCase() gives the same pill.
QColor statusColour(const QString &status) {
  const kit::ThemeData &t = kit::theme();
  if (status == "open"_L1) return t.colors.error;
  if (status == "resolved"_L1) return consoleGreen;
  if (status == "dismissed"_L1) return consoleBlue;
  return t.colors.outline;
}

QLabel *strongText(const QString &text, int pixelSize, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setBold(true);
  label->setFont(f);
  return label;
}

// The name is both the object name and the style selector, so it must be valid as a style sheet
// id. The selector also keeps the border off the contents: QLabel derives from QFrame, and a bare
// QFrame rule would draw a box round each label inside.
QFrame *outlinedBox(const QString &name, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(name);
  kit::setThemedStyleSheet(box, [name](const kit::ThemeData &t) {
    return u"QFrame#%1 { border: 1px solid %2; border-radius: 14px; background: %3; }"_s.arg(
        name, t.colors.outlineVariant.name(), t.colors.surface.name());
  });
  return box;
}

// Label over a selectable value; "Unavailable" for an empty one.
QWidget *detailTile(const QString &label, const QString &value, QWidget *parent) {
  auto *tile = new QWidget(parent);
  tile->setObjectName(u"detailTile"_s);
  tile->setProperty("label", label);
  auto *v = new QVBoxLayout(tile);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(admin_moderation::mutedText(label, tile, 12));
  // The test trims but the display does not: a value of only spaces reads "Unavailable", while any
  // other is shown exactly as stored, ready to be selected and copied.
  auto *shown = new QLabel(value.trimmed().isEmpty() ? u"Unavailable"_s : value, tile);
  shown->setObjectName(u"detailValue"_s);
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(shown);
  return tile;
}

// Tiles one to a row, or two to a row from 680 wide.
class DetailGrid : public QWidget {
 public:
  explicit DetailGrid(QWidget *parent) : QWidget(parent), grid(new QGridLayout(this)) {
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
  }
  // Lays out again after each tile. The width may not be final while the card is being built;
  // resizeEvent() corrects the columns once it is.
  void add(QWidget *tile) {
    tiles << tile;
    place();
  }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QWidget::resizeEvent(event);
    const int want = width() >= 680 ? 2 : 1;
    // Tiles move only when the column count changes, so going from 700 to 800 wide does nothing
    // here, while going from 679 to 680 lays them out again.
    if (want != columns) place();
  }

 private:
  // Takes the tiles out of the grid and puts them back in the order they were added. With two
  // columns the fourth tile, index 3, lands in row 1, column 1; with one column it lands in row 3.
  void place() {
    columns = width() >= 680 ? 2 : 1;
    for (QWidget *t : tiles) grid->removeWidget(t);
    for (int i = 0; i < tiles.size(); ++i) grid->addWidget(tiles[i], i / columns, i % columns);
  }
  QGridLayout *grid;
  QList<QWidget *> tiles;
  int columns = 1;
};

QWidget *contextBox(const QString &label, const QString &text, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(u"contextBox"_s);
  box->setProperty("label", label);
  kit::setThemedStyleSheet(box, [](const kit::ThemeData &t) {
    // The tint is the primary colour at 5% opacity. It has to be written as HexArgb, because plain
    // name() leaves out the alpha and would give a solid primary background.
    QColor tint = t.colors.primary;
    tint.setAlphaF(0.05);
    return u"QFrame#contextBox { border: 1px solid %1; border-radius: 10px; background: %2; }"_s.arg(
        t.colors.outlineVariant.name(), tint.name(QColor::HexArgb));
  });
  auto *v = new QVBoxLayout(box);
  v->setContentsMargins(12, 10, 12, 10);
  v->addWidget(admin_moderation::mutedText(label, box, 12));
  auto *value = new QLabel(text, box);
  value->setObjectName(u"contextText"_s);
  value->setWordWrap(true);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(value);
  return box;
}

// The red flag colours both icon and text with the theme's error colour; it marks the buttons for
// removing content and suspending the author.
QPushButton *cardButton(const QString &name, const QString &text, const QString &icon, bool red, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(name);
  // Outlined beside the filled "Resolve", so that their words and icons stand on the card itself.
  kit::setButtonVariant(b, kit::ButtonVariant::Outlined);
  kit::Icons::showThemed(b, {icon, red ? kit::ThemeColor(&kit::ColorScheme::error) : kit::ThemeColor(&kit::ColorScheme::primary), 18});
  if (red) kit::setThemedColor(b, &kit::ColorScheme::error);
  return b;
}

// What a card's buttons call, so that reportCard() needs no access to the screen. close takes
// "resolved" or "dismissed"; act takes "remove_content", "warn" or "suspend".
struct CardActions {
  std::function<void(const QString &outcome)> close;
  std::function<void(const QString &action)> act;
};

// Builds the whole card for one report in one busy state; nothing in it updates later, so a change
// needs a new card. The button handlers copy the callbacks out of actions, which lets the caller's
// struct go out of scope once this returns.
QWidget *reportCard(const AdminReport &r, bool busy, const CardActions &actions, QWidget *parent) {
  QFrame *card = outlinedBox(u"reportCard"_s, parent);
  card->setProperty("reportId", r.id);
  card->setProperty("busy", busy);
  auto *v = new QVBoxLayout(card);
  v->setContentsMargins(16, 16, 16, 16);
  v->setSpacing(12);

  auto *top = new QHBoxLayout;
  top->setSpacing(12);
  auto *flag = new QLabel(card);
  flag->setFixedSize(40, 40);
  flag->setAlignment(Qt::AlignCenter);
  // A radius of 20 on a 40 by 40 label makes the tinted background a circle.
  kit::setThemedStyleSheet(flag, [](const kit::ThemeData &t) {
    QColor tint = t.colors.error;
    tint.setAlphaF(0.12);
    return u"QLabel { background: %1; border-radius: 20px; }"_s.arg(tint.name(QColor::HexArgb));
  });
  kit::Icons::showThemed(flag, u"flag"_s, &kit::ColorScheme::error, 22);
  top->addWidget(flag);
  auto *names = new QVBoxLayout;
  names->setSpacing(2);
  QLabel *title = strongText(AdminReportsScreen::cardTitle(r), 16, card);
  title->setObjectName(u"reportTitle"_s);
  names->addWidget(title);
  QLabel *reason = admin_moderation::mutedText(AdminReportsScreen::reasonLabel(r.reason), card);
  reason->setObjectName(u"reportReason"_s);
  names->addWidget(reason);
  top->addLayout(names, 1);
  top->addWidget(admin_moderation::statusPill(AdminReportsScreen::titleCase(r.status), statusColour(r.status), card), 0, Qt::AlignTop);
  v->addLayout(top);

  auto *grid = new DetailGrid(card);
  grid->add(detailTile(u"Report ID"_s, r.id, grid));
  grid->add(detailTile(u"Created"_s, r.createdAt, grid));
  // Chat, message id and message type are left out when empty, since many reports concern no
  // message. The other tiles stay and read "Unavailable", so a missing reporter or reported user
  // is noticed.
  if (!r.chatId.isEmpty()) grid->add(detailTile(u"Chat ID"_s, r.chatId, grid));
  grid->add(detailTile(u"Reporter"_s, r.reporterId, grid));
  grid->add(detailTile(u"Reported user"_s, r.reportedUserId, grid));
  if (!r.messageId.isEmpty()) grid->add(detailTile(u"Message ID"_s, r.messageId, grid));
  if (!r.messageType.isEmpty()) grid->add(detailTile(u"Message type"_s, r.messageType, grid));
  v->addWidget(grid);

  if (!r.messagePreview.isEmpty()) v->addWidget(contextBox(u"Message preview"_s, r.messagePreview, card));
  if (!r.details.isEmpty()) v->addWidget(contextBox(u"Reporter details"_s, r.details, card));
  // Any status but "open", an empty one included, ends the card here: it shows the closing note if
  // there is one and offers no buttons.
  if (r.status != "open"_L1) {
    if (!r.resolution.isEmpty()) v->addWidget(contextBox(u"Outcome"_s, r.resolution, card));
    return card;
  }

  auto *buttonRow = new QWidget(card);
  auto *row = new admin_groups::WrapLayout(buttonRow, 8);
  row->setAlignEnd(true);
  QList<QPushButton *> buttons;
  if (r.hasContent()) {
    QPushButton *remove = cardButton(u"removeContent"_s, u"Remove content"_s, u"delete"_s, true, card);
    QObject::connect(remove, &QPushButton::clicked, card, [a = actions.act] { a(u"remove_content"_s); });
    buttons << remove;
  }
  // Warning and suspending need someone to act on, so both buttons depend on a reported user id.
  // Dismiss and Resolve are offered on every open report.
  if (!r.reportedUserId.isEmpty()) {
    QPushButton *warn = cardButton(u"warnAuthor"_s, u"Warn author"_s, u"warning"_s, false, card);
    QObject::connect(warn, &QPushButton::clicked, card, [a = actions.act] { a(u"warn"_s); });
    QPushButton *suspend = cardButton(u"suspendAuthor"_s, u"Suspend author"_s, u"pause"_s, true, card);
    QObject::connect(suspend, &QPushButton::clicked, card, [a = actions.act] { a(u"suspend"_s); });
    buttons << warn << suspend;
  }
  QPushButton *dismiss = cardButton(u"dismissReport"_s, u"Dismiss"_s, u"close"_s, false, card);
  QObject::connect(dismiss, &QPushButton::clicked, card, [c = actions.close] { c(u"dismissed"_s); });
  buttons << dismiss;
  auto *resolve = new BusyButton(u"Resolve"_s, card);
  resolve->setObjectName(u"resolveReport"_s);
  resolve->setDefault(true);
  kit::Icons::showThemed(resolve, {u"check"_s, &kit::ColorScheme::onPrimary, 18});
  QObject::connect(resolve, &QPushButton::clicked, card, [c = actions.close] { c(u"resolved"_s); });
  if (busy) {
    resolve->setLabel(u"Saving..."_s);
    resolve->setBusy(true, u"Saving..."_s);
  }
  buttons << resolve;
  // While a decision is being saved the whole row is disabled, not just Resolve, so a second
  // decision cannot be started from the same card.
  for (QPushButton *b : buttons) {
    b->setEnabled(!busy);
    row->addWidget(b);
  }
  v->addWidget(buttonRow);
  return card;
}

// The "value" property holds the stored status or reason behind the translated-looking label;
// rebuildPanel() reads it back to decide which chip is selected.
kit::Chip *filterChip(const QString &label, const QString &value, QWidget *parent) {
  auto *chip = new kit::Chip(label, parent);
  chip->setProperty("value", value);
  chip->setCheckable(true);
  return chip;
}

}  // namespace admin_reports_view

namespace reports_view = admin_reports_view;

// The order matters: the column and the empty-result widget must exist before the panel is built
// and before any list can arrive, so listening comes last. The loading state stays up until the
// stream gives its first list or an error.
AdminReportsScreen::AdminReportsScreen(QString initialStatus, QString initialReason, QWidget *parent)
    : AdminConsolePage(u"Report Moderation"_s, AdminTool::reports, parent), service(std::make_unique<AdminService>()),
      statusChoice(std::move(initialStatus)), reasonChoice(std::move(initialReason)) {
  setObjectName(u"AdminReportsScreen"_s);
  states()->setLoadingText(u"Loading reports..."_s);
  states()->setEmpty({{u"verified"_s, &kit::ColorScheme::primary, 32}, u"No reports"_s,
                      u"User and message reports will appear here."_s},
                     u"noReports"_s);
  column = states()->useColumn(920, {16, 16, 16, 16}, 16, u"reportList"_s);
  QWidget *holder = states()->column();

  noMatch = new AppEmptyState({{u"search_off"_s, &kit::ColorScheme::primary, 32}, u"No matching reports"_s,
                               u"Adjust the status or reason filter."_s},
                              holder);
  noMatch->setObjectName(u"noMatchingReports"_s);
  noMatch->hide();
  rebuildPanel();
  states()->showLoading();

  live = service->watchReports().listen(
      this, [this](const QList<AdminReport> &list) { showReports(list); },
      [this](std::exception_ptr e) { showFailure(e); });
}

// Defined here because the header only forward-declares AdminService, and unique_ptr needs the
// complete type to delete it.
AdminReportsScreen::~AdminReportsScreen() = default;

// Turns a stored word into display text: "dismissed" becomes "Dismissed" and "in_review" would
// become "In review". Only the first letter is raised; the rest keeps its case.
QString AdminReportsScreen::titleCase(const QString &value) {
  if (value.isEmpty()) return u"Unknown"_s;
  QString rest = value.mid(1);
  rest.replace(u'_', u' ');
  return value.left(1).toUpper() + rest;
}

// A reason missing from the table is returned as stored, so a new kind of report still shows
// something meaningful on its card.
QString AdminReportsScreen::reasonLabel(const QString &reason) {
  if (reason.isEmpty()) return u"Unspecified reason"_s;
  for (const reports_view::ReasonEntry &e : reports_view::reasonTable())
    if (e.value == reason) return e.card;
  return reason;
}

// Only videos and messages have a title of their own; every other type, an empty one included, is
// titled "User report".
QString AdminReportsScreen::cardTitle(const AdminReport &report) {
  if (report.type == "explore_video"_L1) return u"Video report"_s;
  if (report.type == "message"_L1) return u"Message report"_s;
  return u"User report"_s;
}

// A report must pass both filters, and "all" switches one off. With status "open" and reason
// "spam", an open scam report is left out. A report with an empty or unknown status can be seen
// only under "all". Before the first list arrives the result is empty.
QList<AdminReport> AdminReportsScreen::filteredReports() const {
  QList<AdminReport> out;
  if (!reports) return out;
  for (const AdminReport &r : *reports)
    if ((statusChoice == "all"_L1 || statusChoice == r.status) && (reasonChoice == "all"_L1 || reasonChoice == r.reason))
      out << r;
  return out;
}

// Filtering works on the list already held, so changing it makes no new query: it narrows the
// reports the service's limit let through.
void AdminReportsScreen::setStatusFilter(const QString &status) {
  statusChoice = status;
  redraw();
}

void AdminReportsScreen::setReasonFilter(const QString &reason) {
  reasonChoice = reason;
  redraw();
}

// Each delivery replaces the whole list; nothing is merged with the previous one.
void AdminReportsScreen::showReports(const QList<AdminReport> &list) {
  reports = list;
  redraw();
}

// The stored list is left alone, so the next delivery simply replaces it and redraw() brings the
// content back.
void AdminReportsScreen::showFailure(const std::exception_ptr &error) {
  states()->showError(error, u"Could not load reports"_s, {}, u"reportsError"_s);
}

// Builds the panel on the first call only. Later calls refresh the counts and the selected chips
// in the same widgets, which they find by object name, so the names set here and looked up below
// must stay in step.
void AdminReportsScreen::rebuildPanel() {
  if (!panel) {
    panel = reports_view::outlinedBox(u"reportFilterPanel"_s, column->parentWidget());
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->addWidget(reports_view::strongText(u"Moderation queue"_s, 18, panel), 1);
    auto *pill = admin_moderation::statusPill(QString(), kit::theme().colors.primary, panel);
    pill->setObjectName(u"reportCountChip"_s);
    top->addWidget(pill);
    v->addLayout(top);
    QLabel *counts = admin_moderation::mutedText(QString(), panel, 12);
    counts->setObjectName(u"reportStatusCounts"_s);
    v->addWidget(counts);
    // Builds one titled row of chips. The group name, "status" or "reason", starts each chip's
    // object name and tells both the click handler and the selection loop which filter the chip
    // belongs to.
    const auto chipRow = [this, v](const QString &label, const QString &group, const QList<std::pair<QString, QString>> &chips) {
      v->addWidget(reports_view::strongText(label, 13, panel));
      auto *rowWidget = new QWidget(panel);
      auto *row = new admin_groups::WrapLayout(rowWidget, 8);
      for (const auto &[text, value] : chips) {
        kit::Chip *chip = reports_view::filterChip(text, value, panel);
        chip->setObjectName(group + u"Chip_"_s + value);
        // Group and value are copied into the handler, because both refer to data that is gone by
        // the time a chip is clicked.
        connect(chip, &kit::Chip::clicked, this, [this, group, value = value] {
          if (group == "status"_L1) setStatusFilter(value);
          else setReasonFilter(value);
        });
        row->addWidget(chip);
      }
      v->addWidget(rowWidget);
    };
    chipRow(u"Status"_s, u"status"_s,
            {{u"All"_s, u"all"_s}, {u"Open"_s, u"open"_s}, {u"Resolved"_s, u"resolved"_s}, {u"Dismissed"_s, u"dismissed"_s}});
    QList<std::pair<QString, QString>> reasons{{u"All"_s, u"all"_s}};
    for (const reports_view::ReasonEntry &e : reports_view::reasonTable()) reasons.append({e.chip, e.value});
    chipRow(u"Reason"_s, u"reason"_s, reasons);
    column->addWidget(panel);
  }
  // The constructor calls this before any list has arrived; the counts then come out as zero.
  const QList<AdminReport> all = reports.value_or(QList<AdminReport>{});
  const auto count = [&all](const char *status) {
    return std::count_if(all.begin(), all.end(), [status](const AdminReport &r) { return r.status == QLatin1String(status); });
  };
  // Reports passing the filters over reports loaded: with 12 loaded and 3 matching, the pill reads
  // "3 / 12". The status counts below ignore the filters, so they do not change when a chip is
  // clicked.
  panel->findChild<QLabel *>(u"reportCountChip"_s)->setText(u"%1 / %2"_s.arg(filteredReports().size()).arg(all.size()));
  panel->findChild<QLabel *>(u"reportStatusCounts"_s)
      ->setText(u"%1 open | %2 resolved | %3 dismissed"_s.arg(count("open")).arg(count("resolved")).arg(count("dismissed")));
  // Selection is always set from the stored choices, never left to the click, so a filter set
  // through the constructor or a setter shows correctly too. A starting reason that is not in the
  // table leaves no reason chip selected.
  for (kit::Chip *chip : panel->findChildren<kit::Chip *>()) {
    const bool status = chip->objectName().startsWith(u"status"_s);
    chip->setSelected(chip->property("value").toString() == (status ? statusChoice : reasonChoice));
  }
}

// The one path from state to screen. Call it after changing the list, a filter or busyReportId.
void AdminReportsScreen::redraw() {
  // A filter can change before there is a list to show. When hasRecords() says no, the panel and
  // cards are left untouched.
  if (!admin_moderation::hasRecords(states(), reports)) return;
  rebuildPanel();
  const QList<AdminReport> shown = filteredReports();
  // Cards are keyed by report id. The first callback gives each report's busy state, the second
  // builds a card for that report and state.
  cards.lay(
      column, shown, [this](const AdminReport &r) { return r.id == busyReportId; },
      [this](const AdminReport &r, bool busy) {
        // The handlers hold their own copy of the report, as it stood when the card was built,
        // since the live list can be replaced before a button is pressed.
        const reports_view::CardActions actions{
            [this, r](const QString &outcome) { kit::detach(closeReport(r, outcome), "AdminReportsScreen._closeReport"); },
            [this, r](const QString &action) { kit::detach(actOnReport(r, action), "AdminReportsScreen._actOnReport"); }};
        return reports_view::reportCard(r, busy, actions, column->parentWidget());
      },
      noMatch);
  states()->showContent();
}

// Asks for a note, then resolves or dismisses the report. The parameters are taken by value
// because the coroutine outlives the click that started it.
kit::Task<void> AdminReportsScreen::closeReport(AdminReport report, QString outcome) {
  kit::Alive alive(this);
  const QString verb = outcome == "resolved"_L1 ? u"Resolve"_s : u"Dismiss"_s;
  const QString hint = u"Record the review outcome for "_s + report.id + u"."_s;
  auto asking = kit::showDialog(
      this, [verb, hint]() -> QWidget * { return admin_moderation::noteDialog(u"reportNoteDialog"_s, verb + u" report"_s, hint, verb); });
  const kit::Value answer = co_await asking;
  // The screen may have been closed while the dialog was up, so alive is tested before any member
  // is touched. An answer that is not a map means the dialog was left without confirming.
  if (!alive || !answer.isMap()) co_return;
  QString note = answer.asMap().value(u"note"_s).asString().trimmed();
  // The note is optional here: a blank one is replaced by this text, so the report is never closed
  // with an empty outcome.
  if (note.isEmpty()) note = u"No additional note."_s;

  // Redrawing with the id set turns this card busy for the length of the call.
  busyReportId = report.id;
  redraw();
  std::exception_ptr failure;
  try {
    auto saving = service->resolveReport(report, note, outcome);
    co_await saving;
  } catch (...) {
    failure = std::current_exception();
  }
  // The failure is kept until here so that success and failure share one check that the screen
  // still exists, and both go on to clear the busy mark.
  if (!alive) co_return;
  if (failure) ErrorHandler::show(this, failure, ShowOptions{.message = u"Could not update report."_s});
  else ErrorHandler::success(this, outcome == "resolved"_L1 ? u"Report resolved."_s : u"Report dismissed."_s);
  busyReportId.clear();
  redraw();
}

// Confirms an action with a reason, and a length for a suspension, then sends it. It follows the
// same steps as closeReport(), but the reason is required.
kit::Task<void> AdminReportsScreen::actOnReport(AdminReport report, QString action) {
  kit::Alive alive(this);
  struct Wording {
    QString title, text, confirm, done;
    bool red;
  };
  // Wording for each action a card can send. The keys must match the strings reportCard() passes
  // to act; an unknown one would give a dialog with blank texts.
  static const QHash<QString, Wording> wording{
      {u"remove_content"_s,
       {u"Remove the reported content"_s,
        u"The post, video or message is taken down for everyone. The report is closed as resolved."_s, u"Remove"_s,
        u"Content removed and report resolved."_s, true}},
      {u"warn"_s,
       {u"Warn the author"_s,
        u"They get a push saying what was reported and why it matters. Their warning count goes up by one."_s, u"Warn"_s,
        u"Author warned and report resolved."_s, false}},
      {u"suspend"_s,
       {u"Suspend the author"_s,
        u"The content is removed and they cannot sign in, post, message or call until the suspension ends."_s,
        u"Suspend"_s, u"Author suspended and report resolved."_s, true}}};
  const Wording w = wording.value(action);
  const bool suspend = action == "suspend"_L1;
  auto asking = kit::showDialog(this, [w, suspend]() -> QWidget * {
    auto *box = new QWidget;
    box->setObjectName(u"reportActionDialog"_s);
    auto *v = new QVBoxLayout(box);
    v->setSpacing(10);
    v->addWidget(reports_view::strongText(w.title, 18, box));
    v->addWidget(admin_moderation::mutedText(w.text, box, 14));
    auto *reason = new admin_moderation::LimitedNoteEdit(u"Reason (the author sees this when warned)"_s, QString(), 1, 3,
                                                         admin_moderation::noteLimit, box);
    reason->setObjectName(u"actionReason"_s);
    v->addWidget(reason);
    auto *reasonError = new QLabel(u"Say why, in a few words."_s, box);
    reasonError->setObjectName(u"actionReasonError"_s);
    kit::setThemedColor(reasonError, &kit::ColorScheme::error);
    reasonError->hide();
    v->addWidget(reasonError);
    QLineEdit *days = nullptr;
    QLabel *daysError = nullptr;
    if (suspend) {
      v->addWidget(new QLabel(u"For how many days"_s, box));
      // The days field exists only for a suspension. For the other actions the pointer stays null,
      // which the confirm handler uses to skip the check.
      days = new QLineEdit(u"7"_s, box);
      days->setObjectName(u"actionDays"_s);
      days->setInputMethodHints(Qt::ImhDigitsOnly);
      v->addWidget(days);
      daysError = new QLabel(u"A whole number of days."_s, box);
      daysError->setObjectName(u"actionDaysError"_s);
      kit::setThemedColor(daysError, &kit::ColorScheme::error);
      daysError->hide();
      v->addWidget(daysError);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, box);
    cancel->setObjectName(u"actionCancel"_s);
    cancel->setFlat(true);
    auto *confirm = new QPushButton(w.confirm, box);
    confirm->setObjectName(u"actionConfirm"_s);
    confirm->setDefault(true);
    if (w.red)
      kit::setThemedStyleSheet(confirm, [](const kit::ThemeData &t) {
        return u"QPushButton { background: %1; color: %2; }"_s.arg(t.colors.error.name(), t.colors.onError.name());
      });
    row->addWidget(cancel);
    row->addWidget(confirm);
    v->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] {
      // Closes with false, which is not a map, so the waiting coroutine stops without sending
      // anything.
      if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(false);
    });
    // Checks both fields before returning, so both errors can show at once. The dialog stays open
    // until both are right.
    QObject::connect(confirm, &QPushButton::clicked, box, [box, reason, reasonError, days, daysError] {
      const QString said = reason->text().trimmed();
      // Counted after trimming: "  ok " has 2 characters and is refused, "spam" passes.
      const bool reasonOk = said.size() >= 3;
      reasonError->setVisible(!reasonOk);
      bool daysOk = true;
      int count = 0;
      if (days) {
        // toInt() clears daysOk for text such as "abc" or "2.5", and the next line also refuses
        // zero and negative numbers.
        count = days->text().trimmed().toInt(&daysOk);
        daysOk = daysOk && count > 0;
        daysError->setVisible(!daysOk);
      }
      if (!reasonOk || !daysOk) return;
      if (kit::Navigator *nav = kit::Navigator::of(box))
        nav->pop(kit::Map{{"confirmed", true}, {"reason", said}, {"days", count}});
    });
    return box;
  });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isMap() || !answer.asMap().value(u"confirmed"_s).asBool()) co_return;
  const QString note = answer.asMap().value(u"reason"_s).asString().trimmed();
  int days = 0;
  if (suspend) {
    days = int(answer.asMap().value(u"days"_s).asInt());
    // Falls back to the field's own starting value of 7 if the answer holds no usable number, so a
    // suspension never goes out with zero days. The other actions send 0.
    if (days <= 0) days = 7;
  }

  busyReportId = report.id;
  redraw();
  std::exception_ptr failure;
  try {
    auto sending = service->actOnReport(report, action, days, note);
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) ErrorHandler::show(this, failure, ShowOptions{.message = u"Could not act on this report."_s});
  else ErrorHandler::success(this, w.done);
  busyReportId.clear();
  redraw();
}

namespace {
// Runs during static initialisation, so the reports destination is registered without anyone
// calling this file. The page's starting status and reason become the screen's first filters.
[[maybe_unused]] const bool adminReportsScreenDestination =
    Destinations::add<destination::AdminReportsPage>(destination::adminReports, [](const destination::AdminReportsPage &page) {
      return new AdminReportsScreen(page.initialStatus, page.initialReason);
    });
}  // namespace
