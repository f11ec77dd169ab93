#include "app/chat/inbox/start_chat_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/business_team_service.h"
#include "app/chat/inbox/chat_list_screen.h"
#include "app/common/app_cloud.h"
#include "cloud/firestore/firestore.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/common/invite_service.h"
#include "app/common/app_loading_states.h"
#include "app/people/contact_invite_sheet.h"
#include "app/common/page_header.h"
#include "app/people/user_avatar.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr auto searchQuiet = std::chrono::milliseconds(140);

// Replaces the start screen with the conversation, so that back from it returns to the inbox.
void replaceWithChat(QWidget *from, const QString &chatId, const UserModel &other, bool isGroup, bool fromCall) {
  kit::Navigator *nav = kit::Navigator::of(from);
  if (!nav) return;
  auto route = Destinations::routeOrRecord(u"StartChatScreen._openChat"_s, destination::chat,
                                           destination::ChatPage{chatId, other, isGroup, fromCall, std::nullopt},
                                           u"ChatScreen"_s);
  if (route) kit::detach(nav->pushReplacement(std::move(route)), "StartChatScreen._openChat");
}

void openContactInvites(QWidget *from) {
  kit::detach(ContactInviteSheet::show(from, InviteService::message()), "StartChatScreen._openContactInvites");
}

QWidget *inviteContactsCard(QWidget *owner) {
  auto *card = new QFrame;
  card->setObjectName(u"inviteContactsCard"_s);
  card->setFrameShape(QFrame::StyledPanel);
  auto *h = new QHBoxLayout(card);
  auto *mark = new QLabel;
  mark->setObjectName(u"inviteContactsIcon"_s);
  kit::Icons::showThemed(mark, u"contacts"_s, &kit::ColorScheme::primary, 24);
  h->addWidget(mark);
  auto *texts = new QVBoxLayout;
  auto *title = new QLabel(u"Invite phone contacts"_s);
  title->setStyleSheet(u"font-weight: 600;"_s);
  texts->addWidget(title);
  auto *line = new QLabel(u"Send Talvik invites by SMS or WhatsApp."_s);
  line->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(line);
  h->addLayout(texts, 1);
  auto *invite = new QPushButton(u"Invite"_s);
  invite->setObjectName(u"inviteContacts"_s);
  QObject::connect(invite, &QPushButton::clicked, owner, [owner] { openContactInvites(owner); });
  h->addWidget(invite);
  return card;
}

// A business the person speaks for: a way to start a chat with one of its customers. The server decides
// whether they may, when the chat is opened.
QWidget *customerChatCard(const QString &businessId, const QString &businessName, QWidget *owner) {
  auto *card = new QFrame;
  card->setObjectName(u"customerChatCard:"_s + businessId);
  card->setFrameShape(QFrame::StyledPanel);
  auto *h = new QHBoxLayout(card);
  auto *mark = new QLabel;
  kit::Icons::showThemed(mark, u"storefront"_s, &kit::ColorScheme::primary, 24);
  h->addWidget(mark);
  auto *texts = new QVBoxLayout;
  auto *title = new QLabel(businessName);
  title->setObjectName(u"customerChatBusiness"_s);
  title->setStyleSheet(u"font-weight: 600;"_s);
  texts->addWidget(title);
  auto *line = new QLabel(u"Message a customer for the business. Your whole team sees the chat."_s);
  line->setWordWrap(true);
  line->setForegroundRole(QPalette::PlaceholderText);
  texts->addWidget(line);
  h->addLayout(texts, 1);
  auto *start = new QPushButton(u"Message a customer"_s);
  start->setObjectName(u"messageACustomer"_s);
  QObject::connect(start, &QPushButton::clicked, owner, [owner, businessId, businessName] {
    // In place of this screen, as a chat opened here replaces it: back from the chat is the inbox.
    if (kit::Navigator *nav = kit::Navigator::of(owner))
      if (auto route = Destinations::routeOrRecord(u"StartChatScreen._openCustomerChat"_s, destination::businessNewChat,
                                                   PayableBusiness{businessId, businessName}, u"BusinessNewChatScreen"_s))
        kit::detach(nav->pushReplacement(std::move(route)), "StartChatScreen._openCustomerChat");
  });
  h->addWidget(start);
  return card;
}

QLabel *sectionHeading(const QString &text) {
  auto *label = new QLabel(text);
  label->setStyleSheet(u"font-weight: 600;"_s);
  return label;
}

