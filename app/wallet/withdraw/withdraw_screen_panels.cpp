/*
 * Builds the panels of the withdrawal form and the sheet for picking a bank. The fee, verification
 * and review panels hold no logic of their own about the withdrawal: their owner calls display()
 * with the current state and they show it from scratch. The payout notice instead follows a
 * Firestore document by itself, and the bank sheet reports its choice by closing its route with an
 * index. Fee and review rows also carry their text in a "rowText" property, from which rows()
 * reads them back.
 */
#include "app/wallet/withdraw/withdraw_screen_panels.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/theme/color_mix.h"
#include "app/common/app_cloud.h"
#include "app/wallet/naira_amounts.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The same amber as the notice background, written there as rgba(245, 158, 11, 31): F5 is 245, 9E
// is 158 and 0B is 11. A new shade has to be set in both places.
const QColor payoutAmber(0xFFF59E0B);
// The green of the resolved account. Its style sheets repeat it as #1F9D55 and rgba(31, 157, 85,
// ...).
const QColor verifiedGreen(0xFF1F9D55);
const QColor resolveRed(0xFFDC2626);

QWidget *spinnerRow(const QString &text, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 4, 0, 4);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(14);
  ring->setStrokeWidth(2);
  h->addWidget(ring);
  auto *label = new QLabel(text);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant, u"font-size: 13px;"_s);
  h->addWidget(label, 1);
  return row;
}

// Taking an item out of a layout does not delete its widget, which belongs to the parent widget,
// so both are deleted. Deleting at once rather than later means rowTexts() cannot meet old rows
// after a refill. Only widgets are handled, so rows must be added as widgets and not as nested
// layouts.
void clearRows(QVBoxLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) delete w;
    delete item;
  }
}

// The "rowText" property joins both sides with a bar, as in "Fee|" followed by the amount, so
// rowTexts() need not search the labels.
QWidget *twoSidedRow(const QString &label, const QString &value, bool emphasised) {
  auto *row = new QWidget;
  row->setProperty("rowText", label + u'|' + value);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 2, 0, 2);
  const QString weight = emphasised ? u"font-weight: 800;"_s : u"font-weight: 500;"_s;
  auto *l = new QLabel(label);
  l->setStyleSheet(weight);
  auto *v = new QLabel(value);
  v->setStyleSheet(weight);
  h->addWidget(l, 1);
  h->addWidget(v, 0, Qt::AlignRight);
  return row;
}

// isHidden() looks at the row's own state, unlike isVisible(), which is also false whenever a
// parent is not on screen. Widgets without the property, such as the divider, are passed over.
QStringList rowTexts(const QWidget *root) {
  QStringList out;
  for (QWidget *w : root->findChildren<QWidget *>())
    if (w->property("rowText").isValid() && !w->isHidden()) out << w->property("rowText").toString();
  return out;
}

}  // namespace

WithdrawBalanceHeader::WithdrawBalanceHeader(double availableBalance, QWidget *parent) : QWidget(parent) {
  setObjectName(u"withdrawBalanceHeader"_s);
  // A QWidget subclass does not paint a style sheet background without this attribute. The #name
  // selector keeps the background off the child labels.
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#withdrawBalanceHeader { background: %1; border-radius: 16px; }"_s.arg(t.colors.primary.name());
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  auto *caption = new QLabel(u"Available balance"_s);
  kit::setThemedStyleSheet(caption, [](const kit::ThemeData &t) {
    // The caption is a softer form of the text colour, at 78 percent opacity, passed through
    // readableOn() against the header's background. HexArgb is needed to keep the alpha; the plain
    // name() would drop it.
    QColor c = t.colors.onPrimary;
    c.setAlphaF(0.78);
    return u"color: %1;"_s.arg(readableOn(c, t.colors.primary).name(QColor::HexArgb));
  });
  column->addWidget(caption);
  amount = new QLabel(naira::moneyText(availableBalance));
  amount->setObjectName(u"availableBalance"_s);
  kit::setThemedColor(amount, &kit::ColorScheme::onPrimary, u"font-size: 26pt; font-weight: 800;"_s);
  column->addWidget(amount);
}

QString WithdrawBalanceHeader::balanceText() const { return amount->text(); }

