/*
 * Checks that style sheets, icons and painted rows take new colours when another theme is applied.
 * Each test applies a light theme, builds its widgets, applies a dark one and compares what the
 * widgets then show with the scheme or palette in force. The theme belongs to the whole
 * application, so cleanup() puts a default one back after each test.
 */
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include "kit/ui/icons.h"
#include "kit/ui/live_list_model.h"
#include "kit/ui/row_delegate.h"
#include "kit/ui/theme.h"
#include "support/test_main.h"

namespace {

// The seed only feeds the scheme, so the tests compare with t.colors and not with the seed itself.
// The rest of the theme keeps its defaults.
kit::ThemeData themed(const QColor &primary, bool dark) {
  kit::ThemeData t;
  t.colors = kit::ColorScheme::fromSeed(primary, dark);
  return t;
}

// Uses the row's key as its title, so the model can be filled with rows that hold no data.
class TitleRows : public kit::ui::RowDelegate {
 public:
  using kit::ui::RowDelegate::RowDelegate;

 protected:
  kit::ui::RowContent content(const QModelIndex &index) const override {
    kit::ui::RowContent row;
    row.title = index.data(kit::ui::LiveListModel::KeyRole).toString();
    return row;
  }
};

// The colour at the centre of a picture, where an icon's stroke is solid.
QRgb centreOf(const QPixmap &picture) {
  const QImage image = picture.toImage();
  // The mask drops the alpha byte: 0xFF112233 becomes 0x112233. Expected colours have to be masked
  // the same way before they are compared.
  return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF;
}

}  // namespace

// Widgets built under one theme take the colours of the theme switched to later.
class ThemeFollowTest : public QObject {
  Q_OBJECT

  static QApplication &app() { return *qobject_cast<QApplication *>(QCoreApplication::instance()); }

 private slots:
  void cleanup() { kit::applyTheme(app(), kit::ThemeData{}); }

  void themedStyleSheetFollowsTheSwitch() {
    const kit::ThemeData light = themed(QColor(0xFF006D9C), false);
    const kit::ThemeData dark = themed(QColor(0xFF006D9C), true);
    kit::applyTheme(app(), light);
    QLabel label;
    // The sheet is given as a function of the theme and not as text, so that it can be built again
    // at each switch.
    kit::setThemedStyleSheet(&label, [](const kit::ThemeData &t) { return "color: " + t.colors.error.name(); });
    QCOMPARE(label.styleSheet(), "color: " + light.colors.error.name());
    // A second sheet replaces the first for good.
    kit::setThemedStyleSheet(&label, [](const kit::ThemeData &t) { return "background: " + t.colors.surface.name(); });
    kit::applyTheme(app(), dark);
    QCOMPARE(label.styleSheet(), "background: " + dark.colors.surface.name());
  }

  void themedIconsFollowTheSwitchUntilReplaced() {
    // The checks below read a pixel of the drawn icon, which means nothing where the font is
    // missing.
    if (!kit::Icons::has(QStringLiteral("stop"))) QSKIP("the icon font is not installed");
    const kit::ThemeData light = themed(QColor(0xFF006D9C), false);
    const kit::ThemeData dark = themed(QColor(0xFFB3261E), true);
    const auto rgb = [](const QColor &c) { return c.rgb() & 0xFFFFFF; };
    kit::applyTheme(app(), light);
    QLabel label;
    QToolButton button;
    // A pointer to a member of ColorScheme names a role instead of a colour, so the same role can
    // be read from whichever theme comes next.
    kit::Icons::showThemed(&label, QStringLiteral("stop"), &kit::ColorScheme::primary, 24);
    kit::Icons::showThemed(&button, {QStringLiteral("stop"), &kit::ColorScheme::error, 24});
    QCOMPARE(centreOf(label.pixmap()), rgb(light.colors.primary));
    QCOMPARE(centreOf(button.icon().pixmap(24, 24)), rgb(light.colors.error));
    kit::applyTheme(app(), dark);
    QCOMPARE(centreOf(label.pixmap()), rgb(dark.colors.primary));
    QCOMPARE(centreOf(button.icon().pixmap(24, 24)), rgb(dark.colors.error));

    // A fixed colour or picture given later stays through the next switch.
    kit::Icons::show(&label, QStringLiteral("stop"), Qt::green, 24);
    QPixmap fixed(24, 24);
    fixed.fill(Qt::blue);
    // Blue here and green above do not depend on either theme, so an icon still tied to the theme
    // would show up after the next switch.
    kit::Icons::showThemed(&button, QIcon(fixed));
    kit::applyTheme(app(), light);
    QCOMPARE(centreOf(label.pixmap()), rgb(Qt::green));
    QCOMPARE(centreOf(button.icon().pixmap(24, 24)), rgb(Qt::blue));
  }

  void paintedRowsTakeThePaletteAtPaintTime() {
    const kit::ThemeData light = themed(QColor(0xFF006D9C), false);
    const kit::ThemeData dark = themed(QColor(0xFFB3261E), true);
    kit::applyTheme(app(), light);
    kit::ui::LiveListModel model;
    model.setRows({{"rows/a", {}}, {"rows/b", {}}});
    QListView view;
    view.setModel(&model);
    // setItemDelegate() does not take ownership, so the view is made the delegate's parent and
    // deletes it.
    auto *delegate = new TitleRows(&view);
    view.setItemDelegate(delegate);
    view.resize(300, 200);
    // A selected row as the view paints it, with the view's palette of the moment.
    const auto selectedFill = [&view, &model, delegate] {
      QStyleOptionViewItem option;
      // initFrom() copies the view's palette as it is now, so each call of the lambda paints with
      // the colours in force at that time.
      option.initFrom(&view);
      option.rect = QRect(0, 0, 300, 68);
      option.state |= QStyle::State_Selected;
      QImage image(300, 68, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      delegate->paint(&painter, option, model.index(0));
      painter.end();
      return image.pixel(4, 3);
    };
    const QRgb before = selectedFill();
    // The expected fill is worked out from the view's Highlight colour: lighter(185) multiplies
    // its HSV value by 1.85. The sampled pixel lies near the row's corner, away from the title.
    QCOMPARE(before, view.palette().color(QPalette::Highlight).lighter(185).rgba());
    kit::applyTheme(app(), dark);
    // Lets events posted by the theme switch be handled before the row is painted again.
    QCoreApplication::processEvents();
    const QRgb after = selectedFill();
    // Without this check the comparison below would also pass if the switch had left the palette
    // as it was.
    QVERIFY(after != before);
    QCOMPARE(after, view.palette().color(QPalette::Highlight).lighter(185).rgba());
  }
};

TALVIK_TEST(ThemeFollowTest)
#include "tst_theme_follow.moc"
