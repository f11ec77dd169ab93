/*
 * Turns one line of text into taps and key presses on the app's own widgets and answers with what
 * the screen then shows. deskAnswer offers the line to the shared acceptance steps first, then
 * picks a desk step by its first word. The desk steps start something in the app, wait with until
 * for the widget that proves it happened, and only then read it. They share three objects that
 * live as long as the process: the save dialog fake, the clipboard fake and the wallet account.
 * prepareDeskSteps has to put the two fakes into the platform before a step relies on them, and
 * wallet-on has to come before issue, which hands its account details on.
 */
#include "desk_peer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <memory>

#include "../workspace_acceptance/workspace_peer.h"
#include "app/business/documents/business_document_writer.h"
#include "app/business/documents/documents_library_screen.h"
#include "app/business/documents/invoice_desk.h"
#include "app/business/kesu_business_context_screen.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/common/app_cloud.h"
#include "app/common/business_card.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/wallet_payment_code.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "kit/platform_fakes.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/cloud_testbed.h"
#include "support/payment_pin_answer.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace desk_acceptance {

namespace {

// The desktop offers an exported file through a save dialog; this one saves under the offered name into
// the folder the test names. Open dialogs pick what the fake is told.
struct FolderSaveDialogs : kit::fakes::FakeFileDialogs {
  QString folder;
  QStringList saved;
  std::optional<QString> saveFile(const kit::SaveFileOptions &o) override {
    // With no folder set the dialog answers no path and lists nothing, so the list grows only when
    // a path was given out.
    if (folder.isEmpty()) return std::nullopt;
    // Listed at the moment the path is answered; writeDocument watches this count to see that an
    // export asked for its file.
    saved << o.suggestedName;
    return QDir(folder).filePath(o.suggestedName);
  }
};
// The platform and the steps hold this same object, so a folder set by a step is the one the app's
// next save dialog uses.
std::shared_ptr<FolderSaveDialogs> &savedFiles() {
  static std::shared_ptr<FolderSaveDialogs> dialogs = std::make_shared<FolderSaveDialogs>();
  return dialogs;
}
std::shared_ptr<kit::fakes::FakeClipboard> &clipboard() {
  static std::shared_ptr<kit::fakes::FakeClipboard> c = std::make_shared<kit::fakes::FakeClipboard>();
  return c;
}
// Filled by walletOn and read by issue; until wallet-on has succeeded it holds default details.
InvoiceAccountDetails &walletAccount() {
  static InvoiceAccountDetails account;
  return account;
}

// The first shown widget of that name in any window: dialogs may sit in windows of their own.
template <class W = QWidget>
W *shownNamed(const QString &name) {
  // Hidden windows are passed over, so a closed dialog still waiting for its deletion is not taken
  // for an open one.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (W *w = named<W>(top, name)) return w;
  return nullptr;
}

// Null while the home is not on screen, which callers must check before they navigate.
kit::Navigator *rootNav() {
  QWidget *home = onScreen<AuthenticatedHome>();
  return home ? kit::Navigator::of(home) : nullptr;
}

// A null root, a missing label and a hidden label all give an empty string, so waits can read
// empty as "not shown yet".
QString labelIn(QWidget *root, const QString &name) {
  if (!root) return {};
  for (auto *l : root->findChildren<QLabel *>(name))
    if (l->isVisible()) return l->text();
  return {};
}

// wallet-on: the owner turns the business wallet on; answers its account number.
kit::Task<QString> walletOn() {
  const QString me = AppCloud::currentUid();
  BusinessWalletService wallets;
  try {
    auto consenting = wallets.enableBusinessWallet(me, me);
    co_await consenting;
  } catch (const std::exception &e) {
    // A refused consent becomes the step's failure line, with the exception's words, and no
    // account number is asked for.
    co_return fail(QString::fromUtf8(e.what()));
  }
  auto asking = wallets.provisionAccountNumber(me);
  const std::optional<BusinessBankAccount> account = co_await asking;
  if (!account) co_return fail(u"no account number"_s);
  // Kept for later issue steps in this process. The name is fixed to the business of the journey
  // test, not read from a profile.
  walletAccount() = {account->accountNumber, account->bankName, u"Ada Bakes"_s, account->backupAccountNumber, account->backupBankName};
  co_return ok(account->accountNumber);
}

// issue <naira> <customer>: the issue dialog as the wallet card's "Send a bill" opens it, filled and sent;
// answers the QR's payload once the QR dialog shows.
kit::Task<QString> issue(QString amount, QString customer) {
  QWidget *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  // Detached, not awaited: the flow goes on while its dialog is open, and this step has to move on
  // to fill that dialog.
  kit::detach(InvoiceDesk::issueInvoice(home, KesuBusinessInvoiceService(), walletAccount()), "deskPeer.issue");
  auto sending = sendIssueDialog(amount, customer);
  co_return co_await sending;
}

}  // namespace

