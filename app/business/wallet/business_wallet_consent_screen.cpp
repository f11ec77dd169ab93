/*
 * Draws the business wallet page from a handful of fields (loading, on, busy, settingUp,
 * showPoints, account, lastPayment, note) and acts on its buttons. The constructor shows the
 * loading state, then loadExisting() fills the fields from the store; accept() writes the consent
 * and asks for an account number. Both start watchLedger() once the wallet is on, which keeps
 * lastPayment current. A change reaches the view when rebuild() throws the content away and builds
 * it again, so code that alters a field shown on the page has to call rebuild() afterwards. The
 * last statement registers the screen with Destinations.
 */
#include "app/business/wallet/business_wallet_consent_screen.h"

#include "app/business/documents/send_document_to_customer.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/documents/send_document_to_customer.h"
#include "app/business/wallet/business_ledger_service.h"
#include "app/business/wallet/business_wallet_card.h"
#include "app/business/wallet/money_in_sheet.h"
#include "app/common/app_loading_states.h"
#include "app/common/business_card.h"
#include "app/common/errors/error_handler.h"
#include "app/common/invite_service.h"
#include "app/common/platform_url.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

const QString consentGreen = u"#1F9D55"_s;

// The strings are plain literals: consentPoint() reads the icon name as Latin-1 and the title and
// text as UTF-8, so only the latter two may hold characters such as ₦.
struct ConsentPointText {
  const char *icon;
  const char *title;
  const char *text;
};

// Shown in this order, and rebuild() highlights whichever entry comes first.
const ConsentPointText consentPoints[] = {
    {"savings", "Your money stays yours",
     "Talvik does not hold back any part of what you earn. Every naira that comes in is yours to spend straight away."},
    {"insights", "See how the business is doing",
     "Money in and money out are sorted for you, so you can see profit, spending and what is left."},
    {"trending_up", "Build a credit record",
     "Trading through Talvik builds a business score that can support a loan later. Nothing is shared outside Talvik "
     "without asking you."},
    {"handshake", "If you take a Talvik loan",
     "Only then, and only while the loan is running, a small share of what comes in (15%) is set aside towards "
     "repayment. You will be told before you agree to any loan."},
};

// The style is tied to the object name because a QLabel is itself a QFrame: a bare rule would put
// the border and background on the labels inside the box too. The highlighted fill rgba(31,157,85)
// is consentGreen (1F, 9D, 55 in hex) at 12% opacity, so the two need changing together.
QWidget *consentPoint(const ConsentPointText &p, bool highlighted, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName(u"consentPoint"_s);
  box->setStyleSheet(highlighted ? u"#consentPoint{background:rgba(31,157,85,0.12);border:1px solid %1;border-radius:16px;}"_s.arg(consentGreen)
                                 : u"#consentPoint{border:1px solid rgba(128,128,128,0.3);border-radius:16px;}"_s);
  auto *line = new QHBoxLayout(box);
  line->setContentsMargins(14, 12, 14, 12);
  auto *icon = new QLabel(box);
  kit::Icons::showThemed(icon, QString::fromLatin1(p.icon), &kit::ColorScheme::primary, 26);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto *texts = new QVBoxLayout;
  QLabel *title = businessText(QString::fromUtf8(p.title), 15, true, box);
  title->setObjectName(u"consentPointTitle"_s);
  texts->addWidget(title);
  texts->addWidget(businessText(QString::fromUtf8(p.text), 13, false, box));
  line->addLayout(texts, 1);
  return box;
}

}  // namespace

BusinessWalletConsentScreen::BusinessWalletConsentScreen(QString name, QString id, QWidget *parent)
    : QWidget(parent), businessName(name.trimmed().isEmpty() ? u"your business"_s : name.trimmed()), businessId(std::move(id)) {
  setObjectName(u"BusinessWalletConsentScreen"_s);
  // rebuild() puts its content into this layout, so it must exist before the first call.
  root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  rebuild();
  // Started after the first rebuild(), which shows the loading state because `loading` begins as
  // true.
  kit::detach(loadExisting(), u"BusinessWalletConsentScreen.loadExisting"_s);
}

// Pops the page with `result` as its outcome; with no Navigator around the widget nothing happens.
void BusinessWalletConsentScreen::closeWith(bool result) {
  if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(result);
}

