/*
 * Builds a search sheet that holds two lists, the people found and the people picked, and redraws
 * itself from them after each change. Typing sets the query, waits briefly on a timer, then runs
 * search, which fills the found list; clicking a result or a chip goes through toggleUser.
 * Confirming pops the sheet with the picked uids, and pick, which opened it, turns that into the
 * full user records. Widgets are never patched in place: a handler changes the state first and
 * then calls redraw.
 */
#include "app/calls/call_invite_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/text/scaled_font.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/common/invite_service.h"
#include "app/people/contact_invite_sheet.h"
#include "kit/ui/icons.h"
#include "app/common/text/display_text.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace call_invite {

// A name of spaces counts as no name, so "  " gives "Talvik user" and " Ann " gives "Ann".
QString shownName(const UserModel &u) {
  return u.displayName.trimmed().isEmpty() ? u"Talvik user"_s : u.displayName.trimmed();
}

// The corner radius is half the side, which makes the square label a circle: compact gives 24 by
// 24 with radius 12 for chips, otherwise 44 by 44 with radius 22 for result cards.
QLabel *initialAvatar(const UserModel &u, bool compact, QWidget *parent) {
  const int radius = compact ? 12 : 22;
  auto *l = new QLabel(initialOf(u.displayName), parent);
  l->setObjectName(u"inviteAvatar"_s);
  l->setFixedSize(radius * 2, radius * 2);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(u"background: rgba(0,109,156,31); color: #006D9C; font-weight: 800; border-radius: %1px; font-size: %2pt;"_s
                       .arg(radius)
                       .arg(compact ? 12 : 16));
  return l;
}

}  // namespace call_invite

using namespace call_invite;

CallInviteSheet::CallInviteSheet(const ChatService *chats, QSet<QString> inCall, QWidget *parent)
    : QWidget(parent), chats(chats), inCall(std::move(inCall)) {
  setObjectName(u"CallInviteSheet"_s);
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(16, 8, 16, 16);
  auto *head = new QHBoxLayout;
  auto *titles = new QVBoxLayout;
  auto *title = new QLabel(u"Add people to call"_s, this);
  QFont bold = title->font();
  bold.setBold(true);
  bold = scaledFont(bold, 1.2);
  title->setFont(bold);
  titles->addWidget(title);
  titles->addWidget(new QLabel(u"Invite Talvik users now, or invite phone contacts to join Talvik."_s, this));
  head->addLayout(titles, 1);
  auto *close = new QToolButton(this);
  close->setObjectName(u"inviteClose"_s);
  close->setText(u"✕"_s);
  close->setToolTip(u"Close"_s);
  // Closing pops no list of people, and pick reads the absence of a list as a cancelled sheet.
  connect(close, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  head->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(head);

  auto *contacts = new QPushButton(kit::Icons::icon(u"contacts"_s, QColor(0x00, 0x6D, 0x9C), 20), u"Invite from phone contacts"_s, this);
  contacts->setObjectName(u"inviteContacts"_s);
  contacts->setFlat(true);
  connect(contacts, &QPushButton::clicked, this, [this] {
    kit::detach(ContactInviteSheet::show(this, u"Join me on Talvik for secure chat, calls, and payments. "_s + InviteService::stores()),
                u"CallInviteSheet.contacts"_s);
  });
  col->addWidget(contacts);

  field = new QLineEdit(this);
  field->setObjectName(u"inviteSearch"_s);
  field->setPlaceholderText(u"Search Talvik users"_s);
  field->addAction(kit::Icons::icon(u"search"_s, QColor(Qt::gray), 18), QLineEdit::LeadingPosition);
  spinner = field->addAction(kit::Icons::icon(u"hourglass_empty"_s, QColor(Qt::gray), 16), QLineEdit::TrailingPosition);
  spinner->setObjectName(u"inviteSpinner"_s);
  field->setStyleSheet(u"QLineEdit { border: 1px solid #9AA5AB; border-radius: 20px; padding: 6px 10px; }"_s);
  connect(field, &QLineEdit::textChanged, this, &CallInviteSheet::onSearchChanged);
  col->addWidget(field);

  chipRow = new QWidget(this);
  chips = new QHBoxLayout(chipRow);
  chips->setContentsMargins(0, 4, 0, 4);
  chips->setSpacing(8);
  col->addWidget(chipRow);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *list = new QWidget(scroll);
  rows = new QVBoxLayout(list);
  rows->setSpacing(8);
  rows->addStretch(1);
  scroll->setWidget(list);
  col->addWidget(scroll, 1);
  emptyHint = new QLabel(this);
  emptyHint->setObjectName(u"inviteHint"_s);
  emptyHint->setAlignment(Qt::AlignCenter);
  emptyHint->setForegroundRole(QPalette::PlaceholderText);
  col->addWidget(emptyHint);

  invite = new QPushButton(this);
  invite->setObjectName(u"inviteButton"_s);
  // The popped list holds uids only, in picking order. Its being a list is what tells pick that
  // the choice was confirmed, so the value must stay a list even if its contents change.
  connect(invite, &QPushButton::clicked, this, [this] {
    if (picked.isEmpty()) return;
    kit::List chosen;
    for (const UserModel &u : picked) chosen.push_back(u.uid);
    if (auto *nav = kit::Navigator::of(this)) nav->pop(kit::Value(chosen));
  });
  col->addWidget(invite);

  // The lambda reads query when the timer fires, so the search gets the latest text and not the
  // text that was there when the timer was started.
  connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(search(query), u"CallInviteSheet.search"_s); });
  setFocusProxy(field);
  field->setFocus();
  // The first redraw comes last because it touches the spinner, chips, rows, hint and button, all
  // of which must have been created by then.
  redraw();
}

