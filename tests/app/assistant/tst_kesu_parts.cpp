// The assistant's own parts as a person meets them: the avatar and name lockup, the welcome panel and
// its starters, the order card paying a prepared order, the generated document card and its preview.
#include <QBuffer>
#include <QLabel>
#include <QPdfWriter>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/common/busy_button.h"
#include "app/assistant/ai_service.h"
#include "app/assistant/document_preview_screen.h"
#include "app/assistant/kesu_avatar.h"
#include "app/assistant/kesu_document_card.h"
#include "app/assistant/kesu_lockup.h"
#include "app/assistant/kesu_order_card.h"
#include "app/assistant/kesu_welcome_panel.h"
#include "app/business/planner/kesu_planner_screen.h"
#include "app/business/planner/planner_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/wallet/pin/payment_pin_service.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/payment_pin_answer.h"
#include "support/test_main.h"
#include "support/wait.h"
#include "../../cloud/wallet/wallet_driver.h"

using kit::test::await;
using namespace Qt::StringLiterals;

namespace kesu_parts_tests {

using cloud::local::Caller;
using cloud::local::Write;

void serverPut(talvik::test::CloudTestbed &bed, const QString &path, const kit::Map &data) {
  bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
}

kit::Map serverGet(talvik::test::CloudTestbed &bed, const QString &path) {
  const auto d = bed.cloud().store().get(path, Caller::serverRights());
  return d ? d->data : kit::Map{};
}

PlannerTask taskDue(const QString &title, const QDateTime &due, const QString &priority = u"normal"_s) {
  PlannerTask t;
  t.title = title;
  t.dueAt = due;
  t.priority = priority;
  return t;
}

QByteArray pagesPdf(int count) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter p(&writer);
  for (int i = 0; i < count; ++i) {
    if (i > 0) writer.newPage();
    p.drawText(QPointF(200, 200), QString::number(i + 1));
  }
  p.end();
  return bytes;
}

QByteArray onePagePdf() {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter p(&writer);
  p.drawText(QPointF(200, 200), u"Invoice"_s);
  p.end();
  return bytes;
}

}  // namespace kesu_parts_tests

using namespace kesu_parts_tests;

