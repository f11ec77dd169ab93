#include "app/accounts/signin/choose_username_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/accounts/signin/onboarding_service.h"
#include "app/common/busy_button.h"
#include "app/common/centred_form_column.h"
#include "app/accounts/signin/signup_step_indicator.h"
#include "kit/ui/icons.h"
#include "kit/ui/controls.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

namespace {

constexpr int maxLength = 20;
constexpr int usernameChipsPerRow = 3;

QString lowered(const QString &text) { return text.trimmed().toLower(); }

}  // namespace

QString ChooseUsernameScreen::formatError(const QString &name) {
  if (name.isEmpty()) return {};
  if (name.size() < 3 || name.size() > maxLength) return QStringLiteral("Username must be 3-20 characters.");
  static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9_]*$"));
  if (!shape.match(name).hasMatch()) return QStringLiteral("Lowercase letters, numbers, underscores - start with a letter.");
  return {};
}

ChooseUsernameScreen::ChooseUsernameScreen(bool change, QString present, Backend services, QWidget *parent)
    : QWidget(parent), isChange(change), currentUsername(std::move(present)), backend(std::move(services)) {
  const auto &theme = kit::ThemeHost::instance()->theme();
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *column = addCentredFormColumn(outer);

  auto *badge = new QLabel(QStringLiteral("@"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(72, 72);
  kit::setThemedStyleSheet(badge, [](const kit::ThemeData &t) {
    return QStringLiteral("background: %1; color: %2; border-radius: 36px; font-size: 32px; font-weight: 700;")
        .arg(t.colors.primaryContainer.name(), t.colors.primary.name());
  });
  column->addWidget(badge, 0, Qt::AlignHCenter);
  if (!isChange) column->addWidget(new SignupStepIndicator(1));

  auto *title = new QLabel(isChange ? (currentUsername.isEmpty() ? QStringLiteral("Choose your username")
                                                                 : QStringLiteral("Change your username"))
                                    : QStringLiteral("Choose a username"));
  title->setObjectName(QStringLiteral("title"));
  title->setAlignment(Qt::AlignCenter);
  title->setFont(theme.font(theme.text.headlineSmall));
  column->addWidget(title);
  auto *text = new QLabel(isChange ? QStringLiteral("People find you and mention you by it. Pick one that is yours "
                                                    "alone; your old one is released.")
                                   : QStringLiteral("This is how people can find you on Talvik. It's yours alone."));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  kit::setThemedColor(text, &kit::ColorScheme::onSurfaceVariant);
  column->addWidget(text);

  auto *fieldRow = new QHBoxLayout;
  auto *at = new QLabel(QStringLiteral("@"));
  fieldRow->addWidget(at);
  field = new QLineEdit;
  field->setObjectName(QStringLiteral("username"));
  field->setPlaceholderText(QStringLiteral("Username"));
  field->setAccessibleName(QStringLiteral("Username"));
  field->setMaxLength(maxLength);
  fieldRow->addWidget(field, 1);
  status = new QLabel;
  status->setObjectName(QStringLiteral("availability"));
  status->setFixedWidth(24);
  fieldRow->addWidget(status);
  column->addLayout(fieldRow);
  error = new QLabel;
  error->setObjectName(QStringLiteral("error"));
  error->setWordWrap(true);
  kit::setThemedColor(error, &kit::ColorScheme::error);
  column->addWidget(error);
  connect(field, &QLineEdit::textEdited, this, [this](const QString &typed) {
    // Only letters, digits and underscores are kept, whatever was typed or pasted.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_]"));
    QString kept = typed;
    kept.remove(other);
    kept.truncate(maxLength);
    if (kept != typed) {
      const int cursor = std::min<int>(field->cursorPosition() - (typed.size() - kept.size()), kept.size());
      field->setText(kept);
      field->setCursorPosition(std::max(0, cursor));
    }
    onChanged(kept);
  });
  connect(field, &QLineEdit::returnPressed, this, [this] {
    if (submitButton->isEnabled()) submit();
  });

  caption = new QLabel(QStringLiteral("Available instead:"));
  column->addWidget(caption);
  chipBox = new QWidget;
  chipRow = new QGridLayout(chipBox);
  chipRow->setContentsMargins(0, 0, 0, 0);
  chipRow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(chipBox);

  submitButton = new BusyButton(isChange ? QStringLiteral("Save username") : QStringLiteral("Continue"));
  submitButton->setObjectName(QStringLiteral("submit"));
  submitButton->setMinimumHeight(48);
  kit::setButtonVariant(submitButton, kit::ButtonVariant::Filled);
  connect(submitButton, &QPushButton::clicked, this, [this] { submit(); });
  column->addWidget(submitButton);
  column->addStretch(1);

  connect(&pause, &kit::Timer::timeout, this, [this] {
    const QString name = lowered(field->text());
    checking = true;
    refresh();
    kit::detach(
        [](QPointer<ChooseUsernameScreen> self, Backend services, QString name) -> kit::Task<void> {
          auto asking = services.checkUsernameAvailable(name);
          const bool free = co_await asking;
          if (!self) co_return;
          self->checking = false;
          self->available = free;
          self->refresh();
          if (free) co_return;
          auto suggesting = services.suggestUsernames(name);
          const QStringList names = co_await suggesting;
          if (!self) co_return;
          self->offered = names;
          self->refresh();
        }(this, backend, name),
        "ChooseUsernameScreen.check");
  });

  if (isChange && !currentUsername.isEmpty()) field->setText(currentUsername);
  setError({});
  refresh();
  field->setFocus();
}

QString ChooseUsernameScreen::errorText() const { return error->text(); }

void ChooseUsernameScreen::setError(const QString &text) {
  error->setText(text);
  error->setVisible(!text.isEmpty());
}

void ChooseUsernameScreen::refresh() {
  if (checking) {
    status->setText(QStringLiteral("\u2026"));
    status->setAccessibleName(QStringLiteral("Checking"));
  } else if (available == true) {
    kit::Icons::show(status, QStringLiteral("check_circle"), QColor(0xFF1E8E3E), 20);
    status->setAccessibleName(QStringLiteral("Available"));
  } else if (available == false) {
    kit::Icons::show(status, QStringLiteral("cancel"), QColor(0xFFD93025), 20);
    status->setAccessibleName(QStringLiteral("Taken"));
    // The mark alone says nothing to someone who does not know it.
    if (error->text().isEmpty()) setError(QStringLiteral("That username is already taken."));
  } else {
    status->clear();
    status->setAccessibleName({});
  }
  // Chips follow the suggestions.
  while (chipRow->count() > 0) {
    QLayoutItem *item = chipRow->takeAt(0);
    if (QWidget *old = item->widget()) {
      old->hide();
      old->deleteLater();  // it may be the chip whose click is being handled
    }
    delete item;
  }
  for (int i = 0; i < offered.size(); ++i) {
    const QString name = offered[i];
    auto *chip = new kit::Chip(QStringLiteral("@") + name);
    chip->setObjectName(QStringLiteral("suggestion"));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(chip, &QAbstractButton::clicked, this, [this, name] { pickSuggestion(name); });
    chipRow->addWidget(chip, i / usernameChipsPerRow, i % usernameChipsPerRow);
  }
  caption->setVisible(!offered.isEmpty());
  chipBox->setVisible(!offered.isEmpty());
  submitButton->setEnabled(available == true && !saving);
  submitButton->setBusy(saving, QStringLiteral("Saving username"));
}

void ChooseUsernameScreen::onChanged(const QString &text) {
  const QString name = lowered(text);
  pause.stop();
  available.reset();
  offered.clear();
  const QString problem = formatError(name);
  setError(problem);
  if (problem.isEmpty() && !name.isEmpty()) pause.start(std::chrono::milliseconds(checkPauseMs));
  refresh();
}

void ChooseUsernameScreen::pickSuggestion(const QString &name) {
  pause.stop();
  field->setText(name);
  field->setCursorPosition(name.size());
  available = true;
  setError({});
  offered.clear();
  refresh();
}

void ChooseUsernameScreen::submit() {
  const QString name = lowered(field->text());
  const QString problem = formatError(name);
  if (!problem.isEmpty() || name.isEmpty()) {
    setError(name.isEmpty() ? QStringLiteral("Enter a username.") : problem);
    return;
  }
  if (isChange && name == currentUsername) {
    if (auto *route = kit::Route::of(this)) route->close(name);
    return;
  }
  saving = true;
  refresh();
  kit::detach(
      [](QPointer<ChooseUsernameScreen> self, Backend services, QString name) -> kit::Task<void> {
        auto reserving = services.reserveUsername(name);
        const ReservationResult result = co_await reserving;
        if (!self) co_return;
        self->saving = false;
        if (!result.reserved) {
          self->available = false;
          self->setError(result.message.value_or(QString()));
          self->offered = result.suggestions;
          self->refresh();
          co_return;
        }
        self->refresh();
        if (self->isChange) {
          if (auto *bars = kit::SnackBars::of(self))
            bars->show({.text = QStringLiteral("Your username is now @%1.").arg(name)});
          if (auto *route = kit::Route::of(self)) route->close(name);
        }
      }(this, backend, name),
      "ChooseUsernameScreen.submit");
}

ChooseUsernameScreen::Backend ChooseUsernameScreen::standardBackend() {
  Backend b;
  // Stateless; one for the process so that no call outlives its service.
  static OnboardingService onboarding;
  b.checkUsernameAvailable = [](QString name) { return onboarding.checkUsernameAvailable(name); };
  b.suggestUsernames = [](QString name) { return onboarding.suggestUsernames(name); };
  b.reserveUsername = [](QString name) { return onboarding.reserveUsername(name); };
  return b;
}
