/*
 * Shows an admin console page with two tabs, the partner roster and the pending applications, and
 * a sheet that creates a partner. A reload starts one load per tab under a shared generation
 * number; the answers are drawn by throwing away the tab's column and building its cards anew.
 * Approving an application or pressing the floating button opens the sheet, which closes with true
 * after a successful save and so triggers the next reload. In the sheet an owner account has to be
 * chosen before saving, either matched from the application or picked from a search. Its handlers
 * change the state fields first and then call showOwner, which redraws from them. Work after an
 * await checks that the widget is still alive before touching it.
 */
#include "app/admin/platform/admin_partners_screen.h"

#include "app/admin/people/admin_group_views.h"
#include "app/common/busy_button.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_partners_view {

constexpr int columnWidth = 760;
// One fixed green for both themes, used for the live programme icon and the tick beside the chosen
// owner.
const QColor green(0xFF1F9D55);

// Returns a label without a parent, as the other builders here do; the layout it is added to hands
// it to a parent widget, which then deletes it.
QLabel *muted(const QString &text, int px = 12) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(u"font-size: %1px;"_s.arg(px));
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

QLabel *bold(const QString &text, int px = 15) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(u"font-weight: 700; font-size: %1px;"_s.arg(px));
  return label;
}

// The name is both the object name and the style sheet's #selector, so the border and background
// apply to the frame itself and not to the labels and buttons inside it. It is captured by value
// because the style function can run again when the theme changes.
QFrame *card(const QString &name) {
  auto *frame = new QFrame;
  frame->setObjectName(name);
  frame->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(frame, [name](const kit::ThemeData &t) {
    return u"#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }"_s.arg(name, t.colors.surface.name(),
                                                                                     t.colors.outlineVariant.name());
  });
  return frame;
}

// A figure large and bold over its label, taking an equal share of its row.
QWidget *stat(const QString &label, const QString &value) {
  auto *box = new QWidget;
  box->setObjectName(u"partnerStat"_s);
  auto *col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto *v = bold(value, 18);
  v->setObjectName(u"statValue"_s);
  col->addWidget(v);
  auto *l = muted(label);
  l->setObjectName(u"statLabel"_s);
  col->addWidget(l);
  return box;
}

// The text can be selected with the mouse, so a phone number or email address can be copied out of
// a card.
QWidget *iconLine(const QString &icon, const QString &text) {
  auto *row = new QWidget;
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  auto *glyph = new QLabel;
  kit::Icons::show(glyph, icon, QColor(0xFF6B7280), 14);
  line->addWidget(glyph);
  auto *label = muted(text);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(label, 1);
  return row;
}

// A small pill whose tint is the theme colour at low opacity, 36 or 40 out of 255. The background
// has to be written as HexArgb, because the plain name() drops the alpha and would give a solid
// block.
QLabel *chip(const QString &text, const QString &name, bool error) {
  auto *label = new QLabel(text);
  label->setObjectName(name);
  kit::setThemedStyleSheet(label, [error](const kit::ThemeData &t) {
    QColor bg = error ? t.colors.error : t.colors.primary;
    bg.setAlpha(error ? 36 : 40);
    const QColor fg = error ? t.colors.error : t.colors.onSurface;
    return u"background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 11px; font-weight: 600;"_s.arg(
        bg.name(QColor::HexArgb), fg.name());
  });
  return label;
}

QPushButton *actionChip(const QString &icon, const QString &text, const QString &name) {
  auto *b = new QPushButton(text);
  b->setObjectName(name);
  b->setIcon(kit::Icons::icon(icon, QColor(0xFF006D9C), 16));
  kit::setButtonVariant(b, kit::ButtonVariant::Outlined);
  return b;
}

// takeAt passes the layout item to the caller, hence the delete. The widgets are hidden at once
// and deleted later, so the old cards vanish immediately while a handler still running in one of
// them can finish. Just widgets added directly are removed; those inside a nested layout would
// stay behind.
void clearColumn(QVBoxLayout *box) {
  while (QLayoutItem *item = box->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

// One tab's states, its content a scrolling column centred at the tab's width, with room at its foot for
// the floating button.
AdminConsoleStates *tabStates(const QString &name, const QString &loading, QWidget *parent, QVBoxLayout *&column) {
  auto *tab = new AdminConsoleStates(parent);
  tab->setObjectName(name);
  tab->setLoadingText(loading);
  // 760 less the two side margins of 16 gives 728. The 88 at the foot clears a button 44 high
  // sitting 16 above the page's edge: that takes 60 and leaves 28 spare.
  column = tab->useColumn(columnWidth - 32, {16, 16, 16, 88}, 12);
  return tab;
}

// Any type other than exactly "state" reads as an LGA, an empty one included. Type "lga" with
// Ikeja and Lagos gives "LGA · Ikeja, Lagos"; type "state" gives "State · Lagos".
QString typeLine(const QString &type, const QString &territory) {
  return (type == "state"_L1 ? u"State · "_s : u"LGA · "_s) + territory;
}

// The widget serves to find the snack bars above it. The label names what was copied, so "Code"
// reads "Code copied".
void copy(QWidget *from, const QString &text, const QString &label) {
  if (kit::ClipboardFacility *clipboard = AppCloud::platform().clipboard.get()) clipboard->setText(text);
  if (kit::SnackBars *bars = kit::SnackBars::of(from)) bars->show(kit::SnackBarData{.text = label + u" copied"_s});
}

// The failure's own sentence, shown as it stands.
ShowOptions trustedOptions(const std::exception_ptr &error) {
  ShowOptions options;
  QString text = ErrorHandler::errorText(error);
  // Cuts the first "Exception: ", 11 characters, so "Exception: Code taken" would show as "Code
  // taken". A text without it is kept whole, apart from the trimming.
  const qsizetype at = text.indexOf(u"Exception: "_s);
  if (at >= 0) text.remove(at, 11);
  options.trustedMessage = text.trimmed();
  return options;
}

// Takes a null pointer, so callers can pass on the result of a lookup without testing it.
void snack(kit::SnackBars *bars, const QString &text) {
  if (bars) bars->show(kit::SnackBarData{.text = text});
}

// Renders a column as plain text, one line per widget, with the texts joined by " | ". Cards list
// their labels first and then their buttons in brackets, wherever the buttons sit, so an
// application card ends in "[Decline] | [Approve]".
QStringList linesOf(QVBoxLayout *box, const QString &cardName) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) {
    QWidget *w = box->itemAt(i)->widget();
    // isHidden is true just for a widget hidden itself, whereas isVisible would also fail when an
    // ancestor is off screen, as on the tab not in front. So both columns can be read whichever
    // tab is showing.
    if (!w || w->isHidden()) continue;
    QStringList parts;
    const auto labels = w->findChildren<QLabel *>();
    const auto buttons = w->findChildren<QPushButton *>();
    // Widgets that are neither a card, nor contain one, nor are the programme status card, such as
    // the empty state, give their label texts alone and add no line when they have none.
    if (w->objectName() != cardName && !w->findChild<QWidget *>(cardName) && w->objectName() != u"programStatusCard"_s) {
      for (QLabel *l : labels)
        if (!l->text().isEmpty()) parts << l->text();
      if (!parts.isEmpty()) out << parts.join(u" | "_s);
      continue;
    }
    for (QLabel *l : labels)
      if (!l->text().isEmpty() && !l->isHidden()) parts << l->text();
    // Buttons are listed even when hidden; the isHidden test above covers the labels alone.
    for (QPushButton *b : buttons) parts << u"["_s + b->text() + u"]"_s;
    out << parts.join(u" | "_s);
  }
  return out;
}

}  // namespace admin_partners_view

