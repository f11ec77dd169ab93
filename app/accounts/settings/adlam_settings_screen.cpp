/*
 * Builds a settings page that turns AdLaM support on or off, sets automatic translation and offers
 * a letter pad for trying the script. The users/{uid} document is the source of truth for the main
 * switch: a click starts a write, and the snapshot listener brings the new value back through
 * showDocumentValue, which also swaps the two lower parts. Automatic translation goes through the
 * shared TranslationService instead. Pad keys, delete and copy all work on one text controller, in
 * UTF-16 positions. The constructor builds every widget before it shows a value or starts
 * listening, because both touch those widgets.
 */
#include "app/accounts/settings/adlam_settings_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "app/common/text/scaled_font.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/text/text_field_controller.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/clock.h"
#include "kit/ui/controls.h"
#include "kit/ui/motion.h"

namespace {

const QColor lightBrandBlue{0xFF00A6D6};

// AdLaM letters lie above U+FFFF, so the returned string holds two UTF-16 units for one letter:
// U+1E900 becomes D83A DD00. Code that moves a caret past it must count size(), not letters.
QString codePoint(char32_t cp) { return QString::fromUcs4(&cp, 1); }

// The header's background: a navy-to-blue gradient with two waves drifting in opposite directions.
class WaterHeader : public QWidget {
 public:
  explicit WaterHeader(QWidget *parent) : QWidget(parent) {
    setFixedHeight(210);
    setObjectName(QStringLiteral("waterHeader"));
    // With motion turned off no animation is created, and the waves stand still at the initial
    // phase of 0.25.
    if (kit::Motion::enabled()) {
      animation = new QVariantAnimation(this);
      animation->setStartValue(0.0);
      animation->setEndValue(1.0);
      animation->setDuration(7000);
      // Loops without end. The jump from 1 back to 0 does not show, since the phase is multiplied
      // by a full turn inside the sine.
      animation->setLoopCount(-1);
      connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const double next = v.toDouble();
        if (next == t) return;  // repaint only when the phase moves
        t = next;
        update();
      });
      animation->start();
    }
  }
  double phase() const { return t; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xFF031A3D));
    g.setColorAt(0.55, QColor(0xFF0B3B7A));
    g.setColorAt(1, QColor(0xFF1565C0));
    p.fillRect(rect(), g);
    wave(p, 44, 9, +1, 0.28);
    wave(p, 30, 7, -1, 0.40);

    QFont big = font();
    big.setPointSizeF(44 * 0.75);
    big.setBold(true);
    p.setFont(big);
    // At the fixed height of 210 the word's box starts at y = 71 and its bottom() is 130, so the
    // small line below starts at 132.
    const QRect word(0, height() / 2 - 34, width(), 60);
    p.setPen(QColor(0, 0, 0, 60));
    // The same word in faint black, two pixels lower, is the shadow; it has to be drawn before the
    // white one.
    p.drawText(word.translated(0, 2), Qt::AlignCenter, QStringLiteral("𞤀𞤣𞤤𞤢𞤥"));
    p.setPen(Qt::white);
    p.drawText(word, Qt::AlignCenter, QStringLiteral("𞤀𞤣𞤤𞤢𞤥"));
    QFont small = font();
    p.setFont(small);
    p.drawText(QRect(0, word.bottom() + 2, width(), 24), Qt::AlignCenter, QStringLiteral("AdLaM \u00B7 Fulfulde / Pulaar"));
    QFont title = font();
    title.setBold(true);
    title = scaledFont(title, 1.4);
    p.setFont(title);
    p.drawText(QRect(16, 12, width() - 32, 32), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("AdLaM"));
  }

 private:
  // Fills the area under one full sine period stretched over the width, so both edges stand at the
  // same height. The base is measured up from the bottom: with height 210, base 44, amplitude 9,
  // phase 0.25 and direction +1, the left edge is at 210 - 44 + 9 = 175. The sign of direction
  // decides which way the crest travels as the phase grows.
  void wave(QPainter &p, double base, double amplitude, int direction, double opacity) {
    const double w = width(), h = height();
    QPainterPath path;
    path.moveTo(0, h);
    for (double x = 0;; x += 4) {
      // Clamping puts the last point exactly on the right edge even when the width is no multiple
      // of 4: a width of 10 gives x = 0, 4, 8, 10.
      const double cx = std::min(x, w);
      path.lineTo(cx, h - base + amplitude * std::sin(2 * M_PI * cx / w + 2 * M_PI * t * direction));
      if (cx >= w) break;
    }
    path.lineTo(w, h);
    path.closeSubpath();
    QColor fill = lightBrandBlue;
    fill.setAlphaF(opacity);
    p.fillPath(path, fill);
  }

  QVariantAnimation *animation = nullptr;
  double t = 0.25;
};