// One person: avatar, name, verified mark and the trailing text; a button labelled "Open <name>".
QPushButton *userResultTile(const UserModel &person, const QString &trailing, bool enabled) {
  auto *tile = new QPushButton;
  tile->setObjectName(u"userTile:"_s + person.uid);
  tile->setFlat(true);
  tile->setMinimumHeight(56);
  tile->setEnabled(enabled);
  const QString shown = person.safeDisplayName();
  tile->setAccessibleName(u"Open "_s + shown);
  auto *h = new QHBoxLayout(tile);
  h->addWidget(new UserAvatar(person, 22, u"?"_s));
  auto *name = new QLabel(shown);
  name->setObjectName(u"tileName"_s);
  h->addWidget(name, 1);
  if (person.userVerified) h->addWidget(new QLabel(u"✔"_s));
  auto *end = new QLabel(trailing);
  end->setObjectName(u"tileEnd"_s);
  h->addWidget(end);
  return tile;
}

QWidget *emptyState(const QString &icon, const QString &title, const QString &message) {
  auto *state = new AppEmptyState({.icon = {icon, &kit::ColorScheme::primary, 32}, .title = title, .message = message});
  state->setObjectName(u"startChatEmpty"_s);
  return state;
}

// A scrolling column, at most 640 wide, whose contents are rebuilt on every change of state.
class StartChatTabBase : public QWidget {
 public:
  StartChatTabBase(ChatService service, bool fromCall) : service(service), fromCall(fromCall) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    auto *box = new QWidget;
    box->setMaximumWidth(640);
    column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    centre->addWidget(box);
    scroll->setWidget(holder);
    outer->addWidget(scroll);
    dynamic = new QWidget;
  }

 protected:
  // Replaces the part below the fixed fields.
  void refreshDynamic(const std::function<void(QVBoxLayout *)> &fill) {
    auto *fresh = new QWidget;
    auto *v = new QVBoxLayout(fresh);
    v->setContentsMargins(0, 0, 0, 0);
    fill(v);
    v->addStretch(1);
    column->replaceWidget(dynamic, fresh);
    dynamic->hide();
    dynamic->deleteLater();
    dynamic = fresh;
  }

  ChatService service;
  bool fromCall;
  QVBoxLayout *column;
  QWidget *dynamic;
};

