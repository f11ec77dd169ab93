/*
 * Shows one group with its facts, join requests and members, and carries out staff changes to it.
 * setGroup is the way in: it keeps the group's own requests, makes a new member panel when the
 * group changes, and renders. The panel loads its members by itself and rebuilds its rows after
 * each load; the pane does not read them. Both follow the same course for a change: a dialog gives
 * the reason, the service call runs with the controls locked, and the outcome is reported. The
 * panel reloads after a success, while the pane renders again from the record it holds.
 */
#include "app/admin/people/admin_group_detail.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_group_views.h"
#include "app/common/app_loading_states.h"
#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace group_detail {

constexpr int noteLimit = 240;
constexpr int nameLimit = 80;
constexpr int factsTwoUp = 640;

// A name of spaces alone counts as missing; a real name is returned as it is, untrimmed.
QString nameOrUnnamed(const QString &name) { return name.trimmed().isEmpty() ? u"Unnamed group"_s : name; }

// A status other than these three falls back to the neutral outline colour.
QColor requestColour(const QString &status) {
  const kit::ColorScheme &c = kit::theme().colors;
  if (status == "pending"_L1) return admin_groups::amber;
  if (status == "approved"_L1) return admin_groups::green;
  if (status == "declined"_L1) return c.error;
  return c.outline;
}

// A text field of a few lines that takes at most `limit` characters and shows how many it holds.
class NoteField : public QWidget {
 public:
  NoteField(const QString &label, const QString &hint, int lines, int limitIn, const QString &name, QWidget *parent)
      : QWidget(parent), limit(limitIn) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(label, this));
    edit = new QPlainTextEdit(this);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(hint);
    edit->setTabChangesFocus(true);
    // Sized from the font: two lines at a spacing of 16 give 2 × 16 + 16 = 48 px. Longer text
    // scrolls inside that height.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 16);
    column->addWidget(edit);
    auto *under = new QHBoxLayout;
    error = new QLabel(this);
    error->setObjectName(name + u"Error"_s);
    kit::setThemedColor(error, &kit::ColorScheme::error, u"font-size:12px;"_s);
    error->hide();
    under->addWidget(error, 1);
    counter = new QLabel(this);
    kit::setThemedColor(counter, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
    under->addWidget(counter, 0, Qt::AlignRight);
    column->addLayout(under);
    // Enforces the limit after the change, which covers typing and pasting alike. With a limit of
    // 240, a paste that brings the text to 250 keeps the first 240 and the counter reads
    // "240/240".
    connect(edit, &QPlainTextEdit::textChanged, this, [this] {
      const QString text = edit->toPlainText();
      if (text.size() > limit) {
        // setPlainText would emit textChanged again and re-enter this handler, so signals are
        // blocked for the replacement.
        const QSignalBlocker quiet(edit);
        edit->setPlainText(text.left(limit));
        // Replacing the text sends the cursor to the start; this puts it back where typing can go
        // on.
        edit->moveCursor(QTextCursor::End);
      }
      // Read again from the editor, since `text` may be the version from before the cut.
      counter->setText(u"%1/%2"_s.arg(edit->toPlainText().size()).arg(limit));
    });
    counter->setText(u"0/%1"_s.arg(limit));
  }
  QString trimmed() const { return edit->toPlainText().trimmed(); }
  // An empty text hides the message, so one call both sets and clears it.
  void setError(const QString &text) {
    error->setText(text);
    error->setVisible(!text.isEmpty());
  }
  QPlainTextEdit *editor() const { return edit; }

 private:
  int limit;
  QPlainTextEdit *edit;
  QLabel *error;
  QLabel *counter;
};

// Builds the button row and names its buttons from `name`: "groupInvite" gives "groupInviteCancel"
// and "groupInviteConfirm". Cancel is wired here and closes without a value, which the waiting
// code takes as no answer. The confirm button is left unwired and handed back through `confirmOut`
// for the dialog to connect.
QHBoxLayout *dialogActions(QWidget *dialog, const QString &confirm, const QString &name, QPushButton **confirmOut) {
  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, dialog);
  cancel->setObjectName(name + u"Cancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
    if (kit::Route *route = kit::Route::of(dialog)) route->close();
  });
  actions->addWidget(cancel);
  auto *ok = new QPushButton(confirm, dialog);
  ok->setObjectName(name + u"Confirm"_s);
  kit::setButtonVariant(ok, kit::ButtonVariant::Filled);
  actions->addWidget(ok);
  *confirmOut = ok;
  return actions;
}

