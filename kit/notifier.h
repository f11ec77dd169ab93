#pragma once
// Observable state for views: a change signal, and a value that signals when it really changes.

#include <QObject>

#include <utility>

namespace kit {

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  explicit ChangeNotifier(QObject *parent = nullptr) : QObject(parent) {}

  void notifyListeners() { emit changed(); }

 signals:
  void changed();
};

// The signal lives in ChangeNotifier: a class template cannot declare signals of its own.
template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T(), QObject *parent = nullptr)
      : ChangeNotifier(parent), current(std::move(initial)) {}

  const T &value() const { return current; }

  // Notifies only when `v` differs from the current value.
  void setValue(T v) {
    if (v == current) return;
    current = std::move(v);
    notifyListeners();
  }

 private:
  T current;
};

}  // namespace kit
