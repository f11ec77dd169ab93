#pragma once
// What the card-terminal desk hands down to its tabs, rows and sheets.

#include <functional>

#include "app/admin/admin_service.h"
#include "app/admin/pos/admin_pos_records.h"

struct AdminPosDesk { AdminService *service; std::function<const PosOverview &()> overview;
                      std::function<void()> reload; bool fullAdmin; };
