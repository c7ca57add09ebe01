// The web module: libcurl linked here, handed to the program as a table.
#include "platform/web_common.h"

extern "C" __attribute__((visibility("default"))) const plat::CurlCalls* kolven_curl_calls() {
  static const plat::CurlCalls calls = {
      .global_init = &curl_global_init,
      .easy_init = &curl_easy_init,
      .easy_setopt = &curl_easy_setopt,
      .easy_getinfo = &curl_easy_getinfo,
      .easy_perform = &curl_easy_perform,
      .easy_reset = &curl_easy_reset,
      .easy_cleanup = &curl_easy_cleanup,
      .easy_strerror = &curl_easy_strerror,
      .multi_init = &curl_multi_init,
      .multi_add_handle = &curl_multi_add_handle,
      .multi_remove_handle = &curl_multi_remove_handle,
      .multi_perform = &curl_multi_perform,
      .multi_poll = &curl_multi_poll,
      .multi_info_read = &curl_multi_info_read,
      .multi_cleanup = &curl_multi_cleanup,
      .slist_append = &curl_slist_append,
      .slist_free_all = &curl_slist_free_all,
  };
  return &calls;
}
