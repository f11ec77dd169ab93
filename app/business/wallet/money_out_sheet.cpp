/*
 * Asks what a payment out is for and returns the chosen purpose with a tidied note. The
 * constructor builds one button per row of a fixed table; a click goes to choose(), which stores
 * the purpose and calls refresh(). refresh() redraws every row and decides whether Continue is
 * enabled, so the look of the sheet follows from `purpose` and the note's text. Continue closes
 * the sheet with a map of two strings, which show() turns back into a MoneyOutRequest.
 */
#include "app/business/wallet/money_out_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/business_card.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

struct MoneyOutPurposeRow {
  OutflowPurpose purpose;
  const char *title;
  const char *subtitle;
  const char *icon;
  bool amber;
};

// The order here is the order on the sheet. A purpose without a row here cannot be chosen, and its
// icon would not be found by refresh().
const MoneyOutPurposeRow moneyOutPurposeRows[] = {
    {OutflowPurpose::businessExpense, "Business expense", "Rent, transport, fuel, airtime, repairs", "receipt_long", false},
    {OutflowPurpose::supplier, "Paying a supplier", "Buying stock or materials to sell", "local_shipping", false},
    {OutflowPurpose::ownerSalary, "My own wages", "Money you take home for yourself", "person", false},
    {OutflowPurpose::emergency, "Emergency", "Something urgent and unplanned", "emergency", true},
    {OutflowPurpose::other, "Other", "Anything else: say what it was for below", "edit_note", false},
};

const QString moneyOutGreen = u"#1F9D55"_s;
const QString moneyOutAmber = u"#B45309"_s;

}  // namespace

// A negative fee is treated like zero, so the sentence never states a charge below nothing.
QString MoneyOutSheet::travelLine(qint64 feeKobo) {
  if (feeKobo <= 0) return u"Sent Talvik to Talvik, instantly, with no charge."_s;
  return u"Sent Talvik to Talvik, instantly, with a "_s + businessMoney(feeKobo) + u" charge."_s;
}

