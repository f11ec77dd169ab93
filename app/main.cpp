/*
 * Starts the app inside a view that the host supplies. The exported C entry point wires up the
 * platform services, turns the raw arguments into strings and launches a detached coroutine, so it
 * returns before the start has finished. That coroutine runs the startup steps in a fixed order
 * and puts either the app or the error screen into the view. The steps are passed in as functions,
 * which lets a caller of run replace or omit them.
 */
#include "app/main.h"

#include <QFile>
#include <QVBoxLayout>

#include "app/shell/error_app.h"
#include "app/common/app_cloud.h"
#include "app/shell/app_update_service.h"
#include "app/calls/audio_routing_service.h"
#include "app/chat/share/incoming_share_service.h"
#include "app/shell/theme_service.h"
#include "app/theme/talvik_fonts.h"
#include "app/shell/desktop_shell.h"
#include "app/common/errors/error_handler.h"
#include "app/business/referral_service.h"
#include "app/calls/telecom_service.h"
#include "app/talvik_app.h"
#include "app/common/files/app_assets.h"
#include "app/common/errors/app_build.h"
#include "app/shell/launch_address.h"
#include "engine/app_module.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/licenses.h"

#ifndef TALVIK_API_BASE
// A build that defines this must give a quoted string literal, because configuredApiBase hands it
// to QStringLiteral.
#define TALVIK_API_BASE ""
#endif

namespace {

void registerFontLicence() {
  kit::LicenseRegistry::addLicense([] {
    // Read inside the callback rather than at registration. If the file cannot be opened, the
    // entry is still listed, with an empty text.
    QFile file(AppAssets::path(QStringLiteral("assets/fonts/NotoSansAdlam-OFL.txt")));
    QString text;
    if (file.open(QIODevice::ReadOnly)) text = QString::fromUtf8(file.readAll());
    return QList<kit::LicenseEntry>{{{QStringLiteral("Noto Sans Adlam")}, text}};
  });
}

// Adding root to the layout makes it a child of the view, which then owns it. Without a view, root
// comes back unparented and not shown, and is the caller's to manage.
QWidget *place(QWidget *view, QWidget *root) {
  if (view) {
    auto *box = qobject_cast<QVBoxLayout *>(view->layout());
    if (!box) {
      box = new QVBoxLayout(view);
      box->setContentsMargins(0, 0, 0, 0);
    }
    box->addWidget(root);
    root->show();
  }
  return root;
}

// Takes the arguments by value, so that they live in the coroutine frame after talvik_app_main has
// returned.
kit::Task<void> startApp(QWidget *view, QStringList arguments) {
  auto running = AppMain::run(view, AppMain::defaultSteps(arguments));
  co_await running;
}

}  // namespace

QString AppMain::configuredApiBase() { return QStringLiteral(TALVIK_API_BASE); }

StartupSteps AppMain::defaultSteps(const QStringList &arguments) {
  StartupSteps steps;
  steps.apiBase = configuredApiBase();
  steps.arguments = arguments;
  steps.initializeCloud = [] { return AppCloud::initialize(); };
  steps.startReleaseCheck = [] { kit::detach(AppUpdateService::start(), "AppUpdateService.start"); };
  steps.captureReferral = []() -> kit::Task<void> {
    ReferralService::captureFromLaunchUrl();
    co_return;
  };
  return steps;
}

kit::Task<QWidget *> AppMain::run(QWidget *view, StartupSteps steps) {
  TalvikFonts::load();
  kit::detach(AppBuild::load(), "AppBuild.load");
  registerFontLicence();
  ErrorHandler::installErrorHooks();
  // Refused before any cloud step runs, so this path shows the error screen without touching the
  // cloud.
  if (steps.apiBase.contains(QLatin1String("localhost"))) co_return place(view, new ErrorApp);
  // Read before the referral capture and the first gate, which both look at it.
  LaunchAddress::set(LaunchAddress::fromArguments(steps.arguments));
  // Files named on the command line wait as a share until the signed-in home takes them.
  IncomingShareService::instance().offerArguments(steps.arguments);

  try {
    // Each step is tested first, because calling an empty std::function throws, and here that
    // would end in the error screen.
    if (steps.initializeCloud) {
      auto cloud = steps.initializeCloud();
      co_await cloud;
    }
    if (steps.startReleaseCheck) steps.startReleaseCheck();
    if (steps.captureReferral) {
      try {
        auto capture = kit::withTimeout(steps.captureReferral(), std::chrono::milliseconds(referralWaitMs));
        co_await capture;
      } catch (...) {
        // A slow or failed capture never holds up the start.
      }
    }
    kit::ThemeMode mode = kit::ThemeMode::System;
    try {
      // This wait follows the referral's, so the two limits of 2000 ms can add up to 4000 ms
      // before the app appears. Only a timeout is absorbed here; any other error goes to the outer
      // handler.
      auto loading = kit::withTimeout(ThemeService::loadSavedMode(), std::chrono::milliseconds(themeWaitMs));
      mode = co_await loading;
    } catch (const kit::TimeoutError &) {
      // A slow store gives the system mode for this start.
    }
    co_return place(view, new TalvikApp(mode));
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("Talvik startup failed"));
  }
  co_return place(view, new ErrorApp);
}

extern "C" __attribute__((visibility("default"))) int talvik_app_main(const TalvikAppContext *context) {
  // The version is checked before any other field is read, since another version may lay out the
  // struct differently.
  if (!context || context->abiVersion != TALVIK_APP_ABI_VERSION) return 1;
  AppCloud::usePlatform(context->platform);
  DesktopShell::attach(context->messenger);
  // This desktop has no native call layer or audio routing: only the telecom channel's incoming side.
  kit::detach(TelecomService::initialize(context->messenger), "TelecomService.initialize");
  AudioRoutingService::attach(context->messenger, false);
  AudioRoutingService::startListening();
  QWidget *view = context->view;
  QStringList arguments;
  for (int i = 0; i < context->argc && context->argv; ++i)
    if (context->argv[i]) arguments << QString::fromUtf8(context->argv[i]);
  // The server setting is the cloud's, not a launch address or a file to share.
  const QString cloudUrl = kit::takeCloudUrlArgument(arguments);
  // Set before startApp, because the cloud is initialized from there.
  if (!cloudUrl.isEmpty() && context->platform) context->platform->cloudUrl = cloudUrl;
  kit::detach(startApp(view, arguments), "main");
  // Zero means that the start was launched, not that it succeeded: later failures show up as the
  // error screen.
  return 0;
}