class KesuAvatarTest : public QObject {
  Q_OBJECT
 private slots:
  void measuresFollowTheSize_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("portrait");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<bool>("sparkle");
    // The ring and badge have floors, so a small avatar keeps a readable ring.
    QTest::newRow("24") << 24.0 << 16.04 << false << false;
    QTest::newRow("30") << 30.0 << 30 - 7 - 1.2 << true << false;
    QTest::newRow("35") << 35.0 << 35 - 7 - 1.4 << true << false;
    QTest::newRow("36") << 36.0 << 36 - 2 * 3.5 - 1.44 << true << true;
    QTest::newRow("84") << 84.0 << 84 - 2 * 6.3 - 3.36 << true << true;
  }
  void measuresFollowTheSize() {
    QFETCH(double, size);
    QFETCH(double, portrait);
    const KesuAvatarGeometry g = KesuAvatarGeometry::of(size);
    QVERIFY2(qAbs(g.portrait - portrait) < 1e-9, qPrintable(QString::number(g.portrait)));
    QTEST(g.badge, "badge");
    QTEST(g.sparkle, "sparkle");
    QVERIFY(g.badgeHeight >= 11);
  }

  // Without the packaged portrait the dark circle with the initial stands in, at any size.
  void aMissingPortraitShowsTheInitial() {
    KesuAvatar::setPortraitPathForTests(QString());
    for (const bool animated : {false, true}) {
      KesuAvatar avatar(48, animated);
      const QImage shot = avatar.grab().toImage();
      const QPointF c = avatar.avatarBox().center();
      // Left of the letter, inside the portrait.
      const QColor inside = shot.pixelColor(int(c.x() - 48 * 0.28 * shot.devicePixelRatio()), int(c.y()));
      QVERIFY2(inside.red() < 60 && inside.green() < 30 && inside.blue() < 80, qPrintable(inside.name()));
    }
    KesuAvatar::setPortraitPathForTests({});
    KesuAvatar::setPortraitPathForTests(u"/nonexistent/kesu.png"_s);
    QVERIFY(KesuAvatar::portrait().isNull());
  }

  // Whether the ring turns is decided when the avatar is made; a later switch changes only the drawing.
  void turningIsDecidedOnce() {
    kit::Motion::setEnabled(true);
    KesuAvatar ringed(36, true);
    KesuAvatar plain(36, false);
    kit::Motion::setEnabled(false);
    QVERIFY(ringed.turning());
    QVERIFY(!plain.turning());
    ringed.setAnimated(false);
    plain.setAnimated(true);
    QVERIFY(ringed.turning());
    QVERIFY(!plain.turning());
    // The badge reaches past the avatar's box only in the ringed drawing.
    QVERIFY(plain.width() > 36);
    QCOMPARE(ringed.width(), 36);
  }

  // The ring turns once in 16 s while the avatar shows; on a page that is not shown it draws no frames
  // and stands still, and it turns on from where it stood when the page shows again.
  void theRingRestsWhileHidden() {
    kit::FakeClock clock;
    kit::Motion::setEnabled(true);
    QWidget page;
    auto *avatar = new KesuAvatar(26, true, &page);
    kit::Motion::setEnabled(false);
    QVERIFY(!avatar->ticking());
    page.show();
    QVERIFY(avatar->ticking());
    clock.advance(4000);
    QVERIFY(qAbs(avatar->turn() - 0.25) < 0.01);
    page.hide();
    QVERIFY(!avatar->ticking());
    clock.advance(8000);
    QVERIFY(qAbs(avatar->turn() - 0.25) < 0.01);
    QCOMPARE(clock.pendingTimers(), 0);
    page.show();
    QVERIFY(avatar->ticking());
    clock.advance(4000);
    QVERIFY(qAbs(avatar->turn() - 0.5) < 0.02);  // to a frame either side
    // A still avatar (motion off) never ticks.
    KesuAvatar still(26, true, &page);
    still.show();
    QVERIFY(!still.ticking());
  }

  // The ringed avatar glows violet just outside its ring, the same while the ring turns; the plain one
  // has no glow.
  void theGlowShowsAroundTheRing() {
    kit::FakeClock clock;
    for (const bool ringed : {true, false}) {
      kit::Motion::setEnabled(true);
      QWidget page;
      page.setAutoFillBackground(true);
      QPalette palette = page.palette();
      palette.setColor(QPalette::Window, Qt::white);
      page.setPalette(palette);
      page.resize(120, 120);
      auto *avatar = new KesuAvatar(48, ringed, &page);
      kit::Motion::setEnabled(false);
      avatar->move(30, 30);
      page.show();
      const QRectF box = avatar->avatarBox().translated(avatar->pos());
      const QPoint outside(int(box.left()) - 3, int(box.center().y()));
      for (int frame = 0; frame < 2; ++frame) {
        const QColor c = page.grab().toImage().pixelColor(outside);
        if (ringed) {
          QVERIFY2(c.green() < 245 && c.blue() > c.green(), qPrintable(c.name()));
        } else {
          QCOMPARE(c, QColor(Qt::white));
        }
        clock.advance(3000);
      }
    }
  }

  // In a narrow space the lockup shrinks as a whole; it never grows or wraps.
  void theLockupShrinksToFit() {
    for (const bool languages : {false, true}) {
      KesuLockup lockup(34, languages, Qt::AlignHCenter);
      const QSize natural = lockup.sizeHint();
      lockup.resize(natural.width() * 2, natural.height());
      QCOMPARE(lockup.scale(), 1.0);
      lockup.resize(natural.width() / 2, natural.height());
      QVERIFY(qAbs(lockup.scale() - 0.5) < 0.02);
      QVERIFY(lockup.heightForWidth(natural.width() / 2) <= natural.height() / 2 + 1);
    }
    QVERIFY(KesuLockup(22, false).sizeHint().height() < KesuLockup(22, true).sizeHint().height());
  }
};

