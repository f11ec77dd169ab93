/*
 * Shows the signed-in user's chats as a live list and opens the conversation behind a row. The
 * chat feed is filtered for the groups-only form and passed to the list model, which joins each
 * chat with the user document its row follows and, for ordinary groups, with a feed of the running
 * call. The delegate reads nearly everything it paints through the model's roles, and the same
 * records that fill a row are turned into the user record a conversation starts with. The stacked
 * area switches between loading, error, list and empty pages by index, so the order in which those
 * pages are added matters. At the end the screen registers itself as two destinations: the plain
 * inbox and the inbox opened during a call.
 */
#include "app/chat/inbox/chat_list_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/calls/call_service.h"
#include "app/chat/inbox/chat_list_screen_search.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/shell/home/home_overflow_menu.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/text/display_text.h"
#include "app/common/app_loading_states.h"
#include "app/people/suggested_people.h"
#include "app/common/brand_lockup.h"
#include "app/common/media/app_network_image.h"
#include "app/chat/inbox/home_actions.h"
#include "app/admin/console/release_announcement_card.h"
#include "app/stories/status_tray.h"
#include "app/assistant/kesu_avatar.h"
#include "app/common/notifications_off_banner.h"
#include "app/common/page_header.h"
#include "app/chat/inbox/unread_dock_badge.h"
#include "app/chat/groups/group_avatar.h"
#include "app/people/user_avatar.h"
#include "app/people/user_presence.h"
#include "app/stories/status_avatar.h"
#include "app/stories/status_rings.h"
#include "app/shell/notifications/notifications_opener.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/theme.h"

namespace {

using Role = ChatListModel::Role;

// The screen asks Destinations::has for these two names while it is being built, so the floating
// button and the empty page's action exist only if the destination was registered by then.
const QString startChatDestination = QStringLiteral("startChat");
const QString startGroupDestination = QStringLiteral("startGroup");
const QColor unreadTimeColour(0xFF006D9C);
const QColor busyColour(0xFFDC2626);
constexpr int listFooter = 104;  // room under the last row for the floating button

// Takes the first participant that differs from uid: for {a, b} seen by a, that is b. A chat that
// lists nobody else gives an empty string, which later reads as no person and makes the row's
// title "User".
QString otherParticipant(const ChatModel &chat, const QString &uid) {
  for (const QString &p : chat.participants)
    if (p != uid) return p;
  return {};
}

// The user document a row follows: the other person of a one-to-one chat, or the customer of a
// business group seen from the business side (for the title's prefix).
QString lookupKeyOf(const ChatModel &chat, const QString &uid) {
  // The result is the row's "lookup" value. An ordinary group, or a business group seen by its own
  // customer, has an empty one and so follows no user document.
  if (!chat.isGroup) return otherParticipant(chat, uid);
  if (chat.isBusinessChat() && !chat.customerId.isEmpty() && chat.customerId != uid) return chat.customerId;
  return {};
}

// What a row shows of its chat: a change to any of it repaints the row.
kit::Map shownFields(const ChatModel &chat, const QString &lookupKey, int unread) {
  // rowData reads "unread" and "lookup" back out of this map, and the follow callback reads
  // "lookup" too, so those key names must stay the same in all these places. The other entries are
  // there for comparison only, since rowData takes their values from the ChatModel itself.
  return kit::Map{{"lastMessage", chat.lastMessage},
                  {"lastMessageTime", kit::isoUtc(chat.lastMessageTime)},
                  {"isGroup", chat.isGroup},
                  {"groupName", chat.groupName},
                  {"kind", chat.kind},
                  {"members", qint64(chat.participants.size())},
                  {"unread", qint64(unread)},
                  {"lookup", lookupKey}};
}

}  // namespace

// The service is copied into the fetch lambda, so later lookups do not depend on the caller's
// reference staying alive.
ChatListModel::ChatListModel(const ChatService &service, QObject *parent)
    : kit::ui::LiveListModel(parent),
      people([service](const QStringList &uids) { return service.watchUsers(uids); }, 30) {
  // Tells the base model which user document each row depends on. It must read the same field that
  // shownFields writes, or rows would not be tied to the person they show.
  follow(&people, [](const kit::ui::ListRow &row) { return row.data.value(QStringLiteral("lookup")).asString(); });
}

// Replaces the whole list. The steps are ordered: gather rows and chats, make old and new chats
// readable together, change the rows, drop the old chats, and only then update the call feeds,
// whose callbacks look rows up by path.
void ChatListModel::setChats(const QList<ChatModel> &list, const QString &uid) {
  me = uid;
  std::vector<kit::ui::ListRow> rows;
  rows.reserve(size_t(list.size()));
  QHash<QString, ChatModel> byPath;
  for (const ChatModel &chat : list) {
    const QString path = QStringLiteral("chats/") + chat.id;
    // Row keys must be unique, so the first chat with an id wins: ids a, b, a give two rows, and
    // the second a is ignored.
    if (byPath.contains(path)) continue;
    byPath.insert(path, chat);
    // With no signed-in user there is nobody to count unread messages for, so the count is zero.
    rows.push_back({path, shownFields(chat, lookupKeyOf(chat, uid), uid.isEmpty() ? 0 : chat.unreadFor(uid))});
  }
  // Rows on their way out are still read while the view lets go of them: keep their chats until then.
  for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) chats.insert(it.key(), it.value());
  setRows(rows);
  // The rows now match the new list, so chats that left it can go. References handed out earlier
  // by chatAt end here.
  chats = std::move(byPath);
  followGroupCalls(list);
}

