/*
 * Turns each counter action into one server call and each live read into a mapped Firestore
 * stream. counterCall does every HTTP exchange and returns status and body unjudged; send adds the
 * usual verdict and throws a UserError when the answer is not accepted, while recordSale,
 * retryCardSale and the calls that swallow failures go to counterCall directly. Replies that carry
 * a sale are read by saleOfReply. Of the live reads only watchToday keeps state: a feed owned
 * through `feeds`, which its callbacks reach by weak pointer.
 */
#include "app/business/counter/counter_service.h"

#include <QTimeZone>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "cloud/api_client.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/json.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString couldNotStart = u"Could not start this sale."_s;

struct CounterReply {
  int status = 0;
  kit::Map body;
};

// An empty body is an empty object; anything else must be a JSON object.
kit::Map counterBody(const QByteArray &raw) {
  // Trimmed first, so a body of only blanks or line breaks counts as empty and never reaches the
  // decoder.
  const QByteArray text = raw.trimmed();
  if (text.isEmpty()) return {};
  const kit::Value decoded = kit::json::decode(text);
  if (!decoded.isMap()) throw kit::FormatError(u"The server's answer is not an object."_s);
  return decoded.toMap();
}

QString counterMessage(const kit::Map &body, const QString &fallback) {
  const kit::Value &m = body.value(u"message"_s);
  // A `message` that is missing, blank or not a string gives way to the caller's fallback, so the
  // user never sees an empty error.
  const QString words = m.isString() ? m.toString().trimmed() : QString();
  return words.isEmpty() ? fallback : words;
}

// Both signs are needed: HTTP 200 and a boolean `status` of true. A 201, or a 200 whose `status`
// is the text "true", counts as refused.
bool counterOk(const CounterReply &r) {
  const kit::Value &ok = r.body.value(u"status"_s);
  return r.status == 200 && ok.isBool() && ok.toBool();
}

// The parameters are taken by value because a coroutine keeps its own copies of them; references
// to a caller's temporaries could dangle once it suspends.
kit::Task<CounterReply> counterCall(QByteArray method, QString path, kit::Value body, int timeoutSeconds) {
  cloud::ApiClient *api = AppCloud::api();
  if (!api) throw kit::UserError(u"Talvik could not be reached from this device."_s);
  cloud::ApiCallOptions options;
  options.timeout = std::chrono::seconds(timeoutSeconds);
  // With nobody signed in the uid is empty and the call goes out without a token instead of
  // failing here.
  options.withToken = !AppCloud::currentUid().isEmpty();
  // The API base already ends in "/api".
  auto calling = api->call(method, path, body, options);
  const cloud::ApiReply reply = co_await calling;
  CounterReply out;
  out.status = reply.status;
  out.body = counterBody(reply.raw);
  co_return out;
}

// Drops the first character of the built path, since the callers' literals already end in a slash.
QString seg(const QString &id) { return cloud::ApiClient::path({id}).mid(1); }

CounterSale saleOfReply(const kit::Map &body, const QString &fallbackId) {
  const kit::Value &id = body.value(u"saleId"_s);
  // The server's id wins. settle passes the id it already knows as the fallback; start and
  // recordSale have none before the reply and pass an empty text.
  const QString saleId = id.isNull() ? fallbackId : id.asString();
  const kit::Value &sale = body.value(u"sale"_s);
  // A missing sale is let through and read as a map below; a sale of another type, such as a text
  // or a list, is an error.
  if (!sale.isNull() && !sale.isMap()) throw kit::FormatError(u"Expected a sale"_s);
  return CounterSale::fromMap(saleId, sale.asMap());
}

// The live query of one business day, opened again when the next one begins.
struct TodayFeed {
  kit::StreamController<QList<CounterSale>> out;
  kit::Subscription query;
  // Made when the first day is opened, so it is still null if the feed is cancelled before that.
  std::unique_ptr<kit::Timer> midnight;
};

}  // namespace

// `feeds` stores shared_ptr<void>, which lets the header stay ignorant of TodayFeed; each pointer
// still destroys its feed correctly, as the deleter is fixed when the pointer is made.
CounterService::CounterService(cloud::Firestore *db)
    : db(db), feeds(std::make_shared<std::vector<std::shared_ptr<void>>>()) {}

CounterService::~CounterService() = default;

