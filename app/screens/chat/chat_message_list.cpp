/*
 * Turns a newest-first message list into painted rows and keeps the scroll position steady while
 * they change. The model reverses the list, gives each row a key and a fingerprint, and keeps
 * messages and facts in hashes under that key. The delegate looks both up by row, caches row
 * heights, draws day headers and the highlight itself, and leaves the bubble to a replaceable
 * painter. The plain painter derives height, hit area and drawing from one layout routine, so they
 * agree. The view remembers its pixel distance from the bottom and restores it whenever the scroll
 * range changes.
 */
#include "app/screens/chat/chat_message_list.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "kit/clock.h"
#include "kit/ui/motion.h"

using namespace Qt::StringLiterals;

// The result does not depend on argument order. Messages at 10:00:00 and 10:05:00 share a run and
// 10:05:01 is too late; 23:58 and 00:01 are split by the date despite the three minutes between
// them.
bool messagesShareRun(const MessageModel &a, const MessageModel &b) {
  if (a.senderId != b.senderId) return false;
  if (a.deletedAt || b.deletedAt) return false;
  const QDateTime at = a.timestamp.toLocalTime();
  const QDateTime bt = b.timestamp.toLocalTime();
  if (at.date() != bt.date()) return false;
  return std::abs(at.secsTo(bt)) <= 300;
}

// ---------------------------------------------------------------------------------------------------
// The model

namespace {

QString messageReactionsText(const MessageModel &m) {
  // QHash has no dependable order, so first appearances are listed separately. Reactions A, B, A
  // give "A 2  B", and unchanged reactions give the same string again, which matters because the
  // fingerprint and the height stamp both compare it.
  QStringList order;
  QHash<QString, int> counts;
  for (const auto &entry : m.reactions) {
    const QString emoji = entry.value.asString();
    if (emoji.isEmpty()) continue;
    if (!counts.contains(emoji)) order << emoji;
    counts[emoji] += 1;
  }
  QStringList parts;
  for (const QString &emoji : order) {
    const int n = counts.value(emoji);
    parts << (n == 1 ? emoji : emoji + u' ' + QString::number(n));
  }
  return parts.join(u"  "_s);
}

// What a row's painting depends on: a change of any of these repaints (and re-measures) the row.
kit::Map messageRowFingerprint(const MessageModel &m, const MessageRowFacts &f) {
  // Each fact has its own bit, so two changes cannot cancel out: an own message that starts a run
  // under a day header, with nothing else set, gives 1 + 4 + 16 = 21. A new fact that affects
  // painting needs a bit of its own here, or changing it would leave the fingerprint the same.
  int flags = (f.isMe ? 1 : 0) | (f.isGroup ? 2 : 0) | (f.isFirstInRun ? 4 : 0) | (f.isLastInRun ? 8 : 0) |
              (f.dayDivider ? 16 : 0) | (f.viewerIsBusinessSide ? 32 : 0) | (f.selected ? 64 : 0) |
              (m.isPendingWrite ? 128 : 0) | (m.editedAt ? 256 : 0) | (m.deletedAt ? 512 : 0);
  return kit::Map{{u"text"_s, m.text},
                  {u"status"_s, int(m.status)},
                  {u"type"_s, int(m.type)},
                  {u"time"_s, m.timestamp.toMSecsSinceEpoch()},
                  {u"sender"_s, m.senderDisplayName},
                  {u"reactions"_s, messageReactionsText(m)},
                  {u"reply"_s, m.replyToText.value_or(QString())},
                  {u"flags"_s, flags}};
}

}  // namespace

ChatMessageListModel::ChatMessageListModel(QObject *parent) : kit::ui::LiveListModel(parent) {}

