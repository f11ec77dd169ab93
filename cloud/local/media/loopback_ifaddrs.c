/* Loaded into the media server only: it skips interfaces flagged loopback when it gathers ICE
 * candidates, and on this machine the loopback address is where every peer is. Clearing the flag on
 * "lo" lets it offer 127.0.0.1. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <string.h>

int getifaddrs(struct ifaddrs **list) {
  static int (*real)(struct ifaddrs **) = 0;
  if (!real) real = (int (*)(struct ifaddrs **))dlsym(RTLD_NEXT, "getifaddrs");
  if (!real) return -1;
  int rc = real(list);
  if (rc != 0) return rc;
  for (struct ifaddrs *i = *list; i; i = i->ifa_next)
    if (i->ifa_name && strcmp(i->ifa_name, "lo") == 0) i->ifa_flags &= ~(unsigned)IFF_LOOPBACK;
  return rc;
}