cloud::Firestore &CounterService::firestore() const {
  // Looked up at each call, not at construction, so a service made without a database uses
  // whatever AppCloud holds at that moment.
  cloud::Firestore *store = db ? db : AppCloud::firestore();
  if (!store) throw kit::UserError(u"Talvik could not be reached from this device."_s);
  return *store;
}

kit::Task<kit::Map> CounterService::send(QByteArray method, QString path, kit::Value body, int timeoutSeconds,
                                         QString fallback) const {
  auto calling = counterCall(method, path, body, timeoutSeconds);
  const CounterReply reply = co_await calling;
  if (!counterOk(reply)) throw kit::UserError(counterMessage(reply.body, fallback));
  co_return reply.body;
}

// Shared by the three ways to start a sale; they differ only in the body and, for cards, in the
// path.
kit::Task<CounterSale> CounterService::start(kit::Map body, QString path) const {
  auto sending = send("POST", path, body, 30, couldNotStart);
  const kit::Map reply = co_await sending;
  co_return saleOfReply(reply, QString());
}

kit::Task<CounterSale> CounterService::startSale(QString businessId, QList<CounterLine> lines) const {
  kit::List sent;
  for (const CounterLine &l : lines) sent.push_back(l.toRequest());
  return start(kit::Map{{u"businessId"_s, businessId}, {u"lines"_s, sent}});
}

// Goes to the same path as a transfer sale and is told apart by `kind`. Amounts are whole kobo:
// 5,000 naira with a fee of 100 naira is 500000 and 10000.
kit::Task<CounterSale> CounterService::startCashOut(QString businessId, qint64 cashKobo, qint64 feeKobo) const {
  return start(kit::Map{{u"businessId"_s, businessId},
                        {u"kind"_s, u"cash_out"_s},
                        {u"cashKobo"_s, cashKobo},
                        {u"feeKobo"_s, feeKobo}});
}

kit::Task<CounterSale> CounterService::startCardSale(QString businessId, QList<CounterLine> lines,
                                                     QString terminalSerial) const {
  kit::List sent;
  for (const CounterLine &l : lines) sent.push_back(l.toRequest());
  return start(kit::Map{{u"businessId"_s, businessId}, {u"terminalSerial"_s, terminalSerial}, {u"lines"_s, sent}},
               u"/counter/card-sales"_s);
}

kit::Task<CounterSale> CounterService::recordSale(kit::Map request) const {
  // Calls counterCall and not send, because send would fold every failure into one UserError and
  // lose the status needed below.
  auto calling = counterCall("POST", u"/counter/sales"_s, request, 30);
  const CounterReply reply = co_await calling;
  // Must come before the counterOk test, which would also fail for these answers. A 409 becomes
  // QueueRefused, while a 503, or a 200 without a true `status`, becomes a UserError.
  if (reply.status >= 400 && reply.status <= 499) throw QueueRefused(counterMessage(reply.body, QueueRefused::defaultMessage()));
  if (!counterOk(reply)) throw kit::UserError(counterMessage(reply.body, u"Could not record this sale."_s));
  co_return saleOfReply(reply.body, QString());
}

kit::Task<CounterSale> CounterService::settle(QString saleId, QString paidBy) const {
  auto sending = send("POST", u"/counter/sales/"_s + seg(saleId) + u"/settle"_s,
                      kit::Map{{u"paidBy"_s, paidBy}, {u"note"_s, u""_s}}, 30, u"Could not settle this sale."_s);
  const kit::Map reply = co_await sending;
  co_return saleOfReply(reply, saleId);
}

kit::Task<void> CounterService::cancel(QString saleId) const {
  // A cancel the server did not make is a failure: the counter keeps following the sale.
  auto sending = send("POST", u"/counter/sales/"_s + seg(saleId) + u"/cancel"_s, kit::Value(), 20,
                      u"Could not cancel this sale."_s);
  // The body is not needed: send has already thrown unless the server accepted the cancel.
  co_await sending;
}

// The try covers the whole call, so an absent API client, a failed exchange and an unreadable body
// all end quietly, and the answer's status is not looked at.
kit::Task<void> CounterService::nudge(QString saleId) const {
  try {
    auto calling = counterCall("GET", u"/counter/sales/"_s + seg(saleId) + u"/status"_s, kit::Value(), 20);
    co_await calling;
  } catch (...) {
  }
}

