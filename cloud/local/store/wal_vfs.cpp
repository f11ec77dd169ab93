#include "cloud/local/store/wal_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace cloud::local {
namespace {

// SQLite writes a log frame as its 24-byte header, then the page right after it, and makes a commit
// visible to other connections (in the shared index) right after writing its last frame, with no
// further call here when it does not sync. So frames are held only while they follow that shape, and
// the frame that ends a transaction (its header names the file's size after the commit) goes out with
// everything held before it, before its write returns. Anything else (a read, a sync, a write elsewhere
// or of another shape) writes out what is held first and then goes to the file as it is.
constexpr int frameHeaderBytes = 24;
constexpr int heldAtMost = 1 << 20;

struct WalFile {
  sqlite3_file base;  // first: SQLite knows the file by it
  sqlite3_file *real;  // the default file system's file, just after this one
  char *held;
  int used;
  sqlite3_int64 start;  // the offset of held[0]
  bool afterHeader;     // the last thing held is a frame's header: its page comes next
  bool ends;            // and that frame ends a transaction
};

sqlite3_vfs *original = nullptr;
sqlite3_vfs buffered;
sqlite3_io_methods walMethods;

unsigned bigEndian32(const void *p) {
  const auto *b = static_cast<const unsigned char *>(p);
  return (unsigned(b[0]) << 24) | (unsigned(b[1]) << 16) | (unsigned(b[2]) << 8) | unsigned(b[3]);
}

bool isPageSize(int n) { return n >= 512 && n <= 65536 && (n & (n - 1)) == 0; }

WalFile *walOf(sqlite3_file *file) { return reinterpret_cast<WalFile *>(file); }

int writeThrough(WalFile *f, const void *data, int amount, sqlite3_int64 offset) {
  return f->real->pMethods->xWrite(f->real, data, amount, offset);
}

int writeHeld(WalFile *f) {
  f->afterHeader = false;
  f->ends = false;
  if (f->used == 0) return SQLITE_OK;
  const int n = f->used;
  f->used = 0;
  // The default file system takes under 128 KiB a write.
  constexpr int piece = 1 << 16;
  for (int at = 0; at < n; at += piece)
    if (const int rc = writeThrough(f, f->held + at, std::min(piece, n - at), f->start + at); rc != SQLITE_OK) return rc;
  return SQLITE_OK;
}

// False when it does not follow what is held, or does not fit.
bool hold(WalFile *f, const void *data, int amount, sqlite3_int64 offset) {
  if (f->used > 0 && (offset != f->start + f->used || f->used + amount > heldAtMost)) return false;
  if (!f->held && !(f->held = static_cast<char *>(sqlite3_malloc(heldAtMost)))) return false;
  if (f->used == 0) f->start = offset;
  std::memcpy(f->held + f->used, data, size_t(amount));
  f->used += amount;
  return true;
}

int walWrite(sqlite3_file *file, const void *data, int amount, sqlite3_int64 offset) {
  WalFile *f = walOf(file);
  if (!f->afterHeader && amount == frameHeaderBytes) {
    if (!hold(f, data, amount, offset)) {
      if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
      if (!hold(f, data, amount, offset)) return writeThrough(f, data, amount, offset);
    }
    f->afterHeader = true;
    f->ends = bigEndian32(static_cast<const char *>(data) + 4) != 0;
    return SQLITE_OK;
  }
  if (f->afterHeader && isPageSize(amount) && offset == f->start + f->used) {
    const bool ends = f->ends;
    f->afterHeader = false;
    f->ends = false;
    if (!hold(f, data, amount, offset)) {
      if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
      return writeThrough(f, data, amount, offset);
    }
    return ends ? writeHeld(f) : SQLITE_OK;
  }
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return writeThrough(f, data, amount, offset);
}

int walClose(sqlite3_file *file) {
  WalFile *f = walOf(file);
  const int written = writeHeld(f);
  const int rc = f->real->pMethods->xClose(f->real);
  sqlite3_free(f->held);
  f->held = nullptr;
  return written != SQLITE_OK ? written : rc;
}

int walRead(sqlite3_file *file, void *data, int amount, sqlite3_int64 offset) {
  WalFile *f = walOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xRead(f->real, data, amount, offset);
}

int walTruncate(sqlite3_file *file, sqlite3_int64 size) {
  WalFile *f = walOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xTruncate(f->real, size);
}

int walSync(sqlite3_file *file, int flags) {
  WalFile *f = walOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xSync(f->real, flags);
}

int walFileSize(sqlite3_file *file, sqlite3_int64 *size) {
  WalFile *f = walOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xFileSize(f->real, size);
}

int walLock(sqlite3_file *file, int level) { return walOf(file)->real->pMethods->xLock(walOf(file)->real, level); }
int walUnlock(sqlite3_file *file, int level) { return walOf(file)->real->pMethods->xUnlock(walOf(file)->real, level); }
int walCheckReservedLock(sqlite3_file *file, int *out) {
  return walOf(file)->real->pMethods->xCheckReservedLock(walOf(file)->real, out);
}

int walFileControl(sqlite3_file *file, int op, void *arg) {
  WalFile *f = walOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xFileControl(f->real, op, arg);
}

int walSectorSize(sqlite3_file *file) { return walOf(file)->real->pMethods->xSectorSize(walOf(file)->real); }
int walDeviceCharacteristics(sqlite3_file *file) {
  return walOf(file)->real->pMethods->xDeviceCharacteristics(walOf(file)->real);
}

int walShmMap(sqlite3_file *file, int region, int size, int extend, void volatile **out) {
  return walOf(file)->real->pMethods->xShmMap(walOf(file)->real, region, size, extend, out);
}
int walShmLock(sqlite3_file *file, int offset, int n, int flags) {
  return walOf(file)->real->pMethods->xShmLock(walOf(file)->real, offset, n, flags);
}
void walShmBarrier(sqlite3_file *file) { walOf(file)->real->pMethods->xShmBarrier(walOf(file)->real); }
int walShmUnmap(sqlite3_file *file, int deleteFlag) {
  return walOf(file)->real->pMethods->xShmUnmap(walOf(file)->real, deleteFlag);
}

int walFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out) {
  WalFile *f = walOf(file);
  if (const int rc = writeHeld(f); rc != SQLITE_OK) return rc;
  return f->real->pMethods->xFetch(f->real, offset, amount, out);
}
int walUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *p) {
  return walOf(file)->real->pMethods->xUnfetch(walOf(file)->real, offset, p);
}

