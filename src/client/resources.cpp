/*
 * Keeps a map from resource name to the function that builds the object, and beside it three lists
 * of names the game may use. The two are independent: listing a name creates no template, and
 * adding a template lists no name. A template has to be added before it can be extended.
 */
#include "client/resources.h"

#include <algorithm>

namespace kop::client {

// These lists are filled during static initialisation, so a `Resources` must not be constructed by
// a static object of another source file, which might run first.
const std::vector<std::string> kCharacterNames = {"CharRobber", "CharPolice"};
const std::vector<std::string> kPropNames = {"MoneyBag",
                                             "KupangCoin",
                                             "ItemBox",
                                             "GoldenBox",
                                             "prop_banana01_SP",
                                             "prop_cauliflower01_SP",
                                             "prop_flashbang01_SP",
                                             "prop_catstun01_SP",
                                             "floor_mud_small01_SP",
                                             "Balls"};
const std::vector<std::string> kParticleNames = {"PuffSmoke", "Loveable", "CauliflowerExplode"};

Resources::Resources() : characters_(kCharacterNames), props_(kPropNames), particles_(kParticleNames) {}

bool Resources::add(const std::string& name, ResourceFactory factory) {
  if (name.empty() || !factory) return false;
  return factories_.emplace(name, std::move(factory)).second;
}

bool Resources::extend(const std::string& name, ResourceFactory more) {
  auto it = factories_.find(name);
  if (it == factories_.end()) return false;
  // The old function is moved into the new one before the assignment replaces it, so extensions
  // nest: after two calls the order is template, first extension, second extension.
  it->second = [first = std::move(it->second), more = std::move(more)](ClientContext& ctx, engine::GameObject& obj) {
    first(ctx, obj);
    more(ctx, obj);
  };
  return true;
}

// The pointer leads into the map, whose entries stay put when other names are added; a later
// `extend` changes the function behind it.
const ResourceFactory* Resources::find(const std::string& name) const {
  auto it = factories_.find(name);
  return it == factories_.end() ? nullptr : &it->second;
}

std::vector<std::string> Resources::names() const {
  std::vector<std::string> out;
  for (const auto& [name, f] : factories_) out.push_back(name);
  return out;
}

void Resources::addTableName(ResourceTable t, const std::string& name) {
  auto& list = t == ResourceTable::Character ? characters_ : t == ResourceTable::Prop ? props_ : particles_;
  if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

const std::vector<std::string>& Resources::table(ResourceTable t) const {
  return t == ResourceTable::Character ? characters_ : t == ResourceTable::Prop ? props_ : particles_;
}

std::string Resources::lookup(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end() ? name : std::string();
}

}  // namespace kop::client
