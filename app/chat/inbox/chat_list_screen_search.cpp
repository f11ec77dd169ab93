/*
 * Finds chats, people and messages for a typed phrase, in two forms: a search block inside the
 * inbox and a full search page. Typed text goes from the field to ChatService, the answers go into
 * list models, and delegates paint the rows. Searches run as coroutines that can outlive their
 * widget, so they hold a QPointer to it and drop an answer the user has typed past: the inline
 * search compares the text with `current`, the page compares a counter. Both forms show message
 * hits in a MessageHitsSection and open one through openChatMessageHit. The lists sit in a column
 * at a fixed height, so a model is filled before its list is measured.
 */
#include "app/chat/inbox/chat_list_screen_search.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/inbox/chat_list_screen.h"
#include "app/common/errors/error_handler.h"
#include "app/common/text/display_text.h"
#include "app/common/app_loading_states.h"
#include "app/people/user_avatar.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/theme.h"

using namespace std::chrono_literals;

// Cuts the text into lit and unlit runs that, joined, give the text back in its own case. Matches
// don't overlap, since the search goes on after the end of the last one. For "Hello hell" and the
// query "hell" the runs are "Hell" lit, "o " unlit, "hell" lit. An empty text with a non-blank
// query gives no runs.
QList<HighlightRun> highlightPhrase(const QString &text, const QString &query) {
  const QString phrase = query.trimmed().toLower();
  // A blank query has to leave here: an empty phrase is found at every position and has length 0,
  // so the loop below would never move forward.
  if (phrase.isEmpty()) return {{text, false}};
  const QString lower = text.toLower();
  // Lower-casing keeps the length for the scripts searched here; cut safely when it does not.
  QList<HighlightRun> runs;
  qsizetype start = 0;
  while (start < text.size()) {
    const qsizetype at = lower.indexOf(phrase, start);
    if (at < 0 || at >= text.size()) break;
    if (at > start) runs.push_back({text.mid(start, at - start), false});
    runs.push_back({text.mid(at, phrase.size()), true});
    start = at + phrase.size();
  }
  // The rest after the last match, or the whole text when nothing matched.
  if (start < text.size()) runs.push_back({text.mid(start), false});
  return runs;
}

// The time is turned to local time before its date is compared, so "today" is the user's day. A
// hit from 09:05 today reads "09:05", one from an earlier day "3 Mar". The month is in English
// whatever the system's language.
QString messageHitTime(const QDateTime &time) {
  const QDateTime local = time.toLocalTime();
  if (local.date() == kit::Clock::now().date()) return local.toString(QStringLiteral("HH:mm"));
  return QLocale(QLocale::English).toString(local, QStringLiteral("d MMM"));
}

// Opens the conversation at the message that was hit. The service and the hit are taken by value
// because the coroutine still needs them after the caller has returned. `busy`, when given, is
// called with true at the start and with false on both ways out, so a caller can lock its rows in
// between.
kit::Task<void> openChatMessageHit(QWidget *context, ChatService service, ChatMessageHit hit, bool duringCall,
                                   std::function<void(bool)> busy) {
  // Becomes null if the widget is destroyed while the person is being read; it is tested again
  // before each use after the wait.
  QPointer<QWidget> alive(context);
  if (busy) busy(true);
  std::optional<UserModel> person;
  // Only a one-to-one hit with a known other user needs a read. A group goes straight to the
  // record built below.
  if (!hit.isGroup && !hit.otherUid.isEmpty()) {
    try {
      auto read = service.getUser(hit.otherUid);
      person = co_await read;
    } catch (...) {
      // The conversation still opens, with a stand-in for the person.
    }
  }
  // Reached for groups, for a hit without another user, and when the read failed or found nobody.
  // A group's record carries the chat id as its uid, and the hit's title serves as the name in
  // each case.
  if (!person) {
    const QString now = kit::isoUtc(kit::Clock::nowUtc());
    person = UserModel::fromMap({{"uid", hit.isGroup ? hit.chatId : hit.otherUid},
                                 {"displayName", hit.title},
                                 {"email", QString()},
                                 {"lastSeen", now},
                                 {"createdAt", now}});
  }
  // The widget went away during the read, so there is nothing to push the conversation on; `busy`
  // is still released.
  if (!alive) {
    if (busy) busy(false);
    co_return;
  }
  try {
    // Thrown inside the try so that a missing navigator ends in the same message as a failing
    // openConversation.
    if (!kit::Navigator::of(alive)) throw kit::UserError(QStringLiteral("Could not open that chat."));
    ChatListScreen::openConversation(alive, hit.chatId, *person, hit.isGroup, duringCall, hit.messageId);
  } catch (...) {
    ShowOptions options;
    options.message = QStringLiteral("Could not open that chat.");
    if (alive) ErrorHandler::show(alive, std::current_exception(), options);
  }
  if (busy) busy(false);
}

