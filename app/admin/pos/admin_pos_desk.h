#pragma once
// What the card-terminal desk hands down to its tabs, rows and sheets: its AdminService, the overview it
// loaded last and the callback that reads the overview again.

#include <functional>

class AdminService;
struct PosOverview;

struct AdminPosDesk {
  AdminService *service;
  std::function<const PosOverview &()> overview;
  std::function<void()> reload;
  bool fullAdmin;
};
