/*
 * Draws a badge beside a name when the account's user document says it is verified, and shares the
 * answers between all ticks in the process. A tick starts from its hint or the cache, and its
 * first show starts resolve(), which asks isVerified(). That answers from a fresh cache entry,
 * joins a read already under way for the same person, or starts lookup(). The maps and the store
 * pointer are plain statics without a lock, so they need to be used from one thread.
 */
#include "app/common/verified_tick.h"

#include "cloud/firestore/firestore.h"
#include "kit/clock.h"

#include <QFuture>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

// An answer exactly five minutes old is no longer fresh and is read again.
constexpr qint64 kFreshMs = 5 * 60 * 1000;
constexpr int kTickGap = 4;  // after the name

struct Known {
  qint64 atMs = 0;
  bool verified = false;
};

// Process-wide and never trimmed: the set of people a session sees stays small.
QHash<QString, Known> &knownTicks() {
  static QHash<QString, Known> map;
  return map;
}
QHash<QString, QFuture<bool>> &inFlight() {
  static QHash<QString, QFuture<bool>> map;
  return map;
}
// Returns a reference to the pointer so that setFirestore() can assign through it. The store is
// not owned here.
cloud::Firestore *&tickStore() {
  static cloud::Firestore *db = nullptr;
  return db;
}

// Ends by finishing the promise on success and failure alike; otherwise those who joined through
// inFlight() would wait forever. `read` stays empty when there is no store or the read throws,
// while a missing or non-boolean flag counts as a real "no" and is cached.
kit::Task<bool> lookup(QString uid, std::shared_ptr<QPromise<bool>> promise) {
  std::optional<bool> read;
  try {
    cloud::Firestore *db = tickStore();
    if (db) {
      auto reading = db->doc(QStringLiteral("users/") + uid).get();
      const cloud::DocumentSnapshot snapshot = co_await reading;
      const kit::Value flag = snapshot.data().value(QStringLiteral("userVerified"));
      read = flag.isBool() && flag.toBool();
    }
  } catch (...) {
    read.reset();
  }
  bool answer;
  if (read) {
    knownTicks().insert(uid, Known{kit::Clock::nowMs(), *read});
    answer = *read;
  } else {
    // A failed read leaves the cache alone so the next ask reads again.
    answer = VerifiedTick::cached(uid).value_or(false);
  }
  // Cache and map are settled before the promise finishes, so whoever it wakes no longer finds
  // this read listed as running.
  inFlight().remove(uid);
  promise->addResult(answer);
  promise->finish();
  co_return answer;
}

// The rounded verified-badge glyph: a scalloped rosette with a check cut through it.
void paintBadge(QPainter &p, const QRectF &box, const QColor &color) {
  const QPointF c = box.center();
  const double r = box.width() / 2;
  QPainterPath rosette;
  constexpr int lobes = 8;
  // Eight samples per lobe give 64 steps, and the 65th point falls back on the first. The radius
  // swings between r at a lobe's tip and 0.8 r in a notch: at i = 4 the cosine is -1, so 0.9 - 0.1
  // = 0.8. Angle 0 points straight up.
  for (int i = 0; i <= lobes * 8; ++i) {
    const double a = 2 * M_PI * i / (lobes * 8);
    const double rr = r * (0.9 + 0.1 * std::cos(lobes * a));
    const QPointF pt(c.x() + rr * std::sin(a), c.y() - rr * std::cos(a));
    if (i == 0)
      rosette.moveTo(pt);
    else
      rosette.lineTo(pt);
  }
  rosette.closeSubpath();
  QPainterPath check;
  check.moveTo(c + QPointF(-0.38 * r, 0.02 * r));
  check.lineTo(c + QPointF(-0.1 * r, 0.3 * r));
  check.lineTo(c + QPointF(0.42 * r, -0.26 * r));
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1.0, 0.2 * r));
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  // The check is cut out rather than painted, so whatever lies behind the badge shows through it.
  p.fillPath(rosette.subtracted(stroker.createStroke(check)), color);
}

}  // namespace