namespace apv = admin_partners_view;

// Builds the bar, the tabs and the floating button, then starts the first load. The order matters
// at the end: reload writes to both tabs, so they must exist by then.
AdminPartnersScreen::AdminPartnersScreen(QWidget *parent) : AdminConsolePage(u"Partners"_s, AdminTool::partners, parent) {
  setObjectName(u"AdminPartnersScreen"_s);
  auto *reloadButton = new QToolButton(header());
  reloadButton->setObjectName(u"partnersReload"_s);
  reloadButton->setToolTip(u"Reload"_s);
  reloadButton->setAccessibleName(u"Reload"_s);
  reloadButton->setAutoRaise(true);
  reloadButton->setIcon(kit::Icons::icon(u"refresh"_s, palette().color(QPalette::ButtonText)));
  connect(reloadButton, &QToolButton::clicked, this, &AdminPartnersScreen::reload);
  addBarAction(reloadButton);

  tabBar = new QTabBar(this);
  tabBar->setObjectName(u"partnersTabs"_s);
  tabBar->addTab(u"Partners"_s);
  tabBar->addTab(u"Applications"_s);
  tabBar->setExpanding(true);
  tabBar->setDrawBase(true);
  addStrip(tabBar);

  // Each tab shows its own loading and failure; the page's body is always the tabs.
  tabPages = new QStackedWidget(this);
  // tabStates also fills in the column pointer passed last, which showRoster and showApplications
  // later add their cards to.
  rosterTab = apv::tabStates(u"partnersRosterTab"_s, u"Loading partners..."_s, tabPages, rosterColumn);
  applicationsTab = apv::tabStates(u"partnersApplicationsTab"_s, u"Loading applications..."_s, tabPages, applicationsColumn);
  tabPages->addWidget(rosterTab);
  tabPages->addWidget(applicationsTab);
  states()->setContent(tabPages);
  states()->showContent();
  // The tab index is used directly as the page index, so tabs and pages must be added in the same
  // order: 0 for the roster, 1 for the applications.
  connect(tabBar, &QTabBar::currentChanged, tabPages, &QStackedWidget::setCurrentIndex);

  // The extended floating button, on both tabs.
  addPartner = new QPushButton(u"Add partner"_s, this);
  addPartner->setObjectName(u"addPartner"_s);
  addPartner->setIcon(kit::Icons::icon(u"add"_s, Qt::white, 18));
  kit::setButtonVariant(addPartner, kit::ButtonVariant::Filled);
  addPartner->setMinimumHeight(44);
  // The lambda drops the checked flag that clicked carries and opens the sheet without an
  // application, for a partner entered from scratch.
  connect(addPartner, &QPushButton::clicked, this, [this] { openCreateSheet(); });
  addPartner->raise();

  // The platform's standard refresh key, F5 on Windows for one, does the same as the bar's button.
  auto *refresh = new QShortcut(QKeySequence::Refresh, this);
  connect(refresh, &QShortcut::activated, this, &AdminPartnersScreen::reload);
  reload();
}

// The floating button belongs to no layout, so its place is worked out here on each resize, after
// adjustSize because the position depends on its size. On a page of 1000 by 700 a button of 140 by
// 44 lands at 844, 640, which is 16 from the right and bottom edges. Raising it keeps it above the
// tab content.
void AdminPartnersScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  addPartner->adjustSize();
  addPartner->move(width() - addPartner->width() - 16, height() - addPartner->height() - 16);
  addPartner->raise();
}

QWidget *AdminPartnersScreen::rosterPage() const { return rosterTab; }
QWidget *AdminPartnersScreen::applicationsPage() const { return applicationsTab; }

