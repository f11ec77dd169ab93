#pragma once
// The app's clients over a fresh local cloud, with a secure store, a device unlock and the scripted
// API server, and one AuthService following them.

#include <QTest>

#include <memory>

#include "app/common/app_cloud.h"
#include "app/accounts/auth_service.h"
#include "app/accounts/signin/signup_funnel.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/task.h"
#include "support/app_testbed.h"
#include "support/wait.h"

namespace authtest {

struct AuthBed {
  talvik::test::AppTestbed cloud;
  std::shared_ptr<kit::MemorySecureStore> secrets = std::make_shared<kit::MemorySecureStore>();
  std::shared_ptr<kit::fakes::FakeDeviceUnlock> unlock = std::make_shared<kit::fakes::FakeDeviceUnlock>();
  std::unique_ptr<AuthService> auth;

  explicit AuthBed(bool withService = true) {
    kit::test::await(kit::Preferences::instance().clear());
    SignupFunnel::resetForTests();
    cloud.platform().secureStore = secrets;
    cloud.platform().deviceUnlock = unlock;
    if (withService) {
      auth = std::make_unique<AuthService>();
      talvik::test::runQueuedWork();  // the service's own first work (user document, presence)
    }
  }
  ~AuthBed() {
    auth.reset();
    talvik::test::runQueuedWork();
  }

  talvik::test::ScriptedHttpServer &scripted() {
    auto &server = cloud.scripted();
    cloud.api().setBaseUrl(server.baseUrl() + QStringLiteral("/api"));
    return server;
  }

  kit::Map doc(const QString &path) {
    const auto snap = kit::test::await(cloud.admin().doc(path).get());
    return snap.exists() ? snap.data() : kit::Map{};
  }
  bool exists(const QString &path) {
    const bool there = kit::test::await(cloud.admin().doc(path).get()).exists();
    return there;
  }
  void write(const QString &path, const kit::Map &fields) {
    kit::test::await(cloud.admin().doc(path).set(fields));
  }
};

}  // namespace authtest
