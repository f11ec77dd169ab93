#pragma once
// A signed-in test bed with a shown root navigator, and the errors recorded meanwhile.

#include <QCoreApplication>
#include <QStringList>

#include <memory>

#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "cloud/firestore/firestore.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "kit/ui/overlay.h"
#include "support/app_testbed.h"
#include "support/wait.h"

struct NavigationFixture {
  std::unique_ptr<talvik::test::AppTestbed> bed;
  std::unique_ptr<kit::Navigator> navigator;
  QStringList recorded;  // contexts of recorded errors

  explicit NavigationFixture(bool signIn = true, bool withNavigator = true) {
    bed = std::make_unique<talvik::test::AppTestbed>(true);
    ErrorHandler::setFrameworkErrorHook([this](const FrameworkErrorDetails &d) { recorded << d.context; });
    if (signIn) {
      bed->signInAs("ada");
      // The chat the call fixtures name, with Ada and Bob in it, so call events may be written to it.
      put(QStringLiteral("chats/chat1"), {{"participants", kit::List{uid(), QStringLiteral("bob")}}});
    }
    if (withNavigator) showNavigator();
  }
  ~NavigationFixture() {
    NavigationService::setRootNavigator(nullptr);
    navigator.reset();
    // Work that the navigator's pages left queued finishes against this bed, not the next one.
    talvik::test::runQueuedWork();
    ErrorHandler::setFrameworkErrorHook({});
    bed.reset();
  }

  void showNavigator() {
    navigator = std::make_unique<kit::Navigator>();
    navigator->resize(800, 600);
    navigator->show();
    NavigationService::setRootNavigator(navigator.get());
  }

  QString uid() const { return bed->uidOf("ada"); }

  // Seeds a document as the backend would, whoever is signed in.
  void put(const QString &path, const kit::Map &data) {
    kit::test::await(bed->admin().doc(path).set(data));
  }
  kit::Map get(const QString &path) { return kit::test::await(bed->firestore().doc(path).get()).data(); }
  // A write from another device (the caller's side), with server rights.
  void putElsewhere(const QString &path, const kit::Map &data, bool merge = false) {
    cloud::Firestore elsewhere(bed->cloud().documentBackend());
    elsewhere.setServerRights(true);
    kit::test::await(merge ? elsewhere.doc(path).set(data, cloud::SetOptions::mergeAll()) : elsewhere.doc(path).set(data));
  }
  QString callStatus(const QString &id) { return get("calls/" + id)["status"].asString(); }
  // The incoming-call prompts shown over the root navigator.
  QList<QWidget *> callPrompts() const {
    QList<QWidget *> found;
    if (!navigator) return found;
    for (QWidget *w : navigator->overlay()->entries())
      if (w->objectName() == "IncomingCallPrompt" && w->isVisible()) found << w;
    return found;
  }

  template <class T>
  T *top() const {
    if (!navigator || !navigator->current()) return nullptr;
    return qobject_cast<T *>(navigator->current()->widget());
  }
  int pages() const { return navigator ? int(navigator->routes().size()) : 0; }
};
