/*
 * Lays out the feed between two optional side rails and builds those rails from cards, link rows
 * and follow pills. FeedColumn works out three rectangles from the window's width and its own
 * size, and hides a rail whose rectangle is empty. Each rail stacks FeedRailCards inside a scroll
 * area, and a tap on a row runs the closure it was given, which opens a page or starts a flow.
 * FeedWhoToFollow and FeedFollowPill listen to live streams and redraw from what those report.
 */
#include "app/feed/feed_column.h"

#include <QEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/wallet/send_money.h"
#include "app/wallet/wallet_action.h"
#include "app/shell/navigation/talvik_destinations.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/route_actions.h"
#include "app/feed/cards/feed_avatar.h"
#include "app/feed/feed_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Keeps a label's or a flat button's words to its width, ending in an ellipsis where they do not fit.
class ElideToWidth : public QObject {
 public:
  // The filter is a child of its target and goes away with it, so callers can create one and keep
  // no pointer.
  ElideToWidth(QWidget *target, QString full) : QObject(target), text(std::move(full)) { target->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
      auto *w = static_cast<QWidget *>(watched);
      // Always cut from the full text, never from what is shown, so the words come back when the
      // widget grows. The max keeps a width below zero, possible when margins exceed the widget,
      // from reaching elidedText.
      const QString shown = w->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, w->contentsRect().width()));
      if (auto *label = qobject_cast<QLabel *>(w)) label->setText(shown);
      else if (auto *button = qobject_cast<QPushButton *>(w)) button->setText(shown);
    }
    // Not consumed: the widget still has to handle its own resize, font or style change.
    return false;
  }

 private:
  QString text;
};

QFont feedRailFont(int px, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  // Sets the size in pixels in place of the theme's, so the text fits the fixed pixel rectangles
  // the rail rows are painted in.
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Pushes a registered destination as a page; nothing when the feature is not there.
template <class Args>
void feedRailOpen(QWidget *context, const QString &name, Args args) {
  // Callers pass a QPointer, which turns into null once its rail is gone; a late tap then ends
  // here without touching it.
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav || !Destinations::has(name)) return;
  auto page = Destinations::routeOrRecord(u"FeedLeftRail.open"_s, name, std::move(args));
  if (page) kit::detach(nav->push(std::move(page)), u"FeedLeftRail.open"_s);
}

// The same steps for a destination that takes no arguments.
void feedRailOpenPlain(QWidget *context, const QString &name) {
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav || !Destinations::has(name)) return;
  auto page = Destinations::routeOrRecord(u"FeedLeftRail.open"_s, name);
  if (page) kit::detach(nav->push(std::move(page)), u"FeedLeftRail.open"_s);
}

// Makes the content follow the area's width, so rows wrap or shorten their words and only vertical
// scrolling remains. The area takes ownership of the content.
QWidget *feedRailScroll(QWidget *content, QWidget *parent) {
  auto *scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

}  // namespace

// ---- column ----

FeedColumn::FeedColumn(QWidget *child, QWidget *left, QWidget *right, QWidget *parent)
    : QWidget(parent), centre(child), leftRailView(left), rightRailView(right) {
  setObjectName(u"FeedColumn"_s);
  // Each of the three may be null, which leaves that part out. The column becomes the parent of
  // the others and so deletes them.
  for (QWidget *w : {centre, leftRailView, rightRailView})
    if (w) w->setParent(this);
}

// Works out the rectangles without moving anything; one left unset is empty, and place() reads
// that as hidden. Suppose a column of 600, rails of 240 and 300, a gap of 20 and a width of 1300.
// The parts are 260 and 320, the total 1180, so the left rail starts at 60, the centre at 320 and
// the right rail at 940, ending at 1240 with 60 to spare on both sides.
FeedColumn::Placement FeedColumn::placementFor(int width, int height) const {
  Placement p;
  // The breakpoints go by the window's width, not by the column's share of it. When the column is
  // itself the window, its own width counts.
  const int windowW = window() && window() != this ? FeedLayout::windowWidth(this) : width;
  if (!FeedLayout::isWide(windowW)) {
    p.centre = QRect(0, 0, width, height);
    return p;
  }
  const bool rails = FeedLayout::hasRails(windowW) && (leftRailView || rightRailView);
  if (!rails) {
    // Without rails the centre is capped at columnWidth and centred; a narrower space is filled
    // whole.
    const int w = std::min(width, columnWidth);
    p.centre = QRect((width - w) / 2, 0, w, height);
    return p;
  }
  const int leftPart = leftRailView ? leftWidth + gap : 0;
  const int rightPart = rightRailView ? rightWidth + gap : 0;
  // Capped at the real width, so when space is short the centre gives way while the rails keep
  // their widths. With the same sample sizes and a width of 1000, the centre gets 1000 - 260 - 320
  // = 420.
  const int total = std::min(width, leftPart + columnWidth + rightPart);
  int x = (width - total) / 2;
  if (leftRailView) {
    p.left = QRect(x, 0, leftWidth, height);
    x += leftPart;
  }
  const int centreW = std::min(columnWidth, total - leftPart - rightPart);
  p.centre = QRect(x, 0, centreW, height);
  x += centreW;
  if (rightRailView) p.right = QRect(x + gap, 0, rightWidth, height);
  return p;
}