// Works in two stages: the wallet is read and drawn first, and the account number follows in a
// second redraw. The screen may be closed during either wait, so `alive` is checked after each
// co_await before a member is touched.
kit::Task<void> BusinessWalletConsentScreen::loadExisting() {
  kit::Alive alive(this);
  // Without an id there is no document to read, so the page goes straight to its off state.
  if (businessId.isEmpty()) {
    loading = false;
    rebuild();
    co_return;
  }
  try {
    auto reading = service.load(businessId);
    const BusinessWallet wallet = co_await reading;
    if (!alive) co_return;
    on = wallet.isOn();
    loading = false;
    // Drawn before the account number is asked for, since that request may take as long as its
    // 40-second timeout.
    rebuild();
    if (on) {
      watchLedger();
      auto asking = service.provisionAccountNumber(businessId);
      const std::optional<BusinessBankAccount> got = co_await asking;
      if (!alive) co_return;
      // Empty when no number could be obtained; the card is then drawn without account details.
      account = got;
      rebuild();
    }
  } catch (...) {
    // An exception can also arrive after the screen has gone, so the check is needed here as well.
    if (!alive) co_return;
    ErrorHandler::recordError(std::current_exception(), {}, u"BusinessWalletConsentScreen.loadExisting"_s);
    loading = false;
    on = false;
    rebuild();
  }
}

// Keeps the subscription in `ledger` and turns each delivered list into the last payment on the
// card.
void BusinessWalletConsentScreen::watchLedger() {
  ledger = BusinessLedgerService().watch(businessId, 5).listen(
      this,
      [this](const QList<BusinessLedgerEntry> &entries) {
        std::optional<BusinessLedgerEntry> first;
        // Takes the first inflow in the order delivered, so "last payment" holds only while the
        // stream puts the newest entries first. With outflow, inflow A, inflow B the card shows A.
        for (const BusinessLedgerEntry &e : entries)
          if (e.isInflow) {
            first = e;
            break;
          }
        // The id comparison runs only when both values are present: if one is missing, the first
        // half is already true or `first` is empty. Comparing ids spares a rebuild() on every
        // delivery, which would replace the scroll area and lose the reader's position.
        const bool changed = first.has_value() != lastPayment.has_value() || (first && first->id != lastPayment->id);
        lastPayment = first;
        if (changed) rebuild();
      },
      [](std::exception_ptr error) {
        // An exception_ptr can be read only by throwing it again. A failed stream is logged and
        // the last payment already shown stays.
        try {
          std::rethrow_exception(error);
        } catch (const std::exception &e) {
          qDebug().noquote() << "Business ledger card failed: " << e.what();
        } catch (...) {
          qDebug().noquote() << "Business ledger card failed: unknown error";
        }
      },
      {});
}

// Writes the consent, shows the wallet as on, then waits for the account number. `busy` stays true
// throughout, so the main button is disabled until the end.
kit::Task<void> BusinessWalletConsentScreen::accept() {
  // A second call while the first is waiting returns at once, so the consent is not written twice
  // in parallel.
  if (busy) co_return;
  kit::Alive alive(this);
  busy = true;
  note.clear();
  rebuild();
  try {
    // The business id serves both as the document id and as the owner's uid.
    auto writing = service.enableBusinessWallet(businessId, businessId);
    co_await writing;
    if (!alive) co_return;
    // The consent is stored from here on. A later failure leaves `on` true, whereas a failed write
    // never gets here and the page offers the enable button again beside the message.
    on = true;
    settingUp = true;
    rebuild();
    watchLedger();
    auto asking = service.provisionAccountNumber(businessId);
    const std::optional<BusinessBankAccount> got = co_await asking;
    if (!alive) co_return;
    account = got;
    settingUp = false;
    // A missing account number comes back as an empty value and not as an exception, so it needs
    // its own message.
    if (!account)
      note = u"Your wallet is on. The account number is still being set up - pull back in a moment to see it."_s;
  } catch (...) {
    if (!alive) co_return;
    note = ErrorHandler::getMessage(std::current_exception());
    settingUp = false;
  }
  busy = false;
  rebuild();
}

