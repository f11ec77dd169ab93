/*
 * Shows the signed-in user's calls as a live list, newest first, with one row per call document.
 * Each snapshot is matched to the existing rows by document id, so a row survives updates and
 * looks up the other person once, when it is built. A row draws itself from its call data plus
 * that person, and refresh is the one place that turns both into text, icon and button state.
 * Clicking a row opens the group chat or the person's profile, while the button on direct calls
 * starts a new call.
 */
#include "app/calls/call_history_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/calls/call_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/common/verified_tick.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace call_history {

const QColor failedColour(0xDC, 0x26, 0x26);
const QColor outgoingColour(0x1F, 0x9D, 0x55);

// A missing value counts as false, the same as a stored false.
bool exactlyTrue(const kit::Map &m, const QString &key) { return m.value(key).optBool() == std::optional<bool>(true); }

// The chat page takes a UserModel even for a group, so the group's name travels in one with an
// empty uid.
UserModel groupPlaceholder(const kit::Map &call) {
  QString name = call.value(u"groupName"_s).asString().trimmed();
  if (name.isEmpty()) name = u"Group"_s;
  const QString now = kit::isoUtc(kit::Clock::nowUtc());
  return UserModel::fromMap({{u"uid"_s, QString()},
                             {u"email"_s, QString()},
                             {u"displayName"_s, name},
                             {u"about"_s, QString()},
                             {u"isOnline"_s, false},
                             {u"isVerified"_s, false},
                             {u"showOnlineStatus"_s, true},
                             {u"privacyShowPhone"_s, false},
                             {u"privacyShowEmail"_s, false},
                             {u"blockedUserIds"_s, kit::List{}},
                             {u"lastSeen"_s, now},
                             {u"createdAt"_s, now},
                             {u"accountStatus"_s, u"active"_s}});
}

}  // namespace call_history

using namespace call_history;

// ---- a row ----

CallHistoryTile::CallHistoryTile(kit::Map call, QString myUid, QWidget *parent)
    : QWidget(parent), data(std::move(call)), me(std::move(myUid)) {
  setObjectName(u"callHistoryTile"_s);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 8, 10);
  row->setSpacing(12);
  icon = new QLabel(this);
  icon->setObjectName(u"callKindIcon"_s);
  icon->setFixedSize(40, 40);
  icon->setAlignment(Qt::AlignCenter);
  row->addWidget(icon);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  titleLabel = new QLabel(this);
  titleLabel->setObjectName(u"callTitle"_s);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  titleLabel->setMinimumWidth(0);
  titleRow->addWidget(titleLabel, 1);
  texts->addLayout(titleRow);
  subtitleLabel = new QLabel(this);
  subtitleLabel->setObjectName(u"callSubtitle"_s);
  subtitleLabel->setMinimumWidth(0);
  texts->addWidget(subtitleLabel);
  row->addLayout(texts, 1);
  // Only direct calls get a redial button and a user lookup, so refresh tests for the button
  // before touching it.
  if (isGroup()) {
    chatIcon = new QLabel(this);
    chatIcon->setObjectName(u"callChatIcon"_s);
    kit::Icons::showThemed(chatIcon, u"chat_bubble"_s, &kit::ColorScheme::onSurfaceVariant, 22);
    row->addWidget(chatIcon);
  } else {
    redial = new QToolButton(this);
    redial->setObjectName(u"callRedial"_s);
    redial->setAutoRaise(true);
    redial->setToolTip(isVideo() ? u"Start video call"_s : u"Start voice call"_s);
    connect(redial, &QToolButton::clicked, this, [this] { kit::detach(redialCall(), u"CallHistoryTile.redial"_s); });
    row->addWidget(redial);
    kit::detach(loadOtherUser(), u"CallHistoryTile.loadOtherUser"_s);
  }
  refresh();
}

bool CallHistoryTile::isGroup() const { return exactlyTrue(data, u"isGroup"_s); }
bool CallHistoryTile::isVideo() const { return exactlyTrue(data, u"isVideo"_s); }
bool CallHistoryTile::isOutgoing() const { return data.value(u"callerId"_s).asString() == me; }

// A status not listed here is shown as it stands, so "busy" reads "busy"; an empty one reads
// "Call".
QString CallHistoryTile::statusLabel(const QString &status) {
  if (status == u"started"_s || status == u"answered"_s) return u"Active"_s;
  if (status == u"missed"_s) return u"Missed"_s;
  if (status == u"declined"_s) return u"Declined"_s;
  if (status == u"ended"_s) return u"Completed"_s;
  return status.isEmpty() ? u"Call"_s : status;
}

