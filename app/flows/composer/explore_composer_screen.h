#pragma once
// "Post to Flow": one video file turned into a public Flow video. The user picks a file, sees it play,
// chooses a colour filter, may add a title (with a colour and a place over the video), posts as
// themself or as a business they help run (then with an optional price), and chooses whether a feed
// post goes with it and whether others may repost it. Posting hands everything to the app-wide
// uploader and closes the page at once; the upload goes on in the background.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/business/business_team_service.h"
#include "app/flows/composer/explore_composer_product.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QScrollArea;
class QToolButton;
class DraggableTitleOverlay;
class FlowComposerPreview;
class FlowFilterFilmstrip;
class PostAsBusinessPicker;
class TitleColorPicker;

namespace kit {
class VideoPlayer;
}


namespace explore_composer {
// The largest source file taken (4 GiB).
inline constexpr qint64 maxSourceBytes = qint64(1) << 32;
// The extension of a picked file's name: its last part after a ".", letters and digits only; "mp4"
// when there is none.
QString extensionOf(const QString &fileName);
// Kobo of the price typed in naira ("1,500" is 150000, "0.125" is 13); 0 for text that is not a
// positive number.
qint64 priceKoboOf(const QString &text);
// The price field's text for a product's price: whole naira as plain digits.
QString priceTextOf(qint64 kobo);
}  // namespace explore_composer

class VideoPicture;

class ExploreComposerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ExploreComposerScreen(std::optional<ExploreComposerProduct> product = std::nullopt, QWidget *parent = nullptr);
  ~ExploreComposerScreen() override;

  // The page's state.
  const std::optional<QString> &chosenFile() const { return file; }
  const QString &mimeType() const { return mime; }
  const QString &extension() const { return ext; }
  const QString &filterId() const { return filter; }
  const QString &titleColor() const { return color; }
  double titlePosition() const { return position; }
  const std::optional<BusinessMember> &chosenBusiness() const { return business; }
  const QList<BusinessMember> &memberships() const { return members; }
  bool allowRepost() const { return repostAllowed; }
  bool alsoPostToFeed() const { return toFeed; }
  bool previewFailed() const { return failed; }
  kit::VideoPlayer *previewPlayer() const { return preview.get(); }
  qint64 priceKobo() const;
  bool lowResolution() const;

  // The views, for whoever drives the page.
  QLineEdit *titleField() const { return title; }
  QLineEdit *priceField() const { return price; }
  QLabel *priceHint() const { return priceLine; }
  QLabel *lowResolutionNotice() const { return lowRes; }
  QWidget *emptyState() const { return empty; }
  QPushButton *postButton() const { return postNow; }
  FlowComposerPreview *previewView() const { return previewArea; }
  FlowFilterFilmstrip *filmstrip() const { return filters; }
  DraggableTitleOverlay *titleOverlay() const { return overlay; }
  TitleColorPicker *colorPicker() const { return colors; }
  PostAsBusinessPicker *postAsPicker() const { return postAs; }
  QCheckBox *feedSwitch() const { return feedToggle; }
  QCheckBox *repostSwitch() const { return repostToggle; }

  // Asks the file chooser for one video and takes it over; "Record video" does the same here.
  kit::Task<void> pickVideo();
  // The size check and the taking over of a picked file (`type` as the picker reports it, or empty).
  kit::Task<void> applyPickedVideo(QString path, QString type = {});
  // Hands the video to the uploader and closes the page with true.
  void post();

  void chooseFilter(const QString &id);
  void chooseColor(const QString &colorText);
  void setTitlePosition(double fraction);
  void chooseBusiness(const std::optional<BusinessMember> &member);
  void setAlsoPostToFeed(bool on);
  void setAllowRepost(bool on);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void build();
  void rebuild();
  void applyMemberships(const QList<BusinessMember> &list);
  kit::Task<void> loadPreview(QString path);
  kit::Task<void> disposePreview();
  void onApplicationState(Qt::ApplicationState state);

  std::optional<ExploreComposerProduct> product;
  std::optional<QString> file;
  QString mime = QStringLiteral("video/mp4");
  QString ext = QStringLiteral("mp4");
  QString filter = QStringLiteral("none");
  QString color = QStringLiteral("#FFFFFF");
  double position = 0.06;
  std::optional<BusinessMember> business;
  QList<BusinessMember> members;
  bool repostAllowed = true;
  bool toFeed = true;
  std::unique_ptr<kit::VideoPlayer> preview;
  bool failed = false;
  int loads = 0;  // the latest pick's number: only its player stays
  QObject focusToken;
  BusinessTeamService team;
  kit::Subscription membershipSubscription;

  QToolButton *chooseAnother = nullptr;
  QToolButton *reRecord = nullptr;
  QScrollArea *scroll = nullptr;
  QWidget *previewBox = nullptr;
  QWidget *empty = nullptr;
  FlowComposerPreview *previewArea = nullptr;
  VideoPicture *previewPicture = nullptr;  // paints the preview player's frames
  DraggableTitleOverlay *overlay = nullptr;
  FlowFilterFilmstrip *filters = nullptr;
  QLabel *lowRes = nullptr;
  QLineEdit *title = nullptr;
  QLabel *titleCounter = nullptr;
  TitleColorPicker *colors = nullptr;
  PostAsBusinessPicker *postAs = nullptr;
  QWidget *priceBox = nullptr;
  QLineEdit *price = nullptr;
  QLabel *priceLine = nullptr;
  QCheckBox *feedToggle = nullptr;
  QLabel *feedLine = nullptr;
  QCheckBox *repostToggle = nullptr;
  QLabel *repostLine = nullptr;
  QWidget *postBar = nullptr;
  QPushButton *postNow = nullptr;
};