class KesuWelcomeTest : public QObject {
  Q_OBJECT
 private slots:
  void plannerSummary_data() {
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("overdue");
    QTest::addColumn<QString>("summary");
    QTest::newRow("none") << 0 << 0 << u"Nothing planned yet"_s;
    QTest::newRow("all on time") << 3 << 0 << u"3 open"_s;
    QTest::newRow("some late") << 7 << 2 << u"7 open, 2 overdue"_s;
  }
  void plannerSummary() {
    QFETCH(int, open);
    QFETCH(int, overdue);
    const QDateTime now = kit::Clock::now();
    QList<PlannerTask> tasks;
    // The late ones come last, past the five the peek shows: they still count.
    for (int i = 0; i < open - overdue; ++i) tasks << taskDue(u"t"_s, now.addDays(1));
    for (int i = 0; i < overdue; ++i) tasks << taskDue(u"late"_s, now.addSecs(-3600));
    QTEST(planner_peek::summary(tasks), "summary");
  }

  void whenLabels_data() {
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QString>("label");
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));  // a Thursday
    QTest::newRow("today") << QDateTime(QDate(2026, 12, 17), QTime(9, 5)) << u"Today 09:05"_s;
    QTest::newRow("tomorrow") << QDateTime(QDate(2026, 12, 18), QTime(18, 30)) << u"Tomorrow 18:30"_s;
    QTest::newRow("in 2 days") << QDateTime(QDate(2026, 12, 19), QTime(7, 0)) << u"Sat 07:00"_s;
    QTest::newRow("in 6 days") << QDateTime(QDate(2026, 12, 23), QTime(7, 0)) << u"Wed 07:00"_s;
    QTest::newRow("in 7 days") << QDateTime(QDate(2026, 12, 24), QTime(7, 0)) << u"Thu 24 Dec, 07:00"_s;
    QTest::newRow("yesterday") << QDateTime(QDate(2026, 12, 16), QTime(23, 0)) << u"Wed 16 Dec, 23:00"_s;
  }
  void whenLabels() {
    QFETCH(QDateTime, due);
    QTEST(planner_peek::whenLabel(due, QDateTime(QDate(2026, 12, 17), QTime(10, 0))), "label");
  }

  // The peek follows the stream: empty until a list comes, five rows at most and a line for the rest;
  // starters only fill the prompt, and a tap on the peek opens the planner.
  void thePanelOffersStartsAndPeeksAtThePlanner() {
    kit::StreamController<QList<PlannerTask>> tasks;
    QStringList suggested;
    int planner = 0, cashbook = 0, workspace = 0;
    KesuWelcomePanel panel({[&] { ++cashbook; }, [&] { ++workspace; }, [&] { ++planner; },
                            [&](const QString &s) { suggested << s; }},
                           tasks.stream());
    panel.resize(600, 900);
    panel.show();
    PlannerPeek *peek = panel.plannerPeek();
    QCOMPARE(peek->summaryText(), u"Nothing planned yet"_s);
    peek->remindButton()->click();
    QCOMPARE(suggested, QStringList{u"Remind me to "_s});
    QCOMPARE(planner, 0);

    QList<PlannerTask> six;
    for (int i = 0; i < 6; ++i) six << taskDue(u"Call the bank "_s + QString::number(i), kit::Clock::now().addDays(1), i == 0 ? u"strategic"_s : u"normal"_s);
    tasks.add(six.mid(0, 5));
    QCoreApplication::processEvents();
    QCOMPARE(peek->rows().size(), 5);
    QVERIFY(peek->moreText().isEmpty());
    tasks.add(six);
    QCoreApplication::processEvents();
    QCOMPARE(peek->rows().size(), 5);
    QCOMPARE(peek->moreText(), u"and 1 more in the Planner"_s);
    QCOMPARE(peek->summaryText(), u"6 open"_s);
    QTest::mouseClick(peek, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(planner, 1);

    suggested.clear();
    for (const QString &label : {u"Write"_s, u"Summarize"_s, u"Translate"_s, u"Invoice"_s, u"Quotation"_s}) panel.action(label)->click();
    QCOMPARE(suggested, (QStringList{kesu_starters::write, kesu_starters::summarize, kesu_starters::translate,
                                     kesu_starters::invoice, kesu_starters::quotation}));
    panel.action(u"Cashbook"_s)->click();
    panel.action(u"Business details"_s)->click();
    QCOMPARE(cashbook, 1);
    QCOMPARE(workspace, 1);
    const QStringList titles = [&] {
      QStringList out;
      for (auto *s : panel.findChildren<KesuWelcomeSection *>()) out << s->shownTitle();
      return out;
    }();
    QCOMPARE(titles, (QStringList{u"PLANNER"_s, u"START WITH A TASK"_s, u"BUSINESS WORKSPACE"_s}));
  }

  void theStripAndTheQuickPromptBar() {
    QStringList suggested, picked;
    int planner = 0;
    CapabilityStrip strip([&](const QString &s) { suggested << s; }, [&] { ++planner; });
    strip.pill(u"Learn"_s)->click();
    strip.pill(u"Planner"_s)->click();
    QCOMPARE(suggested, QStringList{kesu_starters::learn});
    QCOMPARE(planner, 1);

    ScreenContext wallet{u"wallet"_s, u"Wallet"_s, {}, true, {u"Explain my last transfer"_s, u"How do I add money?"_s}};
    QuickPromptBar bar(wallet, [&](const QString &s) { picked << s; });
    QCOMPARE(bar.fromText(), u"From Wallet"_s);
    bar.chips().at(1)->click();
    QCOMPARE(picked, QStringList{u"How do I add money?"_s});
    QCOMPARE(QuickPromptBar(ScreenContext{u"x"_s, {}, {}, false, {u"a"_s}}, {}).fromText(), u"From "_s);
  }

  // The open tasks come from the person's own planner, by due time; another person's are not theirs.
  void thePlannerStreamReadsTheOwnersOpenTasks() {
    talvik::test::AppTestbed bed;
    const QString ada = bed.signInAs(u"ada"_s);
    const QString bola = bed.ensureAccount(u"bola"_s);
    const auto due = [](int days) { return kit::Value(kit::Timestamp::fromDateTime(kit::Clock::now().addDays(days))); };
    serverPut(bed, u"users/%1/tasks/b"_s.arg(ada), {{"title", "Later"}, {"state", "open"}, {"dueAt", due(3)}});
    serverPut(bed, u"users/%1/tasks/a"_s.arg(ada), {{"title", "Sooner"}, {"state", "open"}, {"dueAt", due(1)}, {"priority", "strategic"}});
    serverPut(bed, u"users/%1/tasks/c"_s.arg(ada), {{"title", "Done"}, {"state", "done"}, {"dueAt", due(2)}});
    serverPut(bed, u"users/%1/tasks/x"_s.arg(bola), {{"title", "Bola's"}, {"state", "open"}, {"dueAt", due(1)}});
    QList<PlannerTask> seen;
    QObject context;
    // One stream for the screen's life: the peek leaves and comes back, and hears the tasks again.
    const kit::Stream<QList<PlannerTask>> open = PlannerService().watchOpen();
    {
      bool heard = false;
      auto first = open.listen(&context, [&](const QList<PlannerTask> &) { heard = true; });
      TRY_VERIFY(heard);
    }
    auto sub = open.listen(&context, [&](const QList<PlannerTask> &l) { seen = l; });
    TRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0].title, u"Sooner"_s);
    QVERIFY(seen[0].isStrategic());
    QCOMPARE(seen[1].title, u"Later"_s);
    QVERIFY(!seen[1].isOverdue());
    QVERIFY_THROWS_EXCEPTION(std::exception, await(bed.firestore().doc(u"users/%1/tasks/x"_s.arg(bola)).get()));
  }

  void plannerGroups_data() {
    QTest::addColumn<QDateTime>("due");
    QTest::addColumn<QString>("group");
    const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
    QTest::newRow("a minute ago") << now.addSecs(-60) << u"Overdue"_s;
    QTest::newRow("tonight") << QDateTime(QDate(2026, 12, 17), QTime(23, 59)) << u"Today"_s;
    QTest::newRow("tomorrow") << QDateTime(QDate(2026, 12, 18), QTime(0, 0)) << u"This week"_s;
    QTest::newRow("in six days") << QDateTime(QDate(2026, 12, 23), QTime(23, 0)) << u"This week"_s;
    QTest::newRow("a week on") << QDateTime(QDate(2026, 12, 24), QTime(0, 0)) << u"Later"_s;
  }
  void plannerGroups() {
    QFETCH(QDateTime, due);
    QTEST(KesuPlannerScreen::groupOf(due, QDateTime(QDate(2026, 12, 17), QTime(10, 0))), "group");
  }

  // Opened by its destination, the planner shows the person's open tasks grouped by when they are due,
  // with the next message the backend planned.
  void thePlannerPageShowsTheOpenTasks() {
    talvik::test::AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    const auto at = [](const QDateTime &t) { return kit::Value(kit::Timestamp::fromDateTime(t)); };
    const QDateTime now = kit::Clock::now();
    serverPut(f.bed, u"users/%1/tasks/a"_s.arg(ada), {{"title", "Pay rent"}, {"state", "open"}, {"dueAt", at(now.addDays(-1))}});
    serverPut(f.bed, u"users/%1/tasks/b"_s.arg(ada),
              {{"title", "Restock rice"}, {"state", "open"}, {"dueAt", at(now.addDays(10))}, {"repeat", "weekly"},
               {"nextStep", "nudge"}, {"remindAt", at(now.addDays(9))}});
    auto *page = f.open<QWidget>([] { return Destinations::builder(destination::kesuPlanner)(); });
    auto *planner = qobject_cast<KesuPlannerScreen *>(page);
    QVERIFY(planner);
    TRY_COMPARE(planner->shownGroups(), (QStringList{u"OVERDUE"_s, u"LATER"_s}));
    QCOMPARE(planner->shownTitles(), (QStringList{u"Pay rent"_s, u"Restock rice"_s}));
    PlannerTask later = PlannerTask::fromDoc(u"b"_s, serverGet(f.bed, u"users/%1/tasks/b"_s.arg(ada)));
    QVERIFY(KesuPlannerScreen::detailLine(later, now).endsWith(u" · every week"_s));
    QVERIFY(KesuPlannerScreen::nextLine(later).startsWith(u"Next from Kesu: nudge, "_s));
    later.nextStep = u"somethingElse"_s;
    QVERIFY(KesuPlannerScreen::nextLine(later).isEmpty());
  }
};