QLabel *dialogTitle(const QString &text, QWidget *parent) {
  auto *title = new QLabel(text, parent);
  title->setObjectName(u"dialogTitle"_s);
  title->setWordWrap(true);
  title->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
  return title;
}

// The confirmation of one group change: an optional new name, and the reason the audit record keeps.
// Closes with {name, reason} once both hold.
class ChangeDialog : public QWidget {
 public:
  // Without a current name the dialog has no name field; `name` and `nameError` then stay null,
  // and submit uses that to tell the two forms apart. An empty string still counts as a name and
  // shows the field.
  ChangeDialog(const QString &title, const QString &text, std::optional<QString> currentName) {
    setObjectName(u"GroupChangeDialog"_s);
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addWidget(dialogTitle(title, this));
    auto *body = new QLabel(text, this);
    body->setWordWrap(true);
    column->addWidget(body);
    if (currentName) {
      column->addWidget(new QLabel(u"Group name"_s, this));
      name = new QLineEdit(*currentName, this);
      name->setObjectName(u"groupChangeName"_s);
      name->setAccessibleName(u"Group name"_s);
      name->setMaxLength(nameLimit);
      column->addWidget(name);
      nameError = new QLabel(this);
      nameError->setObjectName(u"groupChangeNameError"_s);
      kit::setThemedColor(nameError, &kit::ColorScheme::error, u"font-size:12px;"_s);
      nameError->hide();
      column->addWidget(nameError);
    }
    reason = new NoteField(u"Reason (goes on the audit record)"_s, {}, 2, noteLimit, u"groupChangeReason"_s, this);
    column->addWidget(reason);
    QPushButton *apply = nullptr;
    column->addLayout(dialogActions(this, u"Apply"_s, u"groupChange"_s, &apply));
    connect(apply, &QPushButton::clicked, this, [this] { submit(); });
  }

 private:
  // Checks both fields before giving up, so both messages can show at once. A blank name with the
  // reason "ok" fails twice: the reason needs three characters after trimming.
  void submit() {
    bool ok = true;
    if (name) {
      const bool named = !name->text().trimmed().isEmpty();
      nameError->setText(named ? QString() : u"A name is needed."_s);
      nameError->setVisible(!named);
      ok = named;
    }
    const bool said = reason->trimmed().size() >= 3;
    reason->setError(said ? QString() : u"Say why, in a few words."_s);
    if (!ok || !said) return;
    // The map carries both keys in either form; without a name field "name" is an empty string,
    // and apply ignores it unless it is renaming.
    if (kit::Route *route = kit::Route::of(this))
      route->close(kit::Map{{"name", name ? name->text().trimmed() : QString()}, {"reason", reason->trimmed()}});
  }

  QLineEdit *name = nullptr;
  QLabel *nameError = nullptr;
  NoteField *reason;
};

// The admin note of switching an invite off; closes with the trimmed note.
class DisableInviteDialog : public QWidget {
 public:
  // Closes with a plain string, where ChangeDialog closes with a map; runDisable tests for that
  // type. One character is enough here, as just an empty note is refused.
  DisableInviteDialog() {
    setObjectName(u"GroupDisableInviteDialog"_s);
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addWidget(dialogTitle(u"Disable group invite"_s, this));
    auto *body = new QLabel(
        u"This disables the current invite link for the selected group and records an admin audit entry."_s, this);
    body->setWordWrap(true);
    column->addWidget(body);
    note = new NoteField(u"Admin note"_s, u"Record the support or safety reason."_s, 3, noteLimit, u"groupInviteNote"_s, this);
    column->addWidget(note);
    QPushButton *disable = nullptr;
    column->addLayout(dialogActions(this, u"Disable"_s, u"groupInvite"_s, &disable));
    kit::Icons::showThemed(disable, kit::ThemedIcon(u"link_off"_s, &kit::ColorScheme::onPrimary, 18));
    connect(disable, &QPushButton::clicked, this, [this] {
      if (note->trimmed().isEmpty()) {
        note->setError(u"Admin note is required."_s);
        return;
      }
      if (kit::Route *route = kit::Route::of(this)) route->close(note->trimmed());
    });
    note->editor()->setFocus();
  }

