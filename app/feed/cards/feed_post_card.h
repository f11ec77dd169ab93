#pragma once
// One feed post as a card: the repost strip, the author line with the menu, the markup text that grows
// in steps of 500 words, one content block (the quoted original, the Flow video, the pictures or the
// link preview), the caution on requests to be paid outside the app, the business row, the action row,
// and the latest reply or the replies opened under it. The card writes nothing: every action goes out
// through FeedCardActions, whose signals the screen that shows the card connects.
//
// Lists paint cards (FeedPostCardLayout measures, paints and hit-tests one for a width); FeedPostCard
// is the widget over the same drawing, for the single-post screen and other one-off places.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/feed/feed_post.h"
#include "app/feed/cards/feed_card_translation.h"
#include "kit/task.h"

class QPainter;
class FeedTextLayout;
class FeedVideoActions;

struct FeedPostCardInputs {
  FeedPost post{};
  bool businessVerified = false;        // the screen knows a verified business for the post's businessId
  QString businessName{};               // that business's name as the screen knows it
  QSet<QString> verifiedBusinessIds{};  // every verified business the screen knows, by id
  bool liked = false;
  bool saved = false;
  bool isMine = false;
  bool detail = false;       // the focal post of the single-post screen
  bool repliesOpen = false;  // the screen opened the replies under the post
  // Which of the optional actions the screen gives.
  bool canOpen = true;
  bool canToggleReplies = true;
  bool canViewBusiness = false;
  bool canBuy = false;
  bool wide = false;  // the window is wide: the frame is rounded and bordered

  // The quoting words of a quote, else the post's text.
  QString shownText() const;
  // The name the header shows.
  QString shownName() const;
  // The original of a repost or quote is a business the screen knows as verified, by its id.
  bool originalIsVerifiedBusiness() const;
  // The text, or a quote's original, asks to be paid outside the app.
  bool cautionFlag() const;
  bool showsBuyButton() const { return post.isForSale() && businessVerified && canBuy; }
  bool showsBusinessRow() const { return !post.businessId.isEmpty() && canViewBusiness; }
};

// What a point of a card lands on.
struct FeedCardHit {
  enum class Kind {
    none,
    card,        // anywhere else on the card: open it
    author,      // the avatar or the name
    reposter,    // the repost strip
    menu,        // the "More" button
    showMore,    // "Show more · n words left"
    translate,   // the translation line's link: translate, show again, try again
    hideTranslation,
    link,        // a link in the text: `target`
    mention,     // an @mention in the text: `target` is the handle
    threadLink,  // "Show this thread · n posts"
    original,    // the quoted original
    picture,     // the picture at `index`
    video,       // the Flow video
    linkPreview, // the link preview card
    buy,
    viewBusiness,
    like,
    reply,
    repost,
    share,
    viewAllReplies,
  };
  Kind kind = Kind::none;
  int index = -1;
  QString target;
  QRectF rect;  // the part hit, in the card's coordinates
};

struct FeedMenuEntry {
  QString key;    // "save", "copyText", "selectText", "copy", "edit", "report", "delete"
  QString label;
  QString icon;
};

// Compact counts of the action row: "", "999", "1.2k", "10k", "13k".
QString feedCountText(qint64 n);
// The card's "More" menu for these inputs, in order.
QList<FeedMenuEntry> feedMenuEntries(const FeedPostCardInputs &inputs);
// The text up to the end of word `words` followed by "…", and the number of words left, when the text
// has more words; none otherwise.
std::optional<QPair<QString, int>> feedGrowingCut(const QString &text, int words);
// The post's public address on the product's web site.
QString feedPostPublicUrl(const QString &postId);
// End offsets of the text's words (runs of non-blank characters).
QList<int> feedWordEnds(const QString &text);

class FeedPostCardLayout {
 public:
  // `pages`: how many steps of 500 words the text shows; `repliesHeight`: room kept under the actions
  // for the replies view of the host; `translation`: the line under the text as the hooks keep it (none:
  // a line that has not been asked anything yet).
  FeedPostCardLayout(const FeedPostCardInputs &inputs, int width, int pages = 1, int repliesHeight = 0,
                     std::optional<FeedTranslationView> translation = std::nullopt);
  ~FeedPostCardLayout();