namespace {

// A row whose title may carry the verified mark (its model's VerifiedRole).
class VerifiedRowDelegate : public kit::ui::RowDelegate {
 public:
  using kit::ui::RowDelegate::RowDelegate;
  // The width reserved here and the width returned by paintAfterTitle must agree: 18 is the 14
  // pixel mark plus a gap of 4. If only one is changed, what follows the title no longer lines up
  // with the mark.
  int afterTitleWidth(const QModelIndex &index) const override {
    // SearchResultsModel answers this same role number, which is why one delegate base serves both
    // the people and the conversation rows.
    return index.data(SearchPeopleModel::VerifiedRole).toBool() ? 18 : 0;
  }
  int paintAfterTitle(QPainter &p, const QRect &room, const QStyleOptionViewItem &option,
                      const QModelIndex &index) const override {
    if (!index.data(SearchPeopleModel::VerifiedRole).toBool()) return 0;
    paintVerifiedMark(p, QRectF(room.left(), room.center().y() - 7, 14, 14), option.palette);
    return 18;
  }
};

// Initials, icons and their discs take the link colour: an item view's highlight is its selection tint,
// which in the dark theme is a dark teal that nothing drawn in it can be read on.
QColor searchInk(const QPalette &pal) { return pal.color(kit::ui::RowDelegate::actionRole); }
// The ink at 16 % opacity, so the row's background shows through and the initials or icon in full
// ink stand out on it.
QColor searchDisc(const QPalette &pal) {
  QColor disc = searchInk(pal);
  disc.setAlphaF(0.16);
  return disc;
}

// Leaves the painter with its own font, pen and brush, so a caller that goes on painting sets
// these again or restores the painter.
void paintGroupAvatar(QPainter &p, const QRect &box, const QPalette &pal) {
  p.setPen(Qt::NoPen);
  p.setBrush(searchDisc(pal));
  p.drawEllipse(box);
  p.setFont(kit::Icons::font(box.height() / 2));
  p.setPen(searchInk(pal));
  p.drawText(box, Qt::AlignCenter, kit::Icons::glyph(QStringLiteral("groups")));
}

// Draws in a box 24 wide that ends `padding` before the row's right edge, over the full row
// height, so that the icon is centred vertically. The painter's state is put back.
void paintTrailingIcon(QPainter &p, const QRect &row, int padding, const QString &name, const QPalette &pal) {
  const QString glyph = kit::Icons::glyph(name);
  if (glyph.isEmpty()) return;
  p.save();
  p.setFont(kit::Icons::font(22));
  p.setPen(searchInk(pal));
  p.drawText(QRect(row.right() - padding - 24, row.top(), 24, row.height()), Qt::AlignCenter, glyph);
  p.restore();
}

// A person: avatar, name (and a verified mark), a second line, and at the right an icon, or a ring
// while a chat is being opened.
class SearchPersonDelegate : public VerifiedRowDelegate {
 public:
  // The avatar's box is twice the radius: a radius of 20 gives a leading size of 40.
  SearchPersonDelegate(const QString &icon, int radius, int padding, QObject *parent)
      : VerifiedRowDelegate(parent), iconName(icon) {
    leadingSize = 2 * radius;
    verticalPadding = padding;
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    kit::ui::RowDelegate::paint(p, option, index);
    // Qt::UserRole + 100 is the busy flag that SearchPeopleModel::data answers from `opening`. The
    // number is repeated here, in content() and in the model, and the three must stay equal. While
    // it is set the icon is left out, because the ring takes its place.
    if (!index.data(Qt::UserRole + 100).toBool())
      paintTrailingIcon(*p, option.rect, horizontalPadding, iconName, option.palette);
  }

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    kit::ui::RowContent row;
    row.title = index.data(Qt::DisplayRole).toString();
    row.subtitle = index.data(SearchPeopleModel::SubtitleRole).toString();
    row.busy = index.data(Qt::UserRole + 100).toBool();
    if (!row.busy) row.trailing = QStringLiteral("      ");  // room for the icon
    return row;
  }
  void paintLeading(QPainter &p, const QRect &box, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const override {
    // The person is fetched from the model itself, not through a role, so the view must sit
    // directly on a SearchPeopleModel. With a proxy model in between, the cast gives null and no
    // avatar is drawn.
    const auto *model = qobject_cast<const SearchPeopleModel *>(index.model());
    if (!model) return;
    UserAvatar::paint(p, box, model->people().value(index.row()), QStringLiteral("?"), option.palette);
  }

 private:
  QString iconName;
};

// A message hit: avatar, bold title and time, and up to two lines of the snippet with the query lit.
class MessageHitDelegate : public kit::ui::RowDelegate {
 public:
  explicit MessageHitDelegate(QObject *parent) : kit::ui::RowDelegate(parent) {
    leadingSize = 40;
    verticalPadding = 8;
  }

  // The height is the same for a short and a long snippet: title, a gap of 4, and two text lines,
  // or the avatar if that is taller, plus the padding. With a title height of 20 and a line
  // spacing of 20 that is 20 + 4 + 40 = 64, and 64 + 16 = 80 for the row. The gap of 4 must match
  // the snippet's origin in paint().
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
    const kit::ThemeData &t = kit::theme();
    const int text = QFontMetrics(t.font(t.text.titleSmall)).height() + 4 +
                     2 * QFontMetrics(t.font(t.text.bodyMedium)).lineSpacing();
    return {option.rect.width(), std::max(leadingSize, text) + 2 * verticalPadding};
  }

  // Paints the whole row itself without calling the base class, so hover shading, avatar and texts
  // are all drawn here. The save at the top and the restore at the end keep fonts and pens from
  // reaching the next row.
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const kit::ThemeData &t = kit::theme();
    const QPalette &pal = option.palette;
    const QRect r = option.rect.adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver) p->fillRect(option.rect, pal.color(QPalette::AlternateBase));
    const QRect avatar(r.left(), r.top(), leadingSize, leadingSize);
    const QString title = index.data(Qt::DisplayRole).toString();
    if (index.data(MessageHitsModel::GroupRole).toBool()) {
      paintGroupAvatar(*p, avatar, pal);
    } else {
      p->setPen(Qt::NoPen);
      p->setBrush(searchDisc(pal));
      p->drawEllipse(avatar);
      QFont f = t.font(t.text.titleSmall);
      f.setBold(true);
      p->setFont(f);
      p->setPen(searchInk(pal));
      p->drawText(avatar, Qt::AlignCenter, initialOf(title));
    }
    const int left = avatar.right() + 12;
    // Held at 0 or above, because a very narrow row would otherwise give the text layout a
    // negative width.
    const int width = std::max(0, r.right() - left);
    const QFont small = t.font(t.text.bodySmall);
    const QString time = index.data(MessageHitsModel::TimeRole).toString();
    // The time is measured first and is never shortened; the title gets what is left. With a width
    // of 300 and a time of 40, the title is cut to 300 - 40 - 8 = 252.
    const int timeWidth = QFontMetrics(small).horizontalAdvance(time);
    QFont titleFont = t.font(t.text.titleSmall);
    titleFont.setBold(true);
    const int titleHeight = QFontMetrics(titleFont).height();
    p->setFont(titleFont);
    p->setPen(pal.color(QPalette::Text));
    p->drawText(QRect(left, r.top(), width - timeWidth - 8, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, std::max(0, width - timeWidth - 8)));
    p->setFont(small);
    p->setPen(pal.color(QPalette::PlaceholderText));
    p->drawText(QRect(r.right() - timeWidth, r.top(), timeWidth, titleHeight), Qt::AlignRight | Qt::AlignVCenter, time);

    // The snippet, the query's matches extra-bold in the primary colour, at most two lines.
    const auto *model = qobject_cast<const MessageHitsModel *>(index.model());
    // Line breaks and repeated blanks become single spaces before anything is measured. Matching,
    // layout and the cut test below all use this one string, so their positions agree.
    const QString snippet = index.data(MessageHitsModel::SnippetRole).toString().simplified();
    const QFont body = t.font(t.text.bodyMedium);
    QList<QTextLayout::FormatRange> formats;
    // Running offset of the current run in the snippet. For the runs "Hell", "o ", "hell" the lit
    // ranges start at 0 and 6, each with length 4. Unlit runs must advance it too.
    int at = 0;
    for (const HighlightRun &run : highlightPhrase(snippet, model ? model->query() : QString())) {
      if (run.highlighted) {
        QTextLayout::FormatRange range;
        range.start = at;
        range.length = int(run.text.size());
        range.format.setFontWeight(QFont::ExtraBold);
        range.format.setForeground(searchInk(pal));
        formats << range;
      }
      at += int(run.text.size());
    }
    const QString ellipsis = QString(QChar(0x2026));
    const int ellipsisWidth = QFontMetrics(body).horizontalAdvance(ellipsis);
    // Lays out at most two lines, one under the other. With `cutSecond` the second line is
    // narrower by the width of the ellipsis, so the words wrap early enough to leave room for it.
    auto layOut = [&](QTextLayout &layout, bool cutSecond) {
      layout.setFont(body);
      layout.setFormats(formats);
      layout.beginLayout();
      qreal y = 0;
      for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(i == 1 && cutSecond ? width - ellipsisWidth : width);
        line.setPosition(QPointF(0, y));
        y += line.height();
      }
      layout.endLayout();
    };
    QTextLayout layout(snippet);
    layOut(layout, false);
    // Two lines were made and the second ends before the text does. If line two starts at 45 and
    // is 43 long, it ends at 88, and a snippet of 120 characters is cut.
    const bool cut = layout.lineCount() == 2 && layout.lineAt(1).textStart() + layout.lineAt(1).textLength() < snippet.size();
    // Whether the text overflows is only known after a full-width layout, so an overflowing
    // snippet is laid out a second time with the narrower second line. A snippet that fits keeps
    // the first layout and its full width.
    QTextLayout shown(snippet);
    if (cut) layOut(shown, true);
    QTextLayout &final = cut ? shown : layout;
    p->setPen(pal.color(QPalette::PlaceholderText));
    const QPointF origin(left, r.top() + titleHeight + 4);
    final.draw(p, origin);
    if (cut && final.lineCount() == 2) {
      const QTextLine last = final.lineAt(1);
      p->setFont(body);
      // The ellipsis goes right behind the last painted glyph, not at the line's right edge.
      // Drawing at a point takes the baseline, hence the line's top plus its ascent.
      p->drawText(QPointF(origin.x() + last.naturalTextWidth(), origin.y() + last.y() + last.ascent()), ellipsis);
    }
    p->restore();
  }

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    return {index.data(Qt::DisplayRole).toString(), index.data(MessageHitsModel::SnippetRole).toString(), {}, {}, false};
  }
};

