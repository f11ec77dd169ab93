#pragma once
// When a store's trigger fires.

#include "cloud/local/store/store.h"

namespace cloud::local {

// Whether `t` fires for a change from `before` to `after` (its pattern aside).
inline bool storeTriggerFires(Store::TriggerKind kind, bool before, bool after) {
  switch (kind) {
    case Store::TriggerKind::Create: return !before && after;
    case Store::TriggerKind::Update: return before && after;
    case Store::TriggerKind::Delete: return before && !after;
    case Store::TriggerKind::Write: return before || after;
  }
  return false;
}

}  // namespace cloud::local
