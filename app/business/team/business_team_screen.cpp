/*
 * Lets an owner manage who helps run a business, and lets a member see the team and leave it. Two
 * subscriptions, one for members and one for the plan, fill the state that render() turns into
 * rows and buttons; the actions send requests and leave that state alone. An action first asks the
 * user, then hands its request to run(), which lets one through at a time and reports the outcome.
 * People are added through a second screen that searches for them and closes with the chosen
 * person and role, and the team screen then sends the invitation.
 */
#include "app/business/team/business_team_screen.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

#include "app/business/team/business_plans_screen.h"
#include "app/business/team/team_snacks.h"
#include "app/chat/chat_service.h"
#include "app/common/business_card.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/people/user_avatar.h"
#include "app/shell/navigation/destinations.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor teamGreen(0xFF1F9D55);
const QColor teamRed(0xFFDC2626);
// Shared by the role sheet and the invitation form, so both describe a role in the same words.
const QString managerAbout = u"Runs the business and sees the numbers"_s;
const QString staffAbout = u"Records sales and issues invoices"_s;

// Capitalizes the role's name for display: "manager" becomes "Manager".
QString teamRoleLabel(BusinessRole role) {
  const QString n = businessRoleName(role);
  return n.left(1).toUpper() + n.mid(1);
}

// The disabled rule is needed because the first rule alone would colour a disabled button red as
// well, and it would look clickable.
void teamRedButton(QPushButton *button) {
  button->setStyleSheet(u"QPushButton { color: %1; } QPushButton:disabled { color: palette(mid); }"_s.arg(teamRed.name()));
}

// The round initial of a member without a user record.
class TeamInitial : public QWidget {
 public:
  // An empty name gives an empty letter, and the circle is drawn without one.
  TeamInitial(QString name, QWidget *parent) : QWidget(parent), letter(name.left(1).toUpper()) { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent *) override {
    // The theme is read on each paint, so a repaint uses the colours in force at that moment.
    const kit::ThemeData &t = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.primaryContainer);
    p.drawEllipse(rect());
    QFont f = font();
    f.setPixelSize(17);
    f.setBold(true);
    p.setFont(f);
    p.setPen(t.colors.onPrimaryContainer);
    p.drawText(rect(), Qt::AlignCenter, letter);
  }

 private:
  QString letter;
};

// One member: their live user record for the name, user name and picture; their role; the owner's menu.
class TeamMemberTile : public QFrame {
 public:
  // The parameter has the same name as the member and has been moved from, so the body reads
  // this->entry throughout.
  TeamMemberTile(BusinessMember entry, bool ownerView, BusinessTeamScreen *screen, QWidget *parent)
      : QFrame(parent), entry(std::move(entry)) {
    setObjectName(u"teamMember"_s);
    setProperty("uid", this->entry.uid);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(4, 6, 4, 6);
    line->setSpacing(12);
    // A holder of fixed size, so show() can swap the initial for the avatar without moving the
    // text beside it.
    picture = new QWidget(this);
    picture->setFixedSize(40, 40);
    pictureBox = new QHBoxLayout(picture);
    pictureBox->setContentsMargins(0, 0, 0, 0);
    line->addWidget(picture);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    name = businessText(QString(), 15, true, this);
    name->setObjectName(u"teamMemberName"_s);
    names->addWidget(name);
    second = businessText(QString(), 13, false, this);
    second->setObjectName(u"teamMemberLine"_s);
    kit::setThemedColor(second, &kit::ColorScheme::onSurfaceVariant);
    names->addWidget(second);
    line->addLayout(names, 1);

    // An invitation not yet accepted shows "Pending" in place of the role it was made for.
    const bool invited = this->entry.status == BusinessMemberStatus::invited;
    auto *chip = new QLabel(invited ? u"Pending"_s : teamRoleLabel(this->entry.role), this);
    chip->setObjectName(u"teamRoleChip"_s);
    const bool owner = !invited && this->entry.role == BusinessRole::owner;
    kit::setThemedStyleSheet(chip, [invited, owner](const kit::ThemeData &t) {
      QColor bg = t.colors.primaryContainer, fg = t.colors.onPrimaryContainer;
      if (invited) bg = t.colors.surfaceVariant, fg = t.colors.onSurfaceVariant;
      if (owner) {
        bg = teamGreen;
        bg.setAlphaF(0.14);
        // The green itself on its own tint is too faint on a light page: the words take a deeper shade.
        fg = t.colors.dark ? teamGreen : teamGreen.darker(170);
      }
      // The ARGB form keeps the 14% alpha of the owner's tint; the plain colour name would drop it
      // and give solid green.
      return u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 2px 10px; font-weight: 700; }"_s.arg(
          bg.name(QColor::HexArgb), fg.name());
    });
    line->addWidget(chip);

    // The owner's own row gets no menu, so nobody can demote or remove the owner from this list.
    if (ownerView && this->entry.role != BusinessRole::owner) {
      auto *more = new QToolButton(this);
      more->setObjectName(u"teamMemberMenu"_s);
      more->setAutoRaise(true);
      more->setPopupMode(QToolButton::InstantPopup);
      kit::Icons::showThemed(more, {u"more_vert"_s, &kit::ColorScheme::onSurfaceVariant, 20});
      auto *menu = new QMenu(more);
      // The actions hold their own copy, and they run on the screen, so they do not depend on this
      // tile, which render() deletes.
      const BusinessMember e = this->entry;
      // A role can be changed once the person has accepted. A pending invitation offers just its
      // cancelling, which goes through the same remove() as an active member.
      if (e.status == BusinessMemberStatus::active)
        menu->addAction(u"Change role"_s, screen, [screen, e] { screen->changeRole(e); });
      menu->addAction(invited ? u"Cancel invitation"_s : u"Remove"_s, screen, [screen, e] { screen->remove(e); });
      more->setMenu(menu);
      line->addWidget(more);
    }
    if (invited) {
      auto *dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(0.72);
      setGraphicsEffect(dim);
    }
    // Drawn at once from the team entry alone, so the row has a name and an initial while the user
    // record is on its way.
    show(std::nullopt);
    // Errors are ignored: the tile keeps what it last showed.
    user = ChatService().watchUser(this->entry.uid).listen(
        this, [this](const std::optional<UserModel> &u) { show(u); }, [](std::exception_ptr) {});
  }

 private:
  // Combines the two sources of a person's details. A non-blank value from the user record wins,
  // and the team entry fills the gaps. Inside this class the name hides QWidget::show().
  void show(const std::optional<UserModel> &record) {
    QString shownName = record ? record->displayName.trimmed() : QString();
    if (shownName.isEmpty()) shownName = entry.bestName();
    QString handle = record ? record->username.value_or(QString()).trimmed() : QString();
    if (handle.isEmpty()) handle = entry.username;
    name->setText(shownName);
    QString line;
    // The first match wins: "You" even if a username exists, then the pending note, then the
    // username, then the phone number, which only the user record can supply. With none of these
    // the line is hidden and takes no space.
    if (entry.uid == AppCloud::currentUid()) line = u"You"_s;
    else if (entry.status == BusinessMemberStatus::invited) line = u"Invited - waiting for them to accept"_s;
    else if (!handle.isEmpty()) line = u"@"_s + handle;
    else if (record) line = record->phoneNumber.value_or(QString()).trimmed();
    second->setText(line);
    second->setVisible(!line.isEmpty());
    // The picture is replaced on each update, because an initial and an avatar are different
    // widgets.
    while (QLayoutItem *item = pictureBox->takeAt(0)) {
      if (QWidget *w = item->widget()) w->deleteLater();
      delete item;
    }
    if (record) pictureBox->addWidget(new UserAvatar(*record, 20, u"?"_s, picture));
    else pictureBox->addWidget(new TeamInitial(shownName, picture));
  }

  BusinessMember entry;
  QWidget *picture;
  QHBoxLayout *pictureBox;
  QLabel *name;
  QLabel *second;
  kit::Subscription user;
};

