// The assistant's answers and documents. Run it in a release build:
//   QT_QPA_PLATFORM=offscreen assistant_bench [--runs=N]
// prints
//   answer_layout_ms    median time to cut, build and lay out at a 420-wide bubble a 3,000-word markdown
//                       answer with three tables (banner, memo fields, tables and markdown text)
//   pdf_30_pages_ms     median time of a 30-page branded PDF: fonts loaded on the calling thread, layout and
//                       saving on a worker
//   pdf_pages           the page count of that PDF
//   pdf_ui_stall_ms     the longest gap between ticks of a 5 ms timer on the calling thread meanwhile
//   history_load_ms     median time for a signed-in person's 60 conversations of 120 messages to load: the
//                       device cache read, the cloud copy fetched and read, the list applied
//   history_cache_ms    the same from the device cache alone (nobody signed in)
// then one goal[...]: met|missed line per goal.

#include <QApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/assistant/history/kesu_conversation_store.h"
#include "app/assistant/kesu_account_preference.h"
#include "app/assistant/talvik_answer_text.h"
#include "kit/clock.h"
#include "kit/json.h"
#include "support/app_testbed.h"
#include "support/bench_report.h"
#include "support/wait.h"
#include "kit/documents/markdown_pdf.h"
#include "kit/task.h"

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QString sentence(int i) {
  return u"Sentence %1 explains the market price of rice, beans and garri in the state with care and detail."_s.arg(i);
}

QString table(int rows, int seed) {
  QStringList out{u"| Item | Market | Price | Note |"_s, u"|---|---|---|---|"_s};
  for (int r = 0; r < rows; ++r)
    out << u"| Item %1 | Market %2 | NGN %3 | Steady this week |"_s.arg(r + seed).arg(r % 7).arg(1000 + r * 50);
  return out.join(u'\n');
}

// About `words` words of markdown with a title, memo fields, three tables, lists and headings.
QString answer(int words, int tableRows) {
  QStringList parts{u"# Market report"_s, u"**To:** Traders\nDate: 17 December 2026\nSubject: Prices"_s};
  int written = 0;
  int i = 0;
  while (written < words) {
    if (i % 12 == 3 && i / 12 < 3) parts << table(tableRows, i);
    if (i % 5 == 0) parts << u"## Section %1"_s.arg(i / 5 + 1);
    if (i % 7 == 0) parts << u"- **First** point %1\n- Second point\n- Third point"_s.arg(i);
    QStringList paragraph;
    for (int s = 0; s < 4; ++s) paragraph << sentence(i * 4 + s);
    parts << paragraph.join(u' ');
    written += 4 * 17 + 10;
    ++i;
  }
  return parts.join(u"\n\n"_s);
}

// 60 conversations of 120 messages each, as a person who talks to Kesu every day would have.
QList<AiConversation> fullHistory() {
  QList<AiConversation> all;
  const qint64 now = kit::Clock::now().toMSecsSinceEpoch();
  for (int c = 0; c < KesuConversationStore::maxConversations; ++c) {
    AiConversation conversation;
    conversation.id = u"ai_%1"_s.arg(c);
    conversation.updatedAt = QDateTime::fromMSecsSinceEpoch(now - qint64(c) * 3'600'000);
    for (int m = 0; m < KesuConversationStore::maxMessages; ++m) {
      AiMessage message;
      message.fromUser = m % 2 == 0;
      message.text = message.fromUser ? sentence(m) : u"## Answer\n\n"_s + sentence(m) + u" "_s + sentence(m + 1) + u"\n\n- one\n- two"_s;
      message.source = message.fromUser ? QString() : u"ai"_s;
      message.totalTokens = message.fromUser ? 0 : 180;
      message.outputTokens = message.fromUser ? 0 : 120;
      message.createdAtMillis = conversation.updatedAt.toMSecsSinceEpoch() - qint64(KesuConversationStore::maxMessages - m) * 60'000;
      message.id = AiMessage::newId();
      conversation.messages << message;
    }
    conversation.title = KesuConversationStore::titleFor(conversation.messages);
    all << conversation;
  }
  return all;
}

