/*
 * Runs the app as a peer that acts on text steps: each line is split into a verb and its
 * arguments, offered to the shared steps first and then to the ones here. A step works the real
 * pages by typing and tapping, waits until the page shows the outcome, and returns an ok or fail
 * text. The steps that ask for a terminal or read its status need the "Get a POS" page to have
 * been opened by an earlier step. Printing ends in a file, whose path the receipt step leaves in
 * shared state for the print service to pick up.
 */
#include "devices_peer.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "app/business/counter/business_receipt.h"
#include "app/business/counter/pos_application_screen.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/receipt_share_sheet.h"
#include "kit/clock.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace devices_acceptance {

namespace {

// State shared by the whole process: the window that the serving loop is given by address, and the
// file the next print job is written to.
struct Member {
  QWidget *window = nullptr;
  QString printTo;
};

Member &member() {
  // Created on first use and kept until the process ends, so the print service can reach it
  // without capturing anything.
  static Member m;
  return m;
}

PosApplicationScreen *posScreen() { return onScreen<PosApplicationScreen>(); }

// Uses the page without checking for it, so callers make sure it is open first. A shop with
// nothing sent reads "no request + form".
QString posState() {
  PosApplicationScreen *s = posScreen();
  return (s->statusTitle().isEmpty() ? u"no request"_s : s->statusTitle()) + (s->formShown() ? u" + form"_s : QString());
}

// pos <businessId>|<name>: "Get a POS" through its destination, once its first answer shows.
kit::Task<QString> openPos(QString businessId, QString name) {
  QWidget *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  Destinations::open(home, u"DevicesPeer.open"_s, destination::posApplication, PayableBusiness{businessId, name, {}, {}, {}});
  auto shown = until([] { return posScreen() != nullptr; });
  if (!co_await shown) co_return fail(u"no Get a POS screen"_s);
  // A fixed pause, because there is no condition to wait for: an empty title is what the page
  // shows before its first answer and also the right result for a shop without requests.
  auto settled = kit::delay(std::chrono::milliseconds(800));
  co_await settled;
  co_return ok(posScreen()->introTitle() + u" / "_s + posState());
}

// ask <address>|<holder>|<naira a month>|<plan>: typed, sent, and the request's card shown.
kit::Task<QString> ask(QString address, QString holder, QString naira, QString plan) {
  // The page may be closed while this step waits, and the guarded pointer then turns null instead
  // of dangling.
  QPointer<PosApplicationScreen> s = posScreen();
  if (!s) co_return fail(u"no Get a POS screen"_s);
  s->addressField()->setText(address);
  s->holderNameField()->setText(holder);
  s->volumeField()->setText(naira);
  s->choosePlan(plan);
  auto sending = tap(s->sendButton());
  if (!co_await sending) co_return fail(u"cannot tap Ask for a terminal"_s);
  // The form disappears once the request is back as an open one. If it is refused the form stays,
  // the wait runs out, and the state is reported as the failure.
  auto answered = until([s] { return s && !s->formShown(); });
  if (!co_await answered) co_return fail(u"the form stayed: "_s + (s ? posState() : QString()));
  co_return ok(posState());
}

// sees <status title>: the newest request's card shows it.
kit::Task<QString> sees(QString title) {
  auto shown = until([title] { return posScreen() && posScreen()->statusTitle() == title; });
  if (!co_await shown) co_return fail(posScreen() ? posState() : u"no Get a POS screen"_s);
  co_return ok(posState() + u" / "_s + posScreen()->statusText());
}

// receipt <businessId>|<payer>|<kobo>|<paid by>|<print to>: a hand-recorded money-in entry's receipt,
// printed on a POS slip through the system's print queue.
kit::Task<QString> receipt(QString businessId, QString payer, QString kobo, QString paidBy, QString printTo) {
  // Issued from whatever page is open, as the money screens do from theirs.
  QWidget *home = posScreen() ? static_cast<QWidget *>(posScreen()) : onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no page to issue from"_s);
  ReceiptLedgerEntry entry;
  entry.id = u"bt_"_s + QString::number(kit::Clock::nowMs());
  entry.isInflow = true;
  entry.source = u"manual"_s;
  entry.reference = u"cb-4471-a9"_s;
  entry.counterparty = payer;
  // Text that is not a whole number becomes 0 here, with no failure reported.
  entry.amountKobo = kobo.toLongLong();
  entry.paidBy = paidBy;
  entry.createdAt = kit::Clock::now();
  // Left running on its own, so that this step can go on to work the sheet it opens.
  kit::detach(issueBusinessReceipt(home, businessId, entry), "DevicesPeer.receipt");
  auto offered = until([] { return onScreen<ReceiptShareSheet>() != nullptr; });
  if (!co_await offered) co_return fail(u"no receipt sheet"_s);
  ReceiptShareSheet *sheet = onScreen<ReceiptShareSheet>();
  // Set before the tap, because the print service reads the path when the job reaches it.
  member().printTo = printTo;
  // Tiles are picked by position: the third one prints the POS slip, so a change in the sheet's
  // order has to be followed here.
  auto printing = tap(sheet->tiles().value(2));
  if (!co_await printing) co_return fail(u"cannot tap Print a POS slip"_s);
  // A file that does not exist yet has size 0, so this covers both waiting for it and waiting for
  // its content. The path should be a new one for each step, since an older file there would
  // already satisfy it.
  auto printed = until([printTo] { return QFile(printTo).size() > 0; });
  if (!co_await printed) co_return fail(u"nothing reached the print queue"_s);
  kit::Route::of(sheet)->close();
  co_return ok(u"printed"_s);
}

kit::Task<QString> answer(QString line) {
  const QString verb = line.section(u' ', 0, 0);
  // Everything after the first space is split at the bars, so arguments may contain spaces: "ask 4
  // Broad St|Bola|250000|buy" gives four. Arguments left out are read as empty strings below.
  const QStringList args = line.section(u' ', 1).split(u'|');
  auto common = commonStep(line.split(u' '));
  // A shared step that knows the line gives an answer, which ends the matter. No value means the
  // line is for the verbs below.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"pos"_s) {
    auto step = openPos(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"ask"_s) {
    auto step = ask(args.value(0), args.value(1), args.value(2), args.value(3));
    co_return co_await step;
  }
  if (verb == u"sees"_s) {
    auto step = sees(args.value(0));
    co_return co_await step;
  }
  if (verb == u"receipt"_s) {
    auto step = receipt(args.value(0), args.value(1), args.value(2), args.value(3), args.value(4));
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

int devicesMain() {
  Member &m = member();
  kit::Platform platform = peerPlatform();
  // This machine has no printer: the peer's print queue keeps each job's PDF where the test reads it.
  ReceiptShareSheet::printService() = [](QString, ReceiptPageFormat, QByteArray pdf) -> kit::Task<void> {
    QFile out(member().printTo);
    // A short write counts as a failure too, so a cut-off PDF is not passed off as a finished job.
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size()) throw std::runtime_error("the print queue is full");
    co_return;
  };
  return servePeer(platform, answer, &m.window);
}

}  // namespace devices_acceptance
