#pragma once
// What route handlers reach: the local cloud's parts. Owned elsewhere; it must outlive the router the
// routes were added to. Features add the members they need.

namespace cloud::local {

class Accounts;
class Files;

struct ApiContext {
  Accounts *accounts = nullptr;
  Files *files = nullptr;
};

}  // namespace cloud::local
