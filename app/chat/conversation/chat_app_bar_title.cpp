/*
 * Builds the tappable header of a conversation and keeps it current from two live streams, the
 * other person's user record and the chat document. Each callback takes in what arrived and then
 * runs refresh(), which turns the held state into visible text. The line under the name is a
 * TypingSubtitle that chooses between "typing..." and the fallback text refresh() hands it. A
 * timer reruns refresh() so that a typing entry can expire with no stream event. The
 * verified-business mark of a one-to-one chat is looked up once, at construction.
 */
#include "app/chat/conversation/chat_app_bar_title.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/business_directory_service.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"

#include "app/chat/conversation/chat_banners.h"
#include "app/people/user_avatar.h"
#include "app/people/user_presence.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The order of the checks decides: a hidden presence wins over online, and online over any
// last-seen time. Days are compared by calendar date, not by elapsed hours: seen on 9 May at 23:50
// and read on 10 May at 00:10 gives "last seen yesterday".
QString presenceText(const UserModel &user, const QDateTime &now) {
  const UserPresence presence = UserPresence::of(user);
  if (presence.isHidden()) return u"Tap to chat"_s;
  if (presence.isOnline()) return u"Online"_s;
  const QDateTime seen = presence.lastSeen;
  const QDateTime localNow = now.toLocalTime();
  if (seen.date() == localNow.date()) return u"last seen "_s + seen.toString(u"HH:mm"_s);
  if (seen.date() == localNow.addSecs(-86400).date()) return u"last seen yesterday"_s;
  return u"last seen "_s + QLocale(QLocale::English, QLocale::UnitedStates).toString(seen.date(), u"MMM d"_s);
}

QString groupMemberLine(const UserModel &group) {
  const QString field = group.email.trimmed();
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
  // Names are free text; with QLabel's default format, one that looks like markup would be
  // rendered as rich text.
  name->setTextFormat(Qt::PlainText);
  titleRow->addWidget(name, 1);
  verified = new QLabel(u"✔"_s, this);
  verified->setObjectName(u"chatTitleVerified"_s);
  verified->setAccessibleName(u"Verified"_s);
  verified->setStyleSheet(u"color: palette(highlight);"_s);
  titleRow->addWidget(verified);
  if (!group) {
    // The other party may be a verified business: its mark opens the business's profile card.
    business = new QToolButton(this);
    business->setObjectName(u"chatTitleBusiness"_s);
    business->setAutoRaise(true);
    business->setToolTip(u"Verified business"_s);
    business->setAccessibleName(u"Verified business"_s);
    kit::Icons::showThemed(business, {u"storefront"_s, &kit::ColorScheme::primary, 16});
    business->hide();
    connect(business, &QToolButton::clicked, this, [this] {
      Destinations::open(this, u"ChatAppBarTitle.business"_s, destination::publicBusinessProfile,
                         destination::PublicBusinessProfilePage{user.uid}, u"PublicBusinessProfileScreen"_s);
    });
    titleRow->addWidget(business);
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // its parameters but not the closure it was started from. The QPointer turns null if the title
    // is destroyed during the lookup, hence the test of `mark` after the await.
    kit::detach(
        [](QPointer<QToolButton> mark, QString uid) -> kit::Task<void> {
          std::optional<PayableBusiness> found;
          try {
            auto looking = BusinessDirectoryService().load(uid);
            found = co_await looking;
          } catch (...) {
            found.reset();  // not known as a business: no mark
          }
          if (mark && found) mark->show();
        }(business, user.uid),
        u"ChatAppBarTitle.business"_s);
  }
  titleRow->addStretch();
  column->addLayout(titleRow);
  line = new TypingSubtitle(viewer, QString(), this);
  line->setTextFormat(Qt::PlainText);
  column->addWidget(line);
  row->addLayout(column, 1);

  // Created before the subscriptions, since refresh() uses the timer unconditionally.
  staleTyping = new kit::Timer(this);
  connect(staleTyping, &kit::Timer::timeout, this, &ChatAppBarTitle::refresh);

  if (chatService && !group) {
    userSubscription = chatService->watchUser(user.uid).listen(
        this,
        [this](const std::optional<UserModel> &u) {
          // An empty result keeps the last known user, so the name does not vanish.
          if (u) user = *u;
          refresh();
        },
        [](std::exception_ptr) {}, nullptr);
  }
  if (chatService) {
    chatSubscription = chatService->watchChat(chatId).listen(
        this,
        [this](const cloud::DocumentSnapshot &doc) {
          line->setChat(doc.exists() ? std::optional<kit::Map>(doc.data()) : std::nullopt);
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
  // Must come before showsTyping() is asked: setFallback() also judges the typing entries anew
  // against the clock, which is what lets the timer end a stale "typing...".
  line->setFallback(text);
  // An entry goes stale without a new snapshot when the typist's app stops writing: look again then.
  staleTyping->stop();
  // The full 8 seconds from now are enough for one look: an entry already 3 seconds old is 11
  // seconds old by then and no longer counts.
  if (line->showsTyping()) staleTyping->start(std::chrono::milliseconds(TypingSubtitle::staleAfterMs));
  line->setVisible(!line->text().isEmpty());
}

QString ChatAppBarTitle::title() const { return name->text(); }
QString ChatAppBarTitle::subtitle() const { return line->text(); }
// isHidden() reports the mark's own state; isVisible() would also be false while the window is not
// on screen.
bool ChatAppBarTitle::showsVerified() const { return !verified->isHidden(); }

void ChatAppBarTitle::mouseReleaseEvent(QMouseEvent *event) {
  QWidget::mouseReleaseEvent(event);
  // A press that is dragged off the title before the release does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