// Brings the call feeds in line with the list: a newly listed group gets a feed, a group already
// followed keeps its own, and a group that left loses its feed. It runs on every list update, so
// it must not subscribe twice to the same chat.
void ChatListModel::followGroupCalls(const QList<ChatModel> &list) {
  QSet<QString> listed;
  for (const ChatModel &chat : list) {
    // A business chat never shows a call.
    if (!chat.isGroup || chat.isBusinessChat()) continue;
    listed.insert(chat.id);
    if (callFeeds.count(chat.id)) continue;
    const QString id = chat.id;
    // The callback captures the id by value because the loop's chat is gone when a call arrives.
    // Errors are swallowed, which leaves the last known call state of that group in place.
    callFeeds.emplace(id, CallService().activeGroupCallForChat(id).listen(
                             this,
                             [this, id](const std::optional<CallSession> &call) {
                               const bool had = runningCalls.contains(id);
                               const bool wasVideo = runningCalls.value(id);
                               if (call) runningCalls.insert(id, call->isVideo);
                               else runningCalls.remove(id);
                               // Repaints only on a visible change. A voice call that becomes a
                               // video call has had true, wasVideo false and isVideo true, so it
                               // goes on; no call followed by no call, or the same kind of call
                               // again, stops here.
                               if (had == bool(call) && (!call || wasVideo == call->isVideo)) return;
                               // Call state is not part of the row's data map, so setRows cannot
                               // notice it and the change has to be announced by hand. The row is
                               // looked up now because it may have moved or left since the feed
                               // began.
                               const int row = rowOf(QStringLiteral("chats/") + id);
                               if (row >= 0) emit dataChanged(index(row, 0), index(row, 0));
                             },
                             [](std::exception_ptr) {}));
  }
  // erase returns the next iterator, so the loop advances by itself only when it keeps an entry.
  // The remembered call goes together with its feed; a group that comes back later starts with no
  // call.
  for (auto it = callFeeds.begin(); it != callFeeds.end();) {
    if (listed.contains(it->first)) {
      ++it;
    } else {
      runningCalls.remove(it->first);
      it = callFeeds.erase(it);
    }
  }
}

// Returns a reference in either case: into the chats hash, or to one shared empty chat when the
// row's key has no chat. Do not keep it across setChats, which replaces the hash.
const ChatModel &ChatListModel::chatAt(int row) const {
  static const ChatModel none;
  const auto found = chats.constFind(keyAt(row));
  return found == chats.cend() ? none : found.value();
}

// No result covers an empty key, a document that has not arrived and one that cannot be parsed.
// Callers that must tell waiting apart from absent ask loading with the same key.
std::optional<UserModel> ChatListModel::person(const QString &key) const {
  if (key.isEmpty()) return std::nullopt;
  const std::optional<kit::Map> found = people.value(key);
  if (!found) return std::nullopt;
  try {
    return UserModel::fromMap(*found);
  } catch (...) {
    // A user document that cannot be read counts as no person.
    return std::nullopt;
  }
}

bool ChatListModel::loading(const QString &key) const {
  return !key.isEmpty() && people.state(key) == kit::ui::RowLookup::State::loading;
}

// Group rows give no person even when they have a lookup key, since the customer of a business
// group serves only as the prefix of the title.
std::optional<UserModel> ChatListModel::personAt(int row) const {
  if (chatAt(row).isGroup) return std::nullopt;
  return person(dataAt(row).value(QStringLiteral("lookup")).asString());
}

// A business group seen from the business side reads like "Ada · Repairs", and just "Repairs"
// until the customer is known or if no usable name comes back. A one-to-one chat uses the display
// name, then the email, and "User" while there is no person.
QString ChatListModel::title(const ChatModel &chat, const QString &lookupKey) const {
  if (chat.isGroup) {
    const QString name = chat.groupName.isEmpty() ? QStringLiteral("Group") : chat.groupName;
    if (lookupKey.isEmpty()) return name;
    const std::optional<UserModel> customer = person(lookupKey);
    const QString prefix = customer ? safeDisplayNameOrFallback(customer->displayName) : QString();
    return prefix.isEmpty() ? name : prefix + QStringLiteral(" · ") + name;
  }
  const std::optional<UserModel> other = person(lookupKey);
  if (!other) return QStringLiteral("User");
  return other->displayName.isEmpty() ? other->email : other->displayName;
}

QString ChatListModel::titleAt(int row) const {
  return title(chatAt(row), dataAt(row).value(QStringLiteral("lookup")).asString());
}

// Builds the record openRow hands to the conversation. It is a snapshot: later changes to the
// person or the group do not reach it.
UserModel ChatListModel::recordAt(int row) const {
  const ChatModel &chat = chatAt(row);
  if (chat.isGroup) return ChatListScreen::groupRecord(chat.id, titleAt(row), int(chat.participants.size()));
  return ChatListScreen::partnerRecord(dataAt(row).value(QStringLiteral("lookup")).asString(), personAt(row));
}