// 100 kobo make one naira. Whole amounts are divided as integers and shown without decimals,
// others with two: 150000 gives "₦1500" and 150050 gives "₦1500.50". No thousands separators are
// added.
QString AdminPartnersScreen::naira(qint64 kobo) {
  const bool whole = kobo % 100 == 0;
  return u"₦"_s + (whole ? QString::number(kobo / 100) : QString::number(double(kobo) / 100.0, 'f', 2));
}

// Just 1 takes the singular. Zero would read "0 other applications want this territory", so
// applicationCard asks for the text for counts above zero.
QString AdminPartnersScreen::competingText(qint64 n) {
  return n == 1 ? u"1 other application wants this territory"_s : u"%1 other applications want this territory"_s.arg(n);
}

// Raising the generation makes answers still under way from an earlier reload stale, and both
// loaders get the same new number. They are started separately, so neither tab waits for the other
// or fails with it.
void AdminPartnersScreen::reload() {
  const int g = ++generation;
  rosterShown = u"loading"_s;
  applicationsShown = u"loading"_s;
  rosterTab->showLoading();
  applicationsTab->showLoading();
  kit::detach(loadRoster(g), u"AdminPartnersScreen._reload"_s);
  kit::detach(loadApplications(g), u"AdminPartnersScreen._reload"_s);
}

// Loads and draws the roster for generation g. Drawing happens inside the try as well, so an
// exception thrown while building the cards also ends in the tab's error state.
kit::Task<void> AdminPartnersScreen::loadRoster(int g) {
  kit::Alive alive(this);
  try {
    auto loading = service.loadPartners();
    const PartnerRoster roster = co_await loading;
    // The page may have closed or been reloaded during the wait. Alive is tested first because
    // generation is a member and can't be read once the page is gone. With two quick reloads, the
    // answer for 1 is dropped when generation is already 2, whichever arrives first.
    if (!alive || g != generation) co_return;
    rosterShown = u"loaded"_s;
    showRoster(roster);
  } catch (...) {
    // The same test is needed here, since a failed load also resumes after the wait and a stale
    // failure must not replace newer content.
    if (!alive || g != generation) co_return;
    rosterShown = u"error"_s;
    // No retry button of its own: the bar's "Reload" tries both tabs again.
    rosterTab->showError(std::current_exception(), u"Could not load partners"_s);
  }
}

// Works like loadRoster but keeps its own state, so one tab can show an error while the other
// shows its cards.
kit::Task<void> AdminPartnersScreen::loadApplications(int g) {
  kit::Alive alive(this);
  try {
    auto loading = service.loadPartnerApplications();
    const QList<PartnerApplication> applications = co_await loading;
    if (!alive || g != generation) co_return;
    applicationsShown = u"loaded"_s;
    showApplications(applications);
  } catch (...) {
    if (!alive || g != generation) co_return;
    applicationsShown = u"error"_s;
    applicationsTab->showError(std::current_exception(), u"Could not load applications"_s);
  }
}

// Redraws the whole tab: the programme's status, then the partners or the empty state. The roster
// is needed just during the call, as the cards copy what they keep.
void AdminPartnersScreen::showRoster(const PartnerRoster &roster) {
  apv::clearColumn(rosterColumn);
  auto *status = apv::card(u"programStatusCard"_s);
  auto *col = new QVBoxLayout(status);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);
  auto *head = new QHBoxLayout;
  auto *icon = new QLabel;
  if (roster.programEnabled)
    kit::Icons::show(icon, u"check_circle"_s, apv::green, 22);
  else
    kit::Icons::show(icon, u"pause_circle"_s, QColor(0xFF6B7280), 22);
  head->addWidget(icon);
  head->addWidget(apv::bold(roster.programEnabled ? u"Programme is live"_s : u"Programme is switched off"_s), 1);
  col->addLayout(head);
  // The bounty is named just while the programme is enabled; otherwise the text says that no
  // commission is paid yet, whatever bountyKobo holds.
  col->addWidget(apv::muted(roster.programEnabled
                           ? u"Partners are being paid %1 per activated user, automatically."_s.arg(naira(roster.bountyKobo))
                           : u"Partners can be added and can share their links, but no commission is being paid yet."_s,
                       13));
  auto *stats = new QHBoxLayout;
  // This figure is the length of the list received, while activations and the amount paid come
  // from the totals sent with it rather than from adding up the partners.
  stats->addWidget(apv::stat(u"Partners"_s, QString::number(roster.partners.size())), 1);
  stats->addWidget(apv::stat(u"Activations"_s, QString::number(roster.activations)), 1);
  stats->addWidget(apv::stat(u"Paid out"_s, naira(roster.paidKobo)), 1);
  col->addLayout(stats);
  rosterColumn->addWidget(status);

  // The empty state goes below the status card and doesn't replace it, so the programme's state
  // stays readable with no partners.
  if (roster.partners.isEmpty()) {
    AppEmptyStateOptions options;
    options.icon = kit::ThemedIcon(u"handshake"_s, &kit::ColorScheme::primary, 40);
    options.title = u"No partners yet"_s;
    options.message = u"Add a partner to give them a territory, a referral code and a %1 link to share."_s.arg(
        admin_partner_records::siteHost());
    rosterColumn->addWidget(new AppEmptyState(options));
  }
  for (const Partner &p : roster.partners) rosterColumn->addWidget(partnerCard(p));
  // Ends the loading state set by reload, once the column is complete.
  rosterTab->showContent();
}

