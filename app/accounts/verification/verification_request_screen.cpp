/*
 * Lets a user earn the check mark through a BVN confirmation or a written request. The screen's
 * state lies in a few members: the watched request, the BVN session with its last check, and flags
 * for calls under way. Handlers change these and call refresh, which derives visibility, texts and
 * enabled states from them. startBvn opens a session and its page, after which the timer, a return
 * to the app or the button leads to checkBvn. Written requests are sent and withdrawn through the
 * request service, and their status comes back through the subscription made in the constructor.
 */
#include "app/accounts/verification/verification_request_screen.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

namespace {

// Ticks `box` when the label it watches is clicked, as the box's own text would.
class TicksOnClick : public QObject {
 public:
  TicksOnClick(QCheckBox *box, QObject *parent) : QObject(parent), box(box) {}
  // Returns false so that the label still handles the event itself. A disabled box is left alone,
  // so consent cannot change while a start is under way.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonRelease && box->isEnabled()) box->toggle();
    return false;
  }

 private:
  // The filter belongs to the label, not to the box, so the pointer is guarded in case the box is
  // destroyed first.
  QPointer<QCheckBox> box;
};

// Fixed colours for waiting and success; the other states in refresh take theirs from the theme's
// scheme.
const QColor requestAmber(0xFFB26A00);
const QColor green(0xFF1E8E3E);

QLabel *paragraph(const QString &text, QWidget *parent, bool muted = false) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  if (muted) kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

QLabel *heading(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(kit::theme().font(kit::theme().text.titleMedium));
  return label;
}

// The name serves as object name and as style selector. QLabel derives from QFrame, so a plain
// QFrame rule would draw the border round the labels inside too.
QFrame *requestCard(const QString &name, QWidget *parent) {
  auto *frame = new QFrame(parent);
  frame->setObjectName(name);
  kit::setThemedStyleSheet(frame, [name](const kit::ThemeData &t) {
    return QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
        .arg(name, t.colors.surface.name(), t.colors.outlineVariant.name());
  });
  return frame;
}

QLineEdit *field(const QString &name, const QString &hint, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  return edit;
}

// Heights follow the font, with 16 pixels added for the frame and margins. At a line spacing of
// 18, four to eight lines give 88 to 160 pixels; longer text scrolls.
QPlainTextEdit *area(const QString &name, const QString &hint, int minLines, int maxLines, QWidget *parent) {
  auto *edit = new QPlainTextEdit(parent);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  const int line = edit->fontMetrics().lineSpacing();
  edit->setMinimumHeight(line * minLines + 16);
  edit->setMaximumHeight(line * maxLines + 16);
  return edit;
}

// Keeps a multi-line field within `limit` characters and shows "n/limit" under it.
void capWithCounter(QPlainTextEdit *edit, QLabel *counter, int limit) {
  auto update = [edit, counter, limit] {
    QString text = edit->toPlainText();
    // Setting the text emits textChanged and runs this function once more, this time within the
    // limit, so it goes no deeper. With a limit of 10, a paste of 14 characters is cut to 10 and
    // the counter reads "10/10". The cursor is then put at the end, since replacing the text sends
    // it to the start.
    if (text.size() > limit) {
      text.truncate(limit);
      edit->setPlainText(text);
      edit->moveCursor(QTextCursor::End);
    }
    counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(limit));
  };
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, update);
  // Run once by hand so the counter shows "0/limit" before the first edit.
  update();
}

QLabel *counterLabel(QWidget *parent) {
  auto *label = paragraph(QString(), parent, true);
  label->setAlignment(Qt::AlignRight);
  return label;
}

QLabel *labelled(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setFont(kit::theme().font(kit::theme().text.labelLarge));
  return label;
}

// The prefix is 11 characters long including its space, so "Exception: No network" becomes "No
// network".
QString withoutExceptionPrefix(QString text) {
  if (text.startsWith(QLatin1String("Exception: "))) text = text.mid(11);
  return text.trimmed();
}

}  // namespace