// Works from the row's key and data, not from an index, so it can also answer for a row that is on
// its way out while setRows runs. A key without a chat yields an empty value.
QVariant ChatListModel::rowData(const kit::ui::ListRow &row, int role) const {
  const auto found = chats.constFind(row.key);
  if (found == chats.cend()) return {};
  const ChatModel &chat = found.value();
  const QString key = row.data.value(QStringLiteral("lookup")).asString();
  const QString time = chat.lastMessageTime.toLocalTime().toString(QStringLiteral("HH:mm"));
  const int unread = int(row.data.value(QStringLiteral("unread")).asInt());

  if (chat.isGroup) {
    const auto call = runningCalls.constFind(chat.id);
    const bool calling = call != runningCalls.cend();
    QString preview = chat.lastMessage.isEmpty() ? QStringLiteral("Tap to chat") : chat.lastMessage;
    // A running call replaces the last message, and its tone comes before the unread one. A group
    // with 3 unread messages and a video call shows "Ongoing group video call" in the call tone
    // and still reports 3 for the pill.
    if (calling) preview = *call ? QStringLiteral("Ongoing group video call") : QStringLiteral("Ongoing group voice call");
    switch (role) {
      case Qt::DisplayRole: return title(chat, key);
      case ChatIdRole: return chat.id;
      case GroupRole: return true;
      case PreviewRole: return preview;
      case TimeRole: return time;
      case UnreadRole: return unread;
      case LoadingRole: return false;
      case PreviewToneRole:
        if (calling) return QStringLiteral("call");
        return unread > 0 ? QStringLiteral("strong") : QStringLiteral("muted");
      case GroupImageRole: return chat.groupImage;
      case CallRole: return calling ? (*call ? QStringLiteral("video") : QStringLiteral("voice")) : QString();
      case Qt::AccessibleTextRole:
        return QStringLiteral("Open group chat %1, %2 members. %3. Last activity %4.")
            .arg(title(chat, key))
            .arg(chat.participants.size())
            .arg(preview, time);
      // The online, verified and ride roles end here for a group. The delegate reads the empty
      // values as false and so draws none of those marks.
      default: return {};
    }
  }

  const bool isLoading = loading(key);
  const std::optional<UserModel> other = person(key);
  const UserPresence presence = other ? UserPresence::of(*other) : UserPresence{};
  const bool online = presence.isOnline();
  const QString name = title(chat, key);
  QString preview = chat.lastMessage;
  // Presence fills in only when there is no last message. An active call then overrides either
  // text with "Busy on call".
  if (preview.isEmpty()) preview = online ? QStringLiteral("Online") : QStringLiteral("Tap to chat");
  const bool busy = other && other->hasActiveCall();
  const QString shown = busy ? QStringLiteral("Busy on call") : preview;
  switch (role) {
    case Qt::DisplayRole: return name;
    case ChatIdRole: return chat.id;
    case GroupRole: return false;
    case PreviewRole: return shown;
    case TimeRole: return time;
    case UnreadRole: return 0;  // one-to-one rows show no count
    case LoadingRole: return isLoading;
    case PreviewToneRole:
      if (busy) return QStringLiteral("busy");
      if (shown == QLatin1String("Online") && online) return QStringLiteral("online");
      return QStringLiteral("muted");
    case OnlineRole: return online;
    case VerifiedRole: return other && other->userVerified;
    case RideRole: return chat.kind == QLatin1String("ride");
    case Qt::AccessibleTextRole: {
      QString said;
      if (online) {
        said = QStringLiteral("Online");
      } else if (presence.isHidden()) {
        said = QStringLiteral("Presence unavailable");
      } else {
        said = QStringLiteral("Last seen ") + ChatListScreen::lastSeenLabel(presence.lastSeen);
      }
      return QStringLiteral("Open chat with %1. %2. %3. Last activity %4.").arg(name, shown, said, time);
    }
    // The call and group image roles are not answered for one-to-one rows. The delegate sees an
    // empty call string and draws no call icon.
    default: return {};
  }
}

namespace {

// One painted row per chat: avatar, title with its marks, preview, time and (for groups) the unread pill.
class ChatTileDelegate : public kit::ui::RowDelegate {
 public:
  ChatTileDelegate(ChatListModel *model, QObject *parent) : kit::ui::RowDelegate(parent), model(model) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize size = kit::ui::RowDelegate::sizeHint(option, index);
    // Rows take the view's width; a wider hint would only add a horizontal scroll bar.
    size.setWidth(1);
    // The last row is taller so that it can be scrolled clear of the floating button: a 72 pixel
    // row asks for 176. tileRect takes the same 104 pixels off again, so both must use the same
    // test for the last row.
    if (index.row() == index.model()->rowCount() - 1) size.rheight() += listFooter;
    return size;
  }