void ChatMessageListModel::setMessages(const QList<MessageModel> &newestFirst, bool hasMore,
                                       const std::function<MessageRowFacts(int index)> &factsOf) {
  std::vector<kit::ui::ListRow> rows;
  rows.reserve(size_t(newestFirst.size()) + 1);
  QHash<QString, MessageModel> messages;
  QHash<QString, MessageRowFacts> facts;
  messages.reserve(newestFirst.size());
  // Pushed before any message, the loading row takes row 0 and shifts the messages down by one.
  if (hasMore) rows.push_back({loadMoreKey, {}});
  // Walking backwards puts the oldest message on top. factsOf receives the index in `newestFirst`,
  // not the row: with three messages and a loading row, index 2 becomes row 1 and index 0 becomes
  // row 3.
  for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
    const MessageModel &m = newestFirst[i];
    const QString key = rowKey(m.id);
    // Row keys must be unique. Of two entries with one id, the one further back in `newestFirst`
    // is kept.
    if (messages.contains(key)) continue;
    const MessageRowFacts f = factsOf(int(i));
    rows.push_back({key, messageRowFingerprint(m, f)});
    messages.insert(key, m);
    facts.insert(key, f);
  }
  // The rows are read during the model's signals: the new messages must be in place first.
  for (auto it = messages.cbegin(); it != messages.cend(); ++it) byKey.insert(it.key(), it.value());
  for (auto it = facts.cbegin(); it != facts.cend(); ++it) factsByKey.insert(it.key(), it.value());
  setRows(rows);
  // Replacing the hashes waits until setRows() has returned, so rows being removed can still be
  // looked up during its signals. The swap then drops their entries.
  byKey = std::move(messages);
  factsByKey = std::move(facts);
}

// The pointer leads into the model's own hash, so use it at once and do not keep it across
// setMessages(). Callers must handle null, which the loading row gives.
const MessageModel *ChatMessageListModel::messageAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  auto it = byKey.constFind(keyAt(row));
  return it == byKey.cend() ? nullptr : &it.value();
}

MessageRowFacts ChatMessageListModel::factsAt(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  // A row without stored facts, such as the loading row, gets the defaults.
  return factsByKey.value(keyAt(row));
}

QString ChatMessageListModel::messageIdAt(int row) const {
  const MessageModel *m = messageAt(row);
  return m ? m->id : QString();
}

QVariant ChatMessageListModel::rowData(const kit::ui::ListRow &row, int role) const {
  // Just the text is offered through roles; the delegate fetches the full message and its facts
  // through messageAt() and factsAt().
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    auto it = byKey.constFind(row.key);
    if (it == byKey.cend()) return row.key == loadMoreKey ? u"Loading older messages"_s : QVariant();
    return it->text;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------
// The plain painter: the text form of a message in a rounded bubble

struct PlainMessagePainter::Layout {
  // Rectangles share the coordinates of the context's rect. A piece the message lacks stays null,
  // and paint() skips it on that basis.
  QRect bubble;
  QRect sender;
  QRect reply;
  QRect text;
  QRect meta;
  QRect reactions;
  // The whole message area, with the reactions and the gaps above and below, not the bubble alone.
  int height = 0;
};

namespace {
constexpr int plainBubblePad = 10;
constexpr int plainBubbleSideMargin = 12;
constexpr int plainBubbleRunGap = 2;
constexpr int plainBubbleEndGap = 8;

QFont plainBubbleSmallFont(QFont f, double factor) {
  // The floor keeps small text legible: at a factor of 0.82, 10 pt becomes 8.2 pt, while 8 pt
  // would be 6.56 and is raised to 7.
  f.setPointSizeF(std::max(7.0, f.pointSizeF() * factor));
  return f;
}

int plainBubbleTextHeight(const QString &text, const QFont &font, int width) {
  if (width <= 0) return 0;
  const QFontMetrics fm(font);
  // The very tall rectangle lets text wrap to as many lines as it needs. The wrap flag must match
  // the one used in paint(), or the measured height would not fit the drawn lines.
  return fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height();
}
int plainBubbleTextWidth(const QString &text, const QFont &font, int width) {
  const QFontMetrics fm(font);
  return fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).width();
}

QString plainBubbleTime(const QDateTime &t) { return t.toLocalTime().toString(u"HH:mm"_s); }
}  // namespace

