// com.canonical.dbusmenu for a tray icon's menu, over GDBus. The layout itself comes from
// backends/linux/dbus/menu_layout.h; this file turns it into GVariants and answers the calls.
#include "backends/linux/gtk/gdbus_tray_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "backends/linux/dbus/icon_pixels.h"

namespace velumo::platform {
namespace {

// Answers dbusmenu calls for one tray icon from a cached tree of nodes and turns clicks back into
// model activations. GDBus enters through on_call, which picks a handler by name; handlers that
// read the menu go through current(), which builds the tree on demand, and then through the
// *_variant builders, which nest from node to properties to single values. A model change or a new
// menu drops the cached tree, raises the revision and emits LayoutUpdated, so hosts ask again.
// Event handlers work from the id table instead of the tree, and reply before they activate
// anything.
constexpr const char* kInterface = "com.canonical.dbusmenu";

// GDBus checks incoming arguments and outgoing replies against these signatures, so a changed type
// here needs the matching format string changed in its handler; GetLayout's "i", "i", "as", for
// example, are read as "(ii@as)". A method added here also needs an entry in on_call's table.
constexpr const char* kMenuXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// The XML is parsed once, on the first call, and the node is never released because the returned
// interface info points into it. Parse errors are not reported, so kMenuXml must stay well formed
// and keep the dbusmenu interface first.
GDBusInterfaceInfo* menu_interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);  // lives as long as the process
  return node->interfaces[0];
}

// Copies the strings out, so the result stays valid after the caller releases `list`. The "&s"
// format lends pointers into the variant, which is why nothing is freed in the loop.
std::vector<std::string> strings_of(GVariant* list) {
  std::vector<std::string> out;
  GVariantIter iter;
  const gchar* name = nullptr;
  g_variant_iter_init(&iter, list);
  while (g_variant_iter_next(&iter, "&s", &name)) out.emplace_back(name);
  return out;
}

// Ends the call: GDBus takes over `invocation` when it is answered, so a handler must return right
// after this and not reply again.
void unknown_id(GDBusMethodInvocation* invocation, std::int32_t id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "unknown menu item id %d",
                                        id);
}

// The image as PNG bytes (scaled down as tray icons are); empty when encoding fails.
std::vector<std::uint8_t> png_of(const images::Image& image) {
  // Must stay alive until the pixbuf is released: gdk_pixbuf_new_from_data does not copy the
  // pixels, and no destroy function is passed. Rows are tightly packed RGBA, so a 16 pixel wide
  // image has a row stride of 64 bytes.
  const images::Image fitted = dbus::fit_within(image, dbus::kMaxIconSide);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(fitted.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(fitted.width), static_cast<int>(fitted.height),
                                               static_cast<int>(fitted.width * 4), nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  std::vector<std::uint8_t> out;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr))
    out.assign(reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

}  // namespace

// Subscribes at once, before start() exports anything. The callback captures `this`, and neither
// the bus nor the model is retained here, so both must outlive this object.
GdbusTrayMenu::GdbusTrayMenu(GDBusConnection* bus, menus::MenuModel& model, std::shared_ptr<menus::MenuItem> menu)
    : bus_(bus), model_(model), menu_(std::move(menu)) {
  subscription_ = model_.subscribe([this] { changed(); });
}

// Both the model's callback and the exported object hold a bare `this`, so both are withdrawn
// before the members go. A zero registration means start() did not succeed and there is nothing to
// unregister.
GdbusTrayMenu::~GdbusTrayMenu() {
  model_.unsubscribe(subscription_);
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
}

