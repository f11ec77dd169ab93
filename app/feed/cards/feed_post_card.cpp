/*
 * Lays out, paints and hit-tests a post card, and carries out what a tap on it asks for.
 * FeedPostCardLayout turns the inputs and a width into rectangles and texts once; paint() and
 * hitTest() then read those same rectangles, so what is drawn and what is tapped agree.
 * FeedCardActions takes the hit and either emits a signal for the host or opens a page, sheet or
 * menu itself. FeedPostCard is the widget around both: it keeps one cached layout, which must be
 * reset whenever something other than the width changes. Photos and ticks that are not known yet
 * are asked for while painting and cause a repaint when they arrive.
 */
#include "app/feed/cards/feed_post_card.h"

#include <QDateTime>
#include <QLocale>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QTextLayout>
#include <QUrl>

#include <cmath>

#include "app/common/adlam/adlam_preference.h"
#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/feed/composer/mention_service.h"
#include "app/common/invite_service.h"
#include "app/shell/navigation/route_actions.h"
#include "app/feed/feed_markup.h"
#include "app/feed/feed_money_safety.h"
#include "app/common/media/app_network_image.h"
#include "app/feed/cards/feed_avatar.h"
#include "app/feed/cards/feed_image_grid.h"
#include "app/feed/cards/feed_image_layout.h"
#include "app/feed/cards/feed_image_viewer.h"
#include "app/feed/cards/feed_inline_video.h"
#include "app/feed/cards/feed_video_actions.h"
#include "app/flows/flow_handoff.h"
#include "app/shell/navigation/destinations.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_link_preview_card.h"
#include "app/feed/cards/feed_quoted_post.h"
#include "app/feed/cards/feed_text.h"
#include "app/common/text/talvik_time.h"
#include "app/common/verified_tick.h"
#include "app/common/text/text_select_sheet.h"
#include "kit/clock.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "app/stories/status_avatar.h"
#include "app/stories/status_rings.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/row_lookup.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qreal cardPad = 16;
constexpr qreal cardTop = 12;
constexpr qreal cardGap = 10;
constexpr qreal avatarRadius = 21;
constexpr qreal actionHeight = 44;
// The text grows by this many words with each "Show more": one step shows 500, two show 1000.
constexpr int wordsPerStep = 500;
const QColor cautionAmber{0xFFF59E0B};

QFont feedCardFont(qreal px, int weight = 400) {
  QFont f = kit::theme().font(kit::theme().text.bodyMedium);
  f.setPixelSize(int(std::lround(px)));
  f.setWeight(QFont::Weight(weight));
  return f;
}

// Wrapped lines of plain text, at most `maxLines`, the last one elided when more would follow.
QStringList feedWrapped(const QString &text, const QFont &font, qreal width, int maxLines) {
  // The limit is compared after a line has been counted, so maxLines has to be at least 1; a limit
  // of 0 would match no line and let the text run on.
  QStringList lines;
  if (text.isEmpty() || width <= 0) return lines;
  QString flat = text;
  // QTextLayout breaks a line at a line separator but not at a newline. One character replaces
  // one, so the positions the layout reports still index into `flat`.
  flat.replace(u'\n', QChar::LineSeparator);
  QTextLayout layout(flat, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int count = 0;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    ++count;
    const QString part = flat.mid(line.textStart(), line.textLength());
    if (count == maxLines) {
      // Text left after the last allowed line means it has to end in an ellipsis. The line is then
      // given everything from its start onwards, not just its own part, so that elidedText has too
      // much text and cuts it at the full width.
      const bool more = line.textStart() + line.textLength() < flat.size();
      QString rest = more ? flat.mid(line.textStart()) : part;
      rest.replace(QChar::LineSeparator, u' ');
      lines << QFontMetricsF(font).elidedText(more ? rest + u"…"_s : rest.trimmed(), Qt::ElideRight, width);
      break;
    }
    lines << QString(part).replace(QChar::LineSeparator, u' ').trimmed();
  }
  layout.endLayout();
  return lines;
}

// Tries the form with milliseconds, then the one without. A date that fits neither counts as now,
// so the card shows a fresh time rather than an empty one.
QDateTime feedCreatedDate(const QString &createdAt) {
  QDateTime t = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(createdAt, Qt::ISODate);
  return t.isValid() ? t.toLocalTime() : kit::Clock::now();
}

void feedDrawIcon(QPainter &p, const QRectF &box, const QString &name, const QColor &colour, int size) {
  p.setFont(kit::Icons::font(size));
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, kit::Icons::glyph(name));
}

// Parts painted as stand-ins for something on its way, and the lookups answered since (see paintGaps).
quint64 &feedPaintGaps() {
  static quint64 count = 0;
  return count;
}
quint64 &feedLookupAnswers() {
  static quint64 count = 0;
  return count;
}

// Authors' photos for cards that know only an id: one batched read per turn of the loop, kept.
kit::ui::RowLookup &feedAuthorPhotos() {
  // Created on first use and never deleted, so no destructor runs for it at exit, when other
  // statics may already be gone.
  static auto *lookup = new kit::ui::RowLookup([](const QStringList &uids) { return ChatService().watchUsers(uids); }, 30);
  return *lookup;
}

QList<QPointer<QWidget>> &feedPhotoWaiters() {
  static QList<QPointer<QWidget>> waiters;
  // The initialiser of a static runs once, so the lookup gets a single connection however often
  // the list is asked for.
  static const bool hooked = [] {
    QObject::connect(&feedAuthorPhotos(), &kit::ui::RowLookup::answered, [] {
      ++feedLookupAnswers();
      // The list is copied and emptied before the repaints are requested. A widget whose photo is
      // still loading puts itself back on the list when it paints again, and widgets destroyed
      // meanwhile are skipped.
      const auto list = feedPhotoWaiters();
      feedPhotoWaiters().clear();
      for (const auto &w : list)
        if (w) w->update();
    });
    return true;
  }();
  (void)hooked;
  return waiters;
}

// Returns the photo address if it is known. While the lookup is loading it counts a gap, notes the
// viewport once for a repaint and returns an empty string, as it also does for an empty id or when
// there is no store to ask.
QString feedPhotoOf(const QString &uid, QWidget *viewport) {
  if (uid.isEmpty()) return {};
  if (!AppCloud::firestore()) return {};
  kit::ui::RowLookup &lookup = feedAuthorPhotos();
  if (lookup.state(uid) == kit::ui::RowLookup::State::loading) {
    ++feedPaintGaps();
    if (viewport && !feedPhotoWaiters().contains(viewport)) feedPhotoWaiters().append(viewport);
    return {};
  }
  const auto found = lookup.value(uid);
  return found ? found->value(u"photoURL"_s).asString() : QString();
}

// Whether the verified tick of `uid` shows: the looked-up answer, until then the caller's hint.
bool feedTickShows(const QString &uid, bool hint, QWidget *viewport) {
  if (uid.trimmed().isEmpty()) return false;
  if (const auto known = VerifiedTick::cached(uid)) return *known;
  ++feedPaintGaps();
  // Painting happens again and again while an answer is on its way. The set keeps it to one
  // running check per user id; without it each repaint would start another.
  static QSet<QString> asking;
  if (!asking.contains(uid)) {
    asking.insert(uid);
    QPointer<QWidget> target(viewport);
    // The id and the viewport are passed as parameters because a coroutine keeps those in its own
    // frame. Captures would belong to the temporary lambda and be gone after the first suspension.
    kit::detach(
        [](QString uid, QPointer<QWidget> target) -> kit::Task<void> {
          auto checking = VerifiedTick::isVerified(uid);
          co_await checking;
          asking.remove(uid);
          ++feedLookupAnswers();
          if (target) target->update();
        }(uid, target),
        u"FeedPostCard.verified"_s);
  }
  return hint;
}

