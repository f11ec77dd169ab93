/*
 * Builds a paged introduction and runs one completion callback when it is finished or skipped. The
 * page view is the source of truth for the position: the button and the keys only ask it to move,
 * and its pageChanged signal brings the dots, button text and step line up to date through
 * setCurrent. Both ways out report their own funnel event and then meet in complete, which runs
 * the callback as a coroutine, lets one run go at a time and shows a failure on the screen. The
 * page widgets and step dots are built by helpers private to the file.
 */
#include "app/accounts/signin/onboarding_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/page_view.h"
#include "kit/ui/theme.h"

namespace {

struct PageData {
  QString symbol;  // a Material icon name
  QString title;
  QString body;
};

// The array is sized by pageCount, which also drives the dots, the step line and the last-page
// test. A new page therefore needs both an entry here and a higher pageCount: an extra entry alone
// does not compile, and a higher count alone leaves an empty page at the end.
const PageData pageData[OnboardingScreen::pageCount] = {
    {QStringLiteral("chat_bubble"), QStringLiteral("Chat with your people"),
     QStringLiteral("Start private and group conversations with presence, replies, reactions, and starred messages "
                    "ready from day one.")},
    {QStringLiteral("account_balance_wallet"), QStringLiteral("Pay inside the conversation"),
     QStringLiteral("Send money, request payments, split bills, and review receipts without leaving the chat flow.")},
    {QStringLiteral("verified_user"), QStringLiteral("Stay in control"),
     QStringLiteral("Use app lock, two-step sign-in, privacy controls, and reporting tools to keep your account "
                    "protected.")},
};

// Returns a page without a parent, so the caller has to hand it to an owner. The font is taken
// from the theme once, while the page is built.
QWidget *buildPage(const PageData &data) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setAlignment(Qt::AlignCenter);
  auto *tile = new QLabel;
  tile->setObjectName(QStringLiteral("onboardingSymbol"));
  tile->setAccessibleName(data.title);
  tile->setFixedSize(120, 120);
  kit::setThemedBackground(tile, &kit::ColorScheme::primaryContainer, QStringLiteral(" border-radius: 32px;"));
  kit::Icons::showThemed(tile, data.symbol, &kit::ColorScheme::primary, 56);
  column->addWidget(tile, 0, Qt::AlignHCenter);
  column->addSpacing(28);
  auto *title = new QLabel(data.title);
  title->setObjectName(QStringLiteral("onboardingTitle"));
  title->setAlignment(Qt::AlignCenter);
  // One line: a wrapped label centred in its column is given the height of its unwrapped text and
  // cuts the second line off.
  title->setFont(theme.font(theme.text.headlineSmall));
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addSpacing(12);
  auto *body = new QLabel(data.body);
  body->setAlignment(Qt::AlignCenter);
  body->setWordWrap(true);
  body->setMaximumWidth(420);
  kit::setThemedColor(body, &kit::ColorScheme::onSurfaceVariant);
  // Centred between stretches rather than by alignment, which keeps the wrapped text's full height.
  auto *bodyRow = new QHBoxLayout;
  // The stretch factors 1, 100 and 1 give the text nearly the whole row until its maximum width
  // stops it. In a row 408 wide it gets about 400; in one 1000 wide it stays at 420 and the two
  // sides share the rest.
  bodyRow->addStretch(1);
  bodyRow->addWidget(body, 100);
  bodyRow->addStretch(1);
  // The body label gets its parent here: bodyRow belonged to no widget when the label was added to
  // it.
  column->addLayout(bodyRow);
  return page;
}

// One step dot: a wide pill when current.
class StepDot : public QWidget {
 public:
  StepDot(int number, QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Onboarding step %1 of %2").arg(number).arg(OnboardingScreen::pageCount));
    setFixedSize(8, 8);
  }
  // Starts from the width the dot has now, so a change in the middle of an earlier one does not
  // jump back. Going from the first page to the second takes dot one from 28 to 8 and dot two from
  // 8 to 28, while dot three stays at 8.
  void setCurrent(bool on) {
    selected = on;
    const int width = on ? 28 : 8;
    if (kit::Motion::enabled()) {
      auto *grow = new QPropertyAnimation(this, "minimumWidth", this);
      grow->setDuration(160);
      grow->setStartValue(this->width());
      grow->setEndValue(width);
      // The animated property moves only the minimum width; fixing the width at each step moves
      // the maximum along with it, which would otherwise hold the dot at its old size.
      connect(grow, &QPropertyAnimation::valueChanged, this, [this](const QVariant &v) { setFixedWidth(v.toInt()); });
      grow->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      setFixedWidth(width);
    }
    // The colour depends on the selection as well, so a repaint is requested even when the width
    // stays the same.
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    const auto &colors = kit::ThemeHost::instance()->theme().colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? colors.primary : colors.outline);
    // A radius of 4 is half the height of 8, which makes the narrow dot a circle and the wide one
    // a pill.
    p.drawRoundedRect(rect(), 4, 4);
  }

 private:
  bool selected = false;
};

}  // namespace