class NewChatTab : public StartChatTabBase {
 public:
  NewChatTab(ChatService service, bool fromCall) : StartChatTabBase(service, fromCall) {
    setObjectName(u"newChatTab"_s);
    column->addWidget(inviteContactsCard(this));
    businesses = new QWidget;
    businesses->setObjectName(u"customerChats"_s);
    new QVBoxLayout(businesses);
    businesses->layout()->setContentsMargins(0, 0, 0, 0);
    businesses->hide();
    column->addWidget(businesses);
    followBusinesses();
    field = new QLineEdit;
    field->setObjectName(u"peopleSearch"_s);
    field->setPlaceholderText(u"Start typing a name"_s);
    field->setAccessibleName(u"Search by name or username"_s);
    column->addWidget(new QLabel(u"Search by name or username"_s));
    column->addWidget(field);
    column->addWidget(dynamic, 1);
    connect(field, &QLineEdit::textChanged, this, [this](const QString &t) { onSearchChanged(t); });
    connect(field, &QLineEdit::returnPressed, this, [this] { kit::detach(search(field->text()), "StartChatScreen._search"); });
    connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(search(query), "StartChatScreen._search"); });
    refresh();
    kit::detach(loadSuggestions(), "StartChatScreen._loadSuggestions");
    field->setFocus();
  }

 private:
  // The businesses whose team the person is on (their own among them), each with its card.
  void followBusinesses() {
    memberships = BusinessTeamService().watchActiveMemberships().listen(
        this, [this](const QList<BusinessMember> &list) {
          team.clear();
          for (const BusinessMember &m : list)
            if (!m.businessId.isEmpty()) team.append({m.businessId, m.bestBusinessName()});
          showBusinesses();
        },
        [](std::exception_ptr) {});
    kit::detach(readOwnBusiness(), "StartChatScreen._readOwnBusiness");
  }

  kit::Task<void> readOwnBusiness() {
    cloud::Firestore *db = AppCloud::firestore();
    const QString uid = AppCloud::currentUid();
    if (!db || uid.isEmpty()) co_return;
    kit::Alive alive(this);
    try {
      auto reading = db->doc(u"businessProfiles/"_s + uid).get();
      const cloud::DocumentSnapshot profile = co_await reading;
      if (!alive || !profile.exists()) co_return;
      const QString name = profile.data().value(u"businessName"_s).asString().trimmed();
      own = {uid, name.isEmpty() ? u"My business"_s : name};
    } catch (...) {
      co_return;  // no card for a business that cannot be read; the rest of the screen is unchanged
    }
    showBusinesses();
  }

  void showBusinesses() {
    QList<std::pair<QString, QString>> all;
    if (own) all.append(*own);
    for (const auto &b : team)
      if (!own || b.first != own->first) all.append(b);
    auto *box = static_cast<QVBoxLayout *>(businesses->layout());
    while (QLayoutItem *item = box->takeAt(0)) {
      if (QWidget *w = item->widget()) w->deleteLater();
      delete item;
    }
    for (const auto &[id, name] : all) box->addWidget(customerChatCard(id, name, this));
    businesses->setVisible(!all.isEmpty());
  }

  kit::Task<void> loadSuggestions() {
    kit::Alive alive(this);
    try {
      auto finding = service.discoverUsers();
      QList<UserModel> found = co_await finding;
      if (!alive) co_return;
      suggestions = std::move(found);
    } catch (...) {
      if (!alive) co_return;
    }
    loadingSuggestions = false;
    refresh();
  }

  void onSearchChanged(const QString &text) {
    debounce.stop();
    query = text.trimmed();
    results.clear();
    searching = query.size() >= 2;
    refresh();
    if (searching) debounce.start(searchQuiet);
  }

  kit::Task<void> search(QString text) {
    const QString q = text.trimmed();
    if (q.size() < 2) co_return;
    kit::Alive alive(this);
    QPointer<NewChatTab> self(this);
    try {
      auto finding = service.searchUsers(q, [self, q](const QList<UserModel> &local) {
        if (!self || self->query != q) return;
        self->results = local;
        self->searching = false;
        self->refresh();
      });
      QList<UserModel> found = co_await finding;
      if (!alive || query != q) co_return;
      results = std::move(found);
    } catch (...) {
      if (!alive || query != q) co_return;
    }
    searching = false;
    refresh();
  }

  kit::Task<void> openChat(UserModel person) {
    if (opening) co_return;
    opening = true;
    refresh();
    kit::Alive alive(this);
    try {
      auto getting = service.getOrCreateChat(person.uid);
      const QString chatId = co_await getting;
      if (!alive) co_return;
      replaceWithChat(this, chatId, person, false, fromCall);
    } catch (...) {
      if (!alive) co_return;
      opening = false;
      refresh();
      const auto error = std::current_exception();
      ErrorHandler::show(this, error, {.message = u"Could not open chat. "_s + ErrorHandler::getMessage(error)});
    }
  }

  void addTile(QVBoxLayout *v, const UserModel &person, const QString &end) {
    auto *tile = userResultTile(person, opening ? u"Opening chat"_s : end, !opening);
    connect(tile, &QPushButton::clicked, this, [this, person] { kit::detach(openChat(person), "StartChatScreen._openChat"); });
    v->addWidget(tile);
  }

  void refresh() {
    refreshDynamic([this](QVBoxLayout *v) {
      if (searching) {
        auto *bar = new QLabel(u"Searching people"_s);
        bar->setObjectName(u"searchProgress"_s);
        v->addWidget(bar);
      }
      if (!searching && query.isEmpty()) {
        v->addWidget(sectionHeading(u"People on Talvik"_s));
        if (loadingSuggestions) {
          auto *bar = new QLabel(u"Finding people"_s);
          bar->setObjectName(u"searchProgress"_s);
          v->addWidget(bar);
        } else if (suggestions.isEmpty()) {
          v->addWidget(emptyState(u"people"_s, u"Find your people"_s, u"Search by name or username."_s));
        } else {
          for (const UserModel &p : suggestions) addTile(v, p, u"💬"_s);
        }
      }
      if (!searching && !query.isEmpty() && results.isEmpty()) {
        if (query.size() >= 2)
          v->addWidget(emptyState(u"person_off"_s, u"No users found"_s, u"Try another name or username."_s));
        else
          v->addWidget(emptyState(u"search"_s, u"Keep typing"_s, u"Enter at least 2 characters."_s));
        if (!suggestions.isEmpty()) {
          v->addWidget(sectionHeading(u"Suggested people"_s));
          for (int i = 0; i < suggestions.size() && i < 6; ++i) {
            auto *tile = userResultTile(suggestions[i], u"💬"_s, !opening);
            const UserModel person = suggestions[i];
            connect(tile, &QPushButton::clicked, this,
                    [this, person] { kit::detach(openChat(person), "StartChatScreen._openChat"); });
            v->addWidget(tile);
          }
        }
      }
      for (const UserModel &p : results) addTile(v, p, u"›"_s);
    });
  }

  QLineEdit *field;
  QWidget *businesses;
  kit::Subscription memberships;
  QList<std::pair<QString, QString>> team;  // business id, name
  std::optional<std::pair<QString, QString>> own;
  kit::Timer debounce;
  QString query;
  QList<UserModel> results, suggestions;
  bool searching = false;
  bool loadingSuggestions = true;
  bool opening = false;
};