QString PlainMessagePainter::senderLine(const Context &c) {
  // The name appears once per run, and just for other people's messages in a group; an empty
  // result makes layout() reserve no space for it.
  if (!c.facts.isGroup || c.facts.isMe || !c.facts.isFirstInRun) return {};
  const QString name = c.message.senderDisplayName.trimmed();
  return name.isEmpty() ? u"Member"_s : name;
}

QString PlainMessagePainter::metaLine(const Context &c) {
  QStringList parts;
  // A recalled message drops the "edited" mark even if it was edited before.
  if (c.message.editedAt && !c.message.deletedAt) parts << u"edited"_s;
  parts << plainBubbleTime(c.message.timestamp);
  if (c.facts.isMe) {
    // A pending write is tested before the status, so ticks do not appear until the write is no
    // longer pending.
    if (c.message.isPendingWrite) parts << u"Sending…"_s;
    else if (c.message.status == MessageStatus::read) parts << u"✓✓"_s;
    else parts << u"✓"_s;
  }
  return parts.join(u' ');
}

QString PlainMessagePainter::reactionLine(const MessageModel &message) { return messageReactionsText(message); }

// Pieces are first stacked in coordinates local to the bubble, since its position depends on its
// final width, and then moved into place. The height of the context's rect is not used, so
// sizeHint() can call this before the row's height is known.
PlainMessagePainter::Layout PlainMessagePainter::layout(const Context &c) const {
  Layout l;
  // A row 400 wide allows a bubble of 288 and content of 268. Below about 167 the minimum of 120
  // takes over.
  const int maxBubble = std::max(120, int(c.rect.width() * 0.72));
  const int inner = maxBubble - 2 * plainBubblePad;
  const QFont small = plainBubbleSmallFont(c.font, 0.82);
  const QString sender = senderLine(c);
  const QString reply = c.message.replyToText.value_or(QString()).trimmed();
  const QString meta = metaLine(c);
  const QString reactions = reactionLine(c.message);
  QFont body = c.font;
  if (c.message.deletedAt) body.setItalic(true);

  // The bubble shrinks to its widest piece. The reply's extra 8 pixels make room for the bar that
  // paint() draws to its left.
  int width = std::max({plainBubbleTextWidth(c.message.text, body, inner), plainBubbleTextWidth(meta, small, inner),
                        sender.isEmpty() ? 0 : plainBubbleTextWidth(sender, small, inner),
                        reply.isEmpty() ? 0 : std::min(inner, plainBubbleTextWidth(reply, small, inner) + 8)});
  width = std::min(inner, width);
  int y = plainBubblePad;
  auto place = [&](QRect &r, int h) {
    r = QRect(plainBubblePad, y, width, h);
    y += h + 2;
  };
  if (!sender.isEmpty()) place(l.sender, QFontMetrics(small).height());
  // A quoted reply is cut to two lines. Its text wraps in 8 pixels less because of the bar, and
  // the extra 6 are the 3-pixel insets above and below it.
  if (!reply.isEmpty()) place(l.reply, std::min(plainBubbleTextHeight(reply, small, width - 8), 2 * QFontMetrics(small).height()) + 6);
  place(l.text, plainBubbleTextHeight(c.message.text, body, width));
  place(l.meta, QFontMetrics(small).height());
  // place() leaves a 2-pixel gap after the last piece too, which is taken off here. A text of 20
  // and a meta line of 14 bring y to 48, and the bubble is 48 - 2 + 10 = 56 high.
  const int bubbleH = y - 2 + plainBubblePad;
  const int bubbleW = width + 2 * plainBubblePad;
  int reactionsH = reactions.isEmpty() ? 0 : QFontMetrics(small).height() + 6;
  const int gapBelow = c.facts.isLastInRun ? plainBubbleEndGap : plainBubbleRunGap;
  // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 399 a bubble 288
  // wide starts at 100 and ends at 387, leaving the 12-pixel margin.
  const int x = c.facts.isMe ? c.rect.right() - plainBubbleSideMargin - bubbleW + 1 : c.rect.left() + plainBubbleSideMargin;
  const int top = c.rect.top() + plainBubbleRunGap;
  l.bubble = QRect(x, top, bubbleW, bubbleH);
  auto shift = [&](QRect &r) {
    if (!r.isNull()) r.translate(x, top);
  };
  shift(l.sender);
  shift(l.reply);
  shift(l.text);
  shift(l.meta);
  // Reactions sit below the bubble, not in it. The 2 pixels above them are part of reactionsH, so
  // the total height below already counts them.
  if (reactionsH) l.reactions = QRect(x + 4, top + bubbleH + 2, bubbleW - 8, reactionsH - 2);
  l.height = plainBubbleRunGap + bubbleH + reactionsH + gapBelow;
  return l;
}

