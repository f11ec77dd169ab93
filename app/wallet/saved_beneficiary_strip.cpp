/*
 * Draws saved payees as a horizontally scrolling row of chips and reports taps and long presses to
 * the owner. The strip holds the entries and the owner's field text, and rebuilds all chips when
 * either changes. A chip never selects itself: a tap goes to the owner, whose setFieldText() or
 * setEntries() call then decides which chip is marked.
 */
#include "app/wallet/saved_beneficiary_strip.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/clock.h"
#include "kit/ui/theme.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

const QColor chipBlue(0xFF006D9C);
constexpr int chipMaxWidth = 190;

// One saved entry: the name above the subtitle, each cut with an ellipsis.
class BeneficiaryChip : public QAbstractButton {
 public:
  // The parameter `entry` shadows the member and has been moved from, so the body reads
  // this->entry.
  BeneficiaryChip(SavedBeneficiary entry, bool selected, SavedBeneficiaryStrip::Action onTap,
                  SavedBeneficiaryStrip::Action onLongPress, QWidget *parent)
      : QAbstractButton(parent), entry(std::move(entry)), tap(std::move(onTap)), hold(std::move(onLongPress)) {
    setObjectName(u"beneficiaryChip"_s);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(this->entry.displayName() + u", "_s + this->entry.subtitle());
    setText(this->entry.displayName());
    setMaximumWidth(chipMaxWidth);
    holdTimer.setParent(this);
    connect(&holdTimer, &kit::Timer::timeout, this, [this] {
      // Set before the owner is told, so the click handler below ignores a click from the same
      // press. Releasing the down state makes Qt skip that click as a rule, but moving the pointer
      // over the chip can press it again.
      held = true;
      setDown(false);
      fireLongPress();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
      // Qt has already toggled the checkable button when clicked arrives, so the old state is put
      // back.
      setChecked(selectedNow);  // the strip decides selection from the field, not from clicks
      if (!held && tap) tap(this->entry);
    });
    selectedNow = selected;
  }

  const SavedBeneficiary &beneficiary() const { return entry; }
  void fireLongPress() {
    if (hold) hold(entry);
  }

  // Wide enough for the longer of the two lines, up to the maximum: a 100 px text gives 100 + 16 +
  // 2 = 118, a 300 px text is capped at 190 and cut when painted. rebuild() takes the strip's
  // height from this as well.
  QSize sizeHint() const override {
    const QFontMetrics name(nameFont()), sub(subFont());
    const int text = std::max(name.horizontalAdvance(entry.displayName()), sub.horizontalAdvance(entry.subtitle()));
    return {std::min(chipMaxWidth, text + 2 * padding + 2), name.height() + sub.height() + 2 * padding + 2};
  }

 protected:
  void mousePressEvent(QMouseEvent *e) override {
    // A new press forgets the previous long press, or later taps would stay ignored.
    held = false;
    if (e->button() == Qt::LeftButton) holdTimer.start(500ms);
    QAbstractButton::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    // A release before 500 ms cancels the long press and leaves an ordinary click to the base
    // class.
    holdTimer.stop();
    QAbstractButton::mouseReleaseEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent *e) override {
    // Accepting keeps the event from travelling on to the parent widgets.
    e->accept();
    fireLongPress();
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const kit::ColorScheme &c = kit::theme().colors;
    // Inset by one pixel so that the outline, up to 1.4 wide and centred on the edge, is not
    // clipped.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (isChecked()) {
      QColor fill = chipBlue;
      fill.setAlphaF(0.12);
      p.setBrush(fill);
      p.setPen(QPen(chipBlue, 1.4));
    } else {
      p.setBrush(c.dark ? c.surfaceVariant : c.surface);
      QColor line = c.outlineVariant;
      p.setPen(QPen(line, 1));
    }
    p.drawRoundedRect(box, 12, 12);
    const QRect inner = rect().adjusted(padding, padding, -padding, -padding);
    const QFontMetrics name(nameFont()), sub(subFont());
    p.setFont(nameFont());
    p.setPen(isChecked() ? chipBlue : c.onSurface);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), name.height()), Qt::AlignLeft | Qt::AlignVCenter,
               name.elidedText(entry.displayName(), Qt::ElideRight, inner.width()));
    p.setFont(subFont());
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(inner.left(), inner.top() + name.height(), inner.width(), sub.height()),
               Qt::AlignLeft | Qt::AlignVCenter, sub.elidedText(entry.subtitle(), Qt::ElideRight, inner.width()));
  }

 private:
  static constexpr int padding = 8;
  QFont nameFont() const {
    QFont f = font();
    f.setBold(true);
    return f;
  }
  QFont subFont() const {
    QFont f = font();
    f.setPixelSize(11);
    return f;
  }

  SavedBeneficiary entry;
  SavedBeneficiaryStrip::Action tap;
  SavedBeneficiaryStrip::Action hold;
  kit::Timer holdTimer;
  bool held = false;
  bool selectedNow = false;
};

}  // namespace

SavedBeneficiaryStrip::SavedBeneficiaryStrip(Action onPick, Action onLongPress, QWidget *parent)
    : QWidget(parent), pick(std::move(onPick)), longPress(std::move(onLongPress)) {
  setObjectName(u"SavedBeneficiaryStrip"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 6);
  column->setSpacing(4);
  heading = new QLabel(u"SAVED"_s);
  heading->setObjectName(u"savedHeading"_s);
  kit::setThemedColor(heading, &kit::ColorScheme::onSurfaceVariant,
                      u"font-size: 10pt; font-weight: 800; letter-spacing: 0.8px;"_s);
  column->addWidget(heading);
  scroller = new QScrollArea;
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  row = new QWidget;
  chips = new QHBoxLayout(row);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(8);
  scroller->setWidget(row);
  column->addWidget(scroller);
  // Hides the strip at once, as there are no entries yet.
  rebuild();
}

void SavedBeneficiaryStrip::setEntries(const QList<SavedBeneficiary> &entries, const QString &fieldText) {
  // Unchanged input keeps the present chips, so a repeated call does not destroy one in the middle
  // of a press.
  if (entries == shown && fieldText == selectedValue) return;
  // setFieldText() passes `shown` itself, which makes this a harmless self-assignment.
  shown = entries;
  selectedValue = fieldText;
  rebuild();
}

void SavedBeneficiaryStrip::setFieldText(const QString &fieldText) { setEntries(shown, fieldText); }

// Empties the layout, then creates one chip per entry in list order.
void SavedBeneficiaryStrip::rebuild() {
  while (QLayoutItem *item = chips->takeAt(0)) {
    // Deletion is deferred because a rebuild can be started from a chip's own callback, for
    // instance when the owner removes the entry; the chip and the entry it passed must survive
    // until that returns. The trailing stretch has no widget, and takeAt() leaves deleting the
    // item to the caller.
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  setVisible(!shown.isEmpty());
  if (shown.isEmpty()) return;
  int tallest = 0;
  for (const SavedBeneficiary &b : shown) {
    auto *chip = new BeneficiaryChip(
        b, b.value == selectedValue,
        [this](const SavedBeneficiary &e) {
          if (pick) pick(e);
        },
        [this](const SavedBeneficiary &e) {
          if (longPress) longPress(e);
        },
        row);
    chips->addWidget(chip);
    tallest = std::max(tallest, chip->sizeHint().height());
  }
  chips->addStretch(1);
  // The vertical scroll bar is off, so the height has to fit the tallest chip; a 48 px chip gives
  // 62.
  scroller->setFixedHeight(tallest + 14);
}
