/*
 * Shows the long list of things a viewer can do with one message, over a blurred picture of the
 * screen, with a row of quick reactions above it. open() grabs the screen and pushes a route whose
 * builder makes the sheet; the sheet asks actionLabels() which entries apply and builds a row for
 * each. A choice closes the sheet and then runs the matching callback. Reactions and stars are
 * written in detached tasks that may outlast the sheet, so those hold their own copies and guarded
 * pointers, and report failures in the widget that opened it.
 */
#include "app/chat/bubbles/message_action_sheet.h"

#include <QFrame>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor sheetStarAmber(0xFFF59E0B);
constexpr int actionSheetMargin = 28;
constexpr int actionColumnMaxWidth = 320;
constexpr int actionCardMinWidth = 220;

// Gaussian-looking blur of sigma 8 done cheaply: a quarter-size copy blurred and scaled back up.
QImage blurredSheetBackdrop(const QImage &source) {
  // No picture gives no backdrop, and paintEvent() then draws only the dark tint.
  if (source.isNull()) return {};
  // A side under two pixels would come out as zero after the division, and an empty image cannot
  // be painted on; one pixel is the floor.
  const QSize small = (source.size() / 4).expandedTo(QSize(1, 1));
  QGraphicsScene scene;
  // The scene owns the item and the item owns its effect, so both go when the local scene does.
  QGraphicsPixmapItem *item =
      scene.addPixmap(QPixmap::fromImage(source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  auto *blur = new QGraphicsBlurEffect;
  blur->setBlurRadius(6);  // about 2.5 sigma at a quarter of the size
  blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
  item->setGraphicsEffect(blur);
  QImage out(small, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is read for scaling.
    QPainter p(&out);
    scene.render(&p, QRectF(QPointF(0, 0), QSizeF(small)), QRectF(QPointF(0, 0), QSizeF(small)));
  }
  return out.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// One row of the action card: the icon in the entry's colour, then the label.
class MessageActionRow : public QAbstractButton {
 public:
  MessageActionRow(const QString &icon, const QString &label, kit::ThemeColor colour, bool destructive, QWidget *parent)
      : QAbstractButton(parent), icon(icon), colour(std::move(colour)), destructive(destructive) {
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(46);
  }
  QSize sizeHint() const override {
    QFont f = labelFont();
    // Room for the icon and label: the label starts at 50 when painted, and the sum here leaves 80
    // pixels beside the text.
    return {20 + 16 + 20 + QFontMetrics(f).horizontalAdvance(text()) + 24, 46};
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    const kit::ThemeData &t = kit::theme();
    QPainter p(this);
    if (isDown() || underMouse())
      p.fillRect(rect(), QColor(t.colors.onSurface.red(), t.colors.onSurface.green(), t.colors.onSurface.blue(),
                                isDown() ? 28 : 14));
    p.setFont(kit::Icons::font(20));
    // Resolved at each paint, so the row takes the colour of the theme in force then. Only
    // destructive rows use it for the label too; the others tint just the icon.
    const QColor tone = colour.of(t);
    p.setPen(tone);
    p.drawText(QRect(16, 0, 20, height()), Qt::AlignCenter, kit::Icons::glyph(icon));
    p.setFont(labelFont());
    p.setPen(destructive ? tone : t.colors.onSurface);
    // The icon ends at 36, a gap of 14 follows, and 12 pixels stay free at the right edge.
    p.drawText(QRect(50, 0, width() - 62, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  static QFont labelFont() {
    QFont f = kit::theme().font(kit::theme().text.titleSmall);
    f.setPixelSize(15);  // 15.5 in the design; pixel sizes are whole here
    f.setWeight(QFont::DemiBold);
    return f;
  }
  QString icon;
  kit::ThemeColor colour;
  bool destructive;
};

// The small cross that removes the viewer's reaction.
class RemoveReactionButton : public QAbstractButton {
 public:
  explicit RemoveReactionButton(QWidget *parent) : QAbstractButton(parent) {
    setAccessibleName(u"Remove reaction"_s);
    setToolTip(u"Remove reaction"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(28, 32);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setFont(kit::Icons::font(18));
    p.setPen(kit::theme().colors.onSurfaceVariant);
    p.drawText(rect(), Qt::AlignCenter, kit::Icons::glyph(u"close"_s));
  }
};

}  // namespace

// ---- ReactionPillButton ----

ReactionPillButton::ReactionPillButton(QString emoji, bool selected, QWidget *parent)
    : QAbstractButton(parent), glyph(std::move(emoji)), chosen(selected) {
  setText(glyph);
  setAccessibleName(glyph);
  setCursor(Qt::PointingHandCursor);
  // The painted size depends on isDown(), so both changes ask for a repaint.
  connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

// Being pressed wins over being chosen: the 24-pixel glyph is drawn at about 20 while held, and at
// about 28 when it is the current reaction.
qreal ReactionPillButton::scale() const { return isDown() ? 0.82 : chosen ? 1.15 : 1.0; }

QSize ReactionPillButton::sizeHint() const { return {40, 40}; }  // 24 and 4 around it, room to grow

void ReactionPillButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // With the origin at the centre, scaling grows or shrinks the glyph in place rather than from
  // the top left corner.
  p.translate(rect().center());
  p.scale(scale(), scale());
  QFont f = font();
  f.setPixelSize(24);
  p.setFont(f);
  p.drawText(QRect(-20, -20, 40, 40), Qt::AlignCenter, glyph);
}

// ---- ReactionPill ----

const QStringList &ReactionPill::quickReactions() {
  static const QStringList emoji = {u"\U0001F44D"_s, u"\u2764\uFE0F"_s, u"\U0001F602"_s,
                                    u"\U0001F62E"_s, u"\U0001F622"_s,   u"\U0001F64F"_s};
  return emoji;
}

ReactionPill::ReactionPill(std::optional<QString> current, std::function<void(const std::optional<QString> &)> onPick,
                           QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"reactionPill"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 4, 10, 4);
  row->setSpacing(2);
  for (const QString &emoji : quickReactions()) {
    // Fixed when the pill is built and captured by the click handler; the pill does not follow
    // later changes to the message's reactions.
    const bool selected = current && *current == emoji;
    auto *button = new ReactionPillButton(emoji, selected, this);
    connect(button, &QAbstractButton::clicked, this, [onPick, emoji, selected] {
      // The current reaction again removes it.
      if (onPick) onPick(selected ? std::nullopt : std::optional<QString>(emoji));
    });
    row->addWidget(button);
    pills << button;
  }
  // Shown for any existing reaction, even one outside the six quick ones; then no pill is
  // highlighted and this cross is how it is removed.
  if (current) {
    auto *divider = new QFrame(this);
    divider->setFixedSize(1, 20);
    divider->setObjectName(u"reactionPillDivider"_s);
    divider->setStyleSheet(u"background: rgba(128,128,128,0.45);"_s);
    row->addWidget(divider);
    remove = new RemoveReactionButton(this);
    connect(remove, &QAbstractButton::clicked, this, [onPick] {
      if (onPick) onPick(std::nullopt);
    });
    row->addWidget(remove);
  }
  auto *shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(18);
  shadow->setOffset(0, 4);
  shadow->setColor(QColor(0, 0, 0, 60));
  setGraphicsEffect(shadow);
}

void ReactionPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::theme().colors.surface);
  // A radius of half the height makes the ends full half circles at whatever height the layout
  // gives.
  p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

// ---- MessageActionSheet ----

QStringList MessageActionSheet::actionLabels(const MessageModel &message, const QString &currentUid,
                                             bool viewerIsGroupAdmin, const MessageActionCallbacks &offered) {
  // Decides which entries exist and in what order; the constructor matches these texts against its
  // table. An undeleted text of the viewer's own, with no optional callbacks set, gives Reply,
  // Copy, Star, Edit and Recall. Ownership comes from the sender id here, while the isMine flag
  // given to the constructor only sets the side the cards align to.
  const bool mine = message.senderId == currentUid;
  const bool deleted = message.deletedAt.has_value();
  const bool forwardable = message.type != MessageType::payment && !deleted;
  const bool starred = message.starredBy.contains(currentUid);
  // Whitespace alone does not count as text, so such a message offers neither copying nor
  // selecting.
  const bool hasText = !message.text.trimmed().isEmpty();
  QStringList labels{u"Reply"_s};
  // An optional entry needs both a fitting message and a callback, so a caller hides it by leaving
  // the callback empty.
  if (forwardable && offered.onForward) labels << u"Forward"_s;
  if (forwardable && offered.onToggleSelect) labels << u"Select more"_s;
  if (hasText) labels << u"Copy"_s;
  if (hasText && offered.onSelectText) labels << u"Select text"_s;
  labels << (starred ? u"Unstar"_s : u"Star"_s);
  if (offered.onPin && message.type == MessageType::text) labels << u"Pin as announcement"_s;
  if (mine && message.type == MessageType::text && !deleted) labels << u"Edit"_s;
  if (mine)
    labels << u"Recall"_s;
  else if (viewerIsGroupAdmin && !deleted)
    labels << u"Recall (admin)"_s;
  if (!mine) labels << u"Report"_s;
  return labels;
}

MessageActionSheet::MessageActionSheet(MessageModel message, bool isMine, QString currentUid, bool viewerIsGroupAdmin,
                                       MessageActionCallbacks cb, QImage backdrop, QWidget *hostWidget, QWidget *parent)
    : QWidget(parent),
      msg(std::move(message)),
      mine(isMine),
      uid(std::move(currentUid)),
      callbacks(std::move(cb)),
      blurred(blurredSheetBackdrop(backdrop)),
      host(hostWidget) {
  setObjectName(u"messageActionSheet"_s);
  setAccessibleName(u"Message actions"_s);
  setAttribute(Qt::WA_NoSystemBackground);

  card = new QWidget(this);
  card->setObjectName(u"messageActionColumn"_s);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  std::optional<QString> current;
  // A value that is not a string counts as no reaction, so nothing is highlighted and there is no
  // cross.
  if (const kit::Value &mineReaction = msg.reactions.value(uid); mineReaction.isString())
    current = mineReaction.asString();
  pill = new ReactionPill(
      current, [this](const std::optional<QString> &emoji) { applyReaction(emoji); }, card);
  column->addWidget(pill, 0, mine ? Qt::AlignRight : Qt::AlignLeft);

  auto *actionCard = new QFrame(card);
  actionCard->setObjectName(u"messageActionCard"_s);
  actionCard->setMinimumWidth(actionCardMinWidth);
  auto *rowsLayout = new QVBoxLayout(actionCard);
  rowsLayout->setContentsMargins(0, 6, 0, 6);
  rowsLayout->setSpacing(0);
  // The selectors work by object name: the divider's must stay the same as the one set in
  // addAction().
  kit::setThemedStyleSheet(actionCard, [](const kit::ThemeData &theme) {
    return u"#messageActionCard { background: %1; border-radius: 20px; }"
           " #messageActionDivider { background: %2; }"_s.arg(theme.colors.surface.name(),
                                                              theme.colors.outlineVariant.name());
  });
  auto *shadow = new QGraphicsDropShadowEffect(actionCard);
  shadow->setBlurRadius(24);
  shadow->setOffset(0, 6);
  shadow->setColor(QColor(0, 0, 0, 70));
  actionCard->setGraphicsEffect(shadow);

  const QStringList labels = actionLabels(msg, uid, viewerIsGroupAdmin, callbacks);
  const kit::ThemeColor primary = &kit::ColorScheme::primary;
  const kit::ThemeColor danger = &kit::ColorScheme::error;
  // Makes the click handler for a plain callback. It looks up the callback on the click and copies
  // it and the message before closing, so the call that follows uses values that do not belong to
  // the sheet. An empty callback just closes the sheet.
  auto then = [this](std::function<void(const MessageModel &)> MessageActionCallbacks::*member) {
    return [this, member] {
      const auto callback = callbacks.*member;
      const MessageModel message = msg;
      closeSheet();
      if (callback) callback(message);
    };
  };
  // Read from the same list as in actionLabels(), so the table's label agrees with the one listed,
  // and the handler writes the opposite state.
  const bool starred = msg.starredBy.contains(uid);
  struct Row {
    QString label;
    QString icon;
    kit::ThemeColor colour;
    bool destructive;
    std::function<void()> run;
  };
  using C = MessageActionCallbacks;
  // Maps a label to its look and its action; the order here has no effect on the screen. Both
  // recall labels lead to the same callback.
  const QList<Row> table = {
      {u"Reply"_s, u"reply"_s, primary, false, then(&C::onReply)},
      {u"Forward"_s, u"forward"_s, primary, false, then(&C::onForward)},
      {u"Select more"_s, u"checklist"_s, primary, false, then(&C::onToggleSelect)},
      {u"Copy"_s, u"content_copy"_s, primary, false, [this] { copyText(); }},
      {u"Select text"_s, u"text_fields"_s, primary, false, then(&C::onSelectText)},
      {starred ? u"Unstar"_s : u"Star"_s, starred ? u"star"_s : u"star_border"_s, sheetStarAmber, false,
       [this, starred] {
         closeSheet();
         applyStar(!starred);
       }},
      {u"Pin as announcement"_s, u"campaign"_s, sheetStarAmber, false, then(&C::onPin)},
      {u"Edit"_s, u"edit"_s, primary, false, then(&C::onEdit)},
      {u"Recall"_s, u"undo"_s, danger, true, then(&C::onRecall)},
      {u"Recall (admin)"_s, u"undo"_s, danger, true, then(&C::onRecall)},
      {u"Report"_s, u"outlined_flag"_s, danger, true, then(&C::onReport)},
  };
  // The outer loop keeps the order of the labels. A label without a table row adds nothing, so a
  // new action needs an entry in both places with the same text.
  for (const QString &label : labels)
    for (const Row &row : table)
      if (row.label == label) addAction(rowsLayout, row.icon, row.label, row.colour, row.destructive, row.run);
  column->addWidget(actionCard, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
}

void MessageActionSheet::addAction(QVBoxLayout *column, const QString &icon, const QString &label, kit::ThemeColor colour,
                                   bool destructive, std::function<void()> run) {
  // A divider goes before each row but the first, so none is left hanging at the top or bottom
  // whichever entries are offered.
  if (!rows.isEmpty()) {
    auto *divider = new QFrame(column->parentWidget());
    divider->setObjectName(u"messageActionDivider"_s);
    divider->setFixedHeight(1);
    column->addWidget(divider);
  }
  auto *row = new MessageActionRow(icon, label, std::move(colour), destructive, column->parentWidget());
  connect(row, &QAbstractButton::clicked, this, std::move(run));
  column->addWidget(row);
  rows << row;
}

// Finds a row by its exact label and gives null when that action is not offered for this message.
QAbstractButton *MessageActionSheet::actionButton(const QString &label) const {
  for (QAbstractButton *row : rows)
    if (row->text() == label) return row;
  return nullptr;
}

void MessageActionSheet::closeSheet() {
  if (closing) return;
  // Set before the signal, so a listener that closes the sheet again returns at once, and closed()
  // is emitted a single time.
  closing = true;
  emit closed();
  // A sheet that was not placed in a route only emits the signal; removing it is then up to its
  // owner.
  if (kit::Route *route = kit::Route::of(this)) route->close();
}

// Writes the chosen reaction, or removes it when there is no value. The callback and the pointers
// are copied before closing, and the sheet closes even when no callback is set.
void MessageActionSheet::applyReaction(const std::optional<QString> &emoji) {
  const auto react = callbacks.onReact;
  const QPointer<QWidget> sheet(this);
  const QPointer<QWidget> where(host);
  closeSheet();
  if (!react) return;
  // The lambda captures nothing on purpose of lifetime: a coroutine keeps its parameters in its
  // own frame, but captures stay in the lambda object, which is gone once this function returns
  // while the write may still be pending.
  auto run = [](decltype(react) set, std::optional<QString> value, QPointer<QWidget> sheet,
                QPointer<QWidget> where) -> kit::Task<void> {
    try {
      auto written = set(value);
      co_await written;
    } catch (...) {
      // The real exception goes to the log; the user gets a fixed sentence instead.
      ErrorHandler::recordError(std::current_exception(), QString(), u"ChatScreen._applyReaction"_s);
      // Both pointers turn null when their widget is destroyed. The host is preferred because it
      // normally outlives the sheet; with both gone, the failure is only logged.
      QWidget *context = where ? where.data() : sheet.data();
      if (context)
        ErrorHandler::show(context, std::make_exception_ptr(std::runtime_error("reaction failed")),
                           {.message = u"Could not save that reaction."_s});
    }
  };
  kit::detach(run(react, emoji, sheet, where), u"ChatScreen._applyReaction"_s);
}

// Takes the state to write, not a toggle, and leaves closing to its caller. The task follows the
// same pattern as the one for reactions: values as parameters, guarded pointers for the error
// message.
void MessageActionSheet::applyStar(bool starred) {
  const auto star = callbacks.onStar;
  if (!star) return;
  auto run = [](decltype(star) set, bool value, QPointer<QWidget> sheet, QPointer<QWidget> where) -> kit::Task<void> {
    try {
      auto written = set(value);
      co_await written;
    } catch (...) {
      ErrorHandler::recordError(std::current_exception(), QString(), u"ChatScreen._applyStar"_s);
      QWidget *context = where ? where.data() : sheet.data();
      if (context)
        ErrorHandler::show(context, std::make_exception_ptr(std::runtime_error("star failed")),
                           {.message = u"Could not update starred message."_s});
    }
  };
  kit::detach(run(star, starred, QPointer<QWidget>(this), QPointer<QWidget>(host)), u"ChatScreen._applyStar"_s);
}

void MessageActionSheet::copyText() {
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(msg.text);
  // The confirmation belongs in the host, since the sheet is on its way out; the sheet itself is
  // only the fallback when the host is gone.
  const QPointer<QWidget> where(host);
  closeSheet();
  ErrorHandler::success(where ? where.data() : this, u"Copied to clipboard"_s);
}

void MessageActionSheet::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Drawn to fill the widget, so after a resize the picture taken at opening is stretched, not
  // taken anew.
  if (!blurred.isNull()) p.drawImage(rect(), blurred);
  p.fillRect(rect(), QColor(0, 0, 0, 71));  // 28 % black
}

void MessageActionSheet::mousePressEvent(QMouseEvent *event) {
  // Accepting keeps the press from travelling on to a parent widget. The test uses the whole
  // column, so a press on the empty space beside the reactions does not close the sheet.
  event->accept();
  if (!card->geometry().contains(event->position().toPoint())) closeSheet();
}

void MessageActionSheet::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  placeCard();
}

void MessageActionSheet::placeCard() {
  // The column keeps 28 pixels free on both sides up to its maximum: a width of 360 gives 304, a
  // width of 1000 gives 320. The inner limit of zero stops a tiny window from producing a negative
  // size.
  const int w = std::min(actionColumnMaxWidth, std::max(0, width() - 2 * actionSheetMargin));
  const QSize hint = card->sizeHint();
  const int h = std::min(hint.height(), std::max(0, height() - 2 * actionSheetMargin));
  // A centred column; inside it the pill and card keep to the sender's side.
  card->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

// Finishes when the pushed route does, so a caller can await the end of the sheet. Without a
// context or a navigator it returns having shown nothing. The screen is grabbed before the push;
// afterwards the picture would contain the sheet itself.
kit::Task<void> MessageActionSheet::open(QWidget *context, MessageModel message, bool isMine, QString currentUid,
                                         bool viewerIsGroupAdmin, MessageActionCallbacks callbacks) {
  kit::Navigator *nav = context ? kit::Navigator::of(context, true) : nullptr;
  if (!nav) co_return;
  // A medium haptic tap where the platform has one; the desktop has none.
  const QImage backdrop = nav->grab().toImage();
  QPointer<QWidget> host(context);
  // Captures by value, so the route's builder has its own copies and does not depend on this
  // coroutine's frame. The host goes in as a guarded pointer, because the opening widget may
  // disappear while the sheet is up.
  auto route = std::make_unique<MessageActionRoute>([=]() -> QWidget * {
    return new MessageActionSheet(message, isMine, currentUid, viewerIsGroupAdmin, callbacks, backdrop, host);
  });
  auto shown = nav->push<kit::Value>(std::move(route));
  co_await shown;
}

// ---- MessageActionRoute ----

MessageActionRoute::MessageActionRoute(Builder builder)
    : kit::PopupRoute(std::move(builder), u"Message actions"_s, {}) {
  // Dismissal by the barrier would bypass closeSheet() and with it the closed() signal.
  setBarrierDismissible(false);  // the sheet closes itself on a tap outside its card
  setBarrierColor(Qt::transparent);
}

// The content fills the whole layer, which lets the sheet paint its backdrop everywhere and
// receive the presses outside its card.
QRect MessageActionRoute::contentGeometry(const QRect &layer, QWidget *) const { return layer; }

kit::Route::Entrance MessageActionRoute::entrance() {
  QWidget *content = holder();
  if (!content) return {};
  auto *effect = new QGraphicsOpacityEffect(content);
  // Starts invisible, so a paint before the animation's first step does not flash the sheet at
  // full strength.
  effect->setOpacity(0);
  content->setGraphicsEffect(effect);
  auto *fade = new QPropertyAnimation(effect, "opacity");
  fade->setDuration(240);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  // The content may be destroyed before the returned callback runs, hence the guard. Removing the
  // effect at the end lets later paints skip the detour through an offscreen picture that an
  // effect needs.
  QPointer<QWidget> guard(content);
  return {fade, [guard] {
            if (guard) guard->setGraphicsEffect(nullptr);
          }};
}