// A list that shows every row without scrolling, for lists inside a scrolling page.
void fitListHeight(QListView *list, int cap) {
  // Adds up the delegate's height for each row, so the model must already hold the new rows when
  // this is called.
  int height = 0;
  for (int i = 0; i < list->model()->rowCount(); ++i) height += list->sizeHintForRow(i);
  height += 2 * list->frameWidth();
  // A cap of 0 means no limit. Five rows of 80 make 400: with a cap of 320 the list is 320 high
  // and scrolls, without one it is 400 and the page around it has to scroll.
  list->setFixedHeight(cap > 0 ? std::min(height, cap) : height);
}

// Builds a list owned by `parent`. The caller still has to set model and delegate and to fix the
// height with fitListHeight. The sideways scroll bar is off in both forms, the vertical one only
// where the page does the scrolling.
QListView *searchList(QWidget *parent, const QString &name, bool scrolls) {
  auto *list = new QListView(parent);
  list->setObjectName(name);
  list->setFrameShape(QFrame::NoFrame);
  list->setMouseTracking(true);
  list->setUniformItemSizes(false);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  if (!scrolls) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return list;
}

QLabel *mutedLabel(QWidget *parent, const QString &name) {
  auto *label = new QLabel(parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  label->setContentsMargins(16, 4, 16, 4);
  return label;
}

}  // namespace

// The flag picks one of two presentations for the same people. With contacts: name or else e-mail,
// phone and e-mail below, and the verified mark. Without: the fallback-protected name, "@username"
// below, and no mark.
SearchPeopleModel::SearchPeopleModel(bool subtitleWithContacts, QObject *parent)
    : QAbstractListModel(parent), contacts(subtitleWithContacts) {}

void SearchPeopleModel::setPeople(const QList<UserModel> &people) {
  beginResetModel();
  list = people;
  endResetModel();
}

// One flag for the whole list: while a chat is being opened, all rows show as busy. An unchanged
// value emits nothing.
void SearchPeopleModel::setBusy(bool on) {
  if (opening == on) return;
  opening = on;
  // An empty list has no first or last index to report, so the signal is skipped.
  if (!list.isEmpty()) emit dataChanged(index(0), index(int(list.size()) - 1));
}

int SearchPeopleModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(list.size()); }

QVariant SearchPeopleModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= list.size()) return {};
  const UserModel &person = list.at(index.row());
  switch (role) {
    case Qt::DisplayRole:
      // The page lists a nameless person under their e-mail; the inline search under the safe name.
      if (contacts) return person.displayName.isEmpty() ? person.email : person.displayName;
      return safeDisplayNameOrFallback(person.displayName);
    case SubtitleRole: {
      if (contacts) {
        // Trimmed only to decide whether there is a number; a number that is shown appears as it
        // was stored. Without one the line is the e-mail alone.
        const QString phone = person.phoneNumber.value_or(QString()).trimmed();
        return phone.isEmpty() ? person.email : person.phoneNumber.value_or(QString()) + QStringLiteral(" • ") + person.email;
      }
      const QString name = person.username.value_or(QString()).trimmed();
      return name.isEmpty() ? QString() : QStringLiteral("@") + name;
    }
    case UsernameRole: return person.username.value_or(QString());
    case VerifiedRole: return contacts && person.userVerified;
    case Qt::UserRole + 100: return opening;
    case Qt::AccessibleTextRole: return safeDisplayNameOrFallback(person.displayName);
    default: return {};
  }
}

MessageHitsModel::MessageHitsModel(QObject *parent) : QAbstractListModel(parent) {}

// Hits and query change inside one reset, so a repaint can't light the new phrase in old rows.
void MessageHitsModel::setHits(const QList<ChatMessageHit> &hits, const QString &query) {
  beginResetModel();
  list = hits;
  phrase = query;
  endResetModel();
}

int MessageHitsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(list.size()); }

QVariant MessageHitsModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= list.size()) return {};
  const ChatMessageHit &hit = list.at(index.row());
  switch (role) {
    case Qt::DisplayRole: return hit.title;
    case SnippetRole: return hit.snippet;
    // Worked out each time it is asked for, so a row repainted after midnight changes from the
    // time to the date.
    case TimeRole: return messageHitTime(hit.timestamp);
    case GroupRole: return hit.isGroup;
    case Qt::AccessibleTextRole: return hit.title + QStringLiteral(": ") + hit.snippet;
    default: return {};
  }
}

