/*
 * Turns a newest-first message list into rows that run from oldest to newest, and keeps the view
 * anchored to its newest end. setMessages gives each row a key and a fingerprint and hands them to
 * the live list model; the delegate then looks up message and facts by row to measure, paint and
 * hit-test. Messages, facts and key index describe one list and are replaced together. The view
 * remembers its distance from the bottom and restores it when the scroll range changes.
 */
#include "app/chat/conversation/chat_message_list.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/chat/conversation/chat_banners.h"
#include "app/chat/bubbles/reaction_summary.h"
#include "kit/json.h"
#include "kit/ui/motion.h"

using namespace Qt::StringLiterals;

// The gap is cut to whole seconds before the test, so 300.9 seconds still joins a run and 301 does
// not. The order of the two messages does not matter.
bool messagesShareRun(const MessageModel &a, const MessageModel &b) {
  if (a.senderId != b.senderId) return false;
  if (a.deletedAt || b.deletedAt) return false;
  // Far apart is decided without a calendar; only close pairs look at their local days.
  if (std::abs(a.timestamp.msecsTo(b.timestamp) / 1000) > 300) return false;
  return messagesShareDay(a, b);
}

bool messagesShareDay(const MessageModel &a, const MessageModel &b) {
  // Times read from the store are local already: no conversion for them.
  const auto localDate = [](const QDateTime &t) {
    return t.timeSpec() == Qt::LocalTime ? t.date() : t.toLocalTime().date();
  };
  // Calendar dates count, not elapsed time: 23:59 and 00:01 are two minutes apart yet on different
  // days, which also ends a run.
  return localDate(a.timestamp) == localDate(b.timestamp);
}

// ---------------------------------------------------------------------------------------------------
// The model

namespace {

// The keys are sorted so that the text depends on who starred the message and not on the order of
// the entries; otherwise a mere reordering would count as a change of the row.
QString starredByText(const MessageModel &m) {
  QStringList uids;
  for (const auto &entry : m.starredBy) uids << entry.key;
  uids.sort();
  return uids.join(u',');
}

// What a row's painting depends on, as one number: a change of any of these repaints (and re-measures)
// the row. A number, so that a long list compares its rows cheaply.
kit::Map messageRowFingerprint(const MessageModel &m, const MessageRowFacts &f) {
  // Each yes/no fact has a bit of its own, so no two combinations share a number: an own message
  // (1) that ends its run (8) under a day divider (16) gives 25. The edit time counts only as
  // present or absent; a second edit shows through the changed text.
  int flags = (f.isMe ? 1 : 0) | (f.isGroup ? 2 : 0) | (f.isFirstInRun ? 4 : 0) | (f.isLastInRun ? 8 : 0) |
              (f.dayDivider ? 16 : 0) | (f.viewerIsBusinessSide ? 32 : 0) | (f.selected ? 64 : 0) |
              (m.isPendingWrite ? 128 : 0) | (m.editedAt ? 256 : 0) | (m.deletedAt ? 512 : 0);
  size_t print = qHashMulti(0, m.text, int(m.status), int(m.type), m.timestamp.toMSecsSinceEpoch(),
                            m.senderDisplayName, m.replyToText.value_or(QString()), m.forwarded, m.caption, flags,
                            f.senderName);
  // Reactions and stars are mixed in only when there are some, so a plain message costs no text
  // building here.
  if (!m.reactions.isEmpty()) print = qHashMulti(print, ReactionSummary::text(m.reactions));
  if (!m.starredBy.isEmpty()) print = qHashMulti(print, starredByText(m));
  // Votes and a payment's outcome arrive on a message already shown.
  if (!m.pollVotes.isEmpty()) print = qHashMulti(print, kit::json::encode(kit::Value(m.pollVotes)));
  print = qHashMulti(print, int(m.paymentStatus.value_or(PaymentStatus(9))), m.paymentFailureReason);
  if (m.paymentPaidBy) print = qHashMulti(print, kit::json::encode(kit::Value(*m.paymentPaidBy)));
  if (m.linkPreview) print = qHashMulti(print, kit::json::encode(kit::Value(*m.linkPreview)));
  if (m.mediaUrl || m.mediaPath || m.mediaThumbUrl)
    print = qHashMulti(print, m.mediaUrl.value_or(QString()), m.mediaPath.value_or(QString()),
                       m.mediaThumbUrl.value_or(QString()));
  // The number is good for comparing rows while the program runs. It is a hash, not a format to
  // store.
  return kit::Map{{u"print"_s, qint64(print)}};
}

}  // namespace

