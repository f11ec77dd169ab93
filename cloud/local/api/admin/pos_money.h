#pragma once
// The card processor's notifications as staff export them: one CSV line per notification, newest first,
// every state or only `state`.

#include <QByteArray>
#include <QString>

namespace cloud::local {
class Store;
}

namespace cloud::local::pos_money {

QByteArray eventsCsvBytes(Store &store, const QString &state);

}  // namespace cloud::local::pos_money