MessageHitsSection::MessageHitsSection(bool scrollable, std::function<void(const ChatMessageHit &)> open,
                                       QWidget *parent)
    : QWidget(parent), scrolls(scrollable), openHit(std::move(open)) {
  setObjectName(QStringLiteral("messageHits"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(2);
  auto *top = new QHBoxLayout;
  top->setContentsMargins(16, 4, 16, 0);
  header = new QLabel(this);
  header->setObjectName(QStringLiteral("messageHitsHeader"));
  QFont f = header->font();
  f.setBold(true);
  // A font set in pixels reports a point size of -1, so the size is scaled in whichever unit the
  // font uses: 10 points become 8.5, 13 pixels become 11.
  if (f.pointSizeF() > 0) {
    f.setPointSizeF(f.pointSizeF() * 0.85);
  } else if (f.pixelSize() > 0) {
    f.setPixelSize(std::max(1, int(f.pixelSize() * 0.85)));
  }
  header->setFont(f);
  header->setForegroundRole(QPalette::PlaceholderText);
  ring = new kit::ProgressRing(this);
  ring->setDiameter(14);
  top->addWidget(header);
  top->addWidget(ring);
  top->addStretch(1);
  layout->addLayout(top);
  state = mutedLabel(this, QStringLiteral("messageHitsState"));
  layout->addWidget(state);
  list = searchList(this, QStringLiteral("messageHitList"), scrolls);
  model = new MessageHitsModel(this);
  list->setModel(model);
  list->setItemDelegate(new MessageHitDelegate(list));
  connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
    // Clicks are dropped while a conversation is being opened, and when the index no longer lies
    // within the current hits.
    if (busyNow || !openHit || index.row() >= model->hits().size()) return;
    openHit(model->hits().at(index.row()));
  });
  layout->addWidget(list);
  truncatedNote = mutedLabel(this, QStringLiteral("messageHitsTruncated"));
  truncatedNote->setText(QStringLiteral("Recent chats only - older messages are not searched yet."));
  layout->addWidget(truncatedNote);
  // Brings the labels, ring and list to a defined empty state before the first real results.
  show({}, {}, false, false, std::nullopt, false);
}

// Sets the whole section from its arguments; nothing from an earlier call has to be cleared first.
// The name hides QWidget::show() for this class, so the owners make the section appear with
// setVisible().
void MessageHitsSection::show(const QString &query, const QList<ChatMessageHit> &hits, bool loading, bool truncated,
                              const std::optional<QString> &error, bool busy) {
  busyNow = busy;
  header->setText(hits.isEmpty() ? QStringLiteral("MESSAGES") : QStringLiteral("MESSAGES  %1").arg(hits.size()));
  ring->setVisible(loading);
  // An error comes before the "No messages" line, and that line waits until loading is over, so it
  // does not appear while an answer is still due.
  if (error) {
    state->setText(*error);
    state->setVisible(true);
  } else if (hits.isEmpty() && !loading) {
    state->setText(QStringLiteral("No messages with \"%1\" in your recent chats.").arg(query));
    state->setVisible(true);
  } else {
    state->clear();
    state->setVisible(false);
  }
  // The model is reset only when the hits or the query differ, so a call that changes just the
  // busy flag leaves the rows alone. The query counts because it decides what is lit. The size
  // test comes first: this form of std::equal reads as many elements from the model's list as
  // `hits` has.
  if (model->hits().size() != hits.size() || model->query() != query ||
      !std::equal(hits.cbegin(), hits.cend(), model->hits().cbegin(),
                  [](const ChatMessageHit &a, const ChatMessageHit &b) {
                    return a.chatId == b.chatId && a.messageId == b.messageId && a.snippet == b.snippet;
                  }))
    model->setHits(hits, query);
  list->setVisible(!hits.isEmpty());
  list->setEnabled(!busy);
  // After the model update, because the height is taken from the rows it holds now.
  fitHeight();
  truncatedNote->setVisible(truncated && !hits.isEmpty());
}

// Inside the inbox the list scrolls by itself from 320 pixels on. On the search page it takes its
// full height, since the page scrolls.
void MessageHitsSection::fitHeight() { fitListHeight(list, scrolls ? 320 : 0); }

QString MessageHitsSection::headerText() const { return header->text(); }
// isVisibleTo(this) asks whether the label would show if the section did, so the answer does not
// depend on the section being on screen.
QString MessageHitsSection::stateText() const { return state->isVisibleTo(this) ? state->text() : QString(); }
QString MessageHitsSection::truncatedText() const {
  return truncatedNote->isVisibleTo(this) ? truncatedNote->text() : QString();
}
bool MessageHitsSection::loadingShown() const { return ring->isVisibleTo(this); }

// ---- Inline search ----

