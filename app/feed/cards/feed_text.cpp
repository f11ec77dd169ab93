/*
 * Turns stored markup into a flat list of styled pieces, lays them out with QTextLayout, and sends
 * taps on links and mentions to a handler or a default action. The pieces serve both drawing and
 * hit testing: their offsets in the joined text are the format ranges and also the lookup from
 * cursor to piece. The widget keeps one layout for its current width and drops it when markup,
 * style or alignment changes. A tap needs a press and a release on the same target; by default a
 * link then goes through the leaving sheet, and a mention has its handle resolved to a user id
 * first.
 */
#include "app/feed/cards/feed_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

#include "app/chat/groups/group_invite_link.h"
#include "app/feed/composer/mention_service.h"
#include "app/common/platform_url.h"
#include "app/shell/navigation/route_actions.h"
#include "app/common/adlam/script_direction.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

QColor withOpacity(QColor c, qreal opacity) {
  // Replaces the alpha rather than scaling it, so a colour that was already translucent does not
  // get fainter still.
  c.setAlphaF(float(opacity));
  return c;
}

// The address a link opens: "www." ones get "https://"; empty when it is no web address with a host.
QString feedOpenableAddress(const QString &address) {
  // The result is the text as written plus the added scheme, not QUrl's normalised form.
  // StrictMode rejects malformed input that the tolerant parser would repair, and the host check
  // drops strings that parse as relative paths, such as a bare word.
  QString open = address;
  if (open.toLower().startsWith(u"www."_s)) open = u"https://"_s + open;
  const QUrl url(open, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  return open;
}

// The run's own style with the accent colour kept.
FeedTextStyle feedAccentOver(FeedTextStyle run, bool dark) {
  run.color = FeedMarkup::accent(dark);
  return run;
}

FeedTextStyle feedLinkStyleOver(const FeedTextStyle &run, bool dark) {
  FeedTextStyle s = feedAccentOver(run, dark);
  s.underline = true;
  s.underlineColor = withOpacity(FeedMarkup::accent(dark), 0.45);
  return s;
}

FeedTextStyle feedMentionStyleOver(const FeedTextStyle &run, bool dark) {
  FeedTextStyle s = feedAccentOver(run, dark);
  // A floor, not a fixed weight: a run at 400 goes up to 600, while one already at 800 stays
  // there.
  s.weight = std::max(s.weight, 600);
  return s;
}

// `at` marks the end of what has been emitted, so the gaps between matches and the rest after the
// last one come out as plain pieces and no character is lost. A mention shows the whole match,
// while its target takes only the first capture group.
void feedMentionPieces(QList<FeedTextPiece> &out, const QString &text, const FeedTextStyle &style, bool dark) {
  qsizetype at = 0;
  auto it = MentionService::handlePattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart(0) > at)
      out.append({FeedTextPiece::Kind::plain, text.mid(at, m.capturedStart(0) - at), style, {}});
    out.append({FeedTextPiece::Kind::mention, m.captured(0), feedMentionStyleOver(style, dark), m.captured(1)});
    at = m.capturedEnd(0);
  }
  if (at < text.size()) out.append({FeedTextPiece::Kind::plain, text.mid(at), style, {}});
}