void FeedColumn::place() {
  const Placement p = placementFor(width(), height());
  if (centre) centre->setGeometry(p.centre);
  if (leftRailView) {
    // Visibility follows the rectangle on each placement, so a rail hidden in a narrow window
    // comes back when the window is wide enough again.
    leftRailView->setVisible(!p.left.isEmpty());
    leftRailView->setGeometry(p.left);
  }
  if (rightRailView) {
    rightRailView->setVisible(!p.right.isEmpty());
    rightRailView->setGeometry(p.right);
  }
}

void FeedColumn::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Fills the whole widget, so the margins and gaps around the centre and rails have the feed's
  // ground colour too.
  p.fillRect(rect(), FeedLayout::ground(kit::theme().isDark()));
}

void FeedColumn::resizeEvent(QResizeEvent *event) {
  place();
  QWidget::resizeEvent(event);
}

bool FeedColumn::event(QEvent *event) {
  // Showing the column or giving it a new parent can put it in another window without changing its
  // own size. No resize event comes then, yet the breakpoints may give a different layout.
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) place();
  return QWidget::event(event);
}

// ---- rail pieces ----

FeedRailCard::FeedRailCard(const QString &title, QWidget *content, const QString &actionLabel,
                           std::function<void()> onAction, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"FeedRailCard"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);
  auto *head = new QHBoxLayout;
  auto *label = new QLabel(title, this);
  label->setFont(feedRailFont(15, 700));
  head->addWidget(label, 1);
  // The button needs both a label and a callback; with either missing the head holds the title
  // alone.
  if (!actionLabel.isEmpty() && onAction) {
    action = new QPushButton(actionLabel, this);
    action->setObjectName(u"railAction"_s);
    action->setFlat(true);
    action->setCursor(Qt::PointingHandCursor);
    action->setFont(feedRailFont(13, 700));
    FeedLayout::setToneColor(action, &FeedTones::accent, u" border: none; background: transparent;"_s);
    connect(action, &QPushButton::clicked, this, [onAction] { onAction(); });
    head->addWidget(action);
  }
  column->addLayout(head);
  if (content) column->addWidget(content);
}

void FeedRailCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const FeedTones tones = FeedTones::current();
  // A faint accent tint, laid over the opaque surface colour in a second pass. Painted alone it
  // would let the ground behind the card show through.
  QColor fill = tones.accent;
  fill.setAlphaF(tones.isDark ? 0.10f : 0.06f);
  p.setPen(QPen(tones.hairline, 1));
  p.setBrush(kit::theme().colors.surface);
  // The half-pixel inset centres the 1-pixel outline on whole pixels: at the left edge the line
  // runs from 0 to 1. Drawn on the bare rect, half of it would fall outside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

FeedRailLink::FeedRailLink(const QString &i, const QString &title, const QString &subtitle, std::function<void()> onTap,
                           QWidget *parent)
    : QWidget(parent), icon(i), heading(title), sub(subtitle), tap(std::move(onTap)) {
  setObjectName(u"FeedRailLink"_s);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // A starting height for a subtitle of at most one line. resizeEvent corrects it once the real
  // width is known.
  setFixedHeight(sub.isEmpty() ? 40 : 50);
}

namespace {
// paintEvent writes the same 36 and 24 as plain numbers. Change them together, or the lines
// counted here no longer match the text drawn there.
constexpr qreal railTextLeft = 36, railChevron = 24, railSubLine = 16;
}