// Accepts a timestamp or an ISO string. Anything else becomes midnight on 1 January 1970, which
// puts the call at the bottom of the newest-first list, shown as "Jan 1, 00:00".
QDateTime CallHistoryTile::createdAt(const kit::Map &call) {
  const kit::Value &v = call.value(u"createdAt"_s);
  if (v.isTimestamp()) return v.toTimestamp().toDateTime();
  if (v.isString()) {
    if (auto t = kit::parseIso(v.asString())) return t->toLocalTime();
  }
  return QDateTime(QDate(1970, 1, 1), QTime(0, 0));
}

// Keeps the loaded person and the widgets chosen at construction, so a document is expected to
// keep its group flag and its two parties between snapshots.
void CallHistoryTile::setCall(kit::Map call) {
  data = std::move(call);
  refresh();
}

QString CallHistoryTile::title() const { return titleLabel->text(); }
QString CallHistoryTile::subtitle() const { return subtitleLabel->text(); }

// The status is tested before the direction, so an outgoing call that was missed or declined is
// red, not green.
QColor CallHistoryTile::colour() const {
  const QString status = data.value(u"status"_s).asString();
  if (status == u"missed"_s || status == u"declined"_s) return failedColour;
  return isOutgoing() ? outgoingColour : kit::theme().colors.primary;
}

void CallHistoryTile::refresh() {
  // The icon is drawn inside the style callback because its colour can come from the theme and
  // must match the tint behind it. The 20px radius on the 40px label makes a circle.
  kit::setThemedStyleSheet(icon, [this](const kit::ThemeData &) {
    const QColor c = colour();
    QColor tint = c;
    tint.setAlphaF(0.14);
    kit::Icons::show(icon, isVideo() ? u"videocam"_s : u"call"_s, c, 22);
    return u"background: %1; border-radius: 20px;"_s.arg(tint.name(QColor::HexArgb));
  });

  QString heading;
  if (isGroup()) {
    heading = data.value(u"groupName"_s).asString().trimmed();
    if (heading.isEmpty()) heading = u"Group call"_s;
  } else if (other) {
    // Until the lookup succeeds the heading names only the direction, so the row is usable at
    // once.
    heading = safeDisplayNameOrFallback(other->displayName);
  } else {
    heading = isOutgoing() ? u"Outgoing call"_s : u"Incoming call"_s;
  }
  titleLabel->setText(heading);
  // refresh runs many times; testing for an existing tick keeps a second one from being added.
  // Index 1 places it right after the title.
  if (!isGroup() && other && !tick) {
    tick = new VerifiedTick(other->uid, this);
    titleRow->insertWidget(1, tick);
  }
  const QString direction = isGroup() ? u"Group call"_s : isOutgoing() ? u"Outgoing"_s : u"Incoming"_s;
  // The fixed locale keeps month names in English like the labels around them: "Outgoing ·
  // Completed · Mar 5, 14:07".
  const QString when = QLocale(QLocale::English, QLocale::UnitedStates).toString(createdAt(data), u"MMM d, HH:mm"_s);
  subtitleLabel->setText(direction + u" · "_s + statusLabel(data.value(u"status"_s).asString()) + u" · "_s + when);

  if (redial) {
    redial->setEnabled(!redialing);
    if (redialing) {
      kit::Icons::showThemed(redial, QIcon());
      redial->setText(u"…"_s);
    } else {
      redial->setText(QString());
      kit::Icons::showThemed(redial, {isVideo() ? u"videocam"_s : u"call"_s, &kit::ColorScheme::primary, 22});
    }
  }
}

// Finds the other party: the receiver when this user placed the call, else the caller. A missing
// document, a failed read or an absent database all leave the person empty, and the row keeps its
// direction heading.
kit::Task<void> CallHistoryTile::loadOtherUser() {
  const QString callerId = data.value(u"callerId"_s).asString();
  const QString otherId = callerId == me ? data.value(u"receiverId"_s).asString() : callerId;
  QPointer<CallHistoryTile> alive(this);
  std::optional<UserModel> found;
  if (!otherId.isEmpty()) {
    if (auto *db = AppCloud::firestore()) {
      try {
        auto read = db->collection(u"users"_s).doc(otherId).get();
        const cloud::DocumentSnapshot snap = co_await read;
        if (snap.exists()) {
          kit::Map user = snap.data();
          // The document id is authoritative for the uid, whatever the stored fields hold.
          user.insert(u"uid"_s, otherId);
          found = UserModel::fromMap(user);
        }
      } catch (...) {
      }
    }
  }
  // The row may have been deleted during the read, so no member is touched before this check.
  if (!alive) co_return;
  other = found;
  loaded = true;
  refresh();
}

