/*
 * Shows who may run the POS desk and lets an admin add or remove people. The screen reads the list
 * from the service and rebuilds its page from each answer that is still current; a successful add
 * or removal triggers a fresh read instead of editing the page. Removal first collects a reason in
 * a dialog, then sends it. Adding happens in a sheet that finds one person, shows them and grants
 * access, and whose answer of true tells the screen to reload. Each coroutine checks after a wait
 * that its widget still exists before using it.
 */
#include "app/admin/pos/admin_pos_access_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/admin/admin_service.h"
#include "app/admin/pos/admin_pos_money_views.h"
#include "app/admin/pos/admin_pos_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace pos_money_views;

namespace pos_access_view {

QString shownName(const PosAccessPerson &p) { return p.displayName.isEmpty() ? u"Talvik user"_s : p.displayName; }

QString initialOf(const QString &name) {
  const QString t = name.trimmed();
  return t.isEmpty() ? u"T"_s : t.left(1).toUpper();
}

// The name is the first line even when the person has none, so personTile() can use lines[0]
// without a check. Empty parts are left out: a person with no contact, the detail "Admin" and no
// reason gives two lines.
QStringList personLines(const PosAccessPerson &p, const QString &detail, const QString &reason) {
  QStringList lines{shownName(p)};
  if (!p.contact().isEmpty()) lines << p.contact();
  if (!detail.isEmpty()) lines << detail;
  if (!reason.isEmpty()) lines << u'"' + reason + u'"';
  return lines;
}

// Either half may be missing. With neither a date nor a granter the result is empty, and
// personLines() then drops the line.
QString grantDetail(const PosAccessPerson &p) {
  QStringList parts;
  if (p.posOperatorGrantedAt) parts << u"Added "_s + QLocale(QLocale::English).toString(p.posOperatorGrantedAt->date(), admin_dates::dayMonthYear);
  if (!p.posOperatorGrantedByName.isEmpty()) parts << u"by "_s + p.posOperatorGrantedByName;
  return parts.join(u' ');
}

// A button passed in becomes a child of the card and is deleted with it; nullptr gives a tile
// without an action. The detail and reason are optional as well.
QWidget *personTile(const PosAccessPerson &p, const QString &detail, const QString &reason, QWidget *button, QWidget *parent) {
  auto *card = new Card(parent);
  card->setObjectName(u"posPersonTile"_s);
  const QStringList lines = personLines(p, detail, reason);
  // personTexts() and foundText() read the tile back through this property and its object name, so
  // both must be kept when the layout changes.
  card->setProperty("rowText", lines.join(u'\n'));
  auto *h = new QHBoxLayout;
  h->setSpacing(12);
  const QColor primary = kit::theme().colors.primary;
  // The raw display name goes in here, not the fallback from shownName(), so a person without a
  // name gets the default letter of initialOf().
  auto *avatar = new QLabel(initialOf(p.displayName), card);
  // The radius of 20 in the style below is half of this size, which makes the square a circle.
  // Change them together.
  avatar->setFixedSize(40, 40);
  avatar->setAlignment(Qt::AlignCenter);
  QFont initial = avatar->font();
  initial.setPixelSize(20);
  initial.setBold(true);
  avatar->setFont(initial);
  avatar->setStyleSheet(u"background: rgba(%1,%2,%3,0.12); color: %4; border-radius: 20px;"_s.arg(primary.red())
                            .arg(primary.green())
                            .arg(primary.blue())
                            .arg(primary.name()));
  h->addWidget(avatar, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(bold(lines[0], card));
  if (lines.size() > 1) {
    QLabel *rest = muted(lines.mid(1).join(u'\n'), card, 12);
    texts->addWidget(rest);
  }
  h->addLayout(texts, 1);
  if (button) {
    button->setParent(card);
    h->addWidget(button, 0, Qt::AlignVCenter);
  }
  card->column()->addLayout(h);
  return card;
}

QLabel *sectionTitle(const QString &text, qsizetype count, QWidget *parent) {
  QLabel *l = heading(text + u" · "_s + QString::number(count), parent, 15);
  l->setObjectName(u"posSectionTitle"_s);
  return l;
}

// Without a value the caller receives an empty one, which remove() reads as cancelled because it
// is not a string. If no navigator is found, nothing happens.
void closeWith(QWidget *box, kit::Value value = {}) {
  if (kit::Navigator *nav = kit::Navigator::of(box)) nav->pop(std::move(value));
}

// Only collects the reason and sends nothing itself. It closes with the typed text on confirm and
// with an empty value on cancel; remove() does the request.
QWidget *removeDialog(const PosAccessPerson &p) {
  auto *box = new QWidget;
  box->setObjectName(u"posRemoveDialog"_s);
  box->setFixedWidth(420);
  auto *v = new QVBoxLayout(box);
  v->setSpacing(12);
  v->addWidget(heading(u"Remove %1?"_s.arg(p.displayName.isEmpty() ? u"this person"_s : p.displayName), box, 18));
  v->addWidget(muted(u"They lose the POS desk at once. What they did there stays in the audit log."_s, box));
  v->addWidget(new QLabel(u"Reason (for the audit log)"_s, box));
  auto *reason = new QLineEdit(box);
  reason->setObjectName(u"posRemoveReason"_s);
  reason->setAccessibleName(u"Reason (for the audit log)"_s);
  reason->setMaxLength(240);
  v->addWidget(reason);
  // The server takes the desk away only with a reason: asked for here, before anything is sent.
  auto *missing = new QLabel(u"Say why, for the audit log."_s, box);
  missing->setObjectName(u"posRemoveReasonError"_s);
  kit::setThemedColor(missing, &kit::ColorScheme::error);
  missing->hide();
  v->addWidget(missing);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, box);
  cancel->setFlat(true);
  auto *confirm = new QPushButton(u"Remove access"_s, box);
  confirm->setObjectName(u"posRemoveConfirm"_s);
  QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeWith(box); });
  QObject::connect(confirm, &QPushButton::clicked, box, [box, reason, missing] {
    // A reason of spaces only counts as missing. The dialog then stays open with the message shown
    // and the cursor back in the field.
    if (reason->text().trimmed().isEmpty()) {
      missing->show();
      reason->setFocus();
      return;
    }
    closeWith(box, kit::Value(reason->text()));
  });
  row->addWidget(cancel);
  row->addWidget(confirm);
  v->addLayout(row);
  reason->setFocus();
  return box;
}

}  // namespace pos_access_view

