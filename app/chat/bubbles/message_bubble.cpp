/*
 * Measures, paints and hit-tests one conversation row, and reports its parts. All of this rests on
 * layoutFor(), which turns a message and its options into a BubbleLayout in row coordinates.
 * sizeHint() asks for it with estimated text widths and keeps only the resulting size, while
 * paint(), hitTest() and parts() share one shaped layout through paintLayout(), so a tap meets
 * what was drawn. Both caches check a fingerprint of the message and options, so a new input that
 * alters the layout has to enter that fingerprint. A theme change empties the caches and the
 * shared font table before a repaint is requested.
 */
#include "app/chat/bubbles/message_bubble.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <algorithm>
#include <cmath>

#include "app/chat/bubbles/message_bubble_cards.h"
#include "app/chat/payments/chat_money.h"
#include "app/chat/bubbles/location_message_card.h"
#include "kit/json.h"
#include "app/chat/bubbles/message_bubble_media.h"
#include "app/chat/bubbles/message_text.h"
#include "app/chat/bubbles/reaction_summary.h"
#include "app/theme/color_mix.h"
#include "app/common/verified_tick.h"
#include "kit/clock.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// ---- colours and frame ----

ChatBubbleColors ChatBubbleColors::of(bool dark, bool mine) {
  const QColor dim(255, 255, 255, 179);  // white at 70 %
  if (mine)
    return dark ? ChatBubbleColors{0xFF0B4F72, Qt::white, dim, 0xFF9FE3FF}
                : ChatBubbleColors{0xFFD3ECF8, 0xFF061A2F, 0xFF46657A, 0xFF006D9C};
  return dark ? ChatBubbleColors{0xFF1B4733, Qt::white, dim, 0xFF8FE3B0}
              : ChatBubbleColors{0xFFDDF4E5, 0xFF0E2A1B, 0xFF4C6E59, 0xFF1C7A45};
}

ChatBubbleColors ChatBubbleColors::of(bool mine) { return of(kit::theme().isDark(), mine); }

// Walks the outline clockwise from the top left corner. With a tail, the bottom corner on the
// sender's side shrinks from radius 18 to 5: for an own message bl is 18 and br is 5, for a
// received one it is the reverse. Without a tail all four corners use 18.
QPainterPath chatBubblePath(const QRectF &r, bool mine, bool tail) {
  const qreal big = 18;
  const qreal bl = tail && !mine ? 5 : big;
  const qreal br = tail && mine ? 5 : big;
  QPainterPath path;
  path.moveTo(r.left() + big, r.top());
  path.lineTo(r.right() - big, r.top());
  // arcTo() takes the box of the whole circle, so each box is two radii wide. Angles count
  // anticlockwise from three o'clock, so starting at 90 and sweeping -90 runs from the top of the
  // circle to its right side.
  path.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + big);
  path.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
  path.closeSubpath();
  return path;
}

namespace {
// Draws the frame directly, with gradient and shadow. paintChatBubbleDecoration() calls it only
// when its cache holds no matching picture, so its cost is paid once per shape and not once per
// repaint.
void drawChatBubbleDecoration(QPainter &painter, const QRectF &rect, bool mine, bool tail, bool dark) {
  const QColor base = ChatBubbleColors::of(dark, mine).bubble;
  const QPainterPath path = chatBubblePath(rect, mine, tail);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, dark ? 40 : 18));
  painter.drawPath(path.translated(0, 1));  // the faint shadow
  QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
  shade.setColorAt(0, base.lighter(103));
  shade.setColorAt(1, base.darker(102));
  painter.setBrush(shade);
  // The pen is set only now, after the shadow, so that the shadow gets no outline. In the light
  // theme the pen stays off for the face as well.
  if (dark) painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
  painter.drawPath(path);
  painter.restore();
}
}  // namespace

void paintChatBubbleDecoration(QPainter &painter, const QRectF &rect, bool mine, bool tail, bool dark) {
  // Scrolling repaints every row on screen: the antialiased shadow and shading are drawn once per
  // shape and then copied.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Leaves one pixel around the shape plus one more below for the shadow, which is shifted down by
  // 1. A 200.4 by 60 bubble gets a 203 by 63 picture.
  const QSize size(int(std::ceil(rect.width())) + 2, int(std::ceil(rect.height())) + 3);
  const QColor base = ChatBubbleColors::of(dark, mine).bubble;
  // The key holds what changes the picture, including the pixel ratio, because a screen with
  // another ratio needs another number of pixels. The position is left out, since the face is
  // drawn from its own origin and equal shapes in different rows can share it.
  const QString key = u"chatBubble:%1x%2:%3%4%5:%6:%7"_s.arg(size.width())
                          .arg(size.height())
                          .arg(int(mine))
                          .arg(int(tail))
                          .arg(int(dark))
                          .arg(base.rgba())
                          .arg(ratio);
  QPixmap face;
  if (!QPixmapCache::find(key, &face)) {
    // The pixmap is allocated in device pixels and then told its ratio, so the painter below still
    // works in logical units: at ratio 2 a 203 by 63 face holds 406 by 126 pixels. It must be
    // filled first, because a new pixmap has undefined content.
    face = QPixmap(size * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter p(&face);
    drawChatBubbleDecoration(p, QRectF(1, 1, rect.width(), rect.height()), mine, tail, dark);
    // Painting has to end before the cache takes its copy, because a pixmap should not be shared
    // while a painter is still active on it.
    p.end();
    QPixmapCache::insert(key, face);
  }
  // Moves back by the one pixel margin at which the shape was drawn inside the picture, so the
  // bubble itself lands on the given rectangle.
  painter.drawPixmap(rect.topLeft() - QPointF(1, 1), face);
}

// ---- texts ----

QString messageTypeLabel(std::optional<MessageType> type) {
  // An absent type and a plain text both give "Message". layoutFor() uses this label as the body
  // of a reply quote when the quoted message brought no text of its own.
  if (!type) return u"Message"_s;
  switch (*type) {
    case MessageType::image:
      return u"Photo"_s;
    case MessageType::video:
      return u"Video"_s;
    case MessageType::audio:
      return u"Voice note"_s;
    case MessageType::document:
      return u"Document"_s;
    case MessageType::payment:
      return u"Payment"_s;
    case MessageType::poll:
      return u"Poll"_s;
    case MessageType::receipt:
      return u"Receipt"_s;
    case MessageType::location:
      return u"Location"_s;
    case MessageType::text:
      break;
  }
  return u"Message"_s;
}

namespace {

// The preview of a location map: none when it is no valid location.
std::optional<QString> bubbleLocationPreview(const std::optional<kit::Map> &location) {
  // Doubles as the validity test for bubbleKindOf(): a location message gets the location layout
  // only if this yields a text.
  const std::optional<SharedLocation> shared = SharedLocation::fromMap(location);
  if (!shared) return std::nullopt;
  return shared->previewText();
}

// Formats the timestamp in the time zone it already carries; nothing is converted here. The meta
// row, the spoken label and parts() share this form.
QString bubbleTimeText(const MessageModel &message) { return message.timestamp.toString(u"HH:mm"_s); }

}  // namespace

// The order of the tests decides. Deletion wins over every type, and payments, polls, media, voice
// notes and valid locations are settled before isReceipt() is asked. A document for which
// isReceipt() holds is therefore a receipt and not a document, and a location whose map cannot be
// read falls through and normally ends as text.
BubbleKind bubbleKindOf(const MessageModel &message) {
  if (message.deletedAt) return BubbleKind::deleted;
  switch (message.type) {
    case MessageType::payment:
      return BubbleKind::payment;
    case MessageType::poll:
      return BubbleKind::poll;
    case MessageType::image:
    case MessageType::video:
      return BubbleKind::media;
    case MessageType::audio:
      return BubbleKind::audio;
    case MessageType::location:
      if (bubbleLocationPreview(message.location)) return BubbleKind::location;
      break;
    default:
      break;
  }
  if (message.isReceipt()) return BubbleKind::receipt;
  if (message.type == MessageType::document) return BubbleKind::document;
  return BubbleKind::text;
}

// Builds one sentence from sender, content, time and marks. An own text "Hi" sent at 14:05, later
// edited and holding two reactions, reads "You said: Hi at 14:05, edited, 2 reactions." A business
// sender is called by its display name, with "You as " in front when the message is the viewer's
// own.
QString messageSemanticLabel(const MessageModel &message, bool mine) {
  QString who;
  if (message.isBusinessSender())
    who = (mine ? u"You as "_s : QString()) + message.senderDisplayName;
  else
    who = mine ? u"You"_s : u"They"_s;
  QString what;
  switch (message.type) {
    case MessageType::text:
      what = u"said: "_s + message.text;
      break;
    case MessageType::payment:
      what = u"sent a payment message: "_s + message.text;
      break;
    case MessageType::image:
      what = u"sent an image"_s;
      break;
    case MessageType::video:
      what = u"sent a video"_s;
      break;
    case MessageType::audio:
      what = u"sent a voice note"_s;
      break;
    case MessageType::poll:
      what = u"created a poll: "_s + message.text;
      break;
    case MessageType::document:
      what = u"sent a document: "_s + message.text;
      break;
    case MessageType::receipt:
      what = u"sent a receipt: "_s + message.text;
      break;
    case MessageType::location:
      // The preview is lowered because it stands in the middle of the sentence; a map that cannot
      // be read becomes "a location".
      what = u"shared "_s + bubbleLocationPreview(message.location).value_or(u"a location"_s).toLower();
      break;
  }
  QString label = who + u" "_s + what + u" at "_s + bubbleTimeText(message);
  if (message.editedAt) label += u", edited"_s;
  if (!message.starredBy.isEmpty()) label += u", starred"_s;
  if (const qsizetype n = message.reactions.size(); n > 0)
    label += u", %1 reaction%2"_s.arg(n).arg(n == 1 ? QString() : u"s"_s);
  return label + u"."_s;
}

// Tries the name in the message, then the name the caller knows, then the sender's id. The staff
// name is added only behind a real name, as in "Shop · Ada". An id of more than 8 characters is
// cut, so "abcdef123456" shows as "Member abcdef", while a shorter one is shown whole and an empty
// one gives "Group member".
QString groupSenderName(const MessageModel &message, const QString &knownName) {
  QString name = message.senderDisplayName.trimmed();
  if (name.isEmpty()) name = knownName.trimmed();
  const QString staff = message.senderStaffName.trimmed();
  if (!name.isEmpty() && !staff.isEmpty()) return name + u" · "_s + staff;
  if (!name.isEmpty()) return name;
  const QString id = message.senderId.trimmed();
  if (id.isEmpty()) return u"Group member"_s;
  if (id.size() > 8) return u"Member "_s + id.left(6);
  return id;
}

// ---- layout ----

namespace {

constexpr qreal bubbleSidePadding = 12;
constexpr qreal bubblePadX = 12;
constexpr qreal bubblePadY = 8;
constexpr qreal bubbleGap = 4;
// The reaction summary starts bubbleSummaryOverlap above the bubble's bottom edge, and the row
// grows by this room to hold the part that hangs below. The two values belong together when either
// is changed.
constexpr qreal bubbleReactionRoom = 12;
constexpr qreal bubbleSummaryOverlap = 8;
constexpr qreal bubbleBadgeInset = 18;
constexpr qreal bubbleStarSize = 18;
constexpr qreal bubbleCheckSize = 22;

MessageBubbleHit bubbleHitOf(MessageBubbleHit::Kind kind) {
  MessageBubbleHit hit;
  hit.kind = kind;
  return hit;
}

// The fonts of a bubble with their metrics and the advances of the characters met so far, made once per
// theme: measuring ten thousand rows must not build fonts or shape text for each.
struct BubbleFace {
  QFont font;
  // QFontMetricsF has no default constructor, so the member starts from the default font;
  // bubbleFace() puts the real metrics in when it inserts the entry.
  QFontMetricsF metrics{QFont()};
  QHash<char16_t, qreal> advances;
};

// One table serves every MessageBubble in the process, so clearCaches() on one of them empties it
// for all. The entries are simply built again on next use.
QHash<int, BubbleFace> &bubbleFaces() {
  static QHash<int, BubbleFace> faces;
  return faces;
}

BubbleFace &bubbleFace(int pixels, int weight = 400, bool italic = false, bool underline = false) {
  // Packs size, weight and both flags into one number without overlap: the flags reach at most 3,
  // and weight times ten stays below 100000. Regular 16 pixels gives 1604000, and bold underlined
  // 16 pixels gives 1607002.
  const int key = pixels * 100000 + weight * 10 + (italic ? 1 : 0) + (underline ? 2 : 0);
  QHash<int, BubbleFace> &faces = bubbleFaces();
  auto it = faces.find(key);
  if (it == faces.end()) {
    // The family comes from the current theme, which is why the table must be emptied when the
    // theme changes.
    QFont f = kit::theme().font(kit::theme().text.bodyMedium);
    f.setPixelSize(pixels);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    f.setUnderline(underline);
    it = faces.insert(key, BubbleFace{f, QFontMetricsF(f), {}});
  }
  return *it;
}

QFont bubbleFont(int pixels, int weight = 400, bool italic = false) { return bubbleFace(pixels, weight, italic).font; }

// The width of a text in a face: summed from the advances of its characters for plain scripts (a few
// pixels of kerning matter to no line count), shaped for anything else.
qreal bubbleAdvance(BubbleFace &face, QStringView text) {
  // Advances are cached per character between 0x20 and 0x02FF. One character outside that range,
  // such as an emoji, a curly quote or a combining mark, sends the whole text to the shaping path,
  // since its width cannot be summed letter by letter.
  qreal sum = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u >= 0x0300) return face.metrics.horizontalAdvance(text.toString());
    auto it = face.advances.constFind(u);
    if (it == face.advances.cend()) it = face.advances.insert(u, face.metrics.horizontalAdvance(c));
    sum += *it;
  }
  // The estimate leans to the wide side, so that a text is rather sent to full layout than taken
  // for one line by mistake: a sum of 40 becomes 41.8.
  return sum * 1.02 + 1;
}

