// The visible side of ErrorHandler: error and success snack bars, and the panel of a failed view.

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/common/files/saved_location.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {

using namespace std::chrono_literals;

// Both the background of the success bars and the colour of the tick in badge, so the tick looks
// cut out of the white disc.
const QColor successGreen{0xFF1F9D55};

// A round badge: an outline with a glyph ("i", "!") or a filled disc with a tick.
QPixmap badge(int size, const QColor &color, QChar glyph, bool filled) {
  // Twice the pixels with a device pixel ratio of 2 keeps the badge sharp on dense screens.
  // Painting below still uses logical units: size 22 gives 44 x 44 pixels drawn in a 22 x 22
  // space.
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap holds undefined pixels, so it has to be cleared before anything is drawn around
  // the circle.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal pen = size / 11.0;
  // Inset by one pen width because the stroke is centred on the edge. For size 22 the pen is 2 and
  // the stroke covers 1 to 3 units from the border, so nothing is clipped.
  const QRectF circle(pen, pen, size - 2 * pen, size - 2 * pen);
  if (filled) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(circle);
    // The glyph is not used for a filled badge, which is why callers pass an empty QChar. The
    // tick's points are fractions of the size and scale with it.
    p.setPen(QPen(successGreen, pen * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal s = size;
    p.drawPolyline(QPolygonF{QPointF(s * 0.30, s * 0.52), QPointF(s * 0.44, s * 0.66), QPointF(s * 0.71, s * 0.38)});
    return pixmap;
  }
  p.setPen(QPen(color, pen));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(circle);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(int(size * 0.6));
  p.setFont(font);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QString(glyph));
  return pixmap;
}

}  // namespace

void ErrorHandler::show(QWidget *context, const std::exception_ptr &error, const ShowOptions &options) {
  QString title;
  QString message;
  std::chrono::milliseconds duration = 4s;
  const QString trusted = options.trustedMessage.trimmed();
  // A trusted message skips describe() altogether. The caller's message, which otherwise goes into
  // describe(), then serves as the title, with the context's title as fallback when it is blank.
  if (!trusted.isEmpty()) {
    const QString given = options.message.trimmed();
    title = given.isEmpty() ? TalvikErrorMessage::contextTitle(options.errorContext) : given;
    message = trusted;
    duration = 12s;
  } else {
    const TalvikErrorMessage described =
        describe(error, {.message = options.message, .errorContext = options.errorContext,
                         .identifierIsPhone = options.identifierIsPhone});
    title = described.title();
    message = described.message();
  }
  if (!context) return;
  kit::SnackBars *bars = kit::SnackBars::of(context);
  if (!bars) return;

  const bool dark = kit::theme().isDark();
  const QColor brand = dark ? QColor(0xFF00A6D6) : QColor(0xFF006D9C);
  QColor border = brand;
  border.setAlphaF(0.35);

  kit::SnackBarData data;
  data.title = title;
  data.text = message;
  data.duration = duration;
  data.floating = true;
  data.showCloseIcon = true;
  data.icon = QIcon(badge(22, brand, QLatin1Char('i'), false));
  data.background = dark ? QColor(0xFF16242B) : QColor(0xFFF2FAFD);
  data.foreground = dark ? QColor(Qt::white) : QColor(0xFF0B141A);
  data.actionColor = brand;
  data.border = border;
  // A label without onAction has no effect, since both fields are set only here.
  if (options.onAction) {
    data.actionLabel = options.actionLabel.isEmpty() ? QStringLiteral("Try again") : options.actionLabel;
    data.onAction = options.onAction;
  }
  // An error clears the bars already there, so it doesn't wait behind them. success() and saved()
  // leave existing bars alone.
  bars->removeAll();
  bars->show(std::move(data));
}

void ErrorHandler::success(QWidget *context, const QString &text) {
  if (!context) return;
  kit::SnackBars *bars = kit::SnackBars::of(context);
  if (!bars) return;
  kit::SnackBarData data;
  data.text = text;
  data.duration = 2s;
  data.floating = true;
  data.icon = QIcon(badge(22, Qt::white, QChar(), true));
  data.background = successGreen;
  data.foreground = Qt::white;
  bars->show(std::move(data));
}

void ErrorHandler::saved(QWidget *context, const QString &text) {
  // Asked for before the context is checked, so this call is made on every path, including those
  // that end in success().
  const std::optional<QString> path = SavedLocation::takeRecent();
  kit::SnackBars *bars = context ? kit::SnackBars::of(context) : nullptr;
  // success() does its own checks, so a null context can be passed on as it is.
  if (!path || !bars) {
    success(context, text);
    return;
  }
  kit::SnackBarData data;
  data.text = QStringLiteral("Saved to Downloads \u203A Talvik");
  data.duration = 6s;
  data.floating = true;
  data.icon = QIcon(badge(22, Qt::white, QChar(), true));
  data.background = successGreen;
  data.foreground = Qt::white;
  data.actionColor = Qt::white;
  if (const SavedLocation::RevealAction &reveal = SavedLocation::revealAction()) {
    data.actionLabel = QStringLiteral("Show in folder");
    // The action may run long after this function has returned, so the lambda holds its own copies
    // of the reveal function and the path.
    data.onAction = [reveal, file = *path] { reveal(file); };
    // A notice, not a question: it goes after its six seconds like the others.
    data.showCloseIcon = true;
  }
  bars->show(std::move(data));
}

// Records first; recordFrameworkError catches what goes wrong there, so the panel still gets
// built. The panel shows fixed sentences and none of the error's text. With a null parent the
// caller owns it, and everything inside belongs to the panel.
QWidget *ErrorHandler::buildErrorWidget(const FrameworkErrorDetails &details, QWidget *parent) {
  recordFrameworkError(details);
  const kit::ThemeData &theme = kit::theme();

  auto *panel = new QWidget(parent);
  // Without this a plain QWidget would not paint the Window colour set on the next line.
  panel->setAutoFillBackground(true);
  kit::setThemedPalette(panel, QPalette::Window, &kit::ColorScheme::surface);

  auto *column = new QWidget(panel);
  // The limit keeps the text in a narrow column on wide views, and the labels wrap to fit it.
  column->setMaximumWidth(360);
  auto *inner = new QVBoxLayout(column);
  inner->setSpacing(12);
  auto *icon = new QLabel(column);
  icon->setPixmap(badge(44, theme.colors.error, QLatin1Char('!'), false));
  icon->setAlignment(Qt::AlignCenter);
  auto *title = new QLabel(QStringLiteral("Something did not load correctly"), column);
  // Changes a copy of the label's own font, so family and size stay as they were.
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  auto *hint = new QLabel(QStringLiteral("Please go back and try again."), column);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  inner->addWidget(icon);
  inner->addWidget(title);
  inner->addWidget(hint);

  auto *outer = new QVBoxLayout(panel);
  // Equal stretches above and below keep the column in the vertical middle at any panel height.
  outer->addStretch();
  outer->addWidget(column, 0, Qt::AlignHCenter);
  outer->addStretch();
  return panel;
}