ChatsPeopleSearch::ChatsPeopleSearch(ChatService service, bool duringCall, QWidget *parent)
    : QWidget(parent), chatService(std::move(service)), fromCall(duringCall) {
  setObjectName(QStringLiteral("ChatsPeopleSearch"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(2);
  input = new QLineEdit(this);
  input->setObjectName(QStringLiteral("inboxSearchField"));
  input->setPlaceholderText(QStringLiteral("Search people, chats and messages"));
  const QColor muted = kit::theme().colors.onSurfaceVariant;
  input->addAction(kit::Icons::icon(QStringLiteral("search"), muted, 20), QLineEdit::LeadingPosition);
  QAction *clear = input->addAction(kit::Icons::icon(QStringLiteral("close"), muted, 20), QLineEdit::TrailingPosition);
  clear->setObjectName(QStringLiteral("clearSearch"));
  clear->setToolTip(QStringLiteral("Clear search"));
  clear->setVisible(false);
  // The search icon was added first, so it is the field's first action.
  QAction *lens = input->actions().value(0);
  // The icons are drawn in a fixed colour and do not follow the palette, so they are made anew
  // when the theme changes.
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [lens, clear] {
    const QColor shade = kit::theme().colors.onSurfaceVariant;
    if (lens) lens->setIcon(kit::Icons::icon(QStringLiteral("search"), shade, 20));
    clear->setIcon(kit::Icons::icon(QStringLiteral("close"), shade, 20));
  });
  connect(clear, &QAction::triggered, input, &QLineEdit::clear);
  // Every change counts, typed or set (clearing included).
  connect(input, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
    clear->setVisible(!text.trimmed().isEmpty());
    onChanged(text);
  });
  // The keyboard's search action asks at once; the answer counts only when the text has no spaces around it.
  connect(input, &QLineEdit::returnPressed, this, [this] { searchPeople(input->text()); });
  auto *fieldRow = new QHBoxLayout;
  fieldRow->setContentsMargins(12, 0, 12, 0);
  fieldRow->addWidget(input);
  layout->addLayout(fieldRow);

  peopleView = searchList(this, QStringLiteral("inboxPeopleList"), true);
  people = new SearchPeopleModel(false, this);
  peopleView->setModel(people);
  peopleView->setItemDelegate(new SearchPersonDelegate(QStringLiteral("chat_bubble_outline"), 20, 6, peopleView));
  // A tap that lands after the conversation has covered the inbox (the chat was found at once, before
  // the second tap of a double tap) opens nothing more.
  connect(peopleView, &QListView::clicked, this, [this](const QModelIndex &index) {
    if (!isVisible()) return;
    if (index.row() < people->people().size()) openChat(people->people().at(index.row()));
  });
  layout->addWidget(peopleView);
  noPeople = mutedLabel(this, QStringLiteral("noPeopleFound"));
  layout->addWidget(noPeople);
  hitsSection = new MessageHitsSection(
      true,
      [this](const ChatMessageHit &hit) {
        // One opening at a time: `openingNow` is set through the callback below and shared with
        // openChat, so a tap on a person blocks a tap on a message and the other way round.
        if (openingNow || !isVisible()) return;
        // The detached task can outlive this widget, and its callback runs even then, so the
        // callback holds a guarded pointer and not `this`.
        QPointer<ChatsPeopleSearch> alive(this);
        kit::detach(openChatMessageHit(this, chatService, hit, fromCall,
                                       [alive](bool on) {
                                         if (alive) alive->setOpening(on);
                                       }),
                    "ChatsPeopleSearch.openChatMessageHit");
      },
      this);
  layout->addWidget(hitsSection);

  // The timers pass on `current` as it is when they fire, not the text that started them.
  connect(&peopleTimer, &kit::Timer::timeout, this, [this] { searchPeople(current); });
  connect(&messageTimer, &kit::Timer::timeout, this, [this] { searchMessages(current); });
  refresh();
  loadSuggestions();
}

ChatsPeopleSearch::~ChatsPeopleSearch() {
  peopleTimer.stop();
  messageTimer.stop();
}

QString ChatsPeopleSearch::noPeopleText() const { return noPeople->isVisibleTo(this) ? noPeople->text() : QString(); }

// Loaded once, from the constructor. When the answer comes nothing is redrawn; the next change of
// the text is the first to use it.
void ChatsPeopleSearch::loadSuggestions() { kit::detach(runSuggestions(), "ChatsPeopleSearch._loadSuggestions"); }

kit::Task<void> ChatsPeopleSearch::runSuggestions() {
  QPointer<ChatsPeopleSearch> alive(this);
  try {
    auto ask = chatService.discoverUsers();
    QList<UserModel> found = co_await ask;
    if (alive) suggestions = found;
  } catch (...) {
    // No suggestions: the local matches stay empty.
  }
}

// Matches name or username without regard to case and stops at three, in the order of the
// suggestions. Nothing is asked of the service, so onChanged can show these people at once while
// the real search is still waiting.
QList<UserModel> ChatsPeopleSearch::localMatches(const QString &query) const {
  if (query.isEmpty()) return {};
  const QString q = query.toLower();
  QList<UserModel> matches;
  for (const UserModel &person : suggestions) {
    if (person.displayName.toLower().contains(q) || person.username.value_or(QString()).toLower().contains(q))
      matches << person;
    if (matches.size() == 3) break;
  }
  return matches;
}

// Runs on each change of the text. Setting `current` is what makes answers still on their way out
// of date. People are asked for after a pause of 180 ms, messages after 550 ms and only from two
// characters on: "a" starts the people search and clears the hits, "an" starts both. Typing on
// restarts the pauses.
void ChatsPeopleSearch::onChanged(const QString &text) {
  peopleTimer.stop();
  const QString q = text.trimmed();
  current = q;
  people->setPeople(localMatches(q));
  // Set before the pause has passed, so "No people found" stays hidden until an answer or a
  // failure has come.
  searching = !q.isEmpty();
  if (!q.isEmpty()) peopleTimer.start(180ms);
  messageTimer.stop();
  if (q.size() >= 2) {
    messageTimer.start(550ms);
  } else {
    // Below two characters no message search will follow to replace the old state, so it is
    // cleared here. With a longer query the earlier hits stay until the next answer.
    hits.clear();
    messageError.reset();
    loadingMessages = false;
  }
  refresh();
}

void ChatsPeopleSearch::searchPeople(QString text) {
  // The pending timed search stays: when this text has spaces around it, the timed one is the search
  // whose answer counts.
  kit::detach(runPeopleSearch(std::move(text)), "ChatsPeopleSearch._search");
}

// Can fill the list twice: from the callback with the local finds, then with the final answer.
// Both times the text must still equal `current`. If "an" was asked and the field now holds "ann",
// the answer for "an" is dropped. `searching` is left as it is then, because it belongs to the
// newer text.
kit::Task<void> ChatsPeopleSearch::runPeopleSearch(QString text) {
  QPointer<ChatsPeopleSearch> alive(this);
  try {
    auto ask = chatService.searchUsers(text, [alive, text](const QList<UserModel> &local) {
      // The service may call this after the widget is gone, so `alive` is tested first and the
      // members are reached through it.
      if (!alive || alive->current != text) return;
      alive->people->setPeople(local);
      alive->searching = false;
      alive->refresh();
    });
    QList<UserModel> found = co_await ask;
    if (!alive || alive->current != text) co_return;
    people->setPeople(found);
    searching = false;
    refresh();
  } catch (...) {
    // The people shown stay.
    if (!alive || alive->current != text) co_return;
    searching = false;
    refresh();
  }
}

// The loading state and the cleared error are shown before the request starts, so the ring is up
// while the answer is awaited.
void ChatsPeopleSearch::searchMessages(QString query) {
  messageTimer.stop();
  loadingMessages = true;
  messageError.reset();
  refresh();
  kit::detach(runMessageSearch(std::move(query)), "ChatsPeopleSearch._searchMessages");
}