// Links are bold and underlined, the same face quickMeasureBubbleText() measures them with; a
// change to one has to be made in the other or estimated and painted widths drift apart. The fold
// toggle stays at 12 pixels whatever the text size.
MessageTextStyle bubbleTextStyle(int pixels) {
  MessageTextStyle style;
  style.font = bubbleFont(pixels);
  style.linkFont = bubbleFont(pixels, 700);
  style.linkFont.setUnderline(true);
  style.toggleFont = bubbleFont(12, 700);
  style.linkColor = kit::theme().colors.primary;
  return style;
}



}  // namespace

// Every part of one row, in row coordinates.
struct BubbleLayout {
  struct Line {  // an icon and a text on one line
    // Lines store a role and not a colour. The colour is looked up through bubbleColourOf() at
    // painting time, from the bubble's side and the current theme.
    enum class Colour { text, meta, accent, onSurface, marker, paid, failed, variant, amber };
    Line() = default;
    Line(QString icon, QString text, QFont font, Colour colour, int elide = 1)
        : icon(std::move(icon)), text(std::move(text)), font(std::move(font)), colour(colour), elide(elide) {}
    QRectF rect;
    QString icon;
    QString text;
    QFont font;
    Colour colour = Colour::text;
    int elide = 1;  // lines before the text is cut
  };
  BubbleKind kind = BubbleKind::text;
  bool mine = false;
  bool tail = false;
  QRectF bubble;
  QColor paymentAccent;  // payment bubbles: their own frame
  std::optional<Line> sender;
  bool senderTick = false;
  // The quote frame, its title and its body are set together, so code that finds the frame may use
  // the other two without testing them.
  std::optional<QRectF> quote;
  std::optional<Line> quoteTitle;
  std::optional<Line> quoteBody;
  QList<Line> lines;  // kind lines, captions, options, badges, in order
  // Empty when the message has no body text, and also in a layout made for measuring, where the
  // estimate was enough. Only layouts from paintLayout() can be relied on to hold it.
  std::shared_ptr<CollapsibleMessageText> text;
  QSizeF textSize;
  QPointF textAt;
  // A poll's question: its icon, and the text with its links.
  QRectF questionIcon;
  std::shared_ptr<LinkedMessageText> question;
  QPointF questionAt;
  std::optional<QRectF> payButton;
  QString payLabel;
  bool paying = false;
  struct PollTile {
    QRectF rect;
    QString answer;
    double share = 0;
    QString percent;
    bool chosen = false;
  };
  QList<PollTile> poll;
  std::optional<QRectF> media;  // the media area, voice-note row or location card
  QRectF meta;
  // Lies within the meta row and is kept apart because the time can be tapped on its own.
  QRectF timeRect;
  QString metaLeft;  // "Forwarded", "edited"
  QString time;
  bool forwarded = false;
  QString tick;  // icon name; empty: none
  bool readTick = false;
  std::optional<Line> pending;
  std::optional<QRect> summary;
  std::optional<QRectF> star;
  std::optional<QRectF> check;
  QList<BubbleCard> cards;  // document, receipt, letterhead, shared post, translation, signature
  qreal height = 0;
};

MessageBubble::MessageBubble(QObject *parent)
    : QObject(parent), lines(new BubbleTranslations(this)), ticker(new LocationCardTicker(this)) {
  // `lines` is the translations helper here, not the text lines of a layout. Its changes and the
  // ticker's rowChanged are passed on as rowChanged, while the ticker's repaintNeeded goes out as
  // rowRepaintNeeded.
  connect(lines, &BubbleTranslations::changed, this, &MessageBubble::rowChanged);
  connect(ticker, &LocationCardTicker::rowChanged, this, &MessageBubble::rowChanged);
  connect(ticker, &LocationCardTicker::repaintNeeded, this, &MessageBubble::rowRepaintNeeded);
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] {
    // The caches go first: a receiver that repaints at once would otherwise be served fonts and
    // layouts of the old theme.
    clearCaches();
    emit repaintNeeded();
  });
  connect(&ChatPictures::instance(), &ChatPictures::changed, this, &MessageBubble::repaintNeeded);
}

MessageBubble::~MessageBubble() = default;

