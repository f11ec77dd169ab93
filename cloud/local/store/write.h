#pragma once
// The store applies the client's writes with the client's own rules for sentinels.

#include "cloud/backend/write.h"

namespace cloud::local {
using cloud::applyWrite;
using cloud::Precondition;
using cloud::Write;
}  // namespace cloud::local