MoneyOutSheet::MoneyOutSheet(qint64 availableKobo, qint64 feeKobo, QWidget *parent) : QWidget(parent) {
  setObjectName(u"MoneyOutSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 16);
  column->setSpacing(10);
  column->addWidget(businessText(u"Where is this money going?"_s, 20, true, this));
  column->addWidget(businessText(u"Telling Talvik once keeps your books right."_s, 13, false, this));

  auto *box = new QWidget(this);
  auto *boxColumn = new QVBoxLayout(box);
  boxColumn->addWidget(businessText(u"Available to spend"_s, 12, false, box));
  QLabel *available = businessText(businessMoney(availableKobo), 20, true, box);
  available->setObjectName(u"moneyOutAvailable"_s);
  boxColumn->addWidget(available);
  column->addWidget(new BusinessCard(box, 12, false, this));

  column->addWidget(businessText(u"Purpose"_s, 14, true, this));
  for (const MoneyOutPurposeRow &r : moneyOutPurposeRows) {
    auto *row = new QPushButton(this);
    // The row and the labels inside it get object names because refresh() looks the icon, title
    // and tick up by name; renaming one here means renaming it there.
    row->setObjectName(u"purpose:"_s + outflowPurposeCode(r.purpose));
    row->setAccessibleName(QString::fromUtf8(r.title));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    auto *icon = new QLabel(row);
    icon->setObjectName(u"purposeIcon"_s);
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    QLabel *title = businessText(QString::fromUtf8(r.title), 14, false, row);
    title->setObjectName(u"purposeTitle"_s);
    texts->addWidget(title);
    QLabel *subtitle = businessText(QString::fromUtf8(r.subtitle), 12, false, row);
    subtitle->setStyleSheet(u"color:%1;"_s.arg(kit::ThemeHost::instance()->theme().colors.onSurfaceVariant.name()));
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    auto *check = new QLabel(row);
    check->setObjectName(u"purposeCheck"_s);
    line->addWidget(check);
    row->setMinimumHeight(56);
    const OutflowPurpose p = r.purpose;
    connect(row, &QPushButton::clicked, this, [this, p] { choose(p); });
    // refresh() walks this list, so a row left out of it would never show as chosen.
    rows.append({p, row});
    column->addWidget(row);
  }

  noteLabel = businessText(u"Narration (optional)"_s, 13, true, this);
  noteLabel->setObjectName(u"moneyOutNoteLabel"_s);
  column->addWidget(noteLabel);
  note = new QLineEdit(this);
  note->setObjectName(u"moneyOutNote"_s);
  note->setPlaceholderText(u"e.g. October rent for the Kano shop"_s);
  note->setMaxLength(140);
  column->addWidget(note);
  column->addWidget(businessText(u"Shown on the receipt and in your books."_s, 11, false, this));
  // Sentences start with a capital letter, as the on-screen keyboard would do it.
  connect(note, &QLineEdit::textEdited, this, [this](const QString &text) {
    // Only a text of exactly one character is changed: a typed "o" becomes "O", while a pasted
    // "october rent" stays as it is. textEdited is not sent for setText(), so the change does not
    // call this handler again.
    if (text.size() == 1 && text.at(0).isLower()) note->setText(text.toUpper());
    refresh();
  });
  // textChanged also covers text set from code, which textEdited does not report, so Continue
  // stays in step with the field either way.
  connect(note, &QLineEdit::textChanged, this, [this] { refresh(); });

  QLabel *travel = businessText(travelLine(feeKobo), 12, false, this);
  travel->setObjectName(u"moneyOutTravel"_s);
  column->addWidget(travel);
  next = new QPushButton(u"Continue"_s, this);
  next->setObjectName(u"moneyOutContinue"_s);
  next->setMinimumHeight(48);
  connect(next, &QPushButton::clicked, this, [this] {
    if (!canContinue()) return;
    // The keys "purpose" and "narration" are the ones show() reads back. The purpose can be
    // dereferenced because canContinue() has already refused an empty one.
    if (kit::Navigator *nav = kit::Navigator::of(this))
      nav->pop(kit::Map{{"purpose", outflowPurposeCode(*purpose)}, {"narration", MoneyOutRequest::narrationOf(note->text())}});
  });
  column->addWidget(next);
  column->addStretch();
  // This comes last because refresh() uses the rows, the note, its label and the Continue button,
  // which must all exist by then.
  refresh();
}

// A purpose is required, and only "other" also needs a note. The note is judged after tidying, so
// one made of spaces counts as empty.
bool MoneyOutSheet::canContinue() const {
  if (!purpose) return false;
  return *purpose != OutflowPurpose::other || !MoneyOutRequest::narrationOf(note->text()).isEmpty();
}

void MoneyOutSheet::choose(OutflowPurpose p) {
  purpose = p;
  refresh();
}

// Works out the whole look again from the current choice instead of undoing the previous one, so
// it can be called at any time and any number of times.
void MoneyOutSheet::refresh() {
  for (const auto &[p, row] : rows) {
    // An empty optional equals no purpose, so before the first choice no row is marked.
    const bool on = purpose == p;
    const bool amber = p == OutflowPurpose::emergency;
    const QString accent = amber ? moneyOutAmber : moneyOutGreen;
    row->setAccessibleDescription(on ? u"Chosen"_s : QString());
    const QColor c(accent);
    // The chosen row gets a full border in its accent and a faint fill of the same colour: #1F9D55
    // becomes rgba(31,157,85,0.13). The chained arg() calls fill the lowest numbered marker left,
    // so their order must follow the numbers.
    row->setStyleSheet(
        on ? u"QPushButton{text-align:left;border:2px solid %1;border-radius:14px;background:rgba(%2,%3,%4,0.13);}"_s
                 .arg(accent)
                 .arg(c.red())
                 .arg(c.green())
                 .arg(c.blue())
           : u"QPushButton{text-align:left;border:1px solid rgba(128,128,128,0.35);border-radius:14px;background:transparent;}"_s);
    // `rows` holds just the purpose and the button, so the icon's name is looked up in the table
    // again.
    for (const MoneyOutPurposeRow &r : moneyOutPurposeRows)
      if (r.purpose == p)
        kit::Icons::show(row->findChild<QLabel *>(u"purposeIcon"_s), QString::fromLatin1(r.icon),
                         on ? QColor(accent) : palette().color(QPalette::WindowText), 24);
    QLabel *title = row->findChild<QLabel *>(u"purposeTitle"_s);
    QFont f = title->font();
    f.setBold(on);
    title->setFont(f);
    title->setStyleSheet(u"color:%1;"_s.arg(kit::ThemeHost::instance()->theme().colors.onSurface.name()));
    QLabel *check = row->findChild<QLabel *>(u"purposeCheck"_s);
    if (on) kit::Icons::show(check, u"check_circle"_s, QColor(accent), 22);
    else check->clear();
  }
  noteLabel->setText(purpose == OutflowPurpose::other ? u"What is it for?"_s : u"Narration (optional)"_s);
  next->setEnabled(canContinue());
}

// Waits for the sheet to close and reads its answer. The amounts are captured by value because the
// sheet is built inside the callback.
kit::Task<std::optional<MoneyOutRequest>> MoneyOutSheet::show(QWidget *context, qint64 availableKobo, qint64 feeKobo) {
  kit::SheetOptions options;
  options.name = u"MoneyOutSheet"_s;
  auto showing = kit::showSheet(context, [availableKobo, feeKobo] { return new MoneyOutSheet(availableKobo, feeKobo); },
                                options);
  const kit::Value answer = co_await showing;
  // Only Continue closes the sheet with a map; any other answer means that nothing was chosen, and
  // the caller gets none instead of a default purpose.
  if (!answer.isMap()) co_return std::nullopt;
  const kit::Map m = answer.asMap();
  MoneyOutRequest request;
  request.purpose = outflowPurposeFromCode(m.value(u"purpose"_s).asString());
  request.narration = m.value(u"narration"_s).asString();
  co_return request;
}