// Stays hidden unless the document is active and holds a message that is not blank. It starts
// hidden, and remains so when there is no Firestore instance.
PayoutDelayNotice::PayoutDelayNotice(QWidget *parent) : QWidget(parent) {
  setObjectName(u"PayoutDelayNotice"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 12, 0, 0);
  box = new QWidget;
  box->setObjectName(u"payoutNotice"_s);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(u"#payoutNotice { background: rgba(245, 158, 11, 31); border-radius: 14px; }"_s);
  auto *row = new QHBoxLayout(box);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(8);
  auto *clock = new QLabel;
  kit::Icons::show(clock, u"schedule"_s, payoutAmber, 17);
  row->addWidget(clock, 0, Qt::AlignTop);
  text = new QLabel;
  text->setObjectName(u"payoutNoticeText"_s);
  text->setWordWrap(true);
  kit::setThemedColor(text, &kit::ColorScheme::onSurface, u"font-size: 12.5pt;"_s);
  row->addWidget(text, 1);
  outer->addWidget(box);
  showNotice({});

  if (cloud::Firestore *db = AppCloud::firestore()) {
    // Snapshots can arrive after the widget is destroyed, so both callbacks hold a QPointer and
    // test it first.
    QPointer<PayoutDelayNotice> self(this);
    listener = db->doc(u"serviceNotices/payouts"_s)
                   .addSnapshotListener(
                       [self](const cloud::DocumentSnapshot &snap) {
                         if (!self) return;
                         // An empty optional does not equal true, so a value that is not a boolean
                         // leaves the notice off, just as false does.
                         const bool active = snap.get(u"active"_s).optBool() == std::optional<bool>(true);
                         const kit::Value message = snap.get(u"message"_s);
                         self->showNotice(active && !message.isNull() ? message.asString().trimmed() : QString());
                       },
                       [self](const cloud::FirestoreError &) {
                         // If listening fails, a notice shown earlier is taken down rather than
                         // left standing with no more updates.
                         if (self) self->showNotice({});
                       });
  }
}

QString PayoutDelayNotice::message() const { return showing ? text->text() : QString(); }

// The top margin goes together with the box, so a hidden notice leaves no 12 pixel gap in the
// form.
void PayoutDelayNotice::showNotice(const QString &message) {
  showing = !message.isEmpty();
  text->setText(message);
  box->setVisible(showing);
  layout()->setContentsMargins(0, showing ? 12 : 0, 0, 0);
}

WithdrawFeeBreakdown::WithdrawFeeBreakdown(QWidget *parent) : QWidget(parent) {
  setObjectName(u"WithdrawFeeBreakdown"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 8, 0, 0);
  calculating = spinnerRow(u"Calculating fee..."_s, this);
  outer->addWidget(calculating);
  box = new QWidget;
  box->setObjectName(u"feeBox"_s);
  box->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(box, [](const kit::ThemeData &t) {
    return u"#feeBox { background: %1; border-radius: 12px; }"_s.arg(t.colors.surfaceVariant.name());
  });
  boxRows = new QVBoxLayout(box);
  boxRows->setContentsMargins(12, 10, 12, 10);
  outer->addWidget(box);
  display(false, std::nullopt);
}

// Rebuilds the rows on each call, and shows the spinner only while there is no quote. Both fee
// parts are listed when above zero. With a transfer fee of 2500 kobo and a platform fee of 0, only
// the transfer row appears; with both at 0 and a total fee of 2500, a single "Fee" row stands in;
// with all three at 0 there is no fee row. The total is taken from the quote and not added up
// here.
void WithdrawFeeBreakdown::display(bool loading, const std::optional<WithdrawalQuote> &quote) {
  calculating->setVisible(loading && !quote);
  box->setVisible(bool(quote));
  clearRows(boxRows);
  if (!quote) return;
  boxRows->addWidget(twoSidedRow(u"Recipient gets"_s, naira::koboText(quote->amountKobo), false));
  if (quote->providerFeeKobo > 0 || quote->platformFeeKobo > 0) {
    if (quote->providerFeeKobo > 0)
      boxRows->addWidget(twoSidedRow(u"Transfer fee"_s, naira::koboText(quote->providerFeeKobo), false));
    if (quote->platformFeeKobo > 0)
      boxRows->addWidget(twoSidedRow(u"Talvik fee"_s, naira::koboText(quote->platformFeeKobo), false));
  } else if (quote->totalFeeKobo > 0) {
    boxRows->addWidget(twoSidedRow(u"Fee"_s, naira::koboText(quote->totalFeeKobo), false));
  }
  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  boxRows->addWidget(divider);
  boxRows->addWidget(twoSidedRow(u"Total from wallet"_s, naira::koboText(quote->totalChargeKobo), true));
}

