#pragma once
// The one place people write to the feed: a post, a thread of up to 25 parts, a quote, an edit of their
// own post, and a post in a business's name with a price. Inline at the head of the feed, as a page on
// narrow windows and as a dialog on wide ones. Parts are written in the feed markup.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/feed/feed_post.h"
#include "app/feed/feed_service.h"
#include "app/common/files/storage_service.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;
class FeedFormatRow;
class FeedThreadButton;

// Nothing else than the presentation.
enum class FeedComposerMode { inlined, page, sheet };

// A for-sale post prepared from a product of a business.
struct FeedComposerProduct {
  QString businessId;
  QString itemId;
  QString text;
  qint64 priceKobo = 0;
  QByteArray imageBytes;
};

struct FeedComposerOptions {
  std::optional<FeedPost> editing;
  std::optional<FeedPost> quoting;
  QString quotingAuthorName;
  bool quotingVerified = false;
  std::optional<FeedComposerProduct> product;
};

// A business the user may post as: an active membership of a verified business, named as the
// directory names it.
struct FeedPostableBusiness {
  QString id;
  QString name;
};

struct FeedPendingVideo {
  QString path;
  QString contentType;
  QString extension;
  qint64 durationMs = 0;
  QByteArray poster;
  QString durationLabel() const;
};

class FeedComposer : public QWidget {
  Q_OBJECT
 public:
  FeedComposer(FeedComposerMode mode, FeedComposerOptions options = {}, std::function<void()> onPosted = {},
               QWidget *parent = nullptr);
  ~FeedComposer() override;

  // Opens a composer as a dialog on a wide window, else as a full page; true once it closed after a
  // successful post or save.
  static kit::Task<bool> openSheet(QWidget *context, FeedComposerOptions options = {});

  // ---- what it shows ----
  FeedComposerMode mode() const { return presentation; }
  int partCount() const { return int(parts.size()); }
  QPlainTextEdit *partField(int i) const;
  int activePart() const;
  bool expanded() const { return isExpanded; }
  bool canPost() const;
  bool posting() const { return isPosting; }
  QString error() const { return errorText; }
  QString uploadStatus() const { return uploadText; }
  std::optional<double> uploadProgress() const { return uploadFraction; }
  QString businessId() const { return chosenBusinessId; }
  std::optional<FeedPostableBusiness> chosenBusiness() const;
  QList<FeedPostableBusiness> postableBusinesses() const { return businesses; }
  bool postAsOffered() const;
  const QList<QByteArray> &attachedPictures() const { return pictures; }
  const std::optional<FeedPendingVideo> &pendingVideo() const { return video; }
  qint64 priceKobo() const;
  QLineEdit *priceField() const { return price; }
  QPushButton *postButton() const { return postPill ? postPill : pagePost; }
  FeedThreadButton *threadButton() const { return thread; }
  bool formattingShown() const { return showFormatting; }
  bool offPlatformNoticeShown() const;
  QString title() const;

  // ---- what it does ----
  void addPart();
  void removePart(int i);
  void splitOverflow(int i);
  void insertMention();
  void selectBusiness(const QString &id);
  void toggleFormatting();
  void format(int formatIndex);  // a FeedFormat, as the bar and shortcuts report it
  void removePicture(int i);
  void removeVideo();
  kit::Task<void> pickImages();
  kit::Task<void> pickVideo();
  kit::Task<void> post();
  kit::Task<void> cancel();     // the inline composer's Cancel
  kit::Task<void> closePage();  // the page's close button

  // How pictures get to the store (tests slow them down or fail them).
  using PictureUpload =
      std::function<kit::Task<ChatImageUpload>(QString uid, QByteArray bytes, int index, UploadProgress progress)>;
  void setPictureUpload(PictureUpload upload) { uploadPicture = std::move(upload); }

 signals:
  void changed();

 private:
  struct Part;
  bool quoting() const { return opts.quoting.has_value() && !opts.editing; }
  bool editing() const { return opts.editing.has_value(); }
  bool canAddPart() const;
  QStringList texts() const;
  int limit() const;
  int overflowIndex() const;
  kit::Map postFacts() const;

  void buildBody();
  Part *makePart(int index, const QString &text);
  void watchFocus(Part *part);
  void onFirstFocus();
  void refresh();
  void refocusLast();
  void reset();
  void reportRefusal(FeedWrite write);
  void loadBusinesses();
  kit::Task<void> applyMemberships(QList<QString> businessIds);
  kit::Task<bool> confirmDiscard();
  void closeRoute(bool posted);
  // After a post went out: the inline composer starts afresh, the page or dialog closes.
  void donePosting();
  void buildTools();
  void refreshTools();

  FeedComposerMode presentation;
  FeedComposerOptions opts;
  std::function<void()> onPosted;
  FeedService feed;
  PictureUpload uploadPicture;

  QList<Part *> parts;
  int lastActive = 0;
  bool isExpanded = false;
  bool isPosting = false;
  bool showFormatting = false;
  QString errorText;
  QString uploadText;
  std::optional<double> uploadFraction;
  QList<QByteArray> pictures;
  std::optional<FeedPendingVideo> video;
  QList<FeedPostableBusiness> businesses;
  QString chosenBusinessId;
  kit::Subscription memberships;
  int membershipRound = 0;
  QString shownMedia;  // what the previews were last made of

  // views
  QWidget *avatar = nullptr;
  QLabel *titleLabel = nullptr;
  QWidget *bodyFrame = nullptr;
  QVBoxLayout *body = nullptr;
  QWidget *businessLine = nullptr;
  QLabel *businessName = nullptr;
  QWidget *more = nullptr;  // everything shown once expanded
  QVBoxLayout *moreColumn = nullptr;
  QWidget *quoteView = nullptr;
  QWidget *priceBox = nullptr;
  QLineEdit *price = nullptr;
  QToolButton *priceClear = nullptr;
  QLabel *priceHint = nullptr;
  QProgressBar *progress = nullptr;
  QLabel *refusal = nullptr;
  QVBoxLayout *laterParts = nullptr;
  FeedThreadButton *thread = nullptr;
  QWidget *tools = nullptr;
  QWidget *media = nullptr;
  QHBoxLayout *mediaRow = nullptr;
  QWidget *notice = nullptr;
  FeedFormatRow *formatRow = nullptr;
  QToolButton *picturesButton = nullptr;
  QToolButton *videoButton = nullptr;
  QToolButton *formattingButton = nullptr;
  QToolButton *mentionButton = nullptr;
  QToolButton *postAsButton = nullptr;
  QLabel *pictureCount = nullptr;
  QLabel *statusLabel = nullptr;
  QPushButton *cancelButton = nullptr;
  QPushButton *postPill = nullptr;
  QPushButton *pagePost = nullptr;
  QToolButton *closeButton = nullptr;
  QToolButton *addPartButton = nullptr;
  QWidget *keyboardBar = nullptr;
  FeedFormatRow *keyboardFormatRow = nullptr;
};

// The button under the parts that adds a part, or moves the words over the limit into a new one.
class FeedThreadButton : public QWidget {
  Q_OBJECT
 public:
  explicit FeedThreadButton(QWidget *parent = nullptr);
  void set(int count, int limit, bool canSplit, bool busy, std::function<void()> onAdd, std::function<void()> onSplit);
  QString label() const;
  QString detail() const;
  bool actionable() const;
  void press();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  QLabel *disc;
  QLabel *labelText;
  QLabel *detailText;
  std::function<void()> action;
};