class NewGroupTab : public StartChatTabBase {
 public:
  NewGroupTab(ChatService service, bool fromCall) : StartChatTabBase(service, fromCall) {
    setObjectName(u"newGroupTab"_s);
    column->addWidget(inviteContactsCard(this));
    auto *joinRow = new QHBoxLayout;
    joinField = new QLineEdit;
    joinField->setObjectName(u"joinField"_s);
    joinField->setPlaceholderText(u"Join with invite link or code"_s);
    joinRow->addWidget(joinField, 1);
    joinButton = new QToolButton;
    joinButton->setObjectName(u"requestToJoin"_s);
    joinButton->setText(u"✉"_s);
    joinButton->setToolTip(u"Request to join"_s);
    joinRow->addWidget(joinButton);
    column->addLayout(joinRow);
    nameField = new QLineEdit;
    nameField->setObjectName(u"groupNameField"_s);
    nameField->setPlaceholderText(u"Group name"_s);
    nameField->setMaxLength(100);  // the longest name a group may have
    column->addWidget(nameField);
    memberField = new QLineEdit;
    memberField->setObjectName(u"memberSearch"_s);
    memberField->setPlaceholderText(u"Add people by name or username"_s);
    column->addWidget(memberField);
    column->addWidget(dynamic, 1);
    connect(joinButton, &QToolButton::clicked, this, [this] { kit::detach(requestToJoin(), "StartChatScreen._requestToJoin"); });
    connect(joinField, &QLineEdit::returnPressed, this, [this] { kit::detach(requestToJoin(), "StartChatScreen._requestToJoin"); });
    connect(memberField, &QLineEdit::textChanged, this, [this](const QString &t) { onSearchChanged(t); });
    connect(memberField, &QLineEdit::returnPressed, this,
            [this] { kit::detach(search(memberField->text()), "StartChatScreen._searchMembers"); });
    connect(&debounce, &kit::Timer::timeout, this, [this] { kit::detach(search(query), "StartChatScreen._searchMembers"); });
    refresh();
  }

 private:
  void onSearchChanged(const QString &text) {
    debounce.stop();
    query = text.trimmed();
    results.clear();
    searching = query.size() >= 2;
    refresh();
    if (searching) debounce.start(searchQuiet);
  }

  bool isSelected(const QString &uid) const {
    for (const UserModel &m : selected)
      if (m.uid == uid) return true;
    return false;
  }

  kit::Task<void> search(QString text) {
    const QString q = text.trimmed();
    if (q.size() < 2) co_return;
    kit::Alive alive(this);
    try {
      auto finding = service.searchUsers(q);
      const QList<UserModel> found = co_await finding;
      if (!alive || query != q) co_return;
      results.clear();
      for (const UserModel &u : found)
        if (!isSelected(u.uid)) results.append(u);
    } catch (...) {
      if (!alive || query != q) co_return;
    }
    searching = false;
    refresh();
  }

  void toggleMember(const UserModel &person) {
    if (isSelected(person.uid))
      selected.removeIf([&](const UserModel &m) { return m.uid == person.uid; });
    else
      selected.append(person);
    results.removeIf([&](const UserModel &m) { return m.uid == person.uid; });
    refresh();
  }

  kit::Task<void> createGroup() {
    if (creating || selected.isEmpty()) co_return;
    creating = true;
    refresh();
    const QString trimmed = nameField->text().trimmed();
    const QString groupName = trimmed.isEmpty() ? u"New Group"_s : trimmed;
    QStringList ids;
    for (const UserModel &m : selected) ids << m.uid;
    const int count = int(selected.size()) + 1;
    kit::Alive alive(this);
    try {
      auto creatingGroup = service.createGroupChat(groupName, ids);
      const QString chatId = co_await creatingGroup;
      if (!alive) co_return;
      replaceWithChat(this, chatId, ChatListScreen::groupRecord(chatId, groupName, count), true, fromCall);
    } catch (...) {
      if (!alive) co_return;
      creating = false;
      refresh();
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not create group."_s});
    }
  }