// What the role sheet holds while it is open; read once it has closed.
struct RoleSheetChoice {
  // These defaults are overwritten from the member's entry before the sheet opens, apart from the
  // limit, which starts empty.
  BusinessRole role = BusinessRole::manager;
  bool withdraw = false;
  QString limit;
};

// Builds the sheet's content and writes the user's choices straight into the shared record. The
// handlers hold the shared pointer too, so the record is valid both while the sheet is open and
// when the caller reads it after the sheet is gone.
QWidget *roleSheet(std::shared_ptr<RoleSheetChoice> choice) {
  auto *sheet = new QWidget;
  sheet->setObjectName(u"teamRoleSheet"_s);
  auto *column = new QVBoxLayout(sheet);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(8);
  auto *manager = new QRadioButton(u"Manager"_s, sheet);
  manager->setObjectName(u"roleManager"_s);
  auto *staff = new QRadioButton(u"Staff"_s, sheet);
  staff->setObjectName(u"roleStaff"_s);
  column->addWidget(manager);
  column->addWidget(businessText(managerAbout, 13, false, sheet));
  column->addWidget(staff);
  column->addWidget(businessText(staffAbout, 13, false, sheet));
  auto *managerOnly = new QWidget(sheet);
  auto *mc = new QVBoxLayout(managerOnly);
  mc->setContentsMargins(0, 8, 0, 0);
  auto *withdraw = new QCheckBox(u"May withdraw to a bank account"_s, managerOnly);
  withdraw->setObjectName(u"roleWithdraw"_s);
  // Set before the handler below is connected; the record already holds this value.
  withdraw->setChecked(choice->withdraw);
  mc->addWidget(withdraw);
  mc->addWidget(businessText(u"Takes the business's money out of Talvik, within their daily limit. Off for every manager unless you turn it on."_s,
                         13, false, managerOnly));
  mc->addWidget(businessText(u"Daily limit (₦)"_s, 13, true, managerOnly));
  auto *limitRow = new QHBoxLayout;
  limitRow->addWidget(new QLabel(u"₦ "_s, managerOnly));
  // Starts empty and does not show the present limit, so saving without typing leaves the limit as
  // it is.
  auto *limit = new QLineEdit(managerOnly);
  limit->setObjectName(u"roleLimit"_s);
  limit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  limitRow->addWidget(limit, 1);
  mc->addLayout(limitRow);
  mc->addWidget(businessText(u"What they may spend or withdraw in a day. Leave empty to keep the current limit."_s, 12, false, managerOnly));
  column->addWidget(managerOnly);
  auto *save = new QPushButton(u"Save"_s, sheet);
  save->setObjectName(u"roleSave"_s);
  save->setDefault(true);
  column->addWidget(save);

  (choice->role == BusinessRole::staff ? staff : manager)->setChecked(true);
  // Set by hand, because the toggled handler that keeps it in step is connected only afterwards.
  managerOnly->setVisible(choice->role == BusinessRole::manager);
  // One handler covers both buttons. Radio buttons with the same parent exclude each other, so
  // picking Staff switches Manager off and this runs with false. The withdrawal switch and the
  // limit field are then hidden.
  QObject::connect(manager, &QRadioButton::toggled, sheet, [choice, managerOnly](bool on) {
    choice->role = on ? BusinessRole::manager : BusinessRole::staff;
    managerOnly->setVisible(on);
  });
  QObject::connect(withdraw, &QCheckBox::toggled, sheet, [choice](bool on) { choice->withdraw = on; });
  QObject::connect(limit, &QLineEdit::textChanged, sheet, [choice](const QString &t) { choice->limit = t; });
  // Saving closes the sheet with true. The caller drops the choices on any other answer.
  QObject::connect(save, &QPushButton::clicked, sheet, [sheet] {
    if (kit::Route *r = kit::Route::of(sheet)) r->close(true);
  });
  return sheet;
}