// Opens nothing itself: the caller must have started something that brings the issue dialog up, or
// the first wait ends in "no issue dialog".
kit::Task<QString> sendIssueDialog(QString amount, QString customer) {
  auto asked = until([] { return shownNamed(u"issueInvoiceDialog"_s) != nullptr; });
  if (!co_await asked) co_return fail(u"no issue dialog"_s);
  QWidget *dialog = shownNamed(u"issueInvoiceDialog"_s);
  QTest::keyClicks(dialog->findChild<QLineEdit *>(u"customerField"_s), customer);
  dialog->findChild<QTextEdit *>(u"purposeField"_s)->setPlainText(u"Birthday cake"_s);
  QTest::keyClicks(dialog->findChild<QLineEdit *>(u"amountField"_s), amount);
  auto tapping = tap(dialog->findChild<QPushButton *>(u"confirmIssue"_s));
  if (!co_await tapping) co_return fail(u"cannot tap Issue invoice"_s);
  // The dialog being there is not enough: the amount label must be visible with text and the code
  // view must exist, since both are read right after.
  auto shown = until([] {
    auto *qr = shownNamed<InvoiceQrPanel>(u"invoiceQrDialog"_s);
    return qr && !labelIn(qr, u"qrAmount"_s).isEmpty() && qr->findChild<QrCodeView *>(u"invoiceQr"_s);
  });
  if (!co_await shown) co_return fail(u"no QR; "_s + snacks());
  auto *qr = shownNamed<InvoiceQrPanel>(u"invoiceQrDialog"_s);
  // The amount comes first and the payload last, as in "ok ₦1,500.00 {…", so a reader can take
  // everything after the second space as the code.
  co_return ok(labelIn(qr, u"qrAmount"_s) + u" "_s + qr->findChild<QrCodeView *>(u"invoiceQr"_s)->text());
}

