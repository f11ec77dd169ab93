#pragma once
// The one set of cloud clients and desktop facilities that every service of the app uses. Start-up
// fills it; tests install the clients of their test bed. A client that is not there is a null pointer.

#include "kit/platform.h"
#include "kit/task.h"

namespace cloud {
class ApiClient;
class Auth;
class Firestore;
class Storage;
}  // namespace cloud

class AppCloud {
 public:
  AppCloud() = delete;

  struct Clients {
    cloud::Firestore *firestore = nullptr;
    cloud::Auth *auth = nullptr;
    cloud::Storage *storage = nullptr;
    cloud::ApiClient *api = nullptr;
  };

  static cloud::Firestore *firestore();
  static cloud::Auth *auth();
  static cloud::Storage *storage();
  static cloud::ApiClient *api();
  // Never null: without a host the facilities are all empty.
  static kit::Platform &platform();

  // The signed-in user's id, empty when nobody is signed in or there is no auth client.
  static QString currentUid();

  // Points the app at clients owned elsewhere (tests); also wires the error log and the verified marks.
  static void use(const Clients &clients);
  static void usePlatform(kit::Platform *platform);
  static void clear();

  // Opens the embedded cloud in the platform's cloud folder and makes the clients, which live for the
  // process. Throws when the cloud cannot be opened.
  static kit::Task<void> initialize();
};