// A search result: a press anywhere on the row, or Enter or Space on it, chooses that person.
class TeamResultRow : public QFrame {
 public:
  // Strong focus lets the row be reached with Tab as well as by a click, which the key handling
  // below relies on.
  TeamResultRow(std::function<void()> onChosen, QWidget *parent) : QFrame(parent), chosen(std::move(onChosen)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, as the hover colour needs.
    setAttribute(Qt::WA_Hover);
    setObjectName(u"teamResult"_s);
    kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
      return u"QFrame#teamResult { border-radius: 10px; } QFrame#teamResult:hover, QFrame#teamResult:focus { background: %1; }"_s.arg(
          t.colors.surfaceVariant.name());
    });
  }

 protected:
  void mousePressEvent(QMouseEvent *e) override {
    // Remembers that the press began on this row, so a release that started elsewhere does not
    // choose it.
    if (e->button() == Qt::LeftButton) pressed = true;
    QFrame::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // The flag is cleared first, so it cannot carry over to a later release. Letting go outside
    // the row calls the choice off, as with an ordinary button.
    const bool was = pressed;
    pressed = false;
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) choose();
    else QFrame::mouseReleaseEvent(e);
  }
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) choose();
    else QFrame::keyPressEvent(e);
  }

 private:
  // The call is queued on the parent with a copy of the function, so it still runs if this row is
  // gone by then, and is dropped if the parent is.
  void choose() {
    // Choosing rebuilds the list, which deletes this row: the choice is made once the press is over.
    QMetaObject::invokeMethod(parentWidget(), chosen, Qt::QueuedConnection);
  }
  std::function<void()> chosen;
  bool pressed = false;
};

}  // namespace

// ---- the change a role sheet makes ----

std::optional<qint64> TeamRoleChange::limitFrom(const QString &text) {
  // Turns typed naira into kobo: "1,500.50" loses its comma, reads as 1500.5 and gives 150050. No
  // value means the limit stays as it is, while "0" is a real limit of nothing.
  const QString t = QString(text).trimmed().remove(u',');
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double naira = t.toDouble(&ok);
  if (!ok || !std::isfinite(naira) || naira < 0 || naira > 1e13) return std::nullopt;
  // Rounded and not cut off, because decimal fractions are inexact in binary: 0.29 times 100 comes
  // out slightly below 29 and would otherwise lose a kobo.
  return qint64(std::llround(naira * 100));
}

// Works out what the sheet changed. The chosen role and the switch are stored as they stand, for
// the request; the optional fields are set just where something differs, for the sentence and the
// test for no change. A manager whose switch goes on while the limit stays empty yields
// canWithdraw alone.
TeamRoleChange TeamRoleChange::of(const BusinessMember &entry, BusinessRole chosen, bool switchValue, const QString &limitText) {
  TeamRoleChange c;
  c.chosen = chosen;
  c.switchValue = switchValue;
  if (chosen != entry.role) c.role = chosen;
  // For staff the switch is hidden and its value has no meaning, so it is not counted as a change.
  if (chosen == BusinessRole::manager && switchValue != entry.canWithdraw) c.canWithdraw = switchValue;
  c.dailyLimitKobo = limitFrom(limitText);
  return c;
}

// Names the changed parts only. With withdrawal switched on and a limit of 500000 kobo, the name
// is followed by ": may withdraw to a bank, daily limit ₦5000."
QString TeamRoleChange::sentenceFor(const QString &name) const {
  QStringList parts;
  if (role) parts << u"now "_s + businessRoleName(chosen);
  if (canWithdraw) parts << (*canWithdraw ? u"may withdraw to a bank"_s : u"no longer withdraws"_s);
  if (dailyLimitKobo) parts << u"daily limit ₦"_s + QString::number(std::llround(double(*dailyLimitKobo) / 100.0));
  return name + u": "_s + parts.join(u", "_s) + u'.';
}

// ---- the team screen ----