 private:
  NoteField *note;
};

}  // namespace group_detail

// ---- the member panel ----

GroupModerationPanel::GroupModerationPanel(QString groupIdIn, AdminService *service, QWidget *parent)
    : QFrame(parent), id(std::move(groupIdIn)), admin(service) {
  // The object name includes the group id, so panels of different groups can be told apart.
  setObjectName(u"moderation-"_s + id);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Pages are added in the order loading, error, members. showMembers selects the last by its
  // index, 2, so a page put in before it would break that.
  states = new QStackedWidget(this);
  column->addWidget(states);

  loadingView = new AppLoadingState(u"Loading members..."_s, states);
  states->addWidget(loadingView);
  // A fixed page with an empty layout; the error view inside it is made anew for each failure.
  errorHolder = new QWidget(states);
  new QVBoxLayout(errorHolder);
  states->addWidget(errorHolder);

  auto *box = new QFrame(states);
  box->setObjectName(u"groupMembersBox"_s);
  box->setFrameShape(QFrame::StyledPanel);
  auto *inside = new QVBoxLayout(box);
  auto *top = new QHBoxLayout;
  heading = new QLabel(box);
  heading->setObjectName(u"groupMembersHeading"_s);
  heading->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  top->addWidget(heading, 1);
  renameButton = new QPushButton(u"Rename"_s, box);
  renameButton->setObjectName(u"groupRename"_s);
  kit::setButtonVariant(renameButton, kit::ButtonVariant::Text);
  kit::Icons::showThemed(renameButton, kit::ThemedIcon(u"edit"_s, &kit::ColorScheme::primary, 18));
  connect(renameButton, &QPushButton::clicked, this, [this] { rename(); });
  top->addWidget(renameButton);
  inviteButton = new QPushButton(box);
  inviteButton->setObjectName(u"groupInviteToggle"_s);
  kit::setButtonVariant(inviteButton, kit::ButtonVariant::Text);
  connect(inviteButton, &QPushButton::clicked, this, [this] { toggleInvite(); });
  top->addWidget(inviteButton);
  inside->addLayout(top);
  list = new admin_groups::RowList(56, box);
  list->setObjectName(u"groupMembers"_s);
  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
    // Tested before the menu is built, so a click during a change opens nothing.
    if (busy) return;
    QMenu *menu = memberMenu(index.row());
    if (!menu) return;
    // popup returns at once, so the menu must delete itself when it closes; otherwise each click
    // would leave one behind as a child of the panel.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list->viewport()->mapToGlobal(list->visualRect(index).topRight()));
  });
  inside->addWidget(list);
  states->addWidget(box);
  // Last, because load goes straight to showMembers, which needs the pages and buttons made above.
  reload();
}

GroupModerationPanel::~GroupModerationPanel() = default;

void GroupModerationPanel::reload() { kit::detach(load(), "GroupModerationPanel.load"); }

// Loads the members and shows the result, a failure included. Each call takes the next number from
// `loads`; with two under way, the first to have started sees a higher number when it returns and
// leaves the panel alone.
kit::Task<void> GroupModerationPanel::load() {
  kit::Alive alive(this);
  const int mine = ++loads;
  // Clearing both results brings up the loading page. It also blocks the menu, rename and invite
  // actions, which refuse to run without members.
  members.reset();
  failure = nullptr;
  showMembers();
  std::optional<AdminGroupMembers> loaded;
  // The outcome is kept in locals, so the check for a replaced load stands once and covers success
  // and failure.
  std::exception_ptr failed;
  try {
    auto loading = admin->loadGroupMembers(id);
    loaded = co_await loading;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!alive || mine != loads) co_return;  // gone, or a newer load replaced this one
  members = std::move(loaded);
  failure = failed;
  showMembers();
}