  // The row itself, without the room under the last one.
  static QRect tileRect(const QRect &rect, const QModelIndex &index) {
    if (index.row() != index.model()->rowCount() - 1) return rect;
    return rect.adjusted(0, 0, 0, -listFooter);
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ThemeData &t = kit::theme();
    const QPalette &pal = option.palette;
    const QRect row = tileRect(option.rect, index);
    const QRect r = row.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    const bool group = index.data(Role::GroupRole).toBool();
    const int unread = index.data(Role::UnreadRole).toInt();
    const bool loading = index.data(Role::LoadingRole).toBool();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
      p->fillRect(row, pal.color(QPalette::Highlight).lighter(185));
    else if (option.state & QStyle::State_MouseOver)
      p->fillRect(row, pal.color(QPalette::AlternateBase));

    const QRect avatar(r.left(), r.center().y() - leadingSize / 2, leadingSize, leadingSize);
    const QString title = index.data(Qt::DisplayRole).toString();
    if (group) {
      // The delegate's parent is the list view. The callback may run after the view is gone, so it
      // holds a QPointer and repaints only if the view still exists.
      QPointer<QAbstractItemView> view = qobject_cast<QAbstractItemView *>(parent());
      GroupAvatar::paint(*p, avatar, index.data(Role::GroupImageRole).toString(), title, GroupAvatar::Mark::initial,
                         model, [view] {
                           if (view) view->viewport()->update();
                         });
    } else if (loading) {
      shimmer(*p, avatar, 24, pal);
    } else {
      const std::optional<UserModel> person = model->personAt(index.row());
      UserModel shownPerson = person ? *person : UserModel::fromMap({{"displayName", QStringLiteral("User")}});
      UserAvatar::paint(*p, avatar, shownPerson, QStringLiteral("?"), pal);
      if (person)
        if (const auto ring = StatusRings::instance().of(person->uid)) StatusAvatar::paintRing(*p, QRectF(avatar), ring->allSeen);
      if (index.data(Role::OnlineRole).toBool()) onlineDot(*p, avatar, pal);
    }

    // Trailing: time, then the pill of a group with unread messages.
    const QFont small = t.font(t.text.bodySmall);
    QFont timeFont = small;
    // right is the edge of the space still free. The pill, the call icon and the time are placed
    // from the right, and each moves it left; the title and preview get what remains, so this
    // order decides the layout.
    int right = r.right();
    if (group && unread > 0) {
      const QSizeF pill = UnreadPill::pillSize(unread, false, option.font);
      // QRect::right() is left plus width minus 1, so the added 1 makes the pill end flush with
      // the row's inner edge.
      const QRectF box(right - pill.width() + 1, r.center().y() - pill.height() / 2, pill.width(), pill.height());
      UnreadPill::paint(*p, box, unread, false, option.font, kit::theme().colors.surface);
      right = int(box.left()) - 8;
      timeFont.setWeight(QFont::ExtraBold);
    }
    const QString time = index.data(Role::TimeRole).toString();
    if (const QString call = index.data(Role::CallRole).toString(); !call.isEmpty()) {
      const QRect icon(right - 18, r.center().y() - 9, 18, 18);
      p->setFont(kit::Icons::font(18));
      p->setPen(t.colors.primary);
      const bool video = call == QLatin1String("video");
      p->drawText(icon, Qt::AlignCenter, kit::Icons::glyph(video ? QStringLiteral("videocam") : QStringLiteral("call")));
      right = icon.left() - 6;
    }
    // Measured only after the weight is chosen: the extra bold time of an unread group is wider
    // than the normal one and would be cut off by a width taken earlier.
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
    p->setFont(timeFont);
    p->setPen(group && unread > 0 ? unreadTimeColour : pal.color(QPalette::PlaceholderText));
    p->drawText(QRect(right - timeWidth, r.top(), timeWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, time);
    right -= timeWidth + 12;

    const int left = avatar.right() + 14;
    // A very narrow list can leave less than nothing between the avatar and the time; zero then
    // elides the texts instead of passing on a negative width.
    const int width = std::max(0, right - left);
    QFont titleFont = t.font(t.text.titleSmall);
    titleFont.setWeight(group ? (unread > 0 ? QFont::ExtraBold : QFont::Medium) : QFont::DemiBold);
    const QFont subtitleFont = t.font(t.text.bodyMedium);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    // Centres the two lines and their 4 pixel gap as one block. With heights of 20 and 18 the
    // block is 42 high and starts 21 above the centre.
    const int top = r.center().y() - (titleHeight + 4 + subtitleHeight) / 2;

    // Title row with its marks.
    const bool verified = index.data(Role::VerifiedRole).toBool();
    const bool online = index.data(Role::OnlineRole).toBool();
    const bool ride = index.data(Role::RideRole).toBool();
    // Room kept free behind the title: a verified person in a ride chat reserves 18 + 50 = 68, so
    // in a width of 200 the title is elided at 132.
    const int marks = (verified || online ? 18 : 0) + (ride ? 50 : 0);
    int x = left;
    if (loading) {
      shimmer(*p, QRect(left, top + (titleHeight - 14) / 2, 120, 14), 12, pal);
    } else {
      const QString shown = QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, std::max(0, width - marks));
      p->setFont(titleFont);
      p->setPen(pal.color(QPalette::Text));
      p->drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
      // Marks follow the text as drawn, after eliding, so they sit right behind a short title and
      // do not drift to the row's edge.
      x = left + QFontMetrics(titleFont).horizontalAdvance(shown) + 6;
      // The title has one slot for verified or online, and verified wins. A verified person who is
      // online still has the dot on the avatar.
      if (verified) {
        paintVerifiedMark(*p, QRectF(x, top + titleHeight / 2.0 - 7, 14, 14), pal);
        x += 18;
      } else if (online) {
        p->setPen(Qt::NoPen);
        p->setBrush(kit::theme().colors.secondary);
        p->drawEllipse(QRectF(x, top + titleHeight / 2.0 - 4, 8, 8));
        x += 14;
      }
      if (ride) rideTag(*p, QRectF(x, top + 1, 46, titleHeight - 2), small, pal);
    }

    // Preview.
    const QString tone = index.data(Role::PreviewToneRole).toString();
    // The tone strings must match those returned for PreviewToneRole. "muted" has no branch and
    // keeps the defaults set here.
    QFont previewFont = subtitleFont;
    QColor previewColour = pal.color(QPalette::PlaceholderText);
    if (tone == QLatin1String("busy")) {
      previewColour = busyColour;
    } else if (tone == QLatin1String("call")) {
      previewColour = t.colors.primary;
      previewFont.setWeight(QFont::DemiBold);
    } else if (tone == QLatin1String("online")) {
      previewColour = pal.color(QPalette::Highlight);
    } else if (tone == QLatin1String("strong")) {
      previewColour = pal.color(QPalette::Text);
      previewFont.setWeight(QFont::DemiBold);
    }
    p->setFont(previewFont);
    p->setPen(previewColour);
    // simplified turns line breaks and runs of spaces into single spaces, so a message of several
    // lines fits the one preview line. Eliding uses the final font, as bold text is wider.
    const QString preview = QFontMetrics(previewFont).elidedText(index.data(Role::PreviewRole).toString().simplified(),
                                                                  Qt::ElideRight, width);
    p->drawText(QRect(left, top + titleHeight + 4, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter, preview);
    p->restore();
  }

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    kit::ui::RowContent row;
    row.title = index.data(Qt::DisplayRole).toString();
    row.subtitle = index.data(Role::PreviewRole).toString();
    if (row.subtitle.isEmpty()) row.subtitle = QStringLiteral(" ");  // rows always have two lines
    row.trailing = index.data(Role::TimeRole).toString();
    return row;
  }

