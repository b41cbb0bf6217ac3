/*
 * Answers the web context's requests for the program's scheme by running serve_asset off the main
 * thread. on_request packs the asset store and the request's URI into a Job owned by a GTask.
 * serve_on_worker fills the Job's response on a worker thread. finish_on_main then builds WebKit's
 * response from it.
 */
#include "framework/gtk/scheme.hpp"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "framework/gtk/gobject_ptr.hpp"
#include "framework/serve.hpp"

namespace velnor::fw::gtk {
namespace {

// Per-request state: assets is only read and is shared by every pending request, while response is
// written on the worker and read on the main thread once the task completes.
struct Job {
  const BoxedAssets* assets;
  std::string uri;
  AssetResponse response;
};

// Decompressing runs on a worker thread against the constant store; only the
// answer goes back to the main thread.
void serve_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<Job*>(data);
  job->response = serve_asset(*job->assets, job->uri);
  g_task_return_boolean(task, TRUE);
}

// Hands the body to GLib without copying it: the vector moves to the heap, so its data pointer
// stays fixed, and it is deleted when the bytes' last reference goes.
GBytes* take_bytes(std::vector<std::uint8_t>&& body) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
      owned);
}

void finish_on_main(GObject*, GAsyncResult* result, gpointer data) {
  // Adopts the reference taken in on_request, so the request is released when this returns.
  auto request = GObjectPtr<WebKitURISchemeRequest>::adopt(static_cast<WebKitURISchemeRequest*>(data));
  auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  AssetResponse& r = job->response;

  // Read before the move below, which leaves r.body empty.
  const gsize length = r.body.size();
  GBytes* bytes = take_bytes(std::move(r.body));
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);

  auto response =
      GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), r.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), r.content_type.c_str());
  // Without Content-Type among the headers the page's response.headers lacks it.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [key, value] : r.headers) soup_message_headers_append(headers, key.c_str(), value.c_str());
  soup_message_headers_replace(headers, "Content-Type", r.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request.get(), response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* job = new Job{static_cast<const BoxedAssets*>(data), webkit_uri_scheme_request_get_uri(request), {}};
  // The request is referenced because the worker outlives this callback; finish_on_main adopts
  // that reference.
  GTask* task = g_task_new(nullptr, nullptr, finish_on_main, g_object_ref(request));
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<Job*>(p); });
  g_task_run_in_thread(task, serve_on_worker);
  // Drops only this function's reference; the running task keeps its own until it completes, and
  // the Job is deleted with the task data.
  g_object_unref(task);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const BoxedAssets* assets) {
  // The cast only fits the gpointer parameter: on_request reads the store as const, and the null
  // destroy notify leaves ownership with the caller.
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, const_cast<BoxedAssets*>(assets),
                                         nullptr);
}

}  // namespace velnor::fw::gtk
