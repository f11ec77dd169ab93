#pragma once
// Marketing pictures and short videos of a business: the owner or a manager picks a kind of picture,
// says what it should show, and the cloud paints it from one of Talvik's templates (or films a video
// of such pictures) within the plan's monthly allowance. The screen only asks and shows: the cloud
// makes and counts everything.

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/assistant/ai_service.h"
#include "kit/task.h"

class PageHeader;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
namespace kit {
class ProgressRing;
class SegmentedButton;
class Timer;
}  // namespace kit

// The finished picture, as wide as the column allows (at most its own width), with rounded corners.
class MarketingPictureView : public QWidget {
  Q_OBJECT
 public:
  explicit MarketingPictureView(QWidget *parent = nullptr);
  void setImage(const QImage &image);
  const QImage &image() const { return shown; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void fitHeight();
  QImage shown;
};

class CreateImageScreen : public QWidget {
  Q_OBJECT
 public:
  struct Preset {
    QString label;
    QString icon;
    QString leadIn;  // ends with a space
    QString purpose;
  };
  enum class Mode { picture, video };

  static const QList<Preset> &presets();
  static inline const QString videoPurpose = QStringLiteral("short vertical advert for WhatsApp Status");

  explicit CreateImageScreen(QString businessId, QWidget *parent = nullptr);
  ~CreateImageScreen() override;

  bool isLoading() const { return loading; }
  bool isWorking() const { return working; }
  bool isLocked() const;
  Mode mode() const { return shownMode; }
  std::optional<int> preset() const { return chosen; }
  const KesuMediaAllowance &allowance() const { return media; }
  const std::optional<KesuGeneratedImage> &picture() const { return finished; }
  const KesuVideoJob &videoJob() const { return job; }
  // The chosen preset's lead-in followed by the trimmed prompt.
  QString requestText() const;
  // The plan's name with its first letter in capitals; "Free" when empty.
  static QString planLabel(const QString &plan);

  void choosePreset(int index);  // the chosen one again clears the choice
  void setMode(Mode mode);
  kit::Task<void> create();       // the main button
  kit::Task<void> checkVideo();   // one status check of the running video
  void save();
  void share();

 private:
  kit::Task<void> loadAllowance();
  kit::Task<void> makePicture();
  kit::Task<void> startVideo();
  void stopTimer();
  void render();

  QString businessId;
  AiService kesu;
  KesuMediaAllowance media;
  bool loading = true;
  bool working = false;
  std::optional<int> chosen;
  std::optional<KesuGeneratedImage> finished;
  Mode shownMode = Mode::picture;
  QString jobId;
  KesuVideoJob job;
  kit::Timer *statusTimer = nullptr;

  PageHeader *header = nullptr;
  QStackedWidget *stack = nullptr;
  QLabel *lockedLine = nullptr;
  QWidget *videoNotice = nullptr;
  QLabel *videoNoticeText = nullptr;
  kit::SegmentedButton *modeSwitch = nullptr;
  QLabel *allowanceLine = nullptr;
  QList<QPushButton *> chips;
  QLabel *promptLabel = nullptr;
  QPlainTextEdit *prompt = nullptr;
  QPushButton *createButton = nullptr;
  kit::ProgressRing *createRing = nullptr;
  QLabel *hint = nullptr;
  QWidget *readyPanel = nullptr;
  QWidget *picturePanel = nullptr;
  MarketingPictureView *pictureView = nullptr;
  QPushButton *tryAgain = nullptr;
};
