#pragma once
// The contract between the engine and the application module (data/app.so).
//
// The module exports one C function, by default named `talvik_app_main` (another name can be chosen with
// engine::Project::entrypoint):
//
//   extern "C" int talvik_app_main(const TalvikAppContext *context);
//
// The engine calls it once, on the UI thread, after the host registered its plug-ins. The function builds
// the application's widgets inside `context->view` and returns at once (the host runs the event loop);
// 0 means started, anything else is reported on standard error. `argv` and the context itself are valid
// only during the call; the view, the messenger and the platform stay valid until the engine shuts down,
// which destroys the view and its children first.

#include <cstdint>

class QWidget;
namespace engine { class BinaryMessenger; }
namespace kit { struct Platform; }

extern "C" {

#define TALVIK_APP_ABI_VERSION 1

struct TalvikAppContext {
  std::uint32_t abiVersion;          // TALVIK_APP_ABI_VERSION
  int argc;                          // the entrypoint arguments (UTF-8), without the program path
  const char *const *argv;
  QWidget *view;                     // the engine's view; the app's root widget goes inside it
  engine::BinaryMessenger *messenger;
  kit::Platform *platform;           // the facilities the host's plug-ins provided
};

typedef int (*TalvikAppMain)(const TalvikAppContext *context);
}
