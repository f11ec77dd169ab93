/*
 * Shows the activity page: team invitations and new followers as cards on top, and below them one
 * of four pages, the last being the list of unseen conversations. Each change of the chats, the
 * invitations or the followers card ends in recompute, which filters the latest chats again, fills
 * the model and picks the page. Opening a row or marking all read first writes the seen times and
 * then runs recompute, so rows disappear because the filter drops them, not because they are
 * removed by hand. The delegate draws from the model, which joins each chat with the other
 * person's document as it loads.
 */
#include "app/shell/notifications/notifications_screen.h"

#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/common/talvik_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "app/business/team/pending_team_invites.h"
#include "app/common/app_cloud.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/shell/notifications/notification_center_service.h"
#include "app/shell/notifications/new_followers_card.h"
#include "app/people/user_avatar.h"
#include "kit/clock.h"
#include "kit/ui/live_list_model.h"
#include "kit/ui/navigator.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/row_lookup.h"

namespace {

// Starts at the base model's first free role, so these do not collide with the roles it uses
// itself.
enum NotificationRole { NameRole = kit::ui::LiveListModel::FirstRowRole, MessageRole, TimeRole, GroupRole, VisibleRole };

const QString timeFormat = QStringLiteral("d MMM, HH:mm");

// What a row shows of its chat: a change to any of it repaints the row.
kit::Map activityShownFields(const ChatModel &chat, const QString &otherUid) {
  // The other person's name is not among the fields: it comes from the lookup, which the model
  // follows separately.
  return kit::Map{{"lastMessage", chat.lastMessage},
                  {"lastMessageTime", kit::isoUtc(chat.lastMessageTime)},
                  {"isGroup", chat.isGroup},
                  {"groupName", chat.groupName},
                  {"otherUid", otherUid}};
}

}  // namespace

// One row per unseen conversation, keyed by the chat's path; a one-to-one row shows the other person
// through the batched lookup of users/{uid}, which follows their document.
class ActivityModel : public kit::ui::LiveListModel {
 public:
  // The lookup holds a reference to the service, so the service has to stay alive as long as the
  // lookup may ask it for users.
  ActivityModel(const ChatService &service, QObject *parent)
      : kit::ui::LiveListModel(parent),
        people([&service](const QStringList &uids) { return service.watchUsers(uids); }, 30) {
    // Names the person a row depends on; for a group the id is empty.
    follow(&people, [](const kit::ui::ListRow &row) { return row.data.value(QStringLiteral("otherUid")).asString(); });
  }

