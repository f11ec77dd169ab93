/*
 * Holds what the tabs share, a make button that runs one request at a time and shows its result,
 * and the letterhead tab with its design picker. A press reaches startProducing, which runs
 * produce: it marks the tab busy, awaits the request and puts a result card in the result place,
 * or shows the error. In the letterhead tab the picker reports a click to choose, and refresh
 * pushes the chosen design, the saved one and the brand colour back to the picker. The picker
 * itself does not change its selection on a click.
 */
#include "app/business/brandkit/brand_kit_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/assistant/kesu_document_card.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Reads six hex digits, with or without the hash: #0A1B2C gives red 10, green 27, blue 44. Empty
// text, another length or a wrong digit gives the standard blue, so callers always get a colour
// they can paint with.
QColor brandKitColour(const QString &text) {
  QString t = text;
  t.remove(u'#');
  bool ok = false;
  const uint v = t.toUInt(&ok, 16);
  if (t.size() != 6 || !ok) return QColor(0xFF006D9CU);
  return QColor::fromRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// ---- the make button and one render at a time ----

BrandKitTab::BrandKitTab(const BrandKitService *service, QWidget *parent) : QWidget(parent), service(service) {}

// The button gets a layout of its own so that the progress ring can sit inside it at the left. The
// label is kept in makeLabel for showBusy to put back after a request.
QPushButton *BrandKitTab::addMakeButton(QVBoxLayout *into, const QString &label, const QString &objectName, std::function<void()> action) {
  make = new QPushButton(label, this);
  make->setObjectName(objectName);
  kit::setButtonVariant(make, kit::ButtonVariant::Filled);
  make->setMinimumHeight(50);
  make->setIcon(kit::Icons::icon(u"auto_awesome"_s, Qt::white, 20));
  makeLabel = label;
  auto *inside = new QHBoxLayout(make);
  inside->setContentsMargins(16, 0, 0, 0);
  ring = new kit::ProgressRing(make);
  ring->setDiameter(16);
  ring->setColor(kit::ThemeColor(QColor(Qt::white)));
  ring->hide();
  inside->addWidget(ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
  inside->addStretch(1);
  connect(make, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
  into->addWidget(make);
  return make;
}

void BrandKitTab::addResultPlace(QVBoxLayout *into) {
  resultPlace = new QVBoxLayout;
  resultPlace->setContentsMargins(0, 0, 0, 0);
  into->addLayout(resultPlace);
}

void BrandKitTab::showBusy() {
  // The ring is created together with the button, so this one test covers both.
  if (!make) return;
  make->setText(busy ? u"Designing..."_s : makeLabel);
  make->setIcon(busy ? QIcon() : kit::Icons::icon(u"auto_awesome"_s, Qt::white, 20));
  make->setEnabled(!busy);
  ring->setVisible(busy);
}

// Takes a function and not a started task, so that nothing is sent when a request is already
// running.
void BrandKitTab::startProducing(std::function<kit::Task<KesuDocument>()> call) {
  if (busy) return;
  kit::detach(produce(std::move(call)), "BrandKitTab.produce");
}

// The function is taken by value and so lives in the coroutine for as long as the request does.
// The busy flag is set before the first wait, which is what turns a second press away.
kit::Task<void> BrandKitTab::produce(std::function<kit::Task<KesuDocument>()> call) {
  if (busy) co_return;
  kit::Alive alive(this);
  busy = true;
  // The earlier result is dropped before the request, so after a failure there is none rather than
  // an outdated one.
  last.reset();
  if (card) card->deleteLater();
  showBusy();
  try {
    auto making = call();
    KesuDocument made = co_await making;
    // The tab may have been destroyed during the wait. No member may be touched before this test,
    // and the error path repeats it for the same reason.
    if (!alive) co_return;
    last = made;
    card = new KesuDocumentCard(made, this);
    card->setObjectName(u"brandKitResult"_s);
    card->setProperty("documentUrl", made.url);
    if (resultPlace) resultPlace->addWidget(card);
  } catch (...) {
    if (!alive) co_return;
    QString message = ErrorHandler::errorText(std::current_exception());
    // Cuts the first such marker, 11 characters with its space, so that Exception: No network is
    // shown as No network.
    if (const qsizetype at = message.indexOf(u"Exception: "_s); at >= 0) message.remove(at, 11);
    ErrorHandler::show(this, std::current_exception(), {.message = message});
  }
  busy = false;
  showBusy();
}

// ---- the designs' small pictures ----

MiniLetterhead::MiniLetterhead(QString design, QColor colour, QWidget *parent) : QWidget(parent), key(std::move(design)), brand(colour) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MiniLetterhead::setColour(QColor colour) {
  if (colour == brand) return;
  brand = colour;
  update();
}

// Draws a sketch of the page with measures as fractions of the widget's width and height, so it
// fits any size. The final branch draws tide and also serves any unknown key.
void MiniLetterhead::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double W = width(), H = height();
  QPainterPath page;
  page.addRoundedRect(QRectF(0, 0, W, H), 8, 8);
  // The clip rounds the corners of everything drawn after it, including the bands that run to the
  // edge.
  p.setClipPath(page);
  p.fillRect(rect(), Qt::white);
  QColor translucent = brand;
  translucent.setAlphaF(0.35);
  const QColor navy(0xFF0B2A47U);
  p.setPen(Qt::NoPen);
  if (key == u"meridian"_s) {
    p.fillRect(QRectF(0, 0, 0.035 * W, H), brand);
    p.setBrush(brand);
    // Both radii come from the width, which keeps the logo a circle when the page is taller than
    // wide.
    p.drawEllipse(QPointF(0.17 * W, 0.07 * H), 0.05 * W, 0.05 * W);
    p.fillRect(QRectF(0.26 * W, 0.055 * H, 0.36 * W, 0.022 * H), navy);
    p.fillRect(QRectF(0.1 * W, 0.135 * H, 0.82 * W, 0.004 * H), brand);
  } else if (key == u"monogram"_s) {
    p.setBrush(brand);
    p.drawEllipse(QPointF(0.5 * W, 0.065 * H), 0.055 * W, 0.055 * W);
    p.fillRect(QRectF(0.3 * W, 0.12 * H, 0.4 * W, 0.018 * H), navy);
    p.fillRect(QRectF(0.1 * W, 0.128 * H, 0.16 * W, 0.003 * H), translucent);
    p.fillRect(QRectF(0.74 * W, 0.128 * H, 0.16 * W, 0.003 * H), translucent);
  } else {
    QPainterPath band;
    band.moveTo(0, 0);
    band.lineTo(W, 0);
    band.lineTo(W, 0.1 * H);
    band.cubicTo(0.7 * W, 0.14 * H, 0.4 * W, 0.07 * H, 0, 0.125 * H);
    band.closeSubpath();
    p.fillPath(band, brand);
    QPainterPath ribbon;
    ribbon.moveTo(0, 0.135 * H);
    ribbon.cubicTo(0.4 * W, 0.1 * H, 0.7 * W, 0.16 * H, W, 0.115 * H);
    ribbon.lineTo(W, 0.13 * H);
    ribbon.cubicTo(0.7 * W, 0.175 * H, 0.4 * W, 0.115 * H, 0, 0.15 * H);
    ribbon.closeSubpath();
    p.fillPath(ribbon, translucent);
    p.fillRect(QRectF(0.08 * W, 0.95 * H, 0.84 * W, 0.004 * H), translucent);
  }
  QPen line(QColor(0xFFD5E2EAU), 0.008 * H);
  p.setPen(line);
  for (int i = 0; i < 7; ++i) {
    // Seven text lines from 0.26 to 0.62 of the height, 52 to 124 on a page 200 high. The last one
    // stops at 0.55 of the width, like the end of a paragraph.
    const double y = (0.26 + 0.06 * i) * H;
    p.drawLine(QPointF(0.12 * W, y), QPointF((i == 6 ? 0.55 : 0.88) * W, y));
  }
}

// ---- the design picker ----

DesignPicker::DesignPicker(std::function<void(QString)> onChoose, QWidget *parent) : QWidget(parent), choose(std::move(onChoose)) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  for (const BrandKitDesign &d : brandKitDesigns()) {
    Tile t;
    t.key = d.key;
    t.frame = new QWidget(this);
    t.frame->setObjectName(u"brandKitDesign_"_s + d.key);
    // Has the plain widget paint its stylesheet, which is where the tile's border comes from.
    t.frame->setAttribute(Qt::WA_StyledBackground, true);
    t.frame->setCursor(Qt::PointingHandCursor);
    t.frame->installEventFilter(this);
    auto *column = new QVBoxLayout(t.frame);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    t.picture = new MiniLetterhead(d.key, QColor(0xFF006D9CU), t.frame);
    // Clicks on the picture fall through to the frame, whose events the filter watches.
    t.picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(t.picture);
    QLabel *name = businessText(d.name, 13, true, t.frame);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    // A space rather than an empty text keeps the line's height, so the tile does not jump when
    // Default appears. defaultMarkOf trims it away again.
    t.mark = businessText(u" "_s, 11, false, t.frame, u"brandKitDefaultMark_"_s + d.key);
    t.mark->setAlignment(Qt::AlignHCenter);
    column->addWidget(t.mark);
    t.animation = new QVariantAnimation(this);
    t.animation->setDuration(220);
    const QString key = d.key;
    // Looks the tile up by key, since t is a local that is copied into the list only at the end of
    // this loop. Each step stores the width and rewrites the border style.
    connect(t.animation, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &v) {
      for (Tile &tile : tiles)
        if (tile.key == key) {
          tile.border = v.toReal();
          const bool chosen = key == chosenKey;
          // The selector names the frame's object, which keeps the border off the labels inside
          // it.
          tile.frame->setStyleSheet(u"#brandKitDesign_%1 { border: %2px solid %3; border-radius: 12px; }"_s.arg(
              key, QString::number(tile.border, 'f', 1), (chosen ? kit::theme().colors.primary : kit::theme().colors.outline).name()));
        }
    });
    row->addWidget(t.frame, 1);
    tiles << t;
  }
}