// Builds one partner's card. The roster is local to loadRoster and gone soon after drawing, so the
// click handlers hold copies of the code, link and id and not references to the partner.
QWidget *AdminPartnersScreen::partnerCard(const Partner &partner) {
  auto *frame = apv::card(u"partnerCard"_s);
  frame->setProperty("partnerId", partner.partnerId);
  auto *col = new QVBoxLayout(frame);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(8);
  auto *head = new QHBoxLayout;
  auto *names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(apv::bold(partner.name));
  names->addWidget(apv::muted(apv::typeLine(partner.type, partner.territory())));
  head->addLayout(names, 1);
  // Any status other than exactly "active", an empty one included, shows the Suspended chip in
  // place of the tier.
  const bool active = partner.status == "active"_L1;
  head->addWidget(active ? apv::chip(u"Tier %1"_s.arg(partner.tier), u"partnerTier"_s, false)
                         : apv::chip(u"Suspended"_s, u"partnerSuspended"_s, true),
                  0, Qt::AlignTop);
  col->addLayout(head);
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  kit::setThemedColor(divider, &kit::ColorScheme::outlineVariant);
  col->addWidget(divider);
  auto *stats = new QHBoxLayout;
  stats->addWidget(apv::stat(u"Activated"_s, QString::number(partner.activationCount)), 1);
  stats->addWidget(apv::stat(u"Earned"_s, naira(partner.totalEarnedKobo)), 1);
  col->addLayout(stats);

  // The action chips wrap onto further lines on a narrow card.
  auto *actionRow = new QWidget;
  actionRow->setObjectName(u"partnerActions"_s);
  auto *actions = new admin_groups::WrapLayout(actionRow, 8);
  actions->setContentsMargins(0, 0, 0, 0);
  auto *codeChip = apv::actionChip(u"sell"_s, partner.referralCode, u"copyPartnerCode"_s);
  connect(codeChip, &QPushButton::clicked, codeChip, [codeChip, code = partner.referralCode] { apv::copy(codeChip, code, u"Code"_s); });
  auto *linkChip = apv::actionChip(u"link"_s, u"Copy link"_s, u"copyPartnerLink"_s);
  // The link is fixed when the card is built: the stored referral link, or one made from the site
  // and the code if that is empty.
  connect(linkChip, &QPushButton::clicked, linkChip, [linkChip, link = partner.shareLink()] { apv::copy(linkChip, link, u"Link"_s); });
  // Any value but "sent", the default "not_sent" included, offers "Send details" and adds the
  // warning at the foot of the card.
  const bool sent = partner.welcomeEmailStatus == "sent"_L1;
  auto *mail = apv::actionChip(sent ? u"drafts"_s : u"mail"_s, sent ? u"Resend details"_s : u"Send details"_s, u"sendPartnerDetails"_s);
  connect(mail, &QPushButton::clicked, mail, [mail, id = partner.partnerId] {
    // The messenger is taken first, so the answer shows even when the apv::card was rebuilt meanwhile.
    QPointer<kit::SnackBars> bars = kit::SnackBars::of(mail);
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures would live in the temporary lambda,
    // which is gone by the time the send completes. It uses its own service and guarded pointers,
    // so it doesn't depend on the card or the page.
    kit::detach(
        [](QPointer<QPushButton> from, QPointer<kit::SnackBars> bars, QString id) -> kit::Task<void> {
          try {
            AdminService service;
            auto sending = service.resendPartnerWelcome(id);
            const QString to = co_await sending;
            if (bars) apv::snack(bars, u"Details sent to "_s + to);
          } catch (...) {
            // An error is shown from the button, so it is dropped if the card has been rebuilt or
            // closed during the wait.
            if (from) ErrorHandler::show(from, std::current_exception(), apv::trustedOptions(std::current_exception()));
          }
        }(mail, bars, id),
        u"_PartnerCard._resendWelcome"_s);
  });
  actions->addWidget(codeChip);
  actions->addWidget(linkChip);
  actions->addWidget(mail);
  col->addWidget(actionRow);
  if (!sent) {
    auto *warning = new QLabel(u"Their code and link have not been emailed yet."_s);
    warning->setObjectName(u"partnerNotEmailed"_s);
    warning->setWordWrap(true);
    kit::setThemedColor(warning, &kit::ColorScheme::error);
    col->addWidget(warning);
  }
  return frame;
}

// Redraws the tab in the same way as showRoster; with no applications the column holds just the
// empty state.
void AdminPartnersScreen::showApplications(const QList<PartnerApplication> &applications) {
  apv::clearColumn(applicationsColumn);
  if (applications.isEmpty()) {
    AppEmptyStateOptions options;
    options.icon = kit::ThemedIcon(u"inbox"_s, &kit::ColorScheme::primary, 40);
    options.title = u"No pending applications"_s;
    options.message = u"Applications from %1/partners appear here."_s.arg(admin_partner_records::siteHost());
    applicationsColumn->addWidget(new AppEmptyState(options));
  }
  for (const PartnerApplication &a : applications) applicationsColumn->addWidget(applicationCard(a));
  applicationsTab->showContent();
}

// Builds one application's card. The phone line is present even if blank, while the email and the
// applicant's own text are left out when empty. Both button handlers keep a full copy of the
// application, as the list it came from doesn't outlive the load.
QWidget *AdminPartnersScreen::applicationCard(const PartnerApplication &application) {
  auto *frame = apv::card(u"applicationCard"_s);
  frame->setProperty("applicationId", application.applicationId);
  auto *col = new QVBoxLayout(frame);
  col->setContentsMargins(16, 14, 16, 14);
  col->setSpacing(6);
  col->addWidget(apv::bold(application.name));
  col->addWidget(apv::muted(apv::typeLine(application.type, application.territory())));
  // Other applicants for the same territory are flagged before the decision; zero shows no badge.
  if (application.competingApplications > 0) {
    auto *badge = apv::chip(competingText(application.competingApplications), u"competingBadge"_s, true);
    col->addWidget(badge, 0, Qt::AlignLeft);
  }
  col->addWidget(apv::iconLine(u"phone"_s, application.phone));
  if (!application.email.isEmpty()) col->addWidget(apv::iconLine(u"mail"_s, application.email));
  if (!application.about.isEmpty()) {
    auto *about = new QLabel(application.about);
    about->setWordWrap(true);
    col->addWidget(about);
  }
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *declineButton = new QPushButton(u"Decline"_s);
  declineButton->setObjectName(u"declineApplication"_s);
  kit::setButtonVariant(declineButton, kit::ButtonVariant::Text);
  connect(declineButton, &QPushButton::clicked, this,
          [this, application] { kit::detach(decline(application), u"AdminPartnersScreen._decline"_s); });
  auto *approve = new QPushButton(u"Approve"_s);
  approve->setObjectName(u"approveApplication"_s);
  kit::setButtonVariant(approve, kit::ButtonVariant::Filled);
  connect(approve, &QPushButton::clicked, this, [this, application] { openCreateSheet(application); });
  buttons->addWidget(declineButton);
  buttons->addWidget(approve);
  col->addLayout(buttons);
  return frame;
}