int PlainMessagePainter::height(const Context &context) const { return layout(context).height; }

QRect PlainMessagePainter::bubbleRect(const Context &context) const { return layout(context).bubble; }

void PlainMessagePainter::paint(QPainter &p, const Context &c) const {
  // The layout is computed afresh from the same context rules as height(). A font or inset changed
  // here must be changed in layout() too, or text will be clipped or overlap.
  const Layout l = layout(c);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QColor own = c.palette.color(QPalette::Highlight);
  const QColor other = c.palette.color(QPalette::AlternateBase);
  QColor fill = c.facts.isMe ? own : other;
  if (c.facts.selected) fill = fill.darker(115);
  const QColor ink = c.facts.isMe ? c.palette.color(QPalette::HighlightedText) : c.palette.color(QPalette::Text);
  QPainterPath path;
  path.addRoundedRect(l.bubble, 14, 14);
  p.fillPath(path, fill);
  const QFont small = plainBubbleSmallFont(c.font, 0.82);
  p.setFont(small);
  if (!l.sender.isNull()) {
    QFont bold = small;
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(c.facts.isMe ? ink : c.palette.color(QPalette::Link));
    p.drawText(l.sender, Qt::AlignLeft | Qt::AlignVCenter, senderLine(c));
    p.setFont(small);
  }
  if (!l.reply.isNull()) {
    QColor bar = ink;
    bar.setAlphaF(0.6);
    p.fillRect(QRect(l.reply.left(), l.reply.top(), 3, l.reply.height()), bar);
    QColor replyInk = ink;
    replyInk.setAlphaF(0.8);
    p.setPen(replyInk);
    p.drawText(l.reply.adjusted(8, 3, 0, -3), Qt::TextWordWrap | Qt::AlignLeft, c.message.replyToText.value_or(QString()).trimmed());
  }
  QFont body = c.font;
  if (c.message.deletedAt) body.setItalic(true);
  p.setFont(body);
  p.setPen(ink);
  p.drawText(l.text, Qt::TextWordWrap | Qt::AlignLeft, c.message.text);
  p.setFont(small);
  QColor muted = ink;
  muted.setAlphaF(0.7);
  p.setPen(muted);
  p.drawText(l.meta, Qt::AlignRight | Qt::AlignVCenter, metaLine(c));
  if (!l.reactions.isNull()) {
    // These lie on the list's background, outside the bubble's fill, so they use the ordinary text
    // colour and not the bubble's ink.
    p.setPen(c.palette.color(QPalette::Text));
    p.drawText(l.reactions, (c.facts.isMe ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, reactionLine(c.message));
  }
  p.restore();
}

// ---------------------------------------------------------------------------------------------------
// The delegate

ChatMessageDelegate::ChatMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent), rowPainter(std::make_shared<PlainMessagePainter>()) {}