QString feedCautionText() {
  return u"This post looks like a request to pay outside Talvik. Talvik cannot issue a receipt, verify who you are "
         u"paying, or help recover money sent by direct bank transfer. Pay a verified business from its Talvik page "
         u"instead."_s;
}

// "₦2,500", "₦1,234.50": decimals only when there are kobo.
QString feedFormatKobo(qint64 kobo) {
  // The locale is fixed so that grouping and decimal point do not follow the system's. 250000 kobo
  // divide evenly by 100 and give no decimals, 123450 leave 50 and give two.
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  const double naira = double(kobo) / 100.0;
  return u"₦"_s + us.toString(naira, 'f', kobo % 100 == 0 ? 0 : 2);
}

void feedPaintVerified(QPainter &p, const QRectF &box, const QColor &colour) {
  feedDrawIcon(p, box, u"verified"_s, colour, int(box.height()));
}

}  // namespace

// ---- inputs ----

QString FeedPostCardInputs::shownText() const { return post.isQuote() ? post.quote : post.text; }

// A plain repost is tested first, because its header belongs to the original author. For a
// business post the name handed in with the inputs wins over the one stored in the post, unless it
// is blank.
QString FeedPostCardInputs::shownName() const {
  if (post.isPlainRepost()) return post.repostOfAuthorName;
  if (post.isBusinessPost()) return businessName.trimmed().isEmpty() ? post.businessName : businessName.trimmed();
  return post.authorName;
}

bool FeedPostCardInputs::originalIsVerifiedBusiness() const {
  return !post.repostOfBusinessId.isEmpty() && verifiedBusinessIds.contains(post.repostOfBusinessId);
}

// For a quote, shownText() is what the quoting person wrote and post.text is the original
// underneath. Both are on the card, so either one can raise the caution.
bool FeedPostCardInputs::cautionFlag() const {
  if (FeedMoneySafety::looksLikeOffPlatformPayment(shownText())) return true;
  return post.isQuote() && FeedMoneySafety::looksLikeOffPlatformPayment(post.text);
}

// ---- small rules ----

QString feedCountText(qint64 n) {
  // Nothing is returned below 1, which leaves the icon without a number. 1000 gives "1k" and 1500
  // "1.5k"; 9960 rounds to "10.0", loses the ".0" and becomes "10k", in line with the whole
  // thousands used from 10000 up.
  if (n < 1) return {};
  if (n < 1000) return QString::number(n);
  if (n < 10000) {
    QString s = QString::number(double(n) / 1000.0, 'f', 1);
    s.replace(u".0"_s, QString());
    return s + u'k';
  }
  return QString::number(std::llround(double(n) / 1000.0)) + u'k';
}

// The keys are the contract with runMenuEntry(), which compares them as strings: an entry added
// here does nothing until it has a branch there. Edit needs an own post that points at no other
// post, and report and delete exclude each other through isMine.
QList<FeedMenuEntry> feedMenuEntries(const FeedPostCardInputs &in) {
  QList<FeedMenuEntry> e;
  e.append({u"save"_s, in.saved ? u"Remove from saved"_s : u"Save post"_s, in.saved ? u"bookmark"_s : u"bookmark_border"_s});
  if (!in.shownText().isEmpty()) {
    e.append({u"copyText"_s, u"Copy text"_s, u"content_copy"_s});
    e.append({u"selectText"_s, u"Select text"_s, u"text_fields"_s});
  }
  e.append({u"copy"_s, u"Copy link"_s, u"link"_s});
  if (in.isMine && in.post.repostOfPostId.isEmpty()) e.append({u"edit"_s, u"Edit post"_s, u"edit"_s});
  if (!in.isMine) e.append({u"report"_s, u"Report post"_s, u"flag"_s});
  if (in.isMine)
    e.append({u"delete"_s, in.post.repostOfPostId.isEmpty() ? u"Delete post"_s : u"Remove repost"_s, u"delete_outline"_s});
  return e;
}

// The position just after each run of non-space characters: "ab  cd" gives 2 and 6. The number of
// entries is the word count.
QList<int> feedWordEnds(const QString &text) {
  static const QRegularExpression word(u"\\S+"_s);
  QList<int> ends;
  for (auto it = word.globalMatch(text); it.hasNext();) ends.append(int(it.next().capturedEnd()));
  return ends;
}

// Cuts at the end of a word, so no word is split. With 2 words, "one two three" has ends 3, 7 and
// 13, and gives "one two…" with 1 word left. No result means the text is shown whole.
std::optional<QPair<QString, int>> feedGrowingCut(const QString &text, int words) {
  if (words <= 0) return std::nullopt;
  const QList<int> ends = feedWordEnds(text);
  if (ends.size() <= words) return std::nullopt;
  return QPair<QString, int>{text.left(ends[words - 1]) + u"…"_s, int(ends.size()) - words};
}

QString feedPostPublicUrl(const QString &postId) { return InviteService::webSite() + u"/post/"_s + postId; }

// ---- layout ----