// Addresses are cut out first and only the stretches between them are searched for mentions, so an
// "@" inside an address never becomes a mention.
void feedAddressPieces(QList<FeedTextPiece> &out, const QString &text, const FeedTextStyle &style, bool dark) {
  // The match stops at white space, angle brackets and round brackets, so an address written in
  // brackets ends before the closing one.
  static const QRegularExpression urlPattern(u"((https?:\\/\\/|www\\.)[^\\s<>()]+)"_s,
                                             QRegularExpression::CaseInsensitiveOption);
  static const QString trailing = u".,;:!?)]}'\""_s;
  qsizetype at = 0;
  auto it = urlPattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    if (m.capturedStart(0) > at) feedMentionPieces(out, text.mid(at, m.capturedStart(0) - at), style, dark);
    QString address = m.captured(0);
    QString tail;
    // Punctuation at the end is taken as part of the sentence. Characters come off the back and go
    // to the front of `tail`, which keeps their order: a match ending in "x?!" gives up "!", then
    // "?", and leaves the tail "?!".
    while (!address.isEmpty() && trailing.contains(address.back())) {
      tail.prepend(address.back());
      address.chop(1);
    }
    const QString open = address.isEmpty() ? QString() : feedOpenableAddress(address);
    if (!open.isEmpty()) {
      out.append({FeedTextPiece::Kind::link, address, feedLinkStyleOver(style, dark), open});
      if (!tail.isEmpty()) out.append({FeedTextPiece::Kind::plain, tail, style, {}});
    } else {
      out.append({FeedTextPiece::Kind::plain, m.captured(0), style, {}});
    }
    at = m.capturedEnd(0);
  }
  if (at < text.size()) feedMentionPieces(out, text.mid(at), style, dark);
}

QTextCharFormat feedCharFormat(const FeedTextStyle &s) {
  QTextCharFormat f;
  // A size of 0 or less means unset and falls back to 15.
  QFont font = kit::theme().font(kit::TextStyle{{}, s.size > 0 ? s.size : 15, s.weight, 0, 0, {}});
  font.setItalic(s.italic);
  font.setStrikeOut(s.lineThrough);
  font.setUnderline(s.underline);
  f.setFont(font);
  // An unset colour stays out of the format, so the text takes the painter's pen.
  if (s.color.isValid()) f.setForeground(s.color);
  if (s.underline && s.underlineColor.isValid()) f.setUnderlineColor(s.underlineColor);
  if (s.background.isValid()) f.setBackground(s.background);
  return f;
}

}  // namespace

QList<FeedTextPiece> feedTextPieces(const QString &markup, const FeedTextStyle &base, bool dark) {
  QList<FeedTextPiece> out;
  for (const FeedRun &run : FeedMarkup::parse(markup)) {
    const FeedTextStyle style = FeedMarkup::styleFor(run, base, dark);
    // Prefix runs open a line and are replaced by a drawn sign, except that a numbered one shows
    // its own text. A prefix of any other block adds no piece. The sign is a plain piece, so it
    // cannot be tapped.
    if (run.isPrefix) {
      QString shown;
      if (run.block == FeedBlock::quote) shown = u"┃ "_s;
      else if (run.block == FeedBlock::numbered) shown = run.text;
      else if (run.block == FeedBlock::bullet) shown = u"•  "_s;
      if (shown.isEmpty()) continue;
      FeedTextStyle mark = feedAccentOver(style, dark);
      mark.weight = 800;
      mark.italic = false;
      out.append({FeedTextPiece::Kind::plain, shown, mark, {}});
      continue;
    }
    if (run.isMarker) continue;
    // A run with its own link shows the run's text and opens the link. If that address has no
    // host, the text falls through to the search for addresses and mentions below, so it is still
    // shown.
    if (!run.link.isEmpty()) {
      const QString open = feedOpenableAddress(run.link);
      if (!open.isEmpty()) {
        out.append({FeedTextPiece::Kind::link, run.text, feedLinkStyleOver(style, dark), open});
        continue;
      }
    }
    feedAddressPieces(out, run.text, style, dark);
  }
  return out;
}

// ---- FeedTextLayout ----

