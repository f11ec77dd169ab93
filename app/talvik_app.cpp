/*
 * Builds the app's main window: the navigator with its first route, and above it the layers that
 * stay over every page, such as the offline strip and the upload card. Both banners keep a shown
 * value between 0 and 1 that an animation moves, and relayout turns it into a position. Themes go
 * through applyCurrentTheme, which remembers the darkness and text scale it applied so that theme
 * changes and resizes can tell whether anything differs. An event filter on the whole application
 * adds drag scrolling, handles the back button and keys, and notes the first painted page.
 */
#include "app/talvik_app.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/app_scope.h"
#include "app/shell/gates/auth_gate.h"
#include "app/chat/share/incoming_share_service.h"
#include "app/shell/connectivity_service.h"
#include "app/flows/explore_upload_manager.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/shell/screen_context_service.h"
#include "app/shell/theme_service.h"
#include "app/shell/app_update_bar.h"
#include "app/assistant/kesu_idle_nudge.h"
#include "app/shell/web_update_bar.h"
#include "app/common/talvik_icons.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/theme.h"

namespace {

constexpr int slideMs = 220;

// The banners' slide in and out, 0 hidden .. 1 shown.
QVariantAnimation *slideAnimation(QObject *owner, std::function<void(qreal)> apply) {
  auto *slide = new QVariantAnimation(owner);
  slide->setDuration(slideMs);
  slide->setEasingCurve(QEasingCurve::OutCubic);
  // The owner is also the context object, so the connection ends with it.
  QObject::connect(slide, &QVariantAnimation::valueChanged, owner, [apply](const QVariant &v) { apply(v.toDouble()); });
  return slide;
}

// Callers pass the current shown value as the start, so a slide reversed halfway turns round where
// it is rather than jumping. With motion switched off, apply sets the final value at once;
// otherwise the connection made in slideAnimation delivers the steps.
void animateTo(QVariantAnimation *animation, qreal from, qreal to, const std::function<void(qreal)> &apply) {
  animation->stop();
  if (!kit::Motion::enabled()) {
    apply(to);
    return;
  }
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->start();
}

}  // namespace

namespace {
std::function<std::optional<double>()> &textScaleSource() {
  // A static inside the function is created on first use, so it is ready whatever order other
  // static objects are set up in.
  static std::function<std::optional<double>()> source;
  return source;
}
}  // namespace

// A source that has been set decides alone, even when it returns no value. Otherwise the scale
// comes from the primary screen: 120 dots per inch gives 120 / 96 = 1.25, while anything within
// half a dot of 96 counts as no scaling.
std::optional<double> TalvikResponsiveFrame::platformTextScale() {
  if (textScaleSource()) return textScaleSource()();
  const QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const double dpi = screen->logicalDotsPerInch();
  if (dpi <= 0 || std::abs(dpi - 96.0) < 0.5) return std::nullopt;
  return dpi / 96.0;
}

// Passing an empty function brings back the reading from the screen.
void TalvikResponsiveFrame::setPlatformTextScaleSource(std::function<std::optional<double>()> source) {
  textScaleSource() = std::move(source);
}

bool TalvikScrollBehavior::appliesTo(const QWidget *widget) {
  // The property marks an area that already has drag scrolling, so a second polish does not set it
  // up again.
  if (!widget || widget->property("talvikDragScroll").toBool()) return false;
  // In a text editor, dragging with the mouse selects text, so editors are left alone.
  if (qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)) return false;
  return qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QScrollArea *>(widget);
}

void TalvikScrollBehavior::enableDrag(QWidget *scrollArea) {
  auto *area = qobject_cast<QAbstractScrollArea *>(scrollArea);
  if (!area) return;
  area->setProperty("talvikDragScroll", true);
  // Grabbed on the viewport, because that is the widget which receives the mouse events of a
  // scroll area.
  QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
  QScroller *scroller = QScroller::scroller(area->viewport());
  QScrollerProperties properties = scroller->scrollerProperties();
  // A desktop list stops at its ends rather than stretching past them.
  properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                             QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
  scroller->setScrollerProperties(properties);
}