QStringList WithdrawFeeBreakdown::rows() const { return box->isHidden() ? QStringList() : rowTexts(box); }

// Either callback may be empty, as each is tested before it is called. The closing display() call
// sets the starting state, in which none of the four parts is visible.
AccountVerificationStatus::AccountVerificationStatus(std::function<void()> onEnterManually,
                                                     std::function<void()> onNameChanged, QWidget *parent)
    : QWidget(parent) {
  setObjectName(u"AccountVerificationStatus"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 4, 0, 4);
  resolvingRow = spinnerRow(u"Verifying account..."_s, this);
  outer->addWidget(resolvingRow);

  name = new QLineEdit;
  name->setObjectName(u"accountNameField"_s);
  name->setPlaceholderText(u"Enter the account holder's name"_s);
  name->setAccessibleName(u"Account name"_s);
  connect(name, &QLineEdit::textChanged, this, [onNameChanged] {
    if (onNameChanged) onNameChanged();
  });
  outer->addWidget(name);

  resolvedBox = new QWidget;
  resolvedBox->setObjectName(u"resolvedBox"_s);
  resolvedBox->setAttribute(Qt::WA_StyledBackground);
  resolvedBox->setStyleSheet(
      u"#resolvedBox { background: rgba(31, 157, 85, 26); border: 1px solid rgba(31, 157, 85, 102); border-radius: 16px; }"_s);
  auto *resolvedRow = new QHBoxLayout(resolvedBox);
  resolvedRow->setContentsMargins(12, 12, 12, 12);
  auto *badge = new QLabel;
  kit::Icons::show(badge, u"verified"_s, verifiedGreen, 20);
  resolvedRow->addWidget(badge);
  resolvedName = new QLabel;
  resolvedName->setObjectName(u"resolvedName"_s);
  resolvedName->setStyleSheet(u"color: #1F9D55; font-weight: bold;"_s);
  resolvedRow->addWidget(resolvedName, 1);
  outer->addWidget(resolvedBox);

  errorBox = new QWidget;
  auto *errorColumn = new QVBoxLayout(errorBox);
  errorColumn->setContentsMargins(0, 0, 0, 0);
  errorText = new QLabel;
  errorText->setObjectName(u"resolveError"_s);
  errorText->setWordWrap(true);
  errorText->setStyleSheet(u"color: #DC2626;"_s);
  errorColumn->addWidget(errorText);
  auto *manual = manualButton = new QPushButton(u"Enter account name manually"_s);
  manual->setObjectName(u"enterManuallyButton"_s);
  kit::setButtonVariant(manual, kit::ButtonVariant::Text);
  connect(manual, &QPushButton::clicked, this, [onEnterManually] {
    if (onEnterManually) onEnterManually();
  });
  errorColumn->addWidget(manual, 0, Qt::AlignLeft);
  outer->addWidget(errorBox);
  display(false, std::nullopt, std::nullopt, false);
}

// Hides the button alone, so the error text can still appear. The setting lasts through later
// display() calls, because they show and hide only the surrounding errorBox, and a child hidden
// explicitly stays hidden when its parent is shown.
void AccountVerificationStatus::setManualEntryOffered(bool offered) { manualButton->setVisible(offered); }

// The first matching case wins, so at most one part is visible: a running lookup, then manual
// entry, then a resolved name, then an error. After a failed lookup the error is still set when
// the user chooses to type the name, and manual entry has to rank above it for the field to
// appear. A resolved account with an empty name does not count as resolved.
void AccountVerificationStatus::display(bool resolving, const std::optional<PaymentResolvedAccount> &resolved,
                                     const std::optional<QString> &error, bool manualName) {
  if (resolving)
    shown = u"resolving"_s;
  else if (manualName)
    shown = u"manual"_s;
  else if (resolved && !resolved->accountName.isEmpty())
    shown = u"resolved"_s;
  else if (error)
    shown = u"error"_s;
  else
    shown = u"none"_s;
  resolvingRow->setVisible(shown == u"resolving"_s);
  name->setVisible(shown == u"manual"_s);
  resolvedBox->setVisible(shown == u"resolved"_s);
  errorBox->setVisible(shown == u"error"_s);
  if (resolved) resolvedName->setText(resolved->accountName);
  errorText->setText(error.value_or(QString()));
}

