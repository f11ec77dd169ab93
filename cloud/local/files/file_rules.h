#pragma once
// Who may write which objects of the file store. Closed by default: a client write or removal under a
// path that no rule allows is refused ("unauthorized"). Reads go through download tokens and the
// signed-in baseline of the client, not through these rules. The backend (API routes) writes with
// server rights.

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

#include "cloud/backend/caller.h"

namespace cloud::local {

struct FileAccessRequest {
  cloud::Caller caller;
  bool remove = false;
  QString path;  // normalised: no leading or trailing "/"
  qint64 size = 0;  // the bytes a write stores; 0 for a removal
  QString contentType;
  QHash<QString, QString> params;  // the matched pattern's {wildcards}
};

using FileAccessHook = std::function<bool(const FileAccessRequest &)>;

class FileRules {
 public:
  // Segments are literals or {wildcards}; a last segment "**" matches one or more further segments.
  // "chat_media/{chatId}/{uid}/**".
  void allow(const QString &pattern, FileAccessHook rule);
  // Every signed-in client may write anything under `root` (scratch folders of tests).
  void open(const QString &root);
  bool check(const FileAccessRequest &request) const;

 private:
  struct Rule {
    QString pattern;
    FileAccessHook fn;
  };
  std::vector<Rule> list;
};

}  // namespace cloud::local