void CallHistoryTile::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing the button outside the row cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openEntry();
  QWidget::mouseReleaseEvent(event);
}

void CallHistoryTile::openEntry() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  if (isGroup()) {
    auto route = Destinations::routeOrRecord(
        u"CallHistoryTile.openEntry"_s, destination::chat,
        destination::ChatPage{data.value(u"chatId"_s).asString(), groupPlaceholder(data), true, false, std::nullopt});
    if (route) kit::detach(nav->push(std::move(route)), u"CallHistoryTile.openEntry"_s);
    return;
  }
  // The person is also empty while the lookup is still running, so an early click gets this
  // message too.
  if (!other) {
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(u"This contact is no longer available."_s)));
    return;
  }
  auto route = Destinations::routeOrRecord(u"CallHistoryTile.openEntry"_s, destination::contactProfile,
                                           destination::ContactProfilePage{*other});
  if (route) kit::detach(nav->push(std::move(route)), u"CallHistoryTile.openEntry"_s);
}

// Does nothing until the person is loaded or while an earlier redial is running. The flag stays
// set until the pushed call page's task finishes, which keeps the button disabled for that whole
// time.
kit::Task<void> CallHistoryTile::redialCall() {
  if (!other || redialing) co_return;
  redialing = true;
  refresh();
  QPointer<CallHistoryTile> alive(this);
  // Copied because the row, and its own record of the person, may be gone after the wait below.
  const UserModel person = *other;
  QString crossed;
  try {
    const QString chatId = data.value(u"chatId"_s).asString();
    if (chatId.isEmpty()) throw kit::UserError(u"This call has no conversation to redial."_s);
    auto start = CallService().startDirectCall(chatId, isVideo(), person.uid);
    const CallSession session = co_await start;
    if (!alive) co_return;
    auto *nav = kit::Navigator::of(this);
    auto route = Destinations::route(destination::call,
                                     destination::CallPage{session.callId, session.chatId,
                                                           safeDisplayNameOrFallback(person.displayName),
                                                           session.isVideo, false, session.pendingKeySetup, true},
                                     u"CallScreen"_s);
    if (nav) {
      auto shown = nav->push(std::move(route));
      co_await shown;
    }
  } catch (const CallCrossedException &e) {
    crossed = e.callId();
  } catch (...) {
    // The message needs this row as its context, so a failure after the row's deletion is not
    // shown.
    if (alive) {
      ShowOptions options;
      options.message = u"Could not start call."_s;
      ErrorHandler::show(this, std::current_exception(), options);
    }
  }
  // Comes before the check on the row, so the crossed call opens even when a snapshot has removed
  // this row meanwhile.
  if (!crossed.isEmpty()) kit::detach(NavigationService::openCallInvite(crossed), u"CallHistoryTile.redial"_s);
  if (!alive) co_return;
  redialing = false;
  refresh();
}

// ---- the screen ----

CallHistoryScreen::CallHistoryScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"CallHistoryScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QString uid = AppCloud::currentUid();
  if (uid.isEmpty()) {
    layout->addWidget(new AppEmptyState({kit::ThemedIcon(u"call"_s, &kit::ColorScheme::primary, 32),
                                         u"Sign in to see calls"_s,
                                         u"Your call activity is available when you are signed in."_s},
                                        this));
    // Signed out, the page is just this notice: no header, list or subscription is made, and
    // title() answers an empty string.
    return;
  }
  header = new PageHeader(u"Calls"_s, this);
  layout->addWidget(header);
  body = new QStackedWidget(this);
  layout->addWidget(body, 1);
  // The loading page must be added first and the list second, because showCalls selects the list
  // by index 1. Empty and error pages are appended after them.
  body->addWidget(new AppLoadingState(u"Loading calls..."_s, body));

  auto *scroll = new QScrollArea(body);
  scroll->setObjectName(u"callHistoryList"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  listPage = new QWidget(scroll);
  rows = new QVBoxLayout(listPage);
  rows->setContentsMargins(0, 8, 0, 24);
  rows->setSpacing(0);
  // This stretch stays the last item and holds the rows at the top; showCalls inserts before it.
  rows->addStretch(1);
  scroll->setWidget(listPage);
  body->addWidget(scroll);

  try {
    calls = CallService().callHistory(uid, historyLimit).listen(
        this, [this](const cloud::QuerySnapshot &snap) { showCalls(snap); },
        [this](std::exception_ptr error) {
          AppErrorFromErrorOptions options;
          options.title = u"Could not load calls"_s;
          auto *failed = AppErrorState::fromError(error, options, body);
          body->addWidget(failed);
          body->setCurrentWidget(failed);
        });
  } catch (...) {
    AppErrorFromErrorOptions options;
    options.title = u"Could not load calls"_s;
    auto *failed = AppErrorState::fromError(std::current_exception(), options, body);
    body->addWidget(failed);
    body->setCurrentWidget(failed);
  }
}

