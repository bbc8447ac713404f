#pragma once
// Copies a UI node and its subtree (look, layout, texts, flags, click operation) under a new parent: how
// rows and slots are made from the template nodes that the screen layouts carry.
#include <string>

namespace kop::engine {
class UiNode;
}

namespace kop::net {

engine::UiNode& cloneUiNode(const engine::UiNode& source, engine::UiNode& parent, std::string name);

}  // namespace kop::net
