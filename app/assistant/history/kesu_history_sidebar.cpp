/*
 * Shows the saved conversations beside the chat and turns clicks on them into signals.
 * setConversations() resets the model and swaps the list for a placeholder when there is nothing
 * to show; the delegate then reads title, time and open state through the model's roles and draws
 * each row by hand. The close mark is no widget: closeRect() alone decides where it sits, for
 * painting and for hit testing alike. A mouse release in the list's viewport passes through
 * eventFilter() to rowPressed(), which only emits a delete or open request and leaves the data as
 * it is.
 */
#include "app/assistant/history/kesu_history_sidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/assistant/kesu_avatar.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace history_sidebar_detail {

// The theme sets fonts in pixels or in points; either way a font `factor` times the size.
QFont scaledFont(QFont f, double factor) {
  // Qt reports -1 for the unit a font was not set in, so one branch applies. Pixel sizes are whole
  // numbers: 14 at 0.85 is 11.9, plus 0.5 is 12.4, cut to 12. The floor of 1 is there because Qt
  // refuses a size of 0.
  if (f.pixelSize() > 0)
    f.setPixelSize(std::max(1, int(f.pixelSize() * factor + 0.5)));
  else if (f.pointSizeF() > 0)
    f.setPointSizeF(f.pointSizeF() * factor);
  return f;
}

QLabel *sectionHeading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont f = scaledFont(label->font(), 0.8);
  f.setBold(true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  label->setFont(f);
  return label;
}

QFrame *divider(QWidget *parent) {
  auto *line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

const QStringList &tips() {
  static const QStringList all{u"Be specific for sharper answers"_s, u"Attach a PDF for document analysis"_s,
                               u"Turn on location for local Nigerian context"_s,
                               u"Try Write, Summarize, Translate, Learn, Business, or your Planner"_s,
                               u"Ask follow-up questions any time"_s};
  return all;
}

}  // namespace history_sidebar_detail

using namespace history_sidebar_detail;

// Rows and open id change inside one reset, so a view never pairs the new list with the old open
// row.
void KesuHistoryModel::setConversations(const QList<AiConversation> &conversations, const QString &openId) {
  beginResetModel();
  rows = conversations;
  open = openId;
  endResetModel();
}

QVariant KesuHistoryModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= rows.size()) return {};
  const AiConversation &c = rows.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
      return c.title;
    // The delegate paints the time itself, so a screen reader learns it only from here: "Exam
    // plan. 5m ago".
    case Qt::AccessibleTextRole:
      return c.title + u". "_s + KesuHistoryTileDelegate::relativeTime(c.updatedAt, kit::Clock::now());
    case TimeRole:
      return c.updatedAt;
    case OpenRole:
      return c.id == open;
    case IdRole:
      return c.id;
    default:
      return {};
  }
}

QColor KesuHistoryTileDelegate::brand(bool dark) { return dark ? QColor(0xFF007AAE) : QColor(0xFF006D9C); }

QString KesuHistoryTileDelegate::relativeTime(const QDateTime &time, const QDateTime &now) {
  // Negative when the time lies ahead of now, and 0 when either time is invalid; both end up as
  // "Just now".
  const qint64 seconds = time.secsTo(now);
  if (seconds < 60) return u"Just now"_s;
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return QString::number(minutes) + u"m ago"_s;
  const qint64 hours = minutes / 60;
  if (hours < 24) return QString::number(hours) + u"h ago"_s;
  const qint64 days = hours / 24;
  // Counts elapsed hours, not calendar days: 24 to 47 hours give "Yesterday", 48 hours give "2d
  // ago".
  if (days < 2) return u"Yesterday"_s;
  if (days < 7) return QString::number(days) + u"d ago"_s;
  const QDate d = time.date();
  return u"%1/%2/%3"_s.arg(d.month()).arg(d.day()).arg(d.year());
}

// Takes the full row rectangle, not the inset one that paint() tints. A row 300 wide and 56 high
// at the origin has right() 299, which puts the mark's box at x 267, y 16.
QRect KesuHistoryTileDelegate::closeRect(const QRect &row) {
  return {row.right() - 8 - 24, row.top() + (row.height() - 24) / 2, 24, 24};
}

// The height must stay the same for every row, because the list is told that its items are
// uniform.
QSize KesuHistoryTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
  return {option.rect.width(), rowHeight};
}

void KesuHistoryTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const kit::ThemeData &theme = kit::theme();
  const QColor accent = brand(theme.isDark());
  const bool open = index.data(KesuHistoryModel::OpenRole).toBool();
  // The tint stops 2 pixels short at top and bottom, which leaves a gap of 4 between neighbouring
  // rows.
  const QRect row = option.rect.adjusted(4, 2, -4, -2);
  // The view hands the same painter to row after row, so pen, brush, font and hints have to be put
  // back at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (open || (option.state & QStyle::State_MouseOver)) {
    QColor tint = accent;
    tint.setAlphaF(open ? 0.12 : 0.05);
    painter->setPen(Qt::NoPen);
    painter->setBrush(tint);
    painter->drawRoundedRect(row, 12, 12);
  }
  const QColor ink = theme.colors.onSurface;
  const QColor muted = theme.colors.onSurfaceVariant;
  const QRect icon(row.left() + 10, row.top() + (row.height() - 20) / 2, 20, 20);
  painter->drawPixmap(icon, kit::Icons::pixmap(u"chat_bubble_outline"_s, open ? accent : muted, 20,
                                                  painter->device()->devicePixelRatioF()));
  const QRect close = closeRect(option.rect);
  // The text starts 12 past the icon's right() and ends 6 before the close box. In a row 300 wide
  // the icon's right() is 33 and the box starts at 267, so the text runs from 45 for 216 pixels.
  const QRect text(icon.right() + 12, row.top() + 8, close.left() - icon.right() - 18, row.height() - 16);
  QFont titleFont = option.font;
  titleFont.setWeight(open ? QFont::Bold : QFont::Medium);
  painter->setFont(titleFont);
  painter->setPen(open ? accent : ink);
  // Measured with the weight that is drawn: the bold title of the open row is wider and has to be
  // cut sooner.
  const QFontMetrics titleMetrics(titleFont);
  const QString title = titleMetrics.elidedText(index.data(KesuHistoryModel::TitleRole).toString(), Qt::ElideRight, text.width());
  painter->drawText(QRect(text.left(), text.top(), text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
  const QFont small = scaledFont(option.font, 0.85);
  painter->setFont(small);
  painter->setPen(muted);
  // Worked out at paint time from the stored date, so the model holds no text that ages.
  const QString when = relativeTime(index.data(KesuHistoryModel::TimeRole).toDateTime(), kit::Clock::now());
  painter->drawText(QRect(text.left(), text.top() + titleMetrics.height() + 2, text.width(), QFontMetrics(small).height()),
                    Qt::AlignLeft | Qt::AlignVCenter, when);
  // The 24 pixel box less 4 on each side is the 16 pixel picture, so the clickable area is larger
  // than the visible mark.
  painter->drawPixmap(close.adjusted(4, 4, -4, -4), kit::Icons::pixmap(u"close"_s, muted, 16, painter->device()->devicePixelRatioF()));
  painter->restore();
}

KesuHistorySidebar::KesuHistorySidebar(QWidget *parent) : QWidget(parent) {
  setObjectName(u"kesuHistorySidebar"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);

  auto *header = new QHBoxLayout;
  header->addWidget(new KesuAvatar(28, false, this));
  header->addWidget(sectionHeading(u"KESU"_s, this));
  header->addStretch(1);
  column->addLayout(header);

  newChat = new QPushButton(u"New chat"_s, this);
  newChat->setObjectName(u"historyNewChat"_s);
  kit::Icons::showThemed(newChat, kit::ThemedIcon(u"add"_s, &kit::ColorScheme::onPrimary, 20));
  newChat->setProperty("filled", true);
  newChat->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(newChat, &QPushButton::clicked, this, &KesuHistorySidebar::newChatRequested);
  column->addWidget(newChat);

  column->addWidget(divider(this));
  column->addWidget(sectionHeading(u"HISTORY"_s, this));
  rows = new QListView(this);
  rows->setObjectName(u"historyList"_s);
  // The view does not take ownership; the model is a member of the sidebar.
  rows->setModel(&model);
  rows->setItemDelegate(new KesuHistoryTileDelegate(rows));
  rows->setFrameShape(QFrame::NoFrame);
  rows->setMouseTracking(true);
  rows->setUniformItemSizes(true);
  // The highlighted row comes from OpenRole, so the view's own selection is switched off.
  rows->setSelectionMode(QAbstractItemView::NoSelection);
  rows->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  rows->viewport()->setAutoFillBackground(false);
  // Mouse events of a scroll area arrive at its viewport, so a filter on the list itself would
  // miss them.
  rows->viewport()->installEventFilter(this);
  column->addWidget(rows, 1);
  empty = new QLabel(u"Your conversations with Kesu will appear here."_s, this);
  empty->setObjectName(u"historyEmpty"_s);
  empty->setWordWrap(true);
  column->addWidget(empty);
  // While the list is visible its stretch of 1 takes the spare height. When it is hidden this
  // spacer takes it instead, keeping the placeholder under its heading and the tips at the bottom.
  column->addStretch(0);

  column->addWidget(divider(this));
  column->addWidget(sectionHeading(u"TIPS"_s, this));
  for (const QString &tip : tips()) {
    auto *line = new QLabel(u"\u203A  "_s + tip, this);
    line->setWordWrap(true);
    line->setObjectName(u"historyTip"_s);
    column->addWidget(line);
  }
  // Comes after both widgets exist. Without it the list and the placeholder would both show until
  // the first real call.
  setConversations({}, {});
}

void KesuHistorySidebar::setConversations(const QList<AiConversation> &conversations, const QString &openId) {
  model.setConversations(conversations, openId);
  rows->setVisible(!conversations.isEmpty());
  empty->setVisible(conversations.isEmpty());
}

// The result moves as the list scrolls, so fetch it again rather than keep it.
QRect KesuHistorySidebar::rowRect(int row) const { return rows->visualRect(model.index(row)); }

QRect KesuHistorySidebar::closeMarkRect(int row) const { return KesuHistoryTileDelegate::closeRect(rowRect(row)); }

bool KesuHistorySidebar::eventFilter(QObject *watched, QEvent *event) {
  if (watched == rows->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() == Qt::LeftButton) {
      // The event's position, indexAt() and visualRect() all use viewport coordinates, so nothing
      // needs mapping.
      const QModelIndex index = rows->indexAt(mouse->position().toPoint());
      if (index.isValid()) {
        rowPressed(index, mouse->position().toPoint());
        // Swallows the release, so the view does not handle the same click as well. Other buttons
        // and releases below the last row go on as usual.
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void KesuHistorySidebar::rowPressed(const QModelIndex &index, const QPoint &at) {
  // A copy, not a reference: a slot may call setConversations() while the signal is being
  // delivered, which would replace the list under it.
  const AiConversation conversation = model.conversations().at(index.row());
  if (KesuHistoryTileDelegate::closeRect(rows->visualRect(index)).contains(at))
    emit deleteRequested(conversation.id);
  else
    emit openRequested(conversation);
}