FeedPostCardLayout::FeedPostCardLayout(const FeedPostCardInputs &inputs, int width, int pages, int repliesHeight,
                                       std::optional<FeedTranslationView> translated)
    : in(inputs), w(std::max(width, 120)), dark(kit::theme().isDark()) {
  const FeedPost &p = in.post;
  const FeedTones tones = FeedTones::of(dark);
  const qreal inner = w - 2 * cardPad;
  // y is the running cursor of the layout: each part present on the card records its rectangle at
  // y and moves it down. Parts that are absent keep an empty rectangle, which is how paint() and
  // hitTest() know to leave them out.
  qreal y = cardTop;

  if (p.isPlainRepost()) {
    strip = p.authorName + u" reposted"_s;
    stripRect = QRectF(cardPad, y, inner, 20);
    y += 24;
  }

  // Header.
  name = in.shownName();
  time = talvikShortTime(feedCreatedDate(p.createdAt)) + (p.isEdited() ? u" · edited"_s : QString());
  // Decides whose mark stands by the name. Where the inputs already settle it, verifiedMark is set
  // here; otherwise tickUid names the person whose tick paintHeader() looks up, with tickHint
  // shown until the answer is in. A business post leaves tickUid empty, so its mark rests on
  // businessVerified alone.
  if (p.isPlainRepost()) {
    businessLook = verifiedMark = in.originalIsVerifiedBusiness();
    if (!verifiedMark) tickUid = p.repostOfAuthorId;
  } else if (p.isBusinessPost()) {
    businessLook = true;
    verifiedMark = in.businessVerified;
  } else {
    tickUid = p.authorId;
    tickHint = p.authorVerified;
    photoUrl = p.authorPhotoUrl;
  }
  avatarRect = QRectF(cardPad, y, 2 * avatarRadius, 2 * avatarRadius);
  menuRect = QRectF(w - cardPad - 36, y, 40, 40);
  const QFontMetricsF nameMetrics(feedCardFont(15, 700));
  // What is left between avatar and menu button once the gaps and the tick have their space. At
  // width 480 the menu starts at 428 and the avatar ends at 58, so the name may take 428 - 58 - 40
  // = 330.
  const qreal nameRoom = menuRect.left() - avatarRect.right() - 12 - 8 - 20;
  // The rectangle is as wide as the name needs, not as wide as the room, because the tick is
  // placed right after its edge. A very narrow card still gives it up to 20 px.
  nameRect = QRectF(avatarRect.right() + 10, y + 2, std::min(nameMetrics.horizontalAdvance(name) + 1, std::max(20.0, nameRoom)),
                    nameMetrics.height());
  y += 2 * avatarRadius + cardGap;

  // Text, in steps of words.
  const QString shown = in.shownText();
  if (!shown.isEmpty()) {
    QString laid = shown;
    if (!in.detail) {
      // The detail view skips this and shows everything. Elsewhere a post of 1200 words reads "700
      // words left" on its first step and "200 words left" on the second.
      if (const auto cut = feedGrowingCut(shown, wordsPerStep * std::max(1, pages))) {
        laid = cut->first;
        more = u"Show more · "_s + QString::number(cut->second) + u" words left"_s;
      }
    }
    // Judged on the text after the cut. Short text stays ragged, since justifying a few lines
    // would pull their words far apart.
    align = laid.size() < 280 ? Qt::AlignLeading : Qt::AlignJustify;
    FeedTextStyle style;
    style.size = in.detail ? 17.5 : 16.5;
    style.lineHeight = 1.5;
    style.color = tones.text;
    body = std::make_unique<FeedTextLayout>(laid, style, dark, inner, align);
    textRect = QRectF(cardPad, y, inner, body->size().height());
    y += textRect.height() + 4;
    if (!more.isEmpty()) {
      moreRect = QRectF(cardPad, y, QFontMetricsF(feedCardFont(14, 600)).horizontalAdvance(more) + 2, 22);
      y += 26;
    }
    // Four of the gap's pixels were already added after the text or the "Show more" line, so the
    // distance to the next part comes to cardGap in both cases.
    y += cardGap - 4;
  }

  // The translation line of the text's plain form.
  if (!shown.trimmed().isEmpty()) {
    FeedTranslationView line;
    // A view handed in carries the state of a translation. Without one only the offer is worked
    // out, from the plain text and the Adlam setting, and no target means no translation line at
    // all.
    if (translated) line = *translated;
    else line.target = TranslationService::directionFor(FeedMarkup::plain(shown), AdlamPreference::instance().enabled().value());
    if (line.target) {
      translation = std::make_unique<FeedTranslationLook>(line, inner, dark);
      // The line moves 4 px up into the gap, so that it sits closer to the text it belongs to than
      // to the part below.
      translationRect = QRectF(cardPad, y - 4, inner, translation->height());
      y = translationRect.bottom() + cardGap;
    }
  }

  if (p.isThreadRoot() && !in.detail) {
    thread = u"Show this thread · "_s + QString::number(p.threadCount) + u" posts"_s;
    threadRect = QRectF(cardPad, y, QFontMetricsF(feedCardFont(14, 600)).horizontalAdvance(thread) + 26, 24);
    y += 24 + cardGap;
  }

  // One content block.
  if (p.isQuote()) {
    content = Block::quoted;
    const FeedQuotedPostLook look(p.repostOfAuthorName, in.originalIsVerifiedBusiness(), p.text, p.imageUrls.size(),
                                  false, inner);
    contentRect = QRectF(cardPad, y, inner, look.height());
    quotedName = p.repostOfAuthorName;
    quotedVerified = in.originalIsVerifiedBusiness();
    quotedLines = look.lines();
    // The look reports its tiles relative to its own corner; hitTest() compares in card
    // coordinates, so they are moved here.
    for (const QRectF &t : look.tiles()) tiles.append(t.translated(contentRect.topLeft()));
  } else if (p.hasVideo()) {
    content = Block::video;
    contentRect = QRectF(cardPad, y, inner, inner);
  } else if (p.hasImages()) {
    content = Block::pictures;
    const auto shownTiles = FeedImageLayout::tiles(int(p.imageUrls.size()), p.imageAspects, inner);
    qreal bottom = 0;
    // Tiles are laid out from 0, so the lowest bottom edge among them is the height of the whole
    // block.
    for (const QRectF &t : shownTiles) {
      tiles.append(t.translated(cardPad, y));
      bottom = std::max(bottom, t.bottom());
    }
    contentRect = QRectF(cardPad, y, inner, bottom);
  } else if (p.linkPreview) {
    content = Block::linkPreview;
    const FeedLinkPreviewLook look(*p.linkPreview, inner);
    contentRect = QRectF(cardPad, y, inner, look.height());
  }
  if (content != Block::none) y += contentRect.height() + cardGap;

  if (in.cautionFlag()) {
    // paint() wraps this text again with the same font, width and line limit. The three have to
    // stay equal in both places, or the box no longer fits its lines.
    const QStringList lines = feedWrapped(feedCautionText(), feedCardFont(13), inner - 44, 8);
    const qreal textH = lines.size() * QFontMetricsF(feedCardFont(13)).lineSpacing();
    cautionRect = QRectF(cardPad, y, inner, std::max(40.0, textH + 20));
    y += cautionRect.height() + cardGap;
  }

  if (in.showsBusinessRow()) {
    qreal x = cardPad;
    const QFontMetricsF m(feedCardFont(14, 700));
    if (in.showsBuyButton()) {
      buy = u"Buy · "_s + feedFormatKobo(p.priceKobo);
      // The 48 px are the 36 that paint() leaves before the text for the icon and the 12 after it.
      buyRect = QRectF(x, y, m.horizontalAdvance(buy) + 48, 36);
      x = buyRect.right() + 8;
    }
    viewBusinessRect = QRectF(x, y, m.horizontalAdvance(u"View business"_s) + 66, 36);
    y += 36 + cardGap;
  }

  dividerY = y;
  y += 1;
  // The order like, reply, repost, share is shared by these texts, actionRects, partRect(),
  // hitTest() and the icons in paintActions(), and has to change in all of them together. Share
  // has no count, hence the empty last entry. At width 480 each button is 448 / 4 = 112 wide.
  const QStringList counts{feedCountText(p.likeCount), feedCountText(p.commentCount), feedCountText(p.repostCount), QString()};
  countTexts = counts;
  for (int i = 0; i < 4; ++i) actionRects.append(QRectF(cardPad + inner * i / 4, y, inner / 4, actionHeight));
  y += actionHeight;

  // Open replies get a band across the full width, into which the card places their widget, and
  // they replace the preview of the latest reply. The detail view has neither.
  if (in.repliesOpen && !in.detail) {
    replies = QRectF(0, y, w, repliesHeight);
    y += repliesHeight;
  } else if (!in.detail && p.latestReply) {
    preview = p.latestReply->authorName + u"  "_s + p.latestReply->text;
    const QStringList lines = feedWrapped(preview, feedCardFont(14), inner - 44, 2);
    const qreal lh = QFontMetricsF(feedCardFont(14)).lineSpacing();
    qreal boxH = 16 + lines.size() * lh;
    // With a single reply the preview already shows it, so the link to the others and its 24 px
    // come in from the second on.
    if (p.commentCount > 1) {
      viewAll = u"View all "_s + QString::number(p.commentCount) + u" replies"_s;
      boxH += 24;
    }
    replyRect = QRectF(cardPad, y, inner, boxH);
    if (!viewAll.isEmpty())
      viewAllRect = QRectF(cardPad + 32, replyRect.bottom() - 28,
                           QFontMetricsF(feedCardFont(13, 600)).horizontalAdvance(viewAll) + 4, 22);
    y += boxH + 12;
  } else {
    y += 6;
  }
  // Rounded up, so that a fraction of a pixel does not cut off the bottom of the card.
  h = int(std::ceil(y));
}

