// The console's audit log over a long trail. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen admin_audit_bench [--records=10000] [--runs=7]
// prints
//   audit_log_open_ms  median time from pushing the audit log to its first page of record cards painted,
//                      with 10,000 audit records in the cloud (goal: under 300 ms)
//   audit_search_ms    95th percentile of one keystroke in its search: the filter, the cards and the
//                      paint (for comparison)
// Records are seeded with server rights beforehand, outside every figure; the first opening warms fonts
// and styles and is left out.

#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/admin/console/admin_audit_screen.h"
#include "app/admin/console/admin_card_list.h"
#include "cloud/firestore/firestore.h"
#include "engine/platform_dispatcher.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::bench::msSince;
using talvik::bench::nowNs;
using talvik::bench::percentile;
using talvik::test::AppTestbed;

namespace {

// Writes the trail in batches, with ids padded to six digits. Records are 1,700 seconds apart from
// 200 days ago on, so 10,000 of them end about three days before now; beyond 10,165 records the
// dates pass the present.
void seedTrail(AppTestbed &bed, const QString &adminId, int records) {
  static const char *actions[] = {"report_resolved", "report_dismissed", "user_security_reset", "user_verified",
                                  "account_deletion_reviewed", "group_invite_disabled", "business_profile_verified"};
  // Read with the same index as `actions`, so both tables must keep the same length and order:
  // index 5 pairs "group_invite_disabled" with "group".
  static const char *targets[] = {"report", "report", "user", "user", "accountDeletionRequest", "group", "businessProfile"};
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-200);
  constexpr int perBatch = 250;
  for (int from = 0; from < records; from += perBatch) {
    auto batch = bed.admin().batch();
    // The upper limit cuts the last batch short: 600 records go out as 250, 250 and 100.
    for (int i = from; i < std::min(records, from + perBatch); ++i)
      batch.set(bed.admin().doc(u"adminAudit/audit%1"_s.arg(i, 6, 10, QLatin1Char('0'))),
                {{u"adminId"_s, adminId}, {u"action"_s, QString::fromLatin1(actions[i % 7])},
                 {u"targetType"_s, QString::fromLatin1(targets[i % 7])}, {u"targetId"_s, u"target%1xxxxxxxxxxxx"_s.arg(i)},
                 {u"createdAt"_s, kit::isoUtc(start.addSecs(qint64(i) * 1700))},
                 {u"summary"_s, u"Checked the case and decided, note %1"_s.arg(i)},
                 {u"metadata"_s, kit::Map{{u"reportType"_s, u"spam"_s}, {u"chatId"_s, u"chat%1"_s.arg(i % 300)}}}});
    kit::test::await(batch.commit());
  }
}

}  // namespace

int main(int argc, char **argv) {
  talvik::bench::useOwnProfile();
  engine::PlatformDispatcher app(argc, argv);
  int records = 10000;
  int runs = 7;
  // The numbers start after the 10 and 7 characters of the option names. Text that is no number
  // reads as 0 and is raised to 1.
  for (const QString &arg : app.arguments().mid(1)) {
    if (arg.startsWith(u"--records="_s)) records = std::max(1, arg.mid(10).toInt());
    else if (arg.startsWith(u"--runs="_s)) runs = std::max(1, arg.mid(7).toInt());
  }
  kit::Motion::setEnabled(false);
  talvik::test::AppScreenFixture fixture({}, QSize(1100, 900));
  AppTestbed &bed = fixture.bed;
  const QString carol = bed.signInAs(u"carol"_s);
  // Merging adds the admin mark and leaves other fields of the user's document as they are.
  kit::test::await(bed.admin().doc(u"users/"_s + carol).set({{u"isAdmin"_s, true}, {u"displayName"_s, u"Carol Staff"_s}},
                                                              cloud::SetOptions::mergeAll()));
  const qint64 seedStart = nowNs();
  seedTrail(bed, carol, records);
  std::printf("seed_ms: %.0f\n", msSince(seedStart));

  kit::Navigator &nav = *fixture.nav;
  nav.show();
  std::vector<double> opens;
  AdminAuditScreen *screen = nullptr;
  // One opening more than asked for: with 7 runs there are 8, and run 0 is not recorded.
  for (int run = 0; run <= runs; ++run) {
    // The previous page is taken down before the clock starts, and its queued work is run, so that
    // neither falls into the next figure.
    if (screen) {
      nav.pop();
      (void)talvik::test::waitUntil([&] { return !nav.canPop(); }, 5000);
      talvik::test::runQueuedWork();
    }
    // Cleared so that the wait below cannot read the page just popped; the builder sets it to the
    // new one.
    screen = nullptr;
    const qint64 start = nowNs();
    talvik::test::pushPage(nav, [&] {
      screen = new AdminAuditScreen();
      return screen;
    });
    if (!talvik::test::waitUntil([&] { return screen && !screen->shownRecords().isEmpty(); }, 30000)) {
      std::fprintf(stderr, "admin_audit_bench: the audit log never showed its records\n");
      return 1;
    }
    // Records being present does not mean they are painted, so the repaint comes before the time
    // is taken.
    nav.repaint();
    if (run > 0) opens.push_back(msSince(start));
  }
  std::printf("audit_cards: %d\n", int(screen->shownRecords().size()));
  std::printf("audit_log_open_ms: %.1f\n", percentile(opens, 0.5));
  std::printf("audit_log_open_p95_ms: %.1f\n", percentile(opens, 0.95));

  // The last opened page was not popped, so the search is typed into the full list.
  auto *search = screen->findChild<QLineEdit *>(u"auditSearch"_s);
  std::vector<double> strokes;
  // Eighteen keystrokes in all, each timed with its repaint. The seeded records hold these texts
  // in different places: the report type, the chat id and the action. Clearing the field between
  // words is not timed.
  for (const QString &word : {u"spam"_s, u"chat12"_s, u"security"_s}) {
    for (const QChar ch : word) {
      const qint64 start = nowNs();
      QTest::keyClick(search, ch.toLatin1());
      nav.repaint();
      strokes.push_back(msSince(start));
    }
    search->clear();
  }
  std::printf("audit_search_ms: %.2f\n", percentile(strokes, 0.95));
  std::printf("rss_mb: %.0f\n", talvik::bench::rssMb());
  talvik::bench::goal("audit_log_open_ms < 300", percentile(opens, 0.5) < 300);
  return 0;
}