ChatMessageDelegate::~ChatMessageDelegate() = default;

void ChatMessageDelegate::setPainter(std::shared_ptr<MessageRowPainter> painter) {
  // A null painter selects the plain one, so `rowPainter` can be used without a check. Cached
  // heights came from the previous painter and must go with it.
  rowPainter = painter ? std::move(painter) : std::make_shared<PlainMessagePainter>();
  heights.clear();
  heightStamps.clear();
}

void ChatMessageDelegate::light(const QString &messageId, QWidget *view) {
  lit = messageId;
  if (!fade) {
    fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(2400);
    fade->setEasingCurve(QEasingCurve::Linear);
  }
  fade->stop();
  // The animation is reused, so the previous call's connection has to go; otherwise connections
  // would pile up and earlier views would keep being repainted.
  QObject::disconnect(fade, &QVariantAnimation::valueChanged, nullptr, nullptr);
  if (view && !messageId.isEmpty() && kit::Motion::enabled()) {
    // The view may be destroyed while the fade runs, and the guarded pointer turns the callback
    // into a no-op then.
    QPointer<QWidget> target(view);
    connect(fade, &QVariantAnimation::valueChanged, this, [target] {
      if (target) target->update();
    });
    fade->start();
  }
  if (view) view->update();
}

double ChatMessageDelegate::litOpacity() const {
  if (lit.isEmpty()) return 0;
  if (!fade || fade->state() != QAbstractAnimation::Running) return 0.22;
  const double t = fade->currentValue().toDouble();
  // The cubic curve holds the tint early and drops it late: halfway through, the progress is 0.125
  // and the opacity still 0.22 * 0.875 = 0.1925.
  return 0.22 * (1.0 - QEasingCurve(QEasingCurve::InCubic).valueForProgress(t));
}

QString ChatMessageDelegate::dayLabel(const QDateTime &when) {
  const QDate day = when.toLocalTime().date();
  const QDate today = kit::Clock::now().date();
  if (day == today) return u"Today"_s;
  if (day == today.addDays(-1)) return u"Yesterday"_s;
  const QLocale en(QLocale::English, QLocale::UnitedStates);
  if (day.year() == today.year()) return en.toString(day, u"EEEE, MMM d"_s);
  return en.toString(day, u"MMM d, yyyy"_s);
}

namespace {
// Gives null for any other model, a proxy around this one included; the callers then use the base
// size hint, an empty rectangle or no painting.
const ChatMessageListModel *chatListModelOf(const QModelIndex &index) {
  return qobject_cast<const ChatMessageListModel *>(index.model());
}
}  // namespace

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = chatListModelOf(index);
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  if (model->isLoadMoreRow(index.row())) return QSize(option.rect.width(), loadMoreHeight);
  const MessageModel *m = model->messageAt(index.row());
  if (!m) return QSize(option.rect.width(), 1);
  const MessageRowFacts facts = model->factsAt(index.row());
  // An option without a width would squeeze the text to the minimum bubble, so 400 stands in for
  // it.
  const int width = option.rect.width() > 0 ? option.rect.width() : 400;
  const QString key = model->keyAt(index.row());
  // The cached height holds while both the width and this stamp match. Flags are shifted to bits
  // 40 and up, apart from the low bits, and the factors 31 and 17 keep equal strings in different
  // fields from cancelling out under XOR. Anything new that alters a row's height has to be mixed
  // in here.
  const quint64 stamp = qHash(model->dataAt(index.row()).value(u"text"_s).asString()) ^
                        (quint64(model->dataAt(index.row()).value(u"flags"_s).asInt()) << 40) ^
                        qHash(model->dataAt(index.row()).value(u"reactions"_s).asString()) * 31 ^
                        qHash(model->dataAt(index.row()).value(u"reply"_s).asString()) * 17;
  auto it = heights.constFind(key);
  if (it != heights.cend() && it->first == width && heightStamps.value(key) == stamp)
    return QSize(width, it->second);
  const int divider = facts.dayDivider ? dividerHeight : 0;
  // The 100 is no estimate of the result: the plain painter ignores the height it is given and
  // works from the width and position.
  const MessageRowPainter::Context c{*m, facts, viewer, QRect(0, divider, width, 100), option.palette, option.font};
  const int h = divider + rowPainter->height(c);
  heights.insert(key, {width, h});
  heightStamps.insert(key, stamp);
  return QSize(width, h);
}