// Brings the tiles in line with the given state and animates the borders, 2.2 wide for the chosen
// tile and 1.0 for the others. It does not call back to the owner.
void DesignPicker::show(const QString &chosen, const QString &saved, const QColor &colour) {
  const bool changed = chosen != chosenKey;
  chosenKey = chosen;
  for (Tile &t : tiles) {
    t.picture->setColour(colour);
    t.mark->setText(t.key == saved ? u"Default"_s : u" "_s);
    t.mark->setStyleSheet(t.key == saved ? u"color: %1;"_s.arg(kit::theme().colors.primary.name()) : QString());
    const qreal goal = t.key == chosen ? 2.2 : 1.0;
    // A running animation is left alone when the choice is the same, so a profile update in the
    // middle does not restart it.
    if (changed || t.animation->state() != QAbstractAnimation::Running) {
      t.animation->stop();
      t.animation->setStartValue(t.border);
      t.animation->setEndValue(goal);
      // With equal ends there would be no change of value to report, and the border's style would
      // not be written. The tiny offset forces one and cannot be seen, as 2.1999 is written as
      // 2.2.
      if (t.border == goal) {
        t.animation->setStartValue(goal - 0.0001);
      }
      t.animation->start();
    }
  }
}

QWidget *DesignPicker::tile(const QString &design) const {
  for (const Tile &t : tiles)
    if (t.key == design) return t.frame;
  return nullptr;
}

