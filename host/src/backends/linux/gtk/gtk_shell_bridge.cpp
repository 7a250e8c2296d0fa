// The page's calls into the host: the app scheme (assets), the ipc scheme (raw bodies,
// read without blocking the loop) and script messages with a reply.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/dispatcher.h"
#include "bridge/script_message.h"
#include "backends/linux/gtk/gtk_object.h"
#include "backends/linux/gtk/gtk_shell.h"

namespace velumo::platform {
namespace {

void finish_with(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                 const std::vector<std::pair<std::string, std::string>>& headers, std::vector<std::uint8_t> body) {
  auto* bytes_vec = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_vec->data(), bytes_vec->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                             bytes_vec);
  const gsize length = g_bytes_get_size(bytes);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  // WebKit needs the type through the API (for script access) and in the header map
  // (for the main frame to load).
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* map = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(map, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), map);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The ipc:// edge: the only place where a bridge call is an HTTP request. The key travels
// in the "Velumo-Key" header and a raw body is marked by its content type; every other
// header the page sets is one of the call's named texts (bridge/invoke.h).
constexpr const char* kKeyHeader = "velumo-key";
constexpr const char* kContentType = "content-type";

bridge::BridgeCall call_from_request(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body) {
  bridge::BridgeCall call;
  call.operation = bridge::operation_from_url(webkit_uri_scheme_request_get_uri(request));
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  call.page_url = view && webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string lower(name);
      for (auto& c : lower) c = static_cast<char>(g_ascii_tolower(c));
      call.headers[lower] = value;
    }
  }
  if (auto key = call.headers.find(kKeyHeader); key != call.headers.end()) {
    call.key = std::move(key->second);
    call.headers.erase(key);
  }
  if (auto type = call.headers.find(kContentType); type != call.headers.end()) {
    if (type->second.starts_with("application/octet-stream")) call.transport = bridge::Transport::RawRequest;
    call.headers.erase(type);
  }
  call.body = std::move(body);
  return call;
}

// An answered call as its HTTP response: 200 with the result's JSON, or 400 with the error
// text as a JSON string.
void finish_with_outcome(WebKitURISchemeRequest* request, const std::string& origin,
                         const bridge::BridgeOutcome& outcome) {
  const std::string json = bridge::page_json(outcome);
  const int status = outcome.kind == bridge::BridgeOutcome::Kind::Ok ? 200 : 400;
  finish_with(request, status, "application/json",
              {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", origin}},
              std::vector<std::uint8_t>(json.begin(), json.end()));
}

}  // namespace

void GtkShell::on_app_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  assets::AssetResponse r = self->settings_.serve_asset(webkit_uri_scheme_request_get_uri(request));
  finish_with(request, r.status, r.content_type, r.headers, std::move(r.body));
}

void GtkShell::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    self->dispatch_ipc(request, {});
    return;
  }
  // Read the whole body without blocking the main loop, in large chunks (raw bodies of
  // several megabytes are normal for file writes).
  auto* reader = new BodyReader{self, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), G_INPUT_STREAM(g_object_ref(body)), {}};
  reader->read_next();
}

void GtkShell::BodyReader::read_next() {
  g_input_stream_read_bytes_async(
      stream, 4 << 20, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<BodyReader*>(data);
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        if (error) {
          webkit_uri_scheme_request_finish_error(self->request, error);
          g_error_free(error);
          delete self;
          return;
        }
        gsize size = 0;
        auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
        if (size > 0) self->data.insert(self->data.end(), bytes, bytes + size);
        g_bytes_unref(chunk);
        if (size > 0) return self->read_next();
        self->shell->dispatch_ipc(self->request, std::move(self->data));
        delete self;
      },
      this);
}

GtkShell::BodyReader::~BodyReader() {
  g_object_unref(stream);
  g_object_unref(request);
}

void GtkShell::dispatch_ipc(WebKitURISchemeRequest* request, std::vector<std::uint8_t> body) {
  // The reply owns a reference to the request until it is answered (or dropped).
  struct Pending {
    WebKitURISchemeRequest* request;
    ~Pending() { g_object_unref(request); }
  };
  auto pending = std::make_shared<Pending>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
  std::string origin = origin_;
  BridgeReply reply = [pending, origin](bridge::BridgeOutcome outcome) {
    if (outcome.kind == bridge::BridgeOutcome::Kind::Drop) return;  // left unfinished
    post_to_main([pending, origin, outcome = std::move(outcome)] {
      finish_with_outcome(pending->request, origin, outcome);
    });
  };
  settings_.on_bridge_call(call_from_request(request, std::move(body)), std::move(reply));
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  // Ordinary calls only: a JSON text {key, operation, args}. Raw bodies use the ipc
  // scheme, since typed arrays read through JSCValue cost far more than a request body.
  if (!jsc_value_is_string(value)) return FALSE;  // not ours: the automatic undefined reply
  gchar* text = jsc_value_to_string(value);
  // Nothing here parses the arguments or trusts the key: the message is read without
  // recursion and handed on whole; the dispatcher checks the key before the arguments.
  auto call = bridge::script_message_call(text ? std::string_view(text) : std::string_view());
  g_free(text);
  if (!call) return FALSE;
  call->page_url = self->view_ && webkit_web_view_get_uri(self->view_) ? webkit_web_view_get_uri(self->view_) : "";

  // Answered later, on the main thread. An unanswered reply is released when dropped and
  // WebKit then sends undefined, which the page reads as "no answer".
  struct Pending {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~Pending() {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };
  // Built in place: a temporary Pending would release the references twice.
  auto pending = std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                           JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  BridgeReply answer = [pending](bridge::BridgeOutcome outcome) {
    std::optional<std::string> envelope = bridge::script_message_reply(outcome);
    if (!envelope) return;  // a Drop: no reply
    post_to_main([pending, envelope = std::move(*envelope)] {
      JSCValue* result = jsc_value_new_string(pending->context, envelope.c_str());
      webkit_script_message_reply_return_value(pending->reply, result);
      g_object_unref(result);
    });
  };
  self->settings_.on_bridge_call(std::move(*call), std::move(answer));
  return TRUE;
}

}  // namespace velumo::platform