BusinessTeamScreen::BusinessTeamScreen(QString id, QString name, QWidget *parent)
    : QWidget(parent), businessId(std::move(id)), businessName(std::move(name)) {
  setObjectName(u"BusinessTeamScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Team"_s, this));
  busyBar = new QProgressBar(this);
  busyBar->setObjectName(u"teamBusy"_s);
  // An empty range makes Qt show a moving bar without a percentage, as the length of a request is
  // not known.
  busyBar->setRange(0, 0);
  busyBar->setTextVisible(false);
  busyBar->setFixedHeight(3);
  busyBar->hide();
  layout->addWidget(busyBar);

  pages = new QStackedWidget(this);
  // Page 0 is the loading state and the scrolling content added further down is page 1; render()
  // picks between them by number.
  pages->addWidget(new AppLoadingState(QString(), pages));
  const BusinessColumn page = businessScrollColumn(pages, 10);
  QScrollArea *scroll = page.scroll;
  QWidget *holder = page.holder;
  QVBoxLayout *column = page.column;
  const QString heading = businessName.trimmed().isEmpty() ? u"Your business"_s : businessName.trimmed();
  QLabel *title = businessText(heading, 20, true, holder);
  title->setObjectName(u"teamHeading"_s);
  column->addWidget(title);
  QLabel *about = businessText(isOwnerView() ? u"People you trust to help run this business. Managers may send and pay bills within a daily limit you set."_s
                                         : u"The people running this business."_s,
                           14, false, holder);
  about->setObjectName(u"teamAbout"_s);
  kit::setThemedColor(about, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(about);
  auto *seatRow = new QHBoxLayout;
  seats = businessText(QString(), 14, true, holder);
  seats->setObjectName(u"teamSeats"_s);
  seatRow->addWidget(seats, 1);
  pill = new QLabel(holder);
  pill->setObjectName(u"teamPlanPill"_s);
  kit::setThemedStyleSheet(pill, [](const kit::ThemeData &t) {
    return u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 3px 10px; font-weight: 700; }"_s.arg(
        t.colors.primaryContainer.name(), t.colors.onPrimaryContainer.name());
  });
  seatRow->addWidget(pill);
  column->addLayout(seatRow);
  // This layout and the one for actions are emptied and refilled by render(). The rest of the page
  // is built once and just updated.
  rows = new QVBoxLayout;
  rows->setSpacing(2);
  column->addLayout(rows);
  actions = new QVBoxLayout;
  actions->setSpacing(8);
  column->addLayout(actions);

  roleBox = new QFrame(holder);
  roleBox->setObjectName(u"teamRoleBox"_s);
  kit::setThemedStyleSheet(roleBox, [](const kit::ThemeData &t) {
    return u"QFrame#teamRoleBox { border: 1px solid %1; border-radius: 14px; }"_s.arg(t.colors.outlineVariant.name());
  });
  auto *box = new QVBoxLayout(roleBox);
  box->setContentsMargins(14, 12, 14, 12);
  box->addWidget(businessText(u"What each role can do"_s, 15, true, roleBox));
  // The labels are rich text for the bold role name, so both parts are escaped: a "<" or "&" in
  // them would otherwise be read as markup.
  const auto roleLine = [&](const QString &role, const QString &text) {
    auto *l = new QLabel(roleBox);
    l->setWordWrap(true);
    l->setTextFormat(Qt::RichText);
    l->setText(u"<b>%1</b>&nbsp;&nbsp;%2"_s.arg(role.toHtmlEscaped(), text.toHtmlEscaped()));
    box->addWidget(l);
  };
  roleLine(u"Manager"_s, u"Everything staff can do, plus profit and loss, the transaction history, and your business details."_s);
  roleLine(u"Staff"_s, u"Record sales in the cashbook, issue invoices, take payments and create documents."_s);
  auto *lockRow = new QHBoxLayout;
  auto *lock = new QLabel(roleBox);
  kit::Icons::showThemed(lock, u"lock"_s, &kit::ColorScheme::onSurfaceVariant, 18);
  lockRow->addWidget(lock, 0, Qt::AlignTop);
  lockRow->addWidget(businessText(u"Staff never spend from the business wallet. Managers may send and pay bills within the daily limit you set, and withdraw to a bank only if you allow it."_s,
                              13, false, roleBox),
                     1);
  box->addLayout(lockRow);
  column->addWidget(roleBox);
  column->addStretch(1);
  pages->addWidget(scroll);
  layout->addWidget(pages, 1);

  teamSub = service.watchTeam(businessId).listen(
      this,
      [this](const QList<BusinessMember> &list) {
        // Once set it stays set, so the loading page does not come back on later updates.
        teamArrived = true;
        members = list;
        // The server writes the owner's own entry with the first invitation; until then the owner is
        // on the team all the same, at its head.
        const bool ownerListed = std::any_of(list.begin(), list.end(), [this](const BusinessMember &m) { return m.uid == businessId; });
        // The business id doubles as the owner's user id, which is why one value fills both fields
        // below. The added entry exists in this list only; nothing is written to the server.
        if (!ownerListed && !businessId.isEmpty()) {
          BusinessMember owner;
          owner.businessId = businessId;
          owner.businessName = businessName;
          owner.uid = businessId;
          owner.role = BusinessRole::owner;
          owner.status = BusinessMemberStatus::active;
          owner.canWithdraw = true;
          members.prepend(owner);
        }
        render();
      },
      [this](std::exception_ptr) {
        teamArrived = true;  // a failed list shows as an empty one
        members.clear();
        render();
      });
  // A failed plan read is ignored, and the last plan received, or the initial value, stays on
  // show.
  planSub = service.watchPlan(businessId).listen(
      this,
      [this](const BusinessPlan &p) {
        shownPlan = p;
        render();
      },
      [](std::exception_ptr) {});
  // Fills the labels and buttons without waiting for either subscription to deliver.
  render();
}

// A business is identified by its owner's user id. The test for an empty id keeps an empty current
// user from passing as the owner of a business without an id.
bool BusinessTeamScreen::isOwnerView() const { return !businessId.isEmpty() && AppCloud::currentUid() == businessId; }