kit::Task<void> CounterService::reportCardResult(QString saleId, QString statusCode, QString message,
                                                 QString payload) const {
  try {
    auto calling = counterCall("POST", u"/counter/sales/"_s + seg(saleId) + u"/card-result"_s,
                               kit::Map{{u"statusCode"_s, statusCode}, {u"message"_s, message}, {u"payload"_s, payload}}, 20);
    co_await calling;
  } catch (...) {
  }
}

kit::Task<CardRetry> CounterService::retryCardSale(QString saleId) const {
  auto calling = counterCall("POST", u"/counter/sales/"_s + seg(saleId) + u"/card-retry"_s, kit::Map{}, 30);
  const CounterReply reply = co_await calling;
  // Judged by the HTTP status alone; the body's `status` flag plays no part here, unlike in send.
  if (reply.status >= 400) throw kit::UserError(counterMessage(reply.body, u"Could not start another card attempt."_s));
  const kit::Value &card = reply.body.value(u"card"_s);
  const kit::Map m = card.asMap();
  CardRetry r;
  // An attempt that is missing or not a number counts as the first.
  r.attempt = m.value(u"attempt"_s).isNumber() ? m.value(u"attempt"_s).asInt() : 1;
  r.rrn = m.value(u"rrn"_s).asString();
  r.stan = m.value(u"stan"_s).asString();
  r.terminalId = m.value(u"terminalId"_s).asString();
  co_return r;
}

kit::Task<QString> CounterService::registerTerminal(QString businessId, QString merchantAddress, QString merchantId,
                                                    QString serial, QString terminalId) const {
  auto sending = send("POST", u"/pos/terminals/register"_s,
                      kit::Map{{u"businessId"_s, businessId},
                               {u"terminalId"_s, terminalId},
                               {u"serial"_s, serial},
                               {u"merchantId"_s, merchantId},
                               {u"merchantAddress"_s, merchantAddress},
                               {u"provider"_s, u"flutterwave"_s}},
                      20, u"Could not register this terminal."_s);
  const kit::Map reply = co_await sending;
  const QString status = reply.value(u"terminal"_s).asMap().value(u"status"_s).asString();
  // An empty status is read as "pending", so a silent server never passes for an approval.
  co_return status.isEmpty() ? u"pending"_s : status;
}

kit::Task<void> CounterService::heartbeat(QString businessId, QString serial, QString terminalId) const {
  kit::Map body{{u"businessId"_s, businessId}, {u"serial"_s, serial}};
  // An unknown terminal id is left out of the body, not sent as an empty text.
  if (!terminalId.isEmpty()) body.insert(u"terminalId"_s, terminalId);
  body.insert(u"appVersion"_s, buildId);
  body.insert(u"baseAppPresent"_s, true);
  try {
    auto calling = counterCall("POST", u"/pos/terminals/heartbeat"_s, body, 15);
    co_await calling;
  } catch (...) {
  }
}

// ---- live reads ----

kit::Stream<std::optional<CounterSale>> CounterService::watchSale(const QString &saleId) const {
  return firestore().collection(u"counterSales"_s).doc(saleId).snapshots().map([](const cloud::DocumentSnapshot &d) {
    // A document that does not exist is an ordinary value of the stream, not an error.
    if (!d.exists()) return std::optional<CounterSale>();
    return std::optional<CounterSale>(CounterSale::fromMap(d.id(), d.data()));
  });
}

QDate CounterService::businessDate(const QDateTime &at) { return businessTime(at).date(); }

// A fixed offset of 3600 seconds needs no time zone data: 23:30 UTC on 17 December reads as 00:30
// on the 18th.
QDateTime CounterService::businessTime(const QDateTime &at) { return at.toOffsetFromUtc(3600); }

QDateTime CounterService::dayStartUtc(const QDateTime &nowUtc) {
  const QDate westAfrica = businessDate(nowUtc);
  // Takes midnight of the business date as if it were UTC, then steps back the hour of offset. For
  // 23:30 UTC on 17 December the date is the 18th, so the day began at 23:00 UTC on the 17th; for
  // 22:30 UTC it is still the 17th, which began at 23:00 UTC on the 16th.
  return QDateTime(westAfrica, QTime(0, 0), Qt::UTC).addSecs(-3600);
}

// Every part has a fixed width, milliseconds included, so comparing these texts gives the same
// order as comparing the times. Stored values must keep this exact form.
QString CounterService::dayStartText(const QDateTime &nowUtc) {
  return dayStartUtc(nowUtc).toString(u"yyyy-MM-ddTHH:mm:ss.zzz'Z'"_s);
}