ChatMessageListModel::ChatMessageListModel(QObject *parent) : kit::ui::LiveListModel(parent) {}

// Walks the list backwards, so three messages with hasMore give the rows loading, index 2, index
// 1, index 0. indexByKey and rowFacts hold positions in the given list and not row numbers, as the
// two run in opposite directions and the loading row shifts them by one.
void ChatMessageListModel::setMessages(const QList<MessageModel> &newestFirst, bool hasMore,
                                       const std::function<MessageRowFacts(int index)> &factsOf) {
  std::vector<kit::ui::ListRow> rows;
  rows.reserve(size_t(newestFirst.size()) + 1);
  QHash<QString, qsizetype> index;
  index.reserve(newestFirst.size());
  std::vector<MessageRowFacts> rowFacts(size_t(newestFirst.size()));
  if (hasMore) rows.push_back({loadMoreKey, {}});
  for (qsizetype i = newestFirst.size() - 1; i >= 0; --i) {
    const MessageModel &m = newestFirst[i];
    QString key = rowKey(m.id);
    // Row keys must be unique. Of two entries with one id, the one nearer the oldest end is met
    // first and wins; the other gets no row and its facts slot keeps the defaults, so the slots
    // still line up with the list.
    if (index.contains(key)) continue;
    const MessageRowFacts f = factsOf(int(i));
    rowFacts[size_t(i)] = f;
    rows.push_back({key, messageRowFingerprint(m, f)});
    index.insert(std::move(key), i);
  }
  // The rows are read during the model's signals: the new messages must be in place first. A row on
  // its way out has no message meanwhile.
  messages = newestFirst;
  facts = std::move(rowFacts);
  indexByKey = std::move(index);
  setRows(rows);
}

// The rows themselves stay in the base model; only the lookups are emptied. A pointer taken from
// messageAt must not be used after this call.
void ChatMessageListModel::releaseMessages() {
  messages = {};
  facts.clear();
  indexByKey.clear();
}

// The result points into `messages`, so it holds only until the next setMessages or
// releaseMessages. Callers must expect null, for the loading row as well as for a row being
// removed.
const MessageModel *ChatMessageListModel::messageOfKey(const QString &key) const {
  auto it = indexByKey.constFind(key);
  return it == indexByKey.cend() ? nullptr : &messages.at(*it);
}

const MessageModel *ChatMessageListModel::messageAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  return messageOfKey(keyAt(row));
}

MessageRowFacts ChatMessageListModel::factsAt(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  auto it = indexByKey.constFind(keyAt(row));
  // A row without a message gets the default facts, which make it first and last in its run, with
  // no divider.
  return it == indexByKey.cend() ? MessageRowFacts{} : facts[size_t(*it)];
}

QString ChatMessageListModel::messageIdAt(int row) const {
  const MessageModel *m = messageAt(row);
  return m ? m->id : QString();
}

// A folded text opening is not part of the fingerprint, so the change has to be announced by hand.
// The view answers dataChanged by asking for the row's size again.
void ChatMessageListModel::refreshRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, 0));
}

// The delegate does not paint from these texts: it takes the whole message from the model. A row
// whose message is gone answers with an empty value.
QVariant ChatMessageListModel::rowData(const kit::ui::ListRow &row, int role) const {
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    const MessageModel *m = messageOfKey(row.key);
    if (!m) return row.key == loadMoreKey ? u"Loading older messages"_s : QVariant();
    return m->text;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------
// The delegate

ChatMessageDelegate::ChatMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent), painter(new MessageBubble(this)) {}

ChatMessageDelegate::~ChatMessageDelegate() = default;

