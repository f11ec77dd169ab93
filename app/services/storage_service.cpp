#include "app/services/storage_service.h"

#include "cloud/storage/storage.h"

StorageService::StorageService(cloud::Storage *storage) : store(storage) {}

kit::Task<std::optional<QByteArray>> StorageService::downloadBytes(QString path, qint64 maxBytes) {
  if (!store) throw cloud::StorageError(QStringLiteral("unknown"), QStringLiteral("The file store is not available."));
  auto reading = store->ref(path).getData(maxBytes);
  QByteArray bytes = co_await reading;
  co_return std::optional<QByteArray>(std::move(bytes));
}