VerificationRequestScreen::VerificationRequestScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VerificationRequestScreen"));
  // Comes first because refresh, and with it any answer from the subscription below, touches the
  // widgets made here.
  build();
  pollTimer = new kit::Timer(this);
  connect(pollTimer, &kit::Timer::timeout, this, [this] {
    // Counts the ticks down: with 3 left, three ticks check and the fourth stops the timer. A tick
    // that falls into a running check is used up as well, though checkBvn ignores it.
    if (pollsLeft-- > 0)
      checkBvn();
    else
      pollTimer->stop();
  });
  // The user approves in the browser, so coming back to the app is a likely moment for news;
  // without a session there is nothing to ask.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && !sessionId.isEmpty()) checkBvn();
  });
  // A failed subscription is treated as having no request. The loading state then ends and the
  // forms can still be used.
  requestEvents = requests.watchMyRequest().listen(
      this, [this](const std::optional<VerificationRequest> &r) { onRequest(r); },
      [this](std::exception_ptr) { onRequest(std::nullopt); });
  // Shows the loading state, unless the subscription has answered already.
  refresh();
}

// The timer is a child object and outlives this class's own members, so it is stopped before they
// go.
VerificationRequestScreen::~VerificationRequestScreen() { pollTimer->stop(); }

bool VerificationRequestScreen::isPolling() const { return pollTimer->isActive(); }

