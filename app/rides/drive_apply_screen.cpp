/*
 * Builds the driver application form from a table of fields and sends what was typed. The
 * constructor fills the table and stores each field's edit and error label in it, so that validate
 * and send can walk the same list later. A click runs send, which stops when validate finds a
 * required field blank or a request is already under way. The request runs in a detached coroutine
 * that outlives the call to send, so it holds the screen through a QPointer. Success pops the
 * screen with true; failure shows the error and gives the form back with its text intact.
 */
#include "app/rides/drive_apply_screen.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/busy_button.h"
#include "app/common/errors/error_handler.h"
#include "app/common/page_header.h"
#include "app/rides/drive_service.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QColor applyBrandBlue{0xFF006D9C};

QLabel *applyText(const QString &text, int pixels, int weight, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(pixels);
  f.setWeight(QFont::Weight(weight));
  label->setFont(f);
  return label;
}

}  // namespace

DriveApplyScreen::DriveApplyScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(u"DriveApplyScreen"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(new PageHeader(u"Drive with Talvik Ride"_s, this));

  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);

  auto *info = new QFrame(content);
  info->setObjectName(u"applyInfo"_s);
  // The frame rule names the object because QLabel is itself a QFrame: without the name, the
  // labels inside would get the background and round corners too.
  kit::setThemedStyleSheet(info, [](const kit::ThemeData &t) {
    QColor tint = t.colors.primaryContainer;
    tint.setAlphaF(0.5);
    // HexArgb keeps the half transparency set above; the plain name() would drop the alpha.
    return u"QFrame#applyInfo { background: %1; border-radius: 16px; } QLabel { color: %2; background: transparent; }"_s.arg(
        tint.name(QColor::HexArgb), t.colors.onPrimaryContainer.name());
  });
  auto *infoColumn = new QVBoxLayout(info);
  infoColumn->setContentsMargins(16, 16, 16, 16);
  infoColumn->setSpacing(6);
  infoColumn->addWidget(applyText(u"Keep 85% of every fare"_s, 18, 800, info));
  infoColumn->addWidget(applyText(
      u"Drive your own car, no company needed. Talvik keeps 15%; your 85% lands in your Talvik wallet the moment each trip ends."_s,
      14, 400, info));
  infoColumn->addWidget(applyText(
      u"Talvik checks your licence and car, and you need the Talvik verification mark (BVN) before you can take riders."_s, 14,
      400, info));
  column->addWidget(info);
  column->addSpacing(16);

  // The order is the order on screen, and the loop below puts its headings at indexes 0 and 2. A
  // field added or moved among the first two must move the "Your car" heading with it. The keys
  // must match those that send asks for.
  form = {
      {u"licenceNumber"_s, u"Driving licence number"_s, {}, u"your licence number"_s},
      {u"licenceExpiry"_s, u"Licence expiry (optional)"_s, u"YYYY-MM-DD"_s, {}},
      {u"make"_s, u"Make"_s, u"Toyota"_s, u"the make"_s},
      {u"model"_s, u"Model"_s, u"Corolla"_s, u"the model"_s},
      {u"colour"_s, u"Colour"_s, {}, u"the colour"_s},
      {u"plate"_s, u"Plate number"_s, {}, u"the plate number"_s},
      {u"year"_s, u"Year (optional)"_s, {}, {}},
      {u"city"_s, u"City you drive in"_s, u"Abuja or Kano"_s, {}},
  };
  const auto heading = [&](const QString &text) {
    auto *label = new QLabel(text, content);
    label->setFont(kit::theme().font(kit::theme().text.titleMedium));
    column->addWidget(label);
    column->addSpacing(8);
  };
  for (int i = 0; i < form.size(); ++i) {
    if (i == 0) heading(u"Your licence"_s);
    if (i == 2) {
      column->addSpacing(12);
      heading(u"Your car"_s);
    }
    // A reference into the list, not a copy, so the widgets made here are still found by validate
    // and send.
    Field &f = form[i];
    auto *label = new QLabel(f.label, content);
    f.edit = new QLineEdit(content);
    f.edit->setObjectName(f.key);
    f.edit->setPlaceholderText(f.hint);
    f.edit->setAccessibleName(f.label);
    label->setBuddy(f.edit);
    // Typing hints only: the text goes as typed.
    if (f.key == u"licenceNumber"_s || f.key == u"plate"_s) f.edit->setInputMethodHints(Qt::ImhUppercaseOnly);
    else if (f.key == u"licenceExpiry"_s) f.edit->setInputMethodHints(Qt::ImhDate);
    else if (f.key == u"year"_s) f.edit->setInputMethodHints(Qt::ImhDigitsOnly);
    f.error = new QLabel(content);
    f.error->setObjectName(f.key + u"Error"_s);
    kit::setThemedColor(f.error, &kit::ColorScheme::error);
    // A hidden label takes no room in the column until validate shows it.
    f.error->hide();
    column->addWidget(label);
    column->addSpacing(4);
    column->addWidget(f.edit);
    column->addWidget(f.error);
    column->addSpacing(12);
  }
  column->addSpacing(16);
  sendButton = new BusyButton(u"Send application"_s, content);
  sendButton->setObjectName(u"sendApplication"_s);
  sendButton->setMinimumHeight(54);
  // The disabled rule repeats the same blue, so the button keeps its colour while an application
  // is being sent.
  sendButton->setStyleSheet(u"QPushButton { background: %1; color: white; border: 0; border-radius: 27px; font-size: 16px;"
                            " font-weight: 800; } QPushButton:disabled { background: %1; }"_s.arg(applyBrandBlue.name()));
  connect(sendButton, &QPushButton::clicked, this, &DriveApplyScreen::send);
  column->addWidget(sendButton);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
}