kit::Task<std::optional<QList<UserModel>>> CallInviteSheet::pick(QWidget *context, const ChatService *chats,
                                                                 QSet<QString> inCall) {
  // The sheet hands back ids; the users are kept here to return them whole.
  auto sheetPicks = std::make_shared<QList<UserModel>>();
  // The list is shared between this coroutine and the sheet's handler, so it can still be read
  // here after the sheet has closed.
  auto showing = kit::showSheet(
      context,
      [chats, inCall, sheetPicks] {
        auto *sheet = new CallInviteSheet(chats, inCall);
        // A button emits pressed before clicked, so the picked users are copied out before the
        // clicked handler pops the sheet. Copying after the pop would depend on the sheet still
        // existing.
        QObject::connect(sheet->invite, &QPushButton::pressed, sheet, [sheet, sheetPicks] { *sheetPicks = sheet->picked; });
        return sheet;
      },
      {.heightFraction = 0.82, .name = u"CallInviteSheet"_s});
  const kit::Value result = co_await showing;
  // The returned uids are used only as the sign of confirmation; the answer itself comes from the
  // shared copy, which has the whole users.
  if (!result.isList()) co_return std::nullopt;
  co_return *sheetPicks;
}

// Empty while results are shown or a search is running, and redraw then hides the label. With no
// results, an empty query asks for a search, while a query such as "zed" that matched nobody says
// so.
QString CallInviteSheet::hint() const {
  if (!found.isEmpty() || busy) return {};
  return query.isEmpty() ? u"Search for people to invite."_s : u"No available people found."_s;
}

// Filters by uid and keeps the order of the search. If the search returns a, b and c while a is in
// the call and b is picked, only c is offered.
QList<UserModel> CallInviteSheet::offered(const QList<UserModel> &users) const {
  QList<UserModel> out;
  for (const UserModel &u : users) {
    if (inCall.contains(u.uid)) continue;
    if (std::any_of(picked.begin(), picked.end(), [&](const UserModel &p) { return p.uid == u.uid; })) continue;
    out << u;
  }
  return out;
}

// Changing query at once makes every search still under way out of date, since each compares its
// own text with it. The old results go immediately and the spinner shows during the 140 ms wait,
// which restarts at each keystroke; a blank text starts no search.
void CallInviteSheet::onSearchChanged(const QString &text) {
  debounce.stop();
  query = text.trimmed();
  found.clear();
  busy = !query.isEmpty();
  redraw();
  if (!query.isEmpty()) debounce.start(140ms);
}