// Returns the card for the caller to place and hands back its layout through inner, which must not
// be null. The constructor passes the same pointer for each card, so it refers to the latest one.
QWidget *card(QWidget *parent, QVBoxLayout **inner) {
  auto *c = new QWidget(parent);
  c->setObjectName(QStringLiteral("adlamCard"));
  c->setAttribute(Qt::WA_StyledBackground);
  // The object name in the selector keeps the tint and the rounded corners off the widgets inside
  // the card.
  c->setStyleSheet(QStringLiteral("QWidget#adlamCard { background: rgba(0, 166, 214, 20); border-radius: 16px; }"));
  *inner = new QVBoxLayout(c);
  (*inner)->setContentsMargins(16, 14, 16, 14);
  return c;
}

QLabel *line(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

// Keys laid out right to left in wrapping lines.
class LetterPad : public QWidget {
 public:
  explicit LetterPad(QWidget *parent) : QWidget(parent) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return place(w, false); }
  QSize sizeHint() const override { return {8 * keyW, heightForWidth(8 * keyW)}; }
  static constexpr int keyW = 42, keyH = 44, gap = 4;

 protected:
  void resizeEvent(QResizeEvent *) override { place(width(), true); }

 private:
  // Measuring and placing share this one walk, so the height reported for a width matches the
  // layout at that width. x is the right edge of the next key. At width 336 it runs 336, 290 and
  // so on down to 60, which fits seven keys; at 14 the eighth wraps. Eight keys then need 48 + 44
  // = 92 pixels, and no keys need 0.
  int place(int w, bool move) const {
    const auto keys = findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    int x = w, y = 0;
    for (QAbstractButton *k : keys) {
      // The second test stops a wrap at the start of a line, so a pad narrower than one key still
      // gets one key per line without an empty first line.
      if (x - keyW < 0 && x != w) {
        x = w;
        y += keyH + gap;
      }
      if (move) k->setGeometry(x - keyW, y, keyW, keyH);
      x -= keyW + gap;
    }
    return keys.isEmpty() ? 0 : y + keyH;
  }
};

}  // namespace

