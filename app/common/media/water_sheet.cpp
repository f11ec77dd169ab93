/*
 * Builds a card with one button for each action, shows it as a dialog and runs what was chosen.
 * The card never calls an action: a click closes its route with the button's index, and the
 * awaiting coroutine turns that index back into an action. Both sides therefore rely on the same
 * order of the same list, of which the dialog's builder and the coroutine each hold a copy.
 */
#include "app/common/media/water_sheet.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace {

const QColor kDestructiveRed(0xFFDC2626);
const QColor kSheetBlue(0xFF006D9C);

// Writes a colour for a style sheet with its alpha, which QColor::name() leaves out by default:
// the red at 0.10 becomes "rgba(220,38,38,0.100)".
QString rgba(const QColor &c) {
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

class WaterCard : public QFrame {
 public:
  // As wide as the sheet allows; the route keeps it 360 at most and clear of the window's sides.
  QSize sizeHint() const override { return {360, QFrame::sizeHint().height()}; }

  // Reads the actions only while building; the handlers and style functions keep an index or a
  // flag, not a reference into the caller's list.
  WaterCard(const std::vector<WaterAction> &actions) {
    setObjectName(QStringLiteral("waterCard"));
    setAttribute(Qt::WA_StyledBackground);
    kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
      QColor surface = t.colors.surface;
      surface.setAlphaF(0.96);
      return QStringLiteral("#waterCard { background: %1; border-radius: 28px; }").arg(rgba(surface));
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    for (int i = 0; i < int(actions.size()); ++i) {
      const WaterAction &action = actions[size_t(i)];
      auto *pill = new QPushButton(action.icon, action.label, this);
      pill->setObjectName(QStringLiteral("waterPill"));
      // Twice the 24px radius in the style below, which makes the ends of a pill of this height
      // half circles.
      pill->setMinimumHeight(48);
      pill->setIconSize(QSize(20, 20));
      pill->setCursor(Qt::PointingHandCursor);
      kit::setThemedStyleSheet(pill, [destructive = action.destructive](const kit::ThemeData &t) {
        const QColor text = destructive ? kDestructiveRed : t.colors.onSurface;
        QColor tint = destructive ? kDestructiveRed : kSheetBlue;
        tint.setAlphaF(destructive ? 0.10 : 0.08);
        return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 24px;"
                              " padding: 12px 20px; text-align: left; font-weight: 600; }")
            .arg(text.name(), rgba(tint));
      });
      // Outside a route there is nothing to close, and the click does nothing.
      QObject::connect(pill, &QPushButton::clicked, this, [this, i] {
        if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(qint64(i)));
      });
      column->addWidget(pill);
    }
  }
};

}  // namespace

kit::Task<void> showWaterActionSheet(QWidget *context, std::vector<WaterAction> actions) {
  kit::DialogOptions options;
  options.surface = false;
  options.maxWidth = 360;
  options.barrierColor = QColor(0, 0, 0, 71);  // 28 % black
  options.name = QStringLiteral("waterActionSheet");
  auto shown = kit::showDialog(context, [actions]() -> QWidget * { return new WaterCard(actions); }, options);
  const kit::Value chosen = co_await shown;
  // A close without a choice carries no integer and ends here. The index is still checked against
  // the list, so with three actions only 0 to 2 pass, and an action without onTap ends quietly.
  if (!chosen.isInt()) co_return;
  const qint64 index = chosen.toInt();
  if (index < 0 || index >= qint64(actions.size()) || !actions[size_t(index)].onTap) co_return;
  // The list is a by-value parameter and lives in the coroutine's frame, so the function object
  // and its captures outlast the task they started.
  auto running = actions[size_t(index)].onTap();
  co_await running;
}