QRect ChatMessageDelegate::bubbleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = chatListModelOf(index);
  if (!model) return {};
  const MessageModel *m = model->messageAt(index.row());
  if (!m) return {};
  const MessageRowFacts facts = model->factsAt(index.row());
  const int divider = facts.dayDivider ? dividerHeight : 0;
  // The day header is taken off just as in paint(), so hit tests match the bubble as drawn.
  const MessageRowPainter::Context c{*m, facts, viewer, option.rect.adjusted(0, divider, 0, 0), option.palette,
                                     option.font};
  return rowPainter->bubbleRect(c);
}

void ChatMessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = chatListModelOf(index);
  if (!model) return;
  painter->save();
  if (model->isLoadMoreRow(index.row())) {
    // A small ring: the oldest row while more messages may exist.
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(option.palette.color(QPalette::Highlight), 2);
    painter->setPen(pen);
    const QRect ring(option.rect.center().x() - 11, option.rect.center().y() - 11, 22, 22);
    // Qt counts angles in sixteenths of a degree, and a negative span runs clockwise: the arc goes
    // from twelve o'clock round to nine, leaving the upper left quarter open.
    painter->drawArc(ring, 90 * 16, -270 * 16);
    painter->restore();
    return;
  }
  const MessageModel *m = model->messageAt(index.row());
  if (!m) {
    // Each early return must restore the painter to balance the save() above, or this row's state
    // would leak into later ones.
    painter->restore();
    return;
  }
  const MessageRowFacts facts = model->factsAt(index.row());
  QRect row = option.rect;
  if (facts.dayDivider) {
    const QRect divider(row.left(), row.top(), row.width(), dividerHeight);
    QFont f = option.font;
    f.setPointSizeF(std::max(7.0, f.pointSizeF() * 0.8));
    f.setBold(true);
    painter->setFont(f);
    const QString label = dayLabel(m->timestamp);
    const int w = QFontMetrics(f).horizontalAdvance(label) + 24;
    // With a 32-pixel header the pill is 20 high with 6 free above and below; the 24 added to the
    // label's width gives 12 on either side.
    const QRect pill(divider.center().x() - w / 2, divider.top() + 6, w, dividerHeight - 12);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter->fillPath(path, option.palette.color(QPalette::Button));
    painter->setPen(option.palette.color(QPalette::ButtonText));
    painter->drawText(pill, Qt::AlignCenter, label);
    // From here on `row` excludes the header, so neither the highlight nor the painter reaches
    // into it.
    row.setTop(row.top() + dividerHeight);
  }
  if (!lit.isEmpty() && m->id == lit) {
    QColor tint = option.palette.color(QPalette::Highlight);
    tint.setAlphaF(litOpacity());
    // The tint goes on before the message, so the bubble is drawn over it.
    painter->fillRect(row, tint);
  }
  const MessageRowPainter::Context c{*m, facts, viewer, row, option.palette, option.font};
  rowPainter->paint(*painter, c);
  painter->restore();
}

// ---------------------------------------------------------------------------------------------------
// The view