using namespace pos_access_view;

// A service passed in is shared with its other owners; without one the screen makes its own.
AdminPosAccessScreen::AdminPosAccessScreen(std::shared_ptr<AdminService> given, QWidget *parent)
    : AdminConsolePage(u"POS desk access"_s, std::nullopt, parent), service(given ? std::move(given) : std::make_shared<AdminService>()) {
  setObjectName(u"AdminPosAccessScreen"_s);
  auto *refresh = new QToolButton(this);
  refresh->setObjectName(u"posAccessRefresh"_s);
  refresh->setToolTip(u"Refresh"_s);
  refresh->setAutoRaise(true);
  refresh->setIcon(kit::Icons::icon(u"refresh"_s, kit::theme().colors.onSurface, 22));
  connect(refresh, &QToolButton::clicked, this, [this] { reload(); });
  adder = new QPushButton(u"Add a person"_s, this);
  adder->setObjectName(u"posAccessAdd"_s);
  adder->setIcon(kit::Icons::icon(u"person_add"_s, kit::theme().colors.onPrimary, 18));
  adder->setProperty("filled", true);
  connect(adder, &QPushButton::clicked, this, [this] { kit::detach(add(), u"AdminPosAccessScreen.add"_s); });
  addBarAction(adder);
  addBarAction(refresh);
  body = new Body(this);
  states()->setContent(body);
  states()->showContent();
  // The loading view is put up only here. A later reload() leaves the present page in place until
  // the new answer arrives.
  auto *loading = new AppLoadingState(u"Reading the team..."_s, body);
  loading->setProperty("state", u"loading"_s);
  body->show(loading);
  reload();
}

QString AdminPosAccessScreen::bodyState() const { return body->state(); }

// Each read gets its own number. If read 5 starts while read 4 is still waiting, the answer to 4
// no longer matches generation and is dropped, so a slow old answer cannot replace a newer one.
void AdminPosAccessScreen::reload() { kit::detach(read(++generation), u"AdminPosAccessScreen.read"_s); }