// Creates all widgets once. What is visible, enabled or worded by state is left to refresh, so a
// new section needs its rule there too.
void VerificationRequestScreen::build() {
  auto *header = new PageHeader(QStringLiteral("Get verified"), this);
  loading = new AppLoadingState(QStringLiteral("Checking your request..."), this);

  auto *scrollArea = new QScrollArea(this);
  scrollArea->setWidgetResizable(true);
  scrollArea->setFrameShape(QFrame::NoFrame);
  scroll = scrollArea;
  // Made without a parent because setWidget below hands it to the scroll area, which then owns it.
  content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(16);
  scrollArea->setWidget(content);

  // What the check mark means.
  auto *meaning = requestCard(QStringLiteral("whatItMeans"), content);
  auto *meaningColumn = new QVBoxLayout(meaning);
  auto *meaningHead = new QHBoxLayout;
  auto *seal = new QLabel(meaning);
  seal->setFixedSize(24, 24);
  kit::Icons::showThemed(seal, QStringLiteral("verified"), &kit::ColorScheme::primary, 22);
  meaningHead->addWidget(seal);
  meaningHead->addWidget(heading(QStringLiteral("What the check mark means"), meaning), 1);
  meaningColumn->addLayout(meaningHead);
  meaningColumn->addWidget(paragraph(QStringLiteral("It means Talvik checked that this account is really the person or "
                                                    "organisation it says it is. That is all it means."),
                                     meaning));
  meaningColumn->addWidget(paragraph(QStringLiteral("It is not for sale, and it is not the business verification badge - "
                                                    "that one is about a registered business and has its own checks."),
                                     meaning, true));
  column->addWidget(meaning);

  // Where the written request stands.
  statusCard = requestCard(QStringLiteral("requestStatus"), content);
  auto *statusColumn = new QVBoxLayout(statusCard);
  statusChip = new QLabel(statusCard);
  statusChip->setObjectName(QStringLiteral("statusChip"));
  auto *chipRow = new QHBoxLayout;
  chipRow->addWidget(statusChip);
  chipRow->addStretch(1);
  statusColumn->addLayout(chipRow);
  statusText = paragraph(QString(), statusCard);
  statusText->setObjectName(QStringLiteral("statusText"));
  decisionNote = paragraph(QString(), statusCard);
  decisionNote->setObjectName(QStringLiteral("decisionNote"));
  youWrote = paragraph(QString(), statusCard, true);
  youWrote->setObjectName(QStringLiteral("youWrote"));
  // Limits the quoted reason to four lines of its font plus 2 pixels; refresh shortens the text to
  // about the same room.
  youWrote->setMaximumHeight(youWrote->fontMetrics().lineSpacing() * 4 + 2);
  statusColumn->addWidget(statusText);
  statusColumn->addWidget(decisionNote);
  statusColumn->addWidget(youWrote);
  withdrawButton = new QPushButton(QStringLiteral("Withdraw"), statusCard);
  kit::setButtonVariant(withdrawButton, kit::ButtonVariant::Text);
  connect(withdrawButton, &QPushButton::clicked, this, &VerificationRequestScreen::withdrawRequest);
  statusColumn->addWidget(withdrawButton, 0, Qt::AlignLeft);
  column->addWidget(statusCard);

  // The BVN session this screen started.
  progressCard = requestCard(QStringLiteral("bvnProgress"), content);
  auto *progressColumn = new QVBoxLayout(progressCard);
  progressTitle = heading(QString(), progressCard);
  progressTitle->setObjectName(QStringLiteral("progressTitle"));
  progressText = paragraph(QString(), progressCard);
  progressText->setObjectName(QStringLiteral("progressText"));
  checkNowButton = new QPushButton(QStringLiteral("Check now"), progressCard);
  kit::setButtonVariant(checkNowButton, kit::ButtonVariant::Text);
  connect(checkNowButton, &QPushButton::clicked, this, &VerificationRequestScreen::checkBvn);
  progressColumn->addWidget(progressTitle);
  progressColumn->addWidget(progressText);
  progressColumn->addWidget(checkNowButton, 0, Qt::AlignLeft);
  column->addWidget(progressCard);

  // The BVN form.
  bvnForm = new QWidget(content);
  auto *bvnColumn = new QVBoxLayout(bvnForm);
  bvnColumn->setContentsMargins(0, 0, 0, 0);
  bvnColumn->addWidget(heading(QStringLiteral("Verify with your BVN"), bvnForm));
  bvnColumn->addWidget(paragraph(
      QStringLiteral("The check mark is given when your BVN confirms who you are. NIBSS will ask you to approve with a "
                     "code sent to the phone number on your BVN. If the name on your BVN matches your Talvik name, you "
                     "are verified straight away."),
      bvnForm, true));
  bvnColumn->addWidget(labelled(QStringLiteral("BVN"), bvnForm));
  bvnField = field(QStringLiteral("bvnField"), QStringLiteral("11 digits - dial *565*0# to get yours"), bvnForm);
  bvnField->setMaxLength(11);
  bvnField->setInputMethodHints(Qt::ImhDigitsOnly);
  // Only digits can be typed, and the empty text must match too, or the field could not be
  // cleared.
  bvnField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), bvnField));
  bvnCounter = counterLabel(bvnForm);
  connect(bvnField, &QLineEdit::textChanged, bvnCounter,
          [this](const QString &text) { bvnCounter->setText(QStringLiteral("%1/11").arg(text.size())); });
  // textChanged fires only on a change, so the first count is written by hand.
  bvnCounter->setText(QStringLiteral("0/11"));
  bvnColumn->addWidget(bvnField);
  bvnColumn->addWidget(bvnCounter);
  auto *names = new QHBoxLayout;
  auto *firstColumn = new QVBoxLayout;
  firstColumn->addWidget(labelled(QStringLiteral("First name"), bvnForm));
  firstNameField = field(QStringLiteral("firstNameField"), QString(), bvnForm);
  firstColumn->addWidget(firstNameField);
  auto *lastColumn = new QVBoxLayout;
  lastColumn->addWidget(labelled(QStringLiteral("Last name"), bvnForm));
  lastNameField = field(QStringLiteral("lastNameField"), QString(), bvnForm);
  lastColumn->addWidget(lastNameField);
  names->addLayout(firstColumn, 1);
  names->addLayout(lastColumn, 1);
  bvnColumn->addLayout(names);
  // A check box's own text never wraps, so the sentence sits beside it in a label that wraps and ticks
  // the box when clicked.
  const QString consentText = QStringLiteral("I agree to Talvik checking my BVN with NIBSS through Flutterwave. Talvik keeps "
                                             "only the last 4 digits and my verified name, never the full number.");
  consentBox = new QCheckBox(bvnForm);
  consentBox->setObjectName(QStringLiteral("consentBox"));
  consentBox->setAccessibleName(consentText);
  // The flag is what refresh uses to enable the start button, so a tick takes effect at once.
  connect(consentBox, &QCheckBox::toggled, this, [this](bool on) {
    consent = on;
    refresh();
  });
  auto *consentLabel = new QLabel(consentText, bvnForm);
  consentLabel->setObjectName(QStringLiteral("consentText"));
  consentLabel->setWordWrap(true);
  consentLabel->setCursor(Qt::PointingHandCursor);
  consentLabel->installEventFilter(new TicksOnClick(consentBox, consentLabel));
  auto *consentRow = new QHBoxLayout;
  consentRow->addWidget(consentBox, 0, Qt::AlignTop);
  consentRow->addWidget(consentLabel, 1);
  bvnColumn->addLayout(consentRow);
  startButton = new QPushButton(QStringLiteral("Verify with BVN"), bvnForm);
  startButton->setObjectName(QStringLiteral("startBvnButton"));
  // A layout inside the button puts the ring at its left edge while the button goes on drawing its
  // own text. Adding the ring to this layout also makes it the button's child.
  auto *ringRow = new QHBoxLayout(startButton);
  ringRow->setContentsMargins(12, 0, 0, 0);
  startRing = new kit::ProgressRing;
  startRing->setDiameter(16);
  startRing->setStrokeWidth(2);
  startRing->hide();
  ringRow->addWidget(startRing, 0, Qt::AlignLeft | Qt::AlignVCenter);
  ringRow->addStretch(1);
  kit::setButtonVariant(startButton, kit::ButtonVariant::Filled);
  connect(startButton, &QPushButton::clicked, this, &VerificationRequestScreen::startBvn);
  bvnColumn->addWidget(startButton);
  column->addWidget(bvnForm);

  showWrittenButton = new QPushButton(QStringLiteral("Can't use BVN? Send a request instead"), content);
  kit::setButtonVariant(showWrittenButton, kit::ButtonVariant::Text);
  // Reveals the written form; refresh hides this button in the same pass.
  connect(showWrittenButton, &QPushButton::clicked, this, [this] {
    writtenShown = true;
    refresh();
  });
  column->addWidget(showWrittenButton, 0, Qt::AlignHCenter);

  // The written request.
  writtenForm = new QWidget(content);
  auto *writtenColumn = new QVBoxLayout(writtenForm);
  writtenColumn->setContentsMargins(0, 0, 0, 0);
  notAvailableLabel = paragraph(QStringLiteral("Verifying with BVN is not available just yet. Send a request instead and a "
                                               "person at Talvik will review it."),
                                writtenForm);
  notAvailableLabel->setObjectName(QStringLiteral("notAvailableNotice"));
  writtenColumn->addWidget(notAvailableLabel);
  writtenColumn->addWidget(heading(QStringLiteral("Send a request"), writtenForm));
  writtenColumn->addWidget(labelled(QStringLiteral("Who are you?"), writtenForm));
  reasonField = area(QStringLiteral("reasonField"),
                     QStringLiteral("For example: I present the morning show on Wazobia FM, and people keep making "
                                    "accounts in my name."),
                     4, 8, writtenForm);
  reasonCounter = counterLabel(writtenForm);
  // The field is capped at the service's own limit, so the counter and the service agree on the
  // length.
  capWithCounter(reasonField, reasonCounter, VerificationRequestService::maxReasonLength);
  writtenColumn->addWidget(reasonField);
  writtenColumn->addWidget(reasonCounter);
  writtenColumn->addWidget(labelled(QStringLiteral("Anywhere we can check (optional)"), writtenForm));
  linksField = area(QStringLiteral("linksField"),
                    QStringLiteral("A website, an Instagram or X handle, a news article - anything that ties this name "
                                   "to you."),
                    2, 4, writtenForm);
  linksCounter = counterLabel(writtenForm);
  capWithCounter(linksField, linksCounter, VerificationRequestService::maxLinksLength);
  writtenColumn->addWidget(linksField);
  writtenColumn->addWidget(linksCounter);
  sendButton = new QPushButton(QStringLiteral("Send request"), writtenForm);
  kit::setButtonVariant(sendButton, kit::ButtonVariant::Outlined);
  connect(sendButton, &QPushButton::clicked, this, &VerificationRequestScreen::submitWritten);
  writtenColumn->addWidget(sendButton, 0, Qt::AlignLeft);
  column->addWidget(writtenForm);
  column->addStretch(1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  // Loading state and content both take the full remaining height, since refresh shows only one of
  // them at a time.
  layout->addWidget(loading, 1);
  layout->addWidget(scroll, 1);
  scroll->setObjectName(QStringLiteral("verificationContent"));
}

