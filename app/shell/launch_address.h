#pragma once
// The address the program was launched for: a web or app link handed over on the command line (a
// partner-application link, a referral link), else the working folder, which names no page and
// carries no query. Start-up sets it once; the partner route and the referral capture read it.

#include <QStringList>
#include <QUrl>

class LaunchAddress {
 public:
  LaunchAddress() = delete;
  // The first argument that is an http, https or talvik link; an invalid address when there is none.
  static QUrl fromArguments(const QStringList &arguments);
  // An invalid address stands for the working folder.
  static void set(const QUrl &link);
  // The link the program was launched for, or the working folder as a file address.
  static QUrl current();
  // Whether the program was launched for a link rather than on its working folder.
  static bool isLink();
};