// Asks first, then declines and reloads. The application is taken by value so that the coroutine
// owns it across its waits; a reference into the button's handler would dangle if a reload removed
// the card meanwhile.
kit::Task<void> AdminPartnersScreen::decline(PartnerApplication application) {
  kit::Alive alive(this);
  auto asking = kit::showConfirm(this, u"Decline application?"_s,
                                 u"%1 applied for %2. They will not be told automatically - contact them yourself if you said you would."_s
                                     .arg(application.name, application.territory()),
                                 u"Decline"_s, u"Cancel"_s);
  const bool yes = co_await asking;
  // Anything but a yes ends here, before the service is called.
  if (!alive || !yes) co_return;
  try {
    auto declining = service.declinePartnerApplication(application.applicationId);
    co_await declining;
    // Reloads both tabs, so the list is drawn from the service's new answer and no card is removed
    // by hand.
    if (alive) reload();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), apv::trustedOptions(std::current_exception()));
  }
}

// Lets click handlers start openSheet without waiting for it. An empty value means a new partner,
// a filled one the application being approved.
void AdminPartnersScreen::openCreateSheet(std::optional<PartnerApplication> from) {
  kit::detach(openSheet(std::move(from)), u"AdminPartnersScreen._openCreateSheet"_s);
}

kit::Task<void> AdminPartnersScreen::openSheet(std::optional<PartnerApplication> from) {
  kit::Alive alive(this);
  kit::SheetOptions options;
  options.heightFraction = 0.9;
  options.name = u"createPartnerSheet"_s;
  // The builder holds its own copy of the application, so it doesn't depend on when the sheet is
  // constructed.
  auto showing = kit::showSheet(this, [from] { return new CreatePartnerSheet(from); }, options);
  const kit::Value result = co_await showing;
  // createPartner closes the sheet with true. The type is tested before the value is read, so
  // closing it any other way, without a boolean result, leaves the lists as they are.
  if (alive && result.isBool() && result.toBool()) reload();
}

QStringList AdminPartnersScreen::rosterLines() const { return apv::linesOf(rosterColumn, u"partnerCard"_s); }
QStringList AdminPartnersScreen::applicationLines() const { return apv::linesOf(applicationsColumn, u"applicationCard"_s); }

// ---- the create sheet ----