double TalvikResponsiveFrame::clampTextScale(std::optional<double> platformScale, const QSizeF &logicalWindowSize) {
  const double scale = platformScale.value_or(1.0);
  const double shorter = std::min(logicalWindowSize.width(), logicalWindowSize.height());
  const double cap = shorter < 360 ? 1.08 : 1.18;
  return std::clamp(scale, 0.9, cap);
}

// --- OfflineBanner ---------------------------------------------------------------------------------

OfflineBanner::OfflineBanner(QWidget *parent) : WindowLayer(parent) {
  // Presses go through the strip to the page beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A plain QWidget subclass does not paint a style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setObjectName(QStringLiteral("offlineBanner"));
  setStyleSheet(QStringLiteral("#offlineBanner { background: #FFB300; }"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setAlignment(Qt::AlignCenter);
  auto *icon = new QLabel;
  icon->setPixmap(TalvikIcons::icon(QStringLiteral("cloudOff"), QColor(0x3E, 0x27, 0x00), true, 18).pixmap(18, 18));
  row->addWidget(icon);
  auto *text = new QLabel(QStringLiteral("No internet connection"));
  text->setStyleSheet(QStringLiteral("color: #3E2700; font-weight: 600;"));
  row->addWidget(text);
  slide = slideAnimation(this, [this](qreal v) {
    shown = v;
    relayout();
  });
  relayout();
}

void OfflineBanner::setOnline(bool value) {
  // Repeated reports of the same state must not restart a running slide.
  if (value == online) return;
  online = value;
  animateTo(slide, shown, online ? 0.0 : 1.0, [this](qreal v) {
    shown = v;
    relayout();
  });
}

void OfflineBanner::relayout() {
  // Slid up by its own height while online.
  const QRect r = area();
  const int h = sizeHint().height();
  // With a height of 32 and shown at 0.25, the strip sits 24 pixels above the top edge, so its
  // lowest 8 pixels show.
  setGeometry(r.left(), r.top() - int(std::lround(h * (1 - shown))), r.width(), h);
  setVisible(shown > 0);
}

// --- ExploreUploadBanner ---------------------------------------------------------------------------

ExploreUploadBanner::ExploreUploadBanner(QWidget *parent) : WindowLayer(parent) {
  // The card has round corners and is drawn in paintEvent, so the widget itself must leave its
  // corners clear.
  setAttribute(Qt::WA_TranslucentBackground);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 8, 10);
  row->setSpacing(10);
  spinner = new kit::ProgressRing;
  spinner->setDiameter(18);
  spinner->setStrokeWidth(2);
  row->addWidget(spinner, 0, Qt::AlignVCenter);
  icon = new QLabel;
  row->addWidget(icon, 0, Qt::AlignVCenter);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  title = new QLabel;
  title->setStyleSheet(QStringLiteral("font-weight: 700;"));
  title->setWordWrap(true);
  message = new QLabel;
  message->setWordWrap(true);
  texts->addWidget(title);
  texts->addWidget(message);
  row->addLayout(texts, 1);
  close = new QToolButton;
  close->setAutoRaise(true);
  close->setToolTip(QStringLiteral("Close"));
  close->setAccessibleName(QStringLiteral("Close"));
  // The button does not hide the card itself; the card slides away once refresh finds the manager
  // no longer visible.
  connect(close, &QToolButton::clicked, this, [] { ExploreUploadManager::instance().dismiss(); });
  row->addWidget(close, 0, Qt::AlignTop);
  slide = slideAnimation(this, [this](qreal v) {
    shown = v;
    relayout();
  });
  connect(&ExploreUploadManager::instance(), &kit::ChangeNotifier::changed, this, &ExploreUploadBanner::refresh);
  // Its inks come from the theme in force.
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, &ExploreUploadBanner::refresh);
  refresh();
}