Result<void> GdbusTrayMenu::start() {
  // The null entry is the property setter, not needed because the XML declares each property
  // read-only.
  static const GDBusInterfaceVTable vtable{&GdbusTrayMenu::on_call, &GdbusTrayMenu::on_get, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(bus_, kTrayMenuPath, menu_interface_info(), &vtable, this, nullptr,
                                                    &error);
  if (registration_ == 0) {
    // Copied before g_clear_error frees the message.
    std::string text = error ? error->message : "the tray menu could not be exported";
    g_clear_error(&error);
    return fail(text);
  }
  return {};
}

// Compares pointers, not contents: passing the same menu object again announces nothing, and edits
// inside it are reported through the model subscription instead.
void GdbusTrayMenu::set_menu(std::shared_ptr<menus::MenuItem> menu) {
  if (menu == menu_) return;
  menu_ = std::move(menu);
  changed();
}

// The cached tree is only dropped here and gets rebuilt by the next current(), so several changes
// in a row cost one rebuild. Dropping it and raising the revision before the signal means that a
// host asking in response gets the new tree with the new number. The revision starts at 1, so the
// first change announces 2; parent 0 is the root, meaning the whole menu.
void GdbusTrayMenu::changed() {
  layout_.reset();
  ++revision_;
  g_dbus_connection_emit_signal(bus_, nullptr, kTrayMenuPath, kInterface, "LayoutUpdated",
                                g_variant_new("(ui)", revision_, 0), nullptr);
}

// The reference, and any node found through it, is valid only until changed() resets the layout;
// handlers must not keep one across an activation. The id table is not reset with the layout but
// handed to each rebuild.
const dbus::Node& GdbusTrayMenu::current() {
  if (!layout_) layout_ = dbus::layout(menu_, ids_);
  return *layout_;
}

// Returns a floating reference, which the builder or g_variant_new call that receives it takes
// over, so callers do not unref it.
GVariant* GdbusTrayMenu::value_variant(const dbus::Value& value) {
  if (const bool* flag = std::get_if<bool>(&value)) return g_variant_new_boolean(*flag);
  if (const std::int32_t* number = std::get_if<std::int32_t>(&value)) return g_variant_new_int32(*number);
  if (const std::string* text = std::get_if<std::string>(&value)) return g_variant_new_string(text->c_str());
  if (const dbus::Shortcut* shortcut = std::get_if<dbus::Shortcut>(&value)) {
    // A shortcut becomes an array of string arrays: {{"Control", "s"}} gives [["Control", "s"]].
    // Each inner open needs its close before the outer builder can be ended.
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("aas"));
    for (const auto& keys : *shortcut) {
      g_variant_builder_open(&builder, G_VARIANT_TYPE("as"));
      for (const auto& key : keys) g_variant_builder_add(&builder, "s", key.c_str());
      g_variant_builder_close(&builder);
    }
    return g_variant_builder_end(&builder);
  }
  // The image is the one alternative left; std::get would throw if Value gained another type
  // without a branch above.
  const auto& image = std::get<std::shared_ptr<const images::Image>>(value);
  auto cached = pngs_.find(image.get());
  // The map key is a bare address, which a new image may reuse after the old one is freed.
  // Comparing the locked weak pointer catches that: the old entry locks to null, differs from
  // `image`, and the new picture is encoded instead of serving the old bytes.
  if (cached == pngs_.end() || cached->second.first.lock() != image) {
    // Expired entries are purged only when something has to be encoded, which keeps the cache from
    // growing as icons change. This may invalidate `cached`, so it is assigned again from the
    // insertion.
    std::erase_if(pngs_, [](const auto& entry) { return entry.second.first.expired(); });
    cached = pngs_.insert_or_assign(image.get(), std::pair{std::weak_ptr<const images::Image>(image), png_of(*image)})
                 .first;
  }
  const auto& bytes = cached->second.second;
  // The bytes are copied into the variant, so a later purge of the cache cannot affect a reply. A
  // failed encoding is cached as well and goes out as an empty array.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
}

// An empty `names` selects all properties; otherwise only those listed are sent, and names the
// node lacks are skipped without an error.
GVariant* GdbusTrayMenu::properties_variant(const dbus::Node& node, const std::vector<std::string>& names) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& [name, value] : node.properties) {
    if (!names.empty() && std::find(names.begin(), names.end(), name) == names.end()) continue;
    g_variant_builder_add(&builder, "{sv}", name.c_str(), value_variant(value));
  }
  return g_variant_builder_end(&builder);
}

// Depth counts the levels of children to include: 0 sends the node alone, 1 adds its children with
// empty child lists, and a negative value descends to the leaves. With 2, children are built with
// 1 and grandchildren with 0. Passing `&children` to g_variant_new also ends that builder.
GVariant* GdbusTrayMenu::node_variant(const dbus::Node& node, const std::vector<std::string>& names, int depth) {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0)
    for (const dbus::Node& child : node.children)
      g_variant_builder_add(&children, "v", node_variant(child, names, depth < 0 ? -1 : depth - 1));
  return g_variant_new("(i@a{sv}av)", node.id, properties_variant(node, names), &children);
}

bool GdbusTrayMenu::event(std::int32_t id, const char* event_id) {
  // Id 0 is the root, which has no item to activate: it counts as known, so even a click on it
  // returns true and does nothing.
  auto item = id == 0 ? nullptr : ids_.item_of(id);
  if (!item) return id == 0;
  // "opened", "closed" and "hovered" change nothing here.
  if (g_strcmp0(event_id, "clicked") == 0) model_.activate(item);
  return true;
}