// The width limits are a share of the window with a fixed ceiling. In a 400 pixel window a plain
// bubble may take 300; at 1000 the share would be 750, so the ceiling of 520 applies. The three
// below work the same way with their own numbers.
int MessageBubble::bubbleMaxWidth(int w) { return std::min(int(w * 0.75), 520); }
int MessageBubble::mediaBubbleMaxWidth(int w) { return std::min(int(w * 0.72), 400); }
int MessageBubble::receiptBubbleWidth(int w) { return std::min(int(w * 0.86), 420); }
int MessageBubble::businessBubbleMaxWidth(int w) { return std::min(int(w * 0.88), 560); }

// Switches at exactly ten seconds: 9999 ms after the timestamp still reads "Sending…", 10000 ms
// reads "Waiting for connection". A timestamp ahead of the clock gives a negative span and so
// "Sending…". layoutFor() compares the result with "Sending…" to pick icon, weight and colour, so
// the wording must be changed in both places.
QString MessageBubble::pendingNoteText(const MessageModel &message, const QDateTime &now) {
  return message.timestamp.msecsTo(now) >= 10000 ? u"Waiting for connection"_s : u"Sending…"_s;
}

// `painted` and `paintedOrder` must be emptied together, as the second lists the keys of the first
// for eviction.
void MessageBubble::clearCaches() {
  bubbleFaces().clear();
  sizes.clear();
  painted.clear();
  paintedOrder.clear();
}

// Answers at once from the cache. For an unknown sender it returns false and starts one request in
// the background; the uid stays in `verifying`, so later layouts do not ask again. When the answer
// is yes, the painted layouts are dropped and a repaint is requested. The measured sizes may stay,
// because the tick adds width to the sender line but no height.
bool MessageBubble::senderVerified(const QString &uid) const {
  if (uid.isEmpty()) return false;
  if (const std::optional<bool> known = VerifiedTick::cached(uid)) return *known;
  if (!verifying.contains(uid)) {
    verifying.insert(uid);
    // The answer may come after this object is destroyed, so the coroutine holds a guarded pointer
    // and checks it after waiting. The cast is needed because layout runs in const methods, while
    // the answer has to change the caches and emit a signal.
    QPointer<MessageBubble> self(const_cast<MessageBubble *>(this));
    // The lambda captures nothing and takes its data as parameters on purpose: parameters are
    // copied into the coroutine's frame, whereas captures would live in `ask`, which is gone when
    // this block ends.
    auto ask = [](QString id, QPointer<MessageBubble> bubble) -> kit::Task<void> {
      auto answer = VerifiedTick::isVerified(id);
      const bool verified = co_await answer;
      // A negative answer needs no work, since the rows were already laid out without the mark.
      if (!bubble || !verified) co_return;
      // Rows laid out before the answer came drew no mark.
      bubble->painted.clear();
      bubble->paintedOrder.clear();
      emit bubble->repaintNeeded();
    };
    kit::detach(ask(uid, self), u"MessageBubble.verified"_s);
  }
  return false;
}

namespace {

// What changes a row's layout, folded into one number.
size_t bubbleFingerprint(const MessageModel &m, const MessageBubbleOptions &o) {
  // Callers mix in cardsFingerprint() as well, so the two together stand for the message. A field
  // that begins to influence layoutFor() has to be added to one of them, or rows keep their old
  // size and picture after it changes.
  size_t seed = qHashMulti(0, m.text, int(m.type), m.deletedAt.has_value(), m.editedAt.has_value(), m.forwarded,
                           m.reactions.isEmpty(), m.reactions.size(), m.replyToMessageId.value_or(QString()),
                           m.replyToText.value_or(QString()), m.caption, m.senderDisplayName, m.senderStaffName);
  // An absent status or kind is hashed as 9, which keeps it apart from real values only as long as
  // neither enum uses 9.
  seed = qHashMulti(seed, int(m.status), m.isPendingWrite, m.paymentFailureReason,
                    int(m.paymentStatus.value_or(PaymentStatus(9))), int(m.paymentKind.value_or(PaymentKind(9))),
                    m.pollOptions, m.receiptReference.value_or(QString()), m.receiptText.value_or(QString()),
                    m.starredBy.contains(o.currentUid), m.senderIdentityType, m.senderBusinessVerified);
  seed = qHashMulti(seed, m.mediaAspectRatio().value_or(0), m.mediaDurationMs.value_or(-1),
                    m.location ? qHash(kit::json::encode(kit::Value(*m.location))) : size_t(0),
                    m.linkPreview ? qHash(kit::json::encode(kit::Value(*m.linkPreview))) : size_t(0));
  // Nested maps are hashed through their JSON text, so a single changed vote or share gives a new
  // number and a new layout.
  seed = qHashMulti(seed, qHash(kit::json::encode(kit::Value(m.pollVotes))), m.amount.value_or(-1),
                    m.paymentSharesKobo ? qHash(kit::json::encode(kit::Value(*m.paymentSharesKobo))) : size_t(0));
  seed = qHashMulti(seed, m.paymentPaidBy ? qHash(kit::json::encode(kit::Value(*m.paymentPaidBy))) : size_t(0),
                    m.paymentFailures ? qHash(kit::json::encode(kit::Value(*m.paymentFailures))) : size_t(0),
                    m.paymentNote.value_or(QString()));
  // `pressed` is missing from this list because pressing only scales the picture in paint() and
  // leaves the layout as it is. `selected` is here because it adds the check mark.
  return qHashMulti(seed, o.mine, o.isGroup, o.startsRun, o.endsRun, o.selected, o.expanded, o.windowWidth,
                    o.currentUid, o.paying, o.businessSide, o.senderName);
}

// Whether a text may hold a link or a number at all, before any pattern is run on it.
bool mayHoldLinksOrNumbers(const QString &text) {
  // Counts digits over the whole text and not in one run, so "12345 and 67890" already answers
  // true. A needless yes only costs the span search that follows.
  int digits = 0;
  for (const QChar c : text)
    if (c.isDigit() && ++digits >= 10) return true;
  return text.contains(u"www"_s, Qt::CaseInsensitive) || text.contains(u"://"_s);
}

// A one-line text measured without shaping: the cheap path for most chat messages.
std::optional<QSizeF> quickMeasureBubbleText(const QString &text, int pixels, qreal width) {
  // Returns nothing whenever the text might not fit one line or cannot be summed simply: over 300
  // characters, with a line break, or running right to left. The caller then does the full layout,
  // so refusing is always correct and merely slower.
  if (text.size() > 300 || text.contains(QLatin1Char('\n')) || text.isRightToLeft()) return std::nullopt;
  BubbleFace &plain = bubbleFace(pixels);
  qreal advance = 0;
  if (mayHoldLinksOrNumbers(text)) {
    BubbleFace &link = bubbleFace(pixels, 700, false, true);
    for (const MessageTextSpan &span : messageTextSpans(text))
      advance += bubbleAdvance(span.kind == MessageTextSpan::Kind::plain ? plain : link,
                               QStringView(text).mid(span.start, span.length));
  } else {
    advance = bubbleAdvance(plain, text);
  }
  // Two pixels are kept in reserve. A text estimated this close to the limit could wrap once it is
  // really shaped, and the row would then be one line too short. With 276 pixels of room, an
  // estimate of 274.5 is refused and one of 205 is accepted.
  if (advance > width - 2) return std::nullopt;
  return QSizeF(std::ceil(advance), std::ceil(plain.metrics.height()));
}

// An icon and a text on at most `lines` lines. `exact` shapes the text (what is painted); otherwise
// the summed advances do.
QSizeF bubbleLineSize(const QString &icon, const QString &text, const QFont &font, qreal width, int lines, bool exact) {
  // Expects a font sized in pixels, as bubbleFont() makes them, because the pixel size is what
  // finds the face again.
  BubbleFace &face = bubbleFace(font.pixelSize(), font.weight(), font.italic(), font.underline());
  const QFontMetricsF &metrics = face.metrics;
  // The icon takes a square as high as the font plus 4 pixels of gap. drawBubbleLine() sets the
  // text off by the same amount, so both must change together.
  const qreal iconRoom = icon.isEmpty() ? 0 : metrics.height() + 4;
  qreal w = (exact ? metrics.horizontalAdvance(text) : bubbleAdvance(face, text)) + iconRoom;
  int count = 1;
  if (w > width && lines > 1) {
    // Estimates the number of lines from the total width: 450 pixels of text in 200 pixels of room
    // give 2.25, so 3 lines, cut to the caller's limit. The inner maximum of 1 prevents a division
    // by zero when the icon takes all the room.
    count = std::min(lines, int(std::ceil(w / std::max<qreal>(1, width - iconRoom))));
    w = width;
  }
  return {std::min(width, std::ceil(w)), std::ceil(metrics.lineSpacing() * count)};
}

}  // namespace