// Pending invitations take no seat in this count. An owner, two active members and one invited
// person make 3. With an empty list the result is 1, for the owner.
int BusinessTeamScreen::usedSeats() const {
  const int active =
      int(std::count_if(members.begin(), members.end(), [](const BusinessMember &m) { return m.status == BusinessMemberStatus::active; }));
  // The owner always holds a seat, as the server counts it, even before their own entry is written.
  const bool ownerListed = std::any_of(members.begin(), members.end(), [this](const BusinessMember &m) {
    return m.uid == businessId && m.status == BusinessMemberStatus::active;
  });
  return active + (ownerListed ? 0 : 1);
}

// For example "3 of 5 seats used", or "1 of 1 seat used"; the noun follows the plan's seats and
// not the number taken.
QString BusinessTeamScreen::seatsLine() const {
  return u"%1 of %2 %3 used"_s.arg(usedSeats()).arg(shownPlan.seats).arg(shownPlan.seats == 1 ? u"seat"_s : u"seats"_s);
}

// Empty for anyone but the owner. Expiry is tested before the free plan, so a plan that has run
// out is named by what was bought, even where it also counts as free.
QString BusinessTeamScreen::planPill() const {
  if (!isOwnerView()) return {};
  if (shownPlan.isExpired())
    return shownPlan.purchasedLabel() + u" ended"_s + (shownPlan.expiresAt ? u" "_s + BusinessPlansScreen::dayMonth(*shownPlan.expiresAt) : QString());
  if (shownPlan.isFree()) return u"Free plan"_s;
  return shownPlan.label() + u" until "_s + (shownPlan.expiresAt ? BusinessPlansScreen::dayMonth(*shownPlan.expiresAt) : u"-"_s);
}

// The same order of tests as in planPill(), so the button offers a renewal whenever the pill says
// the plan has ended.
QString BusinessTeamScreen::planButtonText() const {
  if (shownPlan.isExpired()) return u"Renew "_s + shownPlan.purchasedLabel();
  if (shownPlan.isFree()) return u"See plans"_s;
  return u"Manage plan"_s;
}

// Brings the whole screen in line with the current members, plan and busy flag. It is called after
// each change to one of them and may run at any time, since it starts by clearing what it built
// before.
void BusinessTeamScreen::render() {
  busyBar->setVisible(busy);
  pages->setCurrentIndex(teamArrived ? 1 : 0);
  const bool owner = isOwnerView();
  seats->setText(seatsLine());
  pill->setText(planPill());
  pill->setVisible(owner);
  roleBox->setVisible(owner);

  // deleteLater() keeps a widget until control returns to the event loop, so a button whose click
  // led here is not destroyed under its own handler.
  for (QLayout *l : {static_cast<QLayout *>(rows), static_cast<QLayout *>(actions)})
    while (QLayoutItem *item = l->takeAt(0)) {
      if (QWidget *w = item->widget()) w->deleteLater();
      delete item;
    }
  // The screen is passed twice: as the target of the menu actions and as the parent widget.
  for (const BusinessMember &m : members) rows->addWidget(new TeamMemberTile(m, owner, this, this));

  if (owner) {
    // Asks for less than one free seat and not for exactly none. After a drop to a smaller plan
    // the team can exceed its seats: 1 seat with 3 in use gives -2, and the notice has to appear
    // then too.
    if (shownPlan.seats - usedSeats() < 1) {
      auto *notice = new QFrame(this);
      notice->setObjectName(u"teamSeatsFull"_s);
      kit::setThemedStyleSheet(notice, [](const kit::ThemeData &t) {
        return u"QFrame#teamSeatsFull { background: %1; border-radius: 14px; }"_s.arg(t.colors.secondaryContainer.name());
      });
      auto *nl = new QVBoxLayout(notice);
      nl->setContentsMargins(14, 12, 14, 12);
      // On a free plan the notice presents paid plans; on a paid one it suggests a bigger plan or
      // removing someone.
      const bool free = shownPlan.isFree();
      QLabel *t = businessText(free ? u"Add someone to help you run this"_s : u"Every seat on your "_s + shownPlan.label() + u" plan is taken"_s, 15,
                           true, notice);
      t->setObjectName(u"teamSeatsFullTitle"_s);
      nl->addWidget(t);
      nl->addWidget(businessText(free ? u"A paid plan lets staff record sales and issue invoices for your business, while the wallet stays yours alone."_s
                                  : u"Move up a plan for more seats, or remove someone who has left."_s,
                             13, false, notice));
      auto *go = new QPushButton(free ? u"See plans"_s : u"Change plan"_s, notice);
      go->setObjectName(u"teamSeatsFullButton"_s);
      connect(go, &QPushButton::clicked, this, [this] { openPlans(); });  // stays enabled while busy
      nl->addWidget(go, 0, Qt::AlignLeft);
      actions->addWidget(notice);
    } else {
      auto *add = new QPushButton(u"Add member"_s, this);
      add->setObjectName(u"teamAdd"_s);
      // Disabled during a request, when addMember() would return without doing anything.
      add->setEnabled(!busy);
      connect(add, &QPushButton::clicked, this, [this] { addMember(); });
      actions->addWidget(add);
    }
    auto *plans = new QPushButton(planButtonText(), this);
    plans->setObjectName(u"teamPlans"_s);
    plans->setEnabled(!busy);
    connect(plans, &QPushButton::clicked, this, [this] { openPlans(); });
    actions->addWidget(plans);
  } else {
    auto *leaving = new QPushButton(u"Leave this business"_s, this);
    leaving->setObjectName(u"teamLeave"_s);
    teamRedButton(leaving);
    leaving->setEnabled(!busy);
    connect(leaving, &QPushButton::clicked, this, [this] { leave(); });
    actions->addWidget(leaving);
  }
}