kit::Task<void> AdminPosAccessScreen::read(int asked) {
  kit::Alive alive(this);
  std::exception_ptr failure;
  PosAccessList list;
  try {
    auto asking = service->posOperators();
    list = co_await asking;
  } catch (...) {
    // The failure is kept and handled further down, because showing it needs the screen, which
    // must first be checked.
    failure = std::current_exception();
  }
  // alive is tested first, since generation is a member and cannot be read once the screen is
  // gone.
  if (!alive || asked != generation) co_return;
  // These buttons belong to the page about to be replaced. Clearing the list before either outcome
  // keeps removeButton() from returning one of them; after a failed read it returns nullptr.
  removers.clear();
  if (failure) {
    AppErrorState *error = AppErrorState::fromError(failure, {.title = u"Could not load who runs the POS desk"_s}, body);
    error->setProperty("state", u"error"_s);
    body->show(error);
    co_return;
  }
  showList(list);
}

void AdminPosAccessScreen::showList(const PosAccessList &list) {
  auto *page = new QWidget;
  auto *outer = new QHBoxLayout(page);
  outer->setContentsMargins(16, 16, 16, 16);
  auto *holder = new QWidget(page);
  // On wide windows the column stops growing at 720 pixels so the lines stay readable.
  holder->setMaximumWidth(720);
  outer->addWidget(holder);
  auto *column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(muted(u"People here open the POS desk from their own profile. They can manage stock and TIDs, applications, "
                          "terminals, checks and settlement. They cannot see users, wallets, settings or any other admin tool."_s,
                          holder, 12));
  column->addWidget(sectionTitle(u"POS operators"_s, list.operators.size(), holder));
  for (const PosAccessPerson &p : list.operators) {
    // Made without a parent; personTile() places it in its card, which then owns it.
    auto *remove = new QPushButton(u"Remove"_s);
    remove->setObjectName(u"posRemoveOperator"_s);
    remove->setFlat(true);
    // The person is copied into the handler because the list is gone by the time the button is
    // clicked. this-> is needed since the local button has the same name as the method.
    connect(remove, &QPushButton::clicked, this, [this, p] { kit::detach(this->remove(p), u"AdminPosAccessScreen.remove"_s); });
    // Added in the order of the operators, so removeButton(0) belongs to the first operator tile.
    // Admin tiles add nothing here.
    removers << remove;
    column->addWidget(personTile(p, grantDetail(p), p.posOperatorReason, remove, holder));
  }
  if (list.operators.isEmpty()) column->addWidget(muted(u"Nobody yet. Tap Add a person to give someone the POS desk."_s, holder));
  column->addSpacing(8);
  column->addWidget(sectionTitle(u"Full admins"_s, list.admins.size(), holder));
  column->addWidget(muted(u"Always have the POS desk. Admin rights are changed on the Users screen."_s, holder, 12));
  // Full admins get no button: their access comes from the admin right and cannot be taken away on
  // this screen.
  for (const PosAccessPerson &p : list.admins) column->addWidget(personTile(p, u"Admin"_s, {}, nullptr, holder));
  column->addStretch(1);
  body->show(scrolling(page, body));
}

// Covers operators and admins alike, since both groups use the same tile.
QStringList AdminPosAccessScreen::personTexts() const {
  QStringList out;
  for (const QWidget *w : body->findChildren<QWidget *>(u"posPersonTile"_s)) out << w->property("rowText").toString();
  return out;
}

QStringList AdminPosAccessScreen::sectionTitles() const {
  QStringList out;
  for (const QLabel *l : body->findChildren<QLabel *>(u"posSectionTitle"_s)) out << l->text();
  return out;
}

QPushButton *AdminPosAccessScreen::removeButton(int row) const { return row >= 0 && row < removers.size() ? removers[row] : nullptr; }

kit::Task<void> AdminPosAccessScreen::add() {
  kit::Alive alive(this);
  AdminService *s = service.get();
  kit::SheetOptions options;
  options.heightFraction = 0;
  // The sheet borrows the service as a plain pointer; the screen's own shared pointer remains the
  // owner.
  auto showing = kit::showSheet(this, [s] { return new AdminPosAddPersonSheet(s); }, options);
  const kit::Value answer = co_await showing;
  // Only grant() closes the sheet with true. A dismissed sheet gives another answer, and then
  // there is no message and no new read.
  if (!alive || !(answer.isBool() && answer.toBool())) co_return;
  ErrorHandler::success(this, u"They can now open the POS desk from their profile."_s);
  reload();
}

