// The members card of the group page: the rows with their roles, the admins' member actions and the
// add-members dialog.

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/chat/groups/group_info_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/people/user_avatar.h"
#include "app/common/verified_tick.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

// One entry of the row menu or the member sheet. The code must be one that handleMemberAction
// compares against, as any other is dropped there without a message; the label is only shown.
struct MemberChoice {
  QString code;
  QString label;
};

// The actions offered for a member, in menu order.
QList<MemberChoice> memberChoices(bool isAdmin, bool allowedCalls) {
  QList<MemberChoice> out;
  out.append(isAdmin ? MemberChoice{u"remove_admin"_s, u"Remove admin"_s} : MemberChoice{u"make_admin"_s, u"Make admin"_s});
  // Admins get no call entry, since their role already lets them start calls. An admin is offered
  // remove_admin and remove; a plain member with calls allowed gets make_admin, disallow_calls and
  // remove.
  if (!isAdmin)
    out.append(allowedCalls ? MemberChoice{u"disallow_calls"_s, u"Stop starting calls"_s}
                            : MemberChoice{u"allow_calls"_s, u"Allow to start calls"_s});
  out.append(MemberChoice{u"remove"_s, u"Remove from group"_s});
  return out;
}

// Keeps the id lists sorted and free of duplicates: adding b to a, c gives a, b, c, and adding b
// again changes nothing.
void addSorted(QStringList &ids, const QString &id) {
  if (!ids.contains(id)) ids.append(id);
  std::sort(ids.begin(), ids.end());
}

