/*
 * Builds a sheet on which the user ticks chats and people, reviews the choice and confirms it;
 * pick() then yields the ids of the chosen chats. The sheet redraws from its own state: rebuild()
 * remakes the whole body from the loaded chats, the typed text and the people found, while
 * rebuildChoices() remakes only the chips and the footer. Taps on rows and chips go through
 * toggle(), which edits the list of chosen targets that both draw from. Loading, searching and
 * confirming are coroutines that may outlive the sheet, so each holds a QPointer to it and checks
 * that after waiting, before it touches members.
 */
#include "app/chat/share/forward_sheet.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/theme/talvik_surfaces.h"
#include "app/common/media/app_network_image.h"
#include "app/people/user_avatar.h"
#include "app/common/verified_tick.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

VerifiedTick::Options forwardTickOptions() {
  VerifiedTick::Options o;
  o.size = 15;
  return o;
}

// The object name is a contract: ForwardChatTile finds this label by it to swap in the avatar, and
// showsPlaceholder() looks for the same name.
QLabel *forwardPlaceholder(const QString &icon, QWidget *parent) {
  auto *circle = new QLabel(parent);
  circle->setObjectName(u"forwardPlaceholder"_s);
  circle->setFixedSize(44, 44);
  circle->setAlignment(Qt::AlignCenter);
  circle->setStyleSheet(u"background: #E3F5FC; border-radius: 22px;"_s);
  kit::Icons::show(circle, icon, QColor(0xFF006D9C), 24);
  return circle;
}

// A group's picture in a 44-pixel circle; the groups placeholder while it loads or when it fails.
QWidget *groupPicture(const QString &url) {
  AppNetworkImageOptions options;
  options.width = 44;
  options.height = 44;
  options.placeholder = [](QWidget *parent) { return forwardPlaceholder(u"groups"_s, parent); };
  options.errorBuilder = options.placeholder;
  auto *picture = new AppNetworkImage(url, options);
  picture->setObjectName(u"forwardGroupPicture"_s);
  picture->setFixedSize(44, 44);
  // The mask cuts the square picture to a circle, whatever shape the loaded image has.
  picture->setMask(QRegion(0, 0, 44, 44, QRegion::Ellipse));
  return picture;
}

// One line of text that is cut with an ellipsis when the row is too narrow; text() stays whole.
class ElidedLine : public QLabel {
 public:
  using QLabel::QLabel;
  // A QLabel asks for the full width of its text as its minimum, which would keep the layout from
  // ever making it narrower. A minimum width of zero lets the row shrink the line, and
  // paintEvent() then cuts the text.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }
};

constexpr qint64 forwardAnimationMs = 160;
// Resting scale of an unselected check. It is above zero yet below the 0.01 at which
// ForwardCheck::paintEvent() stops drawing, so nothing shows.
constexpr qreal checkHidden = 0.001;

QLabel *sectionHeading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(11);
  f.setBold(true);
  label->setFont(f);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

// A value that moves to its target over 160 ms along a curve. It steps on the kit clock's timers, so
// a test's fake clock drives it; with motion off it jumps.
class ForwardEase : public QObject {
 public:
  // The owner is both QObject parent, which ends the ease's life, and the widget that is repainted
  // at each step.
  ForwardEase(qreal value, QEasingCurve::Type curve, QWidget *owner)
      : QObject(owner), owner(owner), curve(curve), from(value), to(value), current(value) {
    connect(&frames, &kit::Timer::timeout, this, [this] { step(); });
  }
  qreal value() const { return current; }
  // Starts from the value shown now, not from the old target, so a second tap halfway through
  // turns the movement round without a jump.
  void animateTo(qreal target) {
    from = current;
    to = target;
    startMs = kit::Clock::nowMs();
    // With motion off, or nowhere to go, the value lands at once. Any running timer must stop
    // here, or its next tick would go on with a movement that is over.
    if (!kit::Motion::enabled() || from == to) {
      frames.stop();
      current = to;
      owner->update();
      return;
    }
    frames.start(16ms, true);
  }

