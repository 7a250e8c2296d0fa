// The menu operations as a hostile page could call them: a sequence of calls with handles,
// positions, ids, kinds and accelerators taken from the input (often of the wrong kind or
// type), and user activations in between, against one resource table and a view that
// shows whatever it is given. Properties: every call is answered exactly once; no menu
// ever holds itself at any depth (so every walk over the menus ends); the model's walks
// and the activations never touch a freed item.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "bridge/resource_table.h"
#include "fuzz_support.h"
#include "services/menus/menus_service.h"
#include "support/recording_responder.h"

using namespace velumo;
using nlohmann::json;

namespace {

constexpr const char* kOperations[] = {
    "menuNew",         "menuDefault",        "menuItemNew",       "menuAppend",         "menuPrepend",
    "menuInsert",      "menuRemove",         "menuRemoveAt",      "menuItems",          "menuGet",
    "menuItemText",    "menuItemSetText",    "menuItemIsEnabled", "menuItemSetEnabled", "menuItemIsChecked",
    "menuItemSetChecked", "menuItemSetIcon", "menuItemSetAccelerator", "menuPopup",     "menuSetAsWindowMenu",
    "menuSetAsAppMenu",
};
constexpr const char* kKinds[] = {"normal", "check", "separator", "submenu", ""};
constexpr const char* kIds[] = {"a", "b", "file", "", "copy"};

class ShowAnything : public platform::MenuView {
 public:
  std::shared_ptr<menus::MenuItem> shown;
  void set_window_menu(std::shared_ptr<menus::MenuItem> menu) override { shown = std::move(menu); }
  Result<void> popup(std::shared_ptr<menus::MenuItem> menu, std::optional<platform::PagePoint>) override {
    shown = std::move(menu);
    return {};
  }
  void clear() override { shown.reset(); }
};

// A text as the bridge delivers it: valid UTF-8 (the page's JSON is parsed before any
// handler runs), made of pieces that accelerators, mnemonics and ids are built from.
std::string text(FuzzedDataProvider& in) {
  static constexpr const char* kPieces[] = {"Ctrl", "+", "Shift", "Alt", "S", "s", "F5", "Plus", "_", "ř", "Ž", " ",
                                            "CmdOrCtrl", "Super", "ArrowUp", "-", "", "a", "\x01", "🙂"};
  std::string out;
  const int count = in.ConsumeIntegralInRange(0, 5);
  for (int i = 0; i < count; ++i) out += kPieces[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
  return out;
}

json handle(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return text(in);
    case 1: return -1;
    case 2: return nullptr;
    default: return in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
  }
}

json args_for(FuzzedDataProvider& in) {
  json args = json::object();
  const int count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 0: args["rid"] = handle(in); break;
      case 1: args["item"] = handle(in); break;
      case 2: args["position"] = in.ConsumeBool() ? json(in.ConsumeIntegralInRange(0, 6)) : json(-3); break;
      case 3: args["id"] = kIds[in.ConsumeIntegralInRange(0, 4)]; break;
      case 4: args["text"] = text(in); break;
      case 5: args["kind"] = kKinds[in.ConsumeIntegralInRange(0, 4)]; break;
      case 6: args["enabled"] = in.ConsumeBool(); break;
      case 7: args["checked"] = in.ConsumeBool() ? json(in.ConsumeBool()) : json("yes"); break;
      case 8: args["accelerator"] = text(in); break;
      case 9: {
        json list = json::array();
        const int n = in.ConsumeIntegralInRange(0, 4);
        for (int k = 0; k < n; ++k) list.push_back(handle(in));
        args["items"] = list;
        break;
      }
      case 10: args["icon"] = in.ConsumeBool() ? handle(in) : json("edit-copy"); break;
      default: args["position"] = json{{"x", in.ConsumeFloatingPoint<double>()}, {"y", in.ConsumeIntegral<int>()}}; break;
    }
  }
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  menus::MenusService service([](std::string_view, const json&) {});
  ShowAnything view;
  service.attach(&view);
  auto handlers = service.handlers();
  auto resources = std::make_shared<bridge::ResourceTable>();

  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      // The user activates whatever item a handle names; closing a handle drops it.
      const auto rid = in.ConsumeIntegralInRange<std::uint32_t>(0, 24);
      if (in.ConsumeBool()) {
        if (auto item = resources->get<menus::MenuItem>(rid)) service.model().activate(*item);
      } else {
        (void)resources->take(rid);
      }
      continue;
    }
    int answers = 0;
    bridge::InvokeRequest call = test::call(kOperations[in.ConsumeIntegralInRange<std::size_t>(0, 20)], args_for(in));
    call.resources = resources;
    for (const auto& [name, operation] : handlers)
      if (name == call.operation)
        operation.handler(call, bridge::Responder([&answers](bool, std::string) { ++answers; }));
    FUZZ_CHECK(answers == 1);
  }

  // No menu holds itself: for each menu, none of its submenus contains it.
  for (std::uint32_t rid = 0; rid < 64; ++rid) {
    auto menu = resources->get<menus::MenuItem>(rid);
    if (!menu || (*menu)->kind != menus::ItemKind::submenu) continue;
    for (const auto& child : (*menu)->children) FUZZ_CHECK(!menus::contains(*child, **menu));
    (void)menus::find_by_id(**menu, "nowhere");
  }
  service.page_gone();
  return 0;
}
