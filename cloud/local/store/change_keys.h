#pragma once
// What each change in the log says of its document's array elements, as a node last read it: enough for
// a listener that selects by an array element (array-contains) to pass over a change of a document it
// does not hold without reading and decoding the document. Shared by the engines of one node (their
// threads fill it as they read the log and commit; the live answers read it).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>
#include <set>

#include "cloud/local/store/index.h"
#include "kit/value.h"

namespace cloud::local {

class ChangeKeys {
 public:
  // The keys of a document as written, each array element of each field a dotted path reaches (as the
  // index has them), or empty when they would be too long to log (then nobody can go by them). An
  // erased document's are encodeNone(): it matches no element.
  static QByteArray encode(const kit::Map &data) {
    QByteArray out(1, marker);
    if (!collect(data, nullptr, out)) return {};
    return out;
  }
  static QByteArray encodeNone() { return QByteArray(1, marker); }
  // Calls `take(field, key)` for each element key of `keys`; false when `keys` says nothing (empty or
  // malformed), and then no decision may rest on it.
  template <typename Take>
  static bool forEach(const QByteArray &keys, Take &&take) {
    return forEachRaw(keys, [&](QByteArrayView field, QByteArrayView key) {
      take(QString::fromUtf8(field), QByteArray(key.data(), key.size()));
    });
  }
  // As forEach(), the field's name in UTF-8 and both in place.
  template <typename Take>
  static bool forEachRaw(const QByteArray &keys, Take &&take) {
    if (keys.isEmpty() || keys.at(0) != marker) return false;
    qsizetype at = 1;
    const auto number = [&](int bytes, qsizetype &n) {
      if (at + bytes > keys.size()) return false;
      n = 0;
      for (int i = 0; i < bytes; ++i) n = (n << 8) | quint8(keys.at(at++));
      return true;
    };
    while (at < keys.size()) {
      qsizetype fieldSize = 0, keySize = 0;
      if (!number(2, fieldSize) || at + fieldSize > keys.size()) return false;
      const QByteArrayView field(keys.constData() + at, fieldSize);
      at += fieldSize;
      if (!number(4, keySize) || at + keySize > keys.size()) return false;
      take(field, QByteArrayView(keys.constData() + at, keySize));
      at += keySize;
    }
    return true;
  }

  // What the log says of `path` at `seq`: kept unless a later entry of it is known already. A document
  // with no array element (most of a busy cloud's, and an erased one) is not kept: it matches no
  // element, so an older entry left in its place can only send a listen to read it.
  void note(const QString &path, qint64 seq, const QByteArray &keys) {
    if (keys.size() == 1 && keys.at(0) == marker) return;
    std::lock_guard hold(lock);
    auto it = byPath.find(path);
    if (it != byPath.end()) {
      if (it->seq > seq) return;
      *it = Entry{seq, keys};
      return;
    }
    // Bounded: a path forgotten is only read again.
    if (byPath.size() >= keptAtMost) byPath.clear();
    byPath.insert(path, Entry{seq, keys});
  }
  // The keys of the latest entry of `path` read on this node (empty: not known).
  QByteArray of(const QString &path) const {
    std::lock_guard hold(lock);
    auto it = byPath.constFind(path);
    return it == byPath.cend() ? QByteArray() : it->keys;
  }

 private:
  static constexpr char marker = 'k';
  static constexpr qsizetype longestLogged = 4096;
  static constexpr qsizetype keptAtMost = 16384;
  struct Entry {
    qint64 seq = 0;
    QByteArray keys;
  };
  static void put(QByteArray &out, qsizetype n, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += char((n >> (8 * i)) & 0xff);
  }
  static bool collect(const kit::Map &data, const QString *prefix, QByteArray &out) {
    for (const auto &e : data) {
      if (e.key.contains(u'.')) continue;  // out of reach of dotted field paths, as in the index
      const QString field = prefix ? *prefix + u'.' + e.key : e.key;
      if (e.value.isList()) {
        const QByteArray name = field.toUtf8();
        std::set<QByteArray> seen;
        for (const auto &element : e.value.toList()) {
          QByteArray key = indexKey(element);
          if (!seen.insert(key).second) continue;
          if (out.size() + name.size() + key.size() + 6 > longestLogged || name.size() > 0xffff) return false;
          put(out, name.size(), 2);
          out += name;
          put(out, key.size(), 4);
          out += key;
        }
      }
      if (e.value.isMap() && !collect(e.value.toMap(), &field, out)) return false;
    }
    return true;
  }
  mutable std::mutex lock;
  QHash<QString, Entry> byPath;
};

}  // namespace cloud::local
