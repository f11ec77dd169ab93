/*
 * Stacks a strip of pills over the wrapped field and, once asked for, the Adlam keyboard below it.
 * Three inputs decide what shows: the user's preference, whether focus is inside the field, and
 * keyboardShown; a change to one of them ends in rebuild(), which works out the visibility afresh.
 * Edits by the keyboard and the translation go through the shared controller and then through
 * edited(), so that the host hears of them as typing. Translation runs as a detached task that may
 * outlive the widget.
 */
#include "app/common/adlam/adlam_input.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/adlam/adlam_preference.h"
#include "app/common/adlam/translation_service.h"
#include "app/common/adlam/script_direction.h"
#include "app/common/text/text_field_controller.h"
#include "app/common/adlam/adlam_keyboard.h"
#include "kit/task.h"
#include "kit/ui/snack_bars.h"

namespace {

QPushButton *pill(const QString &text, const QString &spoken, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setFocusPolicy(Qt::NoFocus);  // a tap on a pill must not take focus from the field
  b->setAccessibleName(spoken);
  b->setCursor(Qt::PointingHandCursor);
  // The style sheet below selects by this name, so the two must change together.
  b->setObjectName(QStringLiteral("adlamPill"));
  b->setStyleSheet(QStringLiteral(
      "QPushButton#adlamPill { border-radius: 14px; padding: 4px 12px; color: white;"
      " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #0B4F9C, stop:1 #00A6D6); }"));
  return b;
}

// Walks up the parents from w, so a widget counts as inside itself. A null w, which is what focus
// leaving the application gives, is inside nothing.
bool inside(const QWidget *w, const QWidget *ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

}  // namespace

AdlamInput::AdlamInput(app::TextFieldController *c, QWidget *fieldWidget, QWidget *parent)
    : QWidget(parent), controller(c) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  strip = new QWidget(this);
  auto *row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 6);
  row->setSpacing(6);
  row->addStretch(1);  // the pills sit at the end side of the line
  translateButton = pill(QStringLiteral("English \u2192 \U0001E900"), QStringLiteral("Translate what you wrote into AdLaM"), strip);
  adlamButton = pill(QStringLiteral("\U0001E900 AdLaM"), QStringLiteral("Switch to the AdLaM keyboard"), strip);
  row->addWidget(translateButton);
  row->addWidget(adlamButton);
  column->addWidget(strip);

  direction = new app::AutoDirection(c, fieldWidget, this);
  column->addWidget(direction);

  connect(adlamButton, &QPushButton::clicked, this, &AdlamInput::showOwnKeyboard);
  connect(translateButton, &QPushButton::clicked, this, &AdlamInput::translateToAdlam);
  if (controller) connect(controller, &app::TextFieldController::valueChanged, this, &AdlamInput::updateTranslatePill);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { onFocusChanged(now); });

  AdlamPreference &preference = AdlamPreference::instance();
  preference.ensureStarted();
  connect(&preference.enabled(), &kit::ChangeNotifier::changed, this, &AdlamInput::rebuild);
  // focusChanged reports only later moves, so a field that already has focus is picked up here,
  // before the first rebuild() reads the flag.
  hasFocusInside = inside(QApplication::focusWidget(), direction);
  rebuild();
}

AdlamInput::~AdlamInput() {
  // The field is destroyed after this body with its focus, which would call back into a half-gone input.
  disconnect(qApp, nullptr, this, nullptr);
}

QWidget *AdlamInput::field() const { return direction->field(); }

app::AdlamKeyboard *AdlamInput::keyboard() const { return adlamKeyboard; }

// The strip needs focus, but the keyboard does not, because opening it takes focus away from the
// field. The keyboard is built on first use and afterwards only hidden, so it keeps its state
// between openings. If the preference goes off while the keyboard is open, both are hidden but
// keyboardShown stays set, and the keyboard returns when the preference does.
void AdlamInput::rebuild() {
  const bool on = AdlamPreference::instance().enabled().value();
  strip->setVisible(on && hasFocusInside && !keyboardShown);
  if (on && keyboardShown && !adlamKeyboard) {
    adlamKeyboard = new app::AdlamKeyboard(
        controller, [this] { backToPhoneKeyboard(); }, [this](const QString &t) { edited(t); }, this);
    static_cast<QVBoxLayout *>(layout())->addSpacing(8);
    layout()->addWidget(adlamKeyboard);
  }
  if (adlamKeyboard) adlamKeyboard->setVisible(on && keyboardShown);
  updateTranslatePill();
}

