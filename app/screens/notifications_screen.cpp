/*
 * Shows the conversations with unseen activity, under a card about new followers. The chat
 * subscription stores the latest list and calls recompute(), which filters it through
 * NotificationCenterService, refills ActivityModel and picks one of four stacked pages. The model
 * listens to the other person's user document for each one-to-one row, and ActivityDelegate paints
 * rows from the model. Opening a row or marking all read first records the chats as seen, then
 * recomputes; the coroutines check a QPointer after waiting, since the screen can close meanwhile.
 */
#include "app/screens/notifications_screen.h"

#include "app/widgets/app_loading_states.h"
#include "app/widgets/page_header.h"
#include "app/widgets/talvik_icons.h"

#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "app/services/app_cloud.h"
#include "app/screens/chat_screen.h"
#include "app/services/notification_center_service.h"
#include "app/widgets/new_followers_card.h"
#include "app/widgets/user_avatar.h"
#include "kit/clock.h"
#include "kit/ui/navigator.h"

namespace {

// Numbering starts above Qt::UserRole so that these never collide with Qt's own roles.
enum Role { NameRole = Qt::UserRole + 1, MessageRole, TimeRole, PersonRole, GroupRole, VisibleRole };

const QString timeFormat = QStringLiteral("d MMM, HH:mm");

}  // namespace

// One row per unseen conversation; a one-to-one row follows the other person's user document.
class ActivityModel : public QAbstractListModel {
 public:
  // Rows are held through unique_ptr so that their addresses stay put; the listener made in
  // setChats() keeps a raw pointer to its row. The subscription lives in the row and is destroyed
  // with it.
  struct Row {
    ChatModel chat;
    QString otherUid;  // empty for a group, and for a chat with nobody else in it
    std::optional<UserModel> person;
    kit::Subscription personSubscription;
  };

  ActivityModel(const ChatService &service, QObject *parent) : QAbstractListModel(parent), service(service) {}

  // Replaces all rows, even for chats that were there before, so each person starts out unknown
  // and the row reads "Talvik user" until its document arrives. For uid "me", a chat with
  // participants me and u1 gets otherUid "u1", while a group or a chat with only "me" in it gets
  // none.
  void setChats(const QList<ChatModel> &chats, const QString &uid) {
    beginResetModel();
    rows.clear();
    for (const ChatModel &chat : chats) {
      auto row = std::make_unique<Row>();
      row->chat = chat;
      if (!chat.isGroup) {
        for (const QString &p : chat.participants)
          if (p != uid) {
            row->otherUid = p;
            break;
          }
      }
      rows.push_back(std::move(row));
    }
    endResetModel();
    // Listening starts only after endResetModel(): a value delivered straight away would emit
    // dataChanged, which must not happen in the middle of a reset.
    for (size_t i = 0; i < rows.size(); ++i) {
      Row *row = rows[i].get();
      if (row->otherUid.isEmpty()) continue;
      // An error from the stream is dropped, so the row keeps the person it last had.
      row->personSubscription = service.watchUser(row->otherUid).listen(
          this, [this, row](const std::optional<UserModel> &person) {
            row->person = person;
            // The listener knows its row by address, so the row number that dataChanged needs is
            // searched for here.
            for (size_t j = 0; j < rows.size(); ++j)
              if (rows[j].get() == row) emit dataChanged(index(int(j)), index(int(j)));
          },
          [](std::exception_ptr) {});
    }
  }

  // A flat list: a valid parent has no children, as Qt's model rules require.
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }

  // Does no range check; callers must pass a row from 0 to rowCount() - 1.
  const Row &at(int row) const { return *rows[size_t(row)]; }
  // A one-to-one chat with nobody else in it stays in the model but is not shown. The delegate,
  // the hidden flags in recompute() and openRow() all rely on this one test.
  bool isVisibleRow(int row) const { return at(row).chat.isGroup || !at(row).otherUid.isEmpty(); }

  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row &row = at(index.row());
    switch (role) {
      case Qt::DisplayRole:
      case NameRole:
        // A group name of blanks only counts as missing; any other name is returned untrimmed.
        if (row.chat.isGroup) return row.chat.groupName.trimmed().isEmpty() ? QStringLiteral("Group") : row.chat.groupName;
        return row.person ? safeDisplayNameOrFallback(row.person->displayName) : QStringLiteral("Talvik user");
      case MessageRole: return row.chat.lastMessage;
      case TimeRole: return QLocale().toString(row.chat.lastMessageTime, timeFormat);
      case GroupRole: return row.chat.isGroup;
      case VisibleRole: return isVisibleRow(index.row());
      default: return {};
    }
  }

 private:
  // A reference, not a copy: the service must be alive whenever setChats() runs.
  const ChatService &service;
  std::vector<std::unique_ptr<Row>> rows;
};