// The add-members dialog: a name search 140 ms after the last keystroke, people already in the group
// when the page opened left out.
class AddMembersDialog : public QWidget {
 public:
  AddMembersDialog(ChatService service, QStringList exclude, std::function<kit::Task<bool>(UserModel)> add)
      : service(service), exclude(std::move(exclude)), add(std::move(add)) {
    setObjectName(u"AddMembersDialog"_s);
    setMinimumWidth(420);
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(u"Add members"_s);
    title->setStyleSheet(u"font-size: 18px; font-weight: bold;"_s);
    v->addWidget(title);
    field = new QLineEdit;
    field->setObjectName(u"addMemberSearch"_s);
    field->setPlaceholderText(u"Search by name"_s);
    v->addWidget(field);
    status = new QLabel;
    status->setObjectName(u"addMemberStatus"_s);
    status->setAlignment(Qt::AlignCenter);
    status->setForegroundRole(QPalette::PlaceholderText);
    v->addWidget(status);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(240);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listHolder = new QWidget;
    list = new QVBoxLayout(listHolder);
    // This stretch stays the last item of the list for the dialog's whole life. It pushes the rows
    // to the top, and refresh() counts on it being there.
    list->addStretch(1);
    scroll->setWidget(listHolder);
    v->addWidget(scroll);
    auto *cancel = new QPushButton(u"Cancel"_s);
    connect(cancel, &QPushButton::clicked, this, [this] {
      if (auto *nav = kit::Navigator::of(this)) nav->pop();
    });
    v->addWidget(cancel, 0, Qt::AlignRight);
    // The query is read when the timer fires, not when it was started, so the search gets the text
    // as it stands after the pause.
    connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(search(query), "GroupInfoScreen._searchUsers"); });
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) { onChanged(text); });
    // Shows the first prompt. It has to come after status and list are created, because refresh()
    // uses both.
    refresh();
  }

 private:
  void onChanged(const QString &text) {
    // Stopping first drops a search that is still waiting for its pause. Without it, shortening
    // the text to one character would still let the earlier search start.
    debounce.stop();
    query = text.trimmed();
    // The length is taken after trimming, so "a " counts as one character and starts no search.
    // From two on, the searching text appears at once, before the 140 ms are over, and the
    // previous results stay listed below it.
    if (query.size() >= 2) {
      searching = true;
      debounce.start(std::chrono::milliseconds(140));
    } else {
      results.clear();
      searching = false;
    }
    refresh();
  }

  kit::Task<void> search(QString q) {
    // The dialog can be closed while the search is waiting. Each path after the wait checks this
    // before it touches a field or shows a message.
    kit::Alive alive(this);
    try {
      auto finding = service.searchUsers(q);
      const QList<UserModel> found = co_await finding;
      if (!alive) co_return;
      results.clear();
      for (const UserModel &u : found)
        if (!exclude.contains(u.uid)) results.append(u);
    } catch (...) {
      if (!alive) co_return;
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not search users."_s});
    }
    // Reached after a failure too, so the searching text does not stay up. The results are
    // replaced only after a successful answer, so a failed search leaves the earlier rows in
    // place.
    searching = false;
    refresh();
  }

  void refresh() {
    // Takes items from the front until only the trailing stretch is left. takeAt() hands over the
    // layout item but does not delete its widget, so both have to be released here.
    while (list->count() > 1) {
      QLayoutItem *item = list->takeAt(0);
      if (QWidget *w = item->widget()) w->deleteLater();
      delete item;
    }
    // A running search wins over the other texts. With results listed and no search running the
    // line is hidden; an empty list says either that nobody was found or, below two characters,
    // that a name is needed.
    if (searching)
      status->setText(u"Searching members"_s);
    else if (results.isEmpty())
      status->setText(query.size() >= 2 ? u"No available users found."_s : u"Type a name to search."_s);
    status->setVisible(searching || results.isEmpty());
    int at = 0;
    for (const UserModel &person : results) {
      auto *row = new QPushButton;
      row->setObjectName(u"addMemberResult"_s);
      row->setFlat(true);
      auto *h = new QHBoxLayout(row);
      h->setContentsMargins(4, 2, 4, 2);
      h->addWidget(new UserAvatar(person, 16, u"?"_s));
      const QString shown = person.displayName.trimmed().isEmpty() ? u"Talvik user"_s : person.displayName;
      auto *label = new QLabel(shown);
      label->setObjectName(u"resultName"_s);
      h->addWidget(label, 1);
      h->addWidget(new VerifiedTick(person.uid));
      h->addWidget(new QLabel(u"➕"_s));
      row->setMinimumHeight(44);
      row->setAccessibleName(shown);
      // The person is captured by value, because results may be replaced while this row is still
      // on screen.
      connect(row, &QPushButton::clicked, this, [this, person] { kit::detach(choose(person), "GroupInfoScreen._addMember"); });
      // Inserting at a rising index keeps the rows in the order of results and above the stretch.
      list->insertWidget(at++, row);
    }
  }

  // Closes the dialog only when the add succeeded, so after a failure the user can pick again. The
  // QPointer covers a dialog that was cancelled while the add was still running.
  kit::Task<void> choose(UserModel person) {
    QPointer<AddMembersDialog> self(this);
    auto adding = add(person);
    const bool added = co_await adding;
    if (added && self)
      if (auto *nav = kit::Navigator::of(self)) nav->pop();
  }

  ChatService service;
  QStringList exclude;
  // Adds the person and reports its own success or failure; the bool it yields only decides
  // whether choose() closes the dialog.
  std::function<kit::Task<bool>(UserModel)> add;
  QLineEdit *field;
  QLabel *status;
  QVBoxLayout *list;
  kit::Timer debounce;
  QString query;
  QList<UserModel> results;
  // True from a keystroke that leaves two or more characters until a search ends or the text
  // becomes too short.
  bool searching = false;
};

}  // namespace

// Reads members, admins and callAllowed as they are at the time of the call. A later change to
// them shows only once the card is built again.
QWidget *GroupInfoScreen::buildMembersCard() {
  const bool admin = viewerIsAdmin();
  auto *card = new QFrame;
  card->setObjectName(u"membersCard"_s);
  card->setFrameShape(QFrame::StyledPanel);
  auto *v = new QVBoxLayout(card);
  auto *top = new QHBoxLayout;
  auto *title = new QLabel(u"Members (%1)"_s.arg(members.size()));
  title->setObjectName(u"membersHeading"_s);
  title->setStyleSheet(u"font-weight: 600;"_s);
  top->addWidget(title, 1);
  // Business groups get no Add button here and no action menu in the rows, even for an admin.
  if (admin && !businessGroup) {
    auto *addButton = new QPushButton(u"Add"_s);
    addButton->setObjectName(u"addMembers"_s);
    connect(addButton, &QPushButton::clicked, this,
            [this] { kit::detach(showAddMemberDialog(), "GroupInfoScreen._showAddMemberDialog"); });
    top->addWidget(addButton);
  }
  v->addLayout(top);
  auto *hint = new QLabel(admin ? u"Only admins can start a group call. Use a member's menu to allow them to start calls too."_s
                                : u"Only admins, and members an admin has allowed, can start a group call."_s);
  hint->setObjectName(u"membersHint"_s);
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  v->addWidget(hint);
  for (const UserModel &member : members) v->addWidget(buildMemberRow(member));
  return card;
}

