/*
 * Formats times, amounts, statuses and flags for the desk's screens, builds pills and scrolling
 * columns, and runs prompts and server actions. ask() shows the prompt dialog and turns its result
 * into an optional string; perform() awaits a server call and passes an error to showFailure(),
 * which displays the text from failureText(). AdminPosTerminalRow draws one terminal with these
 * helpers, once, in its constructor, so a changed record needs a new row. The free functions keep
 * nothing between calls except constant tables.
 */
#include "app/admin/pos/admin_pos_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/admin/admin_dates.h"
#include "app/admin/console/admin_console_views.h"
#include "app/admin/console/admin_pill_colours.h"
#include "app/admin/pos/admin_pos_terminal_sheet.h"
#include "app/common/errors/error_handler.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_pos {

QColor grey() { return QColor(0x6B, 0x72, 0x80); }

// Counts whole units and rounds down: 90 minutes is "1 h ago" and 47 hours is "1 d ago". A time
// later than `now` gives a negative count, which the first test turns into "just now". From seven
// days on, the local date and clock time are shown instead.
QString when(const std::optional<QDateTime> &time, const QDateTime &now) {
  if (!time) return u"never"_s;
  const qint64 micros = time->msecsTo(now) * 1000;
  const qint64 minutes = micros / 60'000'000;
  if (minutes < 1) return u"just now"_s;
  if (minutes < 60) return u"%1 min ago"_s.arg(minutes);
  const qint64 hours = micros / 3'600'000'000;
  if (hours < 24) return u"%1 h ago"_s.arg(hours);
  const qint64 days = micros / 86'400'000'000;
  if (days < 7) return u"%1 d ago"_s.arg(days);
  return QLocale(QLocale::English).toString(time->toLocalTime(), admin_dates::dayMonthClock);
}

// The sign is split off first so that division and remainder work on a positive number: -150005
// becomes 1500 and 5, then "-₦1,500.05". Padding keeps 5 kobo from reading as 50, and the fixed
// locale gives thousands commas whatever the system locale is.
QString naira(qint64 kobo) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  const qint64 magnitude = kobo < 0 ? -kobo : kobo;
  return (kobo < 0 ? u"-₦"_s : u"₦"_s) + us.toString(magnitude / 100) + u'.' +
         QString::number(magnitude % 100).rightJustified(2, u'0');
}