// The single gate for requests that change the team. It takes a function that makes the task, not
// a task, so nothing is sent if another request is already running.
void BusinessTeamScreen::run(std::function<kit::Task<kit::Map>()> request, QString success, std::function<void()> after) {
  if (busy) return;
  kit::detach(runSteps(std::move(request), std::move(success), std::move(after)), u"BusinessTeamScreen._run"_s);
}

// The arguments are moved into the coroutine, which keeps the request function, and the service
// copy it captured, alive for the whole wait.
kit::Task<void> BusinessTeamScreen::runSteps(std::function<kit::Task<kit::Map>()> request, QString success, std::function<void()> after) {
  if (busy) co_return;
  kit::Alive alive(this);
  // Set before render(), which reads it to show the bar and disable the buttons.
  busy = true;
  render();
  try {
    auto sending = request();
    co_await sending;
    if (alive) showTeamSnack(this, success);
  } catch (...) {
    // A failure is reported and then treated like a success: the flag is cleared and the follow-up
    // runs in both cases.
    if (alive) showTeamSnack(this, teamFailureText(std::current_exception()));
  }
  if (!alive) co_return;
  busy = false;
  render();
  // Comes last because the follow-up may close this screen; no member is used after it.
  if (after) after();
}

void BusinessTeamScreen::addMember() {
  if (busy) return;
  kit::detach(addSteps(), u"BusinessTeamScreen._addMember"_s);
}

kit::Task<void> BusinessTeamScreen::addSteps() {
  kit::Alive alive(this);
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  // A copy, so that building the page does not reach back into this screen.
  const QString id = businessId;
  auto picking = nav->push(std::make_unique<kit::PageRoute>([id] { return new AddTeamMemberScreen(id); }, u"addTeamMember"_s));
  const kit::Value picked = co_await picking;
  // Going back without inviting anyone gives an answer that is not a map, and nothing is sent.
  if (!alive || !picked.isMap()) co_return;
  const kit::Map pick = picked.asMap();
  const QString uid = pick.value(u"uid"_s).asString();
  const BusinessRole role = businessRoleFromName(pick.value(u"role"_s).asString());
  // The request carries its own copy of the service and does not refer to the screen, which may be
  // closed while it is on its way.
  const BusinessTeamService svc = service;
  run([svc, uid, role] { return svc.invite(uid, role); },
      u"Invitation sent to "_s + pick.value(u"displayName"_s).asString() + u". They join once they accept."_s);
}

// Unlike the other actions this one does not look at the busy flag, since viewing plans does not
// go through run().
void BusinessTeamScreen::openPlans() { kit::detach(openPlansSteps(), u"BusinessTeamScreen._openPlans"_s); }

kit::Task<void> BusinessTeamScreen::openPlansSteps() {
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  const QString name = businessName;
  // The plans screen gets the plan as it is at this moment; later updates reach this screen only.
  const BusinessPlan plan = shownPlan;
  // The plan here is live: nothing is done with the plans screen's answer.
  auto showing = nav->push(std::make_unique<kit::PageRoute>([name, plan] { return new BusinessPlansScreen(name, plan); }, u"businessPlans"_s));
  co_await showing;
}

// The entry is copied into the coroutine, because the reference comes from a menu action that the
// next render() may delete.
void BusinessTeamScreen::changeRole(const BusinessMember &entry) {
  if (busy) return;
  kit::detach(changeRoleSteps(entry), u"BusinessTeamScreen._changeRole"_s);
}

kit::Task<void> BusinessTeamScreen::changeRoleSteps(BusinessMember entry) {
  kit::Alive alive(this);
  auto choice = std::make_shared<RoleSheetChoice>();
  // The sheet offers two roles, so an entry with any role other than staff starts out as manager.
  choice->role = entry.role == BusinessRole::staff ? BusinessRole::staff : BusinessRole::manager;
  choice->withdraw = entry.canWithdraw;
  auto asking = kit::showSheet(this, [choice] { return roleSheet(choice); });
  const kit::Value saved = co_await asking;
  if (!alive || !(saved.isBool() && saved.asBool())) co_return;
  const TeamRoleChange change = TeamRoleChange::of(entry, choice->role, choice->withdraw, choice->limit);
  // Saving an untouched sheet sends nothing and shows no message.
  if (change.isEmpty()) co_return;
  const BusinessTeamService svc = service;
  // A manager's switch is sent even when it did not change, and staff get no value at all. The
  // request thus states the full choice, while the sentence shown to the user lists just the
  // differences.
  const std::optional<bool> withdraw = change.chosen == BusinessRole::manager ? std::optional(change.switchValue) : std::nullopt;
  const QString uid = entry.uid;
  run([svc, uid, change, withdraw] { return svc.changeRole(uid, change.chosen, withdraw, change.dailyLimitKobo); },
      change.sentenceFor(entry.bestName()));
}

void BusinessTeamScreen::remove(const BusinessMember &entry) {
  if (busy) return;
  kit::detach(removeSteps(entry), u"BusinessTeamScreen._remove"_s);
}