AdlamSettingsScreen::AdlamSettingsScreen(QWidget *parent) : QWidget(parent) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  header = new WaterHeader(this);
  outer->addWidget(header);

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *body = new QWidget(scroll);
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(12);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // Card one: Adlam on or off, as the user's document says.
  QVBoxLayout *in = nullptr;
  column->addWidget(card(body, &in));
  enabledSwitch = new QCheckBox(QStringLiteral("I read and write AdLaM"));
  in->addWidget(enabledSwitch);
  in->addWidget(line(QStringLiteral("Talvik shows AdLaM from right to left wherever you write it - chats, posts, comments "
                                    "and statuses - and finds names written in it."),
                     body));
  // Listens to clicked, which setChecked does not emit, so values arriving from the document never
  // start a write.
  connect(enabledSwitch, &QCheckBox::clicked, this, [this](bool wanted) {
    // The switch follows the document, not the click: put it back until the write shows.
    showDocumentValue(enabledInDocument);
    setAdlamEnabled(wanted);
  });

  // Card two: automatic translation.
  column->addWidget(card(body, &in));
  TranslationService &translation = TranslationService::instance();
  translation.ensureLoaded();
  translateSwitch = new QCheckBox(QStringLiteral("Translate automatically"));
  // Set before toggled is connected, so showing the stored choice does not write it back.
  translateSwitch->setChecked(translation.autoTranslate().value());
  in->addWidget(translateSwitch);
  translateLine = line(QString(), body);
  in->addWidget(translateLine);
  connect(translateSwitch, &QCheckBox::toggled, this, [](bool on) { TranslationService::instance().setAutoTranslate(on); });
  connect(&translation.autoTranslate(), &kit::ChangeNotifier::changed, this, [this] {
    // Without the blocker, a change coming from the service would go out again through toggled.
    QSignalBlocker block(translateSwitch);
    translateSwitch->setChecked(TranslationService::instance().autoTranslate().value());
  });

  // What follows the cards: the guide and the pad when on, one line when off.
  onPart = new QWidget(body);
  auto *onColumn = new QVBoxLayout(onPart);
  onColumn->setContentsMargins(0, 0, 0, 0);
  onColumn->setSpacing(12);
  onColumn->addWidget(card(onPart, &in));
  auto *guideRow = new QHBoxLayout;
  guideRow->setSpacing(8);
  auto *guideIcon = new QLabel(onPart);
  kit::Icons::showThemed(guideIcon, QStringLiteral("keyboard"), &kit::ColorScheme::primary, 22);
  guideRow->addWidget(guideIcon);
  auto *guideTitle = line(QStringLiteral("Your AdLaM keyboard"), onPart);
  QFont bold = guideTitle->font();
  bold.setBold(true);
  guideTitle->setFont(bold);
  guideRow->addWidget(guideTitle, 1);
  in->addLayout(guideRow);
  const QStringList steps = {
      QStringLiteral("Tap into any message box in Talvik - a chat, a post, a comment, Kesu."),
      QStringLiteral("Tap the blue \U0001E900 AdLaM button above it: Talvik's AdLaM keyboard opens. ABC brings your usual "
                     "keyboard back."),
      QStringLiteral("Or your computer's own: on Windows add the language \"Fulah (Adlam)\" (switch with Windows key + "
                     "Space); on a Mac add the Adlam input source in Keyboard settings.")};
  for (int i = 0; i < steps.size(); ++i) {
    auto *row = new QHBoxLayout;
    auto *badge = new QLabel(QString::number(i + 1), onPart);
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: #0B4F9C; color: white; border-radius: 11px;"));
    row->addWidget(badge, 0, Qt::AlignTop);
    row->addWidget(line(steps[i], onPart), 1);
    in->addLayout(row);
  }

  onColumn->addWidget(card(onPart, &in));
  auto *tryTitle = line(QStringLiteral("Write in AdLaM"), onPart);
  tryTitle->setFont(bold);
  in->addWidget(tryTitle);
  tryIt = new QPlainTextEdit(onPart);
  tryIt->setPlaceholderText(QStringLiteral("Type or tap the letters below"));
  QFont big = tryIt->font();
  big.setPointSize(20);
  tryIt->setFont(big);
  // The editor's height follows the enlarged font: with a line spacing of 30 it ranges from 76 to
  // 136 pixels.
  const int lineHeight = QFontMetrics(big).lineSpacing();
  tryIt->setMinimumHeight(2 * lineHeight + 16);
  tryIt->setMaximumHeight(4 * lineHeight + 16);
  tryItController = new app::TextFieldController(tryIt, this);
  in->addWidget(new app::AutoDirection(tryItController, tryIt, onPart));
  pad = new LetterPad(onPart);
  in->addWidget(pad);
  auto *tools = new QHBoxLayout;
  capitalsChip = new kit::Chip(QStringLiteral("Capitals"), onPart);
  capitalsChip->setCheckable(true);
  connect(capitalsChip, &QAbstractButton::clicked, this, [this] {
    capitalsOn = !capitalsOn;
    capitalsChip->setSelected(capitalsOn);
    rebuildPad();
  });
  auto *del = new QToolButton(onPart);
  kit::Icons::showThemed(del, {QStringLiteral("backspace"), &kit::ColorScheme::onSurface, 20});
  del->setToolTip(QStringLiteral("Delete a letter"));
  del->setAccessibleName(QStringLiteral("Delete a letter"));
  connect(del, &QToolButton::clicked, this, &AdlamSettingsScreen::backspace);
  auto *copyButton = new QPushButton(QStringLiteral("Copy"), onPart);
  copyButton->setDefault(true);
  connect(copyButton, &QPushButton::clicked, this, &AdlamSettingsScreen::copy);
  tools->addWidget(capitalsChip);
  tools->addWidget(del);
  tools->addStretch(1);
  tools->addWidget(copyButton);
  in->addLayout(tools);
  column->addWidget(onPart);

  offPart = line(QStringLiteral("Turn it on to see how to add AdLaM to your keyboard, and to write AdLaM in Talvik right away."), body);
  column->addWidget(offPart);
  column->addStretch(1);

  rebuildPad();
  // The page starts as off and stays so until a snapshot says otherwise, which includes having no
  // signed-in user or no Firestore.
  showDocumentValue(false);

  const QString uid = AppCloud::currentUid();
  if (cloud::Firestore *db = AppCloud::firestore(); db && !uid.isEmpty()) {
    me = db->collection(QStringLiteral("users")).doc(uid).snapshots().listen(
        this,
        [this](const cloud::DocumentSnapshot &snap) {
          // A missing field, or one that is not a boolean, counts as off.
          showDocumentValue(snap.get(QStringLiteral("adlamEnabled")).optBool().value_or(false));
        },
        [](std::exception_ptr) {});
  }
}

