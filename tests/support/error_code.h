#pragma once
// The code of the typed error that `f` throws, or "no error" when it returns normally.
#include <QString>

namespace talvik::test {

template <typename Error, typename F>
QString errorCodeOf(F &&f) {
  try {
    f();
  } catch (const Error &e) {
    return e.code();
  }
  return QStringLiteral("no error");
}

}  // namespace talvik::test
