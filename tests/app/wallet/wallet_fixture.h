#pragma once
// Wallet screens as the app shows them, signed in as Ada, with the backend's documents written by the
// admin client (balances and ledgers are the backend's alone).

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "cloud/firestore/firestore.h"
#include "kit/task.h"
#include "support/app_screen.h"
#include "support/wait.h"

namespace wallettest {

struct WalletFixture : talvik::test::AppScreenFixture {
  QString uid;

  WalletFixture() : AppScreenFixture({}, QSize(520, 900)) { uid = bed.signInAs(QStringLiteral("ada")); }

  void put(const QString &path, const kit::Map &data) {
    const int slash = int(path.lastIndexOf(u'/'));
    auto writing = bed.admin().collection(path.left(slash)).doc(path.mid(slash + 1)).set(data);
    kit::test::await(std::move(writing));
    talvik::test::runQueuedWork();
  }
  // A ledger record of Ada's.
  void entry(const QString &id, kit::Map data) {
    data.insert(QStringLiteral("uid"), uid);
    put(QStringLiteral("walletTransactions/") + id, data);
  }

  template <class W>
  W *top() const {
    const auto found = nav->findChildren<W *>();
    for (W *w : found)
      if (w->isVisible()) return w;
    return found.isEmpty() ? nullptr : found.last();
  }
};

inline QStringList shownTexts(QWidget *root) {
  QStringList texts;
  if (!root) return texts;
  for (auto *l : root->findChildren<QLabel *>())
    if (l->isVisibleTo(root) && !l->text().isEmpty()) texts << l->text();
  return texts;
}

inline QPushButton *shownButton(QWidget *root, const QString &text) {
  if (!root) return nullptr;
  for (auto *b : root->findChildren<QPushButton *>())
    if (b->text() == text && b->isVisibleTo(root)) return b;
  return nullptr;
}

}  // namespace wallettest