kit::Task<void> ChatsPeopleSearch::runMessageSearch(QString query) {
  QPointer<ChatsPeopleSearch> alive(this);
  try {
    auto ask = chatService.searchAllMessages(query);
    ChatMessageSearch answer = co_await ask;
    // An outdated answer leaves `loadingMessages` alone: the newer text has either cleared it in
    // onChanged or will start a search that sets it again.
    if (!alive || alive->current != query) co_return;
    hits = answer.hits;
    truncated = answer.truncated;
    loadingMessages = false;
    refresh();
  } catch (...) {
    const QString message = ErrorHandler::getMessage(std::current_exception());
    if (!alive || alive->current != query) co_return;
    // Old hits would otherwise stand under the error line as if they answered this query.
    hits.clear();
    loadingMessages = false;
    messageError = message;
    refresh();
  }
}

// The flag is set before the task starts, so the second tap of a double tap returns here and does
// not ask for the chat twice.
void ChatsPeopleSearch::openChat(const UserModel &person) {
  if (openingNow) return;
  setOpening(true);
  kit::detach(runOpenChat(person), "ChatsPeopleSearch._openChat");
}

// Takes its own copy of the person: openChat's reference points into the model's list, which
// typing can replace while the chat is being created.
kit::Task<void> ChatsPeopleSearch::runOpenChat(UserModel person) {
  QPointer<ChatsPeopleSearch> alive(this);
  try {
    auto create = chatService.getOrCreateChat(person.uid);
    const QString chatId = co_await create;
    if (alive) ChatListScreen::openConversation(alive, chatId, person, false, fromCall);
  } catch (...) {
    ShowOptions options;
    options.message = QStringLiteral("Could not open chat.");
    if (alive) ErrorHandler::show(alive, std::current_exception(), options);
  }
  // Reached after success and after failure, so the rows can be used again when the user comes
  // back from the conversation.
  if (alive) setOpening(false);
}

void ChatsPeopleSearch::setOpening(bool on) {
  openingNow = on;
  people->setBusy(on);
  refresh();
}

// The one place that turns the state (`current`, people, hits and the flags) into what is visible.
// Code that changes this state calls it afterwards; without that call the change doesn't show.
void ChatsPeopleSearch::refresh() {
  const bool typed = !current.isEmpty();
  const bool anyone = !people->people().isEmpty();
  peopleView->setVisible(typed && anyone);
  peopleView->setEnabled(!openingNow);
  if (typed && anyone) fitPeopleHeight();
  noPeople->setText(QStringLiteral("No people found for \"%1\"").arg(current));
  noPeople->setVisible(typed && !anyone && !searching);
  // When a search ended with no hits and no error the whole section goes away, so its own "No
  // messages" line is not used in the inbox.
  const bool section = typed && (loadingMessages || !hits.isEmpty() || messageError.has_value());
  hitsSection->setVisible(section);
  if (section) hitsSection->show(current, hits, loadingMessages, truncated, messageError, openingNow);
}

void ChatsPeopleSearch::fitPeopleHeight() { fitListHeight(peopleView, 306); }

// ---- Conversation search page ----

class SearchResultsModel : public QAbstractListModel {
 public:
  explicit SearchResultsModel(QObject *parent) : QAbstractListModel(parent) {}
  void setItems(const QList<ChatSearchItem> &list) {
    beginResetModel();
    items = list;
    endResetModel();
  }
  // Does no range check, so the row must come from an index of this model or be checked by the
  // caller.
  const ChatSearchItem &itemAt(int row) const { return items.at(row); }
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(items.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= items.size()) return {};
    const ChatSearchItem &item = items.at(index.row());
    switch (role) {
      case Qt::DisplayRole: return item.title;
      // Answers the role numbers of SearchPeopleModel, so that the delegates can read both models
      // alike.
      case SearchPeopleModel::SubtitleRole: return item.subtitle;
      case SearchPeopleModel::VerifiedRole: return !item.chat.isGroup && item.verified;
      default: return {};
    }
  }

 private:
  QList<ChatSearchItem> items;
};