FeedPostCardLayout::~FeedPostCardLayout() = default;

// The card's own count goes up each time a paint meets a photo or tick whose answer is still open.
// A total that is higher after a paint than before it tells that the picture was painted
// incomplete.
quint64 FeedPostCardLayout::paintGaps() { return feedPaintGaps() + AppNetworkImage::misses(); }
quint64 FeedPostCardLayout::lookupAnswers() { return feedLookupAnswers(); }
quint64 FeedPostCardLayout::arrivals() { return feedLookupAnswers() + AppNetworkImage::arrivals(); }

QString FeedPostCardLayout::text() const { return body ? body->text() : QString(); }

// Gives a part's place in card coordinates, or an empty rectangle when the card does not have it.
// `index` matters for pictures alone, and one outside the tiles also gives an empty rectangle.
QRectF FeedPostCardLayout::partRect(FeedCardHit::Kind kind, int index) const {
  using K = FeedCardHit::Kind;
  switch (kind) {
    case K::reposter: return stripRect;
    case K::author: return avatarRect;
    case K::menu: return menuRect;
    case K::showMore: return moreRect;
    case K::translate: return translation ? translation->linkRect().translated(translationRect.topLeft()) : QRectF();
    case K::hideTranslation: return translation ? translation->hideRect().translated(translationRect.topLeft()) : QRectF();
    case K::threadLink: return threadRect;
    case K::original:
    case K::video:
    case K::linkPreview: return contentRect;
    case K::picture: return index >= 0 && index < tiles.size() ? tiles[index] : QRectF();
    case K::buy: return buyRect;
    case K::viewBusiness: return viewBusinessRect;
    case K::like: return actionRects.value(0);
    case K::reply: return actionRects.value(1);
    case K::repost: return actionRects.value(2);
    case K::share: return actionRects.value(3);
    case K::viewAllReplies: return viewAllRect;
    case K::card: return QRectF(0, 0, w, h);
    default: return {};
  }
}

// Goes from the small parts to the large ones, and the card itself comes last, as it contains all
// the others. Absent parts need no test of their own, because an empty rectangle contains no
// point.
FeedCardHit FeedPostCardLayout::hitTest(const QPointF &pt) const {
  using K = FeedCardHit::Kind;
  const auto hit = [](K k, const QRectF &r, int i = -1, QString t = {}) { return FeedCardHit{k, i, std::move(t), r}; };
  if (!QRectF(0, 0, w, h).contains(pt)) return {};
  if (stripRect.contains(pt)) return hit(K::reposter, stripRect);
  if (menuRect.contains(pt)) return hit(K::menu, menuRect);
  if (avatarRect.contains(pt)) return hit(K::author, avatarRect);
  // Widened to the right so that the tick, 16 px wide after a gap of 4, belongs to the name's tap
  // area.
  if (nameRect.adjusted(0, 0, 22, 0).contains(pt)) return hit(K::author, nameRect);
  // Only a link or mention under the point ends the search here. A tap on ordinary text goes on
  // down and ends as a tap on the card.
  if (body && textRect.contains(pt)) {
    if (const FeedTextPiece *piece = body->hitTest(pt - textRect.topLeft()))
      return hit(piece->kind == FeedTextPiece::Kind::mention ? K::mention : K::link, textRect, -1, piece->target);
  }
  if (moreRect.contains(pt)) return hit(K::showMore, moreRect);
  if (translation && translationRect.contains(pt)) {
    const QPointF at = pt - translationRect.topLeft();
    if (translation->linkRect().contains(at)) return hit(K::translate, translation->linkRect().translated(translationRect.topLeft()));
    if (translation->hideRect().contains(at))
      return hit(K::hideTranslation, translation->hideRect().translated(translationRect.topLeft()));
    return {};  // the rest of the line, the translation itself among it, opens nothing
  }
  if (threadRect.contains(pt)) return hit(K::threadLink, threadRect);
  // Tested before the content block, so a picture inside a quote counts as a picture and the rest
  // of the quote as the original. Between the tiles of a plain picture post no content kind
  // matches, and the tap becomes one on the card.
  for (int i = 0; i < tiles.size(); ++i)
    if (tiles[i].contains(pt)) return hit(K::picture, tiles[i], i);
  if (contentRect.contains(pt)) {
    if (content == Block::quoted) return hit(K::original, contentRect);
    if (content == Block::video) return hit(K::video, contentRect);
    if (content == Block::linkPreview) return hit(K::linkPreview, contentRect);
  }
  if (buyRect.contains(pt)) return hit(K::buy, buyRect);
  if (viewBusinessRect.contains(pt)) return hit(K::viewBusiness, viewBusinessRect);
  const K actions[] = {K::like, K::reply, K::repost, K::share};
  for (int i = 0; i < actionRects.size(); ++i)
    if (actionRects[i].contains(pt)) return hit(actions[i], actionRects[i]);
  if (viewAllRect.contains(pt)) return hit(K::viewAllReplies, viewAllRect);
  if (replies.contains(pt)) return {};
  if (replyRect.contains(pt)) return {};  // the preview itself has no tap
  return hit(K::card, QRectF(0, 0, w, h));
}

bool FeedPostCardLayout::translating() const { return translation && !translation->statusText().isEmpty(); }