// Each call starts the tint anew, and an empty id clears it. The animation's own value is not
// used: it serves as a tick that repaints the view, while the strength of the tint comes from
// litClock.
void ChatMessageDelegate::light(const QString &messageId, QWidget *view) {
  lit = messageId;
  litClock.start();
  if (!fade) {
    fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(LitMessage::durationMs);
  }
  fade->stop();
  // Without this, connections of earlier calls would pile up and each tick would repaint the view
  // once per past jump.
  QObject::disconnect(fade, &QVariantAnimation::valueChanged, nullptr, nullptr);
  if (view && !messageId.isEmpty() && kit::Motion::enabled()) {
    // The view may be destroyed while the fade still runs, so the lambda holds a guarded pointer
    // to it.
    QPointer<QWidget> target(view);
    connect(fade, &QVariantAnimation::valueChanged, this, [target] {
      if (target) target->update();
    });
    fade->start();
  }
  if (view) view->update();
}

qint64 ChatMessageDelegate::litElapsed() const {
  // Without motion the tint holds until the screen clears it.
  return fade && fade->state() == QAbstractAnimation::Running ? litClock.elapsed() : 0;
}

double ChatMessageDelegate::litOpacity() const { return lit.isEmpty() ? 0 : LitMessage::opacityAt(litElapsed()); }

void ChatMessageDelegate::toggleExpanded(const QString &messageId) {
  // remove() tells whether the id was there, which makes this a toggle. The set is keyed by
  // message id, so an opened text stays open when its row moves. The caller must refresh the row,
  // as its height changes.
  if (!expanded.remove(messageId)) expanded.insert(messageId);
}

namespace {
const ChatMessageListModel *chatListModelOf(const QModelIndex &index) {
  // Gives null for an invalid index and for any other kind of model, a proxy included, so callers
  // check the result before use.
  return qobject_cast<const ChatMessageListModel *>(index.model());
}
}  // namespace

// Measuring, painting and hit testing all take their options from here, so they agree on the
// layout. A new state that changes a bubble's height belongs here, or rows would be drawn at a
// size they were not measured for.
MessageBubbleOptions ChatMessageDelegate::bubbleOptions(const MessageRowFacts &facts, const MessageModel &m) const {
  const QString &messageId = m.id;
  MessageBubbleOptions o;
  o.mine = facts.isMe;
  o.isGroup = facts.isGroup;
  o.currentUid = viewer;
  o.startsRun = facts.isFirstInRun;
  o.endsRun = facts.isLastInRun;
  o.selected = facts.selected;
  o.expanded = expanded.contains(messageId);
  o.paying = paying.contains(messageId);
  // Takes a business chat, a message sent for that same business and a viewer who is not the
  // customer. The empty check keeps an ordinary chat from matching a message whose business id is
  // empty too.
  o.businessSide = !businessId.isEmpty() && m.isBusinessSender() && m.senderBusinessId == businessId && viewer != customerId;
  o.senderName = facts.senderName;
  return o;
}

QRect ChatMessageDelegate::messageRect(const QRect &rowRect, const MessageRowFacts &facts) const {
  // The divider lies inside the row: sizeHint adds the same height that is cut off the top here,
  // so the two must change together.
  return facts.dayDivider ? rowRect.adjusted(0, ChatDayDivider::height(), 0, 0) : rowRect;
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = chatListModelOf(index);
  if (!model) return QStyledItemDelegate::sizeHint(option, index);
  // The text needs a width to wrap to even when the option brings none, so 400 pixels stand in
  // until it does.
  const int width = option.rect.width() > 0 ? option.rect.width() : 400;
  if (model->isLoadMoreRow(index.row())) return QSize(width, LoadMoreMessagesIndicator::height());
  const MessageModel *m = model->messageAt(index.row());
  // A row on its way out has no message to measure; it keeps one pixel so that it still has a
  // valid rectangle.
  if (!m) return QSize(width, 1);
  const MessageRowFacts facts = model->factsAt(index.row());
  const int divider = facts.dayDivider ? ChatDayDivider::height() : 0;
  return QSize(width, divider + painter->sizeHint(*m, bubbleOptions(facts, *m), width).height());
}