// Picks the page from two fields: a failure comes first, then no members means loading, and
// otherwise the member rows are rebuilt.
void GroupModerationPanel::showMembers() {
  if (failure) {
    // The former view goes before the next is made, so repeated failures do not stack up in the
    // holder.
    delete errorView;
    errorView = new AppErrorState(u"Could not load members"_s, u"Check your connection and try again."_s,
                                  [this] { reload(); }, errorHolder);
    errorHolder->layout()->addWidget(errorView);
    states->setCurrentWidget(errorHolder);
    return;
  }
  if (!members) {
    states->setCurrentWidget(loadingView);
    return;
  }
  heading->setText(u"Members (%1)"_s.arg(members->members.size()));
  const bool on = members->inviteEnabled;
  inviteButton->setText(on ? u"Invite off"_s : u"Invite on"_s);
  kit::Icons::showThemed(inviteButton, kit::ThemedIcon(on ? u"link_off"_s : u"link"_s, &kit::ColorScheme::primary, 18));
  QStandardItemModel *rows = list->rows();
  rows->clear();
  for (const AdminGroupMember &m : members->members) {
    auto *item = new QStandardItem;
    // The avatar letter comes from the trimmed name and the title from the name as given. " ann"
    // gets the letter "A", and a member with no name gets "?" beside the uid.
    const QString shownName = m.displayName.trimmed();
    item->setData(m.displayName.isEmpty() ? m.uid : m.displayName, admin_groups::TitleRole);
    // Collects what applies, so a creator who is also an admin reads "@ann · creator · admin". The
    // account status is added when it is something other than "active".
    QStringList parts;
    if (!m.username.isEmpty()) parts << u"@"_s + m.username;
    if (m.uid == members->createdBy) parts << u"creator"_s;
    if (m.isAdmin) parts << u"admin"_s;
    if (m.callAllowed) parts << u"may start calls"_s;
    if (m.accountStatus != "active"_L1) parts << m.accountStatus;
    item->setData(parts.join(u" · "_s), admin_groups::SubtitleRole);
    item->setData(shownName.isEmpty() ? u"?"_s : shownName.left(1).toUpper(), admin_groups::LetterRole);
    item->setData(true, admin_groups::MenuRole);
    item->setData(m.uid, admin_groups::IdRole);
    rows->appendRow(item);
  }
  list->fitRows();
  // Applies the current flag again, so that a rebuild during a change leaves the controls locked.
  setBusy(busy);
  states->setCurrentIndex(2);
}

void GroupModerationPanel::setBusy(bool on) {
  busy = on;
  renameButton->setEnabled(!on);
  inviteButton->setEnabled(!on);
  list->setEnabled(!on);
}

// Builds the menu for a row, or returns null when there is no such member, nothing is loaded or a
// change is running. The row number indexes the member list directly, so rows must be added in the
// list's order, as showMembers does.
QMenu *GroupModerationPanel::memberMenu(int row) {
  if (!members || row < 0 || row >= members->members.size() || busy) return nullptr;
  // A copy, so the labels and the uid belong to this member whatever a reload does to the list.
  const AdminGroupMember m = members->members.at(row);
  const QString name = m.displayName.isEmpty() ? m.uid : m.displayName;
  auto *menu = new QMenu(this);
  menu->setObjectName(u"groupMemberMenu"_s);
  // Adds one action whose change is a map with a single key, such as {"addAdmin": uid}. The lambda
  // copies its texts and the uid because it runs after this method has returned.
  const auto entry = [this, menu](const QString &label, QString title, QString text, QString key, QString uid) {
    QAction *action = menu->addAction(label);
    connect(action, &QAction::triggered, this, [this, title, text, key, uid] {
      kit::detach(apply(title, text, kit::Map{{key, uid}}, false), "GroupModerationPanel.apply");
    });
    return action;
  };
  // One entry of each pair is added, according to the member's present rights, so the menu has
  // three entries with the removal.
  if (m.isAdmin)
    entry(u"Remove as admin"_s, u"Remove "_s + name + u" as group admin"_s, u"They stay a member."_s, u"removeAdmin"_s, m.uid);
  else
    entry(u"Make admin"_s, u"Make "_s + name + u" a group admin"_s, u"They can manage members and settings."_s,
          u"addAdmin"_s, m.uid);
  if (m.callAllowed)
    entry(u"Stop starting calls"_s, u"Stop "_s + name + u" starting group calls"_s, u"They can still join calls."_s,
          u"disallowCalls"_s, m.uid);
  else
    entry(u"Allow starting calls"_s, u"Let "_s + name + u" start group calls"_s, u"Admins can always start them."_s,
          u"allowCalls"_s, m.uid);
  QAction *remove = entry(u"Remove from group"_s, u"Remove "_s + name + u" from the group"_s,
                          u"They lose the chat and any admin rights in it."_s, u"removeMember"_s, m.uid);
  remove->setIcon(kit::Icons::icon(u"person_remove"_s, kit::theme().colors.error, 18));
  return menu;
}