 private:
  // Progress comes from elapsed time, not from counting ticks, so late ticks do not stretch the
  // animation. For a linear ease from 0 to 1, 80 ms after the start gives t = 80 / 160 = 0.5 and a
  // value of 0.5.
  void step() {
    const qreal t = std::clamp(qreal(kit::Clock::nowMs() - startMs) / qreal(forwardAnimationMs), 0.0, 1.0);
    // At the end the target is taken as it is, so no rounding in the curve is left in the resting
    // value.
    current = t >= 1 ? to : from + (to - from) * curve.valueForProgress(t);
    if (t >= 1) frames.stop();
    owner->update();
  }

  QWidget *owner;
  QEasingCurve curve;
  kit::Timer frames;
  qint64 startMs = 0;
  qreal from, to, current;
};

// The chat id serves as the key as well, which is why rebuild() can ask isSelected(chat.id) for a
// chat tile.
ForwardTarget ForwardTarget::chat(const QString &chatId, bool isGroup, int memberCount, const QString &label,
                                  std::optional<QString> otherUid) {
  return {chatId, chatId, std::move(otherUid), label, isGroup, memberCount};
}

// A person found by search has no chat id yet; confirm() opens the chat when it meets the empty
// field. The key gets a prefix, so uid "u42" becomes "user:u42" and cannot be mistaken for a plain
// chat id "u42".
ForwardTarget ForwardTarget::person(const UserModel &user) {
  return {u"user:"_s + user.uid, std::nullopt, user.uid, safeDisplayNameOrFallback(user.displayName), false, 2};
}

// ---------------------------------------------------------------------------------------------------
// Rows, tiles and chips

ForwardRow::ForwardRow(QWidget *leading, QString title, QWidget *verifiedMark, std::optional<QString> subtitle,
                       bool selected, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), titleText(std::move(title)), subtitleText(std::move(subtitle)), chosen(selected), tap(std::move(onTap)) {
  setObjectName(u"forwardRow"_s);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(titleText);
  // The ease starts at its resting value, so a row built for an already chosen target appears
  // tinted without animating. That matters because rebuild() makes new rows whenever the typed
  // text changes.
  tint = new ForwardEase(chosen ? 1 : 0, QEasingCurve::Linear, this);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(0);
  auto *box = new QWidget(this);
  box->setFixedSize(44, 44);
  auto *boxLayout = new QHBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  // The row takes over a parentless leading widget by reparenting it. With none given, the fixed
  // box stays empty and the titles still line up.
  if (leading) {
    leading->setParent(box);
    boxLayout->addWidget(leading, 0, Qt::AlignCenter);
  }
  row->addWidget(box);
  row->addSpacing(12);
  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  auto *titleLine = new QHBoxLayout;
  titleLine->setSpacing(4);
  auto *name = new ElidedLine(titleText, this);
  QFont f = name->font();
  f.setPixelSize(15);
  f.setWeight(QFont::DemiBold);
  name->setFont(f);
  titleLine->addWidget(name);
  if (verifiedMark) {
    verifiedMark->setParent(this);
    titleLine->addWidget(verifiedMark);
  }
  titleLine->addStretch(1);
  column->addLayout(titleLine);
  if (subtitleText) {
    auto *sub = new ElidedLine(*subtitleText, this);
    QFont sf = sub->font();
    sf.setPixelSize(12);
    sub->setFont(sf);
    sub->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(sub);
  }
  row->addLayout(column, 1);
  row->addSpacing(8);
  check = new ForwardCheck(chosen, this);
  row->addWidget(check);
}

// Being told the current state again does nothing, so the running animation is not restarted. Tint
// and check are moved together here and start from the same change.
void ForwardRow::setSelected(bool selected) {
  if (selected == chosen) return;
  chosen = selected;
  tint->animateTo(chosen ? 1 : 0);
  check->setSelected(chosen);
}

// The tint peaks at 8 percent opacity; halfway through the ease it is 0.08 * 0.5 = 0.04.
qreal ForwardRow::tintOpacity() const { return 0.08 * tint->value(); }

// A tap counts on release and only inside the row, so dragging off the row before letting go
// cancels it. The row does not change its own look here: the sheet answers through setSelected().
void ForwardRow::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap) tap();
}

void ForwardRow::paintEvent(QPaintEvent *) {
  const qreal opacity = tintOpacity();
  if (opacity <= 0) return;
  QPainter p(this);
  QColor colour = kit::theme().colors.primary;
  colour.setAlphaF(opacity);
  p.fillRect(rect(), colour);
}