// Every other file is the default file system's own, in the space SQLite gave.
int bufferedOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
  if (!(flags & SQLITE_OPEN_WAL)) return original->xOpen(original, name, file, flags, outFlags);
  WalFile *f = walOf(file);
  std::memset(f, 0, sizeof(WalFile));
  f->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + sizeof(WalFile));
  const int rc = original->xOpen(original, name, f->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    f->base.pMethods = nullptr;
    return rc;
  }
  if (f->real->pMethods->iVersion < walMethods.iVersion) {
    // Too old to wrap as it is: the log goes straight to the file.
    f->real->pMethods->xClose(f->real);
    return original->xOpen(original, name, file, flags, outFlags);
  }
  f->base.pMethods = &walMethods;
  return SQLITE_OK;
}

}  // namespace

const char *bufferedWalVfs() {
  static std::once_flag made;
  static const char *name = nullptr;
  std::call_once(made, [] {
    original = sqlite3_vfs_find(nullptr);
    if (!original) return;
    buffered = *original;
    buffered.zName = "talvik-buffered-wal";
    buffered.szOsFile = int(sizeof(WalFile)) + original->szOsFile;
    buffered.xOpen = bufferedOpen;
    buffered.pNext = nullptr;
    walMethods = sqlite3_io_methods{3,
                                    walClose,
                                    walRead,
                                    walWrite,
                                    walTruncate,
                                    walSync,
                                    walFileSize,
                                    walLock,
                                    walUnlock,
                                    walCheckReservedLock,
                                    walFileControl,
                                    walSectorSize,
                                    walDeviceCharacteristics,
                                    walShmMap,
                                    walShmLock,
                                    walShmBarrier,
                                    walShmUnmap,
                                    walFetch,
                                    walUnfetch};
    if (sqlite3_vfs_register(&buffered, 0) == SQLITE_OK) name = buffered.zName;
  });
  return name;
}

}  // namespace cloud::local