// Works in two passes, because a bubble's width depends on its widest part. First the parts are
// stacked downwards at x 0 while `natural` records the greatest width; then the frame is placed,
// the functions collected in `place` move each part sideways, and everything is shifted down by
// the row's top margin. `forPaint` chooses shaped text over estimates and guarantees that the body
// text object is there for painting and hit tests.
std::shared_ptr<const BubbleLayout> MessageBubble::layoutFor(const MessageModel &m, const MessageBubbleOptions &o,
                                                             int width, bool forPaint) const {
  auto L = std::make_shared<BubbleLayout>();
  using Line = BubbleLayout::Line;
  using Colour = Line::Colour;
  // The share of the width is taken from the window, which may be wider than this row; without a
  // window width the row's own width serves.
  const int window = o.windowWidth > 0 ? o.windowWidth : width;
  L->kind = bubbleKindOf(m);
  L->mine = o.mine;
  const BubbleKind kind = L->kind;
  const bool media = kind == BubbleKind::media;
  const bool business = kind == BubbleKind::text && m.isBusinessSender();

  // The widest the bubble may be, and whether it is that wide whatever its content.
  qreal maxW = bubbleMaxWidth(window);
  std::optional<qreal> fixedW;
  if (media) maxW = mediaBubbleMaxWidth(window);
  if (business) maxW = businessBubbleMaxWidth(window);
  if (kind == BubbleKind::location) fixedW = std::min<qreal>(maxW, 280);
  if (kind == BubbleKind::receipt) fixedW = receiptBubbleWidth(window);
  if (kind == BubbleKind::poll) fixedW = window * 0.78;
  // A bubble never exceeds the row less its side padding, not even one of fixed width. With row
  // and window both at 400, a plain bubble may take 300, which leaves 276 inside the padding.
  maxW = std::min<qreal>(fixedW.value_or(maxW), width - 2 * bubbleSidePadding);
  const qreal inner = std::max<qreal>(40, maxW - 2 * bubblePadX);
  L->tail = kind != BubbleKind::media && kind != BubbleKind::payment && kind != BubbleKind::poll && o.endsRun;

  // Stack the parts with their natural widths; x is placed once the bubble's width is known.
  qreal y = bubblePadY;
  qreal natural = 0;
  QList<std::function<void(qreal left, qreal innerWidth)>> place;
  auto stackLine = [&](Line line, int lines, bool fullWidth) {
    const QSizeF s = bubbleLineSize(line.icon, line.text, line.font, inner, lines, forPaint);
    line.elide = lines;
    line.rect = QRectF(0, y, s.width(), s.height());
    natural = std::max(natural, s.width());
    y += s.height() + bubbleGap;
    L->lines << line;
    // Keeps an index and not a reference, since lines added later can move the list's storage
    // before the function runs.
    const int at = int(L->lines.size()) - 1;
    place << [L, at, fullWidth](qreal left, qreal w) {
      QRectF &r = L->lines[at].rect;
      r.moveLeft(left);
      if (fullWidth) r.setWidth(w);
    };
  };

  // The card arrives with its size already worked out for the available width. Only its place is
  // set here, and a fullWidth card is stretched later to the final inner width.
  auto stackCard = [&](BubbleCard card) {
    card.rect.moveTopLeft(QPointF(0, y));
    natural = std::max(natural, card.rect.width());
    y += card.rect.height() + bubbleGap;
    L->cards << std::move(card);
    const int at = int(L->cards.size()) - 1;
    place << [L, at](qreal left, qreal w) {
      BubbleCard &c = L->cards[at];
      c.rect.moveLeft(left);
      if (c.fullWidth) c.rect.setWidth(w);
    };
  };

  const bool deleted = kind == BubbleKind::deleted;
  const bool receipt = kind == BubbleKind::receipt;
  const ChatBubbleColors colours = ChatBubbleColors::of(o.mine);

  // Group sender line: not on a recalled message, nor on receipts.
  if (!deleted && !receipt && !business && kind != BubbleKind::poll && o.isGroup && !o.mine && o.startsRun) {
    Line sender{QString(), groupSenderName(m, o.senderName), bubbleFont(13, 800),
                kind == BubbleKind::payment ? Colour::onSurface : Colour::accent};
    const QSizeF s = bubbleLineSize({}, sender.text, sender.font, inner, 1, forPaint);
    const bool tick = !m.isBusinessSender() && !m.senderId.trimmed().isEmpty() && senderVerified(m.senderId);
    L->senderTick = tick;
    // Room for the verified mark is part of the line's rectangle; paint() takes the same 16 pixels
    // off again before it cuts the name.
    const qreal tickRoom = tick ? 16 : 0;
    sender.rect = QRectF(0, y, std::min(inner, s.width() + tickRoom), s.height());
    natural = std::max(natural, sender.rect.width());
    y += s.height() + bubbleGap;
    L->sender = sender;
    place << [L, media](qreal left, qreal w) {
      L->sender->rect.moveLeft(left);
      // A media bubble aligns this line to its right edge at the end, so there the line keeps its
      // natural width.
      if (!media) L->sender->rect.setWidth(w);
    };
  }
  if (business) stackCard(BubbleCards::letterHeader(m, o.mine, inner));

  // Reply quote.
  if (!deleted && !receipt && kind != BubbleKind::poll && m.replyToMessageId && !m.replyToMessageId->isEmpty()) {
    const bool story = m.replyToMessageId->startsWith(u"story:"_s);
    // The test for an empty uid matters: a quote without a sender id compares as an empty string
    // and would otherwise match a viewer without an id and read "You".
    const bool toMe = m.replyToSenderId.value_or(QString()) == o.currentUid && !o.currentUid.isEmpty();
    const QString title = story ? (toMe ? u"Your status"_s : u"Status"_s) : (toMe ? u"You"_s : u"Reply"_s);
    QString body = m.replyToText.value_or(QString()).trimmed();
    if (body.isEmpty()) body = messageTypeLabel(m.replyToType);
    Line t{story ? u"amp_stories"_s : QString(), title, bubbleFont(12, 700), Colour::marker};
    Line b{QString(), body, bubbleFont(13), Colour::text, 2};
    // The quote has 6 pixels above and below and 2 between its lines: a 15 pixel title and a 32
    // pixel body give a height of 61. The 14 pixels taken from the width are 11 on the left, where
    // the coloured bar stands, and 3 on the right.
    const qreal quoteTop = y;
    const QSizeF ts = bubbleLineSize(t.icon, t.text, t.font, inner - 14, 1, forPaint);
    const QSizeF bs = bubbleLineSize({}, b.text, b.font, inner - 14, 2, forPaint);
    t.rect = QRectF(0, y + 6, ts.width(), ts.height());
    b.rect = QRectF(0, t.rect.bottom() + 2, bs.width(), bs.height());
    const qreal h = (b.rect.bottom() + 6) - quoteTop;
    natural = std::max(natural, std::max(ts.width(), bs.width()) + 14);
    L->quote = QRectF(0, quoteTop, 0, h);
    L->quoteTitle = t;
    L->quoteBody = b;
    y += h + bubbleGap;
    place << [L](qreal left, qreal w) {
      // setLeft() keeps the right edge and so changes the width, which is why the width has to be
      // set after it and not before.
      L->quote->setLeft(left);
      L->quote->setWidth(w);
      L->quoteTitle->rect.moveLeft(left + 11);
      L->quoteTitle->rect.setWidth(w - 14);
      L->quoteBody->rect.moveLeft(left + 11);
      L->quoteBody->rect.setWidth(w - 14);
    };
  }

  // The content of the kind.
  QString bodyText;
  int bodyPixels = 16;
  switch (kind) {
    case BubbleKind::deleted:
      stackLine({u"block"_s, u"This message was deleted"_s, bubbleFont(14, 400, true), Colour::meta}, 1, false);
      break;
    case BubbleKind::payment: {
      // A payment without a kind counts as a transfer, here and in the status area further down.
      // The two defaults must agree, or the title would speak of one kind and the controls of
      // another.
      const PaymentKind pk = m.paymentKind.value_or(PaymentKind::transfer);
      const kit::ColorScheme &scheme = kit::theme().colors;
      L->paymentAccent = pk == PaymentKind::split     ? scheme.tertiary
                         : pk == PaymentKind::request ? scheme.primary
                                                      : ChatColors::transfer;
      const QString title = pk == PaymentKind::split ? (o.mine ? u"You split a bill"_s : u"Split bill request"_s)
                            : pk == PaymentKind::request
                                ? (o.mine ? u"You requested money"_s : u"Requested money from you"_s)
                                : (o.mine ? u"You sent money"_s : u"Sent you money"_s);
      const QString icon = pk == PaymentKind::split     ? u"call_split"_s
                           : pk == PaymentKind::request ? u"request_quote"_s
                                                        : u"payments"_s;
      stackLine({icon, title, bubbleFont(15, 700), Colour::onSurface}, 1, false);
      bodyText = m.text;
      break;
    }
    case BubbleKind::poll: {
      // The question is a linked text like a message's, in bold, after the poll icon.
      MessageTextStyle style = bubbleTextStyle(16);
      style.font = bubbleFont(16, 700);
      const qreal iconSide = std::ceil(QFontMetricsF(style.font).height());
      const qreal textLeft = iconSide + 6;
      // The question has no quick path and is fully laid out when measuring too. At least 20
      // pixels are kept for it, however narrow the bubble gets.
      L->question = std::make_shared<LinkedMessageText>(m.text, style, std::max<qreal>(20, inner - textLeft));
      const QSizeF s = L->question->size();
      L->questionIcon = QRectF(0, y, iconSide, iconSide);
      L->questionAt = QPointF(textLeft, y);
      natural = std::max(natural, textLeft + s.width());
      y += std::max(iconSide, s.height()) + bubbleGap;
      place << [L, textLeft](qreal left, qreal) {
        L->questionIcon.moveLeft(left);
        L->questionAt.setX(left + textLeft);
      };
      break;
    }
    case BubbleKind::location:
      // Only the sender's own live location offers to stop.
      if (const std::optional<SharedLocation> shared = SharedLocation::fromMap(m.location))
        stackCard(LocationMessageCard::card(*shared, colours.text, colours.meta, o.mine && shared->isLive(), inner));
      break;
    case BubbleKind::media:
    case BubbleKind::audio: {
      // The media content: an area of its own, painted and hit-tested by BubbleMedia.
      const QSizeF s = media ? BubbleMedia::mediaAreaSize(m, inner) : BubbleMedia::audioAreaSize(inner);
      L->media = QRectF(0, y, s.width(), s.height());
      natural = std::max(natural, s.width());
      y += s.height() + bubbleGap;
      place << [L](qreal left, qreal) { L->media->moveLeft(left); };
      break;
    }
    case BubbleKind::receipt:
      stackCard(BubbleCards::receiptCard(m, o.mine, colours, inner));
      break;
    case BubbleKind::document:
      stackCard(BubbleCards::documentTile(m, o.mine, colours, inner));
      break;
    case BubbleKind::text:
      if (m.shareRef) stackCard(BubbleCards::shareCard(*m.shareRef, inner));
      if (m.documentRef) stackCard(BubbleCards::businessDocumentCard(*m.documentRef, o.mine || o.businessSide, o.paying, inner));
      if (m.productRef) stackCard(BubbleCards::productCard(*m.productRef, inner));
      bodyText = m.text;
      // A payment code pasted as a message reads as the payment it is, not as its raw text.
      if (!m.shareRef && !m.documentRef && !m.productRef)
        if (const auto code = BubbleCards::readPaymentCode(m.text)) {
          stackCard(BubbleCards::paymentCodeCard(*code, inner));
          bodyText.clear();
        }
      bodyPixels = 16;  // 16.5 in the design; whole pixels here
      break;
  }

  if (!bodyText.isEmpty()) {
    const MessageTextStyle style = bubbleTextStyle(bodyPixels);
    QSizeF size;
    std::optional<QSizeF> quick;
    if (!forPaint && !CollapsibleMessageText::folds(bodyText))
      quick = quickMeasureBubbleText(bodyText, bodyPixels, inner);
    if (quick) {
      // `L->text` stays empty on this path. That is enough for a size, and paintLayout() never
      // takes it because it passes `forPaint`.
      size = *quick;
    } else {
      L->text = std::make_shared<CollapsibleMessageText>(bodyText, o.expanded, style, inner);
      size = L->text->size();
      // Counts the body texts that needed a full layout instead of the quick estimate.
      ++shaped;
    }
    L->textSize = size;
    L->textAt = QPointF(0, y);
    natural = std::max(natural, size.width());
    y += size.height() + bubbleGap;
    place << [L](qreal left, qreal) { L->textAt.setX(left); };
  }

  // The server's preview of the text's link.
  if (kind == BubbleKind::text && BubbleCards::usableLinkPreview(m.linkPreview))
    stackCard(BubbleCards::linkPreviewCard(*m.linkPreview, inner));

  // The translation line under a text, and a business's signature under that.
  if (kind == BubbleKind::text && m.text != u"This message was deleted"_s)
    if (const std::optional<TranslateTo> to = BubbleTranslations::targetFor(m.text))
      stackCard(lines->card(m.id, m.text, *to, colours, inner));
  if (business) stackCard(BubbleCards::signature(m, o.mine, inner));

  // Captions and poll options follow the text.
  if (media && !m.caption.trimmed().isEmpty())
    stackLine({QString(), m.caption.trimmed(), bubbleFont(14), Colour::text}, 3, false);
  // What a request asks the money for, in the requester's words, under its amount.
  if (kind == BubbleKind::payment && !m.paymentNote.value_or(QString()).trimmed().isEmpty())
    stackLine({QString(), u"\u201C"_s + m.paymentNote->trimmed() + u"\u201D"_s, bubbleFont(14), Colour::text}, 3, false);
  if (kind == BubbleKind::poll) {
    // Counts come from the votes as they stand; a vote for an answer no longer offered counts only in
    // the total.
    const qsizetype total = m.pollVotes.size();
    const QString mineVote = m.pollVotes.value(o.currentUid).asString();
    // Whether the viewer voted is tested apart from the value, so a missing entry can never mark
    // an option as chosen.
    const bool voted = !o.currentUid.isEmpty() && m.pollVotes.contains(o.currentUid);
    for (const QString &option : m.pollOptions) {
      int votes = 0;
      for (const auto &vote : m.pollVotes)
        if (vote.value.asString() == option) ++votes;
      BubbleLayout::PollTile tile;
      tile.answer = option;
      // Each share is rounded on its own: two votes of three read 67%, and three options with one
      // vote each read 33%, which adds up to 99. Without any votes every share is 0, which also
      // avoids dividing by zero.
      tile.share = total ? std::clamp(double(votes) / double(total), 0.0, 1.0) : 0.0;
      tile.percent = QString::number(qRound(tile.share * 100)) + u"%"_s;
      tile.chosen = voted && mineVote == option;
      tile.rect = QRectF(0, y, inner, 42);
      y += 42 + 8;
      L->poll << tile;
      const int at = int(L->poll.size()) - 1;
      place << [L, at](qreal left, qreal w) {
        L->poll[at].rect.moveLeft(left);
        L->poll[at].rect.setWidth(w);
      };
    }
    // Tiles are laid out over the whole inner width, so the natural width is raised to match.
    natural = std::max<qreal>(natural, inner);
    stackLine({QString(), total == 1 ? u"1 vote"_s : u"%1 votes"_s.arg(total), bubbleFont(12), Colour::meta}, 1, false);
  }

  // Payment status area and the pay button.
  if (kind == BubbleKind::payment) {
    const PaymentKind pk = m.paymentKind.value_or(PaymentKind::transfer);
    if (pk != PaymentKind::transfer) {
      const std::optional<PaymentStatus> st = m.paymentStatus;
      const QString reason = m.paymentFailureReason.trimmed();
      const std::optional<qint64> owed = m.owedKoboBy(o.currentUid);
      // Who has paid a split so far: each member pays their own share.
      if (pk == PaymentKind::split && m.paymentPaidBy && !m.paymentPaidBy->isEmpty()) {
        QStringList names;
        for (const auto &payer : *m.paymentPaidBy) {
          const QString name = payer.value[u"name"_s].asString().trimmed();
          names << (payer.key == o.currentUid ? u"You"_s : name.isEmpty() ? u"Talvik user"_s : name);
        }
        // Counts the members who have something to pay: the sender's own share and shares of zero
        // are left out. With 500 for the sender, 500 for each of two members and 0 for a third,
        // one payment reads "1 of 2".
        qsizetype owing = 0;
        for (const auto &share : m.paymentSharesKobo.value_or(kit::Map{}))
          if (share.key != m.senderId && share.value.isInt() && share.value.toInt() > 0) ++owing;
        stackLine({u"group"_s, u"Paid by %1 (%2 of %3)"_s.arg(names.join(u", "_s)).arg(names.size()).arg(owing),
                   bubbleFont(12), Colour::variant},
                  2, false);
      }
      const bool viewerPaid = !o.mine && m.paymentPaidBy && m.paymentPaidBy->contains(o.currentUid);
      // Only a viewer with an open share gets the button. The sender, a completed payment, a
      // viewer for whom owedKoboBy() gives nothing and one listed in paymentPaidBy all get a
      // status line instead.
      if (o.mine || st == PaymentStatus::completed || !owed || viewerPaid) {
        if (st == PaymentStatus::completed || viewerPaid)
          stackLine({u"check_circle"_s, o.mine ? u"Paid"_s : u"You paid this"_s, bubbleFont(13, 600), Colour::paid}, 1,
                    false);
        else if (st == PaymentStatus::failed)
          stackLine({u"error"_s, reason.isEmpty() ? u"Payment failed"_s : reason, bubbleFont(13, 600), Colour::failed},
                    2, false);
        else
          stackLine({u"hourglass_empty"_s, u"Awaiting payment"_s, bubbleFont(13, 600), Colour::variant}, 1, false);
      } else {
        // The viewer's own last attempt, as the server recorded it.
        const std::optional<QString> failure = m.paymentFailureFor(o.currentUid);
        const bool failedBefore = failure.has_value();
        if (failedBefore)
          stackLine({u"error"_s, failure->isEmpty() ? u"That payment did not go through"_s : *failure,
                     bubbleFont(13, 600), Colour::failed},
                    2, false);
        // What the server confirmed this viewer owes, never a total the sender wrote.
        L->paying = o.paying;
        L->payLabel = o.paying ? u"Paying..."_s
                               : (failedBefore ? u"Try again - ₦"_s : u"Pay ₦"_s) + chat_money::plainNaira(*owed);
        const QFontMetricsF metrics(bubbleFont(14, 700));
        // The label gets 16 pixels on either side, and the button never grows past the inner
        // width.
        const qreal w = std::min(inner, std::ceil(metrics.horizontalAdvance(L->payLabel)) + 32);
        L->payButton = QRectF(0, y, w, 36);
        natural = std::max(natural, w);
        y += 36 + bubbleGap;
        place << [L](qreal left, qreal) { L->payButton->moveLeft(left); };
      }
    }
  }

  // The meta row: forwarded and edited marks, time, ticks (own messages). A poll has none.
  if (kind != BubbleKind::poll) {
    BubbleFace &metaFace = bubbleFace(12);
    const QFontMetricsF &metrics = metaFace.metrics;
    // Only the other kinds show the clock tick and the note line while a write is pending; text
    // and payment bubbles keep their usual meta row.
    const bool pendingShown = o.mine && m.isPendingWrite && kind != BubbleKind::text && kind != BubbleKind::payment;
    L->forwarded = !deleted && kind != BubbleKind::payment && m.forwarded;
    QStringList marks;
    if (L->forwarded) marks << u"Forwarded"_s;
    if (!deleted && kind != BubbleKind::payment && m.editedAt) marks << u"edited"_s;
    L->metaLeft = marks.join(u"  "_s);
    // Own messages show one tick for `sent` and two for any other status. Being read changes only
    // the colour of the ticks, and not while the pending clock is shown.
    if (o.mine && kind != BubbleKind::payment) {
      if (pendingShown)
        L->tick = u"schedule"_s;
      else if (m.status == MessageStatus::sent)
        L->tick = u"done"_s;
      else
        L->tick = u"done_all"_s;
      L->readTick = !pendingShown && m.status == MessageStatus::read;
    }
    auto widthOf = [&](const QString &t) {
      return forPaint ? metrics.horizontalAdvance(t) : bubbleAdvance(metaFace, t);
    };
    L->time = bubbleTimeText(m);
    const qreal timeW = std::ceil(widthOf(L->time));
    qreal w = timeW;
    // The additions match what paint() uses: 16 for the forward icon with its gap, 6 between marks
    // and time, 20 for the tick. A time of 30, "edited" at 34 and a tick make 90, which leaves the
    // marks 40 pixels, their own 34 and the gap.
    if (!L->metaLeft.isEmpty()) w += std::ceil(widthOf(L->metaLeft)) + (L->forwarded ? 16 : 0) + 6;
    if (!L->tick.isEmpty()) w += 20;
    const qreal h = std::ceil(metrics.height());
    L->meta = QRectF(0, y, w, h);
    L->timeRect = QRectF(0, y, timeW, h);
    natural = std::max(natural, w);
    y += h;
    if (pendingShown) {
      const bool late = pendingNoteText(m, kit::Clock::now()) != u"Sending…"_s;
      Line note{late ? u"wifi_off"_s : u"schedule"_s, pendingNoteText(m, kit::Clock::now()),
                bubbleFont(12, late ? 600 : 400), late ? Colour::amber : Colour::meta};
      const QSizeF s = bubbleLineSize(note.icon, note.text, note.font, inner, 1, forPaint);
      y += 2;
      note.rect = QRectF(0, y, s.width(), s.height());
      natural = std::max(natural, s.width());
      y += s.height();
      L->pending = note;
    }
  }
  y += bubblePadY;

  // The bubble's frame, on the sender's side.
  const qreal bubbleW = fixedW ? std::min<qreal>(*fixedW, width - 2 * bubbleSidePadding)
                               : std::min(maxW, std::ceil(natural) + 2 * bubblePadX);
  // The first bubble of a run stands 7 pixels from the top of its row and the following ones 1.5,
  // so bubbles of one sender sit close together.
  const qreal top = o.startsRun ? 7 : 1.5;
  // Worked through for an own message in a 400 pixel row: a natural width of 100.2 rounds up to
  // 101 and makes a bubble of 125 with padding. Its left edge is at 400 - 12 - 125 = 263, and its
  // content starts at 275.
  const qreal left = o.mine ? width - bubbleSidePadding - bubbleW : bubbleSidePadding;
  L->bubble = QRectF(left, top, bubbleW, y);
  const qreal innerLeft = left + bubblePadX;
  const qreal innerW = bubbleW - 2 * bubblePadX;
  // These functions settle x only. Up to here every y counts from the bubble's top edge, and the
  // shifts below turn them into row coordinates. A new part needs both: an entry in `place` while
  // it is stacked and a shift by `top` here.
  for (auto &f : place) f(innerLeft, innerW);
  for (BubbleLayout::Line &line : L->lines) line.rect.translate(0, top);
  if (L->sender) L->sender->rect.translate(0, top);
  if (L->quote) {
    L->quote->translate(0, top);
    L->quoteTitle->rect.translate(0, top);
    L->quoteBody->rect.translate(0, top);
  }
  L->textAt += QPointF(0, top);
  L->questionIcon.translate(0, top);
  L->questionAt += QPointF(0, top);
  if (L->payButton) L->payButton->translate(0, top);
  for (BubbleLayout::PollTile &tile : L->poll) tile.rect.translate(0, top);
  for (BubbleCard &card : L->cards) card.rect.translate(0, top);
  if (L->media) L->media->translate(0, top);
  // Media items and the meta row keep to the end of the bubble.
  const qreal metaRight = left + bubbleW - bubblePadX;
  L->meta.moveRight(metaRight);
  L->meta.translate(0, top);
  // The time moves 20 pixels left when a tick follows it, the same room that was added to the
  // row's width above.
  L->timeRect.moveRight(metaRight - (L->tick.isEmpty() ? 0 : 20));
  L->timeRect.translate(0, top);
  if (L->pending) {
    L->pending->rect.moveRight(metaRight);
    L->pending->rect.translate(0, top);
  }
  if (media) {
    for (BubbleLayout::Line &line : L->lines) line.rect.moveRight(metaRight);
    if (L->sender) L->sender->rect.moveRight(metaRight);
  }

  qreal bottom = L->bubble.bottom();
  // A deleted message shows no reactions, no star and no check mark, even if its data still holds
  // them.
  if (!deleted) {
    // The marks of the reaction wrapper.
    if (!m.reactions.isEmpty()) {
      const QSize s = ReactionSummary::size(m.reactions);
      const qreal x = o.mine ? L->bubble.right() - bubbleBadgeInset - s.width() : L->bubble.left() + bubbleBadgeInset;
      L->summary = QRect(int(x), int(L->bubble.bottom() - bubbleSummaryOverlap), s.width(), s.height());
      bottom += bubbleReactionRoom;
    }
    // An empty uid must not count, or a viewer without an id could match an empty entry in the
    // list.
    if (m.starredBy.contains(o.currentUid) && !o.currentUid.isEmpty()) {
      const qreal x =
          o.mine ? L->bubble.right() - bubbleBadgeInset - bubbleStarSize : L->bubble.left() + bubbleBadgeInset;
      // The star's centre lies 2 pixels below the bubble's top edge. On the first bubble of a run,
      // whose top is at 7, it reaches from 0 to 18.
      L->star = QRectF(x, L->bubble.top() + 2 - bubbleStarSize / 2, bubbleStarSize, bubbleStarSize);
    }
    if (o.selected) {
      // The check mark stands beside the bubble, on the side facing the middle of the
      // conversation: left of an own message and right of a received one.
      const qreal x = o.mine ? L->bubble.left() - bubbleCheckSize - 6 : L->bubble.right() + 6;
      L->check = QRectF(x, L->bubble.top() + 4, bubbleCheckSize, bubbleCheckSize);
    }
  }
  L->height = std::ceil(bottom + 1.5);
  return L;
}