// isVisible is true only while the banner itself is on screen, so this is empty for a hidden
// banner. hasCloseButton asks isHidden, which looks at the button's own flag and works in a hidden
// banner too.
QString ExploreUploadBanner::titleText() const { return title->isVisible() ? title->text() : QString(); }
QString ExploreUploadBanner::messageText() const { return message->text(); }
bool ExploreUploadBanner::hasCloseButton() const { return !close->isHidden(); }

// Brings the whole card in line with the manager; it runs on every change there and on every theme
// change. The card has three looks: busy with a spinner, failed with a title and the error, and
// otherwise a check mark with the status. An error counts only when the manager is no longer busy.
void ExploreUploadBanner::refresh() {
  const auto &m = ExploreUploadManager::instance();
  const auto &colors = kit::ThemeHost::instance()->theme().colors;
  failed = !m.busy() && m.error().has_value();
  const QColor ink = failed ? colors.onSurface : colors.onPrimary;
  spinner->setVisible(m.busy());
  spinner->setColor(ink);
  icon->setVisible(!m.busy());
  icon->setPixmap(TalvikIcons::icon(failed ? QStringLiteral("info") : QStringLiteral("check"), failed ? colors.primary : ink, true, 20)
                      .pixmap(20, 20));
  title->setVisible(failed);
  title->setText(QStringLiteral("Your Flow video could not be posted"));
  QString text;
  if (failed) {
    text = *m.error();
  } else {
    text = m.status();
    // The percentage appears only while busy and when progress is known: 0.426 is shown as 43%.
    if (m.busy() && m.progress()) text += QStringLiteral(" %1%").arg(std::lround(*m.progress() * 100));
  }
  message->setText(text);
  // At most two lines, with an ellipsis.
  message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 2);
  const QString style = QStringLiteral("color: %1; background: transparent;").arg(ink.name());
  title->setStyleSheet(style + QStringLiteral("font-weight: 700;"));
  message->setStyleSheet(style);
  close->setVisible(!m.busy());
  close->setIcon(TalvikIcons::icon(QStringLiteral("close"), ink, true, 18));
  const qreal next = m.visible() ? 1.0 : 0.0;
  // Takes effect as soon as the card starts to leave, so presses during the slide out already
  // reach the page.
  setAttribute(Qt::WA_TransparentForMouseEvents, next == 0);
  // Progress changes call refresh again and again. Comparing with the last goal, not with shown,
  // keeps them from restarting a slide under way.
  if (next != target) {
    target = next;
    animateTo(slide, shown, target, [this](qreal v) {
      shown = v;
      relayout();
    });
  }
  // The failed look and the colours can change without any change of size, so a repaint is asked
  // for here.
  update();
}

void ExploreUploadBanner::relayout() {
  // 12 from each side and 90 above the bottom keeps it over the home dock; slid down by twice its height
  // while hidden.
  const QRect r = area();
  const int w = std::max(0, r.width() - 24);
  // The labels wrap, so the height depends on the width; a narrower window can need a taller card.
  const int h = hasHeightForWidth() ? heightForWidth(w) : sizeHint().height();
  // QRect::bottom is one less than top plus height, hence the 1. In an area 800 high, a card of 60
  // rests at 650; half shown, it lies 60 lower at 710.
  const int restingY = r.bottom() + 1 - 90 - h;
  setGeometry(r.left() + 12, restingY + int(std::lround(2 * h * (1 - shown))), w, h);
  setVisible(shown > 0);
}

void ExploreUploadBanner::paintEvent(QPaintEvent *) {
  const auto &colors = kit::ThemeHost::instance()->theme().colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // This fades the card's ground only; the labels and the spinner are widgets that paint
  // themselves.
  p.setOpacity(shown);
  // The half pixel inset puts the one pixel outline on whole pixels, and inside the widget.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (failed) {
    p.setBrush(colors.surface);
    p.setPen(QPen(colors.primary, 1));
  } else {
    p.setBrush(colors.primary);
    p.setPen(Qt::NoPen);
  }
  p.drawRoundedRect(card, 16, 16);
}