QWidget *GroupInfoScreen::buildMemberRow(const UserModel &member) {
  const bool isAdmin = admins.contains(member.uid);
  const bool allowedCalls = callAllowed.contains(member.uid);
  const QString viewer = AppCloud::currentUid();
  // Viewers never manage their own row, so an admin cannot give up the role or remove themselves
  // from this card.
  const bool manage = viewerIsAdmin() && member.uid != viewer && !businessGroup;
  const QString shown = member.safeDisplayName();
  auto *row = new QPushButton;
  row->setObjectName(u"member:"_s + member.uid);
  row->setFlat(true);
  row->setMinimumHeight(52);
  // Gives the whole row one spoken name: "Anna. Admin." for an admin, "Anna." for anyone else.
  row->setAccessibleName(shown + u"."_s + (isAdmin ? u" Admin."_s : QString()));
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(4, 2, 4, 2);
  h->addWidget(new UserAvatar(member, 18, u"?"_s));
  auto *label = new QLabel(shown);
  label->setObjectName(u"memberName"_s);
  h->addWidget(label, 1);
  h->addWidget(new VerifiedTick(member.uid));
  // The admin badge takes precedence, so an admin who is also in callAllowed shows no phone mark.
  // It appears after a demotion if the id is still in that list.
  if (isAdmin) {
    auto *badge = new QLabel(u"Admin"_s);
    badge->setObjectName(u"adminBadge"_s);
    badge->setStyleSheet(u"background: #FEF3C7; color: #92400E; border-radius: 8px; padding: 2px 8px;"_s);
    h->addWidget(badge);
  } else if (allowedCalls) {
    auto *mark = new QLabel(u"📞"_s);
    mark->setObjectName(u"callMark"_s);
    mark->setToolTip(u"Allowed to start group calls"_s);
    h->addWidget(mark);
  }
  if (manage) {
    auto *menuButton = new QToolButton;
    menuButton->setObjectName(u"memberActions"_s);
    menuButton->setText(u"⋮"_s);
    menuButton->setToolTip(u"Member actions"_s);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    // The button does not take ownership in setMenu(), so the menu is given it as parent and is
    // destroyed with it.
    auto *menu = new QMenu(menuButton);
    for (const MemberChoice &choice : memberChoices(isAdmin, allowedCalls)) {
      QAction *action = menu->addAction(choice.label);
      action->setObjectName(choice.code);
      // The code is copied into the handler because choice refers into a temporary list that is
      // gone after the loop.
      connect(action, &QAction::triggered, this, [this, code = choice.code, member] {
        kit::detach(handleMemberAction(code, member), "GroupInfoScreen._handleMemberAction");
      });
    }
    menuButton->setMenu(menu);
    h->addWidget(menuButton);
    // A click anywhere else on the row offers the same actions as a sheet. Rows the viewer cannot
    // manage get no click handler.
    connect(row, &QPushButton::clicked, this, [this, member] { openMemberSheet(member); });
  }
  return row;
}

void GroupInfoScreen::openMemberSheet(const UserModel &member) {
  const bool isAdmin = admins.contains(member.uid);
  const bool allowedCalls = callAllowed.contains(member.uid);
  const QList<MemberChoice> choices = memberChoices(isAdmin, allowedCalls);
  const QString shown = member.safeDisplayName();
  // Holds copies only, so building the sheet does not depend on the page or on the member
  // reference passed in.
  auto build = [choices, shown] {
    auto *sheet = new QWidget;
    sheet->setObjectName(u"memberSheet"_s);
    auto *v = new QVBoxLayout(sheet);
    auto *title = new QLabel(shown);
    title->setStyleSheet(u"font-weight: bold;"_s);
    v->addWidget(title);
    for (const MemberChoice &choice : choices) {
      auto *b = new QPushButton(choice.label);
      b->setObjectName(choice.code);
      b->setFlat(true);
      if (choice.code == u"remove"_s) b->setStyleSheet(u"color: #DC2626;"_s);
      QObject::connect(b, &QPushButton::clicked, sheet, [sheet, code = choice.code] {
        // The sheet does not act itself. It closes with the chosen code as its result, and the
        // coroutine below passes that to handleMemberAction.
        if (auto *nav = kit::Navigator::of(sheet)) nav->pop(kit::Value(code));
      });
      v->addWidget(b);
    }
    return sheet;
  };
  // The lambda captures nothing and takes everything as parameters. Coroutine parameters are
  // copied into its frame, while captures would be lost with the temporary lambda at the first
  // wait.
  kit::detach([](QPointer<GroupInfoScreen> self, std::function<QWidget *()> build, UserModel member) -> kit::Task<void> {
    auto showing = kit::showSheet(self, build, {.name = u"memberSheet"_s});
    const kit::Value picked = co_await showing;
    // A sheet closed without a choice yields no string, and then nothing happens.
    if (!self || !picked.isString()) co_return;
    auto handling = self->handleMemberAction(picked.asString(), member);
    co_await handling;
  }(this, build, member), "GroupInfoScreen._openMemberSheet");
}