  int width() const { return w; }
  int height() const { return h; }
  const FeedPostCardInputs &inputs() const { return in; }
  // Paints at `topLeft`; pictures not loaded yet repaint `viewport` when they are in. `spinnerFrame`
  // turns the translation line's "Translating…" ring.
  void paint(QPainter &painter, const QPointF &topLeft, bool hovered, QWidget *viewport = nullptr,
             bool likePulse = false, int spinnerFrame = 0) const;
  // The translation line shows its turning ring: each frame of it is a new painting.
  bool translating() const;
  FeedCardHit hitTest(const QPointF &point) const;

  // Counts the parts painted so far as stand-ins for something on its way (a picture not in, a photo or
  // verified mark not looked up yet): a painting during which it stays put shows everything as it is.
  static quint64 paintGaps();
  // Moves whenever a looked-up photo or verified mark comes in, which a kept painting may show out of date.
  static quint64 lookupAnswers();
  // Moves whenever anything a stand-in waits for comes in (or fails): a picture, a photo, a verified mark.
  static quint64 arrivals();

  // What the card shows, for hosts and tests (empty for parts it does not show).
  QString stripText() const { return strip; }
  QString nameText() const { return name; }
  QString timeText() const { return time; }
  QString text() const;  // the text as laid out (markers hidden)
  QString showMoreText() const { return more; }
  QString threadLinkText() const { return thread; }
  QString buyText() const { return buy; }
  QString replyPreviewText() const { return preview; }
  QString viewAllText() const { return viewAll; }
  QStringList counts() const { return countTexts; }
  bool showsCaution() const { return !cautionRect.isEmpty(); }
  bool showsViewBusiness() const { return !viewBusinessRect.isEmpty(); }
  bool headerVerified() const { return verifiedMark; }     // the verified icon of a business
  bool headerBusinessLook() const { return businessLook; }  // the avatar's business look
  QString headerTickUid() const { return tickUid; }         // whose verified tick follows the name
  enum class Block { none, quoted, video, pictures, linkPreview };
  Block block() const { return content; }
  Qt::Alignment textAlignment() const { return align; }
  QRectF partRect(FeedCardHit::Kind kind, int index = -1) const;
  QRectF repliesRect() const { return replies; }
  QList<QRectF> pictureRects() const { return tiles; }
  // The translation line under the text; null when the text calls for none.
  const FeedTranslationLook *translationLine() const { return translation.get(); }
  // Where that line sits in the card.
  QRectF translationLineRect() const { return translationRect; }

 private:
  void paintHeader(QPainter &p, QWidget *viewport) const;
  void paintContent(QPainter &p, QWidget *viewport) const;
  void paintActions(QPainter &p, bool likePulse) const;

  FeedPostCardInputs in;
  int w = 0;
  int h = 0;
  bool dark = false;
  QString strip, name, time, more, thread, buy, preview, viewAll;
  QStringList countTexts;
  bool verifiedMark = false;
  bool businessLook = false;
  QString tickUid;
  bool tickHint = false;
  QString photoUrl;
  Block content = Block::none;
  Qt::Alignment align = Qt::AlignLeading;
  std::unique_ptr<FeedTextLayout> body;
  std::unique_ptr<FeedTranslationLook> translation;
  QRectF stripRect, avatarRect, nameRect, menuRect, textRect, moreRect, translationRect, threadRect, contentRect,
      cautionRect, buyRect, viewBusinessRect, replyRect, viewAllRect, replies;
  qreal dividerY = 0;
  QList<QRectF> actionRects;
  QList<QRectF> tiles;  // pictures: of the grid, or of the quoted original's grid
  // The quoted original's own parts.
  QString quotedName;
  QStringList quotedLines;
  bool quotedVerified = false;
  QRectF quotedHeader;
  QRectF quotedText;
  // The link preview's own parts.
  QRectF linkImage;
  QString linkSite;
  QStringList linkTitle, linkDescription;
  QRectF linkText;
};

// The hooks of a card: the screen connects these signals; the card runs copy, select, the repost choice,
// the picture viewer, Flow and links itself.
class FeedCardActions : public QObject {
  Q_OBJECT
 public:
  explicit FeedCardActions(QObject *parent = nullptr);