// --- TalvikApp -------------------------------------------------------------------------------------

TalvikApp::TalvikApp(kit::ThemeMode mode, QWidget *parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Talvik"));
  appScope = new AppScope(mode, this);
  appScope->attach(this);
  appScope->auth();
  ThemeService &themes = appScope->theme();
  themes.followDesktopColorScheme();
  // Applied before the child widgets are built, so they start out in the right theme.
  applyCurrentTheme();
  // Every open route re-themes at once when the mode changes.
  connect(&themes, &kit::ChangeNotifier::changed, this, &TalvikApp::onThemeChanged);

  auto *box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  nav = new kit::Navigator(this);
  kit::Navigator::setRoot(nav);
  NavigationService::setRootNavigator(nav);
  nav->addObserver(&talvikRouteObserver());
  nav->addObserver(&videoObserver);
  box->addWidget(nav);
  ScreenContextService &contexts = appScope->screenContext();
  contexts.watchPresses(this);

  // The layers above every route, bottom to top; the offline strip lies above all of them.
  new KesuIdleNudge(&contexts, this);
  new WebUpdateBar(this);
  new AppUpdateBar(this);
  upload = new ExploreUploadBanner(this);
  offline = new OfflineBanner(this);
  ConnectivityService &connectivity = appScope->connectivity();
  // The signal tells only of later changes, so the state at the start has to be set by hand.
  offline->setOnline(connectivity.isOnline());
  connect(&connectivity, &kit::ChangeNotifier::changed, offline, [offline = offline, &connectivity] {
    offline->setOnline(connectivity.isOnline());
  });

  auto first = std::make_unique<kit::PageRoute>([] { return new AuthGate; }, QStringLiteral("/"));
  kit::detach(nav->push(std::move(first)), "TalvikApp.home");
  // Installed on the application, the filter sees the events of every widget, including those
  // created later; eventFilter narrows them to this window.
  qApp->installEventFilter(this);
  IncomingShareService::instance().acceptDropsOn(this);
}

TalvikApp::~TalvikApp() {
  qApp->removeEventFilter(this);
  // nav is a child and is deleted only after this body, so it is still there to let go of its
  // observers.
  nav->removeObserver(&talvikRouteObserver());
  nav->removeObserver(&videoObserver);
}

// Records what it applies: onThemeChanged compares against appliedDark and resizeEvent against
// appliedTextScale. Both would go wrong if a theme were applied by another way.
void TalvikApp::applyCurrentTheme() {
  const kit::ThemeData theme = appScope->theme().effectiveTheme();
  appliedDark = theme.isDark();
  appliedTextScale = TalvikResponsiveFrame::clampTextScale(TalvikResponsiveFrame::platformTextScale(), window()->size());
  if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
    kit::applyTheme(*app, kit::withTextScale(theme, appliedTextScale));
}

void TalvikApp::onThemeChanged() {
  // Must be read before applyCurrentTheme, which overwrites appliedDark.
  const bool changes = appliedDark != appScope->theme().effectiveTheme().isDark();
  QPixmap before;
  // The picture has to be taken while the old theme is still in force. A change that keeps the
  // darkness, or comes with motion off or the window hidden, is applied without a fade.
  if (changes && kit::Motion::enabled() && isVisible()) before = grab();
  applyCurrentTheme();
  if (!before.isNull()) crossFadeFrom(before);
}

