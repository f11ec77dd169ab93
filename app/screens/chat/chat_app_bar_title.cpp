/*
 * Shows the heading of an open chat: avatar, name, verified mark and a second line with presence,
 * a member count or a typing notice. User and chat snapshots are stored in members, and refresh()
 * then rebuilds the labels from those members. Typing entries go stale without any new snapshot
 * arriving, so refresh() also arms a timer that calls it again at the moment the last fresh entry
 * runs out. The free functions take the time as an argument and hold no state.
 */
#include "app/screens/chat/chat_app_bar_title.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/widgets/user_avatar.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QString presenceText(const UserModel &user, const QDateTime &now) {
  // Hidden presence is tested first, so it also masks a user who is online.
  if (!user.privacyShowPresence) return u"Tap to chat"_s;
  if (user.isOnline) return u"Online"_s;
  const QDateTime seen = user.lastSeen.toLocalTime();
  const QDateTime localNow = now.toLocalTime();
  if (seen.date() == localNow.date()) return u"last seen "_s + seen.toString(u"HH:mm"_s);
  // Calendar days count here, not elapsed hours: seen at 23:50 and read at 00:30 gives "last seen
  // yesterday" after 40 minutes.
  if (seen.date() == localNow.addSecs(-86400).date()) return u"last seen yesterday"_s;
  return u"last seen "_s + QLocale(QLocale::English, QLocale::UnitedStates).toString(seen.date(), u"MMM d"_s);
}

namespace {
// When the freshest typing entry of someone else stops counting; null when none counts.
QDateTime typingFreshUntil(const kit::Map &chat, const QString &viewerUid, const QDateTime &now, bool *typing) {
  *typing = false;
  QDateTime until;
  const kit::Map entries = chat.value(u"typing"_s).asMap();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // The viewer's own entry is skipped, so typing here does not show as someone else's.
    if (it->key == viewerUid || !it->value.isMap()) continue;
    const kit::Map entry = it->value.asMap();
    const kit::Value on = entry.value(u"isTyping"_s);
    if (!on.isBool() || !on.asBool()) continue;
    const QDateTime at = QDateTime::fromString(entry.value(u"updatedAt"_s).asString(), Qt::ISODateWithMs);
    // An entry without a readable time counts as typing but adds no expiry, so it sets no deadline
    // for the timer.
    if (!at.isValid()) {
      *typing = true;
      continue;
    }
    const QDateTime ends = at.addSecs(8);
    if (now < ends) {
      *typing = true;
      // The latest expiry wins. With entries from 10:00:00 and 10:00:05 the result is 10:00:13,
      // when the last of them goes stale.
      if (!until.isValid() || ends > until) until = ends;
    }
  }
  return until;
}
}  // namespace

bool someoneElseTyping(const kit::Map &chat, const QString &viewerUid, const QDateTime &now) {
  bool typing = false;
  typingFreshUntil(chat, viewerUid, now, &typing);
  return typing;
}

QString groupMemberLine(const UserModel &group) {
  const QString field = group.email.trimmed();
  // A field that already ends in the word is used as it stands: "12 members" stays, while "12"
  // becomes "12 members".
  if (field.endsWith(u"members"_s)) return field;
  return group.email + u" members"_s;
}

ChatAppBarTitle::ChatAppBarTitle(QString chatIdValue, UserModel shown, bool isGroup, QString viewerUid,
                                 ChatService *chatService, QWidget *parent)
    : QWidget(parent), chatId(std::move(chatIdValue)), user(std::move(shown)), group(isGroup), viewer(std::move(viewerUid)) {
  setObjectName(u"chatAppBarTitle"_s);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  avatar = new UserAvatar(user, 18, user.displayName.trimmed().isEmpty() ? (group ? u"G"_s : u"?"_s) : QString(), this);
  row->addWidget(avatar);
  auto *column = new QVBoxLayout;
  column->setSpacing(0);
  auto *titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  name = new QLabel(this);
  name->setObjectName(u"chatTitle"_s);
  QFont f = name->font();
  f.setPointSizeF(12);
  f.setWeight(QFont::DemiBold);
  name->setFont(f);
  name->setTextFormat(Qt::PlainText);
  titleRow->addWidget(name, 1);
  verified = new QLabel(u"✔"_s, this);
  verified->setObjectName(u"chatTitleVerified"_s);
  verified->setAccessibleName(u"Verified"_s);
  verified->setStyleSheet(u"color: palette(highlight);"_s);
  titleRow->addWidget(verified);
  titleRow->addStretch();
  column->addLayout(titleRow);
  line = new QLabel(this);
  line->setObjectName(u"chatSubtitle"_s);
  line->setTextFormat(Qt::PlainText);
  column->addWidget(line);
  row->addLayout(column, 1);

  // The timer and the labels must exist before the subscriptions below, because their callbacks
  // run refresh(), which uses them all.
  staleTyping = new kit::Timer(this);
  connect(staleTyping, &kit::Timer::timeout, this, &ChatAppBarTitle::refresh);

  // For a group, `user` holds the group's own data, so no user is watched and the chat
  // subscription alone brings updates.
  if (chatService && !group) {
    userSubscription = chatService->watchUser(user.uid).listen(
        this,
        [this](const std::optional<UserModel> &u) {
          // An empty result keeps the last known user on screen.
          if (u) user = *u;
          refresh();
        },
        [](std::exception_ptr) {}, nullptr);
  }
  if (chatService) {
    chatSubscription = chatService->watchChat(chatId).listen(
        this,
        [this](const cloud::DocumentSnapshot &doc) {
          // A missing chat document clears the stored map, which also ends any typing notice.
          chat = doc.exists() ? doc.data() : kit::Map{};
          refresh();
        },
        [](std::exception_ptr) {}, nullptr);
  }
  refresh();
}

ChatAppBarTitle::~ChatAppBarTitle() = default;

void ChatAppBarTitle::refresh() {
  name->setText(user.safeDisplayName());
  verified->setVisible(!group && user.userVerified);
  QString text;
  if (group) text = groupMemberLine(user);
  else text = user.hasActiveCall() ? u"Busy on call"_s : presenceText(user);
  bool typing = false;
  const QDateTime now = kit::Clock::now();
  const QDateTime until = typingFreshUntil(chat, viewer, now, &typing);
  // Stopping first drops a deadline from earlier data. If typing runs until 10:00:13 and it is
  // 10:00:10.500, the new wait is 2500 ms.
  staleTyping->stop();
  if (until.isValid()) staleTyping->start(std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(until))));
  QFont f = line->font();
  f.setItalic(typing);
  line->setFont(f);
  // Typing outranks both the busy notice and presence; the other text returns on the refresh after
  // it ends.
  line->setText(typing ? u"typing..."_s : text);
  line->setVisible(!line->text().isEmpty());
}

QString ChatAppBarTitle::title() const { return name->text(); }
QString ChatAppBarTitle::subtitle() const { return line->text(); }
// isHidden() reads the label's own flag; isVisible() would also be false while the parent window
// is not shown.
bool ChatAppBarTitle::showsVerified() const { return !verified->isHidden(); }

void ChatAppBarTitle::mouseReleaseEvent(QMouseEvent *event) {
  QWidget::mouseReleaseEvent(event);
  // The release must land inside the widget, so dragging off it before letting go cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