  // Runs what a click on `hit` of the card of `inputs` does; `anchor` shows menus and sheets, at `rect`
  // (the hit part in `anchor`'s coordinates).
  void handle(const FeedCardHit &hit, const FeedPostCardInputs &inputs, QWidget *anchor, const QRect &rect);
  // How many steps of words the text of a post shows (1 until "Show more").
  int pages(const QString &postId) const { return steps.value(postId, 1); }
  bool likePulsing(const QString &postId) const { return pulsing.contains(postId); }
  // The translation lines under the cards' texts, by post id.
  FeedCardTranslations *translations() const { return lines; }
  // The action rows of posts with a Flow video, which act on the video.
  FeedVideoActions *videoActions() const { return videos; }
  // `inputs` as the card shows them: a post with a Flow video shows the viewer's reaction on the video
  // as its like.
  FeedPostCardInputs shown(FeedPostCardInputs inputs) const;

  // The edit entry of the menu; by default it opens the composer's edit sheet through this hook.
  using EditOpener = std::function<void(QWidget *context, const FeedPost &post)>;
  static void setEditOpener(EditOpener opener);

 signals:
  void like(const FeedPost &post);
  void toggleSave(const FeedPost &post);
  void repost(const FeedPost &post);
  void quote(const FeedPost &post);
  void share(const FeedPost &post);
  void report(const FeedPost &post);
  void remove(const FeedPost &post);
  void open(const FeedPost &post);
  void viewBusiness(const FeedPost &post);
  void authorTap(const FeedPost &post);
  void reposterTap(const FeedPost &post);
  void openOriginal(const FeedPost &post);
  void buy(const FeedPost &post);
  void toggleReplies(const FeedPost &post);
  void edit(const FeedPost &post);
  // A picture of the post (or of a quote's original) at `index`.
  void openPictures(const FeedPost &post, int index);
  // The card of `postId` looks different (a step of text opened, the like pulse): measure and paint it.
  void cardChanged(const QString &postId);

 private:
  void showMenu(const FeedPostCardInputs &inputs, QWidget *anchor, const QRect &rect);
  void runMenuEntry(const QString &key, const FeedPostCardInputs &inputs, QWidget *anchor);
  void copyLink(const FeedPost &post, QWidget *anchor);

  void pulse(const QString &postId);

  QHash<QString, int> steps;
  QSet<QString> pulsing;
  FeedCardTranslations *lines;
  FeedVideoActions *videos;
};

enum class FeedRepostChoice { repost, quote };
// The "Repost" or "Quote" sheet; none when it is dismissed.
kit::Task<std::optional<FeedRepostChoice>> showFeedRepostSheet(QWidget *context);

class FeedInlineVideo;

class FeedPostCard : public QWidget {
  Q_OBJECT
 public:
  explicit FeedPostCard(FeedPostCardInputs inputs, QWidget *parent = nullptr);
  ~FeedPostCard() override;

  void setInputs(FeedPostCardInputs inputs);
  const FeedPostCardInputs &inputs() const { return in; }
  FeedCardActions *actions() const { return hooks; }
  // The layout at the current width.
  const FeedPostCardLayout &laidOut() const;

  // The view under the actions while the replies are open (not in the focal view). The card owns it.
  void setRepliesView(QWidget *view);
  QWidget *repliesView() const { return repliesWidget; }
  // Makes the replies view for cards whose replies open; set by the replies feature.
  using RepliesFactory = std::function<QWidget *(const FeedPost &post, FeedCardActions *actions, QWidget *parent)>;
  static void setRepliesFactory(RepliesFactory factory);
  static const RepliesFactory &repliesFactory();

  // A click at `point` (card coordinates), as a test or a host forwards it.
  void clickAt(const QPointF &point);
  // Whether the card plays its Flow video itself (by default); a list that places its own players over
  // its rows turns it off.
  void setHostsVideo(bool on);
  FeedInlineVideo *inlineVideo() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {200, 80}; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void leaveEvent(QEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void syncReplies();
  void syncVideo();
  int repliesHeightFor(int width) const;
  FeedTranslationView translationView() const;
  FeedPostCardInputs shownInputs() const { return hooks->shown(in); }

  FeedPostCardInputs in;
  FeedCardActions *hooks;
  QWidget *repliesWidget = nullptr;
  bool ownFactoryView = false;
  bool hover = false;
  bool hostsVideo = true;
  QPointer<FeedInlineVideo> videoView;
  mutable std::unique_ptr<FeedPostCardLayout> cached;
};