qreal DesignPicker::borderOf(const QString &design) const {
  for (const Tile &t : tiles)
    if (t.key == design) return t.border;
  return 0;
}

QString DesignPicker::defaultMarkOf(const QString &design) const {
  for (const Tile &t : tiles)
    if (t.key == design) return t.mark->text().trimmed();
  return {};
}

// Turns a mouse release on a tile into a choice and consumes the event. The new look comes when
// the owner calls show.
bool DesignPicker::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease)
    for (const Tile &t : tiles)
      if (t.frame == watched) {
        if (choose) choose(t.key);
        return true;
      }
  return QWidget::eventFilter(watched, event);
}

// ---- the letterhead tab ----

LetterheadTab::LetterheadTab(const BrandKitService *service, QWidget *parent) : BrandKitTab(service, parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  column->addWidget(businessText(u"Choose a design"_s, 18, true, this));
  column->addWidget(businessText(u"Your name, logo, colour, contacts and RC number, with the Talvik verified badge once your business is "
                                 u"verified. Edit those in Business details."_s,
                                 13, false, this));
  designs = new DesignPicker([this](const QString &key) { choose(key); }, this);
  column->addWidget(designs);
  addMakeButton(column, u"Make my letterhead"_s, u"letterheadMake"_s, [this] {
    // Copied at the press, so picking another design while the request is being made does not
    // alter it.
    const QString chosen = design;
    startProducing([this, chosen] { return this->service->render(chosen, u"letterhead"_s, kit::Map{}); });
  });
  defaultBtn = new QPushButton(this);
  defaultBtn->setObjectName(u"letterheadDefault"_s);
  kit::setButtonVariant(defaultBtn, kit::ButtonVariant::Outlined);
  defaultBtn->setMinimumHeight(46);
  connect(defaultBtn, &QPushButton::clicked, this, [this] { kit::detach(makeDefault(), "LetterheadTab.makeDefault"); });
  column->addWidget(defaultBtn);
  addResultPlace(column);
  column->addStretch(1);
  refresh();
}