 private:
  // A still, half-transparent block, not an animation. It leaves the painter's pen and brush
  // changed, so code that draws after it has to set its own.
  static void shimmer(QPainter &p, const QRect &box, qreal radius, const QPalette &pal) {
    QColor c = pal.color(QPalette::AlternateBase);
    c.setAlphaF(0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(box, radius, radius);
  }

  static void onlineDot(QPainter &p, const QRect &avatar, const QPalette &pal) {
    // Starting 12 pixels inside right() and bottom(), a 13 pixel dot ends exactly on the avatar's
    // corner. The outline in the window colour sets it apart from the picture.
    const QRectF dot(avatar.right() - 12, avatar.bottom() - 12, 13, 13);
    p.setPen(QPen(pal.color(QPalette::Window), 2));
    p.setBrush(kit::theme().colors.secondary);
    p.drawEllipse(dot);
  }

  // The font is taken by value because it is made bold here; the caller's font stays as it was.
  static void rideTag(QPainter &p, const QRectF &box, QFont font, const QPalette &pal) {
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::AlternateBase));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(pal.color(QPalette::Text));
    const QString taxi = kit::Icons::glyph(QStringLiteral("local_taxi"));
    const QRectF text = box.adjusted(4, 0, -4, 0);
    if (!taxi.isEmpty()) {
      p.setFont(kit::Icons::font(int(box.height() - 4)));
      p.drawText(QRectF(text.left(), box.top(), box.height(), box.height()), Qt::AlignCenter, taxi);
      p.setFont(font);
      // The word starts after the square that holds the icon. In an 18 pixel high tag it begins 4
      // + 16 = 20 pixels from the left edge.
      p.drawText(text.adjusted(box.height() - 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ride"));
    } else {
      p.drawText(text, Qt::AlignCenter, QStringLiteral("Ride"));
    }
  }

  ChatListModel *model;
};

QToolButton *barButton(const QString &tooltip, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  return button;
}

// Does nothing when the context has no navigator. The push is detached, so the caller does not
// wait for the page to close; where is the label passed along with it.
void pushInboxPage(QWidget *context, kit::PageRoute::Builder build, const char *where) {
  if (auto *nav = kit::Navigator::of(context)) kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(build))), where);
}

}  // namespace