class KesuOrderCardTest : public QObject {
  Q_OBJECT
 private slots:
  void thePayLabel_data() {
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("label");
    QTest::newRow("naira") << u"NGN 12,500.00"_s << u"Pay ₦ 12,500.00 with Talvik Wallet"_s;
    QTest::newRow("only the first") << u"NGN 5 (NGN)"_s << u"Pay ₦ 5 (NGN) with Talvik Wallet"_s;
    QTest::newRow("no NGN") << u"₦900"_s << u"Pay ₦900 with Talvik Wallet"_s;
  }
  void thePayLabel() {
    QFETCH(QString, total);
    QTEST(KesuOrderCard::payLabel(total), "label");
  }

  // Kesu prepares an order from the business's own list, the person pays it with the PIN, the business
  // is paid once with the items on its receipt, and the order reads "Paid" wherever it is shown again.
  void payingAPreparedOrder() {
    talvik::test::AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    const QString shola = f.bed.ensureAccount(u"shola"_s);
    serverPut(f.bed, u"users/"_s + ada, {{"phoneVerified", true}, {"displayName", "Ada"}});
    serverPut(f.bed, u"businessProfiles/"_s + shola, {{"status", "verified"}, {"businessName", "Mama's Kitchen"}});
    serverPut(f.bed, u"businessProfiles/%1/menu/jr"_s.arg(shola), {{"name", "Jollof rice"}, {"priceKobo", qint64(250000)}});
    serverPut(f.bed, u"businessProfiles/%1/menu/ch"_s.arg(shola), {{"name", "Chapman"}, {"priceKobo", qint64(120050)}});
    wallettest::Driver drive(f.bed.cloud());
    QCOMPARE(drive.bankSend(drive.accountNumberOf(ada), 20000).status, 200);
    (void)PaymentPinService::pinTokenEntry();
    await(PaymentPinService().setPin(u"2580"_s));
    (void)PaymentPinService::pinTokenEntry();

    const TalvikAiResponse answer = await(AiService().ask(u"Order 2 jollof rice and a chapman at 10 naira from mamas kitchen"_s));
    QCOMPARE(answer.orders.size(), 1);
    const KesuOrder order = answer.orders.front();
    QCOMPARE(order.totalKobo, 2 * 250000 + 120050);  // the list's prices, not the prompt's
    QCOMPARE(order.total, u"NGN 6,200.50"_s);

    auto *card = f.open<KesuOrderCard>([order] { return new KesuOrderCard(order); });
    QCOMPARE(card->lineTexts(), (QStringList{u"2 x Jollof rice"_s, u"1 x Chapman"_s}));
    QCOMPARE(card->payButton()->text(), u"Pay ₦ 6,200.50 with Talvik Wallet"_s);
    // Two quick taps are one payment.
    card->payButton()->click();
    kit::detach(card->payOrder(), "test");
    const QString pin = await(talvik::test::acceptance::answerPin(u"2580"_s));
    QVERIFY2(pin.startsWith(u"ok"_s), qPrintable(pin));
    // The order's own status can say paid before the transfer's answer is back; the receipt follows
    // the answer.
    TRY_VERIFY(card->paid() && !card->busy());
    TRY_VERIFY(f.nav->findChild<QWidget *>(u"WalletPaymentReceiptScreen"_s) != nullptr);
    f.nav->pop();
    QCOMPARE(card->payButton()->text(), u"Paid"_s);
    QVERIFY(!card->payButton()->isEnabled());
    QCOMPARE(drive.balanceOf(shola), order.totalKobo);
    QCOMPARE(serverGet(f.bed, u"orders/"_s + order.orderId).value("status").asString(), u"paid"_s);
    // The business's own record of the money names the items.
    const auto credits = f.bed.cloud().store().query(
        [&] {
          cloud::QuerySpec q;
          q.collectionPath = u"walletTransactions"_s;
          return q;
        }(),
        Caller::serverRights());
    bool itemised = false;
    for (const auto &d : credits)
      if (d.data.value("orderId").asString() == order.orderId && d.data.value("direction").asString() == u"credit"_s)
        itemised = d.data.value("orderItems").asList().size() == 2;
    QVERIFY(itemised);

    // The conversation opened again later: the server says paid, so there is nothing to pay.
    KesuOrderCard again(order);
    TRY_VERIFY(again.paid());
    QCOMPARE(again.payButton()->text(), u"Paid"_s);
  }

