/*
 * Lets the user pick a person in a dialog and then opens the chat with them. The picker widget
 * checks the choice and closes its route with true; pickPerson() carries the chosen user out of
 * the dialog, and sendMoneyToPerson() turns that user into a chat id and opens the chat page. No
 * money moves in this code.
 */
#include "app/wallet/send_money.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

SendMoneyPicker::SendMoneyPicker(PersonSuggestField::Suggest suggest, QWidget *parent, PersonPickerWords words)
    : QWidget(parent) {
  setObjectName(u"sendMoneyPicker"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(10);
  auto *title = new QLabel(words.title, this);
  title->setObjectName(u"dialogTitle"_s);
  title->setStyleSheet(u"font-weight: bold; font-size: 16pt;"_s);
  column->addWidget(title);
  auto *hint = new QLabel(words.hint, this);
  hint->setWordWrap(true);
  column->addWidget(hint);
  query = new QLineEdit;
  query->setObjectName(u"personField"_s);
  person = new PersonSuggestField(query, u"Name or @username"_s, u"Type at least two letters, then pick the person."_s,
                                  std::move(suggest), this);
  column->addWidget(person);
  problem = new QLabel(this);
  problem->setObjectName(u"pickProblem"_s);
  problem->setWordWrap(true);
  kit::setThemedColor(problem, &kit::ColorScheme::error);
  problem->hide();
  column->addWidget(problem);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s, this);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  cancel->setObjectName(u"pickCancel"_s);
  go = new QPushButton(u"Continue"_s, this);
  go->setObjectName(u"pickContinue"_s);
  kit::setButtonVariant(go, kit::ButtonVariant::Filled);
  buttons->addWidget(cancel);
  buttons->addWidget(go);
  column->addLayout(buttons);
  // Closes the route the picker is shown in and does nothing without one. Cancel passes an empty
  // value, which pickPerson() reads as no choice.
  const auto close = [this](kit::Value v) {
    if (kit::Route *route = kit::Route::of(this)) route->close(std::move(v));
  };
  connect(cancel, &QPushButton::clicked, this, [close] { close({}); });
  // The wording is copied into the lambda because `words` ends with the constructor.
  const auto take = [this, close, notYourself = words.notYourself] {
    const std::optional<UserModel> &chosen = person->picked();
    // Typed text is not enough: a person must have been picked from the suggestions.
    if (!chosen) {
      problem->setText(u"Pick the person from the list first."_s);
      problem->show();
      return;
    }
    // Picking oneself is refused and the dialog stays open for another choice.
    if (chosen->uid == AppCloud::currentUid()) {
      problem->setText(notYourself);
      problem->show();
      return;
    }
    close(kit::Value(true));
  };
  connect(go, &QPushButton::clicked, this, take);
  // textEdited fires for the user's typing, not for setText(), so text set by code leaves the
  // message standing.
  connect(query, &QLineEdit::textEdited, problem, &QWidget::hide);
  // Queued so that focus is set after construction has finished; with the field as context, the
  // call is dropped if the field is deleted first.
  QMetaObject::invokeMethod(query, [q = query] { q->setFocus(); }, Qt::QueuedConnection);
}

// Also empty while the picker itself is not on screen, since isVisible() depends on the parents.
QString SendMoneyPicker::problemText() const { return problem->isVisible() ? problem->text() : QString(); }

kit::Task<std::optional<UserModel>> pickPersonToPay(QWidget *context) { return pickPerson(context, {}); }

kit::Task<std::optional<UserModel>> pickPerson(QWidget *context, PersonPickerWords words) {
  // Shared between this coroutine and the dialog's factory, so the choice can be read after the
  // picker is destroyed.
  auto chosen = std::make_shared<std::optional<UserModel>>();
  kit::DialogOptions options;
  options.maxWidth = 460;
  options.name = u"sendMoneyPicker"_s;
  auto asking = kit::showDialog(
      context,
      [chosen, words] {
        auto *picker = new SendMoneyPicker({}, nullptr, words);
        // Stores the pick on refused clicks too, so it counts only together with a true answer.
        // Picking oneself, pressing Continue and then Cancel leaves a stored user, but the check
        // below still returns nothing.
        QObject::connect(picker->continueButton(), &QPushButton::clicked, picker, [picker, chosen] { *chosen = picker->picked(); });
        return picker;
      },
      options);
  const kit::Value answer = co_await asking;
  if (answer.optBool() != std::optional<bool>(true)) co_return std::nullopt;
  co_return *chosen;
}

// Ends quietly when nobody was picked or the calling widget is gone.
kit::Task<void> sendMoneyToPerson(QWidget *context) {
  QPointer<QWidget> alive(context);
  // Outside the try block, so an error from the picker reaches the caller and is not reported as a
  // chat that could not be opened.
  auto picking = pickPersonToPay(context);
  const std::optional<UserModel> person = co_await picking;
  if (!person || !alive) co_return;
  try {
    auto opening = ChatService().getOrCreateChat(person->uid);
    const QString chatId = co_await opening;
    // Creating the chat can take a while; if the caller has closed meanwhile, the chat exists but
    // no page is opened.
    if (!alive) co_return;
    Destinations::open(context, u"sendMoneyToPerson.chat"_s, destination::chat,
                       destination::ChatPage{chatId, *person, false, false, std::nullopt, true}, u"ChatScreen"_s);
  } catch (...) {
    if (alive) ErrorHandler::show(context, std::current_exception(), {.message = u"Could not open your chat with them."_s});
  }
}