void GdbusTrayMenu::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  // The dbusmenu methods, by name (the interface's XML above); GDBus has checked the
  // parameters' types against it before a handler runs.
  static constexpr std::array<std::pair<std::string_view, MethodHandler>, 7> kMethods{{
      {"GetLayout", &GdbusTrayMenu::get_layout},
      {"GetGroupProperties", &GdbusTrayMenu::get_group_properties},
      {"GetProperty", &GdbusTrayMenu::get_property},
      {"Event", &GdbusTrayMenu::event_call},
      {"EventGroup", &GdbusTrayMenu::event_group},
      {"AboutToShow", &GdbusTrayMenu::about_to_show},
      {"AboutToShowGroup", &GdbusTrayMenu::about_to_show_group},
  }};
  // The pointer start() passed as user data at registration.
  auto* self = static_cast<GdbusTrayMenu*>(data);
  const std::string_view name = method ? method : "";
  for (const auto& [known, handler] : kMethods)
    if (known == name) return (self->*handler)(parameters, invocation);
  // GDBus refuses methods the XML does not declare, so this answers one that is declared there but
  // has no entry in the table.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
}

void GdbusTrayMenu::get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 parent = 0;
  gint32 depth = -1;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
  const auto wanted = strings_of(names);
  // "@as" handed over a reference of its own, released once the strings are copied.
  g_variant_unref(names);
  const dbus::Node* node = dbus::find(current(), parent);
  if (node == nullptr) return unknown_id(invocation, parent);
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(u@(ia{sv}av))", revision_, node_variant(*node, wanted, depth)));
}

void GdbusTrayMenu::get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariant* ids = nullptr;
  GVariant* names = nullptr;
  g_variant_get(parameters, "(@ai@as)", &ids, &names);
  const auto wanted = strings_of(names);
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  gsize count = 0;
  // Points into `ids`, so that variant is released only after the loop. Ids without a node are
  // left out of the answer rather than failing the whole call.
  const auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
  for (gsize i = 0; i < count; ++i)
    if (const dbus::Node* node = dbus::find(current(), list[i]))
      g_variant_builder_add(&out, "(i@a{sv})", node->id, properties_variant(*node, wanted));
  g_variant_unref(ids);
  g_variant_unref(names);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
}

void GdbusTrayMenu::get_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const gchar* name = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &name);
  const dbus::Node* node = dbus::find(current(), id);
  if (node == nullptr) return unknown_id(invocation, id);
  auto found = node->properties.find(name);
  // Only properties stored on the node are found; one left out of the layout gets an error, not a
  // default value.
  if (found == node->properties.end())
    return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                 "the menu item %d has no property %s", id, name);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value_variant(found->second)));
}

void GdbusTrayMenu::event_call(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const gchar* event_id = nullptr;
  g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
  // Answered before the item runs: activating may change the model, which sends
  // LayoutUpdated, and a host should see the reply first.
  if (id != 0 && !ids_.item_of(id)) return unknown_id(invocation, id);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  event(id, event_id);
}

void GdbusTrayMenu::event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
  GVariantIter* events = nullptr;
  g_variant_get(parameters, "(a(isvu))", &events);
  // Event names are copied because they are used after the reply, while `event_id` only borrows
  // from the message.
  std::vector<std::pair<std::int32_t, std::string>> todo;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id = 0;
  const gchar* event_id = nullptr;
  bool unknown = false;
  while (g_variant_iter_next(events, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
    // With events for a known id 5 and an unknown id 99, the reply lists 99 and the event for 5
    // still runs.
    if (id != 0 && !ids_.item_of(id)) {
      g_variant_builder_add(&errors, "i", id);
      unknown = true;
    } else {
      todo.emplace_back(id, event_id);
    }
  }
  g_variant_iter_free(events);
  // The protocol's rule: an error only when every event named an unknown id.
  if (unknown && todo.empty()) {
    // The builder is not ended on this path, so its memory has to be released by hand.
    g_variant_builder_clear(&errors);
    return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                                 "none of the menu item ids is known");
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
  // event() looks each id up again, so if an earlier activation removed a later item, that event
  // is simply dropped.
  for (const auto& [item, name] : todo) event(item, name.c_str());
}

// No update is ever requested here, whatever the id: changes have already been announced by
// LayoutUpdated.
void GdbusTrayMenu::about_to_show(GVariant*, GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

// Replies with two empty lists, no updates and no id errors, without looking at the ids;
// g_variant_new ends both builders.
void GdbusTrayMenu::about_to_show_group(GVariant*, GDBusMethodInvocation* invocation) {
  GVariantBuilder none;
  g_variant_builder_init(&none, G_VARIANT_TYPE("ai"));
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &none, &errors));
}

GVariant* GdbusTrayMenu::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                GError**, gpointer) {
  if (g_strcmp0(name, "Version") == 0) return g_variant_new_uint32(3);
  if (g_strcmp0(name, "TextDirection") == 0) return g_variant_new_string("ltr");
  if (g_strcmp0(name, "Status") == 0) return g_variant_new_string("normal");
  // The length 0 makes this an empty string array, so the null pointer is not read. Any property
  // name not matched above also ends here.
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

}  // namespace velumo::platform