ChatMessageListView::ChatMessageListView(QWidget *parent) : QListView(parent) {
  setObjectName(u"chatMessages"_s);
  // The stored gap is in pixels, so the scroll bar must count pixels and not rows.
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::NoFocus);
  setResizeMode(QListView::Adjust);
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(false);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  verticalScrollBar()->setSingleStep(24);
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ChatMessageListView::rangeChanged);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Ordinary scrolling updates the gap. Moves made by rangeChanged() are left out, because they
    // are derived from the gap and would overwrite it midway.
    if (!restoring) bottomGap = verticalScrollBar()->maximum() - value;
    emit scrolled();
  });
}

// With a maximum of 1000 and a value of 900 the gap is 100; if older messages raise the maximum to
// 1500, the value becomes 1400 and the same rows stay in view. If the content shrinks to a maximum
// of 60, the value stops at 0 and the gap is read back as 60.
void ChatMessageListView::rangeChanged(int, int max) {
  restoring = true;
  verticalScrollBar()->setValue(std::max(0, max - bottomGap));
  restoring = false;
  bottomGap = max - verticalScrollBar()->value();
  emit scrolled();
}

void ChatMessageListView::resizeEvent(QResizeEvent *event) {
  // The base class may move the scroll bar while resizing, which would record a wrong gap. Putting
  // the old one back lets the next range change restore the position held before the resize.
  const int gap = bottomGap;
  QListView::resizeEvent(event);
  bottomGap = gap;
}

int ChatMessageListView::distanceFromNewest() const {
  return verticalScrollBar()->maximum() - verticalScrollBar()->value();
}

int ChatMessageListView::distanceFromOldest() const { return verticalScrollBar()->value(); }

void ChatMessageListView::centreRow(int row) {
  if (!model() || row < 0 || row >= model()->rowCount()) return;
  const QRect r = visualRect(model()->index(row, 0));
  QScrollBar *bar = verticalScrollBar();
  // visualRect() is relative to the viewport, so the current value is added to get a scroll
  // position: value 500, row centre at 700 and a viewport of 600 give 900. Rows near either end
  // are clamped and may not reach the middle.
  const int target = std::clamp(bar->value() + r.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
  // A centring still under way would keep writing its own values over the new target.
  if (centring) centring->stop();
  if (!kit::Motion::enabled()) {
    bar->setValue(target);
    return;
  }
  if (!centring) {
    centring = new QVariantAnimation(this);
    centring->setDuration(240);
    centring->setEasingCurve(QEasingCurve::OutCubic);
    // Connected once, on creation; later calls change just the start and end values.
    connect(centring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
  }
  centring->setStartValue(bar->value());
  centring->setEndValue(target);
  centring->start();
}

QList<int> ChatMessageListView::mostlyVisibleRows() const {
  QList<int> rows;
  if (!model() || model()->rowCount() == 0) return rows;
  const QRect area = viewport()->rect();
  QModelIndex at = indexAt(QPoint(1, area.top()));
  // If nothing lies at the top edge, the search starts from the first row.
  int row = at.isValid() ? at.row() : 0;
  for (; row < model()->rowCount(); ++row) {
    const QRect r = visualRect(model()->index(row, 0));
    // Rows run downwards, so the first one below the viewport ends the search.
    if (r.top() > area.bottom()) break;
    if (r.height() <= 0) continue;
    const int seen = r.intersected(area).height();
    // Doubling avoids rounding from integer division: of a row 81 high, 40 visible pixels are too
    // few and 41 are enough.
    if (seen * 2 > r.height()) rows << row;
  }
  return rows;
}

void ChatMessageListView::contextMenuEvent(QContextMenuEvent *event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  // The row can be the loading row, for which the model's messageAt() gives null.
  emit rowContextRequested(index.row(), event->globalPos());
}

void ChatMessageListView::mouseReleaseEvent(QMouseEvent *event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  // The point is measured from the row's top left corner, day header included: a click at y 250 in
  // a row that starts at 200 reports 50, of which the first 32 belong to the header if there is
  // one.
  emit rowActivated(index.row(), event->position().toPoint() - visualRect(index).topLeft());
}