  // Without a verified account nothing is paid and the card stays as it was.
  void anUnverifiedAccountPaysNothing() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    KesuOrder order{u"ko_x"_s, u"someone"_s, u"Shop"_s, {}, u"NGN 10.00"_s, 1000, u"n"_s};
    auto *card = f.open<KesuOrderCard>([order] { return new KesuOrderCard(order); });
    kit::detach(card->payOrder(), "test");
    TRY_VERIFY(talvik::test::buttonWithText(f.nav.get(), u"Not now"_s) || talvik::test::buttonWithText(f.nav.get(), u"Cancel"_s));
    QPushButton *decline = talvik::test::buttonWithText(f.nav.get(), u"Not now"_s);
    if (!decline) decline = talvik::test::buttonWithText(f.nav.get(), u"Cancel"_s);
    decline->click();
    TRY_VERIFY(!card->busy());
    QVERIFY(!card->paid());
    QVERIFY(card->payButton()->isEnabled());
  }
};

class KesuDocumentCardTest : public QObject {
  Q_OBJECT
 private slots:
  void picturesShareAsTheirKind_data() {
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("mime");
    QTest::newRow("JPEG") << u"card.JPEG"_s << u"image/jpeg"_s;
    QTest::newRow("webp") << u"a.webp"_s << u"image/webp"_s;
    QTest::newRow("heif") << u"a.HEIF"_s << u"image/heif"_s;
    QTest::newRow("gif") << u"a.gif"_s << u"image/png"_s;
  }
  void picturesShareAsTheirKind() {
    QFETCH(QString, filename);
    QTEST(KesuDocumentCard::imageMime(filename), "mime");
  }