namespace {

// qr-paid: the open QR dialog turns to its paid view by itself; answers its lines.
kit::Task<QString> qrPaid() {
  // Nothing is tapped to bring this about; the wait ends when the panel reports paid and its line
  // is visible.
  auto turned = until([] {
    auto *qr = shownNamed<InvoiceQrPanel>(u"invoiceQrDialog"_s);
    return qr && qr->showsPaid() && !labelIn(qr, u"paidLine"_s).isEmpty();
  });
  if (!co_await turned) co_return fail(u"not paid"_s);
  auto *qr = shownNamed<InvoiceQrPanel>(u"invoiceQrDialog"_s);
  // Read before Done is tapped, while the dialog and its labels are still there.
  const QString lines = labelIn(qr, u"paidTitle"_s) + u" | "_s + labelIn(qr, u"paidAmount"_s) + u" | "_s + labelIn(qr, u"paidLine"_s);
  QPushButton *done = qr->findChild<QPushButton *>(u"done"_s);
  auto tapping = tap(done);
  co_await tapping;
  co_return ok(lines);
}

// desk: the documents library's desk; answers each tile's number and pill.
kit::Task<QString> desk() {
  kit::Navigator *nav = rootNav();
  if (!nav) co_return fail(u"no home"_s);
  Destinations::open(nav, u"deskPeer.desk"_s, destination::documentsLibrary, destination::DocumentsLibraryPage{0, std::nullopt});
  // Waits for a first tile, so a desk without invoices ends in "no desk" and not in an empty
  // answer.
  auto listed = until([] {
    auto *d = onScreen<InvoiceDesk>();
    return d && !d->tiles().isEmpty();
  });
  if (!co_await listed) co_return fail(u"no desk"_s);
  QStringList out;
  for (InvoiceTile *t : onScreen<InvoiceDesk>()->tiles())
    out << t->invoice().number + u" "_s + t->findChild<InvoiceStatusPill *>()->text();
  // Back to the home, because issue, pay and this step itself look for AuthenticatedHome on screen
  // when they start.
  nav->popToFirst();
  co_return ok(out.join(u" | "_s));
}

// write <tool> <exports> <folder> <request…>: in the workspace on show (the person's own, opened over the
// home when none shows), the Operations tab's tool of that name ("Invoice", "Quotation", "Proposal",
// "Letter", "Memo"), the request typed and written by Kesu, then each export of the comma list ("pdf",
// "word") saved into the folder; the workspace stays open. Answers the file names.
kit::Task<QString> writeDocument(QString toolName, QStringList exports, QString folder, QString requestText) {
  if (!workspace_acceptance::shownWorkspace()) {
    auto opening = workspace_acceptance::openWorkspace();
    const QString opened = co_await opening;
    // A failure to open is passed on in its own words.
    if (!opened.startsWith(u"ok "_s)) co_return opened;
  }
  // Guarded pointers, here and for the writer: the screen can be destroyed during any wait below,
  // and they then turn null and do not dangle.
  QPointer<KesuBusinessContextScreen> w = workspace_acceptance::shownWorkspace();
  if (!w) co_return fail(u"no workspace"_s);
  if (w->segment() != 0) w->setSegment(0);
  QPointer<BusinessDocumentWriter> writer = w->documentWriter();
  // The writer brands with what the form holds: a name, and the logo's picture once it has one.
  auto haveDetails = until([w] { return w && !w->nameField()->text().trimmed().isEmpty() && (w->logoUrl().isEmpty() || w->logoBytes()); });
  if (!co_await haveDetails) co_return fail(u"no business name or logo in the workspace"_s);
  // The button's name is built from the command, so "Letter" taps toolLetter and a name without
  // such a button fails here.
  auto choosing = tapNamed<QPushButton>(writer, u"tool"_s + toolName);
  if (!co_await choosing) co_return fail(u"no "_s + toolName + u" tool"_s);
  // Checked again because the tap was awaited and the workspace may have gone in the meantime.
  if (!writer) co_return fail(u"the workspace closed"_s);
  QTest::keyClicks(writer->requestField(), requestText);
  auto creating = tap(writer->findChild<BusinessPrimaryButton *>(u"createWithKesu"_s));
  if (!co_await creating) co_return fail(u"cannot tap Create with Kesu"_s);
  // Text may show while writing still goes on, so the end of generating is awaited too, with a
  // limit of 60000 ms.
  auto written = until([writer] { return writer && !writer->documentText().isEmpty() && !writer->generating(); }, 60000);
  if (!co_await written) co_return fail(u"nothing written; "_s + snacks());
  savedFiles()->folder = folder;
  // The list keeps the names of earlier steps; this mark lets the answer hold only the files of
  // this one.
  const int before = int(savedFiles()->saved.size());
  for (const QString &format : exports) {
    const bool pdf = format == u"pdf"_s;
    // Formats are checked as they come up: "pdf,txt" saves the PDF and then fails.
    if (!pdf && format != u"word"_s) co_return fail(u"no export "_s + format);
    // Counted before the tap, so a save that happens while the tap is still awaited is not missed.
    const int done = int(savedFiles()->saved.size());
    auto exporting = tapNamed<QPushButton>(writer, pdf ? u"downloadPdf"_s : u"downloadWord"_s);
    if (!co_await exporting) co_return fail(pdf ? u"cannot tap Download PDF"_s : u"cannot tap Download Word"_s);
    auto saved = until([done] { return savedFiles()->saved.size() > done; }, 60000);
    if (!co_await saved) co_return fail((pdf ? u"no PDF; "_s : u"no Word file; "_s) + snacks());
  }
  co_return ok(savedFiles()->saved.mid(before).join(u' '));
}

// pay <pin> <code…>: the wallet's "Pay" with the invoice's code pasted, behind the payment PIN; answers
// the wallet's words.
kit::Task<QString> pay(QString pin, QString code) {
  QWidget *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  // Must be set before the dialog opens: no step types the code, and the wait below expects the
  // field to have filled itself.
  clipboard()->setText(code);
  // Detached for the same reason as in issue: the dialogs it opens are answered from here.
  kit::detach(payFromWalletCode(home, std::make_shared<PaymentService>()), "deskPeer.pay");
  auto pasted = until([] {
    auto *box = shownNamed(u"payWalletCode"_s);
    auto *field = box ? box->findChild<QLineEdit *>(u"codeField"_s) : nullptr;
    return field && !field->text().isEmpty();
  });
  if (!co_await pasted) co_return fail(u"no pay dialog with the code"_s);
  auto going = tap(shownNamed(u"payWalletCode"_s)->findChild<QPushButton *>(u"codeContinue"_s));
  if (!co_await going) co_return fail(u"cannot tap Continue"_s);
  auto confirming = confirmPayment();
  // Kept until the end, since these words, shown before the PIN, are part of the final answer.
  const QString confirmed = co_await confirming;
  if (!confirmed.startsWith(u"ok"_s)) co_return confirmed;
  auto answering = answerPin(pin);
  const QString answered = co_await answering;
  if (!answered.startsWith(u"ok"_s)) co_return answered;
  // The receipt screen is what proves the payment; a right PIN alone does not end the step well.
  auto receipt = until([] { return onScreen<WalletPaymentReceiptScreen>() != nullptr; });
  if (!co_await receipt) co_return fail(u"no receipt; "_s + snacks());
  const WalletPaymentReceiptScreen *shown = onScreen<WalletPaymentReceiptScreen>();
  // The invoice number comes from the receipt, and mid(3) cuts "ok " off the confirmation, giving
  // "INV-… paid: ₦1,500.00. | " and then its words.
  co_return ok(shown->receipt().value(u"invoiceNumber"_s).asString() + u" paid: "_s + shown->amountText() + u". | "_s +
               confirmed.mid(3));
}

kit::Task<QString> deskAnswer(QString line) {
  // Missing words come back from value() as empty strings, so a short line fails inside its step
  // and does not index past the list.
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // A verb the shared steps answer never reaches the desk's own verbs below, so a new verb here
  // must not reuse one of theirs.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"wallet-on"_s) {
    auto step = walletOn();
    co_return co_await step;
  }
  if (verb == u"issue"_s) {
    // "issue 1500 Chidi Okafor" gives the amount "1500" and the customer "Chidi Okafor".
    auto step = issue(words.value(1), words.mid(2).join(u' '));
    co_return co_await step;
  }
  if (verb == u"qr-paid"_s) {
    auto step = qrPaid();
    co_return co_await step;
  }
  if (verb == u"desk"_s) {
    auto step = desk();
    co_return co_await step;
  }
  if (verb == u"letter"_s) {
    // The same work as write, with the tool, both exports and the request fixed; only the folder
    // comes from the line.
    auto step = writeDocument(u"Letter"_s, {u"pdf"_s, u"word"_s}, words.value(1),
                      u"A letter to Chidi Okafor thanking him for paying his invoice for the birthday cake"_s);
    co_return co_await step;
  }
  if (verb == u"write"_s) {
    // In order: tool, exports, folder, request. The line is split at spaces, so the folder's path
    // must have none, while the request takes all the rest.
    auto step = writeDocument(words.value(1), words.value(2).split(u','), words.value(3), words.mid(4).join(u' '));
    co_return co_await step;
  }
  if (verb == u"set-pin"_s) {
    auto step = setFirstPin(peerAppWindow(), words.value(1));
    co_return co_await step;
  }
  if (verb == u"pay"_s) {
    // The code is put together again with single spaces, so a run of spaces inside it would shrink
    // to one.
    auto step = pay(words.value(1), words.mid(2).join(u' '));
    co_return co_await step;
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

void prepareDeskSteps(kit::Platform &platform) {
  // Shared pointers to the process-wide fakes; calling this for another platform gives it the same
  // dialogs and clipboard.
  platform.fileDialogs = savedFiles();
  platform.clipboard = clipboard();
}

kit::Task<QString> deskStep(QString line) { return deskAnswer(std::move(line)); }

void fundWallet(talvik::test::CloudTestbed &bed, const QString &uid, qint64 kobo) {
  namespace wallet = cloud::local::wallet;
  cloud::local::runServerTransaction(bed.cloud().store(), [&](cloud::local::ServerTransaction &tx) {
    // The two amounts cancel out, +500000 on the wallet and -500000 on card clearing for a ₦5,000
    // funding, which keeps the ledger's audit at zero.
    wallet::Ledger(tx).post(u"funding"_s, wallet::newReference(),
                            {{wallet::walletAccount(uid), kobo}, {wallet::systemAccount(wallet::cardClearing), -kobo}});
  });
}

int deskPersonMain() {
  kit::Platform platform = peerPlatform();
  // The fakes go in before servePeer receives the platform, so no command can run without them.
  prepareDeskSteps(platform);
  return servePeer(platform, deskAnswer);
}

}  // namespace desk_acceptance