// Also cancels a pending invitation: the menu leads here for both, and the server call is the
// same.
kit::Task<void> BusinessTeamScreen::removeSteps(BusinessMember entry) {
  kit::Alive alive(this);
  kit::AlertOptions ask;
  ask.title = u"Remove "_s + entry.bestName() + u'?';
  ask.content = u"They will lose access to this business straight away. Anything they already recorded stays in your books."_s;
  ask.actions = {{u"Cancel"_s, false}, {u"Remove"_s, true, kit::DialogAction::Role::Destructive}};
  auto asking = kit::showAlert(this, ask);
  const kit::Value answer = co_await asking;
  // Anything but a boolean true counts as cancelled, including a dialog closed without an answer.
  if (!alive || !(answer.isBool() && answer.asBool())) co_return;
  const BusinessTeamService svc = service;
  const QString id = businessId, uid = entry.uid;
  run([svc, id, uid] { return svc.removeMember(id, uid); }, entry.bestName() + u" no longer has access."_s);
}

void BusinessTeamScreen::leave() {
  if (busy) return;
  kit::detach(leaveSteps(), u"BusinessTeamScreen._leave"_s);
}

// Leaving is the removal of one's own entry, so it uses the same service call as the owner's
// "Remove".
kit::Task<void> BusinessTeamScreen::leaveSteps() {
  kit::Alive alive(this);
  kit::AlertOptions ask;
  ask.title = u"Leave this business?"_s;
  ask.content = u"You will lose access to its invoices, cashbook and documents. The owner can invite you again."_s;
  ask.actions = {{u"Stay"_s, false}, {u"Leave"_s, true, kit::DialogAction::Role::Destructive}};
  auto asking = kit::showAlert(this, ask);
  const kit::Value answer = co_await asking;
  if (!alive || !(answer.isBool() && answer.asBool())) co_return;
  // Read after the dialog has closed, so a user who is no longer signed in by then sends no
  // request.
  const QString me = AppCloud::currentUid();
  if (me.isEmpty()) co_return;
  const BusinessTeamService svc = service;
  const QString id = businessId;
  // The follow-up is a separate function and holds a guarded pointer, which turns null if the
  // screen is destroyed.
  QPointer<BusinessTeamScreen> self(this);
  // The screen closes whatever the answer; its message stays on screen.
  run([svc, id, me] { return svc.removeMember(id, me); }, u"You have left this business."_s, [self] {
    if (!self) return;
    if (kit::Route *r = kit::Route::of(self)) r->close();
  });
}

// ---- the add member screen ----