void TalvikApp::crossFadeFrom(const QPixmap &before) {
  // The old look laid over the new one and faded out: the theme change animates over 200 ms.
  delete findChild<QWidget *>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly);
  class Fade : public QWidget {
   public:
    Fade(const QPixmap &picture, QWidget *parent) : QWidget(parent), shot(picture) {
      setObjectName(QStringLiteral("themeFade"));
      setAttribute(Qt::WA_TransparentForMouseEvents);
      // A dynamic property needs no Q_OBJECT, which a class local to a function cannot have, and
      // it can be read through a plain QWidget pointer.
      setProperty("opacity", 1.0);
    }
    void setOpacity(qreal value) {
      setProperty("opacity", value);
      update();
    }

   protected:
    void paintEvent(QPaintEvent *) override {
      QPainter p(this);
      p.setOpacity(property("opacity").toDouble());
      p.drawPixmap(rect(), shot);
    }

   private:
    QPixmap shot;
  };
  auto *fade = new Fade(before, this);
  fade->setGeometry(rect());
  fade->show();
  fade->raise();
  // As a child of the fade, the animation goes with it when a second theme change deletes the fade
  // midway.
  auto *animation = new QVariantAnimation(fade);
  animation->setDuration(200);
  animation->setStartValue(1.0);
  animation->setEndValue(0.0);
  connect(animation, &QVariantAnimation::valueChanged, fade, [fade](const QVariant &v) { fade->setOpacity(v.toDouble()); });
  // The sender is a child of the fade, so deleting the fade at once would destroy the animation
  // inside its own signal.
  connect(animation, &QVariantAnimation::finished, fade, &QObject::deleteLater);
  animation->start();
}

void TalvikApp::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (auto *fade = findChild<QWidget *>(QStringLiteral("themeFade"), Qt::FindDirectChildrenOnly)) fade->setGeometry(rect());
  const double scale = TalvikResponsiveFrame::clampTextScale(TalvikResponsiveFrame::platformTextScale(), window()->size());
  // Resizing matters when the shorter side crosses 360: a platform scale of 1.25 then moves
  // between 1.18 and 1.08. Other resizes skip the costly restyling of the whole application.
  if (scale != appliedTextScale) applyCurrentTheme();
}

void TalvikApp::noteFirstFrame() {
  // For bench/startup_bench: the wall-clock time of the first painted screen.
  firstFrameNoted = true;
  // Without this variable nothing is written, but the flag above is set all the same, so the
  // filter stops looking. The file is opened for appending, so each run adds one line.
  const QByteArray target = qgetenv("TALVIK_FIRST_FRAME_FILE");
  if (target.isEmpty()) return;
  QFile out(QString::fromLocal8Bit(target));
  if (out.open(QIODevice::WriteOnly | QIODevice::Append))
    out.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
}

// Returning true swallows the event, which happens only for the back button and Alt+Left; all
// other events go on to their widget. Objects that are no widgets, and widgets of other windows,
// are left alone at once.
bool TalvikApp::eventFilter(QObject *watched, QEvent *event) {
  auto *w = qobject_cast<QWidget *>(watched);
  if (!w || w->window() != window()) return false;
  // Qt polishes a widget before it is first shown, so lists on pages opened later are caught as
  // well.
  if (event->type() == QEvent::Polish && TalvikScrollBehavior::appliesTo(w)) TalvikScrollBehavior::enableDrag(w);
  // Only a paint inside the first route counts, not one of the window itself or of the banners
  // above the pages.
  if (!firstFrameNoted && event->type() == QEvent::Paint && w != this && isAncestorOf(w) && w->isVisible()) {
    // value(0) gives a null route while the list is empty, where indexing would be out of range.
    if (auto *route = nav->routes().value(0); route && route->widget() && route->widget()->isAncestorOf(w))
      QTimer::singleShot(0, this, [this] {
        // The filter runs before the widget has painted, so the note waits for the event loop to
        // come round again. Several paints may queue a timer before the first one fires, hence the
        // second look at the flag.
        if (!firstFrameNoted) noteFirstFrame();
      });
  }
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::BackButton) {
    kit::detach(nav->maybePop(), "TalvikApp.back");
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    auto *key = static_cast<QKeyEvent *>(event);
    // The modifiers must be exactly Alt, so a chord such as Ctrl+Alt+Left still reaches the
    // focused widget.
    if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) {
      kit::detach(nav->maybePop(), "TalvikApp.back");
      return true;
    }
  }
  return false;
}
