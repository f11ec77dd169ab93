/*
 * Holds two in-memory lists per business, sales waiting to be sent and sales the server refused,
 * and mirrors both into preferences as JSON text. Adding and requeueing first load what is stored,
 * then change the lists, save them and notify listeners. A flush walks a copy of the waiting list
 * through the caller's sender, and the outcome decides whether a sale leaves, moves to the refused
 * list or ends the run. The clientSaleId ties a sale to its entry in either list.
 */
#include "app/business/counter/counter_queue.h"

#include <QTimeZone>

#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/json.h"
#include "kit/preferences.h"

using namespace Qt::StringLiterals;

namespace {

// An absent or null field gives an empty text, while a map, list or bytes value throws, which
// makes load give up on the stored lists.
QString queuedText(const kit::Map &m, const QString &key) {
  const kit::Value &v = m.value(key);
  if (v.isNull()) return {};
  if (v.isMap() || v.isList() || v.isBytes()) throw kit::FormatError(u"Expected a text for "_s + key);
  return v.asString();
}

QString queuedUtc(const QDateTime &t) { return kit::isoUtc(t.toUTC()); }

kit::List queuedList(const QString &text) {
  const kit::Value decoded = kit::json::decode(text.toUtf8());
  if (!decoded.isList()) throw kit::FormatError(u"Expected a list of sales"_s);
  return decoded.toList();
}

}  // namespace

// Writes empty fields too and the lines in their stored form, with name and price, so that
// amountKobo still adds up after a restart. The keys must match those read in fromJson.
kit::Map QueuedSale::toJson() const {
  kit::List stored;
  for (const CounterLine &l : lines) stored.push_back(l.toStored());
  return kit::Map{{u"clientSaleId"_s, clientSaleId}, {u"businessId"_s, businessId},
                  {u"payment"_s, payment},           {u"lines"_s, stored},
                  {u"soldAt"_s, queuedUtc(soldAt)},  {u"customerName"_s, customerName},
                  {u"customerPhone"_s, customerPhone}, {u"customerUid"_s, customerUid},
                  {u"note"_s, note},                 {u"actorUid"_s, actorUid}};
}

QueuedSale QueuedSale::fromJson(const kit::Map &m) {
  QueuedSale s;
  s.clientSaleId = queuedText(m, u"clientSaleId"_s);
  s.businessId = queuedText(m, u"businessId"_s);
  const QString payment = queuedText(m, u"payment"_s);
  s.payment = payment.isEmpty() ? u"cash"_s : payment;
  s.lines = CounterLine::listOf(m.value(u"lines"_s));
  const kit::Value &at = m.value(u"soldAt"_s);
  const std::optional<QDateTime> parsed = at.isString() ? kit::parseIso(at.toString()) : std::nullopt;
  // A missing or unreadable time becomes the moment of reading instead of an error, so one bad
  // time does not cost the whole list.
  s.soldAt = parsed && parsed->isValid() ? parsed->toLocalTime() : kit::Clock::now();
  s.customerName = queuedText(m, u"customerName"_s);
  s.customerPhone = queuedText(m, u"customerPhone"_s);
  s.customerUid = queuedText(m, u"customerUid"_s);
  s.note = queuedText(m, u"note"_s);
  s.actorUid = queuedText(m, u"actorUid"_s);
  return s;
}

// Lines go out in their request form, not the stored one: a product line carries no name or price
// here.
kit::Map QueuedSale::toRequest() const {
  kit::List sent;
  for (const CounterLine &l : lines) sent.push_back(l.toRequest());
  kit::Map body{{u"businessId"_s, businessId},
                {u"payment"_s, payment},
                {u"clientSaleId"_s, clientSaleId},
                {u"soldAt"_s, queuedUtc(soldAt)},
                {u"lines"_s, sent}};
  // Optional fields are left out when empty rather than sent as empty texts.
  if (!customerName.isEmpty()) body.insert(u"customerName"_s, customerName);
  if (!customerPhone.isEmpty()) body.insert(u"customerPhone"_s, customerPhone);
  if (!customerUid.isEmpty()) body.insert(u"customerUid"_s, customerUid);
  if (!note.isEmpty()) body.insert(u"note"_s, note);
  // The server refuses a sale sent under another member's sign-in than the one who took it.
  if (!actorUid.isEmpty()) body.insert(u"actorUid"_s, actorUid);
  return body;
}

// Created on the first call and never deleted, so it is not torn down with the other statics at
// exit.
CounterQueue &CounterQueue::instance() {
  static CounterQueue *queue = new CounterQueue(kit::Preferences::instance());
  return *queue;
}

CounterQueue::CounterQueue(kit::Preferences &prefs, QObject *parent) : kit::ChangeNotifier(parent), prefs(prefs) {}