ChatListScreen::ChatListScreen(Form form, bool groupsOnly, bool duringCall, QWidget *parent)
    : QWidget(parent), shownAs(form), groups(groupsOnly), fromCall(duringCall) {
  setObjectName(QStringLiteral("ChatListScreen"));
  setFocusPolicy(Qt::StrongFocus);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // App bar.
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(0, 0, 8, 0);
  // During a call the title is "Chats during call" whatever groups says. Only the plain inbox has
  // an empty title, and then the brand lockup takes the stretch the header would have had.
  const QString title = fromCall ? QStringLiteral("Chats during call") : groups ? QStringLiteral("Groups") : QString();
  auto *header = new PageHeader(title, this);
  header->setBackVisible(shownAs == Form::page);
  bar->addWidget(header, title.isEmpty() ? 0 : 1);
  if (title.isEmpty()) bar->addWidget(new BrandLockup(this), 1, Qt::AlignLeft | Qt::AlignVCenter);
  if (fromCall) {
    auto *back = barButton(QStringLiteral("Back to call"), this);
    back->setObjectName(QStringLiteral("backToCall"));
    kit::Icons::showThemed(back, {QStringLiteral("call"), &kit::ColorScheme::onSurface});
    // Closing the inbox page returns to the call screen that opened it.
    connect(back, &QToolButton::clicked, this, [this] {
      if (kit::Route *route = kit::Route::of(this)) route->close();
    });
    bar->addWidget(back);
  }
  auto *bell = new HomeNotificationsAction(chatService, {}, this);
  // The opener receives a guarded pointer, which turns null if the bell is destroyed before the
  // opener is done with it.
  QPointer<HomeNotificationsAction> bellGuard(bell);
  connect(bell->button(), &QToolButton::clicked, this,
          [this, bellGuard] { openNotificationsFromBell(this, bellGuard, QStringLiteral("ChatListScreen.openNotifications")); });
  bar->addWidget(bell);
  auto *kesu = barButton(QStringLiteral("Kesu"), this);
  kesu->setObjectName(QStringLiteral("kesuButton"));
  auto *kesuBox = new QHBoxLayout(kesu);
  kesuBox->setContentsMargins(2, 2, 2, 2);
  auto *kesuFace = new KesuAvatar(28, true, kesu);
  // Without this the avatar covering the button would take the mouse events, and clicks on it
  // would not reach the button.
  kesuFace->setAttribute(Qt::WA_TransparentForMouseEvents);
  kesuBox->addWidget(kesuFace);
  kesu->setMinimumSize(34, 34);
  connect(kesu, &QToolButton::clicked, this,
          [this] { Destinations::open(this, QStringLiteral("ChatListScreen.kesu"), destination::kesu, destination::KesuPage{}); });
  bar->addWidget(kesu);
  auto *wallet = barButton(QStringLiteral("Wallet"), this);
  wallet->setObjectName(QStringLiteral("walletButton"));
  wallet->setText(QString::fromUtf8("\xE2\x82\xA6"));
  QFont walletFont = wallet->font();
  walletFont.setBold(true);
  wallet->setFont(walletFont);
  connect(wallet, &QToolButton::clicked, this,
          [this] { Destinations::open(this, QStringLiteral("ChatListScreen._showPaymentSheet"), destination::wallet); });
  bar->addWidget(wallet);
  QStringList entries{QStringLiteral("status"),       QStringLiteral("discover"), QStringLiteral("groups"),
                      QStringLiteral("transactions"), QStringLiteral("starred"),  QStringLiteral("profile"),
                      QStringLiteral("settings"),     QStringLiteral("logout")};
  // The groups page does not offer a menu entry that leads to itself.
  if (groups) entries.removeAll(QStringLiteral("groups"));
  bar->addWidget(new HomeProfileAction(
      [this] {
        Destinations::open(this, QStringLiteral("ChatListScreen._openProfile"), destination::profile);
      },
      this));
  menu = new HomeOverflowMenu(entries, this);
  bar->addWidget(menu);
  layout->addLayout(bar);

  // Header views.
  layout->addWidget(new NotificationsOffBanner(QStringLiteral("You will miss calls, messages and ride updates."), this));
  if (!groups && !fromCall) layout->addWidget(new ReleaseAnnouncementCard(this));
  layout->addWidget(new StatusTray(this));
  search = new ChatsPeopleSearch(chatService, fromCall, this);
  layout->addWidget(search);

  // List area.
  area = new QStackedWidget(this);
  // The pages get their index from the order of addWidget: 0 skeleton, 1 error, 2 list, 3 empty.
  // areaState, showChats and showError rely on these numbers. The first page added is the one
  // shown, so the skeleton stays up until the feed answers.
  area->addWidget(new ConversationListSkeleton(area));
  errorPage = new QWidget(area);
  new QVBoxLayout(errorPage);
  area->addWidget(errorPage);
  list = new QListView(area);
  list->setObjectName(QStringLiteral("chatList"));
  list->setFrameShape(QFrame::NoFrame);
  list->setMouseTracking(true);
  list->setUniformItemSizes(false);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setAttribute(Qt::WA_MacShowFocusRect, false);
  model = new ChatListModel(chatService, this);
  list->setModel(model);
  list->setItemDelegate(new ChatTileDelegate(model, list));
  // The rows' avatars ring the people with statuses.
  StatusRings::listen(list, [view = QPointer<QListView>(list)] {
    if (view) view->viewport()->update();
  });
  // A scroll area's mouse events go to its viewport, not to the list itself, so the filter has to
  // sit there to see clicks on rows.
  list->viewport()->installEventFilter(this);
  connect(list, &QListView::activated, this, [this](const QModelIndex &index) {
    // Enter on the focused row; clicks are taken by the event filter.
    if (!QApplication::mouseButtons()) openRow(index.row());
  });
  area->addWidget(list);

  AppEmptyStateOptions empty;
  if (groups) {
    empty.icon = kit::Icons::icon(QStringLiteral("groups"), Qt::white, 32);
    empty.title = QStringLiteral("No groups yet");
    empty.message = QStringLiteral("Create or join a group to see it here.");
  } else {
    empty.icon = kit::Icons::icon(QStringLiteral("chat_bubble_outline"), Qt::white, 32);
    empty.title = QStringLiteral("No conversations yet");
    empty.message = QStringLiteral("Start a private chat or create a group to begin.");
  }
  // A groups page without a registered startGroup destination falls through to the "Start chat"
  // action, and with neither destination the empty page has no button.
  if (groups && Destinations::has(startGroupDestination)) {
    empty.actionLabel = QStringLiteral("Create group");
    empty.onAction = [this] {
      // The navigator is looked up at the press, because during construction the screen need not
      // be inside one yet.
      auto *nav = kit::Navigator::of(this);
      auto route = nav ? Destinations::routeOrRecord(QStringLiteral("ChatListScreen._openStartGroup"), startGroupDestination,
                                                     false, QStringLiteral("StartChatScreen"))
                       : nullptr;
      if (route) kit::detach(nav->push(std::move(route)), "ChatListScreen._openStartGroup");
    };
  } else if (Destinations::has(startChatDestination)) {
    empty.actionLabel = QStringLiteral("Start chat");
    empty.onAction = [this] { openStartChat(false); };
  }
  auto *emptyPage = new QWidget(area);
  auto *emptyBox = new QVBoxLayout(emptyPage);
  emptyBox->addWidget(new AppEmptyState(empty, emptyPage), 1);
  if (!groups) emptyBox->addWidget(new SuggestedPeople(emptyPage));
  area->addWidget(emptyPage);
  layout->addWidget(area, 1);

  // The floating button, over the list's bottom right corner.
  if (Destinations::has(startChatDestination)) {
    // A child of the list and not of its viewport, so it stays put while the rows scroll.
    // showChats and eventFilter find it by its object name, so the name must match there; when it
    // was not created they skip the move.
    auto *start = new QToolButton(list);
    start->setObjectName(QStringLiteral("startChatButton"));
    start->setToolTip(QStringLiteral("Start chat"));
    start->setAccessibleName(QStringLiteral("Start chat"));
    start->setIcon(kit::Icons::icon(QStringLiteral("chat"), Qt::white));
    start->setFixedSize(56, 56);
    start->setCursor(Qt::PointingHandCursor);
    // The white icon needs its own ground in either theme.
    kit::setThemedStyleSheet(start, [](const kit::ThemeData &t) {
      // A radius of 28 is half of the 56 pixel side, which makes the button a circle.
      return QStringLiteral("QToolButton { border: none; border-radius: 28px; background: %1; }").arg(
          t.colors.primary.name(QColor::HexArgb));
    });
    connect(start, &QToolButton::clicked, this, [this] { openStartChat(fromCall); });
  }

  auto shortcut = [this](const QKeySequence &keys, std::function<void()> run) {
    auto *s = new QShortcut(keys, this);
    // These shortcuts fire only while the focus is on this screen or inside it, which is why
    // showEvent takes the focus.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, std::move(run));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { showSearch(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), [this] { showSearch(); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { openStartChat(fromCall); });

  // Subscribed last, since both callbacks use the model, the list and the stacked pages built
  // above.
  chatsSubscription = chatService.getUserChats().listen(
      this, [this](const QList<ChatModel> &chats) { showChats(chats); },
      [this](std::exception_ptr error) { showError(error); });
}

ChatListScreen::~ChatListScreen() = default;

QString ChatListScreen::areaState() const {
  switch (area->currentIndex()) {
    case 0: return QStringLiteral("loading");
    case 1: return QStringLiteral("error");
    case 2: return QStringLiteral("list");
    default: return QStringLiteral("empty");
  }
}

// Runs for every answer of the feed, so a list that arrives after an error also replaces the error
// page. Filtering comes before the model: on the groups page, five chats with two groups give two
// rows, and no groups at all gives the empty page.
void ChatListScreen::showChats(const QList<ChatModel> &chats) {
  QList<ChatModel> shown;
  for (const ChatModel &chat : chats)
    if (!groups || chat.isGroup) shown << chat;
  model->setChats(shown, AppCloud::currentUid());
  area->setCurrentIndex(shown.isEmpty() ? 3 : 2);
  // The floating button follows the list's size.
  if (auto *start = list->findChild<QToolButton *>(QStringLiteral("startChatButton"))) {
    // Keeps 16 pixels to the right and bottom edges: in a list of 400 by 700 the 56 pixel button
    // goes to 328, 628. The footer of 104 thus leaves 32 pixels between the last row and the
    // button.
    start->move(list->width() - start->width() - 16, list->height() - start->height() - 16);
    start->raise();
  }
}

void ChatListScreen::showError(std::exception_ptr error) {
  // takeAt hands over the layout item, which has to be deleted here; on the first error there is
  // none, and deleting null does nothing. Deleting the item does not delete its widget, so the
  // next line does that.
  delete errorPage->layout()->takeAt(0);
  // Direct children only: each deletes its own children, and a recursive list would delete those a
  // second time.
  qDeleteAll(errorPage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
  AppErrorFromErrorOptions options;
  options.title = QStringLiteral("Could not load conversations");
  errorPage->layout()->addWidget(AppErrorState::fromError(error, options, errorPage));
  area->setCurrentIndex(1);
}

// Opens a row on release of the left button and keeps the floating button in its corner when the
// list is resized. Anything it does not handle goes on to the base class.
bool ChatListScreen::eventFilter(QObject *watched, QEvent *event) {
  if (watched == list->viewport()) {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto *mouse = static_cast<QMouseEvent *>(event);
      const QModelIndex index = list->indexAt(mouse->position().toPoint());
      // indexAt also finds the last row when the pointer is in the footer below it, so the click
      // is tested against the tile without that room.
      if (mouse->button() == Qt::LeftButton && index.isValid() &&
          ChatTileDelegate::tileRect(list->visualRect(index), index).contains(mouse->position().toPoint())) {
        openRow(index.row());
        // Consumes the release so that the view does not act on the same click as well.
        return true;
      }
    } else if (event->type() == QEvent::Resize) {
      if (auto *start = list->findChild<QToolButton *>(QStringLiteral("startChatButton")))
        start->move(list->width() - start->width() - 16, list->height() - start->height() - 16);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ChatListScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The inbox takes the focus so that its shortcuts work, unless something in it already has it.
  if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
}

// Both mouse clicks and Enter end here. The range check covers an invalid index, whose row is -1.
void ChatListScreen::openRow(int row) {
  if (row < 0 || row >= model->rowCount()) return;
  const ChatModel &chat = model->chatAt(row);
  openConversation(this, chat.id, model->recordAt(row), chat.isGroup, fromCall);
}

void ChatListScreen::showSearch() {
  const QString uid = AppCloud::currentUid();
  const bool call = fromCall;
  // The builder gets copies and not this, so building the search page does not depend on the inbox
  // still existing.
  const ChatService service = chatService;
  pushInboxPage(this, [service, uid, call] { return new ConversationSearchPage(service, uid, call); },
           "ChatListScreen._showSearch");
}

// Does nothing without a navigator, or when no route comes back for the destination. duringCall is
// passed on to the destination, so the page knows it was opened from a call.
void ChatListScreen::openStartChat(bool duringCall) {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  auto route = Destinations::routeOrRecord(QStringLiteral("ChatListScreen._openStartChat"), startChatDestination,
                                           duringCall, QStringLiteral("StartChatScreen"));
  if (route) kit::detach(nav->push(std::move(route)), "ChatListScreen._openStartChat");
}

// A conversation takes a UserModel for groups as well, so the group is dressed as one: the chat id
// goes in uid and the member count in email, where 5 becomes "5 members". The current time fills
// the two date fields.
UserModel ChatListScreen::groupRecord(const QString &chatId, const QString &title, int memberCount) {
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
  UserModel record = UserModel::fromMap({{"uid", chatId},
                                         {"email", QString::number(memberCount) + QStringLiteral(" members")},
                                         {"displayName", title},
                                         {"lastSeen", now},
                                         {"createdAt", now}});
  return record;
}

// Without a loaded person the result is a placeholder named "Chat" that still has the right uid.
// Otherwise it is a copy with several fields reset, so the conversation cannot learn the username,
// account status or active call from it.
UserModel ChatListScreen::partnerRecord(const QString &uid, const std::optional<UserModel> &person) {
  if (!person) {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    return UserModel::fromMap(
        {{"uid", uid}, {"email", QString()}, {"displayName", QStringLiteral("Chat")}, {"lastSeen", now}, {"createdAt", now}});
  }
  UserModel copy = *person;
  copy.uid = uid;
  // Unlike the row's title, this does not fall back to the email: a person without a display name
  // is listed by email but opened as "Chat".
  if (copy.displayName.isEmpty()) copy.displayName = QStringLiteral("Chat");
  copy.about.clear();
  copy.bvnVerified = false;
  copy.privacyShowPhone = false;
  copy.privacyShowEmail = false;
  copy.accountStatus = QStringLiteral("active");
  copy.accountStatusUntil.reset();
  copy.username.reset();
  copy.activeCallId.reset();
  return copy;
}

// context serves only to find the navigator; without one nothing opens. The builder captures every
// argument by value because it can run after this call has returned and the caller's row data has
// changed.
void ChatListScreen::openConversation(QWidget *context, const QString &chatId, const UserModel &other, bool isGroup,
                                      bool duringCall, std::optional<QString> jumpToMessageId) {
  auto *nav = kit::Navigator::of(context);
  if (!nav) return;
  kit::detach(nav->push(std::make_unique<kit::PageRoute>(
                  [chatId, other, isGroup, duringCall, jumpToMessageId] {
                    return new ChatScreen(chatId, other, isGroup, duringCall, jumpToMessageId);
                  },
                  QStringLiteral("ChatScreen"))),
              "ChatListScreen.openConversation");
}

// Compares calendar days in local time, not elapsed hours: at 10:00, a time of 23:50 the evening
// before gives "Yesterday" although barely ten hours have passed. Older times give an English
// month and day whatever the system language, and no year.
QString ChatListScreen::lastSeenLabel(const QDateTime &time) {
  const QDateTime local = time.toLocalTime();
  const QDateTime now = kit::Clock::now();
  if (local.date() == now.date()) return local.toString(QStringLiteral("HH:mm"));
  if (local.date() == now.addSecs(-86400).date()) return QStringLiteral("Yesterday");
  return QLocale(QLocale::English).toString(local, QStringLiteral("MMM d"));
}

namespace {
// The variable exists only for its initializer, which registers the screen while static objects
// are set up, before main runs.
[[maybe_unused]] const bool chatListScreenDestination = Destinations::add(
    destination::chats, [] { return new ChatListScreen(); });
// The arguments select the page form, all chats and not only groups, and the during-call mode,
// which adds the button back to the call and is passed on to the conversations opened from here.
[[maybe_unused]] const bool chatsDuringCallDestination = Destinations::add(
    destination::chatsDuringCall, [] { return new ChatListScreen(ChatListScreen::Form::page, false, true); });
}  // namespace