CreatePartnerSheet::CreatePartnerSheet(std::optional<PartnerApplication> from, QWidget *parent)
    : QWidget(parent), application(std::move(from)) {
  setObjectName(u"CreatePartnerSheet"_s);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *outerLayout = new QVBoxLayout(this);
  outerLayout->setContentsMargins(0, 0, 0, 0);
  outerLayout->addWidget(scroll);
  auto *content = new QWidget;
  auto *col = new QVBoxLayout(content);
  col->setContentsMargins(20, 12, 20, 20);
  col->setSpacing(12);
  scroll->setWidget(content);

  // Whether an application was given decides the title here, the prefilled fields below and the id
  // sent on saving.
  title = apv::bold(application ? u"Approve "_s + application->name : u"Add a partner"_s, 18);
  title->setObjectName(u"createPartnerTitle"_s);
  col->addWidget(title);

  auto *segments = new QHBoxLayout;
  segments->setSpacing(0);
  lgaSegment = new QPushButton(u"LGA"_s);
  stateSegment = new QPushButton(u"State"_s);
  auto *group = new QButtonGroup(this);
  group->setExclusive(true);
  for (QPushButton *b : {lgaSegment, stateSegment}) {
    b->setCheckable(true);
    kit::setButtonVariant(b, kit::ButtonVariant::Outlined);
    group->addButton(b);
    segments->addWidget(b, 1);
  }
  lgaSegment->setObjectName(u"segmentLga"_s);
  stateSegment->setObjectName(u"segmentState"_s);
  // Connected to clicked, which setChecked doesn't emit, so the setChecked calls inside setType
  // can't lead back into it.
  connect(lgaSegment, &QPushButton::clicked, this, [this] { setType(u"lga"_s); });
  connect(stateSegment, &QPushButton::clicked, this, [this] { setType(u"state"_s); });
  col->addLayout(segments);

  // Adds a label with its line edit to the column and returns the edit, which the caller keeps to
  // read on saving.
  const auto field = [col](const QString &label, const QString &objectName) {
    col->addWidget(new QLabel(label));
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    col->addWidget(edit);
    return edit;
  };
  name = field(u"Partner name"_s, u"partnerName"_s);
  state = field(u"State"_s, u"partnerState"_s);
  // The label and the edit share one box, so setType can show or hide both together.
  lgaBox = new QWidget;
  auto *lgaCol = new QVBoxLayout(lgaBox);
  lgaCol->setContentsMargins(0, 0, 0, 0);
  lgaCol->addWidget(new QLabel(u"Local government area"_s));
  lga = new QLineEdit;
  lga->setObjectName(u"partnerLga"_s);
  lga->setAccessibleName(u"Local government area"_s);
  lgaCol->addWidget(lga);
  col->addWidget(lgaBox);

  // The owner picker: a search while no owner is chosen, the chosen account once one is.
  searchBox = new QWidget;
  auto *searchCol = new QVBoxLayout(searchBox);
  searchCol->setContentsMargins(0, 0, 0, 0);
  searchCol->setSpacing(6);
  searchCol->addWidget(new QLabel(u"Owner account"_s));
  auto *searchRow = new QHBoxLayout;
  ownerSearch = new QLineEdit;
  ownerSearch->setObjectName(u"ownerSearch"_s);
  ownerSearch->setAccessibleName(u"Owner account"_s);
  ownerSearch->addAction(kit::Icons::icon(u"account_circle"_s, QColor(0xFF6B7280), 18), QLineEdit::LeadingPosition);
  // textEdited fires for typing but not for setText or clear. The search text can therefore be
  // filled in by resolveOwnerFromApplication or emptied by clearOwner without starting a search.
  connect(ownerSearch, &QLineEdit::textEdited, this, &CreatePartnerSheet::onOwnerSearchChanged);
  searchRow->addWidget(ownerSearch, 1);
  searchSpinner = new kit::ProgressRing;
  searchSpinner->setObjectName(u"ownerSearching"_s);
  searchSpinner->setDiameter(18);
  searchSpinner->setStrokeWidth(2);
  searchSpinner->setColor(QColor(0xFF006D9C));
  searchSpinner->setVisible(false);
  searchRow->addWidget(searchSpinner);
  searchCol->addLayout(searchRow);
  searchCol->addWidget(apv::muted(u"Search by name, email, phone or uid. Commission is paid into this Talvik wallet."_s));
  noMatchNotice = new QLabel;
  noMatchNotice->setObjectName(u"ownerNoMatch"_s);
  noMatchNotice->setWordWrap(true);
  kit::setThemedStyleSheet(noMatchNotice, [](const kit::ThemeData &t) {
    QColor bg = t.colors.error;
    bg.setAlpha(24);
    return u"background: %1; color: %2; border-radius: 8px; padding: 8px;"_s.arg(bg.name(QColor::HexArgb), t.colors.onSurface.name());
  });
  noMatchNotice->setVisible(false);
  searchCol->addWidget(noMatchNotice);
  auto *matchScroll = new QScrollArea;
  matchScroll->setObjectName(u"ownerMatches"_s);
  matchScroll->setWidgetResizable(true);
  // Longer results scroll within 210 pixels, so they don't push the code field and the save button
  // far down.
  matchScroll->setMaximumHeight(210);
  matchScroll->setFrameShape(QFrame::NoFrame);
  auto *matchInner = new QWidget;
  matchRows = new QVBoxLayout(matchInner);
  matchRows->setContentsMargins(4, 4, 4, 4);
  matchRows->setSpacing(0);
  matchScroll->setWidget(matchInner);
  matchList = matchScroll;
  matchList->setVisible(false);
  searchCol->addWidget(matchList);
  col->addWidget(searchBox);

  chosenBox = new QFrame;
  chosenBox->setObjectName(u"ownerChosen"_s);
  chosenBox->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(chosenBox, [](const kit::ThemeData &t) {
    return u"#ownerChosen { background: %1; border-radius: 10px; }"_s.arg(t.colors.secondaryContainer.name());
  });
  auto *chosenRow = new QHBoxLayout(chosenBox);
  chosenRow->setContentsMargins(12, 10, 12, 10);
  auto *check = new QLabel;
  kit::Icons::show(check, u"check_circle"_s, apv::green, 22);
  chosenRow->addWidget(check, 0, Qt::AlignTop);
  auto *chosenCol = new QVBoxLayout;
  chosenCol->setSpacing(2);
  // The three texts of the chosen account start empty and are filled by showOwner.
  chosenCaption = apv::muted({});
  chosenCaption->setObjectName(u"ownerCaption"_s);
  chosenName = apv::bold({}, 14);
  chosenName->setObjectName(u"ownerName"_s);
  chosenContact = apv::muted({});
  chosenContact->setObjectName(u"ownerContact"_s);
  chosenCol->addWidget(chosenCaption);
  chosenCol->addWidget(chosenName);
  chosenCol->addWidget(chosenContact);
  chosenRow->addLayout(chosenCol, 1);
  auto *change = new QPushButton(u"Change"_s);
  change->setObjectName(u"changeOwner"_s);
  kit::setButtonVariant(change, kit::ButtonVariant::Text);
  connect(change, &QPushButton::clicked, this, &CreatePartnerSheet::clearOwner);
  chosenRow->addWidget(change, 0, Qt::AlignTop);
  chosenBox->setVisible(false);
  col->addWidget(chosenBox);

  col->addWidget(new QLabel(u"Referral code (optional)"_s));
  code = new QLineEdit;
  code->setObjectName(u"partnerCode"_s);
  code->setAccessibleName(u"Referral code (optional)"_s);
  // This is a hint for on-screen keyboards and doesn't change the text; the code is sent as typed,
  // apart from trimming.
  code->setInputMethodHints(Qt::ImhUppercaseOnly);
  col->addWidget(code);
  col->addWidget(apv::muted(u"Leave blank to generate one."_s));

  // The label is left empty because showOwner sets it according to whether an owner is chosen.
  submit = new BusyButton(QString());
  submit->setObjectName(u"createPartner"_s);
  submit->setMinimumHeight(44);
  kit::setButtonVariant(submit, kit::ButtonVariant::Filled);
  connect(submit, &QPushButton::clicked, this, [this] { kit::detach(createPartner(), u"_CreatePartnerSheet._submit"_s); });
  col->addWidget(submit);
  col->addStretch(1);

  searchTimer = new kit::Timer(this);
  connect(searchTimer, &kit::Timer::timeout, this, [this] {
    // Stopped on its first timeout, so one pause in typing leads to one search.
    searchTimer->stop();
    kit::detach(runSearch(pendingQuery), u"_CreatePartnerSheet._onOwnerSearchChanged"_s);
  });

  if (application) {
    name->setText(application->name);
    state->setText(application->state);
    lga->setText(application->lga);
    setType(application->type.isEmpty() ? u"lga"_s : application->type);
    // This calls showOwner and reads the search widgets, so it has to start after all of them have
    // been created.
    kit::detach(resolveOwnerFromApplication(*application), u"_CreatePartnerSheet._resolveOwnerFromApplication"_s);
  } else {
    setType(u"lga"_s);
  }
  // Brings the widgets in line with the state for the first time; with no owner yet the save
  // button is disabled and asks for one.
  showOwner();
}