  void kindIcons() {
    QCOMPARE(KesuDocumentCard::kindIcon(u"ID card"_s), u"contact_page"_s);
    QCOMPARE(KesuDocumentCard::kindIcon(u"id card"_s), u"picture_as_pdf"_s);
    QCOMPARE(KesuDocumentCard::kindIcon(u"letter"_s), u"mail"_s);
  }

  // Open, then Share: one download; while the chat picker is open every action waits; a failed
  // download says so and the next action tries again.
  void oneDownloadServesEveryAction() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto &server = f.bed.scripted();
    server.replyOnce("GET", u"/files/letter.pdf"_s, talvik::test::ScriptedReply::ofBytes({}, "application/pdf", 500));
    server.reply("GET", u"/files/letter.pdf"_s, talvik::test::ScriptedReply::ofBytes(onePagePdf(), "application/pdf"));
    const KesuDocument doc{u"Letter to Bola"_s, u"letter"_s, server.baseUrl() + u"/files/letter.pdf"_s, u"letter.pdf"_s};
    auto *card = f.open<KesuDocumentCard>([doc] { return new KesuDocumentCard(doc); });

    card->button(u"open"_s)->click();
    TRY_VERIFY(!card->busyAction());
    QVERIFY2(f.snackText().contains(u"Could not open the document."_s), qPrintable(f.snackText()));
    QVERIFY(!card->hasBytes());