double timedLoad() {
  QElapsedTimer t;
  t.start();
  KesuConversationStore store;
  kit::test::await(store.loadChatHistory());
  const double ms = double(t.nsecsElapsed()) / 1e6;
  if (store.conversations().size() != KesuConversationStore::maxConversations) std::printf("history: wrong count\n");
  talvik::test::runQueuedWork();  // the cache write it started
  return ms;
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  int runs = 9;
  for (int i = 1; i < argc; ++i)
    if (QString arg = QString::fromLocal8Bit(argv[i]); arg.startsWith(u"--runs="_s)) runs = arg.mid(7).toInt();

  const QString text = answer(3000, 12);
  std::vector<double> layouts;
  for (int r = 0; r < runs + 1; ++r) {
    QElapsedTimer t;
    t.start();
    TalvikAnswerText view(text, Qt::black, Qt::darkGray);
    view.ensurePolished();
    const int hfw = view.heightForWidth(420);
    view.resize(420, hfw > 0 ? hfw : view.sizeHint().height());
    view.layout()->activate();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (r > 0) layouts.push_back(ms);  // the first run loads the fonts
  }
  std::printf("answer_layout_ms: %.1f\n", median(layouts));

  kit::documents::BusinessDocumentBrand brand;
  brand.businessName = u"Yaba Market Traders"_s;
  brand.headerLine1 = u"12 Marina Road, Lagos"_s;
  const QString document = answer(11000, 40);
  std::vector<double> pdfs;
  double stall = 0;
  int pages = 0;
  for (int r = 0; r < std::max(1, runs / 3); ++r) {
    QElapsedTimer tick;
    tick.start();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
      tick.restart();
    });
    ticker.start();
    QElapsedTimer t;
    t.start();
    const QByteArray pdf = kit::test::await(kit::documents::buildMarkdownPdf(brand, document, u"Report"_s), 120000);
    pdfs.push_back(double(t.nsecsElapsed()) / 1e6);
    ticker.stop();
    stall = std::max(stall, longest);
    static const QRegularExpression page(u"/Type\\s*/Page(?![s\\w])"_s);
    pages = int(QString::fromLatin1(pdf).count(page));
  }
  std::printf("pdf_30_pages_ms: %.0f\n", median(pdfs));
  std::printf("pdf_pages: %d\n", pages);
  std::printf("pdf_ui_stall_ms: %.1f\n", stall);

  std::vector<double> loads;
  std::vector<double> cacheLoads;
  {
    talvik::test::AppTestbed bed;
    const QList<AiConversation> history = fullHistory();
    kit::List cached;
    for (const AiConversation &c : history) cached.push_back(c.toJson());
    const QString cacheText = QString::fromUtf8(kit::json::encode(cached));
    kit::test::await(KesuAccountPreference(KesuConversationStore::cacheKey).write({}, cacheText));
    for (int r = 0; r < runs + 1; ++r) {
      const double ms = timedLoad();
      if (r > 0) cacheLoads.push_back(ms);
    }
    const QString ada = bed.signInAs(u"ada"_s);
    for (const AiConversation &c : history)
      kit::test::await(bed.admin().doc(u"aiConversations/"_s + ada + u"/threads/"_s + c.id).set(c.toJson()));
    kit::test::await(KesuAccountPreference(KesuConversationStore::cacheKey).write(ada, cacheText));
    for (int r = 0; r < runs + 1; ++r) {
      const double ms = timedLoad();
      if (r > 0) loads.push_back(ms);
    }
  }
  std::printf("history_load_ms: %.1f\n", median(loads));
  std::printf("history_cache_ms: %.1f\n", median(cacheLoads));

  using talvik::bench::goal;
  goal("answer_layout_ms < 50", median(layouts) < 50);
  goal("pdf_30_pages_ms < 1500", median(pdfs) < 1500);
  goal("history_load_ms < 250", median(loads) < 250);
  return 0;
}