namespace {

class SearchChatDelegate : public VerifiedRowDelegate {
 public:
  // The model is kept as a plain pointer and not owned. The delegate needs its full items to
  // choose between group icon and avatar, which the roles do not tell.
  SearchChatDelegate(SearchResultsModel *model, QObject *parent) : VerifiedRowDelegate(parent), model(model) {
    leadingSize = 44;
  }

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    kit::ui::RowContent row;
    row.title = index.data(Qt::DisplayRole).toString();
    row.subtitle = index.data(SearchPeopleModel::SubtitleRole).toString();
    return row;
  }
  void paintLeading(QPainter &p, const QRect &box, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const override {
    const ChatSearchItem &item = model->itemAt(index.row());
    if (item.chat.isGroup) {
      paintGroupAvatar(p, box, option.palette);
    } else {
      UserAvatar::paint(p, box, item.record, QStringLiteral("?"), option.palette);
    }
  }

 private:
  SearchResultsModel *model;
};

QLabel *sectionHeader(const QString &title, QWidget *parent) {
  auto *label = new QLabel(title, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setForegroundRole(QPalette::Highlight);
  label->setContentsMargins(16, 10, 16, 4);
  return label;
}

}  // namespace

ConversationSearchPage::ConversationSearchPage(ChatService service, QString uid, bool duringCall, QWidget *parent)
    : QWidget(parent), chatService(std::move(service)), me(std::move(uid)), fromCall(duringCall) {
  setObjectName(QStringLiteral("ConversationSearchPage"));
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto *bar = new QHBoxLayout;
  bar->setContentsMargins(4, 6, 8, 6);
  const QColor iconColour = kit::theme().colors.onSurface;
  auto *back = new QToolButton(this);
  back->setObjectName(QStringLiteral("searchBack"));
  back->setAutoRaise(true);
  back->setToolTip(QStringLiteral("Back"));
  back->setIcon(kit::Icons::icon(QStringLiteral("arrow_back"), iconColour));
  connect(back, &QToolButton::clicked, this, [this] {
    // The route is looked up at the click, when the page is inside one. Without a route the button
    // does nothing.
    if (kit::Route *route = kit::Route::of(this)) route->close();
  });
  bar->addWidget(back);
  input = new QLineEdit(this);
  input->setObjectName(QStringLiteral("conversationSearchField"));
  input->setPlaceholderText(QStringLiteral("Search chats, people and messages"));
  input->setAccessibleName(QStringLiteral("Search chats, people and messages"));
  bar->addWidget(input, 1);
  auto *clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("clearSearch"));
  clear->setAutoRaise(true);
  clear->setToolTip(QStringLiteral("Clear search"));
  clear->setIcon(kit::Icons::icon(QStringLiteral("close"), iconColour));
  connect(clear, &QToolButton::clicked, this, [this] { input->clear(); });
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [back, clear] {
    const QColor shade = kit::theme().colors.onSurface;
    back->setIcon(kit::Icons::icon(QStringLiteral("arrow_back"), shade));
    clear->setIcon(kit::Icons::icon(QStringLiteral("close"), shade));
  });
  bar->addWidget(clear);
  layout->addLayout(bar);

  body = new QStackedWidget(this);
  AppEmptyStateOptions prompt;
  prompt.icon = kit::Icons::icon(QStringLiteral("search"), Qt::white, 32);
  prompt.title = QStringLiteral("Search Talvik");
  prompt.message = QStringLiteral("A name, a group, or a few words from a message.");
  promptPage = new AppEmptyState(prompt, body);
  loadingPage = new AppLoadingState(QStringLiteral("Searching..."), body);
  errorPage = new QWidget(body);
  // Gets an empty layout only; runSearch puts a new error view in it on each failure. The page for
  // no matches is filled by showBundle in the same way.
  new QVBoxLayout(errorPage);
  nonePage = new QWidget(body);
  new QVBoxLayout(nonePage);
  auto *scroll = new QScrollArea(body);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  resultsPage = new QWidget(scroll);
  auto *column = new QVBoxLayout(resultsPage);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The three result lists do not scroll themselves. They stand at full height in one column, and
  // the scroll area moves them together.
  hitsSection = new MessageHitsSection(
      false, [this](const ChatMessageHit &hit) { openHit(hit); }, resultsPage);
  column->addWidget(hitsSection);
  chatsHeader = sectionHeader(QStringLiteral("Conversations"), resultsPage);
  column->addWidget(chatsHeader);
  chatsView = searchList(resultsPage, QStringLiteral("conversationResults"), false);
  chatsModel = new SearchResultsModel(this);
  chatsView->setModel(chatsModel);
  chatsView->setItemDelegate(new SearchChatDelegate(chatsModel, chatsView));
  connect(chatsView, &QListView::clicked, this, [this](const QModelIndex &index) { openItem(index.row()); });
  column->addWidget(chatsView);
  peopleHeader = sectionHeader(QStringLiteral("People"), resultsPage);
  column->addWidget(peopleHeader);
  peopleView = searchList(resultsPage, QStringLiteral("peopleResults"), false);
  peopleModel = new SearchPeopleModel(true, this);
  peopleView->setModel(peopleModel);
  peopleView->setItemDelegate(new SearchPersonDelegate(QStringLiteral("add_comment"), 22, 10, peopleView));
  connect(peopleView, &QListView::clicked, this, [this](const QModelIndex &index) {
    if (index.row() < peopleModel->people().size())
      kit::detach(openPerson(peopleModel->people().at(index.row())), "ConversationSearchPage.openPerson");
  });
  column->addWidget(peopleView);
  column->addStretch(1);
  scroll->setWidget(resultsPage);
  // The order is relied on elsewhere: bodyState() translates the index into a name, and
  // showBundle() selects the results as index 4. A new page in the middle would shift both.
  for (QWidget *page : {promptPage, loadingPage, errorPage, nonePage, static_cast<QWidget *>(scroll)}) body->addWidget(page);
  layout->addWidget(body, 1);

  // Every change of a query of two characters or more searches again; nothing is kept between keystrokes.
  connect(input, &QLineEdit::textChanged, this, [this] { buildResults(); });
  connect(input, &QLineEdit::returnPressed, this, [this] { buildResults(); });
  // With the field still empty this selects the prompt page.
  buildResults();
  input->setFocus();
}

ConversationSearchPage::~ConversationSearchPage() = default;

QString ConversationSearchPage::bodyState() const {
  // In the order in which the pages were added to the stack.
  static const char *names[] = {"prompt", "loading", "error", "none", "results"};
  return QString::fromLatin1(names[std::clamp(body->currentIndex(), 0, 4)]);
}

// The prompt page is itself an AppEmptyState, while the pages for no matches and for errors hold
// their view as a child, so the page is tested first and its children after that. A page with
// neither gives an empty string.
QString ConversationSearchPage::bodyTitle() const {
  QWidget *shown = body->currentWidget();
  if (auto *empty = qobject_cast<AppEmptyState *>(shown)) return empty->title();
  if (auto *empty = shown->findChild<AppEmptyState *>()) return empty->title();
  if (auto *failed = shown->findChild<AppErrorState *>()) return failed->title();
  return {};
}

QString ConversationSearchPage::bodyMessage() const {
  QWidget *shown = body->currentWidget();
  if (auto *empty = qobject_cast<AppEmptyState *>(shown)) return empty->message();
  if (auto *empty = shown->findChild<AppEmptyState *>()) return empty->message();
  if (auto *failed = shown->findChild<AppErrorState *>()) return failed->message();
  return {};
}

void ConversationSearchPage::buildResults() {
  const QString q = input->text().trimmed();
  // Raised even when the text is too short to search, so a running search is dropped too. If "an"
  // was asked as number 7 and the user goes back to "a", the count is 8 and answer 7 no longer
  // replaces the prompt.
  ++generation;
  if (q.size() < 2) {
    body->setCurrentWidget(promptPage);
    return;
  }
  body->setCurrentWidget(loadingPage);
  kit::detach(runSearch(q, generation), "ConversationSearchPage._search");
}

