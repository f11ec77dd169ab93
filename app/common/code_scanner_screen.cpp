/*
 * Builds the prompt's widgets and runs them as a dialog that answers with a code. Each button and
 * the Enter key go through finish(), which closes the surrounding route with a value. scan() shows
 * the dialog, waits for that value and turns it into a trimmed code or none.
 */
#include "app/common/code_scanner_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

namespace {

// The pixmap has 40 device pixels at ratio 2, so the drawing works in a 20 by 20 square; the bars
// span x 2 to 18.
QIcon scannerIcon(const QColor &color) {
  QPixmap pixmap(40, 40);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  const int bars[][2] = {{2, 2}, {5, 1}, {7, 2}, {10, 1}, {12, 1}, {14, 2}, {17, 1}};
  for (const auto &bar : bars) p.drawRect(QRectF(bar[0], 4, bar[1], 12));
  return QIcon(pixmap);
}

}  // namespace

CodeScannerScreen::CodeScannerScreen(const QString &title, QWidget *parent) : QWidget(parent) {
  const kit::ThemeData &theme = kit::theme();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto *heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("kitDialogTitle"));
  heading->setFont(theme.font(theme.text.titleLarge));
  heading->setWordWrap(true);
  auto *body = new QLabel(QStringLiteral("Scan with a USB barcode scanner, or type the code."), this);
  body->setWordWrap(true);
  input = new QLineEdit(this);
  input->setPlaceholderText(QStringLiteral("5449000000996"));
  input->addAction(scannerIcon(theme.colors.onSurfaceVariant), QLineEdit::LeadingPosition);
  // Codes are written in capitals whatever the keyboard's state.
  connect(input, &QLineEdit::textEdited, this, [this](const QString &text) {
    // textEdited fires for the user's edits and not for setText(), so writing the capitals back
    // does not call this again.
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = input->cursorPosition();
    input->setText(upper);
    // setText() leaves the cursor at the end, which would scatter letters typed into the middle of
    // a code.
    input->setCursorPosition(cursor);
  });
  // A scanner that sends Enter after the code completes the prompt without a click.
  connect(input, &QLineEdit::returnPressed, this, [this] { finish(input->text()); });

  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel = new QPushButton(QStringLiteral("Cancel"), this);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  useIt = new QPushButton(QStringLiteral("Use it"), this);
  kit::setButtonVariant(useIt, kit::ButtonVariant::Filled);
  for (QPushButton *button : {cancel, useIt}) button->setMinimumHeight(48);
  connect(cancel, &QPushButton::clicked, this, [this] { finish(std::nullopt); });
  connect(useIt, &QPushButton::clicked, this, [this] { finish(input->text()); });
  actions->addWidget(cancel);
  actions->addWidget(useIt);

  column->addWidget(heading);
  column->addWidget(body);
  column->addWidget(input);
  column->addLayout(actions);
  setMinimumWidth(320);
}

// The field takes the focus as soon as the prompt appears, because a scanner's keystrokes go to
// whichever widget has it.
void CodeScannerScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  input->setFocus(Qt::OtherFocusReason);
}

// Text, even empty text, closes the route with a string, and std::nullopt closes it with a null
// value. Outside a route there is nothing to close and the call does nothing.
void CodeScannerScreen::finish(const std::optional<QString> &code) {
  kit::Route *route = kit::Route::of(this);
  if (!route) return;
  route->close(code ? kit::Value(*code) : kit::Value());
}

// `title` is taken by value because the coroutine can outlive the caller's string; the builder
// lambda holds its own copy too.
kit::Task<std::optional<QString>> CodeScannerScreen::scan(QWidget *context, QString title, CodeScanOptions options) {
  Q_UNUSED(options)
  kit::DialogOptions dialog;
  dialog.maxWidth = 440;
  dialog.name = QStringLiteral("codeScanner");
  auto shown = kit::showDialog(context, [title]() -> QWidget * { return new CodeScannerScreen(title); }, dialog);
  const kit::Value answer = co_await shown;
  // Trimming comes before the emptiness test, so a field of spaces counts as no code, just like
  // Cancel.
  const QString code = answer.asString().trimmed();
  if (code.isEmpty()) co_return std::nullopt;
  co_return code;
}
