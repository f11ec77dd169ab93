#pragma once
// What the desktop's players are given for a stored media address. The cloud's file server answers
// stored addresses, and the embedded cloud serves them on this process's UI thread, the thread on which
// a desktop player opens its source and waits for the first bytes: opening such an address directly
// waits on itself. So stored media plays from a local copy, fetched once through the file server (which
// checks the download token) into the cache folder and shared by every player, every view and every
// process of this desktop user. Any other address goes to the player as it is.

#include <QString>
#include <QUrl>

#include "kit/task.h"

class PlayableMedia {
 public:
  PlayableMedia() = delete;
  // The copies kept, most recently used first, stay within this many bytes.
  static constexpr qint64 cacheLimitBytes = qint64(512) * 1024 * 1024;

  // The address a player opens for `address`: the local copy for a stored address (fetched now when
  // there is none; concurrent callers share one fetch), else `address` itself. Throws when the copy
  // cannot be fetched: the file is gone, its token is wrong, or there is no cloud.
  static kit::Task<QUrl> url(QString address);
  // Where the copy of a stored address is kept, whether or not it is there yet; empty for any other
  // address. The same file for every form of one stored address.
  static QString copyPath(const QString &address);
  static QString folder();
};
