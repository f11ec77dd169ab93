#pragma once
// The fixed texts that invite people to the app and go with media shared out of it, each ending with
// the store links.

#include <QString>

class InviteService {
 public:
  // The product web site (a build setting).
  static QString webSite();
  // Where the pages the cloud renders for everyone (certificates, shared documents) are served: the
  // embedded cloud's own address when its API runs on this machine, else the product web site.
  static QString publicPagesSite();
  static QString androidStoreUrl();
  static QString iphoneStoreUrl();
  // "Android <address> · iPhone <address>"
  static QString stores();
  static QString message();
  static QString mediaShareCaption();
};