// Measures without shaping where possible, as a list may ask this for every row. The width is part
// of the fingerprint here and not of the key, so a new width replaces the old entry of that
// message.
QSize MessageBubble::sizeHint(const MessageModel &message, const MessageBubbleOptions &options, int width) const {
  // One entry per message: a window being resized must not keep a size for every width it passed.
  const size_t print = qHashMulti(bubbleFingerprint(message, options), cardsFingerprint(message), width);
  if (auto it = sizes.constFind(message.id); it != sizes.cend() && it->first == print) return it->second;
  const auto layout = layoutFor(message, options, width, false);
  const QSize size(width, int(layout->height));
  sizes.insert(message.id, {print, size});
  return size;
}

namespace {
QColor bubbleColourOf(BubbleLayout::Line::Colour c, const ChatBubbleColors &side) {
  using C = BubbleLayout::Line::Colour;
  const kit::ColorScheme &scheme = kit::theme().colors;
  switch (c) {
    case C::text:
      return side.text;
    case C::meta:
      return side.meta;
    case C::accent:
      return side.accent;
    case C::onSurface:
      return scheme.onSurface;
    case C::marker:
      return ChatColors::replyMarker;
    case C::paid:
      return ChatColors::paid;
    case C::failed:
      return ChatColors::failed;
    case C::variant:
      return scheme.onSurfaceVariant;
    case C::amber:
      return QColor(0xFFF59E0B);
  }
  return side.text;
}

// Expects the rectangle bubbleLineSize() reserved, and cuts the text to it if the real width turns
// out larger. A line with an icon draws the icon first and gives the text what is left.
void drawBubbleLine(QPainter &p, const BubbleLayout::Line &line, const QColor &colour) {
  p.setPen(colour);
  QRectF r = line.rect;
  if (!line.icon.isEmpty()) {
    const QFontMetricsF metrics(line.font);
    const qreal s = metrics.height();
    p.setFont(kit::Icons::font(int(s)));
    p.drawText(QRectF(r.left(), r.top(), s, s), Qt::AlignCenter, kit::Icons::glyph(line.icon));
    r.setLeft(r.left() + s + 4);
  }
  p.setFont(line.font);
  const QFontMetricsF metrics(line.font);
  if (line.elide <= 1) {
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(line.text, Qt::ElideRight, r.width()));
  } else {
    // Wrapped over a few lines; the last one is cut with an ellipsis.
    QTextLayout layout(line.text, line.font);
    layout.beginLayout();
    qreal y = 0;
    int count = 0;
    QList<QTextLine> lines;
    for (QTextLine l = layout.createLine(); l.isValid() && count < line.elide; l = layout.createLine(), ++count) {
      // The width must be set before the height is read and before the next line is created, since
      // it decides where this line breaks.
      l.setLineWidth(r.width());
      l.setPosition(QPointF(0, y));
      y += l.height();
      lines << l;
    }
    layout.endLayout();
    for (int i = 0; i < lines.size(); ++i) {
      const QTextLine &l = lines[i];
      // True only when text remains behind the last line allowed. With 60 characters and two lines
      // of 25, the second ends at 50, so everything from character 25 on is drawn as one line with
      // an ellipsis. A text that fits is drawn as it was laid out.
      const bool last = i == lines.size() - 1 && l.textStart() + l.textLength() < line.text.size();
      if (last) {
        const QString rest = line.text.mid(l.textStart());
        p.drawText(QRectF(r.left(), r.top() + l.y(), r.width(), l.height()), Qt::AlignLeft,
                   metrics.elidedText(rest, Qt::ElideRight, r.width()));
      } else {
        l.draw(&p, r.topLeft());
      }
    }
  }
}
}  // namespace