void VerificationRequestScreen::onRequest(std::optional<VerificationRequest> next) {
  // Marks that an answer came, even an empty one. This tells "no request" apart from "not known
  // yet" and ends the loading state.
  requestAnswered = true;
  request = std::move(next);
  refresh();
}

// Sets the changing parts of the screen from the current members and starts no calls, so it can
// run after any change and as often as needed. A handler that alters a flag without calling it
// leaves the widgets behind.
void VerificationRequestScreen::refresh() {
  loading->setVisible(!requestAnswered);
  scroll->setVisible(requestAnswered);

  statusCard->setVisible(request.has_value());
  if (request) {
    QString chip, explanation;
    // Holds either a fixed colour or a member of the colour scheme; the style functions below
    // resolve it against the theme they are given.
    kit::ThemeColor colour = requestAmber;
    switch (request->status) {
      case VerificationRequestStatus::pending:
        chip = QStringLiteral("Waiting to be looked at");
        colour = requestAmber;
        explanation = QStringLiteral("Somebody at Talvik will read it. There is no queue position to watch - we will "
                                     "tell you either way.");
        break;
      case VerificationRequestStatus::approved:
        chip = QStringLiteral("Approved");
        colour = green;
        explanation = QStringLiteral("The check mark is on your account.");
        break;
      case VerificationRequestStatus::declined:
        chip = QStringLiteral("Not approved this time");
        colour = &kit::ColorScheme::onSurfaceVariant;
        explanation = QStringLiteral("You can ask again with more to go on.");
        break;
    }
    statusChip->setText(chip);
    // The background is the text colour at 14 percent opacity. HexArgb keeps that alpha in the
    // name, which the plain form would drop.
    kit::setThemedStyleSheet(statusChip, [colour](const kit::ThemeData &t) {
      QColor tint = colour.of(t);
      tint.setAlphaF(0.14);
      return QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px;")
          .arg(colour.of(t).name(), tint.name(QColor::HexArgb));
    });
    statusText->setText(explanation);
    // A missing note and one made of blanks both end up empty, and the label is hidden.
    const QString note = request->decisionNote.value_or(QString()).trimmed();
    decisionNote->setText(note);
    decisionNote->setVisible(!note.isEmpty());
    // Allows for four lines of the label's width, but at least 320 pixels each, since the label
    // may not have been laid out yet: a width of 300 gives 1280 pixels. The tooltip keeps the full
    // reason.
    youWrote->setText(youWrote->fontMetrics().elidedText(QStringLiteral("You wrote: ") + request->reason, Qt::ElideRight,
                                                         qMax(320, youWrote->width()) * 4));
    youWrote->setToolTip(request->reason);
    // Only a request still waiting can be withdrawn; a decided one stays as it is.
    withdrawButton->setVisible(request->status == VerificationRequestStatus::pending);
  }

  // Needs a session as well as a check result. startBvn sets both together, so the card appears
  // before the first real answer has come in.
  const bool showProgress = !sessionId.isEmpty() && lastCheck.has_value();
  progressCard->setVisible(showProgress);
  if (showProgress) {
    QString title, text;
    kit::ThemeColor colour = &kit::ColorScheme::primary;
    switch (lastCheck->state) {
      case BvnVerificationState::pending:
        title = QStringLiteral("Finish on the NIBSS page");
        text = QStringLiteral("Approve with the code sent to your BVN phone number, then come back here. This updates "
                              "on its own.");
        colour = &kit::ColorScheme::primary;
        break;
      case BvnVerificationState::verified:
        title = QStringLiteral("You are verified");
        text = QStringLiteral("Your check mark is on your profile now.");
        colour = green;
        break;
      case BvnVerificationState::review:
        title = QStringLiteral("BVN verified - under review");
        // May be empty, in which case the text label is hidden further down and the title stands
        // alone.
        text = lastCheck->message;
        colour = requestAmber;
        break;
      case BvnVerificationState::failed:
        title = QStringLiteral("Not completed");
        text = lastCheck->message.isEmpty() ? QStringLiteral("You can try again.") : lastCheck->message;
        colour = &kit::ColorScheme::error;
        break;
    }
    progressTitle->setText(title);
    kit::setThemedStyleSheet(progressTitle, [colour](const kit::ThemeData &t) {
      return QStringLiteral("color: %1;").arg(colour.of(t).name());
    });
    progressText->setText(text);
    progressText->setVisible(!text.isEmpty());
    kit::setThemedStyleSheet(progressCard, [colour](const kit::ThemeData &t) {
      QColor tint = colour.of(t);
      tint.setAlphaF(0.08);
      return QStringLiteral("QFrame#bvnProgress { background: %1; border: 1px solid %2; border-radius: 16px; }")
          .arg(tint.name(QColor::HexArgb), colour.of(t).name());
    });
    // Asking again makes sense only while the outcome is open. During a check the button stays
    // visible but disabled, so a second tap does nothing.
    const bool pending = lastCheck->state == BvnVerificationState::pending;
    checkNowButton->setVisible(pending);
    checkNowButton->setEnabled(!checking);
    checkNowButton->setText(checking ? QStringLiteral("Checking...") : QStringLiteral("Check now"));
  }

  // An approved request hides both forms and the button leading to the written one; a waiting or
  // declined request leaves them available.
  const bool approved = request && request->status == VerificationRequestStatus::approved;
  bvnForm->setVisible(!approved);
  // The casts give the list one element type; the compiler cannot deduce it from differing pointer
  // types.
  for (QWidget *w : {static_cast<QWidget *>(bvnField), static_cast<QWidget *>(firstNameField),
                     static_cast<QWidget *>(lastNameField), static_cast<QWidget *>(consentBox)})
    w->setEnabled(!starting);
  // Depends on consent alone. The digits and names are checked on the click, where a message can
  // say what is missing.
  startButton->setEnabled(consent && !starting);
  startRing->setVisible(starting);
  startButton->setText(starting ? QStringLiteral("Starting...") : QStringLiteral("Verify with BVN"));
  // The button and the written form replace each other, and neither shows once the request is
  // approved.
  showWrittenButton->setVisible(!approved && !writtenShown);
  writtenForm->setVisible(!approved && writtenShown);
  notAvailableLabel->setVisible(notAvailableNotice);
  reasonField->setEnabled(!sending);
  linksField->setEnabled(!sending);
  sendButton->setEnabled(!sending);
  sendButton->setText(sending ? QStringLiteral("Sending...") : QStringLiteral("Send request"));
}

