/*
 * Cuts a message's text into runs of plain text, links and numbers, lays them out for one width,
 * and answers painting and clicks from that layout. The layout and the runs share the same UTF-16
 * offsets, so the character found under a click can be looked up among the runs directly. The
 * folding variant shortens a long text before the layout sees it and adds a toggle line below.
 * What a hit reports as a link or number can be passed on to the tap functions at the end.
 */
#include "app/chat/bubbles/message_text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app/common/app_cloud.h"
#include "app/chat/groups/group_invite_link.h"
#include "app/common/errors/error_handler.h"
#include "app/common/platform_url.h"
#include "app/common/adlam/script_direction.h"
#include "kit/task.h"
#include "kit/text.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QRegularExpression &messageUrlPattern() {
  // The web alternative stops at blanks, angle brackets and parentheses, so a link written in
  // parentheses ends before the closing one. The invite alternative takes exactly eight code
  // characters; what follows them is ordinary text again.
  static const QRegularExpression pattern(uR"((?:https?://|www\.)[^\s<>()]+|talvik://group-invite/[A-Za-z2-9]{8})"_s,
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Covers [from, to) of `text` with plain and number spans. Numbers are found in a cut-out piece,
// so `from` is added to bring their offsets back to the whole text. With from 10 and a number at 4
// to 15 of a 20-unit piece, the spans are plain 10 (length 4), number 14 (length 11) and plain 25
// (length 5).
void addPlainMessageSpans(QList<MessageTextSpan> &spans, const QString &text, qsizetype from, qsizetype to) {
  // The range is empty when a link opens or ends the text or two links touch; no empty span is
  // made.
  if (to <= from) return;
  const QString piece = text.mid(from, to - from);
  qsizetype at = 0;
  for (const MessageNumber &found : findMessageNumbers(piece)) {
    if (found.start > at) spans.append({MessageTextSpan::Kind::plain, from + at, found.start - at, {}, {}});
    MessageNumber number = found;
    number.start += from;
    number.end += from;
    spans.append({MessageTextSpan::Kind::number, number.start, number.end - number.start, {}, number});
    at = found.end;
  }
  if (at < piece.size()) spans.append({MessageTextSpan::Kind::plain, from + at, piece.size() - at, {}, {}});
}

QTextCharFormat messageLinkFormat(const MessageTextStyle &style) {
  QTextCharFormat format;
  format.setFont(style.linkFont);
  format.setForeground(style.linkColor);
  return format;
}

MessageTextHit messageHitOf(MessageTextHit::Kind kind) {
  MessageTextHit hit;
  hit.kind = kind;
  return hit;
}

}  // namespace

// Label and trailing together give the match back unchanged, which messageTextSpans needs for its
// offsets. A 12-unit match ending in "?!" becomes a 10-unit label with "?!" trailing.
ParsedMessageUrl ParsedMessageUrl::from(const QString &match) {
  static const QString closing = u".,!?;:)"_s;
  qsizetype cut = match.size();
  while (cut > 0 && closing.contains(match.at(cut - 1))) --cut;
  const QString link = match.left(cut);
  // Nothing but punctuation leaves no link; the empty url tells the caller to keep the match as
  // plain text.
  if (link.isEmpty()) return {match, match, {}, {}};
  QString url = link;
  if (link.toLower().startsWith("www."_L1)) url = u"https://"_s + link;
  return {match, link, url, match.mid(cut)};
}

// `at` is the end of what is covered so far. Each round fills the gap before a match and then the
// match itself, so the spans leave no hole and do not overlap.
QList<MessageTextSpan> messageTextSpans(const QString &text) {
  QList<MessageTextSpan> spans;
  qsizetype at = 0;
  auto matches = messageUrlPattern().globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    addPlainMessageSpans(spans, text, at, match.capturedStart());
    const ParsedMessageUrl parsed = ParsedMessageUrl::from(match.captured());
    if (parsed.url.isEmpty()) {
      spans.append({MessageTextSpan::Kind::plain, match.capturedStart(), match.capturedLength(), {}, {}});
    } else {
      spans.append({MessageTextSpan::Kind::link, match.capturedStart(), parsed.label.size(), parsed.url, {}});
      // Punctuation after a link is not searched for numbers.
      if (!parsed.trailing.isEmpty())
        spans.append({MessageTextSpan::Kind::plain,
                      match.capturedStart() + parsed.label.size(),
                      parsed.trailing.size(),
                      {},
                      {}});
    }
    at = match.capturedEnd();
  }
  // The rest after the last link, or the whole text when there was no match.
  addPlainMessageSpans(spans, text, at, text.size());
  return spans;
}

// ---- LinkedMessageText ----