// Paint, hit tests and parts() get their layout here. An entry is found by message id and row
// width and used only while its fingerprint still matches; otherwise it is rebuilt in place. The
// shared pointer keeps a layout valid for its caller even after the entry is evicted.
std::shared_ptr<const BubbleLayout> MessageBubble::paintLayout(const MessageModel &m, const MessageBubbleOptions &o,
                                                               int width) const {
  const QString key = m.id + QLatin1Char('|') + QString::number(width);
  const size_t print = qHashMulti(bubbleFingerprint(m, o), cardsFingerprint(m));
  if (auto it = painted.constFind(key); it != painted.cend() && it->first == print) return it->second;
  auto L = layoutFor(m, o, width, true);
  // A key is listed only once, when it first appears, so a rebuilt entry keeps its place. Eviction
  // therefore follows the order of first painting and not of last use.
  if (!painted.contains(key)) paintedOrder << key;
  painted.insert(key, {print, L});
  // The rows on screen and a few screens around them.
  while (paintedOrder.size() > 400) painted.remove(paintedOrder.takeFirst());
  return L;
}

// Draws from back to front: selection band, frame, content, then the star, reactions and check
// mark that lie over the bubble's edge. The painter is moved to the row's corner once, so the
// rectangles of the layout can be used unchanged.
void MessageBubble::paint(QPainter &p, const QRect &row, const MessageModel &m, const MessageBubbleOptions &o) const {
  const std::shared_ptr<const BubbleLayout> L = paintLayout(m, o, row.width());
  const kit::ThemeData &t = kit::theme();
  const ChatBubbleColors side = ChatBubbleColors::of(t.isDark(), o.mine);
  p.save();
  p.translate(row.topLeft());
  p.setRenderHint(QPainter::Antialiasing);
  if (o.selected) p.fillRect(QRect(0, 0, row.width(), row.height()), colorWithAlpha(t.colors.primary, 0.14));
  if (o.pressed) {
    // Shrinks everything drawn from here on around the bubble's centre, marks included. The
    // selection band was painted before and keeps its full size.
    const QPointF c = L->bubble.center();
    p.translate(c);
    p.scale(0.97, 0.97);
    p.translate(-c);
  }
  // The frame.
  if (L->kind == BubbleKind::payment) {
    p.setPen(QPen(L->paymentAccent, 1));
    p.setBrush(colorWithAlpha(L->paymentAccent, t.isDark() ? 0.20 : 0.10));
    // Half a pixel inwards keeps the one pixel outline inside the bubble's rectangle.
    p.drawRoundedRect(L->bubble.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
  } else if (L->kind == BubbleKind::poll) {
    // A card rather than a speech bubble: no tail, a thin outline.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, t.isDark() ? 40 : 18));
    p.drawRoundedRect(L->bubble.translated(0, 1), 12, 12);
    p.setPen(QPen(t.colors.outlineVariant, 1));
    p.setBrush(side.bubble);
    p.drawRoundedRect(L->bubble.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  } else {
    paintChatBubbleDecoration(p, L->bubble, o.mine, L->tail, t.isDark());
  }
  if (L->sender) {
    BubbleLayout::Line sender = *L->sender;
    const QColor colour = L->kind == BubbleKind::payment ? L->paymentAccent : side.accent;
    if (L->senderTick) sender.rect.setWidth(std::max<qreal>(0, sender.rect.width() - 16));
    drawBubbleLine(p, sender, colour);
    if (L->senderTick) {
      // The mark follows the end of the name. If the name is cut, the smaller value applies and
      // the mark stands at the end of the shortened line, in the room layoutFor() kept for it.
      const qreal textW = std::min(sender.rect.width(), QFontMetricsF(sender.font).horizontalAdvance(sender.text));
      p.setFont(kit::Icons::font(13));
      p.setPen(colour);
      p.drawText(QRectF(sender.rect.left() + textW + 2, sender.rect.top(), 14, sender.rect.height()), Qt::AlignCenter,
                 kit::Icons::glyph(u"verified"_s));
    }
  }
  if (L->quote) {
    p.setPen(Qt::NoPen);
    p.setBrush(colorWithAlpha(ChatColors::replyMarker, t.isDark() ? 0.22 : 0.09));
    p.drawRoundedRect(*L->quote, 8, 8);
    p.setBrush(ChatColors::replyMarker);
    p.drawRect(QRectF(L->quote->left(), L->quote->top(), 3, L->quote->height()));
    drawBubbleLine(p, *L->quoteTitle, ChatColors::replyMarker);
    drawBubbleLine(p, *L->quoteBody, side.text);
  }
  for (const BubbleLayout::Line &line : L->lines) drawBubbleLine(p, line, bubbleColourOf(line.colour, side));
  if (L->question) {
    p.setFont(kit::Icons::font(int(L->questionIcon.height())));
    p.setPen(t.colors.primary);
    p.drawText(L->questionIcon, Qt::AlignCenter, kit::Icons::glyph(u"poll"_s));
    p.setPen(side.text);
    L->question->paint(p, L->questionAt);
  }
  if (L->text) {
    p.setPen(side.text);
    QColor toggle = side.text;
    toggle.setAlphaF(0.75);
    L->text->paint(p, L->textAt, toggle);
  }
  if (!L->cards.isEmpty()) {
    // A picture may arrive after this object is gone, so the callback checks a guarded pointer
    // before it asks for a repaint.
    QPointer<MessageBubble> self(const_cast<MessageBubble *>(this));
    const auto arrived = [self] {
      if (self) emit self->repaintNeeded();
    };
    for (const BubbleCard &card : L->cards) {
      BubbleCards::paint(p, card, arrived);
      // These reports are made here and not in layoutFor(), which also runs for rows that are
      // merely measured and may never be on screen.
      if (card.kind == BubbleCard::Kind::translation) lines->shown(m.id, m.text);
      if (card.kind == BubbleCard::Kind::location && !card.items.isEmpty() && card.items.front().pulse)
        ticker->painted(m.id);
    }
  }
  if (L->media) {
    if (L->kind == BubbleKind::media) BubbleMedia::paintMediaArea(p, *L->media, m);
    else if (L->kind == BubbleKind::audio) BubbleMedia::paintAudioRow(p, *L->media, m, o.mine);
  }
  for (const BubbleLayout::PollTile &tile : L->poll) {
    const QColor border = tile.chosen ? t.colors.primary : t.colors.outlineVariant;
    p.setPen(Qt::NoPen);
    p.setBrush(colorWithAlpha(QColor(0xFF00A6D6), 0.18));
    // The bar covers the option's share of the tile: at 50 % of a 288 pixel tile it is 144 wide.
    // The clip gives it the tile's rounded corners and is lifted again before the outline is
    // drawn, which it would otherwise cut.
    const QRectF bar(tile.rect.left(), tile.rect.top(), tile.rect.width() * tile.share, tile.rect.height());
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(tile.rect, 10, 10);
    p.setClipPath(clip);
    p.drawRect(bar);
    p.restore();
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const QRectF mark(tile.rect.left() + 10, tile.rect.top(), 20, tile.rect.height());
    p.setFont(kit::Icons::font(18));
    p.setPen(tile.chosen ? t.colors.primary : t.colors.onSurfaceVariant);
    p.drawText(mark, Qt::AlignCenter,
               kit::Icons::glyph(tile.chosen ? u"radio_button_checked"_s : u"radio_button_unchecked"_s));
    const QFont bold = bubbleFont(14, 700);
    // The percentage ends 10 pixels before the tile's edge, and the other 2 pixels are slack so
    // the text is not clipped. The answer gets what is left between the mark and this column.
    const qreal percentW = QFontMetricsF(bold).horizontalAdvance(tile.percent) + 12;
    const QRectF answer(mark.right() + 8, tile.rect.top(), tile.rect.right() - percentW - mark.right() - 8,
                        tile.rect.height());
    p.setFont(bubbleFont(14));
    p.setPen(t.colors.onSurface);
    // The answer may wrap inside the tile, so it is cut at twice the column's width, roughly two
    // lines.
    const QString shown = QFontMetricsF(p.font()).elidedText(tile.answer, Qt::ElideRight, answer.width() * 2);
    p.drawText(answer, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown);
    p.setFont(bold);
    p.drawText(QRectF(tile.rect.right() - percentW, tile.rect.top(), percentW - 10, tile.rect.height()),
               Qt::AlignRight | Qt::AlignVCenter, tile.percent);
  }
  if (L->payButton) {
    p.setPen(Qt::NoPen);
    p.setBrush(L->paying ? colorWithAlpha(t.colors.primary, 0.5) : t.colors.primary);
    p.drawRoundedRect(*L->payButton, 18, 18);
    p.setPen(t.colors.onPrimary);
    p.setFont(bubbleFont(14, 700));
    p.drawText(*L->payButton, Qt::AlignCenter, L->payLabel);
  }
  // Meta row.
  {
    p.setFont(bubbleFont(12));
    p.setPen(side.meta);
    qreal x = L->meta.left();
    if (!L->metaLeft.isEmpty()) {
      if (L->forwarded) {
        p.setFont(kit::Icons::font(13));
        p.drawText(QRectF(x, L->meta.top(), 14, L->meta.height()), Qt::AlignCenter, kit::Icons::glyph(u"forward"_s));
        x += 16;
        p.setFont(bubbleFont(12));
      }
      p.drawText(QRectF(x, L->meta.top(), L->timeRect.left() - x, L->meta.height()), Qt::AlignLeft | Qt::AlignVCenter,
                 L->metaLeft);
    }
    p.drawText(L->timeRect, Qt::AlignCenter, L->time);
    if (!L->tick.isEmpty()) {
      p.setFont(kit::Icons::font(15));
      p.setPen(L->readTick ? ChatColors::readTick : side.meta);
      p.drawText(QRectF(L->meta.right() - 17, L->meta.top(), 17, L->meta.height()), Qt::AlignCenter,
                 kit::Icons::glyph(L->tick));
    }
    if (L->pending) drawBubbleLine(p, *L->pending, bubbleColourOf(L->pending->colour, side));
  }
  // The wrapper's marks.
  if (L->star) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(L->star->translated(0, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(*L->star);
    p.setFont(kit::Icons::font(13));
    p.setPen(QColor(0xFFF59E0B));
    p.drawText(*L->star, Qt::AlignCenter, kit::Icons::glyph(u"star"_s));
  }
  if (L->summary) ReactionSummary::paint(p, *L->summary, m.reactions, o.currentUid);
  if (L->check) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.colors.primary);
    p.drawEllipse(*L->check);
    p.setFont(kit::Icons::font(16));
    p.setPen(Qt::white);
    p.drawText(*L->check, Qt::AlignCenter, kit::Icons::glyph(u"check"_s));
  }
  p.restore();
}

// Tests from the most specific target to the least and returns the first match. A tap inside the
// bubble that no part claims counts as the bubble itself, and one beside it gives an empty hit.
MessageBubbleHit MessageBubble::hitTest(const QRect &row, const QPoint &point, const MessageModel &m,
                                        const MessageBubbleOptions &o) const {
  const auto L = paintLayout(m, o, row.width());
  const QPointF at = QPointF(point - row.topLeft());
  // The time is tested first and with 2 pixels of margin, so it can also be tapped on a deleted
  // message. A poll has no time, and the check for an empty text keeps the widened but empty
  // rectangle from catching taps there.
  if (!L->time.isEmpty() && L->timeRect.adjusted(-2, -2, 2, 2).contains(at))
    return {MessageBubbleHit::Kind::time, {}, {}, m.timestamp};
  if (L->kind == BubbleKind::deleted) return {};
  // The reaction summary reaches below the bubble and also covers its last 8 pixels. A tap on it
  // is accepted outside the bubble, and the media and text tests further down are skipped so that
  // nothing hidden under it responds.
  const bool onSummary = L->summary && QRectF(*L->summary).contains(at);
  if (!L->bubble.contains(at) && !onSummary) return {};
  // While a payment is running the button still takes the tap but answers with an empty hit, so a
  // second payment cannot be started from here.
  if (L->payButton && L->payButton->contains(at))
    return L->paying ? MessageBubbleHit{} : bubbleHitOf(MessageBubbleHit::Kind::payButton);
  for (const BubbleLayout::PollTile &tile : L->poll)
    if (tile.rect.contains(at)) return {MessageBubbleHit::Kind::pollOption, tile.answer, MessageNumber{}, QDateTime()};
  if (L->question) {
    const MessageTextHit hit = L->question->hitTest(at - L->questionAt);
    if (hit.kind == MessageTextHit::Kind::link)
      return {MessageBubbleHit::Kind::link, hit.url, MessageNumber{}, QDateTime()};
    if (hit.kind == MessageTextHit::Kind::number)
      return {MessageBubbleHit::Kind::number, QString(), hit.number, QDateTime()};
  }
  // A card that holds the point but has no target there does not end the search; the tests go on
  // and finally yield the bubble.
  for (const BubbleCard &card : L->cards)
    if (card.rect.contains(at))
      if (MessageBubbleHit hit = BubbleCards::hitTest(card, at); hit.kind != MessageBubbleHit::Kind::none) return hit;
  if (L->media && !onSummary) {
    const std::optional<MessageBubbleHit> hit =
        L->kind == BubbleKind::media ? BubbleMedia::hitMediaArea(*L->media, at, m) : std::nullopt;
    if (hit) return *hit;
  }
  if (L->text && !onSummary) {
    const MessageTextHit hit = L->text->hitTest(at - L->textAt);
    switch (hit.kind) {
      case MessageTextHit::Kind::link:
        return {MessageBubbleHit::Kind::link, hit.url, MessageNumber{}, QDateTime()};
      case MessageTextHit::Kind::number:
        return {MessageBubbleHit::Kind::number, QString(), hit.number, QDateTime()};
      case MessageTextHit::Kind::toggle:
        return bubbleHitOf(MessageBubbleHit::Kind::readMore);
      default:
        break;
    }
  }
  return bubbleHitOf(MessageBubbleHit::Kind::bubble);
}

// Describes the row from the same layout paint() uses, with rectangles moved by the row's corner
// into the caller's coordinates. Fractional rectangles are mostly widened to whole pixels, so they
// enclose the drawn part.
MessageBubbleParts MessageBubble::parts(const QRect &row, const MessageModel &m, const MessageBubbleOptions &o) const {
  const auto L = paintLayout(m, o, row.width());
  const QPoint at = row.topLeft();
  MessageBubbleParts parts;
  parts.kind = L->kind;
  parts.bubble = L->bubble.toAlignedRect().translated(at);
  if (L->summary) parts.summary = L->summary->translated(at);
  if (L->star) parts.star = L->star->toAlignedRect().translated(at);
  if (L->check) parts.check = L->check->toAlignedRect().translated(at);
  if (L->payButton) parts.payButton = L->payButton->toAlignedRect().translated(at);
  if (L->media) parts.media = L->media->toRect().translated(at);
  parts.tail = L->tail;
  if (L->sender) parts.senderLine = L->sender->text;
  if (L->quoteTitle) parts.replyTitle = L->quoteTitle->text;
  if (L->quoteBody) parts.replyText = L->quoteBody->text;
  for (const BubbleLayout::Line &line : L->lines) parts.lines << line.text;
  if (L->text) {
    parts.text = L->text->linked().text();
    parts.folded = L->text->folding();
  }
  if (L->question) {
    // A poll has no body text, so this never overwrites a value set above.
    parts.text = L->question->text();
    parts.question = QRectF(L->questionAt, L->question->size()).toAlignedRect().translated(at);
  }
  parts.meta = L->metaLeft;
  // Taken from the message and not from the layout, so a poll reports a time here although its
  // bubble draws none.
  parts.time = bubbleTimeText(m);
  parts.tick = L->tick;
  parts.readTick = L->readTick;
  if (L->pending) parts.pendingNote = L->pending->text;
  parts.payLabel = L->payLabel;
  for (const BubbleLayout::PollTile &tile : L->poll) {
    parts.pollLabels << (tile.chosen ? u"✓ "_s : QString()) + tile.answer + u" "_s + tile.percent;
    parts.pollTiles << tile.rect.toAlignedRect().translated(at);
  }
  for (const BubbleCard &card : L->cards) {
    parts.cardTexts << card.texts;
    for (const BubbleCardTap &tap : card.taps) {
      // Tap areas are stored relative to their card. One marked `stretch` is drawn out to the
      // card's right edge, because the card may have been widened after the area was measured.
      QRectF r = tap.rect.translated(card.rect.topLeft());
      if (tap.stretch) r.setRight(card.rect.right());
      parts.cardTaps << std::pair{tap.kind, r.toAlignedRect().translated(at)};
    }
  }
  return parts;
}