// The person is taken by value so the coroutine holds its own copy across both waits, whatever
// happens to the button that started it.
kit::Task<void> AdminPosAccessScreen::remove(PosAccessPerson person) {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [person] { return removeDialog(person); });
  const kit::Value answer = co_await asking;
  // Only a confirmed dialog answers with a string; anything else ends here before a request is
  // made.
  if (!alive || !answer.isString()) co_return;
  std::exception_ptr failure;
  try {
    auto sending = service->posRemoveOperator(person.uid, answer.toString().trimmed());
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  // After a failure the list is left as it was, and the row can be tried again.
  if (failure) {
    admin_pos::showFailure(this, failure);
    co_return;
  }
  ErrorHandler::success(this, u"POS desk access removed."_s);
  reload();
}

// ---- the add-person sheet ----

AdminPosAddPersonSheet::AdminPosAddPersonSheet(AdminService *s, QWidget *parent) : QWidget(parent), service(s) {
  setObjectName(u"AdminPosAddPersonSheet"_s);
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(20, 8, 20, 20);
  v->setSpacing(12);
  v->addWidget(heading(u"Give someone the POS desk"_s, this, 18));
  v->addWidget(muted(u"They need a Talvik account. Enter the email, phone number or @username they signed up with."_s, this, 12));
  auto *searchRow = new QHBoxLayout;
  search = new QLineEdit(this);
  search->setObjectName(u"posPersonSearch"_s);
  search->setPlaceholderText(u"Email, phone or @username"_s);
  search->addAction(kit::Icons::icon(u"search"_s, kit::theme().colors.onSurfaceVariant, 18), QLineEdit::LeadingPosition);
  finder = new QToolButton(this);
  finder->setObjectName(u"posPersonFind"_s);
  finder->setToolTip(u"Find"_s);
  finder->setAutoRaise(true);
  finder->setIcon(kit::Icons::icon(u"arrow_forward"_s, kit::theme().colors.primary, 22));
  searchRow->addWidget(search, 1);
  searchRow->addWidget(finder);
  v->addLayout(searchRow);
  foundHolder = new QWidget(this);
  foundLayout = new QVBoxLayout(foundHolder);
  foundLayout->setContentsMargins(0, 0, 0, 0);
  v->addWidget(foundHolder);
  noticeBox = new QFrame(this);
  noticeBox->setObjectName(u"posPersonNotice"_s);
  const QColor primary = kit::theme().colors.primary;
  noticeBox->setStyleSheet(u"#posPersonNotice { background: rgba(%1,%2,%3,0.08); border-radius: 16px; }"_s.arg(primary.red())
                               .arg(primary.green())
                               .arg(primary.blue()));
  auto *noticeRow = new QHBoxLayout(noticeBox);
  noticeRow->setContentsMargins(12, 10, 12, 10);
  auto *info = new QLabel(noticeBox);
  info->setPixmap(kit::Icons::icon(u"info"_s, primary, 18).pixmap(18, 18));
  noticeRow->addWidget(info, 0, Qt::AlignTop);
  notice = muted(QString(), noticeBox, 13);
  noticeRow->addWidget(notice, 1);
  v->addWidget(noticeBox);
  grantBox = new QWidget(this);
  auto *g = new QVBoxLayout(grantBox);
  g->setContentsMargins(0, 0, 0, 0);
  g->setSpacing(10);
  reason = new QLineEdit(grantBox);
  reason->setObjectName(u"posPersonReason"_s);
  reason->setPlaceholderText(u"Why (for the audit log) - for example: runs OlivePay terminal operations"_s);
  g->addWidget(reason);
  granter = new QPushButton(grantBox);
  granter->setObjectName(u"posPersonGrant"_s);
  granter->setMinimumHeight(48);
  granter->setProperty("filled", true);
  granter->setIcon(kit::Icons::icon(u"point_of_sale"_s, kit::theme().colors.onPrimary, 18));
  g->addWidget(granter);
  v->addWidget(grantBox);
  v->addStretch(1);
  connect(finder, &QToolButton::clicked, this, [this] { kit::detach(find(), u"AdminPosAddPersonSheet.find"_s); });
  connect(search, &QLineEdit::returnPressed, this, [this] { kit::detach(find(), u"AdminPosAddPersonSheet.find"_s); });
  // textEdited fires for typing but not for setText(). An edit drops the person found earlier, and
  // with them the grant button, so it does not stay under a new search text.
  connect(search, &QLineEdit::textEdited, this, [this] {
    // With no person and no notice on show there is nothing to clear, so most keystrokes skip the
    // rebuild.
    if (!found && notice->text().isEmpty()) return;
    found.reset();
    notice->clear();
    refresh();
  });
  connect(granter, &QPushButton::clicked, this, [this] { kit::detach(grant(), u"AdminPosAddPersonSheet.grant"_s); });
  refresh();
  search->setFocus();
}