// Stops a running pause, so its handler can't start a search on a sheet that is being destroyed.
CreatePartnerSheet::~CreatePartnerSheet() { searchTimer->stop(); }

QString CreatePartnerSheet::titleText() const { return title->text(); }

// Reduces the type to "state" or "lga", with everything unknown becoming "lga", and sets the
// segments and the area field from it. An area already typed stays in the hidden field and is back
// when the user returns to LGA; createPartner leaves it out for a state.
void CreatePartnerSheet::setType(const QString &type) {
  territoryType = type == "state"_L1 ? u"state"_s : u"lga"_s;
  lgaSegment->setChecked(territoryType == "lga"_L1);
  stateSegment->setChecked(territoryType == "state"_L1);
  lgaBox->setVisible(territoryType == "lga"_L1);
}

// Gives the forms in which a number may be stored, the given one first, without duplicates. "0800
// 000 0001" is cleaned to 08000000001 and adds +2348000000001; the +234 form adds the one with 0;
// 2348000000001 adds the one with a plus. The lengths of 11 and 13 keep short numbers from being
// converted, so "0800" stays alone. A text without digits or a plus gives an empty list.
QStringList CreatePartnerSheet::phoneVariants(const QString &phone) {
  QString cleaned;
  for (const QChar c : phone)
    if (c.isDigit() || c == u'+') cleaned += c;
  if (cleaned.isEmpty()) return {};
  QStringList out{cleaned};
  const auto add = [&out](const QString &v) {
    if (!out.contains(v)) out << v;
  };
  if (cleaned.startsWith(u'0') && cleaned.size() >= 11) add(u"+234"_s + cleaned.mid(1));
  if (cleaned.startsWith(u"+234"_s)) add(u"0"_s + cleaned.mid(4));
  if (cleaned.startsWith(u"234"_s) && cleaned.size() >= 13) add(u"+"_s + cleaned);
  return out;
}

QString CreatePartnerSheet::ownerCaption() const { return chosenCaption->text(); }

// Draws the owner picker and the save button from chosen, autoMatched, searching, noMatch, matches
// and saving. Handlers that change one of these must call it afterwards, or the sheet keeps
// showing the old state.
void CreatePartnerSheet::showOwner() {
  const bool has = chosen.has_value();
  searchBox->setVisible(!has);
  chosenBox->setVisible(has);
  if (has) {
    chosenCaption->setText(autoMatched ? u"Paying into their account"_s : u"Paying into"_s);
    // An account without a display name is shown by its uid, so the line isn't left blank.
    chosenName->setText(chosen->displayName.trimmed().isEmpty() ? chosen->uid : chosen->displayName);
    QStringList contact;
    if (!chosen->email.trimmed().isEmpty()) contact << chosen->email;
    if (!chosen->phoneNumber.trimmed().isEmpty()) contact << chosen->phoneNumber;
    chosenContact->setText(contact.join(u" · "_s));
    chosenContact->setVisible(!contact.isEmpty());
  }
  searchSpinner->setVisible(searching);
  noMatchNotice->setVisible(!noMatch.isEmpty());
  noMatchNotice->setText(u"No Talvik account matches \"%1\". A partner is paid into a real wallet, so they need to sign up for Talvik "
                         "first — then search for them here."_s.arg(noMatch));
  // The rows are rebuilt on each call. They are deleted later and not at once because a click on a
  // row arrives here through selectOwner, while that row's signal is still being delivered.
  while (QLayoutItem *item = matchRows->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const AdminUserProfile &p : matches) {
    auto *row = new QPushButton;
    row->setObjectName(u"ownerMatch"_s);
    row->setFlat(true);
    row->setIcon(kit::Icons::icon(u"person"_s, QColor(0xFF6B7280), 18));
    QStringList contact;
    if (!p.email.trimmed().isEmpty()) contact << p.email;
    if (!p.phoneNumber.trimmed().isEmpty()) contact << p.phoneNumber;
    const QString title = p.displayName.trimmed().isEmpty() ? p.uid : p.displayName;
    row->setText(contact.isEmpty() ? title : title + u"\n"_s + contact.join(u" · "_s));
    row->setStyleSheet(u"text-align: left; padding: 6px;"_s);
    // The row keeps its own copy of the profile, since selectOwner empties matches while still
    // using the profile it was given.
    connect(row, &QPushButton::clicked, this, [this, p] { selectOwner(p); });
    matchRows->addWidget(row);
  }
  matchList->setVisible(!matches.isEmpty());
  // Saving needs a chosen owner and no save under way; createPartner tests the same two conditions
  // again.
  submit->setEnabled(!saving && has);
  submit->setLabel(has ? u"Create partner"_s : u"Choose an owner account first"_s);
  // Called just when the button's state differs from saving, as showOwner also runs for changes
  // that have nothing to do with saving.
  if (submit->isBusy() != saving) submit->setBusy(saving, u"Saving..."_s);
}

