// Preloaded into the IPP printer simulator of the tests: the simulator will not
// start without a DNS-SD daemon, even when it is told to advertise nothing.
// These stand-ins of the client calls it makes succeed and advertise nothing.
// Built without sanitizers: it is loaded into a program that has none.

#include <cstddef>

namespace {
char gPoll, gClient, gGroup, gList;
}

extern "C" {
void* avahi_threaded_poll_new(void) { return &gPoll; }
const void* avahi_threaded_poll_get(void*) { return &gPoll; }
int avahi_threaded_poll_start(void*) { return 0; }
void avahi_threaded_poll_lock(void*) {}
void avahi_threaded_poll_unlock(void*) {}
void* avahi_client_new(const void*, int, void*, void*, int* Error) {
  if (Error) *Error = 0;
  return &gClient;
}
int avahi_client_errno(void*) { return 0; }
const char* avahi_client_get_host_name_fqdn(void*) { return "localhost"; }
void* avahi_entry_group_new(void*, void*, void*) { return &gGroup; }
int avahi_entry_group_free(void*) { return 0; }
int avahi_entry_group_commit(void*) { return 0; }
int avahi_entry_group_add_service_strlst(...) { return 0; }
int avahi_entry_group_add_service_subtype(...) { return 0; }
void* avahi_string_list_add_printf(void*, const char*, ...) { return &gList; }
void avahi_string_list_free(void*) {}
}