// Goes through all fields without stopping at the first blank one, so every message appears at
// once. It also clears the messages of fields filled in since the last try.
bool DriveApplyScreen::validate() {
  bool ok = true;
  for (Field &f : form) {
    // Blanks count as nothing typed. With "the make" as the required word the message reads "Enter
    // the make."
    const bool missing = !f.required.isEmpty() && f.edit->text().trimmed().isEmpty();
    f.error->setText(missing ? u"Enter "_s + f.required + u"."_s : QString());
    f.error->setVisible(missing);
    ok = ok && !missing;
  }
  return ok;
}

void DriveApplyScreen::send() {
  // busy is tested first, so a second click during sending neither sends again nor touches the
  // messages.
  if (busy || !validate()) return;
  busy = true;
  sendButton->setBusy(true, u"Sending your application"_s);
  sendButton->setEnabled(false);
  // Reads the trimmed text of a field by its key. An unknown key gives an empty string without
  // complaint, so a misspelt key would go unnoticed here.
  const auto text = [this](const QString &key) {
    for (const Field &f : form)
      if (f.key == key) return f.edit->text().trimmed();
    return QString();
  };
  kit::Map vehicle{{"make", text(u"make"_s)},
                   {"model", text(u"model"_s)},
                   {"colour", text(u"colour"_s)},
                   {"plate", text(u"plate"_s)},
                   {"year", text(u"year"_s)}};
  // The lambda captures nothing on purpose: the closure dies when send returns, while the
  // coroutine still runs. Parameters are copied into the coroutine's own frame and stay valid.
  auto sending = [](QPointer<DriveApplyScreen> self, QString licence, QString expiry, kit::Map car,
                    QString city) -> kit::Task<void> {
    std::exception_ptr failure;
    try {
      DriveService drive;
      auto applying = drive.applyToDrive(licence, expiry, car, city);
      co_await applying;
    } catch (...) {
      failure = std::current_exception();
    }
    // The person may have left the screen while the request ran; nothing of it may be touched
    // then.
    if (!self) co_return;
    if (!failure) {
      ErrorHandler::success(self, u"Application sent. Talvik will tell you once you are approved."_s);
      if (kit::Navigator *nav = kit::Navigator::of(self)) nav->pop(true);
      // Popping may destroy the screen, so it is checked once more before its members are used.
      if (!self) co_return;
    } else {
      ErrorHandler::show(self, failure);
    }
    // Reached after a failure, and after a success that left the screen alive, so the form can be
    // sent again.
    self->busy = false;
    self->sendButton->setBusy(false);
    self->sendButton->setEnabled(true);
  };
  kit::detach(sending(this, text(u"licenceNumber"_s), text(u"licenceExpiry"_s), vehicle, text(u"city"_s)), "DriveApplyScreen.send");
}