VerifiedTick::VerifiedTick(const QString &uid, QWidget *parent) : VerifiedTick(uid, Options{}, parent) {}

VerifiedTick::VerifiedTick(const QString &uid, Options options, QWidget *parent)
    : QWidget(parent), userId(uid), opts(options) {
  setToolTip(QStringLiteral("Verified account"));
  setAccessibleName(QStringLiteral("Verified account"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  reset();
}

VerifiedTick::~VerifiedTick() = default;

void VerifiedTick::setFirestore(cloud::Firestore *firestore) { tickStore() = firestore; }

// Ignores the age of the entry: an old answer still serves as a starting state or as the fallback
// after a failed read.
std::optional<bool> VerifiedTick::cached(const QString &uid) {
  const auto it = knownTicks().constFind(uid.trimmed());
  if (it == knownTicks().constEnd()) return std::nullopt;
  return it->verified;
}

kit::Task<bool> VerifiedTick::isVerified(QString uid) {
  uid = uid.trimmed();
  if (uid.isEmpty()) co_return false;
  const auto k = knownTicks().constFind(uid);
  if (k != knownTicks().constEnd() && kit::Clock::nowMs() - k->atMs < kFreshMs) co_return k->verified;
  if (const auto f = inFlight().constFind(uid); f != inFlight().constEnd()) {
    // Copied out of the map because lookup() removes the entry during the wait, which would leave
    // the iterator dangling.
    QFuture<bool> shared = *f;
    co_return co_await shared;
  }
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  // Registered before lookup() is called, since lookup() removes the entry when it ends and may
  // have nothing to wait for.
  inFlight().insert(uid, promise->future());
  auto looking = lookup(uid, promise);
  co_return co_await looking;
}

// Sets only the starting state; the answer resolve() brings later replaces it, even where the hint
// said yes.
void VerifiedTick::reset() {
  const bool was = verified;
  verified = opts.verifiedHint || cached(userId).value_or(false);
  if (was != verified) updateGeometry();
  update();
}

void VerifiedTick::setUid(const QString &uid) {
  if (uid == userId) return;
  userId = uid;
  reset();
  // Before the first show nothing is asked; showEvent() will then ask for whichever person is
  // current.
  if (started) kit::detach(resolve(), QStringLiteral("VerifiedTick.resolve"));
}

void VerifiedTick::setVerifiedHint(bool hint) {
  if (hint == opts.verifiedHint) return;
  opts.verifiedHint = hint;
  reset();
  if (started) kit::detach(resolve(), QStringLiteral("VerifiedTick.resolve"));
}

void VerifiedTick::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (started) return;
  started = true;
  kit::detach(resolve(), QStringLiteral("VerifiedTick.resolve"));
}

kit::Task<void> VerifiedTick::resolve() {
  const QString asked = userId;
  // The widget may be destroyed during the wait, so after it members are reached only through this
  // pointer.
  QPointer<VerifiedTick> alive(this);
  auto asking = isVerified(asked);
  const bool answer = co_await asking;
  // A tick reused for someone else ignores the late answer for the earlier person.
  if (!alive || alive->userId != asked || answer == alive->verified) co_return;
  alive->verified = answer;
  alive->updateGeometry();
  alive->update();
}

// With the fixed size policy an unverified tick takes no room in a layout, which is why each
// change of `verified` also calls updateGeometry(). At size 16 a verified one asks for 20 by 16.
QSize VerifiedTick::sizeHint() const { return verified ? QSize(kTickGap + opts.size, opts.size) : QSize(0, 0); }

void VerifiedTick::paintEvent(QPaintEvent *) {
  if (!verified) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(kTickGap, (height() - opts.size) / 2.0, opts.size, opts.size);
  // On dark backgrounds the mark is white whatever opts.color says.
  if (opts.onDark) {
    paintBadge(p, box.translated(0, 1), QColor(0, 0, 0, 90));  // soft shadow under the white mark
    paintBadge(p, box, Qt::white);
    return;
  }
  paintBadge(p, box, opts.color.isValid() ? opts.color : palette().color(QPalette::Highlight));
}