void GroupModerationPanel::rename() {
  // Needs loaded members, since the dialog starts from the group name that came with them.
  if (busy || !members) return;
  // The change map is empty here; apply fills it with the name typed in the dialog.
  kit::detach(apply(u"Rename this group"_s, u"Every member sees the new name."_s, {}, true), "GroupModerationPanel.rename");
}

void GroupModerationPanel::toggleInvite() {
  if (busy || !members) return;
  // Read once, so the texts and the value sent agree: with the link on, the dialog speaks of
  // turning it off and the change is {"inviteEnabled": false}.
  const bool on = members->inviteEnabled;
  kit::detach(apply(on ? u"Turn the invite link off"_s : u"Turn the invite link on"_s,
                    on ? u"Nobody can join with the link until it is turned on again."_s
                       : u"People can join with the link again."_s,
                    kit::Map{{"inviteEnabled", !on}}, false),
              "GroupModerationPanel.invite");
}

// The shared course of every panel change: ask, send, report. Parameters are taken by value
// because the coroutine needs them after its caller has finished.
kit::Task<void> GroupModerationPanel::apply(QString title, QString text, kit::Map changes, bool renaming) {
  kit::Alive alive(this);
  std::optional<QString> current;
  // Set when renaming alone; its presence is what gives the dialog a name field.
  if (renaming) current = members ? members->groupName : QString();
  auto asking = kit::showDialog(this, [title, text, current] { return new group_detail::ChangeDialog(title, text, current); });
  const kit::Value answer = co_await asking;
  // Cancel yields no map, so the change ends here before anything is locked or sent.
  if (!alive || !answer.isMap()) co_return;
  const kit::Map chosen = answer.toMap();
  // Replaces the map as a whole, so a rename sends the group name and nothing else as its change.
  if (renaming) changes = kit::Map{{"groupName", chosen.value(u"name"_s).asString()}};
  setBusy(true);
  bool done = false;
  std::exception_ptr failed;
  try {
    auto sending = admin->moderateGroup(id, changes, chosen.value(u"reason"_s).asString());
    co_await sending;
    done = true;
  } catch (...) {
    failed = std::current_exception();
  }
  // The panel may have been deleted during the call, for example when another group was chosen, so
  // no member is touched before this test.
  if (!alive) co_return;
  setBusy(false);
  if (done) {
    ErrorHandler::success(this, u"Group updated."_s);
    // The rows and buttons still show the former rights until this load brings the new ones.
    reload();
  } else {
    ErrorHandler::show(this, failed, ShowOptions{.message = u"Could not change this group."_s});
  }
}

// ---- the pane ----