WithdrawReviewCard::WithdrawReviewCard(QWidget *parent) : QWidget(parent) {
  setObjectName(u"withdrawReview"_s);
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#withdrawReview { background: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
        t.colors.surface.name(), t.colors.outlineVariant.name());
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  auto *heading = new QLabel(u"Review"_s);
  heading->setStyleSheet(u"font-weight: bold;"_s);
  column->addWidget(heading);
  rowsLayout = new QVBoxLayout;
  column->addLayout(rowsLayout);
}

// Replaces all rows, so repeated calls do not pile up. The last row joins name and number: "Test
// Account" and "0123456789" become "Account|Test Account (0123456789)" in the row's property.
void WithdrawReviewCard::display(double amount, const PaymentBank &bank, const QString &accountName,
                              const QString &accountNumber) {
  clearRows(rowsLayout);
  const QList<std::pair<QString, QString>> rows{
      {u"Amount"_s, naira::moneyText(amount)},
      {u"Bank"_s, bank.name},
      {u"Account"_s, accountName + u" ("_s + accountNumber + u')'}};
  for (const auto &[label, value] : rows) {
    auto *row = new QWidget;
    row->setProperty("rowText", label + u'|' + value);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    auto *l = new QLabel(label);
    l->setFixedWidth(80);
    kit::setThemedColor(l, &kit::ColorScheme::onSurfaceVariant);
    auto *v = new QLabel(value);
    v->setWordWrap(true);
    v->setStyleSheet(u"font-weight: 600;"_s);
    h->addWidget(l, 0, Qt::AlignTop);
    h->addWidget(v, 1);
    rowsLayout->addWidget(row);
  }
}

QStringList WithdrawReviewCard::rows() const { return rowTexts(this); }

// The list and the "no match" label share the same stretch, and filter() shows just one of them,
// so they take turns in the same space. The filter() call at the end fills the list for the first
// time.
BankPickerSheet::BankPickerSheet(QList<PaymentBank> banks, QWidget *parent) : QWidget(parent), banks(std::move(banks)) {
  setObjectName(u"BankPickerSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  auto *title = new QLabel(u"Select your bank"_s);
  title->setStyleSheet(u"font-weight: bold; font-size: 16pt;"_s);
  column->addWidget(title);
  search = new QLineEdit;
  search->setObjectName(u"bankSearch"_s);
  search->setPlaceholderText(u"Search banks"_s);
  kit::Icons::showThemed(search->addAction(QIcon(), QLineEdit::LeadingPosition), {u"search"_s, &kit::ColorScheme::onSurfaceVariant, 18});
  column->addWidget(search);
  list = new QListWidget;
  list->setObjectName(u"bankList"_s);
  list->setFrameShape(QFrame::NoFrame);
  column->addWidget(list, 1);
  empty = new QLabel(u"No banks match your search"_s);
  empty->setAlignment(Qt::AlignCenter);
  column->addWidget(empty, 1);
  connect(search, &QLineEdit::textChanged, this, &BankPickerSheet::filter);
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    // Closes with the position in the full list, not the visible row. If a search leaves only the
    // bank at index 7, it sits in row 0 but the sheet still answers 7.
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(qint64(item->data(Qt::UserRole).toInt())));
  });
  filter();
}

// Gives the search field the focus each time the sheet is shown, so the user can type at once.
void BankPickerSheet::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  search->setFocus();
}

// Matches any part of a name, ignoring case and outer spaces: " exam " becomes "exam" and finds
// "First Example Bank". An empty search keeps every bank.
void BankPickerSheet::filter() {
  const QString needle = search->text().trimmed().toLower();
  list->clear();
  for (int i = 0; i < banks.size(); ++i) {
    if (!needle.isEmpty() && !banks[i].name.toLower().contains(needle)) continue;
    // Passing the list as parent already adds the item, so there is no separate addItem() call.
    auto *item = new QListWidgetItem(banks[i].name, list);
    item->setData(Qt::UserRole, i);
  }
  list->setVisible(list->count() > 0);
  empty->setVisible(list->count() == 0);
}

QStringList BankPickerSheet::shownNames() const {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}