AddTeamMemberScreen::AddTeamMemberScreen(QString id, QWidget *parent) : QWidget(parent), businessId(std::move(id)) {
  setObjectName(u"AddTeamMemberScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(u"Add member"_s, this));
  auto *column = new QVBoxLayout;
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(8);
  auto *fieldRow = new QHBoxLayout;
  auto *icon = new QLabel(this);
  kit::Icons::showThemed(icon, u"search"_s, &kit::ColorScheme::onSurfaceVariant, 20);
  fieldRow->addWidget(icon);
  field = new QLineEdit(this);
  field->setObjectName(u"teamSearch"_s);
  field->setPlaceholderText(u"Search by name, username or phone"_s);
  fieldRow->addWidget(field, 1);
  spinner = new kit::ProgressRing(this);
  spinner->setObjectName(u"teamSearchSpinner"_s);
  spinner->setFixedSize(16, 16);
  spinner->hide();
  fieldRow->addWidget(spinner);
  column->addLayout(fieldRow);
  QLabel *hint = businessText(u"They need a Talvik account. They will be asked to accept before they can see anything."_s, 13, false, this);
  kit::setThemedColor(hint, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(hint);
  list = new QVBoxLayout;
  list->setSpacing(4);
  column->addLayout(list);
  column->addStretch(1);
  layout->addLayout(column, 1);
  pending = new kit::Timer(this);
  // The text is read when the timer fires, so the search uses what is in the field then and not
  // what was there when the timer started.
  connect(pending, &kit::Timer::timeout, this, [this] { kit::detach(search(field->text().trimmed()), u"AddTeamMemberScreen._search"_s); });
  connect(field, &QLineEdit::textChanged, this, [this] { textChanged(); });
  field->setFocus();
  render();
}

// Stops the timer before the base class deletes the child widgets its handler would read.
AddTeamMemberScreen::~AddTeamMemberScreen() { pending->stop(); }

// Each edit restarts a 280 ms wait, so five letters typed 100 ms apart lead to one search, 280 ms
// after the last. A search already running is not stopped; search() compares its text with the
// field and discards late results.
void AddTeamMemberScreen::textChanged() {
  kit::Timer *timer = pending;
  timer->stop();
  if (field->text().trimmed().size() >= 2) {
    // Set from the first keystroke and not from the start of the search, so the "Nobody found"
    // text stays away during the wait. Earlier matches remain listed until new ones arrive.
    searching = true;
    timer->start(std::chrono::milliseconds(280));
  } else {
    // Below two characters there is nothing to search for, so the old matches go at once.
    found.clear();
    searching = false;
  }
  render();
}

// Several of these can overlap when the user types on. Each keeps the text it was started for and
// fills the list only while the field still holds that text.
kit::Task<void> AddTeamMemberScreen::search(QString text) {
  kit::Alive alive(this);
  QPointer<AddTeamMemberScreen> self(this);
  try {
    ChatService chats;
    // Matches may be handed over before the full answer. The callback is run by the chat service
    // and not by this coroutine, so it makes its own check that the screen exists and the text is
    // current.
    auto searchingUsers = chats.searchUsers(text, [self, text](const QList<UserModel> &early) {
      if (!self || self->field->text().trimmed() != text) return;
      self->found = early;
      self->render();
    });
    QList<UserModel> all = co_await searchingUsers;
    if (!alive) co_return;
    {
      // The service object has to last until the wait is over. The matches so far go in, and the
      // list that comes back replaces them.
      BusinessTeamService team;
      auto adding = team.withPhoneHolder(businessId, text, all);
      all = co_await adding;
      if (!alive) co_return;
    }
    if (field->text().trimmed() != text) co_return;  // typed on meanwhile: a newer search follows
    found.clear();
    // The business id is the owner's user id, so this keeps the owner out of the people who can be
    // invited.
    for (const UserModel &u : all)
      if (u.uid != businessId) found << u;
    searching = false;
  } catch (...) {
    if (!alive) co_return;
    // After a failure the matches already listed stay, and the spinner is hidden by the render()
    // below.
    searching = false;
  }
  render();
}

// Gives words only when two or more characters are entered, no search is pending, nothing was
// found and nobody is selected. In the other cases it is empty and render() adds no label.
QString AddTeamMemberScreen::emptyText() const {
  if (selected || !found.isEmpty() || searching || field->text().trimmed().size() < 2) return {};
  return u"Nobody found. Check the spelling, or ask them for their Talvik username."_s;
}

// The person is stored as a copy, so the choice does not depend on the result list.
void AddTeamMemberScreen::select(const UserModel &user) {
  selected = user;
  render();
}

// The matches were kept while the person was selected, so the same list is back without a new
// search.
void AddTeamMemberScreen::clearSelection() {
  selected.reset();
  render();
}

// Anything other than manager becomes staff, so an invitation can never carry the owner role.
void AddTeamMemberScreen::chooseRole(BusinessRole r) {
  role = r == BusinessRole::manager ? BusinessRole::manager : BusinessRole::staff;
  render();
}

// Sends nothing itself: it closes the screen with a map, and addSteps() on the team screen reads
// the same three keys and makes the request. The role travels as its name and is turned back
// there.
void AddTeamMemberScreen::sendInvite() {
  if (!selected) return;
  const kit::Map pick{{"uid", selected->uid}, {"displayName", selected->safeDisplayName()}, {"role", businessRoleName(role)}};
  if (kit::Route *r = kit::Route::of(this)) r->close(pick);
}

// Shows one of two views below the search field: the selected person with the role choice and the
// send button, or the matches. Both are rebuilt from scratch on each call.
void AddTeamMemberScreen::render() {
  spinner->setVisible(searching);
  while (QLayoutItem *item = list->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  const auto personRow = [this](const UserModel &u, bool withClose) {
    // The selected person sits in a plain frame with a close button, while a match is a row that
    // can be pressed. The user is captured by value because the list may be replaced before the
    // press.
    QFrame *row = withClose ? new QFrame(this) : new TeamResultRow([this, u] { select(u); }, this);
    if (withClose) row->setObjectName(u"teamSelected"_s);
    row->setProperty("uid", u.uid);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 4, 4);
    line->addWidget(new UserAvatar(u, 20, u"?"_s, row));
    auto *names = new QVBoxLayout;
    names->addWidget(businessText(u.safeDisplayName(), 15, true, row));
    if (u.username && !u.username->isEmpty()) names->addWidget(businessText(u"@"_s + *u.username, 13, false, row));
    line->addLayout(names, 1);
    if (withClose) {
      auto *close = new QToolButton(row);
      close->setObjectName(u"teamSelectedClose"_s);
      close->setAutoRaise(true);
      kit::Icons::showThemed(close, {u"close"_s, &kit::ColorScheme::onSurfaceVariant, 18});
      connect(close, &QToolButton::clicked, this, [this] { clearSelection(); });
      line->addWidget(close);
    }
    return row;
  };
  if (selected) {
    list->addWidget(businessText(u"Selected"_s, 13, true, this));
    list->addWidget(personRow(*selected, true));
    list->addWidget(businessText(u"Role"_s, 13, true, this));
    auto *manager = new QRadioButton(u"Manager"_s, this);
    manager->setObjectName(u"inviteManager"_s);
    auto *staff = new QRadioButton(u"Staff"_s, this);
    staff->setObjectName(u"inviteStaff"_s);
    (role == BusinessRole::manager ? manager : staff)->setChecked(true);
    list->addWidget(manager);
    list->addWidget(businessText(managerAbout, 12, false, this));
    list->addWidget(staff);
    list->addWidget(businessText(staffAbout, 12, false, this));
    // Stores the role without calling render(): the buttons already show the new state, and a
    // rebuild here would replace them in the middle of their own signal.
    connect(manager, &QRadioButton::toggled, this, [this](bool on) { role = on ? BusinessRole::manager : BusinessRole::staff; });
    auto *send = new QPushButton(u"Send invite"_s, this);
    send->setObjectName(u"teamSendInvite"_s);
    send->setDefault(true);
    connect(send, &QPushButton::clicked, this, [this] { sendInvite(); });
    list->addWidget(send);
    // Matches and the "Nobody found" text are left out while someone is selected.
    return;
  }
  for (const UserModel &u : found) list->addWidget(personRow(u, false));
  const QString none = emptyText();
  if (!none.isEmpty()) {
    QLabel *l = businessText(none, 14, false, this);
    l->setObjectName(u"teamNobody"_s);
    list->addWidget(l);
  }
}

namespace {
// Registered while the program's static objects are initialized, so other code can open the team
// screen by its destination without including this class. The constant exists for that side effect
// and is not read.
[[maybe_unused]] const bool businessTeamDestination = Destinations::add<destination::BusinessTeamPage>(
    destination::businessTeam, [](const destination::BusinessTeamPage &p) { return new BusinessTeamScreen(p.businessId, p.businessName); });
}  // namespace