// Validates the form, then starts a session in a detached coroutine. The flag is set before the
// call and cleared at its end, so a second click meanwhile returns here.
void VerificationRequestScreen::startBvn() {
  if (starting) return;
  QString digits = bvnField->text();
  // The field's validator guards typing but not text set by code, so the count is made on digits
  // alone: "123 456" leaves six and is turned down.
  digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
  if (digits.size() != 11) {
    ErrorHandler::show(this, nullptr, {.message = QStringLiteral("A BVN is 11 digits.")});
    return;
  }
  const QString first = firstNameField->text().trimmed();
  const QString last = lastNameField->text().trimmed();
  if (first.isEmpty() || last.isEmpty()) {
    ErrorHandler::show(this, nullptr, {.message = QStringLiteral("Enter your first and last name as they are on your BVN.")});
    return;
  }
  starting = true;
  refresh();
  kit::detach(
      [](QPointer<VerificationRequestScreen> self, QString digits, QString first, QString last) -> kit::Task<void> {
        // The copy lives in the coroutine, so the running call does not depend on a member of a
        // screen that may be closed before the reply.
        BvnVerificationService service = self->bvn;
        try {
          auto starting = service.start(digits, first, last);
          const BvnStart started = co_await starting;
          if (!self) co_return;
          if (started.alreadyVerified) {
            ErrorHandler::success(self, QStringLiteral("Your BVN is already verified."));
          } else {
            // The session id stands for the confirmation from here on, so the number is not left
            // in the field.
            self->bvnField->clear();
            self->sessionId = started.sessionId;
            // A default check is pending, which makes the progress card ask the user to finish on
            // the opened page.
            self->lastCheck = BvnCheck{};
            // Comes after the session id is stored, because checkBvn returns at once without one.
            // A missing launcher or address skips only the opening of the page; checking goes on.
            self->startPolling();
            if (auto launcher = AppCloud::platform().urlLauncher; launcher && !started.url.isEmpty())
              launcher->openUrl(QUrl(started.url));
          }
        } catch (...) {
          if (!self) co_return;
          const std::exception_ptr error = std::current_exception();
          const QString text = withoutExceptionPrefix(ErrorHandler::errorText(error));
          // Recognised by the wording of the error, so this phrase must match the service's
          // sentence. The user is then led to the written form with a notice instead of getting an
          // error message.
          if (text.contains(QLatin1String("not available yet"))) {
            self->writtenShown = true;
            self->notAvailableNotice = true;
          } else {
            ErrorHandler::show(self, error,
                               {.message = text.isEmpty() ? QStringLiteral("Could not start BVN verification.") : text});
          }
        }
        // Success and failure both end here, so the form is released either way as long as the
        // screen exists.
        if (!self) co_return;
        self->starting = false;
        self->refresh();
      }(this, digits, first, last),
      "VerificationRequestScreen.start");
}