ForwardCheck::ForwardCheck(bool selected, QWidget *parent)
    : QWidget(parent), chosen(selected), size(new ForwardEase(selected ? 1 : checkHidden, QEasingCurve::OutBack, this)) {
  // The OutBack curve goes about 10 percent past its target, so the 24-pixel disc briefly grows to
  // around 26.4 pixels, which the 28-pixel widget still holds.
  setObjectName(u"forwardCheck"_s);
  // Room for the overshoot around the 24-pixel disc.
  setFixedSize(28, 28);
  // Clicks on the disc fall through to the row below it, so the whole row is one tap target.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ForwardCheck::setSelected(bool selected) {
  if (selected == chosen) return;
  chosen = selected;
  size->animateTo(chosen ? 1 : checkHidden);
}

// The overshooting ease passes below the hidden size on the way out; a disc never turns inside out.
qreal ForwardCheck::scale() const { return std::max(checkHidden, size->value()); }

void ForwardCheck::paintEvent(QPaintEvent *) {
  const qreal s = scale();
  if (s <= 0.01) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The origin moves to the middle before scaling, so the disc grows from its centre and the
  // drawing below can use coordinates around zero.
  p.translate(width() / 2.0, height() / 2.0);
  p.scale(s, s);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::theme().colors.primary);
  p.drawEllipse(QPointF(0, 0), 12, 12);
  p.setPen(Qt::white);
  p.setFont(kit::Icons::font(16));
  p.drawText(QRectF(-12, -12, 24, 24), Qt::AlignCenter, kit::Icons::glyph(u"check"_s));
}

// An empty title is normal for a private chat whose name has not been read yet, so a general word
// stands in.
QString ForwardChatTile::titleOf(const ChatModel &chat, const QString &title) {
  if (!title.isEmpty()) return title;
  return chat.isGroup ? u"Group"_s : u"Chat"_s;
}

ForwardChatTile::ForwardChatTile(const ChatModel &chat, const QString &title, const QString &otherUid,
                                 const ChatService &chatService, bool selected, std::function<void()> onTap, QWidget *parent)
    : ForwardRow(!chat.isGroup                  ? forwardPlaceholder(u"person"_s, nullptr)
                 : chat.groupImage.trimmed().isEmpty() ? forwardPlaceholder(u"groups"_s, nullptr)
                                                       : groupPicture(chat.groupImage.trimmed()),
                 titleOf(chat, title), nullptr,
                 chat.isGroup ? std::optional<QString>(u"%1 members"_s.arg(chat.participants.size())) : std::nullopt,
                 selected, std::move(onTap), parent) {
  // Groups and chats without another participant have nobody to follow and keep the picture given
  // to the base class.
  if (chat.isGroup || otherUid.isEmpty()) return;
  // Live while the tile is shown: the avatar follows a new photo or name.
  user = chatService.watchUser(otherUid).listen(
      this,
      [this](const std::optional<UserModel> &u) {
        // An update without a user leaves the last picture or the placeholder in place.
        if (!u) return;
        // Only the first user builds an avatar; later ones update it in place, so the layout is
        // touched once.
        if (avatar) {
          avatar->setUser(*u);
          return;
        }
        QLabel *placeholder = findChild<QLabel *>(u"forwardPlaceholder"_s);
        if (!placeholder) return;
        QWidget *box = placeholder->parentWidget();
        avatar = new UserAvatar(*u, 22, u"?"_s, box);
        avatar->setObjectName(u"forwardAvatar"_s);
        box->layout()->replaceWidget(placeholder, avatar);
        placeholder->deleteLater();
        // deleteLater() leaves the label alive until the event loop runs. Clearing its name at
        // once keeps showsPlaceholder() from still finding it.
        placeholder->setObjectName(QString());
      },
      [](std::exception_ptr) {}, nullptr);
}

bool ForwardChatTile::showsPlaceholder() const { return findChild<QLabel *>(u"forwardPlaceholder"_s) != nullptr; }