LinkedMessageText::LinkedMessageText(const QString &text, const MessageTextStyle &style, qreal width)
    : shown(text), runs(messageTextSpans(text)) {
  dir = app::textDirectionOf(text).value_or(Qt::LeftToRight);
  // A QTextLayout breaks lines at U+2028; plain line breaks would show as boxes.
  QString laidOut = text;
  // One unit replaces one unit, so the offsets in `runs` stay valid for the laid out text.
  laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout = std::make_unique<QTextLayout>(laidOut, style.font);
  // Keep the shaped glyphs: a painted row is drawn again on every scroll frame.
  layout->setCacheEnabled(true);
  QTextOption option(Qt::AlignLeading);
  option.setTextDirection(dir);
  // A long link has no blank to break at; it is broken inside rather than running past the width.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  const QTextCharFormat link = messageLinkFormat(style);
  for (const MessageTextSpan &span : runs)
    if (span.kind != MessageTextSpan::Kind::plain) formats.append({int(span.start), int(span.length), link});
  layout->setFormats(formats);
  layout->beginLayout();
  qreal y = 0;
  qreal widest = 0;
  // createLine returns an invalid line once the text is used up. `y` stacks the lines, and
  // `widest` finds the width the text really needs.
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout->endLayout();
  // A layout without lines still takes the height of one.
  if (layout->lineCount() == 0) y = QFontMetricsF(style.font).height();
  // Rounded up so the widest line still fits: 120.3 of an available 300 becomes 121.
  extent = QSizeF(std::min(width, std::ceil(widest)), std::ceil(y));
  // Shrunk to its natural width, a right-to-left text still starts at the right edge of what it takes.
  if (dir == Qt::RightToLeft && extent.width() < width) {
    // beginLayout drops the first pass's lines. The new width still holds the widest line, so the
    // breaks stay the same and `extent` need not be measured again.
    layout->beginLayout();
    y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(extent.width());
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout->endLayout();
  }
}

void LinkedMessageText::paint(QPainter &painter, const QPointF &topLeft) const { layout->draw(&painter, topLeft); }

// Finds the line at the point's height, then the character in it, then the span holding that
// character. Outside `extent` the answer is none; inside it, whatever is no link or number counts
// as text.
MessageTextHit LinkedMessageText::hitTest(const QPointF &point) const {
  if (point.x() < 0 || point.y() < 0 || point.x() > extent.width() || point.y() > extent.height()) return {};
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    // The lower edge is excluded, so a point on the border of two lines belongs to the lower one.
    if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
    // Past the end of a short line is no character.
    const qreal left = line.cursorToX(line.textStart());
    // In right-to-left text the start of a line has the larger x, so the two ends are compared by
    // min and max.
    const qreal right = line.cursorToX(line.textStart() + line.textLength());
    if (point.x() < std::min(left, right) || point.x() > std::max(left, right))
      return messageHitOf(MessageTextHit::Kind::text);
    // CursorOnCharacter gives the character under the point. The nearest gap between characters
    // would put the right half of a link's last letter into the next span.
    const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    for (const MessageTextSpan &span : runs) {
      if (cursor < span.start || cursor >= span.start + span.length) continue;
      switch (span.kind) {
        case MessageTextSpan::Kind::link:
          return {MessageTextHit::Kind::link, span.url, MessageNumber{}};
        case MessageTextSpan::Kind::number:
          return {MessageTextHit::Kind::number, QString(), span.number};
        case MessageTextSpan::Kind::plain:
          return messageHitOf(MessageTextHit::Kind::text);
      }
    }
    return messageHitOf(MessageTextHit::Kind::text);
  }
  // Reached below the last line, where rounding the height up left a sliver.
  return messageHitOf(MessageTextHit::Kind::text);
}

// ---- CollapsibleMessageText ----

bool CollapsibleMessageText::folds(const QString &text) {
  // Cheap first: a text of at most 600 UTF-16 units cannot hold more than 600 clusters.
  return text.size() > foldAbove && kit::text::graphemeCount(text) > foldAbove;
}

// A text of 600 characters shows whole; one of 601 shows 450 and the dots, so folding hides at
// least 151. Counting graphemes keeps the cut from splitting an emoji.
QString CollapsibleMessageText::shownText(const QString &text, bool expanded) {
  if (expanded || !folds(text)) return text;
  return kit::text::takeGraphemes(text, foldedLength) + u"..."_s;
}

// `hasToggle` is asked of the full text, not the shown one, so an expanded text keeps its "Show
// less". The toggle is measured for the current label; changing the state takes a new object.
CollapsibleMessageText::CollapsibleMessageText(const QString &text, bool expanded, const MessageTextStyle &style,
                                               qreal width)
    : body(shownText(text, expanded), style, width),
      hasToggle(folds(text)),
      open(expanded),
      toggleFont(style.toggleFont) {
  if (!hasToggle) return;
  const QFontMetricsF metrics(toggleFont);
  toggleSize = QSizeF(std::ceil(metrics.horizontalAdvance(toggleLabel(open))), std::ceil(metrics.height()));
}