FeedTextLayout::FeedTextLayout(const QString &markup, const FeedTextStyle &base, bool dark, qreal width,
                               Qt::Alignment alignment)
    : parts(feedTextPieces(markup, base, dark)) {
  dir = app::textDirectionOf(markup).value_or(Qt::LeftToRight);
  QList<QTextLayout::FormatRange> formats;
  // `starts` runs parallel to `parts` and holds each piece's first UTF-16 position in the joined
  // text. Pieces "hi ", "@ana" and "!" start at 0, 3 and 7, so hitTest maps cursor 5 to the
  // second. The format ranges use the same numbers; text added to `shown` outside this loop would
  // shift both.
  for (const FeedTextPiece &p : parts) {
    starts.append(int(shown.size()));
    formats.append({int(shown.size()), int(p.text.size()), feedCharFormat(p.style)});
    shown += p.text;
  }
  // The swap below is one unit for one unit, so starts and format ranges stay valid, while text()
  // still returns ordinary line breaks.
  QString laidOut = shown;
  // A QTextLayout breaks lines at U+2028; plain line breaks would show as boxes.
  laidOut.replace(u'\n', QChar::LineSeparator);
  layout = std::make_unique<QTextLayout>(laidOut, feedCharFormat(base).font());
  layout->setCacheEnabled(true);
  QTextOption option(alignment);
  option.setTextDirection(dir);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout->setTextOption(option);
  layout->setFormats(formats);
  layout->beginLayout();
  qreal y = 0;
  // A line needs its width before its height is read, because setting the width is what breaks the
  // text. createLine returns an invalid line once the text is used up.
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  // The width is the one given, not that of the widest line; the height is rounded up so that a
  // fractional last line is not cut off.
  extent = QSizeF(width, std::ceil(y));
}

void FeedTextLayout::paint(QPainter &painter, const QPointF &topLeft) const { layout->draw(&painter, topLeft); }

// The pointer leads into `parts`, so it is good only as long as this layout lives.
const FeedTextPiece *FeedTextLayout::hitTest(const QPointF &point) const {
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    // The lower edge is exclusive, so a point on the border between two lines belongs to the lower
    // one.
    if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
    // In right-to-left text the line starts on the right, hence min and max. The range check is
    // needed because xToCursor clamps: a click in the blank space after a line would otherwise hit
    // its last character.
    const qreal left = line.cursorToX(line.textStart());
    const qreal right = line.cursorToX(line.textStart() + line.textLength());
    if (point.x() < std::min(left, right) || point.x() > std::max(left, right)) return nullptr;
    // CursorOnCharacter gives the character under the point. The default picks the nearest gap
    // between characters, so the right half of a link's last letter would count as the next piece.
    const int cursor = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    for (int p = 0; p < parts.size(); ++p) {
      if (cursor >= starts[p] && cursor < starts[p] + parts[p].text.size())
        return parts[p].tappable() ? &parts[p] : nullptr;
    }
    return nullptr;
  }
  return nullptr;
}

// ---- FeedText ----

FeedText::FeedText(const QString &markup, QWidget *parent) : QWidget(parent), source(markup) {
  setObjectName(u"feedText"_s);
  // Without tracking, move events arrive only while a button is held, and the cursor shape would
  // not follow hovering.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void FeedText::setMarkup(const QString &markup) {
  if (markup == source) return;
  source = markup;
  cached.reset();
  updateGeometry();
  update();
}

void FeedText::setBaseStyle(const FeedTextStyle &style) {
  base = style;
  cached.reset();
  updateGeometry();
  update();
}

void FeedText::setAlignment(Qt::Alignment alignment) {
  align = alignment;
  // Alignment moves lines sideways without changing their breaks or heights, so the size hints
  // stand and no geometry update is needed.
  cached.reset();
  update();
}

FeedTextStyle FeedText::effectiveBase() const {
  // Theme values go into a copy and `base` keeps its unset fields, so a new theme reaches the text
  // with the next layout.
  FeedTextStyle s = base;
  const kit::ThemeData &theme = kit::theme();
  if (s.size <= 0) s.size = theme.text.bodyLarge.size;
  if (!s.color.isValid()) s.color = theme.colors.onSurface;
  return s;
}

std::unique_ptr<FeedTextLayout> FeedText::layoutFor(qreal width) const {
  return std::make_unique<FeedTextLayout>(source, effectiveBase(), kit::theme().isDark(), std::max<qreal>(width, 1),
                                          align);
}

const FeedTextLayout &FeedText::laidOut() const {
  // Only the width is compared here, so whatever else changes the layout must reset `cached`
  // itself.
  if (!cached || cachedWidth != width()) {
    cached = layoutFor(width());
    cachedWidth = width();
  }
  return *cached;
}

