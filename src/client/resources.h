#pragma once
// Templates of networked objects by resource name, and the three name tables (characters, props,
// particle effects) through which the game passes every name before creating an object.
//
//   ctx.resources().add("CharRobber", [](ClientContext& ctx, engine::GameObject& obj) { ...components... });
//   ctx.instantiate(ctx.resources().characterName("CharRobber"), pos);
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kop::engine {
class GameObject;
}

namespace kop::client {

class ClientContext;

// Builds the object of one resource: adds components, children, colliders, sprite. Runs on every client
// (owner and remote copies alike) right after the networked object is created, before its NetView exists
// for callers; the object already carries its NetView component.
using ResourceFactory = std::function<void(ClientContext&, engine::GameObject&)>;

enum class ResourceTable { Character, Prop, Particle };

// The game's own names in each table, what every table holds until deployment data adds more.
extern const std::vector<std::string> kCharacterNames, kPropNames, kParticleNames;

class Resources {
 public:
  // Fills the name tables with the game's names ("CharRobber", "MoneyBag", "PuffSmoke"...).
  Resources();

  // Registers the template of `name`; false (and the first one stays) when one exists already.
  bool add(const std::string& name, ResourceFactory factory);
  // Runs `more` after the template of `name` (another folder's parts on the same object); false when `name`
  // has no template yet.
  bool extend(const std::string& name, ResourceFactory more);
  const ResourceFactory* find(const std::string& name) const;
  bool has(const std::string& name) const { return find(name) != nullptr; }
  std::vector<std::string> names() const;

  // Name tables: `name` when the table lists it, else the empty string.
  std::string characterName(const std::string& name) const { return lookup(characters_, name); }
  std::string propName(const std::string& name) const { return lookup(props_, name); }
  std::string particlesName(const std::string& name) const { return lookup(particles_, name); }
  // Adds a name to a table (deployment data may list more); existing names are kept once.
  void addTableName(ResourceTable table, const std::string& name);
  const std::vector<std::string>& table(ResourceTable t) const;

 private:
  static std::string lookup(const std::vector<std::string>& list, const std::string& name);
  std::map<std::string, ResourceFactory> factories_;
  std::vector<std::string> characters_, props_, particles_;
};

}  // namespace kop::client