void LetterheadTab::showProfile(const QString &savedDesign, bool saved_, const QString &brandColourText) {
  saved = savedDesign;
  defaultSaved = saved_;
  colourText = brandColourText;
  // Until the user picks a tile the selection follows the profile. After that, later snapshots
  // update the default mark and the colour but leave the choice alone.
  if (!designTaken) design = savedDesign;
  refresh();
}

void LetterheadTab::choose(const QString &key) {
  designTaken = true;
  design = key;
  refresh();
}

void LetterheadTab::refresh() {
  // Before the first profile there is no choice yet, and the saved design stands in, itself
  // possibly empty while the tab is being built.
  if (design.isEmpty()) design = saved;
  designs->show(design, saved, brandKitColour(colourText));
  const QString name = brandKitDesignName(design);
  // Matching the saved key is not enough, as that key may be the fallback: with nothing stored,
  // tide is selected and the button still reads Make Tide my default.
  const bool isDefault = defaultSaved && design == saved;
  defaultBtn->setText(isDefault ? u"%1 is your default"_s.arg(name) : u"Make %1 my default"_s.arg(name));
  const QColor ink = isDefault ? kit::theme().colors.outline : kit::theme().colors.primary;
  defaultBtn->setIcon(kit::Icons::icon(isDefault ? u"check"_s : u"star_border"_s, ink, 20));
  defaultBtn->setEnabled(!isDefault && !saving);
}

// Stores the chosen design on the server. It does not set saved itself; the button turns to its
// default state when showProfile brings the new value.
kit::Task<void> LetterheadTab::makeDefault() {
  if (saving) co_return;
  kit::Alive alive(this);
  // Taken before the wait, so the message names the design that was sent even if another tile has
  // been picked since.
  const QString chosen = design, name = brandKitDesignName(chosen);
  saving = true;
  refresh();
  try {
    auto saving_ = service->setDefaultDesign(chosen);
    co_await saving_;
    if (alive) ErrorHandler::success(this, u"%1 is now your letterhead everywhere."_s.arg(name));
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save that."_s});
  }
  // Success and failure both come through here to free the button, but only if the tab still
  // exists.
  if (!alive) co_return;
  saving = false;
  refresh();
}