  void setChats(const QList<ChatModel> &list, const QString &uid) {
    std::vector<kit::ui::ListRow> rows;
    rows.reserve(size_t(list.size()));
    QHash<QString, ChatModel> byPath;
    for (const ChatModel &chat : list) {
      QString other;
      if (!chat.isGroup) {
        // Takes the first participant who is not the user: u1 looking at [u1, u2] gets u2. With
        // [u1] alone the id stays empty and the row is hidden later.
        for (const QString &p : chat.participants)
          if (p != uid) {
            other = p;
            break;
          }
      }
      const QString path = QStringLiteral("chats/") + chat.id;
      byPath.insert(path, chat);
      rows.push_back({path, activityShownFields(chat, other)});
    }
    // Rows on their way out are still read while the view lets go of them: keep their chats until then.
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) chats.insert(it.key(), it.value());
    // At this point the map holds the old and the new chats together, so both leaving and arriving
    // rows find theirs.
    setRows(rows);
    // Drops the chats that are no longer listed, which is possible only after setRows has
    // returned.
    chats = std::move(byPath);
  }

  const ChatModel &chatAt(int row) const {
    // A row without a chat gets this shared empty one, so callers can read the reference without a
    // check.
    static const ChatModel none;
    const auto found = chats.constFind(keyAt(row));
    return found == chats.cend() ? none : found.value();
  }
  QString otherUid(int row) const { return dataAt(row).value(QStringLiteral("otherUid")).asString(); }
  // Hidden rows are one-to-one chats in which no other participant was found.
  bool isVisibleRow(int row) const { return chatAt(row).isGroup || !otherUid(row).isEmpty(); }
  std::optional<UserModel> personAt(int row) const {
    const QString uid = otherUid(row);
    if (uid.isEmpty()) return std::nullopt;
    const std::optional<kit::Map> found = people.value(uid);
    // Empty as long as the lookup has no document for the person; callers treat that as not loaded
    // yet.
    if (!found) return std::nullopt;
    return UserModel::fromMap(*found);
  }

 protected:
  QVariant rowData(const kit::ui::ListRow &row, int role) const override {
    // Looked up by the row's key and not by its position, because a row on its way out no longer
    // has a place in the new list.
    const auto found = chats.constFind(row.key);
    if (found == chats.cend()) return {};
    const ChatModel &chat = found.value();
    const QString other = row.data.value(QStringLiteral("otherUid")).asString();
    switch (role) {
      case Qt::DisplayRole:
      case NameRole: {
        if (chat.isGroup) return chat.groupName.trimmed().isEmpty() ? QStringLiteral("Group") : chat.groupName;
        const std::optional<kit::Map> person = other.isEmpty() ? std::nullopt : people.value(other);
        // The same fallback name covers a person not loaded yet and a chat without another
        // participant.
        return person ? safeDisplayNameOrFallback(UserModel::fromMap(*person).displayName) : QStringLiteral("Talvik user");
      }
      case MessageRole: return chat.lastMessage;
      case TimeRole: return QLocale().toString(chat.lastMessageTime, timeFormat);
      case GroupRole: return chat.isGroup;
      case VisibleRole: return chat.isGroup || !other.isEmpty();
      default: return {};
    }
  }

 private:
  // Mutable because the const readers above call value() on it.
  mutable kit::ui::RowLookup people;
  QHash<QString, ChatModel> chats;
};

namespace {

class ActivityDelegate : public kit::ui::RowDelegate {
 public:
  ActivityDelegate(ActivityModel *model, QObject *parent) : kit::ui::RowDelegate(parent), model(model) {}

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    kit::ui::RowContent row;
    row.title = index.data(NameRole).toString();
    row.subtitle = index.data(MessageRole).toString();
    row.trailing = index.data(TimeRole).toString();
    return row;
  }

  void paintLeading(QPainter &p, const QRect &avatar, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const override {
    const QPalette &pal = option.palette;
    const std::optional<UserModel> person = model->personAt(index.row());
    // A one-to-one chat also gets the group icon until its person has loaded.
    if (person && !model->chatAt(index.row()).isGroup) {
      UserAvatar::paint(p, avatar, *person, QStringLiteral("?"), pal);
    } else {
      paintGroupIcon(p, avatar, pal);
    }
    // The mark of new activity.
    p.setPen(QPen(pal.color(QPalette::Base), 2));
    p.setBrush(pal.color(QPalette::Highlight));
    // For an avatar 40 wide at x 0, right() is 39, so the dot spans 28 to 40 and ends flush with
    // the avatar's edge. The base-coloured pen leaves a ring between the dot and the picture.
    p.drawEllipse(QRectF(avatar.right() - 11, avatar.top() - 1, 12, 12));
  }

  // The 18 is the 14 wide mark plus a gap of 4. It must equal what paintAfterTitle returns, so
  // that the width set aside is the width used.
  int afterTitleWidth(const QModelIndex &index) const override { return verified(index) ? 18 : 0; }

  int paintAfterTitle(QPainter &p, const QRect &room, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const override {
    if (!verified(index)) return 0;
    paintVerifiedMark(p, QRectF(room.left(), room.center().y() - 7, 14, 14), option.palette);
    return 18;
  }

 private:
  bool verified(const QModelIndex &index) const {
    // A group carries no mark of its own, and a person who has not loaded counts as not verified.
    if (model->chatAt(index.row()).isGroup) return false;
    const std::optional<UserModel> person = model->personAt(index.row());
    return person && person->userVerified;
  }

  static void paintGroupIcon(QPainter &p, const QRect &box, const QPalette &pal) {
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::Highlight).lighter(170));
    p.drawEllipse(box);
    p.setBrush(pal.color(QPalette::Highlight));
    const QPointF c = QRectF(box).center();
    p.drawEllipse(c + QPointF(-6, -5), 5, 5);
    p.drawEllipse(c + QPointF(6, -5), 5, 5);
    QPainterPath bodies;
    bodies.addEllipse(c + QPointF(-6, 9), 9, 6);
    bodies.addEllipse(c + QPointF(6, 9), 9, 6);
    // The two bodies reach from 3 to 15 below the centre; the clip ends at 9, so only their upper
    // halves show, as shoulders under the heads.
    p.setClipRect(QRectF(box.left(), c.y() + 1, box.width(), 8));
    p.drawPath(bodies);
    // The dot of new activity is painted next with the same painter and would be cut off by this
    // clip.
    p.setClipping(false);
  }