// `asked` is the count at the start of this search. Comparing counts and not texts means that of
// two searches for the same words, as after pressing Enter, only the later one is shown.
kit::Task<void> ConversationSearchPage::runSearch(QString query, int asked) {
  QPointer<ConversationSearchPage> alive(this);
  try {
    auto run = search(query);
    SearchBundle bundle = co_await run;
    if (!alive || alive->generation != asked) co_return;
    showBundle(bundle);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (!alive || alive->generation != asked) co_return;
    // Empties the page from the failure before. takeAt(0) hands over the layout item but not its
    // widget, so the widgets are deleted separately on the next line. On the first failure it
    // returns null, which delete accepts.
    delete errorPage->layout()->takeAt(0);
    // Direct children only: deleting them takes their own children along, and a list that held
    // those as well would delete them twice.
    qDeleteAll(errorPage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    AppErrorFromErrorOptions options;
    options.title = QStringLiteral("Search failed");
    errorPage->layout()->addWidget(AppErrorState::fromError(error, options, errorPage));
    body->setCurrentWidget(errorPage);
  }
}

// Asks in turn for the chats, the people and the messages, and returns only when it has all three.
// An error from the chats or the people leaves this method and puts up the error page; one from
// the messages does not.
kit::Task<SearchBundle> ConversationSearchPage::search(QString query) {
  const QString lq = query.toLower();
  SearchBundle bundle;
  auto readChats = chatService.getUserChatsOnce();
  const QList<ChatModel> chats = co_await readChats;
  for (const ChatModel &chat : chats) {
    auto make = chatItem(chat);
    // Waits for one chat at a time, which keeps the order in which the service returned them, at
    // the cost of one user read per one-to-one chat with another participant.
    ChatSearchItem item = co_await make;
    // Both lines of the row are searched as one text. A group "Hiking" with five participants
    // becomes "hiking 5 members" and is found by "hik" and by "members"; a one-to-one chat is also
    // found by its last message.
    if ((item.title + QStringLiteral(" ") + item.subtitle).toLower().contains(lq)) bundle.chats << item;
  }
  // No callback for local finds: the page shows the complete bundle or nothing.
  auto findPeople = chatService.searchUsers(query, {});
  bundle.people = co_await findPeople;
  try {
    auto findMessages = chatService.searchAllMessages(query);
    bundle.messages = co_await findMessages;
  } catch (...) {
    // A failing message search only leaves the messages out.
    bundle.messages = ChatMessageSearch{};
  }
  co_return bundle;
}

// Builds the row and also the record the conversation will be opened with, so openItem needs no
// further read.
kit::Task<ChatSearchItem> ConversationSearchPage::chatItem(ChatModel chat) {
  ChatSearchItem item;
  item.chat = chat;
  if (chat.isGroup) {
    item.title = chat.groupName.trimmed().isEmpty() ? QStringLiteral("Group") : chat.groupName;
    item.subtitle = QString::number(chat.participants.size()) + QStringLiteral(" members");
    item.record = ChatListScreen::groupRecord(chat.id, item.title, int(chat.participants.size()));
    co_return item;
  }
  // The first participant who isn't the user. It stays empty in a chat with nobody else; then no
  // user is read and the title falls back to "Chat".
  QString other;
  for (const QString &p : chat.participants)
    if (p != me) {
      other = p;
      break;
    }
  std::optional<UserModel> person;
  if (!other.isEmpty()) {
    auto read = chatService.getUser(other);
    person = co_await read;
  }
  item.title = person && !person->displayName.isEmpty() ? person->displayName : QStringLiteral("Chat");
  item.subtitle = chat.lastMessage.isEmpty() ? QStringLiteral("Private chat") : chat.lastMessage;
  item.record = ChatListScreen::partnerRecord(other, person);
  // The conversation is opened under the same name as the row, including the "Chat" fallback.
  item.record.displayName = item.title;
  item.record.privacyShowPresence = true;
  item.record.blockedUserIds.clear();
  item.verified = person && person->userVerified;
  co_return item;
}

void ConversationSearchPage::showBundle(const SearchBundle &bundle) {
  // The page for no matches needs all three lists to be empty. If just some are, their parts of
  // the results page are hidden below.
  if (bundle.chats.isEmpty() && bundle.people.isEmpty() && bundle.messages.hits.isEmpty()) {
    delete nonePage->layout()->takeAt(0);
    qDeleteAll(nonePage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    AppEmptyStateOptions none;
    none.icon = kit::Icons::icon(QStringLiteral("search_off"), Qt::white, 32);
    none.title = QStringLiteral("No matches found");
    // The field still holds the searched words: a change would have raised `generation`, and
    // runSearch would have dropped this bundle.
    none.message = QStringLiteral("No chats, groups, or people match \"%1\".").arg(input->text().trimmed());
    nonePage->layout()->addWidget(new AppEmptyState(none, nonePage));
    body->setCurrentWidget(nonePage);
    return;
  }
  // openItem finds the clicked chat by row number in this list, so it has to be the same list the
  // model gets.
  items = bundle.chats;
  // Hidden without hits, because show() would then put up its "No messages" line among the other
  // results.
  hitsSection->setVisible(!bundle.messages.hits.isEmpty());
  hitsSection->show(input->text().trimmed(), bundle.messages.hits, false, bundle.messages.truncated, std::nullopt, false);
  chatsModel->setItems(items);
  chatsHeader->setVisible(!items.isEmpty());
  chatsView->setVisible(!items.isEmpty());
  // Measured after setItems(), since the height comes from the rows now in the model.
  fitListHeight(chatsView, 0);
  peopleModel->setPeople(bundle.people);
  peopleHeader->setVisible(!bundle.people.isEmpty());
  peopleView->setVisible(!bundle.people.isEmpty());
  fitListHeight(peopleView, 0);
  // Chosen by index because `resultsPage` is not in the stack itself; it lies inside the scroll
  // area, which is the fifth page.
  body->setCurrentIndex(4);
}

void ConversationSearchPage::openItem(int row) {
  if (row < 0 || row >= items.size()) return;
  const ChatSearchItem item = items.at(row);
  // Navigator and route are found while the page is still in place. The conversation is then
  // pushed from the navigator, not from the page being closed.
  kit::Navigator *nav = kit::Navigator::of(this);
  kit::Route *route = kit::Route::of(this);
  if (!nav || !route) return;
  // Closing first, so that going back from the conversation returns to the inbox.
  QWidget *below = nav;
  route->close();
  ChatListScreen::openConversation(below, item.chat.id, item.record, item.chat.isGroup, fromCall);
}

void ConversationSearchPage::openHit(const ChatMessageHit &hit) {
  kit::Navigator *nav = kit::Navigator::of(this);
  kit::Route *route = kit::Route::of(this);
  if (!nav || !route) return;
  route->close();
  // The navigator is passed as the context, so the guard in openChatMessageHit follows it and the
  // opening goes on although this page has closed. No busy callback is needed, as no rows remain
  // to lock.
  kit::detach(openChatMessageHit(nav, chatService, hit, fromCall), "ConversationSearchPage.openChatMessageHit");
}

// Unlike the two methods above, the page stays open while the chat is created and closes only once
// there is an id to open. The person is a copy, because a new search can replace the list in the
// meantime.
kit::Task<void> ConversationSearchPage::openPerson(UserModel person) {
  QPointer<ConversationSearchPage> alive(this);
  // A failure is not shown here: it goes to the handler of uncaught errors and the page stays.
  auto create = chatService.getOrCreateChat(person.uid);
  const QString chatId = co_await create;
  // If the user left the page while waiting, no conversation is opened; the members must not be
  // touched after that either.
  if (!alive) co_return;
  kit::Navigator *nav = kit::Navigator::of(this);
  kit::Route *route = kit::Route::of(this);
  if (!nav || !route) co_return;
  route->close();
  ChatListScreen::openConversation(nav, chatId, person, false, fromCall);
}