    card->button(u"open"_s)->click();
    DocumentPreviewScreen *preview = nullptr;
    TRY_VERIFY((preview = f.nav->findChild<DocumentPreviewScreen *>()));
    QVERIFY(!card->button(u"share"_s)->isEnabled());  // locked while the preview is open
    TRY_VERIFY(!preview->drawing());
    QCOMPARE(preview->pageCount(), 1);
    QVERIFY(!preview->copyButton());
    f.nav->pop();
    TRY_VERIFY(!card->busyAction());

    card->button(u"send"_s)->click();
    TRY_VERIFY(f.nav->findChild<ChatPickerSheet *>());
    QCOMPARE(card->busyAction(), std::optional<QString>(u"send"_s));
    for (const QString &id : {u"open"_s, u"send"_s, u"share"_s}) QVERIFY(!card->button(id)->isEnabled());
    // The running one shows the ring in place of its icon, and keeps its word.
    QVERIFY(card->button(u"send"_s)->isBusy() && card->button(u"send"_s)->icon().isNull());
    QCOMPARE(card->button(u"send"_s)->text(), u"Send to chat"_s);
    QVERIFY(!card->button(u"open"_s)->isBusy() && !card->button(u"open"_s)->icon().isNull());
    f.nav->pop();
    TRY_VERIFY(!card->busyAction());
    QVERIFY(card->button(u"send"_s)->isEnabled());
    QVERIFY(!card->button(u"send"_s)->isBusy() && !card->button(u"send"_s)->icon().isNull());