ForwardTargetChip::ForwardTargetChip(const ForwardTarget &target, std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"forwardChip"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(5, 3, 4, 3);
  row->setSpacing(0);
  auto *mark = new QLabel(this);
  mark->setObjectName(u"forwardChipMark"_s);
  mark->setFixedSize(22, 22);
  mark->setAlignment(Qt::AlignCenter);
  kit::Icons::show(mark, target.isGroup ? u"groups"_s : u"person"_s, Qt::white, 14);
  row->addWidget(mark);
  row->addSpacing(6);
  text = new QLabel(this);
  QFont f = text->font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  text->setFont(f);
  // The visible text is cut to 140 pixels here, while the tooltip keeps the whole label. label()
  // reads the tooltip for that reason, so the two must be set together.
  text->setText(QFontMetrics(f).elidedText(target.label, Qt::ElideRight, 140));
  text->setToolTip(target.label);
  text->setMaximumWidth(140);
  row->addWidget(text);
  row->addSpacing(2);
  remove = new QPushButton(this);
  remove->setObjectName(u"forwardChipRemove"_s);
  remove->setFlat(true);
  remove->setToolTip(u"Remove"_s);
  remove->setAccessibleName(u"Remove "_s + target.label);
  remove->setFixedSize(22, 22);
  remove->setStyleSheet(u"QPushButton { border: none; border-radius: 11px; background: transparent; }"_s);
  // Brand tones for the surface the chip sits on, read again when the theme switches.
  kit::setThemedStyleSheet(mark, [this, mark](const kit::ThemeData &) {
    // This callback returns the style of the mark only; it colours the name and the cross as a
    // side effect, so both must exist before it is registered. Surface and ink differ on dark but
    // are the same colour on light.
    const bool dark = TalvikSurfaces::isDarkContext(parentWidget());
    const QColor brand = dark ? QColor(0xFF007AAE) : QColor(0xFF006D9C);
    const QColor ink = dark ? QColor(0xFF00A6D6) : brand;
    text->setStyleSheet(u"color: %1;"_s.arg(ink.name()));
    remove->setIcon(kit::Icons::icon(u"close"_s, ink, 14));
    return u"background: %1; border-radius: 11px;"_s.arg(brand.name());
  });
  connect(remove, &QPushButton::clicked, this, std::move(onRemove));
  row->addWidget(remove);
}

QString ForwardTargetChip::label() const { return text->toolTip(); }
QString ForwardTargetChip::shownLabel() const { return text->text(); }

