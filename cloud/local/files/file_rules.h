#pragma once
// Who may read and write which objects of the file store. Closed by default: a client read (bytes,
// metadata or a download location), write or removal under a path that no rule allows is refused
// ("unauthorized"). A download location carries the object's token, so whoever a rule lets ask for one
// can fetch the bytes from it later. The backend (API routes) reads and writes with server rights.

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

#include "cloud/backend/caller.h"

namespace cloud::local {

enum class FileOperation { Read, Write, Remove };

struct FileAccessRequest {
  cloud::Caller caller;
  FileOperation operation = FileOperation::Read;
  QString path;  // normalised: no leading or trailing "/"
  qint64 size = 0;  // the bytes a write stores; 0 for a read or a removal
  QString contentType;
  QHash<QString, QString> params;  // the matched pattern's {wildcards}
  bool reads() const { return operation == FileOperation::Read; }
};

using FileAccessHook = std::function<bool(const FileAccessRequest &)>;

class FileRules {
 public:
  // Segments are literals or {wildcards}; a last segment "**" matches one or more further segments.
  // "chat_media/{chatId}/{uid}/**".
  void allow(const QString &pattern, FileAccessHook rule);
  // Every signed-in client may read and write anything under `root` (scratch folders of tests).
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