QString CallHistoryScreen::title() const { return header ? header->title() : QString(); }

QList<CallHistoryTile *> CallHistoryScreen::tiles() const {
  QList<CallHistoryTile *> out;
  // The hash has no order of its own, so the id list supplies the order on screen.
  for (const QString &id : order) out << tilesById.value(id);
  return out;
}

void CallHistoryScreen::showCalls(const cloud::QuerySnapshot &snapshot) {
  auto docs = snapshot.docs();
  // Calls with equal times keep the order the query gave them, so rows do not swap places between
  // snapshots.
  std::stable_sort(docs.begin(), docs.end(), [](const cloud::DocumentSnapshot &a, const cloud::DocumentSnapshot &b) {
    return CallHistoryTile::createdAt(a.data()) > CallHistoryTile::createdAt(b.data());
  });
  if (docs.empty()) {
    for (CallHistoryTile *t : std::as_const(tilesById)) t->deleteLater();
    tilesById.clear();
    order.clear();
    // Found by its object name, so repeated empty snapshots reuse one page.
    auto *empty = body->findChild<AppEmptyState *>(u"callHistoryEmpty"_s);
    if (!empty) {
      empty = new AppEmptyState({kit::ThemedIcon(u"call"_s, &kit::ColorScheme::primary, 32), u"No calls yet"_s,
                                 u"Your voice and video calls will appear here."_s},
                                body);
      empty->setObjectName(u"callHistoryEmpty"_s);
      body->addWidget(empty);
    }
    body->setCurrentWidget(empty);
    return;
  }
  // Rows keep their person's load across snapshots; only their data changes.
  const QString uid = AppCloud::currentUid();
  QHash<QString, CallHistoryTile *> kept;
  QStringList ids;
  // Dividers carry no state and are rebuilt each time; the search covers direct children only,
  // leaving the inside of the rows alone.
  for (QFrame *old : listPage->findChildren<QFrame *>(u"callDivider"_s, Qt::FindDirectChildrenOnly)) delete old;
  while (rows->count() > 1) delete rows->takeAt(0);  // the layout items; the rows stay
  for (const auto &doc : docs) {
    // Taking the row out of the old map means that whatever is left there after the loop belongs
    // to calls no longer in the snapshot.
    CallHistoryTile *tile = tilesById.take(doc.id());
    if (tile) {
      tile->setCall(doc.data());
    } else {
      tile = new CallHistoryTile(doc.data(), uid, listPage);
    }
    kept.insert(doc.id(), tile);
    // Each row but the first gets a divider above it, so three calls have two dividers.
    if (!ids.isEmpty()) {
      auto *divider = new QFrame(listPage);
      divider->setFrameShape(QFrame::HLine);
      divider->setObjectName(u"callDivider"_s);
      rows->insertWidget(rows->count() - 1, divider);
    }
    ids << doc.id();
    rows->insertWidget(rows->count() - 1, tile);
  }
  // Deletion waits for the event loop, so a row is not destroyed in the middle of its own event
  // handling.
  for (CallHistoryTile *gone : std::as_const(tilesById)) gone->deleteLater();
  tilesById = kept;
  order = ids;
  body->setCurrentIndex(1);
}

namespace {
// Registers the screen's factory during static initialisation; the constant exists only to make
// that call run.
[[maybe_unused]] const bool callHistoryScreenDestination = Destinations::add(
    destination::callHistory, [] { return new CallHistoryScreen(); });
}  // namespace