// Each branch waits for the service before it edits the local lists, so a refused or failed call
// leaves them as they were. An unknown code returns early, without a message or a rebuild.
kit::Task<void> GroupInfoScreen::handleMemberAction(QString code, UserModel member) {
  kit::Alive alive(this);
  const QString shown = member.safeDisplayName();
  try {
    if (code == u"make_admin"_s) {
      auto promoting = service.promoteGroupAdmin(chatId, member.uid);
      co_await promoting;
      if (!alive) co_return;
      addSorted(admins, member.uid);
      ErrorHandler::success(this, u"Admin added"_s);
    } else if (code == u"remove_admin"_s) {
      auto demoting = service.demoteGroupAdmin(chatId, member.uid);
      co_await demoting;
      if (!alive) co_return;
      admins.removeAll(member.uid);
      ErrorHandler::success(this, u"Admin removed"_s);
    } else if (code == u"allow_calls"_s || code == u"disallow_calls"_s) {
      const bool allowed = code == u"allow_calls"_s;
      auto setting = service.setMemberCanStartCalls(chatId, member.uid, allowed);
      co_await setting;
      if (!alive) co_return;
      if (allowed)
        addSorted(callAllowed, member.uid);
      else
        callAllowed.removeAll(member.uid);
      ErrorHandler::success(this, allowed ? shown + u" can now start group calls."_s : shown + u" can no longer start group calls."_s);
    } else if (code == u"remove"_s) {
      auto asking = kit::showConfirm(this, u"Remove %1?"_s.arg(shown),
                                     u"They will leave the group and stop getting its messages. You can add them again later."_s,
                                     u"Remove"_s, u"Cancel"_s, true);
      const bool confirmed = co_await asking;
      // Checked before the service call: the page may have closed while the question was open, and
      // then nobody is removed.
      if (!confirmed || !alive) co_return;
      auto removing = service.removeMemberFromGroup(chatId, member.uid);
      co_await removing;
      if (!alive) co_return;
      // Edits the loaded list directly, so the row and the number in the heading go without
      // another load.
      members.removeIf([&](const UserModel &m) { return m.uid == member.uid; });
      admins.removeAll(member.uid);
      ErrorHandler::success(this, u"Member removed"_s);
    } else {
      co_return;
    }
    rebuild();
  } catch (...) {
    if (alive) fail(std::current_exception(), u"Could not update member."_s);
  }
}

// Hands the dialog a callback that does the adding, so the dialog needs to know neither the chat
// id nor the page. Service errors are shown by the callback and turned into false, which keeps the
// dialog open.
kit::Task<void> GroupInfoScreen::showAddMemberDialog() {
  QPointer<GroupInfoScreen> self(this);
  auto add = [self](UserModel person) -> kit::Task<bool> {
    if (!self) co_return false;
    try {
      auto adding = self->service.addMembersToGroup(self->chatId, {person.uid});
      co_await adding;
    } catch (...) {
      if (self) self->fail(std::current_exception(), u"Could not add member."_s);
      co_return false;
    }
    if (self) {
      ErrorHandler::success(self, u"Member added"_s);
      // The search result is not put into members directly; the list is loaded again instead. The
      // load runs detached, so the dialog can close without waiting for it.
      kit::detach(self->loadMembers(), "GroupInfoScreen._loadMembers");
    }
    co_return true;
  };
  // Copies for the builder, which then does not reach into the page when the dialog is created.
  const ChatService chats = service;
  const QStringList exclude = participants;
  auto showing = kit::showDialog(this, [chats, exclude, add] { return new AddMembersDialog(chats, exclude, add); },
                                 {.maxWidth = 460, .name = u"AddMembersDialog"_s});
  co_await showing;
}