namespace {

// Paints a row by hand. Texts come through the model's roles, while the avatar and the verified
// tick need the whole UserModel and so read the row directly.
class ActivityDelegate : public QStyledItemDelegate {
 public:
  ActivityDelegate(ActivityModel *model, QObject *parent) : QStyledItemDelegate(parent), model(model) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Agrees with paint(), which draws nothing for such a row, so no blank gap can be left in the
    // list.
    if (!index.data(VisibleRole).toBool()) return QSize(0, 0);
    return QSize(option.rect.width(), 68);
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    if (!index.data(VisibleRole).toBool()) return;
    const auto &row = model->at(index.row());
    const QPalette &pal = option.palette;
    // The 10 pixel margins above and below fit the 68 pixel row height around the 48 pixel avatar:
    // 10 + 48 + 10.
    const QRect r = option.rect.adjusted(16, 10, -16, -10);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, pal.color(QPalette::AlternateBase));

    const QRect avatar(r.left(), r.top(), 48, 48);
    // Until the person has loaded, a one-to-one row also gets the group icon.
    if (row.person && !row.chat.isGroup) {
      UserAvatar::paint(*p, avatar, *row.person, QStringLiteral("?"), pal);
    } else {
      paintGroupIcon(*p, avatar, pal);
    }
    // The mark of new activity.
    p->setPen(QPen(pal.color(QPalette::Base), 2));
    p->setBrush(pal.color(QPalette::Highlight));
    p->drawEllipse(QRectF(avatar.right() - 11, avatar.top() - 1, 12, 12));

    const QString time = index.data(TimeRole).toString();
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    const int timeWidth = QFontMetrics(small).horizontalAdvance(time);
    // The name and message share the space between avatar and time. In a row 400 wide starting at
    // x = 0 with a time text of 60, avatar.right() is 63, so text starts at 77; r.right() is 383,
    // so it ends at 383 - 60 - 10 = 313, leaving 236 pixels.
    const int textLeft = avatar.right() + 14;
    const int textRight = r.right() - timeWidth - 10;

    QFont bold = option.font;
    bold.setBold(true);
    const bool tick = row.person && !row.chat.isGroup && row.person->userVerified;
    // The 18 pixels are the 4 pixel gap plus the 14 pixel tick. They are taken off before the name
    // is shortened, so that a long name still leaves room for the tick right after it.
    const int tickRoom = tick ? 18 : 0;
    const QString name =
        QFontMetrics(bold).elidedText(index.data(NameRole).toString(), Qt::ElideRight, textRight - textLeft - tickRoom);
    p->setFont(bold);
    p->setPen(pal.color(QPalette::Text));
    const QRect nameBox(textLeft, r.top() + 2, textRight - textLeft, 22);
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (tick) {
      // Measured on the shortened name, so the tick follows the text as drawn.
      const int x = textLeft + QFontMetrics(bold).horizontalAdvance(name) + 4;
      const QRectF mark(x, nameBox.center().y() - 7, 14, 14);
      p->setPen(Qt::NoPen);
      p->setBrush(pal.color(QPalette::Highlight));
      p->drawEllipse(mark);
      p->setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p->drawPolyline(QPolygonF({mark.topLeft() + QPointF(3.8, 7.2), mark.topLeft() + QPointF(6.2, 9.6),
                                 mark.topLeft() + QPointF(10.4, 4.8)}));
    }

    p->setFont(option.font);
    p->setPen(pal.color(QPalette::PlaceholderText));
    // simplified() turns line breaks and runs of spaces into single spaces, so a message of
    // several lines fits on one.
    const QString message = QFontMetrics(option.font).elidedText(
        index.data(MessageRole).toString().simplified(), Qt::ElideRight, textRight - textLeft);
    p->drawText(QRect(textLeft, r.top() + 26, textRight - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter, message);

    p->setFont(small);
    p->drawText(QRect(r.right() - timeWidth, r.top() + 2, timeWidth, 22), Qt::AlignRight | Qt::AlignVCenter, time);
    p->restore();
  }

 private:
  // Draws two heads and, below them, the upper halves of two ellipses as shoulders. The ellipses
  // reach from 3 to 15 pixels below the centre and the clip ends at 9, which cuts them at their
  // middle.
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
    p.setClipRect(QRectF(box.left(), c.y() + 1, box.width(), 8));
    p.drawPath(bodies);
    // Clipping must go off again, because paint() goes on to draw the dot and the texts with the
    // same painter.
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

