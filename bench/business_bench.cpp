// The shelf with a full list, and its labels. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen business_bench [--products=2000] [--runs=7] [--keys=60]
// prints
//   shelf_open_ms      median time from pushing the products screen to its first painted list, with
//                      2,000 products under 20 headings in the cloud (goal: under 250 ms)
//   shelf_search_ms    95th percentile of one keystroke in the shelf's search: the text change, the
//                      list rebuilt and the screen painted (goal: under 16 ms)
//   labels_pdf_ms      median time of buildLabelSheetPdf for 2,000 labelled products on A4, 84 pages
//                      (goal: under 2,000 ms)
//   picker_build_ms    median time from making the counter's item picker over 2,000 products under 20
//                      headings to its first painted grid (goal: under 100 ms)
//   queue_flush_200_ms  one flush of 200 cash sales waiting in the offline queue, each recorded by the
//                      server's counter route (goal: under 10,000 ms)
//   credit_to_paid_ms   median time from the local bank's transfer into a counter sale's one-time account
//                      to the counter screen's Paid view painted: the bank's call, the credit, the live
//                      read and the view's rebuild (goal: under 1,000 ms)
//   credit_live_read_ms the same to the live read of the sale as paid alone, for comparison
//   score_5000_ms      median time of the credit score and the 30-day profitability over 5,000 ledger
//                      entries of 92 days, as the health screen and the server's grading compute them
//                      (goal: under 50 ms); --score-only prints it alone
//   invoice_pdf_ms     median time of buildInvoicePdf for a five-line invoice with VAT, the account and
//                      the payment QR (goal: under 300 ms)
//   invoice_paid_ms    median time from a customer's payment of an invoice sent into a business chat to
//                      "Paid" on the business's card and on the customer's live read of the message (goal:
//                      under 2,000 ms); --documents-only prints these two alone
//   branded_pdf_3_pages_ms  median time of a branded three-page document PDF (logo, brand colour, the
//                      payment block with its QR), laid out off the UI thread as the document writer
//                      makes it (goal: under 2,000 ms); --pdf-only prints it alone
//   branded_pdf_ui_frame_max_ms  the longest the UI thread's event loop went without a turn while those
//                      PDFs were made (goal: no frame over 16 ms)
// Documents are seeded with server rights beforehand, outside every figure.

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTimer>
#include <QDir>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_scope.h"
#include "cloud/business/business_health.h"
#include "app/business/counter/counter_item_picker.h"
#include "app/business/documents/business_document_writer.h"
#include "kit/documents/markdown_pdf.h"
#include "app/business/counter/counter_screen.h"
#include "app/business/counter/counter_queue.h"
#include "app/business/counter/counter_service.h"
#include "cloud/api_client.h"
#include "kit/preferences.h"
#include "app/business/products/business_products_screen.h"
#include "app/business/products/label_sheet.h"
#include "app/business/documents/business_documents_service.h"
#include "app/business/documents/invoice_pdf.h"
#include "app/business/documents/kesu_business_invoice_service.h"
#include "app/chat/chat_service.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "cloud/local/api/wallet_ledger.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "engine/platform_dispatcher.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/bench_report.h"
#include "support/app_testbed.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::percentile;
using talvik::test::AppTestbed;