OnboardingScreen::OnboardingScreen(std::function<kit::Task<void>()> complete, SignupFunnelHooks hooks, QWidget *parent)
    : QWidget(parent), onComplete(std::move(complete)), funnel(std::move(hooks)) {
  SignupFunnelHooks::call(funnel.opened);
  SignupFunnelHooks::call(funnel.introSeen);
  setFocusPolicy(Qt::StrongFocus);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 24);

  auto *skipButton = new QPushButton(QStringLiteral("Skip"));
  skipButton->setFlat(true);
  // Neither button takes focus, so the keyboard stays with the screen and keyPressEvent sees
  // Return and the right arrow.
  skipButton->setFocusPolicy(Qt::NoFocus);
  kit::setButtonVariant(skipButton, kit::ButtonVariant::Text);
  connect(skipButton, &QPushButton::clicked, this, [this] { skip(); });
  column->addWidget(skipButton, 0, Qt::AlignRight);

  pages = new kit::PageView;
  for (const auto &data : pageData) pages->addPage(buildPage(data));
  connect(pages, &kit::PageView::pageChanged, this, [this](int index) { setCurrent(index); });
  column->addWidget(pages, 1);

  auto *dotRow = new QHBoxLayout;
  dotRow->setAlignment(Qt::AlignCenter);
  dotRow->setSpacing(8);
  for (int i = 0; i < pageCount; ++i) {
    auto *dot = new StepDot(i + 1, this);
    dots << dot;
    dotRow->addWidget(dot);
  }
  column->addLayout(dotRow);
  column->addSpacing(20);

  button = new QPushButton;
  button->setFocusPolicy(Qt::NoFocus);
  button->setMinimumHeight(52);
  kit::setButtonVariant(button, kit::ButtonVariant::Filled);
  connect(button, &QPushButton::clicked, this, [this] { next(); });
  column->addWidget(button);
  column->addSpacing(10);

  stepLine = new QLabel;
  stepLine->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(stepLine, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(stepLine);

  // No page has index -1, so the call below gets past the early return in setCurrent and fills in
  // the first dot, the button text and the step line.
  current = -1;
  setCurrent(0);
  setFocus();
}

void OnboardingScreen::setCurrent(int index) {
  if (index == current) return;
  current = index;
  // The list holds plain QWidget pointers because StepDot is known only in this file. The cast is
  // valid as long as the constructor puts nothing but StepDot objects in it.
  for (int i = 0; i < dots.size(); ++i) static_cast<StepDot *>(dots[i])->setCurrent(i == index);
  button->setText(index == pageCount - 1 ? QStringLiteral("Start using Talvik") : QStringLiteral("Continue"));
  stepLine->setText(QStringLiteral("Step %1 of %2").arg(index + 1).arg(pageCount));
}

void OnboardingScreen::next() {
  if (current >= pageCount - 1) {
    SignupFunnelHooks::call(funnel.introDone);
    kit::detach(complete(), "OnboardingScreen.onComplete");
    return;
  }
  // current is left alone here; it changes when the page view reports the new page.
  if (kit::Motion::enabled()) {
    pages->animateToPage(current + 1, 240);
  } else {
    pages->jumpToPage(current + 1);
  }
}

void OnboardingScreen::skip() {
  SignupFunnelHooks::call(funnel.introSkipped);
  kit::detach(complete(), "OnboardingScreen.onComplete");
}

kit::Task<void> OnboardingScreen::complete() {
  // Tested and set with no suspension in between, so a second click or key press during a running
  // completion returns at once.
  if (!onComplete || completing) co_return;
  // The callback may lead to this screen being destroyed while the coroutine waits. After the
  // wait, members are touched only if this pointer is still set.
  QPointer<OnboardingScreen> self(this);
  completing = true;
  try {
    auto running = onComplete();
    co_await running;
  } catch (...) {
    if (self) ErrorHandler::show(this, std::current_exception());
  }
  // Cleared after success and failure alike, so a screen that is still there can try again.
  if (self) completing = false;
}

void OnboardingScreen::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Right) {
    next();
    return;
  }
  QWidget::keyPressEvent(event);
}