  ActivityModel *model;
};

}  // namespace

NotificationsScreen::NotificationsScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("NotificationsScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PageHeader(QStringLiteral("Notifications"), this));

  auto *invites = new PendingTeamInvites(this);
  layout->addWidget(invites);
  // A page with only invitations on it is not "Nothing new".
  invitesPending = !invites->invites().isEmpty();
  // The signal reports later changes; the state at the start was read just above.
  connect(invites, &PendingTeamInvites::presenceChanged, this, [this](bool shows) {
    invitesPending = shows;
    recompute();
  });

  layout->addWidget(new NewFollowersCard(
      [this](bool hasContent) {
        // The card may report the same state repeatedly; only a change can alter which page is
        // right.
        if (hasContent == followersCardShows) return;
        followersCardShows = hasContent;
        recompute();
      },
      this));

  // recompute picks these pages by index, so the order in which they are added is fixed: 0
  // loading, 1 nothing new, 2 blank, 3 the list.
  pages = new QStackedWidget(this);
  pages->addWidget(new AppLoadingState(QStringLiteral("Loading activity..."), pages));
  AppEmptyStateOptions nothingNew;
  nothingNew.icon = TalvikIcons::icon(QStringLiteral("bell"), Qt::white, true, 32);
  nothingNew.title = QStringLiteral("Nothing new");
  nothingNew.message = QStringLiteral("New messages and activity will appear here.");
  pages->addWidget(new AppEmptyState(nothingNew, pages));
  pages->addWidget(new QWidget(pages));  // nothing: the cards above say what is new

  auto *listPage = new QWidget(pages);
  auto *listLayout = new QVBoxLayout(listPage);
  listLayout->setContentsMargins(0, 0, 0, 0);
  auto *headerRow = new QHBoxLayout;
  headerRow->setContentsMargins(16, 4, 8, 4);
  header = new QLabel(listPage);
  header->setObjectName(QStringLiteral("activityHeader"));
  markAllButton = new QPushButton(QString::fromUtf8("\xE2\x9C\x93\xE2\x9C\x93 ") + QStringLiteral("Mark all read"), listPage);
  markAllButton->setFlat(true);
  headerRow->addWidget(header, 1);
  headerRow->addWidget(markAllButton);
  listLayout->addLayout(headerRow);
  list = new QListView(listPage);
  list->setFrameShape(QFrame::NoFrame);
  list->setMouseTracking(true);
  list->setUniformItemSizes(false);
  model = new ActivityModel(chatService, this);
  list->setModel(model);
  list->setItemDelegate(new ActivityDelegate(model, list));
  // Rows only the user is in stay in the count but not on the list.
  connect(model, &kit::ui::LiveListModel::applied, this, [this] {
    // Set for every row in both directions, as a row hidden before may have to show again after an
    // update.
    for (int i = 0; i < model->rowCount(); ++i) list->setRowHidden(i, !model->isVisibleRow(i));
  });
  listLayout->addWidget(list, 1);
  pages->addWidget(listPage);
  layout->addWidget(pages, 1);

  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
  connect(markAllButton, &QPushButton::clicked, this, [this] { kit::detach(markAll(), "NotificationsScreen._markAll"); });

  chatsSubscription = chatService.getUserChats().listen(
      this,
      [this](const QList<ChatModel> &chats) {
        // Kept so that recompute can filter again when only the seen times or the cards have
        // changed.
        latestChats = chats;
        recompute();
      },
      [](std::exception_ptr) {});
  // Settles the first page: loading until a list of chats has arrived.
  recompute();
}

