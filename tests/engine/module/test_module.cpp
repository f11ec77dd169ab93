// A tiny application module for the loader tests: it puts a labelled widget in the view, answers on the
// channel "test/echo" and reports the arguments it was given through that channel.
#include "engine/app_module.h"
#include "engine/method_channel.h"
#include "kit/platform.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
engine::MethodChannel *channel = nullptr;
kit::List arguments;
}

extern "C" __attribute__((visibility("default"))) int talvik_app_main(const TalvikAppContext *context) {
  if (context->abiVersion != TALVIK_APP_ABI_VERSION) return 2;
  arguments.clear();
  for (int i = 0; i < context->argc; ++i) arguments.push_back(QString::fromUtf8(context->argv[i]));
  auto *layout = new QVBoxLayout(context->view);
  auto *label = new QLabel(QStringLiteral("test app"), context->view);
  label->setObjectName(QStringLiteral("testAppLabel"));
  layout->addWidget(label);
  delete channel;
  channel = new engine::MethodChannel(context->messenger, QStringLiteral("test/echo"));
  const bool hasClipboard = context->platform && context->platform->clipboard != nullptr;
  channel->setMethodCallHandler([hasClipboard](const engine::MethodCall &call, auto result) {
    if (call.method == QLatin1String("arguments"))
      result->success(arguments);
    else if (call.method == QLatin1String("echo"))
      result->success(call.arguments);
    else if (call.method == QLatin1String("hasClipboard"))
      result->success(hasClipboard);
    else
      result->notImplemented();
  });
  return 0;
}

extern "C" __attribute__((visibility("default"))) int other_entry(const TalvikAppContext *) { return 7; }