// A body of 200 by 80 with a toggle of 70 by 15 gives 200 by 99, the gap of 4 included.
QSizeF CollapsibleMessageText::size() const {
  QSizeF s = body.size();
  if (hasToggle) s = QSizeF(std::max(s.width(), toggleSize.width()), s.height() + toggleGap + toggleSize.height());
  return s;
}

void CollapsibleMessageText::paint(QPainter &painter, const QPointF &topLeft, const QColor &toggleColor) const {
  body.paint(painter, topLeft);
  if (!hasToggle) return;
  painter.save();
  painter.setFont(toggleFont);
  painter.setPen(toggleColor);
  // The toggle starts at the same side as the text: the right edge for right-to-left.
  const qreal x = body.direction() == Qt::RightToLeft ? size().width() - toggleSize.width() : 0;
  const QRectF line(topLeft + QPointF(x, body.size().height() + toggleGap), toggleSize);
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, toggleLabel(open));
  painter.restore();
}

// The toggle's target is the full width and includes the gap above its label, so it is easier to
// hit than the words alone.
MessageTextHit CollapsibleMessageText::hitTest(const QPointF &point) const {
  if (point.y() < body.size().height()) return body.hitTest(point);
  if (hasToggle && point.y() >= body.size().height() && point.y() <= size().height() && point.x() >= 0 &&
      point.x() <= size().width())
    return messageHitOf(MessageTextHit::Kind::toggle);
  return {};
}

// ---- taps ----

void openMessageUrl(const QString &url, const std::function<void(const QString &code)> &openInvite) {
  // Invites are tested first, so an invite link is not handed to the platform even when
  // `openInvite` is empty.
  const QString code = groupInviteCodeFromUrl(url);
  if (!code.isEmpty()) {
    if (openInvite) openInvite(code);
    return;
  }
  const QUrl parsed(url);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return;
  openPlatformUrl(url);
}

// The content is returned without a parent, so the caller has to take it over. Its labels and
// buttons belong to it.
QWidget *buildMessageNumberSheet(QWidget *context, const MessageNumber &number, std::function<void()> close) {
  const kit::ThemeData &theme = kit::theme();
  const bool phone = number.kind == MessageNumberKind::phone;
  auto *content = new QWidget;
  content->setObjectName(u"messageNumberSheet"_s);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(8);
  auto *title = new QLabel(number.digits, content);
  QFont titleFont = theme.font(theme.text.titleLarge);
  titleFont.setPixelSize(18);
  titleFont.setWeight(QFont::ExtraBold);
  title->setFont(titleFont);
  auto *subtitle = new QLabel(phone ? u"Phone number"_s : u"Account number"_s, content);
  subtitle->setFont(theme.font(theme.text.bodyMedium));
  column->addWidget(title);
  column->addWidget(subtitle);
  // Captures by reference because it runs only during this call. `run` outlives it, moved into a
  // connection that ends with `content`.
  auto addAction = [&](const QString &icon, const QString &label, std::function<void()> run) {
    auto *button = new QPushButton(label, content);
    kit::Icons::showThemed(button, {icon, &kit::ColorScheme::primary, 20});
    kit::setButtonVariant(button, kit::ButtonVariant::Text);
    QObject::connect(button, &QPushButton::clicked, content, std::move(run));
    column->addWidget(button);
  };
  // The context may be destroyed while the sheet is open; the pointer is then null instead of
  // dangling.
  const QPointer<QWidget> where(context);
  // The taps come after this function has returned, when `number` may be gone, so they use a copy.
  const QString digits = number.digits;
  addAction(u"content_copy"_s, phone ? u"Copy phone number"_s : u"Copy account number"_s, [=] {
    if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(digits);
    if (close) close();
    ErrorHandler::success(where, digits + u" copied"_s);
  });
  if (phone)
    addAction(u"call"_s, u"Call on your phone"_s, [=] {
      if (close) close();
      QUrl tel;
      tel.setScheme(u"tel"_s);
      tel.setPath(digits);
      openPlatformUrl(tel.toString());
    });
  return content;
}

void showMessageNumberActions(QWidget *context, const MessageNumber &number) {
  if (!context) return;
  kit::SheetOptions options;
  options.showDragHandle = true;
  options.name = u"messageNumberActions"_s;
  auto builder = [context, number]() -> QWidget * {
    // The close callback is needed before the content exists, so both share this holder, filled
    // once the content is built. It turns null when the content is destroyed, and closing then
    // does nothing.
    auto shown = std::make_shared<QPointer<QWidget>>();
    QWidget *content = buildMessageNumberSheet(context, number, [shown] {
      // The sheet closes only while it is still open.
      if (kit::Route *route = *shown ? kit::Route::of(*shown) : nullptr) route->close();
    });
    *shown = content;
    return content;
  };
  kit::detach(kit::showSheet(context, builder, options), u"MessageText.numberActions"_s);
}