NotificationsScreen::~NotificationsScreen() = default;

void NotificationsScreen::recompute() {
  // Not having a list yet differs from having an empty one, which leads to the pages below.
  if (!latestChats) {
    pages->setCurrentIndex(0);
    return;
  }
  // Kept as a member because markAll marks exactly what was last counted here.
  shown = NotificationCenterService::unseenFrom(*latestChats, AppCloud::currentUid());
  if (shown.isEmpty()) {
    // Reads as (invitesPending || followersCardShows) ? 2 : 1, so either card is enough to leave
    // out "Nothing new".
    pages->setCurrentIndex(invitesPending || followersCardShows ? 2 : 1);
    // Empties the model too, so no old rows are left behind the other page.
    model->setChats({}, {});
    return;
  }
  header->setText(QStringLiteral("%1 %2 with new activity")
                      .arg(shown.size())
                      .arg(shown.size() == 1 ? QStringLiteral("conversation") : QStringLiteral("conversations")));
  model->setChats(shown, AppCloud::currentUid());
  pages->setCurrentIndex(3);
}

void NotificationsScreen::openRow(int row) {
  if (row < 0 || row >= model->rowCount() || !model->isVisibleRow(row)) return;
  const ChatModel &chat = model->chatAt(row);
  // The chat is handed over by value. The reference from chatAt points into the model's map, which
  // recompute replaces while the task is still running.
  kit::detach(open(chat, chat.isGroup ? std::nullopt : model->personAt(row)), "NotificationsScreen._open");
}

kit::Task<void> NotificationsScreen::open(ChatModel chat, std::optional<UserModel> person) {
  // The page can be closed during any wait, so this pointer is checked before its members are used
  // again.
  QPointer<NotificationsScreen> alive(this);
  auto mark = NotificationCenterService::markSeen(chat);
  co_await mark;
  if (alive) {
    // The stored time now covers the message, so the row leaves the list before the chat opens.
    recompute();
  }
  // A one-to-one chat whose person has not loaded yet is only marked seen.
  if (!alive || (!person && !chat.isGroup)) co_return;
  auto *navigator = kit::Navigator::of(this);
  if (!navigator) co_return;
  UserModel other = person ? *person
                           : UserModel::fromMap({{"displayName", chat.groupName.trimmed().isEmpty()
                                                                     ? QStringLiteral("Group")
                                                                     : chat.groupName}});
  const QString chatId = chat.id;
  const bool group = chat.isGroup;
  auto pushed = navigator->push<kit::Value>(std::make_unique<kit::PageRoute>(
      [chatId, other, group] { return new ChatScreen(chatId, other, group, false, std::nullopt); }));
  // Ends when the chat is closed. Nothing of this page is used afterwards, so no further check is
  // needed.
  co_await pushed;
}

kit::Task<void> NotificationsScreen::markAll() {
  QPointer<NotificationsScreen> alive(this);
  // Covers the hidden rows as well, so they leave the count together with the visible ones.
  auto mark = NotificationCenterService::markAllSeen(shown);
  co_await mark;
  // The writes may finish after the page is gone; the seen times are stored all the same.
  if (!alive) co_return;
  recompute();
}