void CounterQueue::load(const QString &businessId) {
  // Both lists are gathered in locals, so the members are replaced only after both stored texts
  // have been decoded.
  QList<QueuedSale> sales;
  QList<ParkedSale> refused;
  try {
    const QString text = prefs.getString(keyOf(businessId));
    if (!text.isEmpty())
      for (const kit::Value &e : queuedList(text))
        if (e.isMap()) sales << QueuedSale::fromJson(e.toMap());
    const QString parkedText = prefs.getString(parkedKeyOf(businessId));
    if (!parkedText.isEmpty())
      for (const kit::Value &e : queuedList(parkedText))
        if (e.isMap())
          refused << ParkedSale{QueuedSale::fromJson(e.toMap().value(u"sale"_s).asMap()),
                                e.toMap().value(u"reason"_s).asString()};
  } catch (...) {
    queues.insert(businessId, {});
    parkedSales.insert(businessId, {});
    loaded.insert(businessId);
    return;
  }
  queues.insert(businessId, sales);
  parkedSales.insert(businessId, refused);
  loaded.insert(businessId);
  notifyListeners();
}

void CounterQueue::ensureLoaded(const QString &businessId) {
  // What an earlier run stored stays ahead of what is added now.
  if (!loaded.contains(businessId)) load(businessId);
}

// Rewrites both lists of the business in full from memory. The writes are detached, so this
// returns without waiting for them, and a failed write does not reach the caller.
void CounterQueue::save(const QString &businessId) {
  kit::List stored;
  for (const QueuedSale &s : queues.value(businessId)) stored.push_back(s.toJson());
  kit::List refused;
  for (const ParkedSale &p : parkedSales.value(businessId))
    refused.push_back(kit::Map{{u"sale"_s, p.sale.toJson()}, {u"reason"_s, p.reason}});
  kit::detach(prefs.setString(keyOf(businessId), QString::fromUtf8(kit::json::encode(stored))), u"CounterQueue.save"_s);
  // With nothing parked the key is removed instead of keeping an empty list.
  if (refused.empty()) kit::detach(prefs.remove(parkedKeyOf(businessId)), u"CounterQueue.save"_s);
  else kit::detach(prefs.setString(parkedKeyOf(businessId), QString::fromUtf8(kit::json::encode(refused))), u"CounterQueue.save"_s);
}

void CounterQueue::add(const QueuedSale &sale) {
  ensureLoaded(sale.businessId);
  queues[sale.businessId].append(sale);
  save(sale.businessId);
  notifyListeners();
}

// Takes out each waiting entry with this id. An unknown id changes nothing in the list but still
// saves and notifies.
void CounterQueue::remove(const QString &businessId, const QString &clientSaleId) {
  queues[businessId].removeIf([&](const QueuedSale &s) { return s.clientSaleId == clientSaleId; });
  save(businessId);
  notifyListeners();
}

// Does not load anything: until the business has been loaded or added to, the answer is an empty
// list.
QList<QueuedSale> CounterQueue::pending(const QString &businessId) const { return queues.value(businessId); }

QList<ParkedSale> CounterQueue::parked(const QString &businessId) const { return parkedSales.value(businessId); }

void CounterQueue::discard(const QString &businessId, const QString &clientSaleId) {
  parkedSales[businessId].removeIf([&](const ParkedSale &p) { return p.sale.clientSaleId == clientSaleId; });
  save(businessId);
  notifyListeners();
}

// The corrected sale must keep its clientSaleId, since that is how its parked entry is found;
// under a new id the old entry would stay parked beside the queued one.
void CounterQueue::requeue(const QueuedSale &fixed) {
  ensureLoaded(fixed.businessId);
  parkedSales[fixed.businessId].removeIf([&](const ParkedSale &p) { return p.sale.clientSaleId == fixed.clientSaleId; });
  queues[fixed.businessId].append(fixed);
  save(fixed.businessId);
  notifyListeners();
}

kit::Task<int> CounterQueue::flush(QString businessId, Sender sender, QString asUid) {
  // Signed out, nobody may send: the sales wait for the member who made them.
  if (flushing.contains(businessId) || asUid.isEmpty()) co_return 0;
  // Set before the first suspension, so a second flush started while this one waits on the sender
  // sees the mark and returns 0.
  flushing.insert(businessId);
  int sent = 0;
  try {
    // The loop runs over a copy because the live list shrinks as sales leave it, and may grow
    // while a send is awaited. A sale added meanwhile waits for the next flush. Example: with A
    // and C made by the signed-in member and B by another, A refused and C accepted, A ends up
    // parked, B stays queued and the result is 1.
    const QList<QueuedSale> batch = queues.value(businessId);
    for (const QueuedSale &sale : batch) {
      // Another member's sale waits for that member's sign-in.
      if (sale.actorUid != asUid) continue;
      try {
        auto sending = sender(sale);
        co_await sending;
      } catch (const QueueRefused &refused) {
        // The sale changes lists before the single save, so both stored texts are written from the
        // same state.
        queues[businessId].removeIf([&](const QueuedSale &s) { return s.clientSaleId == sale.clientSaleId; });
        parkedSales[businessId].append(ParkedSale{sale, refused.message});
        lastRefusal = refused.message;
        save(businessId);
        notifyListeners();
        continue;
      } catch (...) {
        break;  // no connection, a time-out, a server fault: the rest waits for the next try
      }
      // Reached only when the sender finished without throwing. Until then the sale stays queued,
      // so an interrupted send is tried again with the same clientSaleId.
      remove(businessId, sale.clientSaleId);
      ++sent;
    }
  } catch (...) {
    // The mark must go on this path too, or later flushes of this business would return 0 until
    // the program restarts.
    flushing.remove(businessId);
    throw;
  }
  flushing.remove(businessId);
  co_return sent;
}