// Everything except the digits 0 to 9 is dropped, so "₦1,500" becomes 1500 and then 150000 kobo. A
// minus sign is dropped too, so the result is never negative.
qint64 typedNairaAsKobo(const QString &typed) {
  QString digits;
  for (const QChar c : typed)
    if (c >= u'0' && c <= u'9') digits += c;
  bool ok = false;
  const qint64 naira = digits.toLongLong(&ok);
  // The cap, 900,000,000,000,000 naira, is tested before multiplying so that the kobo value cannot
  // overflow qint64. Text without digits fails to parse and also returns 0 here.
  if (!ok || naira > 90'000'000'000'000'000 / 100) return 0;
  return naira * 100;
}

// A status not named here still gets a pill, in grey.
QColor terminalStatusColour(const QString &status) {
  if (status == "approved"_L1) return green;
  if (status == "pending"_L1) return amber;
  if (status == "stock"_L1) return blue;
  return grey();
}

QString flagLabel(const QString &flag) {
  static const QHash<QString, QString> labels{{u"awaiting_approval"_s, u"Awaiting approval"_s},
                                              {u"quiet"_s, u"Quiet 48 h+"_s},
                                              {u"credit_refused"_s, u"Credit refused"_s},
                                              {u"unassigned_events"_s, u"Unassigned payments"_s},
                                              {u"reversal_review"_s, u"Reversal to review"_s},
                                              {u"decline_run"_s, u"Run of declines"_s}};
  // An unknown flag is shown by its raw key rather than disappearing from the row.
  return labels.value(flag, flag);
}

QColor flagColour(const QString &flag) { return flag == "awaiting_approval"_L1 ? amber : red; }

// Deposit is the fallback: an empty or unknown plan reads the same as a real deposit plan.
QString planLabel(const QString &plan) {
  if (plan == "rent"_L1) return u"Rent"_s;
  if (plan == "buy"_L1) return u"Buy"_s;
  return u"Deposit"_s;
}

// Expects a sheet without a layout, since it installs its own. The caller fills the returned
// column, which belongs to the page inside the scroll area, not to `sheet` directly.
QVBoxLayout *sheetColumn(QWidget *sheet, int spacing) {
  auto *outer = new QVBoxLayout(sheet);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea(sheet);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget(scroll);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(spacing);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  return column;
}

QLabel *pill(const QString &text, const QColor &colour, QWidget *parent, int pointSize) {
  auto *label = new QLabel(text, parent);
  const AdminPillColours c = adminPillColours(colour);
  label->setStyleSheet(u"QLabel{color:%1;background:%2;border-radius:9px;padding:1px 8px;font-weight:600;}"_s.arg(
      c.ink.name(), c.ground.name()));
  QFont f = label->font();
  f.setPointSize(pointSize);
  label->setFont(f);
  // Maximum width keeps the pill at the size of its text, so a row layout gives spare room to its
  // neighbours.
  label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  return label;
}

namespace {

// The body of ask(). It reports through the navigator: Save pops the field's raw text and Cancel
// pops an empty value, which is how the caller tells a saved blank from a cancelled prompt.
class PosPromptDialog : public QWidget {
 public:
  PosPromptDialog(const QString &title, const QString &label, const QString &hint, const QString &initial) {
    setObjectName(u"posPrompt"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(admin_console::headingText(title, this));
    col->addWidget(admin_console::mutedText(label, 9, this));
    field = new QLineEdit(initial, this);
    field->setObjectName(u"posPromptField"_s);
    field->setPlaceholderText(hint);
    field->setMaxLength(300);
    col->addWidget(field);
    // The counter starts from `initial` because the field already holds that text before
    // textChanged is connected.
    auto *counter = admin_console::mutedText(u"%1/300"_s.arg(initial.size()), 8, this);
    counter->setAlignment(Qt::AlignRight);
    connect(field, &QLineEdit::textChanged, counter, [counter](const QString &t) { counter->setText(u"%1/300"_s.arg(t.size())); });
    col->addWidget(counter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"posPromptCancel"_s);
    auto *save = new QPushButton(u"Save"_s, this);
    save->setObjectName(u"posPromptSave"_s);
    save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] { close({}); });
    connect(save, &QPushButton::clicked, this, [this] { close(kit::Value(field->text())); });
    // Return clicks the Save button, so both ways of saving run the same handler.
    connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    field->setFocus();
  }

 private:
  // Hides QWidget::close() within this class. Without a navigator above the widget it does
  // nothing.
  void close(kit::Value value) {
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(std::move(value));
  }
  QLineEdit *field;
};

}  // namespace

// The texts are taken by value because the coroutine outlives the caller's expression while the
// dialog is open. Saving only spaces yields an empty string, not nullopt, so callers that need
// text must check for both.
kit::Task<std::optional<QString>> ask(QWidget *context, QString title, QString label, QString hint, QString initial) {
  auto asking = kit::showDialog(context, [=] { return new PosPromptDialog(title, label, hint, initial); });
  const kit::Value answer = co_await asking;
  if (!answer.isString()) co_return std::nullopt;
  co_return answer.toString().trimmed();
}

QString failureText(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  const qsizetype at = text.indexOf(u"Exception: "_s);
  // 11 is the length of "Exception: ". The prefix may stand anywhere in the text, and later
  // occurrences stay.
  if (at >= 0) text.remove(at, 11);
  return text;
}

void showFailure(QWidget *context, const std::exception_ptr &error) {
  ErrorHandler::show(context, error, ShowOptions{.trustedMessage = failureText(error)});
}

// The error is stored instead of handled in the catch block, so success and failure share the same
// liveness check and the same busy(false). A successful but empty map still counts as an answer.
kit::Task<std::optional<kit::Map>> perform(QWidget *view, std::function<void(bool)> busy, kit::Task<kit::Map> call) {
  kit::Alive alive(view);
  busy(true);
  std::exception_ptr failure;
  std::optional<kit::Map> answer;
  try {
    answer = co_await call;
  } catch (...) {
    failure = std::current_exception();
  }
  // The view can be destroyed during the await. This test must come before busy(false) and
  // showFailure(), which would otherwise work on a dead widget; a failure is then dropped
  // silently.
  if (!alive) co_return std::nullopt;
  busy(false);
  if (failure) {
    showFailure(view, failure);
    co_return std::nullopt;
  }
  co_return answer;
}

}  // namespace admin_pos