QString AdminPosAddPersonSheet::noticeText() const { return notice->text(); }
// Asks for the box's own hidden flag, so the answer does not depend on the sheet being on screen.
bool AdminPosAddPersonSheet::grantShown() const { return !grantBox->isHidden(); }
QString AdminPosAddPersonSheet::foundText() const {
  const QWidget *tile = foundHolder->findChild<QWidget *>(u"posPersonTile"_s);
  return tile ? tile->property("rowText").toString() : QString();
}

// Brings the sheet in line with found, busy and the notice text. It keeps no state of its own, so
// each method that changes one of the three calls it afterwards.
void AdminPosAddPersonSheet::refresh() {
  while (QLayoutItem *item = foundLayout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      // deleteLater() acts only when control is back in the event loop. Taking the old tile out of
      // the holder now keeps foundText() from finding it until then.
      w->setParent(nullptr);
      w->deleteLater();
    }
    // takeAt() hands over the layout item, and deleting the item does not delete its widget; hence
    // the two separate steps.
    delete item;
  }
  if (found) foundLayout->addWidget(personTile(*found, found->uid, {}, nullptr, foundHolder));
  foundHolder->setHidden(!found);
  noticeBox->setHidden(notice->text().isEmpty());
  // Admins and present operators are still shown as found, but without the reason field and
  // button, as there is nothing to grant.
  grantBox->setHidden(!found || found->isAdmin || found->posOperator);
  if (found)
    granter->setText(found->displayName.isEmpty() ? u"Give them the POS desk"_s : u"Give %1 the POS desk"_s.arg(found->displayName));
  granter->setEnabled(!busy);
  // find() empties found before it waits, so the button is off during a search. During a grant
  // found is set and the button stays on, but find() returns at once because of busy.
  finder->setEnabled(!(busy && !found));
}

kit::Task<void> AdminPosAddPersonSheet::find() {
  const QString identifier = search->text().trimmed();
  // The return key reaches this method even while the find button is disabled, so busy has to be
  // tested here too.
  if (identifier.isEmpty() || busy) co_return;
  kit::Alive alive(this);
  busy = true;
  notice->clear();
  // The earlier person is cleared before the request, so after a failure only the error text
  // remains and no grant is offered.
  found.reset();
  refresh();
  std::exception_ptr failure;
  PosAccessPerson person;
  try {
    auto asking = service->posFindOperator(identifier);
    person = co_await asking;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    notice->setText(admin_pos::failureText(failure));
  } else {
    found = person;
    // Somebody who is both operator and admin gets the operator text, as this case is tested
    // first.
    if (person.posOperator) notice->setText(u"This person can already run the POS desk."_s);
    else if (person.isAdmin) notice->setText(u"This person is a full admin. The POS desk is already open to them."_s);
  }
  // Must come before refresh(), which would otherwise leave the buttons disabled.
  busy = false;
  refresh();
}

kit::Task<void> AdminPosAddPersonSheet::grant() {
  if (!found || busy) co_return;
  const QString why = reason->text().trimmed();
  // Counted after trimming: " ok " has 2 characters and is refused, "ops" has 3 and passes. No
  // request is made for a refused reason.
  if (why.size() < 3) {
    notice->setText(u"Say why, in a few words. It goes on the audit log."_s);
    refresh();
    co_return;
  }
  kit::Alive alive(this);
  busy = true;
  notice->clear();
  refresh();
  std::exception_ptr failure;
  try {
    auto sending = service->posGrantOperator(found->uid, why);
    co_await sending;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  busy = false;
  // The found person and the typed reason are kept after a failure, so the grant can be sent again
  // with one click.
  if (failure) {
    notice->setText(admin_pos::failureText(failure));
    refresh();
    co_return;
  }
  // This true is what add() waits for before it shows its message and reloads the list.
  closeWith(this, true);
}