GroupDetail::GroupDetail(QWidget *parent) : QFrame(parent), admin(std::make_unique<AdminService>()) {
  setObjectName(u"groupDetail"_s);
  setFrameShape(QFrame::StyledPanel);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);

  auto *header = new QHBoxLayout;
  auto *icon = new QLabel(this);
  icon->setFixedSize(44, 44);
  icon->setAlignment(Qt::AlignCenter);
  // The tint is made from the theme's primary colour with an alpha of 31 out of 255, about 12
  // percent.
  kit::setThemedStyleSheet(icon, [](const kit::ThemeData &t) {
    QColor faint = t.colors.primary;
    return u"background:rgba(%1,%2,%3,31);border-radius:22px;"_s.arg(faint.red()).arg(faint.green()).arg(faint.blue());
  });
  kit::Icons::showThemed(icon, u"groups"_s, &kit::ColorScheme::primary, 24);
  header->addWidget(icon);
  auto *names = new QVBoxLayout;
  nameLabel = new QLabel(this);
  nameLabel->setObjectName(u"groupDetailName"_s);
  nameLabel->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
  names->addWidget(nameLabel);
  idLabel = new QLabel(this);
  idLabel->setObjectName(u"groupDetailId"_s);
  idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  kit::setThemedColor(idLabel, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  names->addWidget(idLabel);
  header->addLayout(names, 1);
  invitePill = new admin_groups::StatusPill(this);
  invitePill->setObjectName(u"groupInvitePill"_s);
  header->addWidget(invitePill, 0, Qt::AlignTop);
  column->addLayout(header);

  description = new QLabel(this);
  description->setObjectName(u"groupDetailDescription"_s);
  description->setWordWrap(true);
  column->addWidget(description);

  auto *queue = new QFrame(this);
  queue->setObjectName(u"groupQueueSummary"_s);
  queue->setFrameShape(QFrame::StyledPanel);
  auto *queueColumn = new QVBoxLayout(queue);
  auto *queueTitle = new QLabel(u"Queue summary"_s, queue);
  queueTitle->setStyleSheet(u"font-weight:700;"_s);
  queueColumn->addWidget(queueTitle);
  summaryChips = new QWidget(queue);
  auto *chips = new admin_groups::WrapLayout(summaryChips, 8);
  // The pills are made once and told apart by position: render gives index 0 to 3 to the counts
  // and the invite state, and shows 4 and 5 when they apply.
  for (int i = 0; i < 6; ++i) {
    auto *pill = new admin_groups::StatusPill(summaryChips);
    pill->setObjectName(u"groupSummary%1"_s.arg(i));
    chips->addWidget(pill);
    summary << pill;
  }
  queueColumn->addWidget(summaryChips);
  column->addWidget(queue);

  grid = new QWidget(this);
  grid->setObjectName(u"groupFacts"_s);
  // The order of these labels is bound to the order of `values` in render; a label added or moved
  // here needs the same change there.
  for (const QString &label : {u"Members"_s, u"Admins"_s, u"Created by"_s, u"Last activity"_s, u"Last message"_s,
                               u"Invite code"_s, u"Invite created"_s, u"Pending requests"_s}) {
    auto *tile = new admin_groups::DetailTile(label, grid);
    tile->setObjectName(u"groupFact:"_s + label);
    tiles << tile;
  }
  column->addWidget(grid);

  // Reserves the place of the member panel between the facts and the disable button; it stays
  // empty until setGroup is called.
  panelSlot = new QVBoxLayout;
  column->addLayout(panelSlot);

  auto *disableRow = new QHBoxLayout;
  disableRow->addStretch(1);
  disableButton = new BusyButton(u"Disable invite link"_s, this);
  disableButton->setObjectName(u"groupDisableInvite"_s);
  kit::setButtonVariant(disableButton, kit::ButtonVariant::Outlined);
  kit::Icons::showThemed(disableButton, kit::ThemedIcon(u"link_off"_s, &kit::ColorScheme::primary, 18));
  connect(disableButton, &QPushButton::clicked, this, [this] { disableInvite(); });
  disableRow->addWidget(disableButton);
  column->addLayout(disableRow);

  auto *requestsTitle = new QLabel(u"Join requests"_s, this);
  requestsTitle->setStyleSheet(u"font-size:16px;font-weight:700;"_s);
  column->addWidget(requestsTitle);
  requestList = new admin_groups::RowList(56, this);
  requestList->setObjectName(u"groupJoinRequests"_s);
  column->addWidget(requestList);
  noRequests = new QLabel(u"No join requests recorded for this group."_s, this);
  noRequests->setObjectName(u"groupNoRequests"_s);
  kit::setThemedColor(noRequests, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  column->addWidget(noRequests);
}

GroupDetail::~GroupDetail() = default;

// Takes a new record of a group and the requests of any groups. With the same id the panel is
// kept, so fresh records do not throw away its members or its place; with another id it is
// replaced.
void GroupDetail::setGroup(const AdminGroupRecord &group, const QList<AdminGroupJoinRequestRecord> &requests) {
  shown = group;
  // Rebuilt from nothing on each call, as the list passed in may cover several groups.
  groupRequests.clear();
  for (const AdminGroupJoinRequestRecord &r : requests)
    if (r.chatId == group.id) groupRequests << r;
  // Newest first. The times are compared in the form they are stored in, and the stable sort keeps
  // requests with equal times in the order given.
  std::stable_sort(groupRequests.begin(), groupRequests.end(),
                   [](const auto &a, const auto &b) { return a.createdAt > b.createdAt; });
  // Each group gets a panel of its own, with its own load of the members.
  if (!panel || panel->groupId() != group.id) {
    // On the first call this deletes null, which does nothing. A panel with a load under way can
    // go too, since load checks that it is still alive.
    delete panel;
    panel = new GroupModerationPanel(group.id, admin.get(), this);
    panelSlot->addWidget(panel);
  }
  render();
}

// Writes the whole pane from `shown`, `groupRequests` and `busy`, without fetching anything, so it
// can be called again whenever one of them changes.
void GroupDetail::render() {
  const kit::ColorScheme &c = kit::theme().colors;
  nameLabel->setText(group_detail::nameOrUnnamed(shown.groupName));
  idLabel->setText(shown.id);
  invitePill->setStatus(shown.inviteEnabled ? u"Invite active"_s : u"Invite off"_s, shown.inviteEnabled ? admin_groups::green : c.outline);
  description->setText(shown.groupDescription);
  description->setVisible(!shown.groupDescription.isEmpty());

  // Each comparison adds 0 or 1. Two pending requests, one approved and one with another status
  // give 2, 1 and 0; the last is listed below but counted nowhere.
  qint64 pending = 0, approved = 0, declined = 0;
  for (const AdminGroupJoinRequestRecord &r : groupRequests) {
    pending += r.status == "pending"_L1;
    approved += r.status == "approved"_L1;
    declined += r.status == "declined"_L1;
  }
  // Zero is the good case for pending and turns the pill green; for declined, zero is merely
  // neutral.
  summary[0]->setStatus(u"%1 pending"_s.arg(pending), pending == 0 ? admin_groups::green : admin_groups::amber);
  summary[1]->setStatus(u"%1 approved"_s.arg(approved), admin_groups::green);
  summary[2]->setStatus(u"%1 declined"_s.arg(declined), declined == 0 ? c.outline : c.error);
  summary[3]->setStatus(shown.inviteEnabled ? u"Invite active"_s : u"Invite off"_s, shown.inviteEnabled ? admin_groups::green : admin_groups::amber);
  summary[4]->setStatus(u"Large group"_s, admin_groups::blue);
  summary[4]->setVisible(shown.isLarge());
  summary[5]->setStatus(u"Single admin"_s, admin_groups::amber);
  // Also shown for a group with no admin at all.
  summary[5]->setVisible(shown.adminCount <= 1);

  // One value for each tile, in the order the tiles were made. Pending comes from the requests
  // counted above, not from the group record.
  const QStringList values{QString::number(shown.memberCount), QString::number(shown.adminCount), shown.createdBy,
                           shown.lastMessageTime, shown.lastMessage, shown.inviteCode, shown.inviteCreatedAt,
                           QString::number(pending)};
  for (int i = 0; i < tiles.size(); ++i) tiles[i]->setValue(values.at(i));
  // After the values are set, because a longer text can make a tile taller.
  layoutGrid();

  // The button is usable when there is an active link to switch off and no such call is running.
  disableButton->setEnabled(!busy && shown.inviteEnabled);

  QStandardItemModel *rows = requestList->rows();
  rows->clear();
  for (const AdminGroupJoinRequestRecord &r : groupRequests) {
    auto *item = new QStandardItem;
    item->setData(r.userId.isEmpty() ? u"Unknown user"_s : r.userId, admin_groups::TitleRole);
    // With a code the line reads "code | time"; without one the time stands alone, with no stray
    // separator.
    item->setData(r.inviteCode.isEmpty() ? r.createdAt : r.inviteCode + u" | "_s + r.createdAt, admin_groups::SubtitleRole);
    item->setData(u"person_add"_s, admin_groups::IconRole);
    item->setData(group_detail::requestColour(r.status), admin_groups::IconColourRole);
    item->setData(admin_groups::titleCase(r.status), admin_groups::PillRole);
    item->setData(group_detail::requestColour(r.status), admin_groups::PillColourRole);
    rows->appendRow(item);
  }
  requestList->fitRows();
  // The list and the "no requests" line take turns, so one of them is visible.
  requestList->setVisible(!groupRequests.isEmpty());
  noRequests->setVisible(groupRequests.isEmpty());
}

void GroupDetail::resizeEvent(QResizeEvent *event) {
  QFrame::resizeEvent(event);
  // The tiles are placed by hand, not by a layout, so a change of width has to place them again.
  layoutGrid();
}

// Two tiles to a row from 640 px, one below.
void GroupDetail::layoutGrid() {
  // When the grid has no width, the frame's is used instead, less the 16 px margin on either side.
  const int width = grid->width() > 0 ? grid->width() : contentsRect().width() - 32;
  const bool twoUp = width >= group_detail::factsTwoUp;
  // Two columns share the width less a gap of 12: at 700 px each tile is 344 wide and the right
  // one starts at 356. At 639 px a tile takes the full width.
  const int tileWidth = twoUp ? (width - 12) / 2 : width;
  int y = 0;
  for (int i = 0; i < tiles.size(); ++i) {
    admin_groups::DetailTile *tile = tiles[i];
    // heightForWidth gives -1 for a widget whose height does not depend on its width; the size
    // hint serves then.
    const int h = tile->heightForWidth(tileWidth) > 0 ? tile->heightForWidth(tileWidth) : tile->sizeHint().height();
    const int x = twoUp && i % 2 ? tileWidth + 12 : 0;
    tile->setGeometry(x, y, tileWidth, h);
    // Moves down when a row is complete: after each tile in one column, after a right-hand tile in
    // two, or after the last tile, which may stand alone on the left. Tiles of 60 and 80 px
    // advance y by 80 + 12 = 92.
    if (!twoUp || i % 2 || i + 1 == tiles.size()) {
      int rowHeight = h;
      if (twoUp && i % 2) rowHeight = std::max(h, tiles[i - 1]->height());
      y += rowHeight + 12;
    }
  }
  // Takes off the gap added below the last row. With no tiles y is 0, and the max keeps the height
  // from going to -12.
  grid->setFixedHeight(std::max(0, y - 12));
}

void GroupDetail::disableInvite() {
  if (busy || !shown.inviteEnabled) return;
  kit::detach(runDisable(), "GroupDetail.disableInvite");
}

// Asks for the note, sends the request and restores the button on either outcome.
kit::Task<void> GroupDetail::runDisable() {
  kit::Alive alive(this);
  auto asking = kit::showDialog(this, [] { return new group_detail::DisableInviteDialog; });
  const kit::Value answer = co_await asking;
  if (!alive || !answer.isString()) co_return;
  // Set after the dialog has been answered, so cancelling leaves the button as it was.
  busy = true;
  disableButton->setBusy(true, u"Disabling..."_s);
  disableButton->setLabel(u"Disabling..."_s);
  disableButton->setEnabled(false);
  // A copy, because setGroup can replace `shown` while the call is under way.
  const AdminGroupRecord group = shown;
  const QString note = answer.asString();
  bool done = false;
  std::exception_ptr failed;
  try {
    auto disabling = admin->disableGroupInvite(group, note);
    co_await disabling;
    done = true;
  } catch (...) {
    failed = std::current_exception();
  }
  if (!alive) co_return;
  if (done)
    ErrorHandler::success(this, u"Group invite disabled."_s);
  else
    ErrorHandler::show(this, failed, ShowOptions{.message = u"Could not disable invite."_s});
  // Cleared before render, which reads it to decide whether the button is enabled. `shown` is not
  // changed here, so the pills follow when setGroup brings the new record.
  busy = false;
  disableButton->setBusy(false);
  disableButton->setLabel(u"Disable invite link"_s);
  render();
}