// `terminal` and `deskContext` are moved from in the initialiser list, so the body must read
// `view` and `desk`.
AdminPosTerminalRow::AdminPosTerminalRow(PosTerminalView terminal, AdminPosDesk deskContext, QWidget *parent)
    : QFrame(parent), view(std::move(terminal)), desk(std::move(deskContext)) {
  setObjectName(u"posTerminalRow"_s);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(u"QFrame#posTerminalRow{border:1px solid %1;border-radius:12px;}"_s.arg(admin_console::themeColor("outline").name()));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(14, 10, 14, 10);
  col->setSpacing(3);

  QString heading;
  if (view.isStock()) heading = view.deviceModel.isEmpty() ? u"In stock"_s : u"In stock · "_s + view.deviceModel;
  else if (!view.businessName.isEmpty()) heading = view.businessName;
  else if (!view.businessId.isEmpty()) heading = view.businessId;
  else heading = u"No business"_s;
  auto *top = new QHBoxLayout;
  title = new QLabel(this);
  title->setObjectName(u"posRowTitle"_s);
  QFont bold = title->font();
  bold.setWeight(QFont::Bold);
  title->setFont(bold);
  title->setText(heading);
  // Ignoring the width hint stops a long business name from widening the card or pushing the
  // status pill out.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(title, 1);
  top->addWidget(admin_pos::pill(view.status, admin_pos::terminalStatusColour(view.status), this));
  col->addLayout(top);

  QString line = u"Serial "_s + view.serial;
  if (!view.terminalId.isEmpty()) line += u" · TID "_s + view.terminalId;
  if (!view.merchantId.isEmpty()) line += u" · merchant "_s + view.merchantId;
  identity = admin_console::mutedText(line, 9, this);
  identity->setObjectName(u"posRowIdentity"_s);
  col->addWidget(identity);

  const PosTerminalHealth &h = view.health;
  QString w = u"Last seen %1 · %2 approved, %3 declined this week"_s.arg(admin_pos::when(h.lastActivityAt)).arg(h.approvedWeek).arg(h.declinedWeek);
  // The rate is optional and its part is left out when absent, rather than shown as 0%.
  if (h.approvalRate) w += u" · %1% approval"_s.arg(*h.approvalRate);
  w += u" · onboarding %1/%2"_s.arg(view.onboardingDone).arg(view.onboardingSteps.size());
  week = admin_console::mutedText(w, 9, this);
  week->setObjectName(u"posRowWeek"_s);
  week->setWordWrap(true);
  col->addWidget(week);

  if (!h.flags.isEmpty()) {
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (const QString &f : h.flags) {
      // `chips` repeats the pill labels in display order so that chipTexts() need not search the
      // child widgets.
      chips << admin_pos::flagLabel(f);
      chipRow->addWidget(admin_pos::pill(admin_pos::flagLabel(f), admin_pos::flagColour(f), this, 8));
    }
    chipRow->addStretch(1);
    col->addLayout(chipRow);
  }
}

QString AdminPosTerminalRow::titleText() const { return title->text(); }
QString AdminPosTerminalRow::identityText() const { return identity->text(); }
QString AdminPosTerminalRow::weekText() const { return week->text(); }
QStringList AdminPosTerminalRow::chipTexts() const { return chips; }

void AdminPosTerminalRow::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing outside the card cancels the click. The base handler runs afterwards on this same
  // object, so open() must not delete the row synchronously.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
  QFrame::mouseReleaseEvent(event);
}

// The sheet builder captures copies, not `this`, so it does not depend on the row's members once
// the row is replaced.
void AdminPosTerminalRow::open() {
  const PosTerminalView t = view;
  const AdminPosDesk d = desk;
  kit::SheetOptions options;
  options.heightFraction = 0.9;
  options.name = u"posTerminalSheet"_s;
  kit::detach(kit::showSheet(this, [t, d] { return new AdminPosTerminalSheet(t, d); }, options), u"AdminPosTerminalRow.open"_s);
}