  layout->addWidget(new NewFollowersCard(
      [this](bool hasContent) {
        // Repeated reports of the same state are dropped, so the rows are not rebuilt without
        // need.
        if (hasContent == followersCardShows) return;
        followersCardShows = hasContent;
        recompute();
      },
      this));

  // recompute() picks these pages by number, so the order they are added in matters: 0 loading, 1
  // nothing new, 2 blank, 3 the list.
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
  // Row heights differ: 68 for a shown row, 0 for one that is not.
  list->setUniformItemSizes(false);
  model = new ActivityModel(chatService, this);
  list->setModel(model);
  list->setItemDelegate(new ActivityDelegate(model, list));
  listLayout->addWidget(list, 1);
  pages->addWidget(listPage);
  layout->addWidget(pages, 1);

  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) { openRow(index.row()); });
  connect(markAllButton, &QPushButton::clicked, this, [this] { kit::detach(markAll(), "NotificationsScreen._markAll"); });

  // An error in the stream is ignored: the page stays as it is, which is the loading page if no
  // list ever came.
  chatsSubscription = chatService.getUserChats().listen(
      this,
      [this](const QList<ChatModel> &chats) {
        latestChats = chats;
        recompute();
      },
      [](std::exception_ptr) {});
  // Shows the loading page until the first list of chats has arrived.
  recompute();
}

NotificationsScreen::~NotificationsScreen() = default;

// The single place that turns state into what is seen; call it after anything it reads has
// changed. No list yet means loading, which differs from an empty list. With five chats of which
// two are unseen, the header reads "2 conversations with new activity" and the model gets those
// two.
void NotificationsScreen::recompute() {
  if (!latestChats) {
    pages->setCurrentIndex(0);
    return;
  }
  shown = NotificationCenterService::unseenFrom(*latestChats, AppCloud::currentUid());
  if (shown.isEmpty()) {
    // While a card above has something to say, the blank page is used, so that "Nothing new" does
    // not contradict it.
    pages->setCurrentIndex(invitesPending || followersCardShows ? 2 : 1);
    // Empties the model so that old rows, with their subscriptions to user documents, do not live
    // on behind the other page.
    model->setChats({}, {});
    return;
  }
  header->setText(QStringLiteral("%1 %2 with new activity")
                      .arg(shown.size())
                      .arg(shown.size() == 1 ? QStringLiteral("conversation") : QStringLiteral("conversations")));
  model->setChats(shown, AppCloud::currentUid());
  // Has to follow setChats(): a model reset makes QListView forget which rows were hidden.
  for (int i = 0; i < model->rowCount(); ++i) list->setRowHidden(i, !model->isVisibleRow(i));
  pages->setCurrentIndex(3);
}

// The range is tested before isVisibleRow(), which reads the row unchecked.
void NotificationsScreen::openRow(int row) {
  if (row < 0 || row >= model->rowCount() || !model->isVisibleRow(row)) return;
  const auto &r = model->at(row);
  kit::detach(open(r.chat, r.chat.isGroup ? std::nullopt : r.person), "NotificationsScreen._open");
}

// Takes its arguments by value: the recompute() below rebuilds the model's rows, so a reference
// into a row would dangle.
kit::Task<void> NotificationsScreen::open(ChatModel chat, std::optional<UserModel> person) {
  QPointer<NotificationsScreen> alive(this);
  auto mark = NotificationCenterService::markSeen(chat);
  co_await mark;
  if (alive) {
    recompute();
  }
  // A one-to-one chat whose person has not loaded yet is only marked seen.
  if (!alive || (!person && !chat.isGroup)) co_return;
  auto *navigator = kit::Navigator::of(this);
  if (!navigator) co_return;
  // ChatScreen is handed a UserModel in either case, so for a group one is made that carries only
  // the group's name, or "Group" when that is blank.
  UserModel other = person ? *person
                           : UserModel::fromMap({{"displayName", chat.groupName.trimmed().isEmpty()
                                                                     ? QStringLiteral("Group")
                                                                     : chat.groupName}});
  const QString chatId = chat.id;
  const bool group = chat.isGroup;
  // The page builder captures copies, so it depends neither on this coroutine's locals nor on the
  // screen.
  auto pushed = navigator->push<kit::Value>(std::make_unique<kit::PageRoute>(
      [chatId, other, group] { return new ChatScreen(chatId, other, group, false, std::nullopt); }));
  co_await pushed;
}

// Marks the chats in shown, the unseen ones of the last recompute(), not the whole of latestChats.
kit::Task<void> NotificationsScreen::markAll() {
  QPointer<NotificationsScreen> alive(this);
  auto mark = NotificationCenterService::markAllSeen(shown);
  co_await mark;
  if (!alive) co_return;
  recompute();
}