// forQuery is a copy of the text searched for. After each wait the sheet may be gone or the user
// may have typed on, so both are checked before any member is touched: an answer for "an" is
// dropped once the field says "ann".
kit::Task<void> CallInviteSheet::search(QString forQuery) {
  QPointer<CallInviteSheet> alive(this);
  try {
    // Early results are shown as they come but busy stays true, so the spinner remains until the
    // final list replaces them.
    auto running = chats->searchUsers(forQuery, [alive, forQuery](const QList<UserModel> &early) {
      if (!alive || alive->query != forQuery) return;
      alive->found = alive->offered(early);
      alive->redraw();
    });
    const QList<UserModel> users = co_await running;
    if (!alive || query != forQuery) co_return;
    found = offered(users);
    busy = false;
    redraw();
  } catch (...) {
    // A failure of an outdated search is dropped silently, so an error message appears only for
    // the text now in the field.
    if (!alive || query != forQuery) co_return;
    busy = false;
    redraw();
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not search users."_s});
  }
}

// One method serves both the result cards and the chips' remove buttons: an unknown uid is added
// at the end, a known one is removed. Either way the person leaves the found list; someone removed
// from the chips is offered again by the next search.
void CallInviteSheet::toggleUser(const UserModel &user) {
  const auto at = std::find_if(picked.begin(), picked.end(), [&](const UserModel &p) { return p.uid == user.uid; });
  if (at != picked.end()) picked.erase(at);
  else picked << user;
  found.erase(std::remove_if(found.begin(), found.end(), [&](const UserModel &u) { return u.uid == user.uid; }), found.end());
  redraw();
}

void CallInviteSheet::redraw() {
  while (QLayoutItem *item = chips->takeAt(0)) {
    // deleteLater is needed because redraw can run inside the click handler of a button in this
    // very row; deleting it at once would destroy the sender while its signal is still being
    // delivered. The layout item is not a QObject in use by anyone and is deleted directly.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const UserModel &u : picked) {
    auto *chip = new QWidget(chipRow);
    chip->setObjectName(u"inviteChip"_s);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(initialAvatar(u, true, chip));
    row->addWidget(new QLabel(shownName(u), chip));
    auto *remove = new QToolButton(chip);
    remove->setText(u"✕"_s);
    remove->setObjectName(u"inviteChipRemove"_s);
    remove->setToolTip(u"Remove"_s);
    // The user is captured by value because toggleUser changes the lists that the loop variable
    // refers to.
    connect(remove, &QToolButton::clicked, this, [this, u] { toggleUser(u); });
    row->addWidget(remove);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  chipRow->setVisible(!picked.isEmpty());

  // The last item is the stretch added in the constructor. It is kept, and new cards are inserted
  // before it, so that the cards stay at the top of the scroll area.
  while (rows->count() > 1) {
    QLayoutItem *item = rows->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const UserModel &u : found) {
    auto *card = new QPushButton(rows->parentWidget());
    card->setObjectName(u"inviteResult"_s);
    card->setFlat(true);
    card->setAccessibleName(shownName(u));
    auto *line = new QHBoxLayout(card);
    line->setContentsMargins(8, 6, 8, 6);
    line->addWidget(initialAvatar(u, false, card));
    auto *name = new QLabel(shownName(u), card);
    name->setObjectName(u"inviteResultName"_s);
    line->addWidget(name, 1);
    auto *add = new QLabel(card);
    kit::Icons::show(add, u"add"_s, QColor(0x00, 0x6D, 0x9C), 22);
    line->addWidget(add);
    card->setMinimumHeight(56);
    connect(card, &QPushButton::clicked, this, [this, u] { toggleUser(u); });
    rows->insertWidget(rows->count() - 1, card);
  }
  spinner->setVisible(busy);
  emptyHint->setText(hint());
  emptyHint->setVisible(!hint().isEmpty());
  // An empty selection disables the button, and the label carries the count, as in "Invite 2" for
  // two people.
  invite->setEnabled(!picked.isEmpty());
  invite->setText(picked.isEmpty() ? u"Select people"_s : u"Invite %1"_s.arg(picked.size()));
}