void VerificationRequestScreen::startPolling() {
  // Restarts the count and the interval, so a new session gets the full number of checks even if
  // an earlier one used some up.
  pollTimer->stop();
  pollsLeft = pollLimit;
  pollTimer->start(std::chrono::milliseconds(pollIntervalMs), true);
}

void VerificationRequestScreen::checkBvn() {
  // The timer, the button and a return to the app can all call this, perhaps at nearly the same
  // moment; only one check runs at a time.
  if (sessionId.isEmpty() || checking) return;
  checking = true;  // the button follows at the next refresh
  kit::detach(
      [](QPointer<VerificationRequestScreen> self, QString session) -> kit::Task<void> {
        BvnVerificationService service = self->bvn;
        try {
          auto checking = service.check(session);
          const BvnCheck result = co_await checking;
          if (!self) co_return;
          // The answer is stored before the timer decision. A pending one lets polling go on,
          // while verified, review or failed ends it.
          self->lastCheck = result;
          // No haptics on the desktop: a verified answer only changes the requestCard.
          if (result.state != BvnVerificationState::pending) self->pollTimer->stop();
          self->refresh();
        } catch (...) {
          // Silent: the next tick or tap tries again.
        }
        // Also reached after a failed check. Without clearing the flag here, later ticks and taps
        // would all be turned away.
        if (!self) co_return;
        self->checking = false;
        self->refresh();
      }(this, sessionId),
      "VerificationRequestScreen.check");
}