    card->button(u"share"_s)->click();
    TRY_VERIFY(!card->busyAction());
    int downloads = 0;
    for (const auto &r : server.requests()) downloads += r.path == u"/files/letter.pdf"_s;
    QCOMPARE(downloads, 2);  // the failed one and the one that served every later action
  }

  // A letter Kesu wrote comes with its PDF; the card opens it from the cloud into the preview.
  void aLetterKesuWroteOpensInThePreview() {
    talvik::test::AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    serverPut(f.bed, u"users/"_s + ada, {{"displayName", "Ada Obi"}});
    const TalvikAiResponse answer = await(AiService().ask(u"Write a letter to Bola Stores about the late delivery of our chairs"_s));
    QCOMPARE(answer.documents.size(), 1);
    const KesuDocument doc = answer.documents.front();
    auto *card = f.open<KesuDocumentCard>([doc] { return new KesuDocumentCard(doc); });
    QCOMPARE(card->findChild<QLabel *>(u"documentTitle"_s)->text(), u"Letter to Bola Stores"_s);
    card->button(u"open"_s)->click();
    DocumentPreviewScreen *preview = nullptr;
    TRY_VERIFY((preview = f.nav->findChild<DocumentPreviewScreen *>()));
    TRY_VERIFY(!preview->drawing());
    QVERIFY(preview->pageCount() >= 1);
  }

  // A document longer than the preview draws says so under its last drawn page; one that fits says nothing.
  void aLongDocumentSaysThePreviewStops() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *longOne = f.open<DocumentPreviewScreen>([] { return new DocumentPreviewScreen(pagesPdf(61), u"long.pdf"_s); });
    TRY_VERIFY(!longOne->drawing());
    QCOMPARE(longOne->pageCount(), 60);
    auto *cut = longOne->findChild<QLabel *>(u"previewPagesCut"_s);
    QVERIFY(cut);
    QCOMPARE(cut->text(), DocumentPreviewScreen::cutText(60, 61));
    QVERIFY(cut->text().contains(u"first 60 of the document's 61 pages"_s));
    auto *fits = f.open<DocumentPreviewScreen>([] { return new DocumentPreviewScreen(pagesPdf(60), u"fits.pdf"_s); });
    TRY_VERIFY(!fits->drawing());
    QCOMPARE(fits->pageCount(), 60);
    QVERIFY(!fits->findChild<QLabel *>(u"previewPagesCut"_s));
  }

  void thePreviewsTextAndItsFailure() {
    talvik::test::AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *blank = f.open<DocumentPreviewScreen>([] { return new DocumentPreviewScreen("x", u"a.pdf"_s, u"   "_s); });
    QVERIFY(!blank->copyButton());
    TRY_VERIFY(blank->failed());
    QVERIFY(blank->findChild<QLabel *>(u"previewFailed"_s)->text() == DocumentPreviewScreen::failedText());
    auto *withText = f.open<DocumentPreviewScreen>([] {
      return new DocumentPreviewScreen(onePagePdf(), u"a.pdf"_s, u"  # Invoice\nPay by Friday  "_s);
    });
    withText->copyButton()->click();
    QCOMPARE(f.bed.clipboard().text(), u"# Invoice\nPay by Friday"_s);
    TRY_VERIFY(f.snackText().contains(u"Copied to clipboard"_s));
  }
};

TALVIK_TEST(KesuAvatarTest)
TALVIK_TEST(KesuWelcomeTest)
TALVIK_TEST(KesuOrderCardTest)
TALVIK_TEST(KesuDocumentCardTest)
#include "tst_kesu_parts.moc"