MessageBubbleParts ChatMessageDelegate::parts(const QModelIndex &index, const QRect &rowRect) const {
  const auto *model = chatListModelOf(index);
  const MessageModel *m = model ? model->messageAt(index.row()) : nullptr;
  if (!m) return {};
  const MessageRowFacts facts = model->factsAt(index.row());
  return painter->parts(messageRect(rowRect, facts), *m, bubbleOptions(facts, *m));
}

MessageBubbleHit ChatMessageDelegate::hitTest(const QModelIndex &index, const QRect &rowRect, const QPoint &point) const {
  const auto *model = chatListModelOf(index);
  const MessageModel *m = model ? model->messageAt(index.row()) : nullptr;
  if (!m) return {};
  const MessageRowFacts facts = model->factsAt(index.row());
  const QRect area = messageRect(rowRect, facts);
  // A point on the day divider lies outside the message and hits nothing here, so callers ask
  // dayPillRect for it separately.
  if (!area.contains(point)) return {};
  return painter->hitTest(area, point, *m, bubbleOptions(facts, *m));
}

QRect ChatMessageDelegate::dayPillRect(const QModelIndex &index, const QRect &rowRect) const {
  const auto *model = chatListModelOf(index);
  const MessageModel *m = model ? model->messageAt(index.row()) : nullptr;
  if (!m || !model->factsAt(index.row()).dayDivider) return {};
  return ChatDayDivider::pillRect(rowRect, m->timestamp);
}

void ChatMessageDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = chatListModelOf(index);
  if (!model) return;
  if (model->isLoadMoreRow(index.row())) {
    // One clock, started at the first paint of a loading row, serves them all. The ring's position
    // follows from elapsed time, so extra repaints do not speed it up.
    static const QElapsedTimer spinning = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    LoadMoreMessagesIndicator::paint(*p, option.rect, spinning.elapsed());
    return;
  }
  const MessageModel *m = model->messageAt(index.row());
  if (!m) return;
  const MessageRowFacts facts = model->factsAt(index.row());
  if (facts.dayDivider) ChatDayDivider::paint(*p, option.rect, m->timestamp);
  const QRect row = messageRect(option.rect, facts);
  // The tint is painted before the bubble to lie behind it, and covers only the message's part of
  // the row, not the divider.
  if (!lit.isEmpty() && m->id == lit) LitMessage::paint(*p, row, litElapsed());
  painter->paint(*p, row, *m, bubbleOptions(facts, *m));
}

// ---------------------------------------------------------------------------------------------------
// The view

ChatMessageListView::ChatMessageListView(QWidget *parent) : QListView(parent) {
  setObjectName(u"chatMessages"_s);
  // bottomGap and both distances are pixel counts, so the bar must move by pixels and not by whole
  // rows.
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
  spinner = new QTimer(this);
  spinner->setInterval(40);
  connect(spinner, &QTimer::timeout, this, [this] {
    // Row 0 is enough, as setMessages puts the loading row first. paintEvent decides when this
    // timer runs.
    if (model() && model()->rowCount() > 0) viewport()->update(visualRect(model()->index(0, 0)));
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Scrolling by hand or by animation sets the distance to keep. The move that rangeChanged
    // makes itself must not count, or it would overwrite the gap being restored.
    if (!restoring) bottomGap = verticalScrollBar()->maximum() - value;
    emit scrolled();
  });
}

// A row scrolling into or out of view causes a paint, so this is where the spinner is switched.
// With no loading row on screen, or with motion off, it stops, and an idle chat is not repainted
// 25 times a second.
void ChatMessageListView::paintEvent(QPaintEvent *event) {
  QListView::paintEvent(event);
  const auto *rows = qobject_cast<const ChatMessageListModel *>(model());
  const bool loadingShown = rows && rows->isLoadMoreRow(0) && kit::Motion::enabled() &&
                            visualRect(rows->index(0, 0)).intersects(viewport()->rect());
  if (loadingShown && !spinner->isActive()) spinner->start();
  if (!loadingShown) spinner->stop();
}

