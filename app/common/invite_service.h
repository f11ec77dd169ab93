#pragma once
// The fixed texts that invite people to the app and go with media shared out of it, each ending with
// the store links.

#include <QString>

class InviteService {
 public:
  // The product web site (a build setting).
  static QString webSite();
  static QString androidStoreUrl();
  static QString iphoneStoreUrl();
  // "Android <address> · iPhone <address>"
  static QString stores();
  static QString message();
  static QString mediaShareCaption();
};