// Sends the two texts as they stand at the click, and disables the fields until the call is over.
void VerificationRequestScreen::submitWritten() {
  if (sending) return;
  sending = true;
  refresh();
  kit::detach(
      [](QPointer<VerificationRequestScreen> self, QString reason, QString links) -> kit::Task<void> {
        VerificationRequestService service = self->requests;
        try {
          auto submitting = service.submit(reason, links);
          co_await submitting;
          // The fields are emptied only after success, so a failed attempt keeps what was typed.
          // The status card is not set here; it follows the subscription.
          if (self) {
            self->reasonField->clear();
            self->linksField->clear();
            ErrorHandler::success(self, QStringLiteral("Request sent. We will let you know."));
          }
        } catch (...) {
          if (self)
            ErrorHandler::show(self, std::current_exception(), {.message = QStringLiteral("Could not send that request.")});
        }
        if (!self) co_return;
        self->sending = false;
        self->refresh();
      }(this, reasonField->toPlainText(), linksField->toPlainText()),
      "VerificationRequestScreen.submitWritten");
}

// Asks first and withdraws only on a clear yes. The call leaves the shown request untouched, and
// the card changes when the subscription reports it.
void VerificationRequestScreen::withdrawRequest() {
  kit::detach(
      [](QPointer<VerificationRequestScreen> self) -> kit::Task<void> {
        kit::AlertOptions options;
        options.title = QStringLiteral("Withdraw your request?");
        options.content = QStringLiteral("It will be taken out of the queue. You can ask again whenever you like.");
        options.actions = {{QStringLiteral("Keep it"), kit::Value(false), kit::DialogAction::Role::Normal},
                           {QStringLiteral("Withdraw"), kit::Value(true), kit::DialogAction::Role::Primary}};
        auto asking = kit::showAlert(self, options);
        const kit::Value answer = co_await asking;
        // The screen may be closed while the dialog is open, and any answer other than true counts
        // as keeping the request.
        if (!self || answer.optBool() != std::optional<bool>(true)) co_return;
        VerificationRequestService service = self->requests;
        try {
          auto withdrawing = service.withdraw();
          co_await withdrawing;
          if (self) ErrorHandler::success(self, QStringLiteral("Request withdrawn."));
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = QStringLiteral("Could not withdraw it.")});
        }
      }(this),
      "VerificationRequestScreen.withdraw");
}

namespace {
// The variable exists only to run the registration at program start; its value is not read. Each
// call of the function makes a new screen without a parent.
[[maybe_unused]] const bool verificationRequestDestination =
    Destinations::add(destination::verificationRequest, [] { return new VerificationRequestScreen; });
}  // namespace
