#include "client/compose/map_vocabulary.h"

namespace kop::client {

engine::MapVocabulary gameMapVocabulary() {
  engine::MapVocabulary v;
  v.solidTypes = {"Wall"};
  // Jails and lockpick zones (avatar), ground effects, the no-pass strips and the props a player stands at.
  v.triggerTypes = {"Jail", "LockpickZone", "Ice", "Mud", "NoPass", "Computer", "Blackboard", "Billboard", "Hologram"};
  // Points the match reads (waiting, spawns, jail, money bags, items), routes of the moving props, decor.
  v.plainTypes = {"WaitingPoint", "SpawnRobber", "SpawnPolice",  "JailPoint",   "MoneyBagSpawn", "ItemSpawn",
                  "KupangSpawn",  "PropSpawn",   "VehicleRoute", "WalkerRoute", "Decoration", "Ball", "Particles"};
  v.triggerLayer = "Zone";
  return v;
}

}  // namespace kop::client