// Measures with the font that paintEvent uses for the subtitle. At a width of 260 the text has 260
// - 36 - 24 = 200 pixels: a subtitle of 180 takes one line, one of 230 takes two. The answer stops
// at two, however long the text is.
int FeedRailLink::subtitleLines(int w) const {
  if (sub.isEmpty()) return 0;
  const qreal textW = w - railTextLeft - railChevron;
  return QFontMetricsF(feedRailFont(12)).horizontalAdvance(sub) <= textW ? 1 : 2;
}

int FeedRailLink::heightForWidth(int w) const {
  if (sub.isEmpty()) return 40;
  // One line gives 50 and two give 50 + 16 = 66; a row without a subtitle is 40.
  return 50 + int(railSubLine) * (subtitleLines(w) - 1);
}

QSize FeedRailLink::sizeHint() const { return QSize(200, heightForWidth(width() > 0 ? width() : 200)); }

void FeedRailLink::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The row's height follows its width, so a long subtitle takes a second line instead of an ellipsis.
  const int wanted = heightForWidth(width());
  // Setting the height brings another resize event. The width is unchanged then, so the wanted
  // height already matches and the sequence ends.
  if (height() != wanted) setFixedHeight(wanted);
}

void FeedRailLink::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const FeedTones tones = FeedTones::current();
  if (hover) {
    QColor tint = tones.accent;
    tint.setAlphaF(0.08f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // Drawn first, so the hover tint lies under the icon and the words.
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
  p.setPen(tones.accent);
  p.setFont(kit::Icons::font(20));
  p.drawText(QRectF(4, 0, 26, height()), Qt::AlignCenter, kit::Icons::glyph(icon));
  const qreal textW = width() - 36 - 24;
  p.setPen(tones.text);
  p.setFont(feedRailFont(14, 600));
  const qreal top = sub.isEmpty() ? 0 : 6;
  // Without a subtitle the heading is centred in the full height; with one it sits in a 20-pixel
  // band from 6 to 26, where the subtitle begins.
  p.drawText(QRectF(36, top, textW, sub.isEmpty() ? height() : 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(heading, Qt::ElideRight, textW));
  if (!sub.isEmpty()) {
    p.setPen(tones.muted);
    p.setFont(feedRailFont(12));
    const int lines = subtitleLines(width());
    p.drawText(QRectF(36, 26, textW, 18 + railSubLine * (lines - 1)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, sub);
  }
  p.setPen(tones.muted);
  p.setFont(kit::Icons::font(18));
  p.drawText(QRectF(width() - 24, 0, 20, height()), Qt::AlignCenter, kit::Icons::glyph(u"chevron_right"_s));
}

void FeedRailLink::enterEvent(QEnterEvent *event) {
  hover = true;
  update();
  QWidget::enterEvent(event);
}

void FeedRailLink::leaveEvent(QEvent *event) {
  hover = false;
  update();
  QWidget::leaveEvent(event);
}

void FeedRailLink::mouseReleaseEvent(QMouseEvent *event) {
  // Counts as a tap only if the left button is let go inside the row, so dragging off it before
  // release cancels. An empty callback is skipped.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap) tap();
  QWidget::mouseReleaseEvent(event);
}

// ---- left rail ----

FeedLeftRail::FeedLeftRail(QWidget *parent) : QWidget(parent) {
  setObjectName(u"FeedLeftRail"_s);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(12);
  // Stacks ready-made rows in one box. The rows are created without a parent and get the box as
  // theirs through the layout.
  const auto links = [this](std::initializer_list<FeedRailLink *> items) {
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    for (FeedRailLink *item : items) l->addWidget(item);
    return box;
  };
  // The closures hold this guarded pointer and not the bare one, so they can find out that the
  // rail is gone.
  QPointer<FeedLeftRail> self(this);
  column->addWidget(new FeedRailCard(
      u"Talvik"_s,
      links({new FeedRailLink(u"auto_awesome"_s, u"Kesu AI"_s, u"Ask, write, plan, sell"_s,
                              [self] { feedRailOpen(self, destination::kesu, destination::KesuPage{}); }),
             new FeedRailLink(u"verified"_s, u"Verified businesses"_s, u"Find and pay with confidence"_s,
                              [self] { feedRailOpenPlain(self, destination::businessDirectory); })})));
  column->addWidget(new FeedRailCard(
      u"Wallet"_s,
      links({new FeedRailLink(u"send"_s, u"Send money"_s, u"Pick a person, pay from your wallet"_s,
                              [self] {
                                if (self) kit::detach(sendMoneyToPerson(self), "FeedLeftRail.sendMoney");
                              }),
             new FeedRailLink(u"qr_code"_s, u"Receive via QR"_s, u"Show a code to be paid"_s,
                              [self] { feedRailOpen(self, destination::walletAction, WalletAction::receiveQr); }),
             new FeedRailLink(u"qr_code_scanner"_s, u"Pay with QR"_s, u"Scan a code to pay"_s,
                              [self] { feedRailOpen(self, destination::walletAction, WalletAction::scanAndPay); }),
             new FeedRailLink(u"storefront"_s, u"Pay a business"_s, u"From your wallet, with a receipt"_s,
                              [self] { feedRailOpen(self, destination::walletAction, WalletAction::payBusiness); })})));
  // The key is what the bills page receives as its category; the other three only dress the row. A
  // changed title is harmless, a changed key opens the page with another category.
  struct Bill {
    const char *key, *icon, *title, *subtitle;
  };
  auto *bills = new QWidget;
  auto *billRows = new QVBoxLayout(bills);
  billRows->setContentsMargins(0, 0, 0, 0);
  billRows->setSpacing(2);
  for (const Bill &b : {Bill{"airtime", "phone_android", "Airtime", "Top up any network"},
                        Bill{"data", "wifi", "Data", "Buy a data bundle"},
                        Bill{"electricity", "bolt", "Electricity", "Prepaid meter token"},
                        Bill{"tv", "tv", "Cable TV", "Renew a subscription"}}) {
    // Copied into a QString because the closure outlives the loop variable b.
    const QString key = QString::fromLatin1(b.key);
    billRows->addWidget(new FeedRailLink(QString::fromLatin1(b.icon), QString::fromLatin1(b.title),
                                         QString::fromLatin1(b.subtitle), [self, key] {
                                           destination::BillsPage page;
                                           page.categoryKey = key;
                                           feedRailOpen(self, destination::bills, page);
                                         }));
  }
  column->addWidget(new FeedRailCard(u"Bills"_s, bills));
  column->addStretch(1);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(feedRailScroll(content, this));
}

// ---- right rail ----

FeedFollowPill::FeedFollowPill(QString other, QWidget *parent) : QPushButton(parent), uid(std::move(other)) {
  setObjectName(u"followPill"_s);
  setCursor(Qt::PointingHandCursor);
  setText(u"Follow"_s);
  kit::setButtonVariant(this, kit::ButtonVariant::Filled);
  // As wide as its word, whichever it shows: the name beside it gives way instead.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QPushButton::clicked, this, [this] { toggle(); });
  try {
    // The only place where state changes. A click does not flip the label itself; the word and the
    // button style follow what the stream reports.
    live = service.watchFollowState(uid).listen(
      this,
      [this](const FollowState &s) {
        state = s;
        setText(state.following ? u"Following"_s : u"Follow"_s);
        kit::setButtonVariant(this, state.following ? kit::ButtonVariant::Outlined : kit::ButtonVariant::Filled);
      },
      [](std::exception_ptr) {});
  } catch (...) {
    // No cloud yet: the pill stays "Follow".
  }
}

void FeedFollowPill::toggle() {
  // A click while a write is still running is dropped, so two quick clicks cannot send opposite
  // requests side by side.
  if (running) return;
  running = true;
  // Fixed at the time of the click. The stream may change state during the write, and the request
  // and its error message must still agree on the direction.
  const bool was = state.following;
  kit::detach(
      [](QPointer<FeedFollowPill> self, QString uid, bool was) -> kit::Task<void> {
        try {
          auto writing = FollowService().setFollowing(uid, !was);
          co_await writing;
        } catch (...) {
          if (self)
            ErrorHandler::show(self, std::current_exception(),
                               {.message = was ? u"Could not unfollow."_s : u"Could not follow."_s});
        }
        // Reached after success and after failure alike, so a failed write leaves the pill usable.
        // The pill may have been deleted during the wait, hence the check.
        if (self) self->running = false;
      }(this, uid, was),
      u"FeedFollowPill.toggle"_s);
}

FeedWhoToFollow::FeedWhoToFollow(QWidget *parent) : QWidget(parent) {
  setObjectName(u"FeedWhoToFollow"_s);
  rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  // Stays at index 0 of the layout for good; show() relies on that when it clears the rows and
  // only switches the label's visibility.
  none = new QLabel(u"Nobody to suggest yet."_s, this);
  none->setObjectName(u"nobodyToSuggest"_s);
  FeedLayout::setToneColor(none, &FeedTones::muted);
  rows->addWidget(none);
  try {
    live = DiscoverService().watchSuggestedUsers().listen(
        this, [this](const QList<SuggestedUser> &people) { show(people); },
        [this](std::exception_ptr) { show({}); });
  } catch (...) {
    // No cloud yet: nobody to suggest.
  }
}

void FeedWhoToFollow::show(const QList<SuggestedUser> &people) {
  // Empties all but the label at index 0. With three people the count is 4, and index 1 is taken
  // three times as the rest move up. A layout item does not own its widget, so both are deleted;
  // the row takes its avatar, texts and follow pill with it.
  while (rows->count() > 1) {
    QLayoutItem *item = rows->takeAt(1);
    delete item->widget();
    delete item;
  }
  uids.clear();
  // At most five people are shown, and a shorter list is used whole. An empty one, also passed
  // when the stream fails, builds no rows.
  for (const SuggestedUser &u : people.mid(0, 5)) {
    uids << u.uid;
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(new FeedAvatar(u.displayName, u.photoURL, 18, false, row));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new QPushButton(u.displayName, row);
    name->setFlat(true);
    name->setFont(feedRailFont(14, 700));
    name->setCursor(Qt::PointingHandCursor);
    // The text colour too: a push button's own is the one for a filled button.
    FeedLayout::setToneColor(name, &FeedTones::text, u"text-align: left; border: none; background: transparent; padding: 0;"_s);
    const QString uid = u.uid;
    QPointer<FeedWhoToFollow> self(this);
    // The row is the connection's context, so the connection ends when show() deletes that row.
    connect(name, &QPushButton::clicked, row, [self, uid] {
      if (self) kit::detach(openUserProfile(self, uid), u"FeedWhoToFollow.open"_s);
    });
    auto *reason = new QLabel(u.reasonText(), row);
    FeedLayout::setToneColor(reason, &FeedTones::muted);
    // The words give way to the pill, never the pill to them: text drawn wider on one platform than
    // another would otherwise squeeze "Following" into "ollowin".
    for (QWidget *w : {static_cast<QWidget *>(name), static_cast<QWidget *>(reason)}) {
      w->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      w->setMinimumWidth(0);
    }
    // The tooltips keep the full words, since the filters below may cut what the widgets show.
    name->setToolTip(u.displayName);
    reason->setToolTip(u.reasonText());
    new ElideToWidth(name, u.displayName);
    new ElideToWidth(reason, u.reasonText());
    texts->addWidget(name);
    texts->addWidget(reason);
    // Only the texts carry a stretch factor, so they take the width that the avatar and the pill
    // leave over.
    line->addLayout(texts, 1);
    line->addWidget(new FeedFollowPill(u.uid, row));
    rows->addWidget(row);
  }
  // The label shows exactly when no row was built.
  none->setVisible(uids.isEmpty());
}

FeedRightRail::FeedRightRail(QWidget *parent) : QWidget(parent) {
  setObjectName(u"FeedRightRail"_s);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(12);
  QPointer<FeedRightRail> self(this);
  // Has both a label and a callback, so this card gets the action button in its head.
  column->addWidget(new FeedRailCard(u"Who to follow"_s, new FeedWhoToFollow, u"See all"_s,
                                     [self] { feedRailOpenPlain(self, destination::discoverPeople); }));
  auto *elsewhere = new QWidget;
  auto *links = new QVBoxLayout(elsewhere);
  links->setContentsMargins(0, 0, 0, 0);
  links->setSpacing(2);
  struct Place {
    const char *icon, *title, *subtitle, *path;
  };
  // Groups has an empty subtitle, which gives it the single-line row of 40 pixels.
  for (const Place &pl : {Place{"play_circle_outline", "Flow", "Short videos", "/flow"},
                          Place{"chat_bubble_outline", "Chats", "Messages and receipts", "/chats"},
                          Place{"call", "Calls", "Voice and video", "/calls"},
                          Place{"groups", "Groups", "", "/groups"}}) {
    const QString path = QString::fromLatin1(pl.path);
    // A home tab while the home shows, else the page of that path.
    links->addWidget(new FeedRailLink(QString::fromLatin1(pl.icon), QString::fromLatin1(pl.title),
                                      QString::fromLatin1(pl.subtitle), [self, path] {
                                        if (self) kit::detach(openDestination(self, path), u"FeedRightRail.open"_s);
                                      }));
  }
  column->addWidget(new FeedRailCard(u"Elsewhere on Talvik"_s, elsewhere));
  // Takes the spare height below the cards, so they stay at the top when the rail is taller than
  // its content.
  column->addStretch(1);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(feedRailScroll(content, this));
}
