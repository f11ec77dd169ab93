#pragma once
// The root view: owns the app-wide notifiers, the one navigator with the auth gate as its first page,
// and the layers floating above every route (helper bubble, update notices, upload and offline banners).

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/media/video_playback_focus.h"
#include "app/common/window_layer.h"
#include "kit/ui/theme.h"

class AppScope;
class QLabel;
class QToolButton;
class QVariantAnimation;
namespace kit {
class Navigator;
class ProgressRing;
}

class TalvikResponsiveFrame {
 public:
  TalvikResponsiveFrame() = delete;
  // The text scale below the frame: the platform's (none means 1), kept within 0.9 and 1.18, or 1.08
  // when the window's shorter side is under 360 logical pixels.
  static double clampTextScale(std::optional<double> platformScale, const QSizeF &logicalWindowSize);
  // The desktop's text scale: its font resolution against the standard 96 dots per inch, none when it
  // is the standard one. A test gives its own source; an empty function restores the desktop's.
  static std::optional<double> platformTextScale();
  static void setPlatformTextScaleSource(std::function<std::optional<double>()> source);
};

// Lets a mouse drag the lists and scrolled pages of the window, as touch would.
class TalvikScrollBehavior {
 public:
  TalvikScrollBehavior() = delete;
  // Lists, tables and scroll areas; not text editors, where a drag selects text. Once per area.
  static bool appliesTo(const QWidget *widget);
  static void enableDrag(QWidget *scrollArea);
};

// "No internet connection" across the top, above every other layer; never takes pointer input.
class OfflineBanner : public WindowLayer {
  Q_OBJECT
 public:
  explicit OfflineBanner(QWidget *parent = nullptr);
  void setOnline(bool online);
  bool isShowingOffline() const { return !online; }
  qreal shownFraction() const { return shown; }
  void relayout() override;

 private:
  bool online = true;
  qreal shown = 0;
  QVariantAnimation *slide = nullptr;
};

// The Flow uploader's card near the bottom of the window.
class ExploreUploadBanner : public WindowLayer {
  Q_OBJECT
 public:
  explicit ExploreUploadBanner(QWidget *parent = nullptr);
  QString titleText() const;
  QString messageText() const;
  bool hasCloseButton() const;
  bool isBannerVisible() const { return target > 0; }
  void relayout() override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void refresh();
  QLabel *icon = nullptr;
  kit::ProgressRing *spinner = nullptr;
  QLabel *title = nullptr;
  QLabel *message = nullptr;
  QToolButton *close = nullptr;
  qreal shown = 0;
  qreal target = 0;
  QVariantAnimation *slide = nullptr;
  bool failed = false;
};

class TalvikApp : public QWidget {
  Q_OBJECT
 public:
  explicit TalvikApp(kit::ThemeMode mode = kit::ThemeMode::System, QWidget *parent = nullptr);
  ~TalvikApp() override;

  AppScope &scope() { return *appScope; }
  kit::Navigator *navigator() const { return nav; }
  // The text scale in force below the frame.
  double textScale() const { return appliedTextScale; }
  OfflineBanner *offlineBanner() const { return offline; }
  ExploreUploadBanner *uploadBanner() const { return upload; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void noteFirstFrame();
  void applyCurrentTheme();
  void onThemeChanged();
  void crossFadeFrom(const QPixmap &before);
  void resizeEvent(QResizeEvent *event) override;
  bool firstFrameNoted = false;
  double appliedTextScale = 1;
  std::optional<bool> appliedDark;
  AppScope *appScope = nullptr;
  kit::Navigator *nav = nullptr;
  VideoPlaybackRouteObserver videoObserver;
  OfflineBanner *offline = nullptr;
  ExploreUploadBanner *upload = nullptr;
};
