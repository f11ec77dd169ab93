#pragma once
// The signed-in user's view of what the account holds: a summary, the security, reset-code and copy
// actions, the deletion panel and the whole account data as JSON. Writes nothing itself; it follows
// users/{uid} and accountDeletionRequests/{uid} live.

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/value.h"

class LiveUserDocument;
class QStackedLayout;

namespace accountdata {
class Summary;
class Actions;
class DeletionPanel;
class Preview;
}  // namespace accountdata

class AccountDataScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AccountDataScreen(QWidget *parent = nullptr);
  ~AccountDataScreen() override;

  // The 19 entries of the account data, in their fixed order. A phone account's sign-in address is
  // never part of it.
  static kit::Map accountExport(const QString &uid, const kit::Map &userDocument, const std::optional<cloud::User> &user);
  // Local time as "Jan 5, 2024 3:07 PM"; the empty text for none.
  static QString formatDateTime(const std::optional<QDateTime> &time);
  // Two spaces of indent per level.
  static QString prettyJson(const kit::Value &value);

  // "signedOut", "loading", "error" or "ready".
  QString shownState() const { return state; }
  kit::Map currentExport() const { return exported; }
  QString exportJson() const;

 private:
  void follow();
  void refresh();
  void showRequest(std::optional<kit::Map> request);

  QString uid;
  QString state;
  kit::Map exported;
  QStackedLayout *pages = nullptr;
  QStackedLayout *body = nullptr;
  QWidget *signedOutPage = nullptr;
  QWidget *loadingPage = nullptr;
  QWidget *errorPage = nullptr;
  QWidget *contentPage = nullptr;
  LiveUserDocument *userDoc = nullptr;
  cloud::ListenerRegistration requestListener;
  accountdata::Summary *summary = nullptr;
  accountdata::Actions *actions = nullptr;
  accountdata::DeletionPanel *panel = nullptr;
  accountdata::Preview *preview = nullptr;
};