namespace {

const QStringList benchWords{u"Rice"_s, u"Beans"_s, u"Malt"_s, u"Sugar"_s, u"Soap"_s, u"Garri"_s, u"Oil"_s, u"Salt"_s,
                             u"Milk"_s, u"Tea"_s, u"Yam"_s, u"Bread"_s};

ProductItem benchProduct(int i) {
  ProductItem p;
  p.itemId = u"item%1"_s.arg(i, 5, 10, QLatin1Char('0'));
  p.name = u"%1 %2 pack %3"_s.arg(benchWords.at(i % benchWords.size())).arg(i % 97).arg(i);
  p.priceKobo = 5000 + qint64(i) * 137;
  p.sku = u"TV-%1"_s.arg(100000 + i);
  p.unit = i % 3 == 0 ? u"bottle"_s : QString();
  p.categoryId = u"h%1"_s.arg(i % 20);
  p.category = u"Heading %1"_s.arg(i % 20);
  p.stockQty = i % 40;
  return p;
}

void seedShelf(AppTestbed &bed, const QString &owner, int products) {
  auto headings = bed.admin().batch();
  for (int h = 0; h < 20; ++h)
    headings.set(bed.admin().doc(u"businessProfiles/%1/categories/h%2"_s.arg(owner).arg(h)),
                 {{u"name"_s, u"Heading %1"_s.arg(h)}, {u"order"_s, h}});
  headings.set(bed.admin().doc(u"businessProfiles/"_s + owner), {{u"businessName"_s, u"Bench Stores"_s}});
  kit::test::await(headings.commit());
  constexpr int perBatch = 250;
  for (int from = 0; from < products; from += perBatch) {
    auto batch = bed.admin().batch();
    for (int i = from; i < std::min(products, from + perBatch); ++i) {
      const ProductItem p = benchProduct(i);
      batch.set(bed.admin().doc(u"businessProfiles/%1/menu/%2"_s.arg(owner, p.itemId)),
                {{u"name"_s, p.name}, {u"priceKobo"_s, p.priceKobo}, {u"sku"_s, p.sku}, {u"unit"_s, p.unit},
                 {u"categoryId"_s, p.categoryId}, {u"category"_s, p.category}, {u"available"_s, true},
                 {u"kind"_s, u"good"_s}, {u"trackStock"_s, true}, {u"stockQty"_s, p.stockQty},
                 {u"stockUpdatedAt"_s, u"2026-01-15T10:00:00.000Z"_s}});
    }
    kit::test::await(batch.commit());
  }
}

}  // namespace

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  int products = 2000;
  int runs = 7;
  int keys = 60;
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--products="_s)) products = std::max(1, arg.mid(11).toInt());
    else if (arg.startsWith(u"--runs="_s)) runs = std::max(1, arg.mid(7).toInt());
    else if (arg.startsWith(u"--keys="_s)) keys = std::max(1, arg.mid(7).toInt());
  }
  // Business health over a full ledger: 5,000 entries of the last 92 days, a third of them money out
  // under every purpose, the rest money in; the figures are pure, so nothing of the cloud is involved.
  std::vector<double> scores;
  {
    QList<LedgerFigure> ledger;
    const QDateTime now = QDateTime::currentDateTime();
    static const OutflowPurpose purposes[] = {OutflowPurpose::businessExpense, OutflowPurpose::supplier,
                                              OutflowPurpose::ownerSalary, OutflowPurpose::emergency, OutflowPurpose::other};
    for (int i = 0; i < 5000; ++i) {
      const QDateTime at = now.addSecs(-qint64(i) * 92 * 86400 / 5000);
      if (i % 3 == 0) ledger.append({false, 1000 + i % 700, purposes[i % 5], at, i % 7 == 0});
      else ledger.append({true, 2500 + i % 900, std::nullopt, at, i % 11 == 0});
    }
    qint64 sink = 0;
    for (int r = 0; r < std::max(runs, 9); ++r) {
      const qint64 start = nowNs();
      const BusinessScore score = BusinessCreditScoreService::evaluate(ledger, now);
      const ProfitabilityReport profit = BusinessProfitabilityService::evaluate(ledger, 1000000, now);
      scores.push_back(msSince(start));
      sink += score.score.value_or(0) + profit.netKobo;
    }
    std::printf("score_5000_ms: %.2f (max %.2f, checksum %lld)\n", percentile(scores, 0.5), percentile(scores, 1.0),
                static_cast<long long>(sink));
    if (app.arguments().contains(u"--score-only"_s)) {
      talvik::bench::goal("score_5000_ms < 50", percentile(scores, 0.5) < 50);
      return 0;
    }
  }
  // A branded three-page invoice letter with its payment block, as the document writer renders it; a 4 ms
  // timer on the UI thread shows how long its event loop waited meanwhile.
  std::vector<double> brandedPdfs;
  double longestFrame = 0;
  int brandedPages = 0;
  {
    QString markdown = u"# Invoice INV-2026-BENCH\n\n**Bill to:** Chidi Okafor, 4 Marina Road, Lagos\n\n"_s;
    markdown += u"| Item | Qty | Price | Amount |\n|---|---|---|---|\n"_s;
    for (int i = 0; i < 24; ++i) markdown += u"| Catering tray %1 | %2 | ₦%3.00 | ₦%4.00 |\n"_s.arg(i + 1).arg(i % 4 + 1).arg(1500 + i * 25).arg((1500 + i * 25) * (i % 4 + 1));
    for (int i = 0; i < 7; ++i)
      markdown += u"\n## Terms %1\n\nPayment is due within fourteen days of this invoice. Goods remain ours until paid in full; "
                  "deliveries outside Lagos carry a transport charge agreed before dispatch, and every order is checked "
                  "with the customer on arrival so that nothing is missed or broken on the way.\n"_s.arg(i + 1);
    markdown += u"\n## Payment details\n\nPay into the account below or scan the Talvik wallet QR code.\n"_s;
    QImage logo(240, 240, QImage::Format_ARGB32);
    logo.fill(QColor(0x00, 0x6D, 0x9C));
    QByteArray logoPng;
    QBuffer logoBuffer(&logoPng);
    logoBuffer.open(QIODevice::WriteOnly);
    logo.save(&logoBuffer, "PNG");
    const kit::documents::BusinessDocumentBrand brand{u"Ada Bakes"_s, u"Bakery"_s, u"0803 000 0000  |  ada@bakes.ng  |  Lagos"_s,
                                                      logoPng, u"#7A1FA2"_s, QString()};
    kit::documents::PdfPaymentDetails payment;
    payment.walletQr = document_writer::qrPng(document_writer::walletQrPayload(u"benchbusiness"_s, u"0123456789"_s, u"Ada Bakes"_s));
    payment.accountNumber = u"0123456789"_s;
    payment.bankName = u"Wema Bank"_s;
    payment.accountName = u"Ada Bakes"_s;
    QTimer ticks;
    qint64 lastTick = nowNs();
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const qint64 t = nowNs();
      longestFrame = std::max(longestFrame, double(t - lastTick) / 1e6);
      lastTick = t;
    });
    for (int run = 0; run <= std::max(runs, 5); ++run) {
      ticks.start(4);
      lastTick = nowNs();
      if (run == 1) longestFrame = 0;  // the first run loads the fonts
      const qint64 start = nowNs();
      const QByteArray pdf = kit::test::await(kit::documents::buildMarkdownPdf(brand, markdown, u"Invoice"_s, payment));
      if (run > 0) brandedPdfs.push_back(msSince(start));
      ticks.stop();
      static const QRegularExpression page(u"/Type\\s*/Page(?![a-zA-Z])"_s);
      brandedPages = int(QString::fromLatin1(pdf).count(page));
    }
    std::printf("branded_pdf_3_pages_ms: %.0f (pages %d)\n", percentile(brandedPdfs, 0.5), brandedPages);
    std::printf("branded_pdf_ui_frame_max_ms: %.1f\n", longestFrame);
    if (app.arguments().contains(u"--pdf-only"_s)) {
      talvik::bench::goal("branded_pdf_3_pages_ms < 2000", percentile(brandedPdfs, 0.5) < 2000);
      talvik::bench::goal("branded_pdf_ui_frame_max_ms <= 16", longestFrame <= 16);
      return 0;
    }
  }
  AppTestbed bed;
  const QString owner = bed.signInAs(u"shola"_s);

  kit::Motion::setEnabled(false);
  kit::Navigator nav;
  AppScope scope;
  nav.resize(520, 900);
  kit::Navigator::setRoot(&nav);
  scope.attach(&nav);
  nav.show();

  // Invoices: the PDF of a five-line invoice with VAT, the account and the payment QR; then a customer's
  // payment of an invoice sent into a business chat, to "Paid" on the business's painted card and on the
  // customer's own live read of the message.
  std::vector<double> invoicePdfs, invoicePaid;
  {
    KesuBusinessInvoice doc;
    doc.id = u"BenchInvoice01"_s;
    doc.number = u"INV-2026-BENCHI"_s;
    doc.customerName = u"Kemi Daro"_s;
    for (int i = 0; i < 5; ++i) doc.lineItems << InvoiceLineItem{benchWords.at(i) + u" carton"_s, 1 + i, 125050 + i * 1000};
    doc.taxTenthPercent = 75;
    doc.amountKobo = doc.totalKobo();
    doc.createdAt = QDateTime::currentDateTime();
    const InvoicePdfInput input{doc, u"Bench Stores"_s, u"08031234567 · hello@bench.ng"_s, u"0123456789"_s, u"Talvik MFB"_s,
                                u"Bench Stores Ltd"_s, invoiceQrPayload(owner, doc.id, u"Bench Stores"_s, u"0123456789"_s)};
    qsizetype pdfBytes = 0;
    for (int r = 0; r <= std::max(runs, 9); ++r) {
      const qint64 start = nowNs();
      const QByteArray pdf = kit::test::await(buildInvoicePdf(input));
      // The first build loads the fonts; it is left out.
      if (r > 0) invoicePdfs.push_back(msSince(start));
      pdfBytes = pdf.size();
    }
    std::printf("invoice_pdf_ms: %.1f (max %.1f, %lld bytes)\n", percentile(invoicePdfs, 0.5), percentile(invoicePdfs, 1.0),
                static_cast<long long>(pdfBytes));

    talvik::test::CloudClient &kemi = bed.client(u"kemi"_s);
    const QString kemiUid = kemi.uid();
    const QString chatId = u"bench-biz-chat"_s;
    cloud::local::Store &store = bed.cloud().store();
    store.commit({cloud::local::Write::set(u"businesses/"_s + owner, kit::Map{{"ownerUid", owner}, {"consentedAt", "2026-09-10T08:00:00.000Z"}}, true),
                  cloud::local::Write::set(u"businessProfiles/"_s + owner, kit::Map{{"businessName", "Bench Stores"}, {"ownerId", owner}}, true),
                  cloud::local::Write::set(u"chats/"_s + chatId,
                                           kit::Map{{"kind", "business"}, {"businessId", owner}, {"customerId", kemiUid},
                                                    {"participants", kit::List{kit::Value(owner), kit::Value(kemiUid)}}, {"isGroup", true}}, true)},
                 cloud::local::Caller::serverRights());
    cloud::local::runServerTransaction(store, [&](cloud::local::ServerTransaction &tx) {
      cloud::local::wallet::Ledger(tx).post(u"funding"_s, cloud::local::wallet::newReference(),
                                            {{cloud::local::wallet::walletAccount(kemiUid), 100000000},
                                             {cloud::local::wallet::systemAccount(cloud::local::wallet::cardClearing), -100000000}});
    });
    ChatScreen *chat = nullptr;
    talvik::test::pushPage(nav, [&] {
      chat = new ChatScreen(chatId, UserModel::fromMap({{"uid", kemiUid}, {"displayName", "Kemi"}}), true);
      return chat;
    });
    const auto ownerCardSays = [&](const QString &messageId, const QString &status) {
      const int row = chat->messageModel()->rowOfMessage(messageId);
      if (row < 0) return false;
      const MessageModel *m = chat->messageModel()->messageAt(row);
      return m && m->documentRef && m->documentRef->value(u"status"_s).asString() == status;
    };
    for (int run = 0; run <= std::min(runs, 7); ++run) {
      const KesuBusinessInvoice made = kit::test::await(KesuBusinessInvoiceService().createDocument(u"Kemi"_s, doc.lineItems, BusinessDocumentKind::invoice, 75));
      const MessageModel sent = kit::test::await(ChatService().sendMessage(chatId, u"Invoice "_s + made.number, {}));
      (void)kit::test::await(BusinessDocumentsService().link(made.id, owner, chatId, sent.id));
      if (!talvik::test::waitUntil([&] { return ownerCardSays(sent.id, u"open"_s); }, 10000)) {
        std::fprintf(stderr, "business_bench: the invoice's card never reached the business's chat\n");
        break;
      }
      bool customerSeesPaid = false;
      kit::Subscription watch = kemi.firestore().doc(u"chats/%1/messages/%2"_s.arg(chatId, sent.id)).snapshots().listen(
          nullptr, [&](const cloud::DocumentSnapshot &snap) {
            customerSeesPaid = snap.data().value(u"documentRef"_s).asMap().value(u"status"_s).asString() == u"paid"_s;
          }, [](std::exception_ptr) {}, {});
      const QString pinToken = cloud::local::runServerTransaction(
          store, [&](cloud::local::ServerTransaction &tx) { return cloud::local::wallet::issuePinToken(tx, kemiUid); });
      const qint64 start = nowNs();
      const cloud::ApiReply paid = kit::test::await(kemi.api().post(u"/business/invoices/%1/pay"_s.arg(made.id),
                                                                     kit::Map{{"merchantUid", owner}, {"pinToken", pinToken}}));
      if (paid.status != 200) {
        std::fprintf(stderr, "business_bench: the customer's payment was refused (%d)\n", paid.status);
        break;
      }
      if (!talvik::test::waitUntil([&] { return ownerCardSays(sent.id, u"paid"_s) && customerSeesPaid; }, 10000)) continue;
      nav.repaint();
      // The first payment warms the card's fonts; it is left out.
      if (run > 0) invoicePaid.push_back(msSince(start));
    }
    std::printf("invoice_paid_ms: %.1f (max %.1f, %zu payments)\n", invoicePaid.empty() ? -1.0 : percentile(invoicePaid, 0.5),
                invoicePaid.empty() ? -1.0 : percentile(invoicePaid, 1.0), invoicePaid.size());
    nav.pop();
    (void)talvik::test::waitUntil([&] { return !nav.canPop(); }, 5000);
    talvik::test::runQueuedWork();
    if (app.arguments().contains(u"--documents-only"_s)) {
      talvik::bench::goal("invoice_pdf_ms < 300", percentile(invoicePdfs, 0.5) < 300);
      talvik::bench::goal("invoice_paid_ms < 2000", !invoicePaid.empty() && percentile(invoicePaid, 0.5) < 2000);
      return 0;
    }
  }

  const qint64 seedStart = nowNs();
  seedShelf(bed, owner, products);
  std::printf("seed_ms: %.0f\n", msSince(seedStart));

  // The first opening loads fonts, styles and the store's pages; it is left out.
  std::vector<double> opens;
  BusinessProductsScreen *screen = nullptr;
  for (int run = 0; run <= runs; ++run) {
    if (screen) {
      nav.pop();
      (void)talvik::test::waitUntil([&] { return !nav.canPop(); }, 5000);
      talvik::test::runQueuedWork();
    }
    screen = nullptr;
    const qint64 start = nowNs();
    talvik::test::pushPage(nav, [&] {
      screen = new BusinessProductsScreen(PayableBusiness{owner, u"Bench Stores"_s, {}, {}, {}});
      return screen;
    });
    if (!talvik::test::waitUntil([&] { return screen && screen->state() == u"list"_s && screen->listView()->model()->rowCount() > 0; },
                                 30000)) {
      std::fprintf(stderr, "business_bench: the shelf never showed its list\n");
      return 1;
    }
    nav.repaint();
    if (run > 0) opens.push_back(msSince(start));
  }
  std::printf("shelf_rows: %d\n", screen->listView()->model()->rowCount());
  std::printf("shelf_open_ms: %.1f\n", percentile(opens, 0.5));
  std::printf("shelf_open_p95_ms: %.1f\n", percentile(opens, 0.95));

  // Typing a word and taking it back again, one keystroke at a time, each painted.
  std::vector<double> strokes;
  const QString word = u"rice 4 pack"_s;
  QLineEdit *search = screen->searchField();
  for (int k = 0; k < keys + 4; ++k) {
    const int step = k % (2 * int(word.size()));
    const int length = step < word.size() ? step + 1 : int(2 * word.size()) - step - 1;
    const qint64 start = nowNs();
    search->setText(word.left(length));
    nav.repaint();
    if (k >= 4) strokes.push_back(msSince(start));
  }
  std::printf("shelf_search_ms: %.2f\n", percentile(strokes, 0.95));
  std::printf("shelf_search_median_ms: %.2f\n", percentile(strokes, 0.5));

  QList<ProductItem> labelled;
  for (int i = 0; i < products; ++i) labelled << benchProduct(i);
  std::vector<double> pdfs;
  qsizetype bytes = 0;
  for (int run = 0; run <= std::min(runs, 3); ++run) {
    const qint64 start = nowNs();
    const QByteArray pdf = kit::test::await(buildLabelSheetPdf(labelled, ReceiptPageFormat::a4(), u"Bench Stores"_s));
    if (run > 0) pdfs.push_back(msSince(start));
    bytes = pdf.size();
  }
  std::printf("labels_pdf_ms: %.0f\n", percentile(pdfs, 0.5));
  std::printf("labels_pdf_kb: %lld\n", static_cast<long long>(bytes / 1024));

  // The counter's picker over the same shelf, made and painted inside a scrolling page as the cart shows
  // it; the first build, which warms fonts and styles, is left out.
  QList<ProductCategory> pickerHeadings;
  for (int h = 0; h < 20; ++h) pickerHeadings << ProductCategory{u"h%1"_s.arg(h), u"Heading %1"_s.arg(h), h};
  std::vector<double> pickerBuilds;
  for (int run = 0; run <= runs; ++run) {
    QWidget page;
    page.resize(520, 900);
    const qint64 start = nowNs();
    auto *picker = new CounterItemPicker(owner, labelled, pickerHeadings, [](const ProductItem &) {}, &page);
    picker->setGeometry(0, 0, 520, 900);
    page.show();
    page.repaint();
    if (run > 0) pickerBuilds.push_back(msSince(start));
  }
  std::printf("picker_build_ms: %.1f\n", percentile(pickerBuilds, 0.5));
  // The counter: the offline queue sent in one go, and a transfer sale turning paid.
  std::unique_ptr<kit::Preferences> queuePrefs = kit::Preferences::open(bed.folder().isEmpty()
                                                                            ? QDir::temp().filePath(u"counter_bench_prefs.sqlite"_s)
                                                                            : bed.folder() + u"/counter_prefs.sqlite"_s);
  CounterQueue queue(*queuePrefs);
  queue.load(owner);
  for (int i = 0; i < 200; ++i) {
    QueuedSale sale;
    sale.clientSaleId = u"bench_%1_%2"_s.arg(QDateTime::currentMSecsSinceEpoch()).arg(i);
    sale.businessId = owner;
    sale.lines = {CounterLine{QString(), u"Bread"_s, 60000 + i, 1 + i % 3}};
    sale.soldAt = QDateTime::currentDateTime().addSecs(-60);
    sale.actorUid = owner;
    queue.add(sale);
  }
  const CounterService counter;
  CounterQueue::Sender send = [counter](QueuedSale sale) -> kit::Task<void> {
    auto recording = counter.recordSale(sale.toRequest());
    co_await recording;
  };
  const qint64 flushStart = nowNs();
  const int flushed = kit::test::await(queue.flush(owner, send, owner));
  const double flushMs = msSince(flushStart);
  std::printf("queue_flush_200_ms: %.0f (%d sent)\n", flushMs, flushed);

  cloud::ApiClient bank(u"http://127.0.0.1:%1"_s.arg(bed.cloud().port()));
  cloud::ApiCallOptions plain;
  plain.withToken = false;
  auto bankPays = [&](const QString &number) {
    return kit::test::await(bank.call(
        "POST", u"/rails/bank/send"_s,
        kit::Map{{u"accountNumber"_s, number}, {u"amount"_s, 1500.0}, {u"senderName"_s, u"Bench"_s}}, plain));
  };
  // The live read alone.
  std::vector<double> liveReads;
  for (int run = 0; run < runs; ++run) {
    const CounterSale open = kit::test::await(counter.startSale(owner, {CounterLine{QString(), u"Rice"_s, 150000, 1}}));
    bool paid = false;
    kit::Subscription watching = counter.watchSale(open.saleId).listen(nullptr, [&](const std::optional<CounterSale> &s) {
      if (s && s->isPaid()) paid = true;
    });
    const qint64 creditStart = nowNs();
    if (bankPays(open.accountNumber).status != 200) break;
    const qint64 deadline = nowNs() + 5'000'000'000LL;
    while (!paid && nowNs() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (paid) liveReads.push_back(msSince(creditStart));
  }
  // The whole path on the counter screen: a cart charged by transfer, the bank paying its account, and
  // the Paid view painted.
  std::vector<double> credits;
  CounterScreen *till = nullptr;
  talvik::test::pushPage(nav, [&] {
    till = new CounterScreen(owner, u"Bench Stores"_s, true, CounterScreenState::Options{.prefs = queuePrefs.get(), .queue = &queue});
    return till;
  });
  for (int run = 0; run <= runs && till; ++run) {
    till->newSale();
    till->add(CounterLine{QString(), u"Rice"_s, 150000, 1});
    kit::detach(till->charge(), "business_bench.charge");
    if (!talvik::test::waitUntil([&] { return till->viewKey().startsWith(u"wait-"_s) && till->state().sale; }, 10000)) {
      std::fprintf(stderr, "business_bench: the counter never showed the account to pay\n");
      break;
    }
    nav.repaint();
    const QString number = till->state().sale->accountNumber;
    const qint64 creditStart = nowNs();
    const cloud::ApiReply sent = bankPays(number);
    if (sent.status != 200) {
      std::fprintf(stderr, "business_bench: the bank refused the counter's account (%d)\n", sent.status);
      break;
    }
    const qint64 deadline = nowNs() + 5'000'000'000LL;
    while (!till->viewKey().startsWith(u"paid-"_s) && nowNs() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!till->viewKey().startsWith(u"paid-"_s)) continue;
    nav.repaint();
    // The first sale warms the views' fonts and styles; it is left out.
    if (run > 0) credits.push_back(msSince(creditStart));
  }
  std::printf("credit_live_read_ms: %.1f\n", liveReads.empty() ? -1.0 : percentile(liveReads, 0.5));
  std::printf("credit_to_paid_ms: %.1f\n", credits.empty() ? -1.0 : percentile(credits, 0.5));
  std::printf("credit_to_paid_p95_ms: %.1f\n", credits.empty() ? -1.0 : percentile(credits, 0.95));

  std::printf("peak_rss_mb: %.0f\n", talvik::bench::peakRssMb());
  using talvik::bench::goal;
  goal("shelf_open_ms < 250", percentile(opens, 0.5) < 250);
  goal("score_5000_ms < 50", percentile(scores, 0.5) < 50);
  goal("shelf_search_ms < 16", percentile(strokes, 0.95) < 16);
  goal("labels_pdf_ms < 2000", percentile(pdfs, 0.5) < 2000);
  goal("branded_pdf_3_pages_ms < 2000", percentile(brandedPdfs, 0.5) < 2000);
  goal("branded_pdf_ui_frame_max_ms <= 16", longestFrame <= 16);
  goal("picker_build_ms < 100", percentile(pickerBuilds, 0.5) < 100);
  goal("queue_flush_200_ms < 10000", flushed == 200 && flushMs < 10000);
  goal("credit_to_paid_ms < 1000", !credits.empty() && percentile(credits, 0.5) < 1000);
  goal("invoice_pdf_ms < 300", percentile(invoicePdfs, 0.5) < 300);
  goal("invoice_paid_ms < 2000", !invoicePaid.empty() && percentile(invoicePaid, 0.5) < 2000);
  return 0;
}