void ForwardTargetChip::paintEvent(QPaintEvent *) {
  const bool dark = TalvikSurfaces::isDarkContext(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  TalvikSurfaces::fluid(dark ? QColor(0xFF007AAE) : QColor(0xFF006D9C), dark, 999, 1.3)
      .paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---------------------------------------------------------------------------------------------------
// The sheet

ForwardMessageSheet::ForwardMessageSheet(ChatService chatService, QWidget *parent)
    : QWidget(parent), chats(std::move(chatService)), me(AppCloud::currentUid()), debounce(new kit::Timer(this)) {
  setObjectName(u"ForwardMessageSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  auto *header = new QHBoxLayout;
  auto *title = new QLabel(u"Forward to"_s, this);
  QFont tf = title->font();
  tf.setPixelSize(18);
  tf.setBold(true);
  title->setFont(tf);
  header->addWidget(title, 1);
  auto *closeButton = new QPushButton(u"✕"_s, this);
  closeButton->setObjectName(u"close"_s);
  closeButton->setToolTip(u"Close"_s);
  closeButton->setFlat(true);
  connect(closeButton, &QPushButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  header->addWidget(closeButton);
  column->addLayout(header);
  query = new QLineEdit(this);
  query->setObjectName(u"forwardSearch"_s);
  query->setPlaceholderText(u"Search chats and people"_s);
  query->setClearButtonEnabled(true);
  column->addWidget(query);
  chipRow = new QWidget(this);
  chipLayout = new QHBoxLayout(chipRow);
  chipLayout->setContentsMargins(0, 0, 0, 0);
  chipRow->hide();
  column->addWidget(chipRow);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  body = new QWidget(scroll);
  bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->setSpacing(0);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  footer = new QWidget(this);
  footerLayout = new QVBoxLayout(footer);
  footerLayout->setContentsMargins(0, 8, 0, 0);
  column->addWidget(footer);
  // Every edit filters the loaded chats at once, while the search for other people waits for the
  // debounce timer and uses the text stored in pendingQuery.
  connect(query, &QLineEdit::textChanged, this, &ForwardMessageSheet::onQueryChanged);
  connect(debounce, &kit::Timer::timeout, this, [this] { kit::detach(searchPeople(pendingQuery), "ForwardMessageSheet.search"); });
  // Comes after all layouts exist, since it fills body, chips and footer. It shows "Loading…"
  // until load() brings the chats.
  rebuild();
  kit::detach(load(), "ForwardMessageSheet.load");
}

// The timer is a child object and is deleted only after the sheet's own members are gone, so it is
// stopped before they are torn down.
ForwardMessageSheet::~ForwardMessageSheet() { debounce->stop(); }

// Closing the sheet by its button pops no value, which gives nullopt here; only confirm() pops a
// list of chat ids.
kit::Task<std::optional<QStringList>> ForwardMessageSheet::pick(QWidget *context) {
  const ChatService service;
  auto sheet = kit::showSheet(context, [service] { return new ForwardMessageSheet(service); },
                              {.heightFraction = 0.92, .name = u"ForwardMessageSheet"_s});
  const kit::Value result = co_await sheet;
  if (!result.isList()) co_return std::nullopt;
  co_return result.asStringList();
}

// Runs detached, so the sheet can be closed during any wait. Between the waits on the names only
// locals are used, and self is checked before members are touched again.
kit::Task<void> ForwardMessageSheet::load() {
  QPointer<ForwardMessageSheet> self(this);
  const ChatService service = chats;
  try {
    auto listing = service.getUserChatsOnce();
    const QList<ChatModel> found = co_await listing;
    if (!self) co_return;
    loadedChats = found;
    // The names of the people are asked for all at once, so a long list costs one round trip.
    QStringList chatIds;
    std::vector<kit::Task<std::optional<UserModel>>> reads;
    for (const ChatModel &chat : found) {
      if (chat.isGroup) continue;
      const QString uid = otherUid(chat);
      if (uid.isEmpty()) continue;
      // chatIds and reads grow together, so index i in one belongs to index i in the other. Chats
      // skipped above are in neither, which is why found cannot be indexed the same way below.
      chatIds << chat.id;
      reads.push_back(service.getUser(uid));
    }
    // Shows the chats before the names are in; private chats read "Chat" until the second rebuild
    // at the end.
    rebuild();
    // Every read is awaited, even after one has failed, so none is left running unowned.
    QHash<QString, QString> foundNames;
    std::exception_ptr failure;
    for (size_t i = 0; i < reads.size(); ++i) {
      try {
        auto &read = reads[i];
        const std::optional<UserModel> user = co_await read;
        if (user) foundNames.insert(chatIds.at(qsizetype(i)), safeDisplayNameOrFallback(user->displayName));
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    if (!self) co_return;
    names.insert(foundNames);
    if (failure) std::rethrow_exception(failure);
  } catch (...) {
    // Recorded before the check on the sheet, so a failure is reported even if the user has closed
    // it meanwhile.
    ErrorHandler::recordError(std::current_exception(), {}, u"ForwardMessageSheet.load"_s);
    if (!self) co_return;
    loadFailed = true;
  }
  rebuild();
}

// Gives the first participant who is not the current user, or an empty string when there is none.
// It does not look at the kind of chat, so callers test isGroup first.
QString ForwardMessageSheet::otherUid(const ChatModel &chat) const {
  for (const QString &p : chat.participants)
    if (p != me) return p;
  return {};
}

// Gives an empty string for a private chat whose name is not known; callers put "Chat" in its
// place where text is shown.
QString ForwardMessageSheet::titleFor(const ChatModel &chat) const {
  if (chat.isGroup) return chat.groupName.trimmed().isEmpty() ? u"Group"_s : chat.groupName;
  return names.value(chat.id);
}

bool ForwardMessageSheet::isSelected(const QString &key) const {
  for (const ForwardTarget &t : chosen)
    if (t.key == key) return true;
  return false;
}

// Adds or removes a target by key. Any change leaves the review step, so the user sees a new
// summary before anything is confirmed. Only the chips and footer are remade: a full rebuild()
// would replace the rows and cut off their animation.
void ForwardMessageSheet::toggle(const ForwardTarget &target) {
  inReview = false;
  bool removed = false;
  for (qsizetype i = 0; i < chosen.size(); ++i)
    if (chosen[i].key == target.key) {
      chosen.removeAt(i);
      removed = true;
      break;
    }
  if (!removed) chosen << target;
  // The rows stay, so their tint and check can move to the new state.
  for (const auto &[key, row] : rows)
    if (key == target.key) row->setSelected(!removed);
  rebuildChoices();
}

// Sends a real left-button release at (1, 1), so the tap runs through the same path as a user's.
// The row's callback queues toggle(), so the choice changes only once the event loop has run.
void ForwardMessageSheet::toggleRow(const QString &title) {
  for (const auto &[key, row] : rows)
    if (row->title() == title) {
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(row, &release);
      return;
    }
}

// The current user is left out of each group: a group of 5 and one person give 4 + 1 = 5. Somebody
// in two chosen groups is counted twice, so the figure is an estimate.
int ForwardMessageSheet::reach() const {
  int total = 0;
  for (const ForwardTarget &t : chosen) total += t.isGroup ? t.memberCount - 1 : 1;
  return total;
}

void ForwardMessageSheet::onQueryChanged() {
  // Each keystroke cancels the waiting search, so only text left alone for 250 ms is sent.
  debounce->stop();
  const QString q = query->text().trimmed();
  if (q.size() >= 2) {
    pendingQuery = q;
    debounce->start(250ms);
  } else if (!people.isEmpty()) {
    people.clear();
  }
  rebuild();
}

kit::Task<void> ForwardMessageSheet::searchPeople(QString q) {
  QPointer<ForwardMessageSheet> self(this);
  const ChatService service = chats;
  // Set before the wait so that rebuild() shows the heading with dots instead of "Nobody matches".
  searching = true;
  rebuild();
  try {
    auto finding = service.searchUsers(q);
    const QList<UserModel> found = co_await finding;
    // An answer counts only if the field still holds the text it was asked for. If "an" returns
    // after the user has typed "anna", its results are dropped.
    if (self && query->text().trimmed() == q) {
      // Leaves out the current user and everybody who already has a private chat in the loaded
      // list, as those people appear under their chats.
      QSet<QString> known{me};
      for (const ChatModel &chat : loadedChats.value_or(QList<ChatModel>{}))
        if (!chat.isGroup) known.insert(otherUid(chat));
      people.clear();
      for (const UserModel &u : found)
        if (!known.contains(u.uid)) people << u;
    }
  } catch (...) {
    // A failed search leaves the earlier results.
  }
  if (!self) co_return;
  searching = false;
  rebuild();
}

QStringList ForwardMessageSheet::bodyLines() const {
  QStringList out;
  // Direct children only, so labels inside rows are not picked up. Message lines are told from
  // headings by object name, which keeps the second loop from listing them again.
  for (QLabel *l : body->findChildren<QLabel *>(u"forwardBodyText"_s, Qt::FindDirectChildrenOnly)) out << l->text();
  for (QWidget *w : body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
    if (auto *row = qobject_cast<ForwardRow *>(w)) out << row->title();
    else if (auto *label = qobject_cast<QLabel *>(w); label && label->objectName() == u"forwardHeading"_s) out << label->text();
  }
  return out;
}

QString ForwardMessageSheet::footerText() const { return footerShown; }
bool ForwardMessageSheet::reachWarns() const { return warn; }

void ForwardMessageSheet::rebuild() {
  // The list holds plain pointers to rows that are removed just below, so it is emptied first and
  // filled again as new rows are made.
  rows.clear();
  while (QLayoutItem *item = bodyLayout->takeAt(0)) {
    // deleteLater() lets a widget finish an event it is still handling, and losing its parent
    // takes it off the body at once, so bodyLines() never sees old rows beside new ones.
    if (QWidget *w = item->widget()) w->deleteLater(), w->setParent(nullptr);
    delete item;
  }
  auto text = [this](const QString &t) {
    auto *label = new QLabel(t, body);
    label->setObjectName(u"forwardBodyText"_s);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    bodyLayout->addWidget(label);
  };
  const QString typed = query->text().trimmed();
  if (loadFailed) {
    text(u"Could not load your chats."_s);
  } else if (!loadedChats) {
    text(u"Loading…"_s);
  } else {
    const QString q = typed.toLower();
    QList<ChatModel> groups, privates;
    for (const ChatModel &chat : *loadedChats) {
      // An unnamed private chat has an empty title here, so typed text hides it until its name
      // arrives, even though its tile reads "Chat".
      if (!q.isEmpty() && !titleFor(chat).toLower().contains(q)) continue;
      (chat.isGroup ? groups : privates) << chat;
    }
    // People found by the search are not filtered again, and a running search counts as content,
    // so the empty message waits until nothing more can come.
    if (groups.isEmpty() && privates.isEmpty() && people.isEmpty() && !searching) {
      text(typed.isEmpty() ? u"No chats to forward to yet."_s : u"Nobody matches \"%1\"."_s.arg(typed));
    } else {
      auto heading = [this](const QString &t) {
        auto *label = sectionHeading(t, body);
        label->setObjectName(u"forwardHeading"_s);
        bodyLayout->addWidget(label);
      };
      auto addChats = [&](const QList<ChatModel> &list, const QString &word) {
        if (list.isEmpty()) return;
        heading(u"%1  %2"_s.arg(word).arg(list.size()));
        for (const ChatModel &chat : list) {
          const QString title = titleFor(chat);
          const QString other = chat.isGroup ? QString() : otherUid(chat);
          const ForwardTarget target = ForwardTarget::chat(chat.id, chat.isGroup, int(chat.participants.size()),
                                                           title.isEmpty() ? u"Chat"_s : title,
                                                           chat.isGroup ? std::nullopt : std::optional<QString>(other));
          auto *tile = new ForwardChatTile(chat, title, other, chats, isSelected(chat.id),
                                           [this, target] { QMetaObject::invokeMethod(this, [this, target] { toggle(target); }, Qt::QueuedConnection); }, body);
          // Stored under the target's key so that toggle() can find the row on screen and animate
          // it.
          rows << std::pair{target.key, static_cast<ForwardRow *>(tile)};
          bodyLayout->addWidget(tile);
        }
      };
      addChats(groups, u"GROUPS"_s);
      addChats(privates, u"PEOPLE"_s);
      if (searching || !people.isEmpty()) {
        heading(searching ? u"PEOPLE ON TALVIK …"_s : u"PEOPLE ON TALVIK"_s);
        for (const UserModel &u : people) {
          const ForwardTarget target = ForwardTarget::person(u);
          const QString handle = u.username.value_or(QString()).trimmed();
          auto *row = new ForwardRow(new UserAvatar(u, 22, u"?"_s), safeDisplayNameOrFallback(u.displayName),
                                     new VerifiedTick(u.uid, forwardTickOptions()),
                                     handle.isEmpty() ? std::nullopt : std::optional<QString>(u"@"_s + handle),
                                     isSelected(target.key),
                                     [this, target] { QMetaObject::invokeMethod(this, [this, target] { toggle(target); }, Qt::QueuedConnection); }, body);
          rows << std::pair{target.key, row};
          bodyLayout->addWidget(row);
        }
      }
    }
  }
  bodyLayout->addStretch(1);
  // The chips and footer are remade too, although the choice itself is untouched: targets hidden
  // by the typed text stay chosen.
  rebuildChoices();
}

void ForwardMessageSheet::rebuildChoices() {
  // The chips of the chosen targets.
  while (QLayoutItem *item = chipLayout->takeAt(0)) {
    // Deferred deletion matters: confirm() can arrive here from a click on the very button that is
    // being taken out.
    if (QWidget *w = item->widget()) w->deleteLater(), w->setParent(nullptr);
    delete item;
  }
  for (const ForwardTarget &t : chosen) chipLayout->addWidget(new ForwardTargetChip(t, [this, t] {
    // Queued because toggle() removes this chip, whose button is still delivering the click.
    QMetaObject::invokeMethod(this, [this, t] { toggle(t); }, Qt::QueuedConnection);
  }, chipRow));
  chipLayout->addStretch(1);
  chipRow->setVisible(!chosen.isEmpty());

  // The footer.
  while (QLayoutItem *item = footerLayout->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater(), w->setParent(nullptr);
    delete item;
  }
  // Both pointed at buttons just removed. They stay null when nothing is chosen, and back stays
  // null outside the review step.
  back = nullptr;
  forwardAction = nullptr;
  footerShown.clear();
  warn = false;
  if (chosen.isEmpty()) return;
  if (!inReview) {
    // One target is named, as in "Forward to Anna"; three give "Forward to 3 chats".
    footerShown = chosen.size() == 1 ? u"Forward to "_s + chosen.front().label : u"Forward to %1 chats"_s.arg(chosen.size());
    forwardAction = new QPushButton(u"➤ "_s + footerShown, footer);
    forwardAction->setObjectName(u"forwardNext"_s);
    forwardAction->setMinimumHeight(48);
    connect(forwardAction, &QPushButton::clicked, this, [this] { kit::detach(confirm(), "ForwardMessageSheet._confirm"); });
    footerLayout->addWidget(forwardAction);
    return;
  }
  QStringList labels;
  for (const ForwardTarget &t : chosen) {
    labels << t.label;
    // The warning looks at the size of single groups, not at the total reach. A group of 50 warns
    // although its reach is 49, while ten groups of 10 do not.
    if (t.isGroup && t.memberCount >= 50) warn = true;
  }
  const int people = reach();
  const QString to = u"To "_s + labels.join(u", "_s);
  const QString seen = people == 1 ? u"1 person will see this"_s : u"About %1 people will see this"_s.arg(people);
  footerShown = to + u"\n"_s + seen;
  auto *panel = new QWidget(footer);
  auto *row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  auto *lines = new QVBoxLayout;
  auto *toLabel = new QLabel(to, panel);
  toLabel->setWordWrap(true);
  lines->addWidget(toLabel);
  auto *seenLabel = new QLabel(seen, panel);
  if (warn) seenLabel->setStyleSheet(u"color: #F59E0B; font-weight: bold;"_s);
  else seenLabel->setForegroundRole(QPalette::PlaceholderText);
  lines->addWidget(seenLabel);
  row->addLayout(lines, 1);
  back = new QPushButton(u"Back"_s, panel);
  back->setEnabled(!sending);
  connect(back, &QPushButton::clicked, this, [this] {
    inReview = false;
    // Queued so that the Back button finishes its click before the panel holding it is replaced.
    QMetaObject::invokeMethod(this, &ForwardMessageSheet::rebuildChoices, Qt::QueuedConnection);
  });
  row->addWidget(back);
  forwardAction = new QPushButton(sending ? u"…"_s : u"Forward"_s, panel);
  forwardAction->setObjectName(u"forwardConfirm"_s);
  forwardAction->setEnabled(!sending);
  connect(forwardAction, &QPushButton::clicked, this, [this] { kit::detach(confirm(), "ForwardMessageSheet._confirm"); });
  row->addWidget(forwardAction);
  footerLayout->addWidget(panel);
}

// Both footer buttons lead here. The first press only switches to the review step; the second,
// with inReview set, resolves the targets and closes the sheet.
kit::Task<void> ForwardMessageSheet::confirm() {
  if (chosen.isEmpty() || sending) co_return;
  if (!inReview) {
    inReview = true;
    rebuildChoices();
    co_return;
  }
  QPointer<ForwardMessageSheet> self(this);
  // Set before the footer is redrawn, so both buttons come back disabled, and the check at the top
  // turns away another press while chats are being opened.
  sending = true;
  rebuildChoices();
  // The loop runs over copies, because the choice may change or the sheet may go away at each
  // wait.
  const QList<ForwardTarget> targets = chosen;
  const ChatService service = chats;
  QStringList ids;
  try {
    for (const ForwardTarget &t : targets) {
      // Known chats give their id directly; a person costs a wait for a chat to be found or
      // created. These run one after another, so the ids keep the order of the choice.
      if (t.chatId) {
        ids << *t.chatId;
      } else if (t.uid) {
        auto opening = service.getOrCreateChat(*t.uid);
        ids << co_await opening;
      }
    }
  } catch (...) {
    if (!self) co_return;
    // After a failure the sheet stays in review with the choice intact, so the user can press
    // again or go back. None of the ids gathered so far are returned.
    sending = false;
    rebuildChoices();
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not open a chat with one of those people."_s});
    co_return;
  }
  if (!self) co_return;
  // sending stays true on success, so a further press during closing cannot start a second round.
  if (auto *nav = kit::Navigator::of(this)) nav->pop(kit::Value(ids));
}