kit::Stream<QList<CounterSale>> CounterService::watchToday(const QString &businessId, bool mineOnly) const {
  auto feed = std::make_shared<TodayFeed>();
  // The service holds the strong reference. The callbacks below hold weak ones, since a feed whose
  // own controller owned it would never be freed.
  feeds->push_back(feed);
  std::weak_ptr<TodayFeed> weak = feed;
  // Read once, here: a later change of user does not alter a feed that is already made.
  const QString uid = mineOnly ? AppCloud::currentUid() : QString();
  // Resolved now, so an unreachable database fails this call and not a later listener.
  cloud::Firestore *store = &firestore();
  // Opens the query of the day that holds now, and arms the move to the next one.
  auto openDay = std::make_shared<std::function<void()>>();
  *openDay = [weak, store, businessId, mineOnly, uid, openDayWeak = std::weak_ptr<std::function<void()>>(openDay)] {
    auto f = weak.lock();
    if (!f) return;
    // Read once, so that the query's lower bound and the timer's delay belong to the same day even
    // when this runs close to midnight.
    const QDateTime now = kit::Clock::nowUtc();
    cloud::Query q = store->collection(u"counterSales"_s).whereEqualTo(u"businessId"_s, businessId);
    if (mineOnly) q = q.whereEqualTo(u"actorUid"_s, uid);
    q = q.whereGreaterThanOrEqualTo(u"createdAt"_s, dayStartText(now)).orderBy(u"createdAt"_s, true).limit(200);
    // Replaces the previous day's subscription in the feed.
    f->query = q.snapshots().listen(
        nullptr,
        [weak](const cloud::QuerySnapshot &snap) {
          auto f = weak.lock();
          if (!f) return;
          QList<CounterSale> sales;
          try {
            for (const cloud::DocumentSnapshot &d : snap.docs()) sales << CounterSale::fromMap(d.id(), d.data());
          } catch (...) {
            // One unreadable document turns the whole snapshot into an error; returning here keeps
            // a partial list from being shown as the day's sales.
            f->out.addError(std::current_exception());
            return;
          }
          f->out.add(sales);
        },
        [weak](std::exception_ptr e) {
          if (auto f = weak.lock()) f->out.addError(e);
        });
    // At 22:59:30 UTC the next business day begins at 23:00:00, so this gives 30000 ms.
    const qint64 untilNext = now.msecsTo(dayStartUtc(now).addDays(1));
    if (!f->midnight) f->midnight = std::make_unique<kit::Timer>();
    // The timer is reused from day to day. Without this, each opening would add one more
    // connection and a single timeout would open the query several times.
    QObject::disconnect(f->midnight.get(), nullptr, nullptr, nullptr);
    QObject::connect(f->midnight.get(), &kit::Timer::timeout, [openDayWeak] {
      if (auto again = openDayWeak.lock()) (*again)();
    });
    f->midnight->start(std::chrono::milliseconds(std::max<qint64>(untilNext, 1)));
  };
  // Nothing is queried until somebody listens. This callback also holds the strong reference that
  // keeps openDay alive; openDay itself and the timer hold only weak ones.
  feed->out.setOnListen([weak, openDay] {
    if (weak.lock()) (*openDay)();
  });
  // Both must stop: a timer left running would open a new query at midnight for a stream nobody
  // follows.
  feed->out.setOnCancel([weak] {
    if (auto f = weak.lock()) {
      f->query.cancel();
      if (f->midnight) f->midnight->stop();
    }
  });
  return feed->out.stream();
}

kit::Stream<QList<BookEntry>> CounterService::watchOpenBook(const QString &businessId) const {
  return firestore()
      .collection(u"businessProfiles/%1/customerBook"_s.arg(businessId))
      .whereEqualTo(u"status"_s, u"open"_s)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<BookEntry> entries;
        for (const cloud::DocumentSnapshot &d : snap.docs()) entries << BookEntry::fromMap(d.id(), d.data());
        // Sorted here, as the query asks for no order. Entries with equal times keep the order in
        // which the snapshot gave them.
        std::stable_sort(entries.begin(), entries.end(), [](const BookEntry &a, const BookEntry &b) {
          // An entry without a creation time gets the smallest possible value and so sorts last.
          const qint64 ta = a.createdAt ? a.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
          const qint64 tb = b.createdAt ? b.createdAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
          return ta > tb;
        });
        return entries;
      });
}