// Replaces the whole content with a new one made from the current fields. Nothing kept in the old
// widgets survives, which is why state such as `showPoints` lives in the screen itself.
void BusinessWalletConsentScreen::rebuild() {
  if (content) {
    root->removeWidget(content);
    // The call may come from a click on a button inside this content, so deleting it directly
    // would destroy the sender during its own signal. deleteLater() waits for the event loop, and
    // hide() keeps the old page from showing until then.
    content->hide();
    content->deleteLater();
  }
  content = new QWidget(this);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  root->addWidget(content);
  if (loading) {
    column->addWidget(new AppLoadingState({}, content));
    return;
  }
  auto *scroll = new QScrollArea(content);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // Has no parent yet; setWidget() below hands it to the scroll area, which then owns it.
  auto *page = new QWidget;
  auto *c = new QVBoxLayout(page);
  c->setContentsMargins(20, 12, 20, 16);
  c->setSpacing(12);

  auto *top = new QHBoxLayout;
  top->addStretch();
  auto *close = new QToolButton(page);
  close->setObjectName(u"consentClose"_s);
  close->setToolTip(u"Not now"_s);
  close->setAccessibleName(u"Not now"_s);
  kit::Icons::showThemed(close, kit::ThemedIcon(u"close"_s, &kit::ColorScheme::onSurface, 22));
  connect(close, &QToolButton::clicked, this, [this] { closeWith(false); });
  top->addWidget(close);
  c->addLayout(top);

  auto *emblem = new QLabel(page);
  kit::Icons::show(emblem, u"storefront"_s, QColor(consentGreen), 48);
  c->addWidget(emblem, 0, Qt::AlignLeft);
  QLabel *title = businessText(u"Turn on your\nBusiness Wallet"_s, 26, true, page);
  title->setObjectName(u"consentTitle"_s);
  c->addWidget(title);
  c->addWidget(businessText(u"Keep "_s + businessName + u"'s money separate from your personal wallet, and let Talvik help you understand it."_s,
                            14, false, page));

  BusinessWalletCard::Inputs card;
  card.businessName = businessName;
  card.businessId = businessId;
  if (account) {
    card.accountNumber = account->accountNumber;
    card.bankName = account->bankName;
    card.accountName = account->accountName;
  }
  card.settingUp = settingUp;
  if (on && lastPayment) {
    card.lastPaymentKobo = lastPayment->amountKobo;
    card.lastPaymentAt = lastPayment->createdAt;
  }
  c->addWidget(new BusinessWalletCard(card, page));

  if (!note.isEmpty()) {
    QLabel *box = businessText(note, 13, false, page);
    box->setObjectName(u"consentMessage"_s);
    box->setStyleSheet(u"background:rgba(245,158,11,0.16);border:1px solid #F59E0B;border-radius:12px;padding:10px;"_s);
    c->addWidget(box);
  }
  if (on) {
    auto *how = new QPushButton(showPoints ? u"Hide how this works"_s : u"How this works, and what happens with a loan"_s, page);
    how->setObjectName(u"howThisWorks"_s);
    how->setFlat(true);
    kit::Icons::showThemed(how, kit::ThemedIcon(showPoints ? u"expand_less"_s : u"expand_more"_s, &kit::ColorScheme::primary, 20));
    connect(how, &QPushButton::clicked, this, [this] {
      showPoints = !showPoints;
      rebuild();
    });
    c->addWidget(how, 0, Qt::AlignLeft);
  }
  // While the wallet is off the points are always visible, as they are what the owner agrees to.
  // Once it is on they fold away behind the button above.
  if (!on || showPoints) {
    bool first = true;
    for (const ConsentPointText &p : consentPoints) {
      c->addWidget(consentPoint(p, first, page));
      first = false;
    }
  }

  auto *actions = new QGridLayout;
  // Captures by reference and so is usable only within rebuild(). The handler is moved into the
  // connection and must itself hold nothing local by reference.
  const auto action = [&](const QString &label, const QString &name, int row, int col, std::function<void()> go) {
    auto *b = new QPushButton(label, page);
    b->setObjectName(name);
    b->setMinimumHeight(44);
    connect(b, &QPushButton::clicked, this, std::move(go));
    actions->addWidget(b, row, col);
    return b;
  };
  QPushButton *in = action(u"Money in"_s, u"consentMoneyIn"_s, 0, 0, [this] {
    // Read at the click; with no account yet the sheet gets empty strings.
    const BusinessBankAccount a = account.value_or(BusinessBankAccount{});
    kit::detach(MoneyInSheet::show(this, a.accountNumber, a.backupAccountNumber, a.backupBankName, a.bankName, businessId,
                                   businessName, businessId, a.accountName),
                u"BusinessWalletConsentScreen.moneyIn"_s);
  });
  in->setStyleSheet(u"QPushButton{background:%1;color:white;border-radius:14px;font-weight:bold;}"_s.arg(consentGreen));
  action(u"Money out"_s, u"consentMoneyOut"_s, 0, 1, [this] {
    Destinations::open(this, u"BusinessWalletConsentScreen.moneyOut"_s, destination::businessMoneyOut,
                       destination::BusinessMoneyOutPage{businessId});
  });
  // The account is the one this page holds, if any. The document goes to its customer as the chat's
  // card, as one made in a chat does, so they can open and pay it there.
  const auto openCreator = [this](const QString &kind) {
    const BusinessBankAccount a = account.value_or(BusinessBankAccount{});
    // The coroutine lambda captures nothing and takes its data as parameters, because parameters
    // are copied into the coroutine's frame while captures would vanish with the temporary lambda
    // at the first suspension.
    kit::detach(
        [](QPointer<BusinessWalletConsentScreen> self, destination::InvoiceCreatorPage page) -> kit::Task<void> {
          auto creating = Destinations::push(self, u"BusinessWalletConsentScreen.invoice"_s, destination::invoiceCreator, page);
          const kit::Value made = co_await creating;
          // The screen may have been destroyed while the creator was open, which empties the
          // QPointer. A result that is not a map means there is no document to send.
          if (!self || !made.isMap()) co_return;
          auto sending = sendDocumentToCustomer(self, page.businessId, made.toMap());
          co_await sending;
        }(this, destination::InvoiceCreatorPage{kind, businessName, QString(), a.accountNumber, a.bankName, a.accountName,
                                                businessId, true}),
        "BusinessWalletConsentScreen.invoice");
  };
  action(u"Invoice"_s, u"consentInvoice"_s, 1, 0, [openCreator] { openCreator(u"invoice"_s); });
  action(u"Quotation"_s, u"consentQuotation"_s, 1, 1, [openCreator] { openCreator(u"quotation"_s); });
  action(u"Money in and out"_s, u"consentHistory"_s, 2, 0, [this] {
    Destinations::open(this, u"BusinessWalletConsentScreen.history"_s, destination::businessHistory,
                       destination::BusinessHistoryPage{businessId});
  });
  action(u"Read the full terms"_s, u"consentTerms"_s, 2, 1, [] {
    openPlatformUrl(InviteService::webSite() + u"/terms-of-service#11-business-merchant-and-marketplace-features"_s);
  });
  c->addLayout(actions);
  c->addStretch();
  scroll->setWidget(page);
  column->addWidget(scroll, 1);

  // Sits outside the scroll area, so the main button stays in view however long the page is.
  auto *bar = new QWidget(content);
  auto *b = new QVBoxLayout(bar);
  b->setContentsMargins(20, 8, 20, 12);
  auto *main = new QPushButton(bar);
  main->setObjectName(u"consentMain"_s);
  main->setMinimumHeight(50);
  // One button, three states: disabled while accept() runs, consent while the wallet is off, and
  // closing with true once it is on.
  if (busy) {
    main->setText(u"…"_s);
    main->setEnabled(false);
  } else if (!on) {
    main->setText(u"I agree && enable"_s);  // "&&": a single "&" would mark a shortcut letter
    main->setAccessibleName(u"I agree & enable"_s);
    connect(main, &QPushButton::clicked, this, [this] { kit::detach(accept(), u"BusinessWalletConsentScreen.accept"_s); });
  } else {
    main->setText(u"Wallet is on – done"_s);
    main->setStyleSheet(u"QPushButton{background:%1;color:white;border-radius:14px;font-weight:bold;}"_s.arg(consentGreen));
    connect(main, &QPushButton::clicked, this, [this] { closeWith(true); });
  }
  b->addWidget(main);
  if (!on) {
    auto *later = new QPushButton(u"Not now"_s, bar);
    later->setObjectName(u"consentNotNow"_s);
    later->setFlat(true);
    later->setEnabled(!busy);
    connect(later, &QPushButton::clicked, this, [this] { closeWith(false); });
    b->addWidget(later);
  }
  column->addWidget(bar);
}

// Runs during static initialisation, so the page is registered without anyone calling this file.
// The bool exists only to give that call a place and is not read.
[[maybe_unused]] const bool businessWalletConsentDestination = Destinations::add<destination::BusinessWalletConsentPage>(
    destination::businessWalletConsent, [](const destination::BusinessWalletConsentPage &p) {
      return new BusinessWalletConsentScreen(p.businessName, p.businessId);
    });