// A failed search is answered with an empty list, so resolveOwnerFromApplication goes on to its
// next candidate. It uses no members, so it can finish even if the sheet has closed.
kit::Task<QList<AdminUserProfile>> CreatePartnerSheet::searchOwner(QString query) {
  try {
    AdminService service;
    auto searching = service.searchUsers(query);
    co_return co_await searching;
  } catch (...) {
    co_return QList<AdminUserProfile>{};
  }
}

// Tries to find the applicant's account by email, then by the phone forms, then by name, and stops
// at the first search with results. One hit is chosen outright, several are offered as a list, and
// none at all leaves the notice.
kit::Task<void> CreatePartnerSheet::resolveOwnerFromApplication(PartnerApplication a) {
  kit::Alive alive(this);
  QStringList candidates;
  const auto keep = [&candidates](const QString &c) {
    const QString t = c.trimmed();
    // The same minimum of two characters as for typed searches; blank fields drop out here.
    if (t.size() >= 2) candidates << t;
  };
  keep(a.email);
  for (const QString &v : phoneVariants(a.phone)) keep(v);
  keep(a.name);
  searching = true;
  showOwner();
  for (const QString &candidate : candidates) {
    auto finding = searchOwner(candidate);
    const QList<AdminUserProfile> found = co_await finding;
    if (!alive) co_return;
    // Just a single hit is taken without asking. autoMatched changes the caption to "Paying into
    // their account", which tells the user that the choice wasn't made by hand.
    if (found.size() == 1) {
      chosen = found.front();
      ownerUid = found.front().uid;
      autoMatched = true;
      searching = false;
      showOwner();
      co_return;
    }
    if (found.size() > 1) {
      matches = found;
      // Shows which candidate produced the list, so the user can refine it from there.
      ownerSearch->setText(candidate);
      searching = false;
      showOwner();
      co_return;
    }
  }
  searching = false;
  // The notice names the email or, without one, the phone. If both are blank the text is empty and
  // showOwner keeps the notice hidden.
  noMatch = a.email.trimmed().isEmpty() ? a.phone.trimmed() : a.email.trimmed();
  showOwner();
}

// Runs on each edit and restarts a pause of 140 ms, so a search goes out once typing rests. Typing
// "ada" quickly searches for "ada" alone. Earlier matches stay listed until the new answer
// arrives, but are cleared when fewer than two characters remain.
void CreatePartnerSheet::onOwnerSearchChanged(const QString &text) {
  searchTimer->stop();
  const QString query = text.trimmed();
  noMatch.clear();
  if (query.size() >= 2) {
    // Set before the pause, so the spinner covers the pause as well as the search itself.
    searching = true;
  } else {
    matches.clear();
    searching = false;
  }
  showOwner();
  if (query.size() < 2) return;
  pendingQuery = query;
  searchTimer->start(std::chrono::milliseconds(140));
}

kit::Task<void> CreatePartnerSheet::runSearch(QString query) {
  kit::Alive alive(this);
  auto finding = searchOwner(query);
  const QList<AdminUserProfile> found = co_await finding;
  // If "ad" was sent and the field now holds "ada", the answer is dropped and searching stays true
  // for the newer query. The field is trimmed as the query was, so a trailing space doesn't
  // discard a valid answer.
  if (!alive || ownerSearch->text().trimmed() != query) co_return;  // an answer for an older text
  matches = found;
  searching = false;
  noMatch = found.isEmpty() ? query : QString();
  showOwner();
}

// Takes the account the user picked. chosen and ownerUid must change together, as the first is
// displayed and the second is sent on saving.
void CreatePartnerSheet::selectOwner(const AdminUserProfile &profile) {
  chosen = profile;
  ownerUid = profile.uid;
  matches.clear();
  autoMatched = false;
  noMatch.clear();
  showOwner();
}

// Goes back to an empty search, dropping the account and any earlier matches.
void CreatePartnerSheet::clearOwner() {
  chosen.reset();
  ownerUid.clear();
  ownerSearch->clear();
  autoMatched = false;
  matches.clear();
  showOwner();
}

kit::Task<void> CreatePartnerSheet::createPartner() {
  // A second click during a save ends here, because saving is set before the first wait.
  if (saving || !chosen) co_return;
  kit::Alive alive(this);
  saving = true;
  showOwner();
  try {
    AdminService service;
    // The application id is empty for a partner entered from scratch. The area is sent just for an
    // LGA territory, so text left in the hidden field doesn't go along with a state.
    auto creating = service.createPartner(application ? application->applicationId : QString(),
                                          territoryType == "lga"_L1 ? lga->text().trimmed() : QString(), name->text().trimmed(),
                                          ownerUid.trimmed(), code->text().trimmed(), state->text().trimmed(), territoryType);
    const Partner partner = co_await creating;
    if (alive) {
      saving = false;
      // Looked up while the sheet is still in place, because the pop takes it away and the message
      // is shown afterwards. The true is the result that openSheet waits for.
      kit::SnackBars *bars = kit::SnackBars::of(this);
      if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(true));
      apv::snack(bars, u"%1 added · code %2"_s.arg(partner.name, partner.referralCode));
    }
  } catch (...) {
    if (alive) {
      // The sheet stays open with its entries after a failure, and showOwner enables the button
      // again for another try.
      ErrorHandler::show(this, std::current_exception(), apv::trustedOptions(std::current_exception()));
      saving = false;
      showOwner();
    }
  }
}

namespace {
// The constant exists for its initialiser, which registers the page at program start; the factory
// builds a new page on each call.
[[maybe_unused]] const bool adminPartnersScreenDestination =
    Destinations::add(destination::adminPartners, [] { return new AdminPartnersScreen(); });
}  // namespace