  kit::Task<void> requestToJoin() {
    if (joining) co_return;
    joining = true;
    joinButton->setEnabled(false);
    joinButton->setAccessibleName(u"Sending join request"_s);
    kit::Alive alive(this);
    try {
      auto requesting = service.requestToJoinGroup(joinField->text());
      const GroupJoinRequestResult result = co_await requesting;
      if (!alive) co_return;
      joining = false;
      joinButton->setEnabled(true);
      joinField->clear();
      ErrorHandler::success(this, u"Request sent to "_s + result.groupName);
    } catch (...) {
      if (!alive) co_return;
      joining = false;
      joinButton->setEnabled(true);
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not send request."_s});
    }
  }

  void refresh() {
    refreshDynamic([this](QVBoxLayout *v) {
      if (!selected.isEmpty()) {
        auto *chips = new QWidget;
        chips->setObjectName(u"selectedMembers"_s);
        auto *h = new QHBoxLayout(chips);
        h->setContentsMargins(0, 0, 0, 0);
        for (const UserModel &m : selected) {
          auto *chip = new QPushButton(m.safeDisplayName() + u"  ✕"_s);
          chip->setObjectName(u"chip:"_s + m.uid);
          connect(chip, &QPushButton::clicked, this, [this, m] { toggleMember(m); });
          h->addWidget(chip);
        }
        h->addStretch(1);
        v->addWidget(chips);
      }
      auto *create = new QPushButton(creating             ? u"Creating group..."_s
                                     : selected.isEmpty() ? u"Select members to create group"_s
                                                          : u"Create group (%1)"_s.arg(selected.size() + 1));
      create->setObjectName(u"createGroup"_s);
      create->setMinimumHeight(50);
      create->setEnabled(!selected.isEmpty() && !creating);
      connect(create, &QPushButton::clicked, this, [this] { kit::detach(createGroup(), "StartChatScreen._createGroup"); });
      v->addWidget(create);
      if (searching) {
        auto *bar = new QLabel(u"Searching members"_s);
        bar->setObjectName(u"searchProgress"_s);
        v->addWidget(bar);
      }
      if (!searching && query.size() < 2 && selected.isEmpty())
        v->addWidget(emptyState(u"group_add"_s, u"Build a group"_s, u"Search and select people, then create the group."_s));
      if (!searching && query.size() >= 2 && results.isEmpty())
        v->addWidget(emptyState(u"person_off"_s, u"No available users"_s, u"Everyone found may already be selected."_s));
      for (const UserModel &p : results) {
        auto *tile = userResultTile(p, u"+"_s, true);
        connect(tile, &QPushButton::clicked, this, [this, p] { toggleMember(p); });
        v->addWidget(tile);
      }
    });
  }

  QLineEdit *joinField;
  QToolButton *joinButton;
  QLineEdit *nameField;
  QLineEdit *memberField;
  kit::Timer debounce;
  QString query;
  QList<UserModel> results, selected;
  bool searching = false, creating = false, joining = false;
};

}  // namespace

StartChatScreen::StartChatScreen(bool openedFromCall, QWidget *parent) : QWidget(parent), fromCall(openedFromCall) {
  setObjectName(u"StartChatScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(u"Start chat"_s, this));
  tabs = new QTabBar;
  tabs->setObjectName(u"startChatTabs"_s);
  tabs->addTab(u"Chat"_s);
  tabs->addTab(u"Group"_s);
  tabs->setExpanding(true);
  layout->addWidget(tabs);
  pageLayout = new QVBoxLayout;
  layout->addLayout(pageLayout, 1);
  connect(tabs, &QTabBar::currentChanged, this, [this](int index) { showTab(index); });
  showTab(0);
}

void StartChatScreen::showTab(int index) {
  if (tabs->currentIndex() != index) {
    tabs->setCurrentIndex(index);  // comes back here through currentChanged
    return;
  }
  if (tab) {
    tab->hide();
    tab->deleteLater();
  }
  tab = index == 1 ? static_cast<QWidget *>(new NewGroupTab(service, fromCall))
                   : static_cast<QWidget *>(new NewChatTab(service, fromCall));
  pageLayout->addWidget(tab);
}

namespace {
[[maybe_unused]] const bool startChatScreenDestination = Destinations::add<bool>(
    u"startChat"_s, [](const bool &duringCall) { return new StartChatScreen(duringCall); });
// The same screen opened on its "Group" tab.
[[maybe_unused]] const bool startGroupScreenDestination = Destinations::add<bool>(u"startGroup"_s, [](const bool &duringCall) {
  auto *screen = new StartChatScreen(duringCall);
  screen->showTab(1);
  return screen;
});
}  // namespace