QSize FeedText::sizeHint() const {
  const int w = width() > 0 ? width() : 320;
  return {w, heightForWidth(w)};
}

QSize FeedText::minimumSizeHint() const { return {40, heightForWidth(std::max(width(), 40))}; }

int FeedText::heightForWidth(int w) const {
  // Empty markup takes no height, whereas a laid-out empty text would still be one line tall. The
  // requested width may differ from the current one, so a throwaway layout is measured and the
  // cached one is left alone.
  if (source.isEmpty()) return 0;
  return int(layoutFor(w)->size().height());
}

void FeedText::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  laidOut().paint(painter, QPointF(0, 0));
}

void FeedText::mouseMoveEvent(QMouseEvent *event) {
  const bool over = laidOut().hitTest(event->position()) != nullptr;
  if (over) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
  QWidget::mouseMoveEvent(event);
}

void FeedText::mousePressEvent(QMouseEvent *event) {
  pressedTarget.clear();
  if (event->button() == Qt::LeftButton) {
    if (const FeedTextPiece *piece = laidOut().hitTest(event->position())) {
      // The target is copied, not the piece, since the layout may be rebuilt before the release.
      // Accepting the press keeps it from the parent; a press elsewhere goes to QWidget, which
      // lets it travel on up.
      pressedTarget = piece->target;
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void FeedText::mouseReleaseEvent(QMouseEvent *event) {
  // Taken and cleared in one step, so a press fires at most once. Targets are compared and not
  // pieces: a release on another piece with the same target still counts, while dragging off the
  // link cancels the tap.
  const QString pressed = std::exchange(pressedTarget, QString());
  const FeedTextPiece *piece = event->button() == Qt::LeftButton ? laidOut().hitTest(event->position()) : nullptr;
  if (!piece || pressed.isEmpty() || piece->target != pressed) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  if (piece->kind == FeedTextPiece::Kind::link) {
    if (onLink) onLink(pressed);
    else kit::detach(confirmThenOpenExternal(this, pressed), u"FeedText.openLink"_s);
  } else {
    if (onMention) onMention(pressed);
    else openMention(pressed);
  }
}

void FeedText::changeEvent(QEvent *event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
      event->type() == QEvent::StyleChange) {
    // Fonts and colours are baked into the layout's formats, so a repaint alone would show the old
    // ones.
    cached.reset();
    update();
  }
  QWidget::changeEvent(event);
}

void FeedText::openMention(const QString &handle) {
  // The lambda captures nothing because a coroutine does not keep its closure alive: the temporary
  // is gone once this statement ends, while parameters live in the coroutine's frame. The QPointer
  // then tells whether the widget outlived the lookup.
  kit::detach(
      [](QPointer<FeedText> self, QString handle) -> kit::Task<void> {
        auto looking = MentionService::uidForHandle(handle);
        const std::optional<QString> uid = co_await looking;
        if (!self) co_return;
        if (!uid) {
          if (kit::SnackBars *bars = kit::SnackBars::of(self))
            bars->show({.text = u"Nobody on Talvik is called @"_s + handle + u"."_s});
          co_return;
        }
        auto opening = openUserProfile(self, *uid);
        co_await opening;
      }(this, handle),
      u"FeedText.openMention"_s);
}

// ---- leaving the app ----

LeavingTalvikSheet::LeavingTalvikSheet(const QUrl &address, std::function<void(bool)> answer, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"leavingTalvikSheet"_s);
  const kit::ThemeData &theme = kit::theme();
  const bool dark = theme.isDark();
  const QColor accent = FeedMarkup::accent(dark);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(14);

  auto *header = new QHBoxLayout;
  header->setSpacing(10);
  auto *icon = new QLabel(this);
  kit::Icons::show(icon, u"open_in_new"_s, accent, 22);
  auto *title = new QLabel(u"Leaving Talvik"_s, this);
  title->setObjectName(u"leavingTitle"_s);
  title->setFont(theme.font(theme.text.titleLarge));
  header->addWidget(icon);
  header->addWidget(title, 1);
  column->addLayout(header);

  auto *box = new QWidget(this);
  box->setObjectName(u"leavingAddress"_s);
  box->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(box, [](const kit::ThemeData &t) {
    const QColor tint = withOpacity(t.isDark() ? QColor(0xFF007AAE) : QColor(0xFF006D9C), 0.12);
    return u"#leavingAddress { background: rgba(%1,%2,%3,%4); border-radius: 16px; }"_s.arg(tint.red())
        .arg(tint.green())
        .arg(tint.blue())
        .arg(tint.alpha());
  });
  auto *boxColumn = new QVBoxLayout(box);
  boxColumn->setContentsMargins(14, 12, 14, 12);
  // The host has a bold line to itself, apart from the path, so a long path cannot crowd it out.
  auto *host = new QLabel(address.host(), box);
  host->setObjectName(u"leavingHost"_s);
  QFont hostFont = theme.font(theme.text.bodyLarge);
  hostFont.setBold(true);
  host->setFont(hostFont);
  boxColumn->addWidget(host);
  const QString path = address.path();
  // A bare "/" says nothing beyond the host, so it gets no label.
  if (!path.isEmpty() && path != u"/") {
    auto *pathLabel = new QLabel(box);
    pathLabel->setObjectName(u"leavingPath"_s);
    pathLabel->setFont(theme.font(theme.text.bodySmall));
    pathLabel->setWordWrap(true);
    kit::setThemedPalette(pathLabel, QPalette::WindowText,
                          [](const kit::ThemeData &t) { return withOpacity(t.colors.onSurface, 0.6); });
    // At most two lines: cut what would not fit in about two lines' worth of characters.
    const QFontMetrics fm(pathLabel->font());
    pathLabel->setText(fm.elidedText(path, Qt::ElideRight, 2 * 520));
    boxColumn->addWidget(pathLabel);
  }
  column->addWidget(box);

  auto *warning = new QLabel(u"This link was posted by another user. Talvik will never ask for your password, "
                             u"PIN or card details on another website."_s,
                             this);
  warning->setWordWrap(true);
  warning->setFont(theme.font(theme.text.bodyMedium));
  column->addWidget(warning);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  auto *cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"leavingCancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Outlined);
  auto *open = new QPushButton(u"Open"_s, this);
  open->setObjectName(u"leavingOpen"_s);
  kit::setButtonVariant(open, kit::ButtonVariant::Filled);
  buttons->addWidget(cancel, 1);
  buttons->addWidget(open, 1);
  column->addLayout(buttons);
  // The buttons only report the choice; closing the sheet is up to the callback.
  connect(cancel, &QPushButton::clicked, this, [answer] { answer(false); });
  connect(open, &QPushButton::clicked, this, [answer] { answer(true); });
}

kit::Task<void> confirmThenOpenExternal(QWidget *context, QString address) {
  QPointer<QWidget> where(context);
  const QString code = groupInviteCodeFromUrl(address);
  if (!code.isEmpty()) {
    auto joining = openGroupInvite(context, code);
    co_await joining;
    co_return;
  }
  if (!where) co_return;
  const QUrl url(address);
  kit::SheetOptions options;
  options.showDragHandle = true;
  options.name = u"leavingTalvik"_s;
  auto showing = kit::showSheet(
      context,
      [url]() -> QWidget * {
        // The callback needs the sheet it is being passed to, which does not exist yet, so it goes
        // through a shared holder filled in just after construction. The holder has a QPointer and
        // does not own the sheet, so the two do not keep each other alive.
        auto shown = std::make_shared<QPointer<QWidget>>();
        auto *sheet = new LeavingTalvikSheet(url, [shown](bool yes) {
          if (kit::Route *route = *shown ? kit::Route::of(*shown) : nullptr) route->close(kit::Value(yes));
        });
        *shown = sheet;
        return sheet;
      },
      options);
  const kit::Value answer = co_await showing;
  // Only an explicit true opens the address; a result that is not a bool counts as a no. The
  // widget is not touched after the wait, so it may be gone by now.
  if (answer.isBool() && answer.asBool()) openPlatformUrl(url.toString());
}