// Runs on each change of the controller's value as well as from rebuild(), since the text alone
// decides whether this pill applies. A hidden strip still hides it, whatever is set here.
void AdlamInput::updateTranslatePill() {
  const QString text = controller ? controller->text() : QString();
  const bool applies = TranslationService::directionFor(text, true) == TranslateTo::adlam;
  translateButton->setVisible(applies);
  translateButton->setText(isTranslating ? QStringLiteral("Translating\u2026") : QStringLiteral("English \u2192 \U0001E900"));
}

// Called for focus moves in the whole application; only one that crosses the edge of the field's
// wrapper matters. A move between two widgets inside it returns early, so it does not close the
// keyboard.
void AdlamInput::onFocusChanged(QWidget *now) {
  const bool in = inside(now, direction);
  if (in == hasFocusInside) return;
  hasFocusInside = in;
  // Tapping into the field brings the system keyboard back and hides the Adlam one.
  if (in) keyboardShown = false;
  rebuild();
}

// Clearing focus comes back through onFocusChanged(nullptr), which sets hasFocusInside to false
// but leaves keyboardShown alone, so the keyboard stays open. Only focus coming in closes it.
void AdlamInput::showOwnKeyboard() {
  keyboardShown = true;
  rebuild();
  if (QWidget *f = field()) {
    if (QWidget *focus = QApplication::focusWidget(); focus && inside(focus, f)) focus->clearFocus();
  }
}

// After rebuild() both strip and keyboard are hidden, as the field has no focus yet. Setting focus
// on the editor then runs onFocusChanged(), which brings the strip back.
void AdlamInput::backToPhoneKeyboard() {
  keyboardShown = false;
  rebuild();
  if (QWidget *f = field()) {
    QWidget *editor = f->findChild<QLineEdit *>();
    if (!editor) editor = f->findChild<QPlainTextEdit *>();
    // findChild looks at descendants only, so a field that is itself the editor is matched here,
    // and it wins over an editor found within it.
    if (qobject_cast<QLineEdit *>(f) || qobject_cast<QPlainTextEdit *>(f)) editor = f;
    if (editor) editor->setFocus(Qt::OtherFocusReason);
  }
}

void AdlamInput::edited(const QString &text) {
  // A line edit tells its host of typing through textEdited, which a programmatic change never emits; a
  // multi-line editor has only textChanged, which the change has already emitted.
  QWidget *f = field();
  if (!f) return;
  auto *line = qobject_cast<QLineEdit *>(f);
  if (!line) line = f->findChild<QLineEdit *>();
  if (line) emit line->textEdited(text);
}

void AdlamInput::translateToAdlam() {
  // One translation at a time: a second tap while the first is waiting does nothing.
  if (isTranslating || !controller) return;
  const QString earlier = controller->text();
  if (earlier.trimmed().isEmpty()) return;
  isTranslating = true;
  updateTranslatePill();
  QPointer<AdlamInput> alive(this);
  // The lambda captures nothing and takes its values as parameters, because the closure is gone
  // when this method returns while the coroutine may still be suspended. Parameters are kept in
  // the coroutine's own frame.
  auto run = [](QPointer<AdlamInput> self, QString before) -> kit::Task<void> {
    try {
      auto ask = TranslationService::instance().translate(before, TranslateTo::adlam, TranslateKind::compose);
      const QString answer = co_await std::move(ask);
      // The widget may have been destroyed during the wait, so self is checked again after it. A
      // blank answer leaves the text as it is and shows no notice.
      if (self && !answer.trimmed().isEmpty() && self->controller) {
        self->controller->setText(answer);
        self->edited(answer);
        if (kit::SnackBars *bars = kit::SnackBars::of(self)) {
          bars->hideCurrent();
          kit::SnackBarData notice;
          notice.text = QStringLiteral("Translated to AdLaM. Read it over before sending.");
          notice.actionLabel = QStringLiteral("Undo");
          QPointer<AdlamInput> target = self;
          // The notice can outlast the input, so it holds a guarded pointer. Undo also calls
          // edited(), or the host would keep the translated text.
          notice.onAction = [target, before] {
            if (!target || !target->controller) return;
            target->controller->setText(before);
            target->edited(before);
          };
          notice.duration = std::chrono::milliseconds(0);  // stays until dismissed, used or replaced
          bars->show(notice);
        }
      }
    } catch (...) {
      if (self) {
        if (kit::SnackBars *bars = kit::SnackBars::of(self)) {
          kit::SnackBarData notice;
          notice.text = QStringLiteral("Could not translate this right now. Try again.");
          notice.duration = std::chrono::milliseconds(4000);
          bars->show(notice);
        }
      }
    }
    // Placed after the catch so that success, a blank answer and a failure all make the pill
    // usable again.
    if (self) {
      self->isTranslating = false;
      self->updateTranslatePill();
    }
  };
  auto task = run(alive, earlier);
  kit::detach(std::move(task), QStringLiteral("AdlamInput.translateToAdlam"));
}