AdlamSettingsScreen::~AdlamSettingsScreen() = default;

// The cast relies on the constructor, which puts a WaterHeader into header.
double AdlamSettingsScreen::wavePhase() const { return static_cast<WaterHeader *>(header)->phase(); }

// Brings the switch, the lower parts and the translation text in line with one value, and
// remembers it so that a click can be undone on screen.
void AdlamSettingsScreen::showDocumentValue(bool on) {
  enabledInDocument = on;
  {
    QSignalBlocker block(enabledSwitch);
    enabledSwitch->setChecked(on);
  }
  // A snapshot can arrive while a write is still running; the switch must stay locked then.
  enabledSwitch->setEnabled(!isSaving);
  onPart->setVisible(on);
  offPart->setVisible(!on);
  translateLine->setText(
      on ? QStringLiteral("AdLaM posts, comments and messages appear with English underneath, and English ones with AdLaM "
                          "underneath. Off: tap \"Translate\" when you want it.")
         : QStringLiteral("AdLaM posts, comments and messages appear with English underneath. Off: tap \"Translate\" "
                          "under any AdLaM text when you want it."));
}

void AdlamSettingsScreen::setAdlamEnabled(bool value) {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // One write at a time. Returning here leaves the switch on the document's value, because the
  // click handler has already put it back.
  if (uid.isEmpty() || !db || isSaving) return;
  isSaving = true;
  enabledSwitch->setEnabled(false);
  // The lambda captures nothing on purpose: its parameters are copied into the coroutine frame,
  // while captures would die with the lambda when this function returns.
  auto run = [](QPointer<AdlamSettingsScreen> self, cloud::DocumentReference ref, bool on) -> kit::Task<void> {
    std::exception_ptr failure;
    try {
      kit::Map data;
      data.insert(QStringLiteral("adlamEnabled"), on);
      // Merging changes this field alone and keeps the rest of the user's document.
      auto write = ref.set(data, cloud::SetOptions::mergeAll());
      co_await std::move(write);
    } catch (...) {
      failure = std::current_exception();
    }
    // The screen may have been closed during the write, so nothing of it may be touched before
    // this check.
    if (!self) co_return;
    if (failure) {
      ShowOptions options;
      options.message = QStringLiteral("Could not save this setting.");
      ErrorHandler::show(self, failure, options);
    }
    // Success and failure both unlock the switch. A failure needs no rollback, as the switch was
    // never moved to the wanted value.
    self->isSaving = false;
    self->enabledSwitch->setEnabled(true);
  };
  auto task = run(QPointer<AdlamSettingsScreen>(this), db->collection(QStringLiteral("users")).doc(uid), value);
  kit::detach(std::move(task), QStringLiteral("AdlamSettingsScreen.setEnabled"));
}