void FeedPostCardLayout::paint(QPainter &p, const QPointF &topLeft, bool hovered, QWidget *viewport, bool likePulse,
                               int spinnerFrame) const {
  // From here on everything is drawn in card coordinates, so one layout can be painted at any
  // position; the matching restore() gives the caller its painter state back.
  p.save();
  p.translate(topLeft);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  FeedCardFrameLook::paint(p, QRectF(0, 0, w, h), in.wide, hovered, dark);
  const FeedTones tones = FeedTones::of(dark);

  if (!stripRect.isEmpty()) {
    feedDrawIcon(p, QRectF(stripRect.left(), stripRect.top(), 18, 20), u"repeat"_s, tones.muted, 16);
    p.setFont(feedCardFont(13, 600));
    p.setPen(tones.muted);
    const QFontMetricsF m(p.font());
    // 120 px are held back from a long name, so that the tick and the word after it still find
    // room in the strip.
    const QString who = m.elidedText(in.post.authorName, Qt::ElideRight, stripRect.width() - 120);
    qreal x = stripRect.left() + 22;
    p.drawText(QRectF(x, stripRect.top(), m.horizontalAdvance(who) + 1, 20), Qt::AlignLeft | Qt::AlignVCenter, who);
    x += m.horizontalAdvance(who) + 3;
    if (feedTickShows(in.post.authorId, false, viewport)) {
      feedPaintVerified(p, QRectF(x, stripRect.top() + 3.5, 13, 13), tones.accent);
      x += 16;
    }
    p.drawText(QRectF(x, stripRect.top(), stripRect.right() - x, 20), Qt::AlignLeft | Qt::AlignVCenter, u" reposted"_s);
  }

  paintHeader(p, viewport);

  if (body) body->paint(p, textRect.topLeft());
  if (!moreRect.isEmpty()) {
    p.setFont(feedCardFont(14, 600));
    p.setPen(tones.accent);
    p.drawText(moreRect, Qt::AlignLeft | Qt::AlignVCenter, more);
  }
  if (translation) translation->paint(p, translationRect.topLeft(), spinnerFrame);
  if (!threadRect.isEmpty()) {
    feedDrawIcon(p, QRectF(threadRect.left(), threadRect.top(), 20, 24), u"segment"_s, tones.accent, 18);
    p.setFont(feedCardFont(14, 600));
    p.setPen(tones.accent);
    p.drawText(threadRect.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, thread);
  }

  paintContent(p, viewport);

  if (!cautionRect.isEmpty()) {
    QColor fill = cautionAmber, border = cautionAmber;
    fill.setAlphaF(0.09f);
    border.setAlphaF(0.32f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(cautionRect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    feedDrawIcon(p, QRectF(cautionRect.left() + 10, cautionRect.top() + 10, 22, 22), u"shield"_s, cautionAmber, 20);
    p.setFont(feedCardFont(13));
    p.setPen(tones.muted);
    const QFontMetricsF m(p.font());
    const QStringList lines = feedWrapped(feedCautionText(), p.font(), cautionRect.width() - 44, 8);
    qreal ly = cautionRect.top() + 10;
    for (const QString &l : lines) {
      p.drawText(QRectF(cautionRect.left() + 38, ly, cautionRect.width() - 46, m.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, l);
      ly += m.lineSpacing();
    }
  }

  if (!buyRect.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(tones.accent);
    p.drawRoundedRect(buyRect, buyRect.height() / 2, buyRect.height() / 2);
    feedDrawIcon(p, QRectF(buyRect.left() + 12, buyRect.top(), 20, buyRect.height()), u"shopping_bag"_s, Qt::white, 18);
    p.setFont(feedCardFont(14, 700));
    p.setPen(Qt::white);
    p.drawText(buyRect.adjusted(36, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, buy);
  }
  if (!viewBusinessRect.isEmpty()) {
    FeedLayout::paintQuiet(p, viewBusinessRect, dark);
    feedDrawIcon(p, QRectF(viewBusinessRect.left() + 10, viewBusinessRect.top(), 20, viewBusinessRect.height()),
                 u"storefront"_s, tones.accent, 18);
    p.setFont(feedCardFont(14, 700));
    p.setPen(tones.accent);
    p.drawText(viewBusinessRect.adjusted(34, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, u"View business"_s);
    feedDrawIcon(p, QRectF(viewBusinessRect.right() - 24, viewBusinessRect.top(), 18, viewBusinessRect.height()),
                 u"chevron_right"_s, tones.accent, 18);
  }

  p.fillRect(QRectF(cardPad, dividerY, w - 2 * cardPad, 1), tones.hairline);
  paintActions(p, likePulse);

  if (!replyRect.isEmpty()) {
    FeedLayout::paintQuiet(p, replyRect, dark, 16);
    feedDrawIcon(p, QRectF(replyRect.left() + 10, replyRect.top() + 8, 20, 20), u"subdirectory_arrow_right"_s, tones.muted, 18);
    const QFont f = feedCardFont(14);
    const QFontMetricsF m(f);
    const QStringList lines = feedWrapped(preview, f, replyRect.width() - 44, 2);
    qreal ly = replyRect.top() + 8;
    const QString author = in.post.latestReply ? in.post.latestReply->authorName : QString();
    for (int i = 0; i < lines.size(); ++i) {
      const QRectF lineBox(replyRect.left() + 34, ly, replyRect.width() - 44, m.lineSpacing());
      // The reply was wrapped as one string beginning with the author's name. If the first line
      // still starts with the full name, that part is drawn bold and the rest follows after its
      // bold width; a name too long for the line is drawn plain.
      if (i == 0 && lines[i].startsWith(author) && !author.isEmpty()) {
        QFont bold = f;
        bold.setWeight(QFont::Bold);
        p.setFont(bold);
        p.setPen(tones.text);
        p.drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter, author);
        const qreal aw = QFontMetricsF(bold).horizontalAdvance(author);
        p.setFont(f);
        p.drawText(lineBox.adjusted(aw, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, lines[i].mid(author.size()));
      } else {
        p.setFont(f);
        p.setPen(tones.text);
        p.drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
      }
      ly += m.lineSpacing();
    }
    if (!viewAllRect.isEmpty()) {
      p.setFont(feedCardFont(13, 600));
      p.setPen(tones.accent);
      p.drawText(viewAllRect, Qt::AlignLeft | Qt::AlignVCenter, viewAll);
    }
  }
  p.restore();
}

void FeedPostCardLayout::paintHeader(QPainter &p, QWidget *viewport) const {
  const FeedTones tones = FeedTones::of(dark);
  QString photo = photoUrl;
  // The post's own photo address belongs to the reposter, while the header shows the original
  // author, of whom the post gives an id; the photo therefore comes from the lookup.
  if (in.post.isPlainRepost()) photo = feedPhotoOf(in.post.repostOfAuthorId, viewport);
  FeedAvatar::paint(p, avatarRect, name, photo, businessLook, dark, viewport);
  if (!businessLook) {
    // The author's status ring; the list is told when the rings change.
    if (viewport && !viewport->property("talvikStatusRings").toBool()) {
      // Many cards can paint into one viewport, and each does so repeatedly. The property marks a
      // viewport that already listens, so that it gets one listener instead of one per paint.
      viewport->setProperty("talvikStatusRings", true);
      QPointer<QWidget> target(viewport);
      StatusRings::listen(viewport, [target] {
        if (target) target->update();
      });
    }
    if (const auto ring = StatusRings::instance().of(tickUid)) StatusAvatar::paintRing(p, avatarRect, ring->allSeen);
  }
  p.setFont(feedCardFont(15, 700));
  p.setPen(tones.text);
  const QFontMetricsF m(p.font());
  p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, m.elidedText(name, Qt::ElideRight, nameRect.width()));
  const QRectF mark(nameRect.right() + 4, nameRect.center().y() - 8, 16, 16);
  // A mark settled by the layout needs no lookup. Otherwise the person's tick is asked for, which
  // may start a check and repaint the viewport later.
  if (verifiedMark) feedPaintVerified(p, mark, tones.accent);
  else if (!tickUid.isEmpty() && feedTickShows(tickUid, tickHint, viewport)) feedPaintVerified(p, mark, tones.accent);
  p.setFont(feedCardFont(13));
  p.setPen(tones.muted);
  p.drawText(QRectF(nameRect.left(), nameRect.bottom() + 2, menuRect.left() - nameRect.left(), 18),
             Qt::AlignLeft | Qt::AlignVCenter, time);
  feedDrawIcon(p, menuRect, u"more_horiz"_s, tones.muted, 22);
}

void FeedPostCardLayout::paintContent(QPainter &p, QWidget *viewport) const {
  const FeedTones tones = FeedTones::of(dark);
  const FeedPost &post = in.post;
  switch (content) {
    case Block::none: return;
    case Block::quoted: {
      // Built from the same values and width as in the constructor, so it fills contentRect
      // exactly and its tiles land where hitTest() expects them.
      FeedQuotedPostLook look(post.repostOfAuthorName, quotedVerified, post.text, post.imageUrls.size(), false,
                              contentRect.width());
      QString photo = feedPhotoOf(post.repostOfAuthorId, viewport);
      bool tick = !quotedVerified && feedTickShows(post.repostOfAuthorId, false, viewport);
      look.paint(p, contentRect.topLeft(), photo, tick, post.imageUrls, {}, dark, viewport);
      return;
    }
    case Block::video: FeedVideoPoster::paint(p, contentRect, post, false, viewport); return;
    case Block::pictures: FeedPictureTiles::paint(p, tiles, post.imageUrls, dark, viewport); return;
    case Block::linkPreview: FeedLinkPreviewLook(*post.linkPreview, contentRect.width()).paint(p, contentRect.topLeft(), dark, viewport); return;
  }
  (void)tones;
}

void FeedPostCardLayout::paintActions(QPainter &p, bool likePulse) const {
  const FeedTones tones = FeedTones::of(dark);
  const QString icons[] = {in.liked ? u"favorite"_s : u"favorite_border"_s, u"chat_bubble_outline"_s, u"repeat"_s, u"share"_s};
  // Mirrors the reply case in handle(): a video opens its comments, otherwise the replies unfold
  // or the post opens. When none of these is possible a tap does nothing, and the button is drawn
  // faded.
  const bool replyEnabled = in.post.hasVideo() || in.canToggleReplies || in.canOpen;
  for (int i = 0; i < actionRects.size(); ++i) {
    const QRectF r = actionRects[i];
    QColor c = tones.muted;
    if (i == 0 && in.liked) c = tones.accent;
    if (i == 1 && !replyEnabled) c.setAlphaF(0.4f);
    const QString count = countTexts.value(i);
    const QFont f = feedCardFont(13, 600);
    // Icon and count are centred as one group. The width includes the 6 px between them, so a
    // count 20 px wide makes a group of 24 + 26 = 50, and the number starts 30 px after the icon's
    // left edge.
    const qreal cw = count.isEmpty() ? 0 : QFontMetricsF(f).horizontalAdvance(count) + 6;
    const qreal x = r.center().x() - (24 + cw) / 2;
    const int size = (i == 0 && likePulse) ? 28 : 22;
    feedDrawIcon(p, QRectF(x, r.top(), 24, r.height()), icons[i], c, size);
    if (!count.isEmpty()) {
      p.setFont(f);
      p.setPen(c);
      p.drawText(QRectF(x + 30, r.top(), cw, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
    }
  }
}

// ---- actions ----

namespace {

void feedOpenMention(QWidget *context, const QString &handle) {
  kit::detach(
      [](QPointer<QWidget> context, QString handle) -> kit::Task<void> {
        auto looking = MentionService::uidForHandle(handle);
        const std::optional<QString> uid = co_await looking;
        // The widget may have been closed while the handle was looked up, so it is checked before
        // it is used for a message or a page.
        if (!context) co_return;
        if (!uid) {
          if (kit::SnackBars *bars = kit::SnackBars::of(context))
            bars->show({.text = u"Nobody on Talvik is called @"_s + handle + u"."_s});
          co_return;
        }
        auto opening = openUserProfile(context, *uid);
        co_await opening;
      }(context, handle),
      u"FeedPostCard.mention"_s);
}

FeedCardActions::EditOpener &feedEditOpener() {
  static FeedCardActions::EditOpener opener;
  return opener;
}

}  // namespace

namespace {

// The Flow pager on the post's pictures, at picture `index`, faded in over the card.
void feedOpenPicturesInFlow(QWidget *context, const FeedPost &post, int index) {
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav || !post.hasImages()) return;
  std::unique_ptr<kit::PageRoute> page;
  try {
    // The index is clamped to the pictures the post has: -1, the value of a hit without an index,
    // opens the first, and one past the end opens the last.
    page = FlowHandoff::route(Destinations::builder(
        destination::explore,
        destination::ExplorePage{.fromFeed = true, .initialPost = post,
                                 .initialImageIndex = std::clamp(index, 0, int(post.imageUrls.size()) - 1)}));
  } catch (...) {
    // Building the page may throw. The error is recorded and the tap then has no effect, so
    // nothing escapes into the event handler that called.
    ErrorHandler::recordError(std::current_exception(), {}, u"FeedPostCard.openPicturesInFlow"_s);
    return;
  }
  kit::detach(nav->push(std::move(page)), u"FeedPostCard.openPicturesInFlow"_s);
}

}  // namespace

FeedCardActions::FeedCardActions(QObject *parent)
    : QObject(parent), lines(new FeedCardTranslations(this)), videos(new FeedVideoActions(this)) {
  // Both helpers report a post id, and both end in the one cardChanged signal, so a host has a
  // single place to listen for cards that need a new layout or paint.
  connect(lines, &FeedCardTranslations::changed, this, &FeedCardActions::cardChanged);
  connect(videos, &FeedVideoActions::changed, this, &FeedCardActions::cardChanged);
}

FeedPostCardInputs FeedCardActions::shown(FeedPostCardInputs inputs) const {
  // For a video post the like is the one FeedVideoActions holds, so the value in the inputs is
  // replaced before the card is laid out.
  if (inputs.post.hasVideo()) inputs.liked = videos->liked(inputs.post);
  return inputs;
}

// The enlarged heart lasts 160 ms. The card is announced as changed twice, once to draw it large
// and once, after the id has left the set, to draw it at normal size.
void FeedCardActions::pulse(const QString &id) {
  pulsing.insert(id);
  emit cardChanged(id);
  QPointer<FeedCardActions> self(this);
  kit::Timer::singleShot(std::chrono::milliseconds(160), this, [self, id] {
    if (!self) return;
    self->pulsing.remove(id);
    emit self->cardChanged(id);
  });
}

void FeedCardActions::setEditOpener(EditOpener opener) { feedEditOpener() = std::move(opener); }

// `in` supplies the permissions, which are tested again here because hitTest() reports a part
// whether or not it may be used. `anchor` is the widget that sheets and pages open from, and
// `rect` is where in it the menu hangs.
void FeedCardActions::handle(const FeedCardHit &hit, const FeedPostCardInputs &in, QWidget *anchor, const QRect &rect) {
  using K = FeedCardHit::Kind;
  const FeedPost &post = in.post;
  switch (hit.kind) {
    case K::none: return;
    case K::card:
    case K::threadLink:
      if (in.canOpen) emit open(post);
      return;
    case K::author: emit authorTap(post); return;
    case K::reposter: emit reposterTap(post); return;
    case K::original: emit openOriginal(post); return;
    case K::menu: showMenu(in, anchor, rect); return;
    case K::showMore:
      // The steps are kept per post id, so a card laid out again, or another one with the same
      // post, shows as many words as before.
      steps[post.id] = pages(post.id) + 1;
      emit cardChanged(post.id);
      return;
    case K::translate: lines->tap(post.id, in.shownText()); return;
    case K::hideTranslation: lines->hide(post.id); return;
    case K::link: kit::detach(confirmThenOpenExternal(anchor, hit.target), u"FeedPostCard.link"_s); return;
    case K::mention: feedOpenMention(anchor, hit.target); return;
    case K::picture:
      emit openPictures(post, hit.index);
      // The post's own pictures open in Flow; a quote's are its original's: the viewer shows them, with
      // no post to link them to and nothing to report here.
      if (!post.isQuote()) feedOpenPicturesInFlow(anchor, post, hit.index);
      else FeedImageViewer::open(anchor, post.imageUrls, hit.index, QString(), {});
      return;
    case K::video: FeedInlineVideo::openFlow(anchor, post); return;
    case K::linkPreview:
      // Whether the link can be opened depends on its address and not on the width, so 300 is just
      // a value to build the look with.
      if (post.linkPreview && FeedLinkPreviewLook(*post.linkPreview, 300).tappable())
        kit::detach(confirmThenOpenExternal(anchor, post.linkPreview->url), u"FeedPostCard.linkPreview"_s);
      return;
    case K::buy:
      if (in.showsBuyButton()) emit buy(post);
      return;
    case K::viewBusiness:
      if (in.canViewBusiness) emit viewBusiness(post);
      return;
    case K::like:
      if (post.hasVideo()) {
        // The like of a video post is the viewer's reaction on the Flow video, set here.
        if (videos->isBusy(post.id)) return;
        // Comes after the busy test, so a tap that is dropped because the last change is still
        // running does not pulse either.
        pulse(post.id);
        kit::detach(videos->toggleLike(post, anchor), u"FeedVideoActions.toggleLike"_s);
        return;
      }
      pulse(post.id);
      emit like(post);
      return;
    case K::reply:
      if (post.hasVideo()) {
        kit::detach(videos->openComments(post, anchor), u"FeedVideoActions.openComments"_s);
        return;
      }
      // Without a video, reply means the same as "View all replies": unfold them in place if the
      // host allows it, else open the post.
      [[fallthrough]];
    case K::viewAllReplies:
      if (in.canToggleReplies) emit toggleReplies(post);
      else if (in.canOpen) emit open(post);
      return;
    case K::repost: {
      // The sheet can stay open for long. The post is copied into the coroutine and both objects
      // are held by guarded pointers, so closing the feed meanwhile just ends it, as does leaving
      // the sheet without a choice.
      QPointer<FeedCardActions> self(this);
      kit::detach(
          [](QPointer<FeedCardActions> self, QPointer<QWidget> anchor, FeedPost post) -> kit::Task<void> {
            if (!anchor) co_return;
            auto asking = showFeedRepostSheet(anchor);
            const std::optional<FeedRepostChoice> choice = co_await asking;
            if (!self || !choice) co_return;
            if (*choice == FeedRepostChoice::repost) emit self->repost(post);
            else emit self->quote(post);
          }(self, anchor, post),
          u"FeedPostCard.chooseRepost"_s);
      return;
    }
    case K::share: emit share(post); return;
  }
}

void FeedCardActions::showMenu(const FeedPostCardInputs &in, QWidget *anchor, const QRect &rect) {
  if (!anchor) return;
  auto *menu = new QMenu(anchor);
  menu->setObjectName(u"feedPostMenu"_s);
  // popup() returns at once, so nobody here waits to delete the menu; it deletes itself on
  // closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QColor iconColour = FeedTones::current().muted;
  for (const FeedMenuEntry &e : feedMenuEntries(in)) {
    QAction *a = menu->addAction(kit::Icons::icon(e.icon, e.key == u"delete"_s ? QColor(0xFFDC2626) : iconColour, 20), e.label);
    a->setData(e.key);
    QPointer<QWidget> guard(anchor);
    // The entry runs after this method has returned, when the caller's inputs may be gone, so each
    // action carries its own copy.
    const FeedPostCardInputs inputs = in;
    connect(a, &QAction::triggered, this, [this, guard, inputs, key = e.key] {
      if (guard) runMenuEntry(key, inputs, guard);
    });
  }
  menu->popup(anchor->mapToGlobal(rect.bottomLeft()));
}

void FeedCardActions::runMenuEntry(const QString &key, const FeedPostCardInputs &in, QWidget *anchor) {
  const FeedPost &post = in.post;
  if (key == u"save"_s) emit toggleSave(post);
  else if (key == u"copyText"_s) TextSelectSheet::copy(anchor, FeedMarkup::plain(in.shownText()), u"Post text copied"_s);
  else if (key == u"selectText"_s)
    kit::detach(TextSelectSheet::show(anchor, FeedMarkup::plain(in.shownText()), u"Copy from this post"_s), u"FeedPostCard.selectText"_s);
  else if (key == u"copy"_s) copyLink(post, anchor);
  else if (key == u"edit"_s) {
    emit edit(post);
    // Besides the signal, an opener set for the whole app is called if there is one, so editing
    // also works where no host listens.
    if (feedEditOpener()) feedEditOpener()(anchor, post);
  } else if (key == u"report"_s) emit report(post);
  else if (key == u"delete"_s) emit remove(post);
}

void FeedCardActions::copyLink(const FeedPost &post, QWidget *anchor) {
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(feedPostPublicUrl(post.id));
  if (!anchor) return;
  if (kit::SnackBars *bars = kit::SnackBars::of(anchor)) bars->show({.text = u"Link copied."_s});
}

// ---- repost sheet ----

namespace {

// The two choices of the repost sheet. A click closes the sheet with a string as its result, and
// showFeedRepostSheet() translates that string, so the words used here and there must match.
class FeedRepostSheet : public QWidget {
 public:
  FeedRepostSheet() {
    setObjectName(u"FeedRepostSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 16);
    column->setSpacing(4);
    column->addWidget(choice(u"repeat"_s, u"Repost"_s, u"Pass it on to your followers as it is"_s, u"repost"_s));
    column->addWidget(choice(u"format_quote"_s, u"Quote"_s, u"Add your own words above it"_s, u"quote"_s));
  }

 private:
  QWidget *choice(const QString &icon, const QString &title, const QString &subtitle, const QString &answer) {
    auto *b = new QPushButton(this);
    b->setObjectName(u"repostChoice_"_s + answer);
    b->setIcon(kit::Icons::icon(icon, FeedTones::current().accent, 24));
    b->setIconSize(QSize(24, 24));
    b->setText(title + u"\n"_s + subtitle);
    b->setStyleSheet(u"text-align: left; padding: 10px 12px;"_s);
    kit::setButtonVariant(b, kit::ButtonVariant::Text);
    connect(b, &QPushButton::clicked, this, [this, answer] {
      if (auto *nav = kit::Navigator::of(this)) nav->pop(kit::Value(answer));
    });
    return b;
  }
};

}  // namespace

kit::Task<std::optional<FeedRepostChoice>> showFeedRepostSheet(QWidget *context) {
  kit::SheetOptions options;
  options.name = u"FeedRepostSheet"_s;
  auto showing = kit::showSheet(context, [] { return new FeedRepostSheet; }, options);
  const kit::Value answer = co_await showing;
  // Any other result, such as the empty one of a sheet that was dismissed, becomes no choice, and
  // the caller then does nothing.
  if (answer.isString() && answer.asString() == u"repost"_s) co_return FeedRepostChoice::repost;
  if (answer.isString() && answer.asString() == u"quote"_s) co_return FeedRepostChoice::quote;
  co_return std::nullopt;
}

// ---- the widget ----

namespace {

FeedPostCard::RepliesFactory &feedRepliesFactory() {
  static FeedPostCard::RepliesFactory factory;
  return factory;
}

}  // namespace

void FeedPostCard::setRepliesFactory(RepliesFactory factory) { feedRepliesFactory() = std::move(factory); }
const FeedPostCard::RepliesFactory &FeedPostCard::repliesFactory() { return feedRepliesFactory(); }

FeedPostCard::FeedPostCard(FeedPostCardInputs inputs, QWidget *parent)
    : QWidget(parent), in(std::move(inputs)), hooks(new FeedCardActions(this)) {
  setObjectName(u"FeedPostCard"_s);
  // Without tracking, move events arrive only while a button is held, and the cursor could not
  // change over the tappable parts.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The signal names a post and may concern another card. For this one the height can change too,
  // for instance after "Show more", so the layout is dropped and the parent is told.
  connect(hooks, &FeedCardActions::cardChanged, this, [this](const QString &id) {
    if (id != in.post.id) return;
    cached.reset();
    updateGeometry();
    update();
  });
  connect(hooks->translations(), &FeedCardTranslations::settingsChanged, this, [this] {
    cached.reset();
    updateGeometry();
    update();
  });
  // A turn of the spinner moves nothing, so the cached layout stays and just the translation line
  // is repainted.
  connect(hooks->translations(), &FeedCardTranslations::spinnerTurned, this, [this](const QString &id) {
    if (id == in.post.id) update(laidOut().translationLineRect().toAlignedRect());
  });
  syncReplies();
}

FeedPostCard::~FeedPostCard() = default;

void FeedPostCard::setInputs(FeedPostCardInputs inputs) {
  in = std::move(inputs);
  // The order matters. The old layout goes first, then the replies widget is brought up to date,
  // and only then does syncVideo() lay the card out again, as the height of the replies is part of
  // that layout.
  cached.reset();
  syncReplies();
  syncVideo();
  updateGeometry();
  update();
}

void FeedPostCard::setRepliesView(QWidget *view) {
  if (repliesWidget == view) return;
  delete repliesWidget;
  repliesWidget = view;
  // A view set from outside is hidden when the replies close, while one made by the factory is
  // deleted. The card owns either: the earlier view is deleted here, and the new one becomes its
  // child.
  ownFactoryView = false;
  if (repliesWidget) {
    repliesWidget->setParent(this);
    repliesWidget->setVisible(in.repliesOpen && !in.detail);
  }
  cached.reset();
  updateGeometry();
}

// Brings the replies widget in line with the inputs: made by the factory on first opening, deleted
// on closing if it came from there, otherwise shown or hidden. With no factory and no view set,
// open replies simply have no height.
void FeedPostCard::syncReplies() {
  const bool open = in.repliesOpen && !in.detail;
  if (open && !repliesWidget && feedRepliesFactory()) {
    repliesWidget = feedRepliesFactory()(in.post, hooks, this);
    ownFactoryView = true;
  }
  if (!open && repliesWidget && ownFactoryView) {
    delete repliesWidget;
    repliesWidget = nullptr;
  }
  if (repliesWidget) repliesWidget->setVisible(open);
}

int FeedPostCard::repliesHeightFor(int width) const {
  if (!repliesWidget || !(in.repliesOpen && !in.detail)) return 0;
  return repliesWidget->hasHeightForWidth() ? repliesWidget->heightForWidth(width) : repliesWidget->sizeHint().height();
}

// The cache notices a new width by itself and nothing else. Whoever changes the inputs, the text
// steps, the translation or the replies has to reset it, or the card keeps painting and
// hit-testing the old state.
const FeedPostCardLayout &FeedPostCard::laidOut() const {
  const int wd = std::max(width(), 120);
  if (!cached || cached->width() != wd)
    cached = std::make_unique<FeedPostCardLayout>(shownInputs(), wd, hooks->pages(in.post.id), repliesHeightFor(wd),
                                                  translationView());
  return *cached;
}

FeedTranslationView FeedPostCard::translationView() const {
  return hooks->translations()->view(in.post.id, in.shownText());
}

// Parents ask about widths the card does not have yet, so this measures with a layout of its own
// and leaves the cached one alone.
int FeedPostCard::heightForWidth(int wd) const {
  return FeedPostCardLayout(shownInputs(), wd, hooks->pages(in.post.id), repliesHeightFor(wd), translationView()).height();
}

QSize FeedPostCard::sizeHint() const { return {480, heightForWidth(480)}; }

void FeedPostCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  laidOut().paint(p, {0, 0}, hover, this, hooks->likePulsing(in.post.id), hooks->translations()->spinnerFrame());
  hooks->translations()->painted(in.post.id);
}

void FeedPostCard::setHostsVideo(bool on) {
  hostsVideo = on;
  syncVideo();
}

FeedInlineVideo *FeedPostCard::inlineVideo() const { return videoView.data(); }

// Keeps an inline video exactly while the card hosts videos, has a width and shows a video block.
// A change of post or video replaces the player widget, since it is built for one post; otherwise
// it is only moved.
void FeedPostCard::syncVideo() {
  const bool wanted = hostsVideo && width() > 0 && laidOut().block() == FeedPostCardLayout::Block::video;
  if (videoView && (!wanted || videoView->post().id != in.post.id || videoView->post().videoId != in.post.videoId)) {
    // The member is a guarded pointer and turns null with this delete, so the test further down
    // creates the new widget.
    delete videoView.data();
  }
  if (!wanted) return;
  if (!videoView) {
    videoView = new FeedInlineVideo(in.post, this);
    videoView->setMeasuresItself(true);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    videoView->show();
  }
  videoView->setGeometry(laidOut().partRect(FeedCardHit::Kind::video).toAlignedRect());
}

void FeedPostCard::resizeEvent(QResizeEvent *event) {
  // Dropped first, so that the replies and the video below are placed by a layout made for the new
  // size.
  cached.reset();
  if (repliesWidget) repliesWidget->setGeometry(laidOut().repliesRect().toRect());
  syncVideo();
  QWidget::resizeEvent(event);
}

void FeedPostCard::mouseMoveEvent(QMouseEvent *event) {
  const FeedCardHit hit = laidOut().hitTest(event->position());
  // The card as a whole counts as tappable only if it can be opened, since handle() ignores such a
  // tap otherwise.
  const bool tappable = hit.kind != FeedCardHit::Kind::none && (hit.kind != FeedCardHit::Kind::card || in.canOpen);
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

void FeedPostCard::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) clickAt(event->position());
  QWidget::mouseReleaseEvent(event);
}

void FeedPostCard::clickAt(const QPointF &point) {
  const FeedCardHit hit = laidOut().hitTest(point);
  hooks->handle(hit, in, this, hit.rect.toRect());
}

void FeedPostCard::leaveEvent(QEvent *event) {
  hover = false;
  update();
  QWidget::leaveEvent(event);
}

bool FeedPostCard::event(QEvent *event) {
  if (event->type() == QEvent::HoverEnter) {
    hover = true;
    update();
  } else if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ThemeChange) {
    cached.reset();
  }
  return QWidget::event(event);
}