void ChatMessageListView::setModel(QAbstractItemModel *rows) {
  QListView::setModel(rows);
  // A changed row may have changed its height: the view measures rows again only when told.
  if (rows)
    connect(rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &first) {
      if (QAbstractItemDelegate *d = itemDelegate()) emit d->sizeHintChanged(first);
    });
}

// At value 700 of 1000 the gap is 300; when older rows raise the maximum to 1800, the value
// becomes 1500 and the same messages stay on screen. A gap wider than the new range ends at 0, and
// is then read back from where the bar really stands.
void ChatMessageListView::rangeChanged(int, int max) {
  restoring = true;
  verticalScrollBar()->setValue(std::max(0, max - bottomGap));
  restoring = false;
  bottomGap = max - verticalScrollBar()->value();
  emit scrolled();
}

void ChatMessageListView::updateGeometries() {
  QListView::updateGeometries();
  // Like a reversed list, rows that do not fill the view sit at its bottom: the room goes above them.
  int content = 0;
  if (model() && model()->rowCount() > 0) {
    const QRect first = visualRect(model()->index(0, 0));
    const QRect last = visualRect(model()->index(model()->rowCount() - 1, 0));
    content = last.bottom() - first.top() + 1;
  }
  // The viewport has already lost topRoom to the margin, so it is added back to get the full
  // height. With 600 pixels and 200 of content the room is 400; the next pass sees 200 + 400 - 200
  // and finds 400 again.
  const int room = std::max(0, viewport()->height() + topRoom - content);
  // Setting the margins resizes the viewport and leads back into this method, so they are touched
  // only on a change; that ends the recursion.
  if (room != topRoom) {
    topRoom = room;
    setViewportMargins(0, room, 0, 0);
  }
  emit geometriesUpdated();
}

void ChatMessageListView::resizeEvent(QResizeEvent *event) {
  // The base class may move the scroll bar while it resizes, which would change the gap. The old
  // value is put back so that later range changes still keep the distance from before the resize.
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
  // visualRect is relative to the viewport, so the scroll value is added. At value 500, a row
  // centred at 900 in a view 600 high gives 500 + 900 - 300 = 1100. Rows near either end are
  // clamped to what the bar can reach.
  const int target = std::clamp(bar->value() + r.center().y() - viewport()->height() / 2, bar->minimum(), bar->maximum());
  if (centring) centring->stop();
  if (!kit::Motion::enabled()) {
    bar->setValue(target);
    return;
  }
  if (!centring) {
    centring = new QVariantAnimation(this);
    centring->setDuration(240);
    centring->setEasingCurve(QEasingCurve::OutCubic);
    connect(centring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(v.toInt()); });
  }
  // The start is read afresh, so a second call during a run goes on from where the first had got
  // to.
  centring->setStartValue(bar->value());
  centring->setEndValue(target);
  centring->start();
}

QList<int> ChatMessageListView::mostlyVisibleRows() const {
  QList<int> rows;
  if (!model() || model()->rowCount() == 0) return rows;
  const QRect area = viewport()->rect();
  QModelIndex at = indexAt(QPoint(1, area.top()));
  // Starting at the row under the top edge keeps the cost to the rows on screen. If the point hits
  // no row, the walk starts from the oldest.
  int row = at.isValid() ? at.row() : 0;
  for (; row < model()->rowCount(); ++row) {
    const QRect r = visualRect(model()->index(row, 0));
    if (r.top() > area.bottom()) break;
    if (r.height() <= 0) continue;
    const int seen = r.intersected(area).height();
    // Strictly more than half: of a row 80 pixels high, 41 visible pixels count and 40 do not.
    if (seen * 2 > r.height()) rows << row;
  }
  return rows;
}

void ChatMessageListView::contextMenuEvent(QContextMenuEvent *event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  emit rowContextRequested(index.row(), event->globalPos());
}

void ChatMessageListView::mouseReleaseEvent(QMouseEvent *event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return;
  // The position is sent relative to the row, so a receiver has to add the row's top left before
  // comparing it with view coordinates.
  emit rowActivated(index.row(), event->position().toPoint() - visualRect(index).topLeft());
}