void AdlamSettingsScreen::rebuildPad() {
  // The old keys are deleted at once, not later, so the layout pass below finds only the new ones.
  // This must not be called from a pad key's own click.
  qDeleteAll(pad->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly));
  QStringList keys;
  // Letters are reached by counting up from the first one of the chosen case, so each case has to
  // be a contiguous run in the same order.
  const char32_t first = capitalsOn ? app::adlam::capitalAlif : app::adlam::smallAlif;
  for (int i = 0; i < app::adlam::letterCount; ++i) keys << codePoint(first + char32_t(i));
  for (int i = 0; i < 10; ++i) keys << codePoint(app::adlam::digitZero + char32_t(i));
  keys << QStringLiteral(" ");
  for (const QString &k : keys) {
    auto *b = new QToolButton(pad);
    const bool space = k == QStringLiteral(" ");
    // The space key shows a visible mark but inserts a plain space, since the click handler
    // captures k and not the label.
    b->setText(space ? QStringLiteral("\u2423") : k);
    b->setAccessibleName(space ? QStringLiteral("Space") : k);
    // Tapping a key must not take the focus from the editor.
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setPointSize(20);
    b->setFont(f);
    connect(b, &QToolButton::clicked, this, [this, k] { insertText(k); });
    // Children added to a parent that is already visible stay hidden until shown.
    b->show();
  }
  pad->updateGeometry();
  // Swapping keys need not change the pad's size, so Qt might send no resize event and the new
  // keys would stay unplaced. This one runs the layout directly.
  QResizeEvent relayout(pad->size(), pad->size());
  QCoreApplication::sendEvent(pad, &relayout);
}

// Replaces the selection, or inserts at the caret, and puts the caret after the new text. With the
// caret at 1, a letter of two units moves it to 3.
void AdlamSettingsScreen::insertText(const QString &s) {
  const QString text = tryItController->text();
  int start = tryItController->selectionStart();
  int end = tryItController->selectionEnd();
  // A negative position means there is no usable selection, so the text is appended.
  if (start < 0 || end < 0) start = end = int(text.size());
  const QString next = text.left(start) + s + text.mid(end);
  tryItController->setValue(next, start + int(s.size()));
}

void AdlamSettingsScreen::backspace() {
  const QString text = tryItController->text();
  if (text.isEmpty()) return;
  int end = tryItController->selectionEnd();
  if (end < 0) end = int(text.size());
  if (end == 0) return;
  int units = 1;
  // A letter stored as a surrogate pair goes as a whole; removing one unit would leave a broken
  // half. With the caret at 2 after one AdLaM letter, at becomes 0, while after a space just one
  // unit goes.
  if (end >= 2 && text[end - 1].isLowSurrogate() && text[end - 2].isHighSurrogate()) units = 2;
  const int at = end - units;
  tryItController->setValue(text.left(at) + text.mid(end), at);
}

void AdlamSettingsScreen::copy() {
  const QString text = tryItController->text();
  // Text of nothing but white space is not copied; other text keeps its outer spaces, as the
  // trimmed form serves just for this test.
  if (text.trimmed().isEmpty()) return;
  if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(text);
  ErrorHandler::success(this, QStringLiteral("Copied. Paste it into any chat or post."));
}
