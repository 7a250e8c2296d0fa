#pragma once
// The page's side of the image operations in their tests: a resource table of its own, and
// calls made with it; an answer or its error as one text.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/invoke.h"
#include "bridge/resource_table.h"
#include "core/result.h"

namespace velumo::images::test_page {

struct Page {
  std::shared_ptr<bridge::ResourceTable> resources = std::make_shared<bridge::ResourceTable>();
  bridge::InvokeRequest call(std::string operation, nlohmann::json args) const {
    bridge::InvokeRequest c;
    c.operation = std::move(operation);
    c.args = std::move(args);
    c.resources = resources;
    return c;
  }
};

inline std::string error_of(const Result<nlohmann::json>& result) {
  return result ? "answered " + result->dump() : result.error().message;
}

}  // namespace velumo::images::test_page
